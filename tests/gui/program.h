// The fixture of the window tests: one run of the real program, offscreen,
// with the real media player on SDL's file-writing audio driver, the
// scripted dialog layer and private folders.
#pragma once

#include "app/application.h"
#include "app/frm_mp3player.h"
#include "id3/id3v2.h"
#include "lyricsui/frm_editor.h"
#include "playlist/frm_listamp3.h"
#include "scripted_dialogs.h"
#include "testutil.h"
#include "ui/frm_tag.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

extern CantoluxApplication* g_app;

inline bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

inline void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

inline void writeLyrics(const std::string& path, const std::string& sheet) {
    id3::TJvID3v2 t;
    t.setFileName(path);
    t.setActive(true);
    t.FindOrAddFrame<id3::TJvID3ContentFrame>(id3::fiUnsyncedLyrics).Text = sheet;
    t.setVersion(id3::ive2_3);
    t.SaveTag();
}

// The disk fills up after `bytes` bytes of any file written meanwhile.
class DiskFull {
  public:
    explicit DiskFull(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_old;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~DiskFull() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

  private:
    struct rlimit m_old {};
    void (*m_handler)(int);
};

// The lyric sheet stored in a file, or nothing without a lyrics frame.
inline std::optional<std::string> storedLyrics(const std::string& path) {
    id3::TJvID3v2 t;
    t.setFileName(path);
    t.setActive(true);
    if (auto* f = dynamic_cast<id3::TJvID3ContentFrame*>(t.FindFrame(id3::fiUnsyncedLyrics)))
        return f->Text;
    return std::nullopt;
}

// One run of the program: its windows, a private temporary folder, the PCM
// file the audio driver writes, and the scripted dialogs.
class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        setenv("SDL_DISKAUDIOFILE", dir.file("played.raw").c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY"); // paced like a real device
        // The recent files go to a settings file of this test's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(config.path()));
        setDialogs(&dialogs);
        endingForgotten();
    }
    void TearDown() override {
        if (w.principal) {
            w.principal->close();
            delete w.editor;
            delete w.lista;
            delete w.tag;
            delete w.principal;
        }
        setDialogs(nullptr);
    }
    void start(QStringList args = {}) {
        w = makeWindows(*g_app, args);
        w.principal->show();
        pump(50); // FormShow runs once the window is on screen
    }
    std::string temp() const { return std::string(runtime.path()) + "/cantolux/"; }
    std::string track(const std::string& fixture, const std::string& as) {
        return testutil::copyFixture(dir, fixture, as);
    }
    QString clock() const { return w.principal->relogio->Caption(); }

    testutil::TempDir dir, runtime, config;
    ScriptedDialogs dialogs;
    ProgramWindows w{};
};

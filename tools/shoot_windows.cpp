// Pictures of every window in every language, for the guide: the real window
// set, offscreen, playing a demo track (paused on a lyric line), then each
// language of the language menu in turn.
//   shoot_windows <out folder> <demo.mp3>
// Writes <out>/<locale>/{main,list,tag,editor,builder,about}.png.
#include "app/application.h"
#include "app/frm_mp3player.h"
#include "i18n/idiomas.h"
#include "lyricsui/frm_editor.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "playlist/frm_lista_criada.h"
#include "playlist/frm_listamp3.h"
#include "ui/frm_sobreplayer.h"
#include "ui/frm_tag.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

namespace {

// Every message is answered at once; no file dialog is expected.
class SilentDialogs : public DialogLayer {
  public:
    // A question gets No and a plain message gets Ok. The text goes to stderr, which leaves stdout
    // to the folder names printed by main().
    Answer message(QWidget*, const QString& text, bool q) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return q ? Answer::No : Answer::Ok;
    }
    Answer ask(QWidget*, const QString& text, bool, bool) override {
        std::fprintf(stderr, "question: %s\n", qPrintable(text));
        return Answer::No;
    }
    // An empty result is what Qt's own file dialogs give on Cancel.
    QStringList openFiles(QWidget*, const QString&, const QString&, bool) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&, bool,
                     const QString&) override {
        return {};
    }
    bool openExternally(const QUrl&) override { return false; }
};

// Handles events for at least ms milliseconds, so that timers and repaints go on while main()
// waits; the short sleep keeps the loop from taking a whole processor core.
void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

bool save(QWidget* w, const QString& path) {
    // repaint() paints at once instead of leaving it to a later event.
    w->repaint();
    return w->grab().save(path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <out folder> <demo.mp3>\n", argv[0]);
        return 2;
    }
    CantoluxApplication app(argc, argv);
    SilentDialogs dialogs;
    // Installed before the windows are made, so a message raised while they start is answered too
    // and cannot hold up the run.
    setDialogs(&dialogs);
    const QString out = QString::fromLocal8Bit(argv[1]);
    ProgramWindows w = makeWindows(app, {QString::fromLocal8Bit(argv[2])});
    Tform_principal& p = *w.principal;
    p.show();
    QElapsedTimer t;
    t.start();
    // Waits for the clock to reach two seconds, but for about ten at most; after that the run goes
    // on with whatever the window shows.
    while (p.relogio->Caption() != "00:02" && t.elapsed() < 10000)
        pump(20);
    p.act_pause->trigger();
    p.ListadeMsicas1Click();
    p.ID3TagInformao1Click();
    p.act_editarletra->trigger();
    pump(100);

    const QList<QAction*> languages = p.Idiomas1->actions();
    int failures = 0;
    for (int i = 0; i < languages.size(); ++i) {
        languages[i]->trigger();
        // Repeated after each language change, just before the events are pumped and the pictures
        // taken.
        p.relogio->setDimmed(false); // the picture shows the digits lit
        pump(100);
        const std::string file =
            paths::dataFolder() + "idiomas/" + languages[i]->objectName().mid(7).toStdString();
        const QString folder = out + "/" + QString::fromStdString(i18n::localeOfLanguage(file));
        QDir().mkpath(folder);
        // These two are built anew in each round, after the language has been triggered, and are
        // destroyed at its end. The other four windows stay open through all rounds.
        Tform_lista_criada builder(p.texts(), p.arrowCursor(), p.handCursor(), nullptr);
        Tform_sobreplayer about(p.texts(), p.arrowCursor(), p.handCursor());
        builder.show();
        about.show();
        pump(50);
        const std::pair<QWidget*, const char*> windows[] = {
            {&p, "main"},         {w.lista, "list"},     {w.tag, "tag"},
            {w.editor, "editor"}, {&builder, "builder"}, {&about, "about"}};
        for (const auto& [window, name] : windows)
            if (!save(window, folder + "/" + name + ".png")) ++failures;
        builder.hide();
        about.hide();
        std::printf("%s\n", qPrintable(folder));
    }
    p.close();
    // The four lasting windows are deleted by hand, the main one last, while app still exists.
    delete w.editor;
    delete w.lista;
    delete w.tag;
    delete w.principal;
    // An empty language menu counts as a failure, since the loop would then have made no pictures.
    return failures == 0 && !languages.isEmpty() ? 0 : 1;
}

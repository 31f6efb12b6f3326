// The application object: its notify() is the last resort for errors that a
// handler did not report itself, so the program never ends on an error.
#pragma once

#include "audio/mediaplayer.h"

#include <QApplication>
#include <functional>
#include <memory>

class Tform_principal;

class CantoluxApplication : public QApplication {
  public:
    CantoluxApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    void setMainWindow(Tform_principal* w) { m_main = w; }

  private:
    Tform_principal* m_main = nullptr;
};

// Creates the four windows in order: main, tag, list, editor.
struct ProgramWindows {
    Tform_principal* principal;
    class Tform_tag* tag;
    class Tform_listamp3* lista;
    class Tform_editor* editor;
};
ProgramWindows makeWindows(CantoluxApplication& app, const QStringList& arguments,
                           std::function<std::unique_ptr<audio::TMediaPlayer>()> players = nullptr);

#include "app/application.h"

#include "app/frm_mp3player.h"
#include "lyricsui/frm_editor.h"
#include "playlist/frm_listamp3.h"
#include "ui/frm_tag.h"

namespace {

// Set before Qt connects to the window system. The player's windows change
// a few small strips ten times a second (title, clock, lyric line); through
// X's shared memory every such flush waits for the server to answer before
// the next one may reuse the memory, which costs more than sending the few
// kilobytes of pixels in the request itself. Whoever sets the variable
// keeps his own choice.
int& beforeWindowSystem(int& argc) {
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    return argc;
}

} // namespace

CantoluxApplication::CantoluxApplication(int& argc, char** argv)
    : QApplication(beforeWindowSystem(argc), argv) {
    setApplicationName("Cantolux");
    setApplicationVersion(CANTOLUX_VERSION);
    setOrganizationName("Cantolux");
    setQuitOnLastWindowClosed(false); // closing the main window is what ends the program
}

bool CantoluxApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        bool cancel = false;
        if (m_main) m_main->AplicationException(receiver, &e, cancel);
    } catch (...) {
        bool cancel = false;
        if (m_main) m_main->AplicationException(receiver, nullptr, cancel);
    }
    return false;
}

ProgramWindows makeWindows(CantoluxApplication& app, const QStringList& arguments,
                           std::function<std::unique_ptr<audio::TMediaPlayer>()> players) {
    ProgramWindows j{};
    j.principal = new Tform_principal(arguments, std::move(players));
    app.setMainWindow(j.principal);
    // The satellites read the main window's cursors while they are made.
    j.tag = new Tform_tag();
    j.lista = new Tform_listamp3();
    j.editor = new Tform_editor(j.principal->highlightRulesText());
    // The satellites belong to the main window: one taskbar entry, and the
    // desktop keeps them with it.
    for (QWidget* satellite : {static_cast<QWidget*>(j.tag), static_cast<QWidget*>(j.lista),
                               static_cast<QWidget*>(j.editor)})
        satellite->setParent(j.principal, Qt::Tool | Qt::FramelessWindowHint);
    j.principal->setSatellites(j.tag, j.lista, j.editor);
    return j;
}

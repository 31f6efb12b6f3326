// Cantolux: an MP3 player that shows the lyrics in step with the music.
#include "app/application.h"
#include "app/frm_mp3player.h"
#include "lyrics/frm_editor.h"
#include "platform/paths.h"
#include "platform/qtplatform.h"
#include "platform/singleinstance.h"
#include "playlist/frm_listamp3.h"
#include "ui/frm_tag.h"

#include <QFileInfo>

#include "platform/dialogs.h"
#include <QSocketNotifier>
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
// SIGTERM and SIGINT close the main window the ordinary way, so the program
// ends as if the user had closed it: nothing of ours is left behind.
int g_signalPipe[2] = {-1, -1};
void onSignal(int) {
    char c = 1;
    (void)!write(g_signalPipe[1], &c, 1);
}
} // namespace

int main(int argc, char** argv) {
    // Before anything starts SDL: it must leave SIGINT and SIGTERM to us.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Before Qt picks its window system: X11 through XWayland on a Wayland
    // desktop, where our docked windows can be placed.
    if (const auto platform = qtplatform::preferredPlatform(
            [](const char* name) -> const char* { return std::getenv(name); })) {
        setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
        std::fprintf(stderr, "%s\n", qtplatform::whyX11OnWayland().c_str());
    }
    CantoluxApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    // One program per user: a running one takes our files (as full paths,
    // its folder is not ours) and this start ends.
    SingleInstance instance;
    QStringList fullPaths;
    for (const QString& a : arguments)
        fullPaths << QFileInfo(a).absoluteFilePath();
    if (instance.handOver(fullPaths)) return 0;
    if (!instance.listen())
        std::fprintf(stderr,
                     "cantolux: cannot open the socket that hands files to a running "
                     "Cantolux (%s); a later start will open a player of its own\n",
                     qPrintable(instance.socketPath()));
    // An incomplete installation starts with what it has, and says what it misses.
    for (const std::string& missing : paths::missingData())
        std::fprintf(stderr, "cantolux: %s is missing from the installation\n", missing.c_str());
    JanelasDoPrograma janelas = criarJanelas(app, arguments);
    janelas.principal->publicar_no_desktop();
    QObject::connect(&instance, &SingleInstance::filesReceived, janelas.principal,
                     [&](const QStringList& files) {
                         janelas.principal->guarded(janelas.principal, [&] {
                             janelas.principal->arquivos_recebidos(files);
                         });
                     });
    if (pipe(g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, janelas.principal, [&] {
            char c;
            (void)!read(g_signalPipe[0], &c, 1);
            janelas.principal->endForLogout();
        });
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    janelas.principal->show(); // runs FormShow
    int rc = app.exec();
    delete janelas.editor;
    delete janelas.lista;
    delete janelas.tag;
    delete janelas.principal;
    return rc;
}

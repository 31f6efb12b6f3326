// Cantolux: an MP3 player that shows the lyrics in step with the music.
#include "app/application.h"
#include "app/frm_mp3player.h"
#include "lyricsui/frm_editor.h"
#include "platform/paths.h"
#include "platform/qtplatform.h"
#include "platform/singleinstance.h"
#include "playlist/frm_listamp3.h"
#include "ui/frm_tag.h"

#include <QFileInfo>

#include "platform/dialogs.h"
#include "platform/mpris.h"
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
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

constexpr const char* kUsage = "Usage: cantolux [FILE.mp3 ...]\n"
                               "       cantolux PLAYLIST.lmp\n"
                               "Plays MP3 files and shows their lyrics in step with the music.\n"
                               "\n"
                               "  -h, --help     show this help and end\n"
                               "  -V, --version  show the version and end\n"
                               "\n"
                               "A Cantolux already running takes the files of a later start.\n";

int main(int argc, char** argv) {
    // Asked for its usage or version, a program says it and ends: no window,
    // no hand-over to a running player.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version" || a == "-V") {
            std::printf("Cantolux %s\n", CANTOLUX_VERSION);
            return 0;
        }
    }
    // Before Qt picks its window system: X11 through XWayland on a Wayland
    // desktop, where our docked windows can be placed.
    if (const auto platform = qtplatform::preferredPlatform(
            [](const char* name) -> const char* { return std::getenv(name); })) {
        setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
        std::fprintf(stderr, "%s\n", qtplatform::whyX11OnWayland().c_str());
    }
    keepFromStartingABus();
    CantoluxApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (const int dashes = arguments.indexOf("--"); dashes >= 0) arguments.removeAt(dashes);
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
    ProgramWindows janelas = makeWindows(app, arguments);
    janelas.principal->publishOnDesktop();
    QObject::connect(
        &instance, &SingleInstance::filesReceived, janelas.principal,
        [&](const QStringList& files) { janelas.principal->receiveFromOutside(files); });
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

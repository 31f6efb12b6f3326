// Cantolux: an MP3 player that shows the lyrics in step with the music.
#include "app/application.h"
#include "app/frm_mp3player.h"
#include "lyrics/frm_editor.h"
#include "playlist/frm_listamp3.h"
#include "ui/frm_tag.h"

#include <SDL.h>

int main(int argc, char** argv) {
    // Before anything starts SDL: it must leave SIGINT and SIGTERM to us.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    CantoluxApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    JanelasDoPrograma janelas = criarJanelas(app, arguments);
    janelas.principal->show(); // runs FormShow
    int rc = app.exec();
    delete janelas.editor;
    delete janelas.lista;
    delete janelas.tag;
    delete janelas.principal;
    return rc;
}

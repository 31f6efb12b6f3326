// The main window's components: its widgets, menus, timers, tag components
// and commands, as the window is built from them. The window's behaviour is
// in frm_mp3player.h.
#pragma once

#include "id3/id3v1.h"
#include "id3/id3v2.h"
#include "store/mxstorage.h"
#include "ui/fitlabel.h"
#include "ui/imagebutton.h"
#include "ui/ledlabel.h"
#include "ui/positionslider.h"
#include "ui/scrollinglabel.h"
#include "ui/taction.h"
#include "ui/ticktimer.h"
#include "ui/volumedisplay.h"

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

class TimingDesk;

struct PrincipalComponents {
    QWidget* fundo_image;
    TLedLabel* relogio;
    TScrollingLabel* titulo_pista;
    QLabel* info_musica;
    TImageButton *buton_close, *buton_minimize, *buton_option;
    TImageButton *b01, *b02, *b03, *b04, *b05, *b06;
    TPositionSlider* tempo_limite;
    TVolumeDisplay* volume_som;
    QFrame* painel_central;
    TFitLabel* ed_musica;
    QLabel* logo;
    QMenu* PopMenu;
    QMenu* PopTray;
    QMenu* ArquivosRecentes1;
    QMenu* Navegao1;
    QMenu* Idiomas1;
    QSystemTrayIcon* TrayIcone;
    TTickTimer tempo;
    // Five seconds after a stop or a pause the audio output goes back to the
    // system; playing again opens a new one.
    QTimer idleOutput;
    store::TmxStorage dados_store;
    id3::TJvID3v2 ID32{"ID32"};
    id3::TJvID3v1 ID3MP3;
    TAction *act_play, *act_pause, *act_stop, *act_back, *act_next, *act_open, *act_ajuda,
        *act_remove, *act_salvar, *act_editarletra;
    // The sing-along view: the whole sheet scrolling with the song.
    TAction* act_lyricsView;
    QAction *LyricsView1 = nullptr, *popLyricsView1 = nullptr;
    // The editor's commands (shown on the editor window).
    TAction *act_tempo, *act_inserirespaco, *act_desfazer, *act_recortar, *act_copiar, *act_colar,
        *act_excluir, *act_selectall, *act_salvartag, *act_apagartag;
    // The editor's timing commands beyond F2 and F3.
    TimingDesk* desk = nullptr;
    // Louder and softer (Ctrl+Up/Down, or the mouse wheel over the player).
    TAction *act_volumeUp, *act_volumeDown;
    QList<TAction*> acoes_lista;
    QAction *ListadeMsicas1, *ID3TagInformao1, *EditarLetradeMsica1, *popMinimizar1, *LimparLista1;
    QMenu* pop_editor;
    QMenu* por_edit;
};

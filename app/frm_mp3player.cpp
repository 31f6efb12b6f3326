// The main window: its layout, creation, first showing, closing and the
// application-wide error handler.
#include "app/frm_mp3player.h"

#include "app/playermpriscontrol.h"
#include "id3/rewritejournal.h"
#include "lyrics/tapdelay.h"
#include "lyricsui/frm_editor.h"
#include "lyricsui/waveformstrip.h"
#include "platform/cursors.h"
#include "platform/dialogs.h"
#include "platform/fileio.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/textcodec.h"
#include "playlist/frm_lista_criada.h"
#include "playlist/frm_listamp3.h"
#include "playlist/playlistfile.h"
#include "playlist/recentstorage.h"
#include "playlist/rowtext.h"
#include "store/dadosstore.h"
#include "ui/droppedfiles.h"
#include "ui/frm_tag.h"
#include "ui/skin.h"
#include "ui/textos.h"

#include <QAbstractEventDispatcher>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QScreen>
#include <QWheelEvent>
#include <typeinfo>
#include <unistd.h>

namespace {

using skin::arial;

// Hands the wheel events of the widgets it watches to a function.
class WheelFilter : public QObject {
  public:
    WheelFilter(std::function<void(QWheelEvent*)> onWheel, QObject* parent)
        : QObject(parent), m_onWheel(std::move(onWheel)) {}

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Wheel) return false;
        m_onWheel(static_cast<QWheelEvent*>(e));
        return true;
    }

  private:
    std::function<void(QWheelEvent*)> m_onWheel;
};

void setTextColor(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

} // namespace

Tform_principal::Tform_principal(QStringList arguments, PlayerFactory players)
    : TSkinnedWindow("main_bg", {373, 209}), m_arguments(std::move(arguments)),
      m_players(std::move(players)) {
    setObjectName("form_principal");
    setWindowTitle("Cantolux");
    setAttribute(Qt::WA_DeleteOnClose, false);

    fundo_image = new QWidget(this);
    fundo_image->setObjectName("fundo_image");
    fundo_image->setGeometry(0, 0, 373, 209);
    addMoveHandle(fundo_image);
    // Every mouse-down on the background docks the satellites once the move
    // (if any) has ended.
    connect(this, &TSkinnedWindow::moveEnded, this, [this] { encaixar_janelas(); });

    relogio = new TLedLabel(this);
    relogio->setObjectName("relogio");
    relogio->setGeometry(13, 51, 100, 33);

    QColor green(57, 255, 90);
    titulo_pista = new TScrollingLabel(this);
    titulo_pista->followBeat(&tempo);
    titulo_pista->setObjectName("titulo_pista");
    // One pixel short of the design so it does not overlap the information
    // line below: each step then repaints the title alone.
    titulo_pista->setGeometry(118, 53, 243, 14);
    {
        // The display behind the title, so each step repaints the title alone.
        const QPixmap background = skin::pixmap("main_bg");
        const qreal d = background.devicePixelRatio();
        const QRect g = titulo_pista->geometry();
        QPixmap slice = background.copy(QRect(g.topLeft() * d, g.size() * d));
        slice.setDevicePixelRatio(d);
        titulo_pista->setBackdrop(slice);
    }
    titulo_pista->setFont(arial(12, true));
    setTextColor(titulo_pista, green);
    titulo_pista->setCaption(">>>> Cantolux  <<<<<");

    info_musica = new QLabel("| 000 kbps | 00:00 | ", this);
    info_musica->setObjectName("info_musica");
    info_musica->setTextFormat(Qt::PlainText);
    info_musica->setFont(arial(12, true));
    setTextColor(info_musica, green);
    info_musica->move(118, 67);
    info_musica->resize(190, 16);

    // The volume in the free space at the end of the information line.
    volume_som = new TVolumeDisplay(this);
    volume_som->setObjectName("volume_som");
    volume_som->setGeometry(312, 67, 49, 16);

    buton_close = new TImageButton("imagem_fechar", this);
    buton_close->setObjectName("buton_close");
    buton_close->setGeometry(355, 3, 14, 14);
    connect(buton_close, &QAbstractButton::clicked, this, [this] { close(); });

    buton_minimize = new TImageButton("imagem_minimizar", this);
    buton_minimize->setObjectName("buton_minimize");
    buton_minimize->setGeometry(335, 3, 20, 14);
    connect(buton_minimize, &QAbstractButton::clicked, this, [this] { buton_minimizeClick(); });

    buton_option = new TImageButton("imagem_opcao", this);
    buton_option->setObjectName("buton_option");
    buton_option->setGeometry(4, 6, 23, 22);

    tempo_limite = new TPositionSlider(this);
    tempo_limite->setObjectName("tempo_limite");
    tempo_limite->setGeometry(15, 92, 344, 13);
    tempo_limite->setEnabled(false);
    connect(tempo_limite, &TPositionSlider::beginChange, this,
            [this] { guarded(tempo_limite, [this] { tempo_limiteBeginChange(); }); });
    connect(tempo_limite, &TPositionSlider::changed, this,
            [this] { guarded(tempo_limite, [this] { tempo_limiteChanged(); }); });
    connect(tempo_limite, &TPositionSlider::stopChanged, this,
            [this] { guarded(tempo_limite, [this] { tempo_limiteStopChanged(); }); });

    painel_central = new QFrame(this);
    painel_central->setObjectName("painel_central");
    painel_central->setGeometry(12, 151, 350, 49);
    painel_central->setFrameShape(QFrame::Box);
    painel_central->setStyleSheet(
        "QFrame#painel_central { background: black; border: 1px solid #2a3a2a; }");

    ed_musica = new TFitLabel(painel_central); // a long line is drawn smaller, never cut
    ed_musica->setObjectName("ed_musica");
    ed_musica->setTextFormat(Qt::PlainText); // lyrics are text, never markup
    ed_musica->setGeometry(4, 3, 338, 38);
    ed_musica->setAlignment(Qt::AlignCenter);
    ed_musica->setWordWrap(true);
    ed_musica->setFont(arial(16, true, true));
    setTextColor(ed_musica, QColor(0, 255, 0));
    ed_musica->setVisible(false);

    logo = new QLabel(painel_central);
    logo->setObjectName("logo");
    logo->setGeometry(64, -2, 221, 49);
    logo->setPixmap(skin::pixmap("logo"));
    m_lyricDisplay = new LyricDisplay(session, ed_musica, logo, this);

    tempo.setObjectName("tempo");
    tempo.setInterval(100);
    tempo.setTimerType(Qt::PreciseTimer);
    connect(&tempo, &QTimer::timeout, this, [this] { guarded(&tempo, [this] { tempoTimer(); }); });
    session.setGuard([this](const std::function<void()>& work) { guarded(this, work); });
    // Unsaved lyrics are asked about before another track plays, so the next
    // track never follows on its own while the editor holds them.
    session.setMayContinue([this] { return !(form_editor && form_editor->isModified()); });
    connect(&session, &PlaybackSession::positionChanged, this, [this](qint64 at, qint64 length) {
        guarded(&tempo, [&] { showPosition(at, length); });
    });
    // Every track loaded is mapped in the background (envelope and voice).
    connect(&session, &PlaybackSession::trackLoaded, this,
            [this] { m_soundMap.mapTrack(playQueue.loadedTrack()); });
    connect(&session, &PlaybackSession::trackEnded, this,
            [this] { guarded(&tempo, [this] { onTrackEnded(); }); });
    // The tick runs while a track plays or is paused; five seconds after it
    // stands or pauses, the sound output goes back to the system.
    connect(&session, &PlaybackSession::stateChanged, this, [this](PlaybackSession::State s) {
        // Playing, the sound strip follows the playhead again.
        if (form_editor) form_editor->soundStrip->setPlaying(s == PlaybackSession::State::Playing);
        if (s != PlaybackSession::State::Playing) idleOutput.start();
        if (s == PlaybackSession::State::Stopped)
            tempo.stop();
        else if (!tempo.isActive())
            tempo.start();
        else if (s == PlaybackSession::State::Playing)
            tempo.wake(); // a pause that ended elsewhere than in its command
    });
    // Aimed at the next lyric line's time, so a line changes on time and
    // not at the next tick.
    connect(m_lyricDisplay, &LyricDisplay::lineDue, this, [this] {
        if (!session.running()) return;
        guarded(m_lyricDisplay, [this] {
            const int64_t at = session.position();
            showClock(at); // the clock turns with the line
            m_lyricDisplay->follow(at);
        });
    });
    m_draftKeeper = new DraftKeeper(session, this, traducoes);
    idleOutput.setObjectName("idleOutput");
    idleOutput.setSingleShot(true);
    idleOutput.setInterval(5000);
    connect(&idleOutput, &QTimer::timeout, this, [this] { session.releaseOutput(); });

    act_back = makeAction(
        "act_back", {}, Qt::Key_F7, [this] { act_backExecute(); },
        [this] { return session.canGoBack(); });
    act_play = makeAction(
        "act_play", {}, Qt::Key_F4, [this] { act_playExecute(); },
        [this] { return session.canPlay(); });
    act_pause = makeAction(
        "act_pause", {}, Qt::Key_F5, [this] { act_pauseExecute(); },
        [this] { return session.canPause(); });
    act_stop = makeAction(
        "act_stop", {}, Qt::Key_F6, [this] { act_stopExecute(); },
        [this] { return session.canStop(); });
    act_next = makeAction(
        "act_next", {}, Qt::Key_F8, [this] { act_nextExecute(); },
        [this] { return session.canGoNext(); });
    act_open = makeAction(
        "act_open", {}, QKeySequence::Open, [this] { act_openExecute(); }, nullptr);
    act_remove = makeAction(
        "act_remove", {}, {}, [this] { act_removeExecute(); },
        [this] { return MRULista.size() > 0; });
    act_salvar = makeAction(
        "act_salvar", {}, {}, [this] { act_salvarExecute(); },
        [this] { return !session.running() && session.hasTrack(); });
    act_ajuda = makeAction(
        "act_ajuda", {}, Qt::Key_F1, [this] { act_ajudaExecute(); },
        [this] { return !edicao_embutida; });
    // Timing starts in the editor: a key opens and closes it, from the
    // player and from the tray's menu.
    act_editarletra = makeAction(
        "act_editarletra", {}, QKeySequence(Qt::CTRL | Qt::Key_E),
        [this] { act_editarletraExecute(); }, nullptr);
    act_lyricsView = makeAction(
        "act_lyricsView", {}, Qt::Key_F9, [this] { act_lyricsViewExecute(); }, nullptr);
    act_volumeUp = makeAction(
        "act_volumeUp", {}, QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { changeVolume(+5); },
        nullptr);
    act_volumeDown = makeAction(
        "act_volumeDown", {}, QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { changeVolume(-5); },
        nullptr);
    // The player's keys: the editor keeps Ctrl+Up/Down for itself.
    act_volumeUp->setShortcutContext(Qt::WindowShortcut);
    act_volumeDown->setShortcutContext(Qt::WindowShortcut);
    DeskHooks hooks;
    hooks.makeAction = [this](const QString& name, std::function<void()> execute,
                              std::function<bool()> update) {
        return makeAction(name, {}, {}, std::move(execute), std::move(update));
    };
    hooks.guarded = [this](const std::function<void()>& work) { guarded(this, work); };
    hooks.playFrom = [this](int64_t ms) { playFrom(ms); };
    hooks.pause = [this] { act_pause->Execute(); };
    hooks.settleUnsavedLyrics = [this] { return settleUnsavedLyricsInTurn(); };
    hooks.clockMs = [this] { return m_clockMs; };
    hooks.arrowCursor = [this] { return cursor_seta; };
    desk = new TimingDesk(session, m_soundMap, traducoes, this, std::move(hooks));
    makeEditorActions();
    desk->makeActions();
    m_onlineDesk = new OnlineDesk(session, traducoes, this, [this] { updateActions(); });
    m_onlineDesk->makeActions([this](const QString& name, const QKeySequence& key,
                                     std::function<void()> execute, std::function<bool()> update) {
        return makeAction(name, {}, key, std::move(execute), std::move(update));
    });

    struct Transport {
        TImageButton** button;
        const char* name;
        const char* face;
        TAction* action;
        int x;
    };
    const Transport buttons[] = {
        {&b01, "b01", "BUTTON_01", act_back, 18},   {&b02, "b02", "BUTTON_02", act_play, 64},
        {&b03, "b03", "BUTTON_03", act_pause, 110}, {&b04, "b04", "BUTTON_04", act_stop, 156},
        {&b05, "b05", "BUTTON_05", act_next, 202},  {&b06, "b06", "BUTTON_06", act_open, 312}};
    for (const auto& t : buttons) {
        *t.button = new TImageButton(t.face, this);
        (*t.button)->setObjectName(t.name);
        (*t.button)->setGeometry(t.x, 109, 43, 37);
        (*t.button)->setAction(t.action);
    }

    // The recent files come from the user's settings before FormCreate runs.
    SettingsRecentStorage recentStorage;
    MRULista.load(recentStorage);
    buildMenus();
    buildRecentMenu();
    setAcceptDrops(true);
    connect(buton_option, &QAbstractButton::clicked, this, [this] {
        updateActions();
        PopMenu->popup(buton_option->mapToGlobal(QPoint(0, buton_option->height())));
    });

    TrayIcone = new QSystemTrayIcon(this);
    TrayIcone->setObjectName("TrayIcone");
    TrayIcone->setContextMenu(PopTray);
    QIcon icon;
    icon.addPixmap(skin::pixmap("BUTTON_02_n"));
    TrayIcone->setIcon(icon);
    connect(TrayIcone, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::DoubleClick)
                    guarded(TrayIcone, [this] { TrayIconeDblClick(); });
            });

    // Enabling rules run whenever the application goes idle.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { updateActions(); });

    // Centred on the screen when first shown, or where the user left it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    restorePosition();

    // The wheel over any part of the player sets the volume. A filter of its
    // own: the window's filter moves the window from its handles.
    m_wheelToVolume = new WheelFilter([this](QWheelEvent* e) { wheelEvent(e); }, this);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->installEventFilter(m_wheelToVolume);
    aplicarTextos(this, i18n::Janela::Principal, nullptr);
    guarded(this, [this] { FormCreate(); });
}

Tform_principal::~Tform_principal() {
    // However the program ends, nothing of ours stays in the temporary folder,
    // and the recent files are written while the window is destroyed.
    tempo.stop();
    session.shutDown();
    cleanTemporaryFolder();
    SettingsRecentStorage recentStorage;
    MRULista.save(recentStorage);
}

// Removes what the program put in the temporary folder, and the folder
// itself when nothing else is left in it.
void Tform_principal::cleanTemporaryFolder() {
    if (m_temporaryFolder.empty()) return;
    if (!m_nowPlaying.nome_faixa.empty()) fileio::removeIfExists(indexPath());
    // The options of a run whose user has no folder of settings go too.
    for (const char* name :
         {"mao.cur", "seta_verde.cur", "drag_mouse.cur", "Cantolux.hgl", "options.ini"})
        fileio::removeIfExists(m_temporaryFolder + name);
    // Only an empty folder goes: another run may still use it.
    ::rmdir(m_temporaryFolder.c_str());
}

TAction* Tform_principal::makeAction(const QString& name, const QString& hint,
                                     const QKeySequence& key, std::function<void()> execute,
                                     std::function<bool()> update) {
    auto* a = new TAction(name, this);
    a->setToolTip(hint);
    a->setText(hint);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::ApplicationShortcut);
        addAction(a);
    }
    a->OnExecute = std::move(execute);
    a->OnUpdate = std::move(update);
    connect(a, &QAction::triggered, this, [this, a] { guarded(a, [a] { a->Execute(); }); });
    acoes_lista.append(a);
    return a;
}

void Tform_principal::buildMenus() {
    PopMenu = new QMenu(this);
    PopMenu->setObjectName("PopMenu");
    // Captions come from the text table once every item exists.
    auto item = [](QMenu* menu, const QString& name) {
        QAction* a = menu->addAction(QString());
        a->setObjectName(name);
        return a;
    };
    auto separator = [](QMenu* menu, const QString& name) {
        menu->addSeparator()->setObjectName(name);
    };
    auto bound = [&](QMenu* menu, const QString& name, TAction* action) {
        QAction* a = item(menu, name);
        a->setShortcut(action->shortcut());
        a->setShortcutContext(Qt::WidgetShortcut); // the action itself holds the key
        connect(action, &QAction::changed, a, [a, action] { a->setEnabled(action->isEnabled()); });
        a->setEnabled(action->isEnabled());
        connect(a, &QAction::triggered, action, [a, action] {
            // A check mark mirrors a window; the command decides, not the click.
            if (a->isCheckable()) a->setChecked(!a->isChecked());
            action->trigger();
        });
        return a;
    };

    bound(PopMenu, "AbrirArquivo1", act_open);       // 0
    ArquivosRecentes1 = PopMenu->addMenu(QString()); // 1
    ArquivosRecentes1->setObjectName("ArquivosRecentes1_menu");
    ArquivosRecentes1->menuAction()->setObjectName("ArquivosRecentes1");
    LimparLista1 = bound(ArquivosRecentes1, "LimparLista1", act_remove);
    separator(PopMenu, "N4");                         // 2
    bound(PopMenu, "SalvarArquivoComo1", act_salvar); // 3
    separator(PopMenu, "N3");                         // 4
    QAction* criar = item(PopMenu, "CriarListaMP31"); // 5
    connect(criar, &QAction::triggered, this,
            [this, criar] { guarded(criar, [this] { CriarListaMP31Click(); }); });
    QAction* carregar = item(PopMenu, "CarregarListaMP31"); // 6
    connect(carregar, &QAction::triggered, this,
            [this, carregar] { guarded(carregar, [this] { CarregarListaMP31Click(); }); });
    separator(PopMenu, "N12");                        // 7
    ListadeMsicas1 = item(PopMenu, "ListadeMsicas1"); // 8
    ListadeMsicas1->setCheckable(true);
    connect(ListadeMsicas1, &QAction::triggered, this, [this] {
        // The check mark mirrors the window; the click handler decides.
        ListadeMsicas1->setChecked(!ListadeMsicas1->isChecked());
        guarded(ListadeMsicas1, [this] { ListadeMsicas1Click(); });
    });
    ID3TagInformao1 = item(PopMenu, "ID3TagInformao1"); // 9
    ID3TagInformao1->setCheckable(true);
    connect(ID3TagInformao1, &QAction::triggered, this, [this] {
        ID3TagInformao1->setChecked(!ID3TagInformao1->isChecked());
        guarded(ID3TagInformao1, [this] { ID3TagInformao1Click(); });
    });
    EditarLetradeMsica1 = bound(PopMenu, "EditarLetradeMsica1", act_editarletra); // 10
    EditarLetradeMsica1->setCheckable(true);
    LyricsView1 = bound(PopMenu, "LyricsView1", act_lyricsView);
    LyricsView1->setCheckable(true);
    m_onlineDesk->explainWhenOff(bound(PopMenu, "FindLyrics1", m_onlineDesk->act_findLyrics),
                                 PopMenu);
    bound(PopMenu, "OnlineSettings1", m_onlineDesk->act_onlineSettings);
    separator(PopMenu, "N5");               // 11
    Navegao1 = PopMenu->addMenu(QString()); // 12
    Navegao1->menuAction()->setObjectName("Navegao1");
    bound(Navegao1, "volta_t", act_back);
    bound(Navegao1, "tocar_t", act_play);
    bound(Navegao1, "Parar_t", act_stop);
    bound(Navegao1, "Pausar_t", act_pause);
    bound(Navegao1, "Avancar_t", act_next);
    separator(PopMenu, "N2");                 // 13
    bound(PopMenu, "ajuda_help", act_ajuda);  // 14
    QAction* sobre = item(PopMenu, "Sobre1"); // 15
    connect(sobre, &QAction::triggered, this,
            [this, sobre] { guarded(sobre, [this] { Sobre1Click(); }); });
    Idiomas1 = PopMenu->addMenu(QString()); // 16
    Idiomas1->menuAction()->setObjectName("Idiomas1");
    separator(PopMenu, "N1");               // 17
    QAction* sair = item(PopMenu, "Sair2"); // 18
    connect(sair, &QAction::triggered, this, [this] { close(); });

    PopTray = new QMenu(this);
    PopTray->setObjectName("PopTray");
    popMinimizar1 = item(PopTray, "popMinimizar1");
    PopTray->setDefaultAction(popMinimizar1);
    connect(popMinimizar1, &QAction::triggered, this,
            [this] { guarded(popMinimizar1, [this] { popMinimizar1Click(); }); });
    separator(PopTray, "N6");
    bound(PopTray, "popAbrirArquivos1", act_open);
    bound(PopTray, "popEditarLetra1", act_editarletra);
    popLyricsView1 = bound(PopTray, "popLyricsView1", act_lyricsView);
    separator(PopTray, "N7");
    bound(PopTray, "popVoltar1", act_back);
    bound(PopTray, "poptocar1", act_play);
    bound(PopTray, "popPausa1", act_pause);
    bound(PopTray, "popParar1", act_stop);
    bound(PopTray, "popAvanar1", act_next);
    separator(PopTray, "N8");
    QAction* popSair1 = item(PopTray, "popSair1");
    connect(popSair1, &QAction::triggered, this, [this] { close(); });

    // The tag window's fields: copy and select all, on the field with the focus.
    por_edit = new QMenu(this);
    por_edit->setObjectName("por_edit");
    QAction* copiar = item(por_edit, "Copiar");
    copiar->setShortcut(QKeySequence::Copy);
    connect(copiar, &QAction::triggered, this, [] {
        if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) edit->copy();
    });
    QAction* selecionar = item(por_edit, "SelecionarTudo1");
    selecionar->setShortcut(QKeySequence::SelectAll);
    connect(selecionar, &QAction::triggered, this, [] {
        if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) edit->selectAll();
    });

    pop_editor = new QMenu(this);
    pop_editor->setObjectName("pop_editor");
    using G = TGradientButton::Glyph;
    auto editorItem = [&](const char* name, TAction* action, G glyph, QMenu* menu = nullptr) {
        bound(menu ? menu : pop_editor, name, action)->setIcon(TGradientButton::glyphIcon(glyph));
    };
    editorItem("InserirTempo1", act_tempo, G::Time);
    editorItem("InserirEspao1", act_inserirespaco, G::Blank);
    pop_editor->addSeparator();
    editorItem("Desfazer1", act_desfazer, G::Undo);
    pop_editor->addSeparator();
    editorItem("Recortar1", act_recortar, G::Cut);
    editorItem("Copiar1", act_copiar, G::Copy);
    editorItem("Colar1", act_colar, G::Paste);
    editorItem("Excluir1", act_excluir, G::Delete);
    pop_editor->addSeparator();
    editorItem("SelecionarTudo2", act_selectall, G::SelectAll);
    // Our own timing helpers, after the editor's usual items: the commands
    // used on every line first, the rest grouped so the menu fits a small
    // screen.
    pop_editor->addSeparator()->setObjectName("N_timing");
    editorItem("InserirTempoAvancar1", desk->act_stampAndAdvance, G::Time);
    editorItem("ImportarLrc1", desk->act_importLrc, G::Open);
    editorItem("ExportarLrc1", desk->act_exportLrc, G::Save);
    editorItem("FindLyrics2", m_onlineDesk->act_findLyrics, G::Open);
    m_onlineDesk->explainWhenOff(pop_editor->actions().last(), pop_editor);
    editorItem("PublishLyrics1", m_onlineDesk->act_publishLyrics, G::Save);
    m_onlineDesk->explainWhenOff(pop_editor->actions().last(), pop_editor);
    auto submenu = [&](const char* name) {
        QMenu* menu = pop_editor->addMenu(QString());
        menu->menuAction()->setObjectName(name);
        return menu;
    };
    // A checkable copy of a command that is on or off.
    auto checkItem = [&](QMenu* menu, const char* name, TAction* action) {
        QAction* a = bound(menu, name, action);
        a->setCheckable(true);
        a->setChecked(action->isChecked());
        connect(action, &QAction::toggled, a, &QAction::setChecked);
    };

    QMenu* times = submenu("TimesMenu1");
    editorItem("AdiantarTempos1", desk->act_shiftEarlier, G::Undo, times);
    editorItem("AtrasarTempos1", desk->act_shiftLater, G::Time, times);
    editorItem("AdiantarTemposDecimo1", desk->act_shiftEarlierTenth, G::Undo, times);
    editorItem("AtrasarTemposDecimo1", desk->act_shiftLaterTenth, G::Time, times);
    times->addSeparator();
    editorItem("TempoLinhaAntes1", desk->act_nudgeEarlier, G::Undo, times);
    editorItem("TempoLinhaDepois1", desk->act_nudgeLater, G::Time, times);
    editorItem("NudgeEarlierFine1", desk->act_nudgeEarlierFine, G::Undo, times);
    editorItem("NudgeLaterFine1", desk->act_nudgeLaterFine, G::Time, times);
    times->addSeparator();
    editorItem("WordEarlier1", desk->act_wordEarlier, G::Undo, times);
    editorItem("WordLater1", desk->act_wordLater, G::Time, times);

    QMenu* play = submenu("PlayMenu1");
    editorItem("Back5s1", desk->act_seekBack, G::Undo, play);
    editorItem("Forward5s1", desk->act_seekForward, G::Time, play);
    play->addSeparator();
    checkItem(play, "LoopLine1", desk->act_loopLine);
    play->addSeparator();
    for (auto [name, action] : {std::pair{"SpeedNormal1", desk->act_speedNormal},
                                {"Speed751", desk->act_speed75},
                                {"Speed501", desk->act_speed50}})
        checkItem(play, name, action);

    QMenu* stamping = submenu("StampingMenu1");
    checkItem(stamping, "SnapToVoice1", desk->act_snapToVoice); // whether stamps snap to the voice
    checkItem(stamping, "TimingWords1", desk->act_timingWords); // F2 stamps words, not lines
    editorItem("CalibrateTapDelay1", desk->act_calibrate, G::Time, stamping);
    editorItem("ForgetTapDelay1", desk->act_forgetTapDelay, G::Undo, stamping);

    QMenu* automatic = submenu("AutomaticMenu1");
    editorItem("TimeAutomatically1", desk->act_timeAutomatically, G::Time, automatic);
    editorItem("RefineTimes1", desk->act_refineTimes, G::Time, automatic);
    QMenu* languages = automatic->addMenu(QString());
    languages->menuAction()->setObjectName("LyricsLanguage1");
    desk->lyricsLanguages = new QActionGroup(this);
    // Each language by its own name, as a language menu shows them.
    for (const auto& [code, name] : {std::pair{"pt", "Português"},
                                     {"en", "English"},
                                     {"es", "Español"},
                                     {"fr", "Français"},
                                     {"de", "Deutsch"},
                                     {"it", "Italiano"}}) {
        QAction* a = languages->addAction(QString::fromUtf8(name));
        a->setObjectName(QString("LyricsLanguage_") + code);
        a->setCheckable(true);
        a->setData(QString(code));
        desk->lyricsLanguages->addAction(a);
        connect(a, &QAction::triggered, this,
                [this, c = std::string(code)] { desk->setLyricsLanguage(c); });
    }
}

// Runs every enabling rule once.
void Tform_principal::updateActions() {
    for (TAction* a : acoes_lista)
        a->Update();
}

void Tform_principal::setTrayHint(const QString& hint) {
    if (hint == m_trayHint) return; // every tick sets it
    m_trayHint = hint;
    TrayIcone->setToolTip(plainToolTip(hint)); // names are never markup
}

// What the shell was last asked to open (the help file, a link).
void Tform_principal::giveCursors(QWidget* window, const QList<QWidget*>& buttons) {
    window->setCursor(cursor_seta);
    for (QWidget* b : buttons)
        b->setCursor(cursor_mao);
}

void Tform_principal::FormCreate() {
    // The tray icon, where the desktop has a tray.
    setTrayHint("Cantolux");
    // Shown also without a tray: Qt puts the icon in a tray that starts later.
    TrayIcone->show();
    // The system's hand and arrow until the program's own are extracted.
    cursor_mao = QCursor(Qt::PointingHandCursor);
    cursor_seta = QCursor(Qt::ArrowCursor);
    titulo_pista->startScrolling();
    // The embedded files go to the private temporary folder.
    m_temporaryFolder = paths::pasta_temporaria();
    store::loadDadosStore(dados_store);
    if (!m_temporaryFolder.empty()) {
        dados_store.ExtractAll(m_temporaryFolder);
        // A cursor that cannot be loaded leaves the default in its slot.
        if (auto c = loadCursorFromFile(QString::fromStdString(m_temporaryFolder + "mao.cur")))
            cursor_mao = *c;
        if (auto c =
                loadCursorFromFile(QString::fromStdString(m_temporaryFolder + "seta_verde.cur")))
            cursor_seta = *c;
    }
    giveCursors(this, {tempo_limite, buton_close, buton_minimize, buton_option, b01, b02, b03, b04,
                       b05, b06});
    PopMenu->setCursor(cursor_seta);
    por_edit->setCursor(cursor_seta);
    PopTray->setCursor(cursor_seta);
    pop_editor->setCursor(cursor_seta);
    // The player, an empty queue, and what the user set last time.
    session.start(m_players ? m_players() : std::make_unique<audio::TMediaPlayer>());
    playQueue.clear();
    const UserSettings kept;
    applyVolume(kept.volume());
    desk->tapDelayMs =
        std::clamp<int64_t>(kept.tapDelay(), lyrics::kMinTapDelayMs, lyrics::kMaxTapDelayMs);
    desk->applySnapToVoice(kept.snapToVoice());
    updateActions();
}

// The satellites, created right after the main window.
void Tform_principal::setSatellites(Tform_tag* tag, Tform_listamp3* list, Tform_editor* editor) {
    form_tag = tag;
    form_listamp3 = list;
    form_editor = editor;
    if (!edicao_embutida) m_draftKeeper->setEditor(editor);
    m_lyricDisplay->setEditor(editor);
    tag->setCursors(cursor_seta, cursor_mao);
    list->setCursors(cursor_seta, cursor_mao);
    editor->setCursors(cursor_seta, cursor_mao);

    connect(tag, &Tform_tag::closed, this, [this] { ID3TagInformao1->setChecked(false); });
    connect(tag, &Tform_tag::closedByCloseButton, this, [this] { encaixar_janelas(); });
    connect(list, &Tform_listamp3::closed, this, [this] { ListadeMsicas1->setChecked(false); });
    connect(list, &Tform_listamp3::closedByCloseButton, this, [this] { encaixar_janelas(); });
    connect(list, &Tform_listamp3::rowDoubleClicked, this,
            [this] { guarded(form_listamp3, [this] { lista_mp3DblClick(); }); });
    connect(list, &Tform_listamp3::filesDropped, this, [this](const QStringList& names) {
        guarded(form_listamp3, [this, names] { DragDropDrop(names); });
    });
    connect(list, &Tform_listamp3::shown, this, [this] {
        // The user sees what plays: a list shown with nothing selected
        // selects the current track.
        if (form_listamp3->selectedRow() < 0 && session.hasTrack()) selectCurrentTrack();
    });
    connect(editor, &Tform_editor::closed, this,
            [this] { EditarLetradeMsica1->setChecked(false); });
    connect(editor, &Tform_editor::lineChosen, this,
            [this](int line) { guarded(form_editor, [this, line] { playLine(line); }); });
    // The sound strip draws the loaded track's map as it grows, and a click
    // on it plays from there.
    editor->soundStrip->setMap(&m_soundMap.map());
    editor->soundStrip->setPlaying(session.state() == PlaybackSession::State::Playing);
    connect(&m_soundMap, &SoundMapWorker::mapChanged, editor->soundStrip, &TWaveformStrip::mapGrew);
    connect(editor, &Tform_editor::timeChosen, this, [this](qint64 ms) {
        guarded(form_editor, [this, ms] {
            if (session.isOpen()) playFrom(ms);
        });
    });

    editor->setActions({act_tempo, act_inserirespaco, act_desfazer, act_recortar, act_copiar,
                        act_colar, act_excluir, act_selectall, act_salvartag, act_apagartag});
    editor->setPopupMenu(pop_editor, [this] { updateActions(); });
    // F2 and F3 act while the editor has the keyboard focus; the other keys
    // of the popup are the editor's own.
    for (TAction* a : {act_tempo,
                       act_inserirespaco,
                       desk->act_stampAndAdvance,
                       desk->act_shiftEarlier,
                       desk->act_shiftLater,
                       desk->act_seekBack,
                       desk->act_seekForward,
                       desk->act_nudgeEarlier,
                       desk->act_nudgeLater,
                       desk->act_nudgeEarlierFine,
                       desk->act_nudgeLaterFine,
                       desk->act_shiftEarlierTenth,
                       desk->act_shiftLaterTenth,
                       act_salvartag,
                       desk->act_loopLine,
                       desk->act_speed,
                       desk->act_timeAutomatically,
                       desk->act_refineTimes,
                       m_onlineDesk->act_findLyrics,
                       desk->act_timingWords,
                       desk->act_wordEarlier,
                       desk->act_wordLater})
        editor->addEditorKey(a);
    // A change in the editor shows at once: the display follows its sheet
    // until it is saved.
    connect(editor, &Tform_editor::sheetChanged, this, [this] {
        m_draftKeeper->editorChanged();
        m_lyricDisplay->editorChanged();
        if (form_editor->isModified()) session.clearNext(); // asked about first
        // A loop follows its line's new times at once.
        if (desk->loopedLine >= 0) guarded(form_editor, [this] { desk->updateLoop(); });
        // Shown once the edit is done (queued): a change that comes from a
        // question at close or during a load must not repaint under it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (session.running())
                    guarded(this, [this] { m_lyricDisplay->follow(session.position()); });
            },
            Qt::QueuedConnection);
    });
    desk->attachEditor(editor);
    m_onlineDesk->attachEditor(editor);
    tag->setFieldMenu(por_edit);
    updateActions(); // the editor's commands take their state now that it exists
}

void Tform_principal::showEvent(QShowEvent* e) {
    TSkinnedWindow::showEvent(e);
    if (m_shown) return; // restoring from the tray does not show the window anew
    m_shown = true;
    if (m_temporaryFolder.empty()) {
        dialogs().message(this, "Cantolux cannot create its private temporary folder.", false);
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    // The stages run once the window is on screen; an error ends them there.
    QTimer::singleShot(0, this, [this] { guarded(this, [this] { FormShow(); }); });
}

// Puts right the saves a kill cut short, and tells which files.
void Tform_principal::recoverInterruptedSaves() {
    for (const id3::Recovery& r : id3::recoverRewrites()) {
        if (r.kind == id3::Recovery::PutBack)
            dialogs().message(this,
                              QString::fromStdString(i18n::withFileName(
                                  i18n::extraText(traducoes, i18n::Extra::RewritePutBack), r.path)),
                              false);
        else if (r.kind == id3::Recovery::Kept)
            dialogs().message(
                this,
                QString::fromStdString(
                    i18n::withFileName(i18n::extraText(traducoes, i18n::Extra::RewriteKept),
                                       r.path) +
                    " (" + r.detail + ")"),
                false);
    }
}

void Tform_principal::FormShow() {
    // The texts: a payload of our own program file, else the language files.
    // A failure there is reported and start-up goes on.
    guarded(this, [this] { prepareTexts(); });
    if (!paths::optionsKept())
        dialogs().message(this, texto(int(i18n::Extra::SettingsNotKept)), false);
    // The satellites that were open when the program last closed.
    guarded(this, [this] { restoreWindows(); });
    // Saves that a kill or a power loss cut short are put right before any
    // track is read, and the user hears which files were put back.
    guarded(this, [this] { recoverInterruptedSaves(); });
    // The start-up list beside the program.
    const std::string folder = paths::programFolder();
    const std::string startup = folder + "lista_player.ldbm";
    if (fileio::isRegularFile(startup)) {
        // Lines naming nothing that exists go; a blank line names the folder itself.
        std::vector<std::string> paths, times;
        for (const std::string& line : playlist::readLines(startup)) {
            auto entry = playlist::startupEntry(folder, line);
            if (entry.path == folder || !fileio::exists(entry.path)) continue;
            paths.push_back(entry.path);
            times.push_back(entry.time);
        }
        session.load([this, paths, times] { startQueue(paths, &times); });
    }
    // MP3 files on the command line.
    if (!m_arguments.isEmpty()) {
        std::vector<std::string> paths;
        for (const QString& arg : m_arguments)
            if (text::toUpperAscii(fileio::extensionOf(arg.toStdString())) == ".MP3")
                paths.push_back(arg.toStdString());
        session.load([this, paths] { startQueue(paths); });
        // A playlist file as the first argument.
        if (text::toUpperAscii(fileio::extensionOf(m_arguments.first().toStdString())) == ".LMP")
            carregar_lista(m_arguments.first().toStdString());
    }
}

void Tform_principal::closeEvent(QCloseEvent* e) {
    // Under a message box or a modal window (the builder asking whether to
    // save its list) the program cannot end: the close waits until they
    // are over, and then runs.
    if (ModalScope::active()) {
        e->ignore();
        if (!m_closeDeferred) {
            m_closeDeferred = true;
            ModalScope::afterAll([self = QPointer<Tform_principal>(this)] {
                if (!self) return;
                self->m_closeDeferred = false;
                self->close();
            });
        }
        return;
    }
    if (m_closed) { // a close that waited, after the program ended anyway
        e->accept();
        return;
    }
    // A load under way (its question open) is answered first; the close
    // then runs in its turn.
    if (session.loading()) {
        e->ignore();
        if (!m_closeDeferred) {
            m_closeDeferred = true;
            session.load([this] {
                m_closeDeferred = false;
                close();
            });
        }
        return;
    }
    // An error in closing (a failed save of the lyrics asked about) keeps
    // the program open; the error handler has told the user.
    bool failed = false;
    try {
        failed = !FormClose();
    } catch (const std::exception& error) {
        failed = true;
        bool cancel = false;
        AplicationException(this, &error, cancel);
    }
    if (failed) {
        e->ignore();
        return;
    }
    e->accept();
    m_closed = true;
    for (QWidget* w : {static_cast<QWidget*>(form_tag), static_cast<QWidget*>(form_listamp3),
                       static_cast<QWidget*>(form_editor)})
        if (w) w->hide();
    TrayIcone->hide();
    // Closing the main window ends the program.
    QCoreApplication::quit();
}

// False when the closing was called off (Cancel, or a failed save).
bool Tform_principal::FormClose() {
    rememberWindows();
    // Unsaved lyrics are asked about first; Cancel keeps the program open.
    if (!edicao_embutida && !settleUnsavedLyricsInTurn()) return false;
    if (session.position() > 0) act_stop->Execute();
    tempo.stop(); // no tick may reach the media player from here on
    cleanTemporaryFolder();
    m_nowPlaying.indice_letra.reset();
    session.shutDown();
    return true;
}

// A right click on any part of the player that has no use of its own for
// it (the clock, the title, the lyric panel) docks the satellites, as one
// on the background does.
void Tform_principal::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        guarded(this, [this] { encaixar_janelas(); });
        e->accept();
        return;
    }
    TSkinnedWindow::mousePressEvent(e);
}

void Tform_principal::wheelEvent(QWheelEvent* e) {
    // A notch of the wheel over the player (the position bar included) is 5 %.
    const int notches = e->angleDelta().y() / 120;
    if (notches != 0) changeVolume(notches * 5);
    e->accept();
}

// The volume, 0 to 100 %: on the player, in the display and in the user's
// settings.
void Tform_principal::applyVolume(int percent) {
    percent = std::clamp(percent, 0, 100);
    session.setVolume(percent);
    volume_som->setPercent(percent);
    UserSettings().setVolume(percent);
    if (m_mpris) m_mpris->refresh();
}

void Tform_principal::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void Tform_principal::dropEvent(QDropEvent* e) {
    const QStringList names = droppedLocalFiles(e->mimeData());
    e->acceptProposedAction();
    guarded(this, [this, names] { DragDropDrop(names); });
}

void Tform_principal::moveEvent(QMoveEvent* e) {
    TSkinnedWindow::moveEvent(e);
    moveSatellitesAlong(e->oldPos());
    // Keep the whole window on the primary screen.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect s = screen->geometry();
    int left = x(), top = y();
    if (left < s.left()) left = s.left();
    if (top < s.top()) top = s.top();
    if (s.right() + 1 - left - width() < 0) left = s.right() + 1 - width();
    if (s.bottom() + 1 - top - height() < 0) top = s.bottom() + 1 - height();
    if (left != x() || top != y()) move(left, top);
}

// Runs a handler; an error it raises goes to the error handler.
void Tform_principal::guarded(QObject* sender, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        bool cancel = false;
        AplicationException(sender, &e, cancel);
    } catch (...) {
        bool cancel = false;
        AplicationException(sender, nullptr, cancel);
    }
}

QString Tform_principal::errorPlace(QObject* sender, const std::exception* E) const {
    // A stable identification of where the error arose: the kind of error
    // and the component whose handler raised it.
    QByteArray key = E ? QByteArray(typeid(*E).name()) : QByteArray("unknown");
    key += '/';
    key += sender ? sender->objectName().toUtf8() : QByteArray();
    uint32_t h = 2166136261u; // FNV-1a
    for (char c : key)
        h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return QString("%1").arg(h, 8, 16, QChar('0')).toUpper();
}

// The application-wide error handler.
void Tform_principal::AplicationException(QObject* sender, const std::exception* E, bool& Cancel) {
    tempo.stop();
    Cancel = true;
    QString message;
    if (m_nowPlaying.falha_abertura) {
        // The message names the file, whatever was given for it.
        const std::string name = !m_nowPlaying.nome_faixa.empty() ? m_nowPlaying.nome_faixa
                                 : !session.hasTrack()            ? std::string("\"\"")
                                                                  : session.fileName();
        message =
            QString::fromStdString(i18n::quebrar_linhas(i18n::withFileName(traducoes[46], name)));
        dialogs().message(this, message.trimmed(), false);
        m_nowPlaying.falha_abertura = false;
        return;
    }
    // The device's own errors are told in the user's language.
    QString what = E ? QString::fromUtf8(E->what()) : QString("Unknown error");
    if (auto* file = dynamic_cast<const fileio::FileError*>(E))
        what = QString::fromStdString(i18n::fileErrorText(traducoes, *file));
    else if (dynamic_cast<const audio::ENoDeviceOpen*>(E))
        what = texto(int(i18n::Extra::NoTrackOpen));
    else if (dynamic_cast<const audio::EDeviceLost*>(E))
        what = texto(int(i18n::Extra::DeviceLost));
    else if (dynamic_cast<const audio::ENoAudioOutput*>(E))
        what = texto(int(i18n::Extra::NoAudioOutput)) + " (" + what + ")";
    // The system's sentence ends with its own full stop; ours follows it.
    while (what.endsWith('.'))
        what.chop(1);
    message = texto(38) + "\r\n\r\n" + texto(39) + "\r\n" +
              QString("%1, %2 %3").arg(what, texto(37), errorPlace(sender, E));
    dialogs().message(this, message, false);
}

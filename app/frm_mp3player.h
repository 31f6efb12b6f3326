// The main window: the player's face and the hub of its commands. Playback
// (the player and the queue) is the session's; the window asks it for every
// change and shows what it tells.
#pragma once

#include "app/alignworker.h"
#include "app/lyricdisplay.h"
#include "app/playbacksession.h"
#include "app/soundmapworker.h"
#include "i18n/traducoes.h"
#include "id3/id3v1.h"
#include "id3/id3v2.h"
#include "id3/trackfields.h"
#include "lyrics/lyricindex.h"
#include "lyrics/timeline.h"
#include "lyrics/tracklyrics.h"
#include "platform/mediaplayer.h"
#include "playlist/playqueue.h"
#include "playlist/recentfiles.h"
#include "store/mxstorage.h"
#include "ui/taction.h"
#include "ui/widgets.h"
#include <QActionGroup>

#include <QFrame>
#include <QMenu>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <optional>

class Tform_tag;
class Tform_listamp3;
class Tform_editor;
class LyricsView;
class Tform_progressolista;

class TapDelayWindow;

class Tform_principal : public TSkinnedWindow {
    Q_OBJECT
  public:
    using PlayerFactory = std::function<std::unique_ptr<audio::TMediaPlayer>()>;

    // `arguments` is the command line without the program name.
    explicit Tform_principal(QStringList arguments, PlayerFactory players = nullptr);
    ~Tform_principal() override;

    // The satellites, created right after the main window.
    void setSatellites(Tform_tag* tag, Tform_listamp3* list, Tform_editor* editor);

    // --- components ---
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
    // Timing helpers of the editor: LRC in and out, shifting every stamp,
    // stamping and moving on to the next line.
    TAction *act_importLrc, *act_exportLrc, *act_shiftEarlier, *act_shiftLater,
        *act_stampAndAdvance, *act_seekBack, *act_seekForward;
    TAction* act_forgetTapDelay = nullptr;
    // Timing words: F2 stamps the caret line's next word; Alt+Left/Right
    // move the caret word's time by 10 ms.
    TAction *act_timingWords, *act_wordEarlier, *act_wordLater;
    bool m_timingWords = false;
    // Moving times by ear: the caret line's (Alt+Up/Down 100 ms, Alt+, and
    // Alt+. 10 ms) and every line's (Ctrl+Shift+PgUp/PgDn, 100 ms).
    TAction *act_nudgeEarlier, *act_nudgeLater, *act_nudgeEarlierFine, *act_nudgeLaterFine,
        *act_shiftEarlierTenth, *act_shiftLaterTenth;
    // Measuring how late the user's keys come (the tap delay).
    TAction* act_calibrate;
    // Stamps made by a key move to where the voice starts (kept in the
    // user's settings, off by default).
    TAction* act_snapToVoice;
    // Ctrl+L: the caret line plays again and again, from its time to the
    // next timed line's, until Ctrl+L or Stop.
    TAction* act_loopLine;
    // Slower playback for dense passages, the pitch kept: Ctrl+Shift+S goes
    // 100 -> 75 -> 50 -> 100 %; the three speeds are items of the editor's
    // menu. A new track plays at normal speed.
    TAction *act_speed, *act_speedNormal, *act_speed75, *act_speed50;
    // Louder and softer (Ctrl+Up/Down, or the mouse wheel over the player).
    TAction *act_volumeUp, *act_volumeDown;
    QList<TAction*> acoes_lista;
    QAction *ListadeMsicas1, *ID3TagInformao1, *EditarLetradeMsica1, *popMinimizar1, *LimparLista1;
    QMenu* pop_editor;
    QMenu* por_edit;

    // --- fields ---
    bool oculto_bandeja = false;
    bool letra_carregada = false;
    std::optional<lyrics::LyricIndex> indice_letra; // while a sheet is loaded
    bool falha_abertura = false;
    std::string nome_faixa;
    std::string tempo_faixa;
    QCursor cursor_mao, cursor_seta;
    std::vector<std::string> linhas_letra;
    // Playback's one owner; the play queue (fila_reproducao, faixa_atual,
    // largura_numero) and the media player are its own.
    PlaybackSession session;
    playlist::PlayQueue& playQueue = session.queue();
    // Read only; every change of playback goes through the session.
    const audio::TMediaPlayer* tocador() const { return session.player(); }
    bool edicao_embutida = false;
    // The recent-files list (MRULista), read at creation, written at the end.
    playlist::RecentFiles MRULista;
    i18n::Traducoes traducoes = i18n::textosPortugues();
    // The loaded track's tag fields.
    id3::TrackFields trackFields;

    Tform_tag* form_tag = nullptr;
    Tform_listamp3* form_listamp3 = nullptr;
    Tform_editor* form_editor = nullptr;
    LyricsView* lyricsView = nullptr;

    // --- handlers ---
    void FormCreate();
    void FormShow();
    // Puts right the saves a kill cut short, and tells which files.
    void recoverInterruptedSaves();
    // False when the closing was called off (Cancel, or a failed save).
    bool FormClose();
    void act_playExecute();
    void act_pauseExecute();
    void act_stopExecute();
    void act_nextExecute();
    void act_backExecute();
    void tempoTimer();
    // While nobody can see the windows (hidden in the tray, minimised) the
    // tick only has to catch the end of the track: it comes once a second,
    // and every tenth of a second in the last one. Seen again, every tenth.
    void adjustTickRate();
    void adjustTickRate(int32_t position, int32_t length);
    void tempo_limiteBeginChange();
    void tempo_limiteChanged();
    void tempo_limiteStopChanged();
    // Plays on from `ms`, as a release of the position bar there does.
    void playFrom(int64_t ms);
    // The tick's work, told by the session: the bar, the clock and the
    // line in force; at the end of a track the next one, or the rest.
    void showPosition(int32_t position, int32_t length);
    void onTrackEnded();
    void carregar_faixa(const std::string& caminho);
    // Rebuilds the list window's rows from the queue behind the progress window.
    void preencher_lista();
    void carregar_lista(const std::string& arquivo);
    // Selects the current track's row when the list window shows.
    void selectCurrentTrack();

    // Bringing music in.
    void act_openExecute();
    void DragDropDrop(const QStringList& names);
    // Media keys and now-playing on the session bus, where there is one.
    void publishOnDesktop();
    // Files given to a later start of the program, which handed them over and
    // ended: the windows come to the front and the files play as dropped ones.
    void filesHandedOver(const QStringList& names);
    // Files from outside (a later start, the desktop's OpenUri): taken at
    // once, or, while a message box or a modal window is open, gathered and
    // taken together once it closes, so calls that keep coming never pile
    // box upon box.
    void receiveFromOutside(const QStringList& names);
    // The desktop asks the program to end (MPRIS Quit): boxes that only
    // inform close, and the program closes as if the user closed it.
    void quitFromDesktop();
    void MRUListaClick(const std::string& aValue, bool& Remove);
    void act_removeExecute();
    void act_salvarExecute();
    // The whole file under a new name; never onto itself (see fileio::copyFile).
    void copiar_arquivo(const std::string& origem, const std::string& destino);
    void lista_mp3DblClick();
    // Playlists: the builder, its handover, and loading a playlist file.
    void CriarListaMP31Click();
    void reproduzir_lista(const std::vector<std::string>& rows);
    void CarregarListaMP31Click();
    // The builder while it is open.
    std::unique_ptr<class Tform_lista_criada> form_lista_criada;
    // A new queue from chosen or dropped files: one file enters the recent list.
    void newQueue(const std::vector<std::string>& arquivos);
    // Every new queue ends here: the list shows it (with the given times, or
    // the times read from the files when none are given), its first track
    // loads and is selected.
    void startQueue(std::vector<std::string> arquivos,
                    const std::vector<std::string>* tempos = nullptr);
    // The "Arquivos Recentes" entries, rebuilt from MRULista.
    void buildRecentMenu();
    void encaixar_janelas();
    // Where a satellite docks to the player standing at `principal`.
    QPoint dockedPosition(const QWidget* satelite, QPoint principal) const;
    // The same with the list and the tag shown or not, as they are about to be.
    QPoint dockedPlace(const QWidget* satelite, QPoint principal, bool listShown,
                       bool tagShown) const;
    QList<QWidget*> visibleSatellites() const;
    // Moves the docked satellites along after the player moved from `antes`.
    void moveSatellitesAlong(QPoint antes);
    // The main window's place and which satellites were open, kept in the
    // user's settings between runs.
    void rememberWindows();
    void restorePosition();
    void restoreWindows();
    void ListadeMsicas1Click();
    void ID3TagInformao1Click();
    void act_editarletraExecute();
    void act_lyricsViewExecute();
    void buton_minimizeClick();
    void popMinimizar1Click();
    void TrayIconeDblClick() { popMinimizar1Click(); }
    void act_ajudaExecute();
    // False when the desktop could not open it.
    bool executar_arquivo(const std::string& path, const std::string& parameters);
    // The application-wide error handler.
    void AplicationException(QObject* sender, const std::exception* E, bool& Cancel);

    // The tap delay: taken off every stamp made while the clock runs, kept
    // in the user's settings.
    int64_t tapDelayMs = 0;
    void applyTapDelay(int64_t ms);
    void act_calibrateExecute();
    // The measurement's window while it runs.
    QPointer<TapDelayWindow> tapDelayWindow;
    // The clock `relogio` shows a time (whole seconds of it).
    void showClock(int64_t ms);
    // Where a stamp made now goes: the playback position while the clock
    // runs, else the time the clock shows.
    int64_t stampPosition() const;
    // The same for a stamp made by a key while the track plays: where the
    // voice starts just before it, when snapping is on and one is found.
    int64_t keyStampTime() const;
    bool snapToVoice = false;
    // The line whose stretch loops, -1 when none; the loop follows its times.
    int loopedLine = -1;
    void act_loopLineExecute();
    void updateLoop();
    void stopLoop();
    void applySpeed(int percent);
    void showSpeed();
    void applySnapToVoice(bool on);
    // The loaded track's sound, mapped in the background.
    SoundMapWorker soundMap;
    // The lyrics shown as the song plays (the panel, the sing-along view,
    // the editor's marked line).
    LyricDisplay* lyricDisplay = nullptr;
    // Lyric sheet of the loaded track and its display.
    void loadTrackLyrics(const std::string& caminho, const lyrics::TrackLyrics& letra);
    std::string indexPath() const;
    // Unsaved lyrics: the question before another track loads, a playlist
    // replaces the queue or the program closes. True when the caller may go
    // on (saved, or let go); false on Cancel or a save that failed.
    bool settleUnsavedLyrics();
    // False when the file is read-only or gone (nothing was written).
    bool salvar_letra();
    // The desktop asks the program to end (SIGTERM at a logout): unsaved
    // lyrics go to the draft, open questions get the answer that changes
    // nothing, and the program ends without asking.
    void endForLogout();
    // The editor's commands.
    void act_tempoExecute();
    void act_inserirespacoExecute();
    void act_salvartagExecute();
    void act_apagartagExecute();
    void eraseTrackTag();
    void act_importLrcExecute();
    // The editor's sung lines placed on the voice by the speech engine, on a
    // worker thread; all of them, or only the untimed ones when some are
    // timed. The result is one undo step, nothing is saved.
    TAction* act_timeAutomatically = nullptr;
    void act_timeAutomaticallyExecute();
    // The timed lines moved onto the voice near their times (rough taps,
    // an LRC of another edit); the lines it cannot place keep their times,
    // marked to check.
    TAction* act_refineTimes = nullptr;
    void act_refineTimesExecute();
    void startAligning(bool refine);
    void alignFinished(const std::vector<align::LineTiming>& timings);
    void stopAligning();
    AlignWorker alignWorker;
    void act_exportLrcExecute();
    // Every time of the editor moved (earlier when negative).
    void shiftTimes(int64_t ms);
    // The caret line's time moved.
    void nudgeLine(int64_t ms);
    // Plays on `seconds` away from the position (back when negative).
    void seekBy(int seconds);
    // The volume, 0 to 100 %: on the player, in the display and in the
    // user's settings.
    void applyVolume(int percent);
    void changeVolume(int delta) { applyVolume(volume_som->percent() + delta); }
    // Plays the track from the stamp of an editor line, to check its timing.
    void playLine(int line);
    // The colouring rules the editor window is made with.
    std::string highlightRulesText();

    // Runs a handler; an error it raises goes to the error handler.
    void guarded(QObject* sender, const std::function<void()>& handler);
    // Runs every enabling rule once.
    void updateActions();
    // Localisation: the payload or the language files at start, the language
    // menu, applying a language's texts (none: the payload's lines), About.
    void prepareTexts();
    void selecionar_idioma(QAction* item);
    void aplicar_idioma(const std::optional<std::string>& caminho);
    std::vector<std::string> linhas_idioma; // only while the payload's texts are applied
    void Sobre1Click();
    // The list window's counter: b35, the row count, b36.
    void updateCounter();
    // The text of key bn.
    QString texto(int n) const { return QString::fromStdString(traducoes[static_cast<size_t>(n)]); }
    // The tray hint, also kept where the desktop has no tray.
    QString trayHint() const { return m_trayHint; }
    void setTrayHint(const QString& hint);
    // What the shell was last asked to open (the help file, a link).
    void giveCursors(QWidget* window, const QList<QWidget*>& buttons);

  protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

  private:
    std::unique_ptr<class PlayerMprisControl> m_mprisControl;
    std::unique_ptr<class MprisService> m_mpris;

    TAction* makeAction(const QString& name, const QString& hint, const QKeySequence& key,
                        std::function<void()> execute, std::function<bool()> update);
    void buildMenus();
    void makeEditorActions();
    // Removes what the program put in the temporary folder, and the folder
    // itself when nothing else is left in it.
    void cleanTemporaryFolder();
    void resetDisplay();
    QString errorPlace(QObject* sender, const std::exception* E) const;

    QStringList m_arguments;
    PlayerFactory m_players;
    QString m_trayHint; // FormCreate sets "Cantolux"
    bool m_shown = false;
    bool m_clipboardHasText = false;
    std::string m_temporaryFolder;
    QList<QWidget*> m_hiddenToTray;
    QList<QPointer<QWidget>> m_hiddenWhileMinimized;
    QObject* m_wheelToVolume = nullptr; // the wheel over the player's parts

    // The loaded track keeps its lyrics as LRC text in the USLT frame.
    bool m_lyricsAreLrc = false;
    // A close that came under a modal window waits for it; one that ended
    // the program is not run twice.
    bool m_closeDeferred = false;
    bool m_closed = false;
    // The time the clock shows, in ms (0 after a stop).
    int64_t m_clockMs = 0;
    // Unsaved lyrics are kept on the disk a few seconds after a change, so
    // a kill or a crash loses at most those seconds; the draft goes when
    // they are saved or let go, and is offered when its track loads again.
    QTimer m_draftTimer;
    bool m_draftOnDisk = false;
    // The loaded track's lyrics were refused as too large: they are not
    // saved over.
    bool m_lyricsTooLarge = false;
    // What the automatic timing under way works on: the sheet as it was,
    // the lines searched, and whether only untimed ones are to change.
    lyrics::TimedSheet m_alignSheet;
    std::vector<int> m_alignLines;
    bool m_alignOnlyUntimed = false;
    bool m_alignRefining = false;
    // The language the lyrics are searched in: the USLT frame's when it
    // names one, else the program's; the editor's menu changes it until the
    // next track loads.
    std::string m_lyricsLanguage = "pt";
    QActionGroup* m_lyricsLanguages = nullptr;
    void setLyricsLanguage(const std::string& code);
    // Files from outside that arrived while a box was open.
    QStringList m_filesFromOutside;
    bool m_outsideWaiting = false;
    // The language of the texts applied ("pt", "en", ...): the help opens in
    // it where there is a help in it.
    std::string m_helpLanguage = "pt";
    bool m_endingForLogout = false;
    void draftFollowsEditor();
    void keepDraft();
    void offerDraft(const std::string& track);
};

// The long form of a path: the path when it exists, else empty.
std::string longForm(const std::string& path);

// The main window: the player's face and the hub of its commands. Playback
// (the player and the queue) is the session's; the window asks it for every
// change and shows what it tells.
#pragma once

#include "app/draftkeeper.h"
#include "app/lyricdisplay.h"
#include "app/nowplaying.h"
#include "app/onlinedesk.h"
#include "app/principalcomponents.h"
#include "app/soundmapworker.h"
#include "app/timingdesk.h"
#include "id3/trackfields.h"
#include "lyrics/lyricindex.h"
#include "lyrics/trackread.h"
#include "lyrics/tracklyrics.h"
#include "playlist/recentfiles.h"
#include "ui/skinnedwindow.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

class Tform_tag;
class Tform_listamp3;
class Tform_editor;
class LyricsView;
class Tform_lista_criada;
class PlayerMprisControl;
class MprisService;

class Tform_principal : public TSkinnedWindow, public PrincipalComponents {
    Q_OBJECT
  public:
    using PlayerFactory = std::function<std::unique_ptr<audio::TMediaPlayer>()>;
    // `arguments`: the command line without the program name.
    explicit Tform_principal(QStringList arguments, PlayerFactory players = nullptr);
    ~Tform_principal() override;
    void setSatellites(Tform_tag* tag, Tform_listamp3* list, Tform_editor* editor);
    // What tests and the tools that drive the whole program look at.
    PlaybackSession& playbackSession() { return session; }
    const audio::TMediaPlayer* tocador() const { return session.player(); }
    const NowPlaying& nowPlaying() const { return m_nowPlaying; }
    playlist::RecentFiles& recentFiles() { return MRULista; }
    const i18n::Translations& texts() const { return traducoes; }
    const QCursor& arrowCursor() const { return cursor_seta; }
    const QCursor& handCursor() const { return cursor_mao; }
    bool hiddenInTray() const { return oculto_bandeja; }
    // The edition whose texts are fixed in its program file: no editor, no
    // help, nothing asked about unsaved lyrics.
    void setFixedLanguageEdition(bool on) { edicao_embutida = on; }
    LyricsView* lyricsView() const { return m_lyricsView; }
    OnlineDesk* onlineDesk() const { return m_onlineDesk; }
    Tform_lista_criada* playlistBuilder() const { return form_lista_criada.get(); }
    LyricDisplay* lyricDisplay() const { return m_lyricDisplay; }
    const SoundMapWorker& soundMap() const { return m_soundMap; }
    // --- starting and ending ---
    void FormCreate();
    void FormShow();
    void recoverInterruptedSaves();
    bool FormClose(); // false when the closing was called off
    void endForLogout();
    void AplicationException(QObject* sender, const std::exception* E, bool& Cancel);
    void guarded(QObject* sender, const std::function<void()>& handler);
    void updateActions();
    // --- playing ---
    void act_playExecute();
    void act_pauseExecute();
    void act_stopExecute();
    void act_nextExecute();
    void act_backExecute();
    void tempoTimer();
    void adjustTickRate();
    void adjustTickRate(int64_t position, int64_t length);
    void tempo_limiteBeginChange();
    void tempo_limiteChanged();
    void tempo_limiteStopChanged();
    void playFrom(int64_t ms);
    void showPosition(int64_t position, int64_t length);
    void showClock(int64_t ms);
    void onTrackEnded();
    void applyVolume(int percent);
    void changeVolume(int delta) { applyVolume(volume_som->percent() + delta); }
    // --- tracks, queues and playlists ---
    // `saved`: the track as a save of its lyrics just left it, read and
    // opened by the save.
    void carregar_faixa(const std::string& caminho, const lyrics::TrackRead* saved = nullptr);
    void preencher_lista();
    void carregar_lista(const std::string& arquivo);
    void selectCurrentTrack();
    void act_openExecute();
    void DragDropDrop(const QStringList& names);
    void MRUListaClick(const std::string& aValue, bool& Remove);
    void act_removeExecute();
    void act_salvarExecute();
    void copiar_arquivo(const std::string& origem, const std::string& destino);
    void lista_mp3DblClick();
    void CriarListaMP31Click();
    void reproduzir_lista(const std::vector<std::string>& rows);
    void CarregarListaMP31Click();
    void newQueue(const std::vector<std::string>& arquivos);
    void startQueue(std::vector<std::string> arquivos,
                    const std::vector<std::string>* tempos = nullptr);
    void buildRecentMenu();
    void updateCounter();
    // --- the desktop ---
    void publishOnDesktop();
    // What the desktop's media keys reach: the session's rules and the
    // window's commands (made when first asked for).
    PlayerMprisControl& desktopControl();
    void filesHandedOver(const QStringList& names);
    void receiveFromOutside(const QStringList& names);
    void quitFromDesktop();
    QString trayHint() const { return m_trayHint; } // also kept without a tray
    void setTrayHint(const QString& hint);
    // --- the windows ---
    void encaixar_janelas();
    QPoint dockedPosition(const QWidget* satelite, QPoint principal) const;
    QPoint dockedPlace(const QWidget* satelite, QPoint principal, bool listShown,
                       bool tagShown) const;
    // The side of the player a satellite docks on, before it is fitted to
    // the screen's `area`.
    QPoint sidePlace(const QWidget* satelite, QPoint principal, bool listShown, bool tagShown,
                     const QRect& area) const;
    QList<QWidget*> visibleSatellites() const;
    void moveSatellitesAlong(QPoint antes);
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
    bool executar_arquivo(const std::string& path, const std::string& parameters);
    void giveCursors(QWidget* window, const QList<QWidget*>& buttons);
    // --- the lyrics ---
    void loadTrackLyrics(const std::string& caminho, const lyrics::TrackLyrics& letra);
    std::string indexPath() const;
    bool settleUnsavedLyrics();
    bool settleUnsavedLyricsInTurn();
    void stayAtTrackEnd();
    // `left`, when given, receives the track as the save left it.
    bool salvar_letra(lyrics::TrackRead* left = nullptr);
    bool saveLyricsInto(const std::string& track, const lyrics::TimedSheet& sheet, bool asLrc,
                        bool tooLarge, lyrics::TrackRead* left = nullptr);
    void act_tempoExecute();
    void act_inserirespacoExecute();
    void act_salvartagExecute();
    void act_apagartagExecute();
    void eraseTrackTag();
    void playLine(int line);
    std::string highlightRulesText();
    // --- languages ---
    void prepareTexts();
    void selecionar_idioma(QAction* item);
    void aplicar_idioma(const std::optional<std::string>& caminho);
    void Sobre1Click();
    QString texto(int n) const { return QString::fromStdString(traducoes[static_cast<size_t>(n)]); }

  protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

  private:
    bool oculto_bandeja = false;
    NowPlaying m_nowPlaying; // the loaded track, beside the session that plays it
    QCursor cursor_mao, cursor_seta;
    PlaybackSession session; // owns the queue and the player; every change goes through it
    playlist::PlayQueue& playQueue = session.queue();
    bool edicao_embutida = false;
    playlist::RecentFiles MRULista; // read at creation, written at the end
    i18n::Translations traducoes = i18n::portugueseTexts();
    std::vector<std::string> linhas_idioma; // while the payload's texts are applied
    Tform_tag* form_tag = nullptr;
    Tform_listamp3* form_listamp3 = nullptr;
    Tform_editor* form_editor = nullptr;
    OnlineDesk* m_onlineDesk = nullptr; // the online lyrics' commands
    LyricsView* m_lyricsView = nullptr;
    std::unique_ptr<Tform_lista_criada> form_lista_criada; // while it is open
    SoundMapWorker m_soundMap;                             // the loaded track's sound, mapped
    LyricDisplay* m_lyricDisplay = nullptr;                // the lyrics shown as the song plays
    DraftKeeper* m_draftKeeper = nullptr;                  // unsaved lyrics kept on the disk

    TAction* makeAction(const QString& name, const QString& hint, const QKeySequence& key,
                        std::function<void()> execute, std::function<bool()> update);
    void buildMenus();
    void makeEditorActions();
    void cleanTemporaryFolder();
    void resetDisplay();
    QString errorPlace(QObject* sender, const std::exception* E) const;

    std::unique_ptr<PlayerMprisControl> m_mprisControl;
    std::unique_ptr<MprisService> m_mpris;
    QStringList m_arguments;
    PlayerFactory m_players;
    QString m_trayHint; // FormCreate sets "Cantolux"
    bool m_shown = false;
    bool m_clipboardHasText = false;
    std::string m_temporaryFolder;
    QList<QWidget*> m_hiddenToTray;
    QList<QPointer<QWidget>> m_hiddenWhileMinimized;
    QElapsedTimer m_comingBackFromTray; // started when the tray's command shows the windows
    QObject* m_wheelToVolume = nullptr; // the wheel over the player's parts
    bool m_lyricsAreLrc = false;        // the USLT frame holds LRC text
    bool m_lyricsTooLarge = false;      // refused on reading: never saved over
    bool m_lyricsQuestionOpen = false;  // the unsaved-lyrics question is on screen
    bool m_closeDeferred = false;       // a close under a modal window waits for it
    bool m_closed = false;              // a close that ended the program is not run twice
    int64_t m_clockMs = 0;              // the time the clock shows (0 after a stop)
    QStringList m_filesFromOutside;     // arrived while a box was open
    bool m_outsideWaiting = false;
    std::string m_helpLanguage = "pt"; // the texts' language: the help's too
    bool m_endingForLogout = false;
};

// The position bar counts in int: no track comes near its end (24 days).
inline int barMs(int64_t ms) {
    return int(std::clamp<int64_t>(ms, 0, INT_MAX));
}

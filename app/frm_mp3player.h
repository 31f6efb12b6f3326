// The main window: the hub that owns the play queue, the media player, the
// playback timer, the tag components and every command's handler.
#pragma once

#include "app/taction.h"
#include "i18n/traducoes.h"
#include "id3/id3v1.h"
#include "id3/id3v2.h"
#include "platform/mediaplayer.h"
#include "store/mxstorage.h"
#include "ui/widgets.h"

#include <QFrame>
#include <QMenu>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>
#include <optional>

class Tform_tag;
class Tform_listamp3;
class Tform_editor;
class Tform_progressolista;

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
    QFrame* painel_central;
    QLabel* ed_musica;
    QLabel* logo;
    QMenu* PopMenu;
    QMenu* PopTray;
    QMenu* ArquivosRecentes1;
    QMenu* Navegao1;
    QMenu* Idiomas1;
    QSystemTrayIcon* TrayIcone;
    QTimer tempo;
    store::TmxStorage dados_store;
    id3::TJvID3v2 ID32{"ID32"};
    id3::TJvID3v1 ID3MP3;
    TAction *act_play, *act_pause, *act_stop, *act_back, *act_next, *act_open, *act_ajuda,
        *act_remove, *act_salvar, *act_editarletra;
    QList<TAction*> acoes_lista;
    QAction *ListadeMsicas1, *ID3TagInformao1, *EditarLetradeMsica1, *popMinimizar1;

    // --- fields (declaration order of the design) ---
    bool oculto_bandeja = false;
    bool letra_carregada = false;
    std::optional<std::string> indice_letra; // the lyric index file, while a sheet is loaded
    bool falha_abertura = false;
    std::string nome_faixa;
    std::string tempo_faixa;
    QCursor cursor_mao, cursor_seta;
    std::vector<std::string> linhas_letra;
    std::vector<std::string> fila_reproducao;
    std::unique_ptr<audio::TMediaPlayer> tocador;
    int32_t faixa_atual = 0;
    int32_t largura_numero = 1;
    bool edicao_embutida = false;
    i18n::Traducoes traducoes = i18n::textosPortugues();

    Tform_tag* form_tag = nullptr;
    Tform_listamp3* form_listamp3 = nullptr;
    Tform_editor* form_editor = nullptr;

    // --- handlers ---
    void FormCreate();
    void FormShow();
    void FormClose();
    void act_playExecute();
    void act_pauseExecute();
    void act_stopExecute();
    void act_nextExecute();
    void act_backExecute();
    void tempoTimer();
    void tempo_limiteBeginChange();
    void tempo_limiteChanged();
    void tempo_limiteStopChanged();
    void carregar_faixa(const std::string& caminho);
    void preencher_lista(const std::vector<std::string>& caminhos);
    // Appends row i of the list window: number, name of `path`, time.
    void adicionar_linha(size_t i, const std::string& path, const std::string& time);
    void carregar_lista(const std::string& arquivo);
    void encaixar_janelas();
    void ListadeMsicas1Click();
    void ID3TagInformao1Click();
    void act_editarletraExecute();
    void buton_minimizeClick();
    void popMinimizar1Click();
    void TrayIconeDblClick() { popMinimizar1Click(); }
    void act_ajudaExecute();
    void executar_arquivo(const std::string& path, const std::string& parameters);
    // The application-wide error handler.
    void AplicationException(QObject* sender, const std::exception* E, bool& Cancel);

    // Lyric sheet of the loaded track and its display.
    void ler_letra(const std::string& caminho);
    void mostrar_linha_da_letra();
    std::string caminho_indice() const;
    // Unsaved lyrics: the question before another track loads or the program closes.
    void perguntar_letra_nao_salva();
    void salvar_letra();

    // Runs a handler; an error it raises goes to the error handler.
    void guarded(QObject* sender, const std::function<void()>& handler);
    // Runs every enabling rule once.
    void updateActions();
    // The text of key bn.
    QString texto(int n) const { return QString::fromStdString(traducoes[static_cast<size_t>(n)]); }
    // The tray hint, also kept where the desktop has no tray.
    QString trayHint() const { return m_trayHint; }
    void setTrayHint(const QString& hint);
    // What the shell was last asked to open (the help file, a link).
    void giveCursors(QWidget* window, const QList<QWidget*>& buttons);

  protected:
    void moveEvent(QMoveEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    TAction* makeAction(const QString& name, const QString& hint, const QKeySequence& key,
                        std::function<void()> execute, std::function<bool()> update);
    void buildMenus();
    void resetDisplay();
    void showLyricLabel(bool lyrics);
    QString errorPlace(QObject* sender, const std::exception* E) const;

    QStringList m_arguments;
    PlayerFactory m_players;
    QString m_trayHint; // FormCreate sets "Cantolux"
    bool m_shown = false;
    std::string m_temporaryFolder;
    QList<QWidget*> m_hiddenToTray;
};

// The long form of a path: the path when it exists, else empty.
std::string longForm(const std::string& path);

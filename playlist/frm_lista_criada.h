// The playlist builder: a modal window where the user adds MP3 files,
// removes and reorders rows, saves or loads a playlist file, and hands the
// list to the player with "Reproduzir Lista".
#pragma once

#include "i18n/traducoes.h"
#include "playlist/playlistbuilder.h"
#include "ui/fitlabel.h"
#include "ui/gradientbutton.h"
#include "ui/imagebutton.h"
#include "ui/skinnedwindow.h"
#include "ui/taction.h"

#include <QEventLoop>
#include <QTreeWidget>

class Tform_lista_criada : public TSkinnedWindow {
    Q_OBJECT
  public:
    // Runs a command's handler; an error it raises goes to the error handler.
    using Guard = std::function<void(QObject* sender, const std::function<void()>& handler)>;
    // `texts`: the main window's translated texts as they are now.
    Tform_lista_criada(const i18n::Translations& texts, const QCursor& arrow, const QCursor& hand,
                       Guard guard, QWidget* parent = nullptr);

    QLabel* a_01;
    TFitLabel* a02; // drawn smaller where a language needs more room
    TImageButton* buton_close;
    QTreeWidget* lista_criada;
    TGradientButton *b01, *b02, *b03, *b04, *b05, *b06;
    TAction *act_abrirfiles, *act_excluiritens, *act_salvarlista, *act_limpar;
    QList<TAction*> acoes_form;

    enum Result { Cancel, Ok };
    // Shows the window modally until it closes; Ok when "Reproduzir Lista" closed it.
    Result exec();
    const std::vector<std::string>& rows() const { return m_builder.rows(); }
    int selectedRow() const;
    void selectRow(int row);
    bool lista_alterada() const { return m_builder.lista_alterada(); }

    // The handlers.
    void act_abrirfilesExecute();
    void act_excluiritensExecute();
    void act_salvarlistaExecute();
    void act_limparExecute();
    void b01Click();
    void b05Click();
    void updateActions();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TAction* makeAction(const char* name, TGradientButton* button, std::function<void()> execute,
                        std::function<bool()> rule);
    // The list control shows the builder's rows; the selection is kept.
    void showRows(int select);
    int rowAt(const QPoint& viewportPos) const;

    QString texto(int key) const;
    i18n::Translations m_texts;
    Guard m_guard;
    playlist::PlaylistBuilder m_builder;
    Result m_result = Cancel;
    bool m_dragging = false;
    QPoint m_pressAt;
};

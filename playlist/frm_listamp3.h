// The list window: the play queue as numbered rows with names and times.
#pragma once

#include "i18n/traducoes.h"
#include "ui/imagebutton.h"
#include "ui/skinnedwindow.h"

#include <QTreeWidget>
#include <functional>
#include <memory>
#include <vector>

class Tform_listamp3 : public TSkinnedWindow {
    Q_OBJECT
  public:
    explicit Tform_listamp3(QWidget* parent = nullptr);

    QLabel* a_01;
    TImageButton* buton_close;
    QLabel* n_total;
    QTreeWidget* lista_mp3;

    // Appends a row of ";"-separated fields, field i in column i.
    void addRow(const QString& row);
    void clearRows() { lista_mp3->clear(); }
    // Every row at once, in place of the rows shown.
    void setRows(const std::vector<QString>& rows);
    int rowCount() const { return lista_mp3->topLevelItemCount(); }
    // Selects a row (none for -1).
    void selectRow(int row);
    int selectedRow() const;
    QString rowText(int row) const;
    // The counter, right edge kept at x = 320.
    void setCounter(const QString& text);
    // The window's and the list's cursor, and the close button's.
    void setCursors(const QCursor& arrow, const QCursor& hand);

  signals:
    void closed();
    void closedByCloseButton();
    void rowDoubleClicked();
    // Local files dropped on the window, in the order delivered.
    void filesDropped(const QStringList& names);
    void shown();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    static QTreeWidgetItem* makeItem(const QString& row);
};

// The window that shows how far a long fill has come.
// It is moved by dragging its panel or its label, like every skinned window.
class Tform_progressolista : public TSkinnedWindow {
    Q_OBJECT
  public:
    explicit Tform_progressolista(QWidget* parent = nullptr);
    QWidget* Painel;
    QLabel* label_espera;
    class QProgressBar* progresso_bar;
};

// While a long fill runs: the progress window centred over `over`, every
// other window disabled, and all of it undone however the fill ends.
class ProgressScope {
  public:
    // The window takes its text from `texts` when it shows.
    ProgressScope(QWidget* over, const i18n::Translations& texts,
                  std::function<void()> onEnd = nullptr);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    // Shows how far the fill has come.
    void step(int percent);
    Tform_progressolista* window() const { return m_window.get(); }

  private:
    std::unique_ptr<Tform_progressolista> m_window;
    QList<QWidget*> m_disabled;
    std::function<void()> m_onEnd;
};

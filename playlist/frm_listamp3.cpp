/*
 * Shows the track list window and the progress window used during long fills. The list window
 * keeps no playlist of its own: callers push rows and counter text in, and user actions such as
 * double clicks, drops and closing go out as signals. ProgressScope puts the progress window up
 * for as long as the object lives, keeping the other windows disabled meanwhile.
 */
#include "playlist/frm_listamp3.h"
#include "playlist/tracklist.h"

#include "ui/droppedfiles.h"
#include "ui/skin.h"
#include "ui/textos.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>

Tform_listamp3::Tform_listamp3(QWidget* parent) : TSkinnedWindow("list_bg", {373, 156}, parent) {
    setObjectName("form_listamp3");
    Frame frame = buildFrame("fundo", QString());
    a_01 = frame.title;
    buton_close = frame.close;
    connect(buton_close, &QAbstractButton::clicked, this, [this] {
        // close() comes first, so closed() is emitted before closedByCloseButton(); the second
        // signal tells this button from other ways of closing.
        close();
        emit closedByCloseButton();
    });

    n_total = new QLabel(this);
    n_total->setObjectName("n_total");
    n_total->setTextFormat(Qt::PlainText);
    n_total->setFont(skin::arial(11));
    n_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette pal = n_total->palette();
    pal.setColor(QPalette::WindowText, QColor(190, 235, 190));
    n_total->setPalette(pal);
    n_total->setGeometry(120, 22, 200, 16);

    lista_mp3 = new QTreeWidget(this);
    lista_mp3->setObjectName("lista_mp3");
    lista_mp3->setGeometry(11, 40, 349, 103);
    setUpTrackList(lista_mp3, skin::arial(11), 240, 65);
    lista_mp3->setStyleSheet("QTreeWidget { background: rgb(231,255,206); }"
                             "QTreeWidget::item { height: 16px; }");
    connect(lista_mp3, &QTreeWidget::itemDoubleClicked, this, [this] { emit rowDoubleClicked(); });
    setAcceptDrops(true);
    lista_mp3->setAcceptDrops(false); // drops go to the window
    lista_mp3->viewport()->setAcceptDrops(false);
    aplicarTextos(this, i18n::Janela::Lista, nullptr);
}

void Tform_listamp3::showEvent(QShowEvent* e) {
    TSkinnedWindow::showEvent(e);
    emit shown();
}

// Qt delivers a drop only after the drag was accepted here, so content without URLs never reaches
// dropEvent.
void Tform_listamp3::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void Tform_listamp3::dropEvent(QDropEvent* e) {
    const QStringList names = droppedLocalFiles(e->mimeData());
    e->acceptProposedAction();
    // Emitted without testing for an empty list, so receivers must cope with one.
    emit filesDropped(names);
}

void Tform_listamp3::addRow(const QString& row) {
    lista_mp3->addTopLevelItem(makeItem(row));
}

void Tform_listamp3::setRows(const std::vector<QString>& rows) {
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const QString& row : rows)
        items.append(makeItem(row));
    // The new items are ready before the old ones go. clear() deletes the old items and with them
    // the selection, which callers must set again.
    lista_mp3->clear();
    lista_mp3->addTopLevelItems(items); // one change for the view, however long the list
}

// The returned item has no owner yet; the caller must add it to the tree, which then deletes it.
QTreeWidgetItem* Tform_listamp3::makeItem(const QString& row) {
    auto* item = new QTreeWidgetItem();
    // Field i goes to column i; pieces beyond the columns are not drawn.
    QStringList fields = row.split(';');
    // "1;Song;3:20" fills the three columns; a row with fewer fields leaves the rest blank.
    for (int c = 0; c < 3 && c < fields.size(); ++c)
        item->setText(c, fields[c]);
    item->setTextAlignment(0, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignCenter);
    // Keeps the whole row, including pieces not drawn, so that rowText can return it unchanged.
    item->setData(0, Qt::UserRole, row);
    // The whole name, for names too long for the column; never markup.
    if (fields.size() > 1) item->setToolTip(1, plainToolTip(fields[1]));
    return item;
}

// Unlike a click, this may pick a row out of view, hence the scroll. A row outside the list just
// clears the selection.
void Tform_listamp3::selectRow(int row) {
    lista_mp3->clearSelection();
    if (auto* item = lista_mp3->topLevelItem(row)) {
        item->setSelected(true);
        lista_mp3->setCurrentItem(item);
        lista_mp3->scrollToItem(item);
    }
}

int Tform_listamp3::selectedRow() const {
    auto items = lista_mp3->selectedItems();
    return items.isEmpty() ? -1 : lista_mp3->indexOfTopLevelItem(items.first());
}

// A row that does not exist gives an empty string, just as an empty row does.
QString Tform_listamp3::rowText(int row) const {
    auto* item = lista_mp3->topLevelItem(row);
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void Tform_listamp3::setCounter(const QString& text) {
    n_total->setText(text);
    // Paints at once, so the count also moves during work that does not return to the event loop.
    n_total->repaint();
}

void Tform_listamp3::setCursors(const QCursor& arrow, const QCursor& hand) {
    setCursor(arrow);
    lista_mp3->setCursor(arrow);
    buton_close->setCursor(hand);
}

void Tform_listamp3::closeEvent(QCloseEvent* e) {
    // Emitted before the window is hidden, since Qt hides it after this event has been handled.
    emit closed();
    TSkinnedWindow::closeEvent(e);
}

namespace {
// The progress window's panel: white to green, top to bottom.
class GradientPanel : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(60, 170, 60));
        p.fillRect(rect(), g);
        p.setPen(QColor(20, 80, 20));
        // A one-pixel pen draws the right and bottom edges just outside the given rectangle;
        // shrinking it by one keeps them visible.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};
} // namespace

Tform_progressolista::Tform_progressolista(QWidget* parent)
    : TSkinnedWindow(QString(), {265, 63}, parent) {
    setObjectName("form_progressolista");
    Painel = new GradientPanel(this);
    Painel->setObjectName("Painel");
    // The panel covers the whole window and would catch the mouse, so it is made a move handle as
    // well. The label and bar are created later and therefore lie above it.
    Painel->setGeometry(rect());
    addMoveHandle(Painel);
    label_espera = new QLabel(this);
    label_espera->setObjectName("label_espera");
    label_espera->setTextFormat(Qt::PlainText);
    label_espera->setAlignment(Qt::AlignCenter);
    label_espera->setFont(skin::arial(11));
    label_espera->setGeometry(10, 10, 247, 15);
    addMoveHandle(label_espera);
    progresso_bar = new QProgressBar(this);
    progresso_bar->setObjectName("progresso_bar");
    progresso_bar->setGeometry(9, 28, 248, 24);
    progresso_bar->setRange(0, 100);
    progresso_bar->setValue(0);
}

ProgressScope::ProgressScope(QWidget* over, const i18n::Translations& texts,
                             std::function<void()> onEnd)
    : m_window(std::make_unique<Tform_progressolista>()), m_onEnd(std::move(onEnd)) {
    aplicarTextos(m_window.get(), i18n::Janela::Progresso, &texts);
    // Windows that are already disabled are not noted, so the destructor leaves them disabled.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != m_window.get() && w->isEnabled()) {
            w->setEnabled(false);
            m_disabled.append(w);
        }
    // Centres over the given window, which should be top-level because geometry() is otherwise
    // relative to a parent. With its centre at (400, 300), the 265 by 63 window goes to (268,
    // 269).
    m_window->move(over->geometry().center() -
                   QPoint(m_window->width() / 2, m_window->height() / 2));
    m_window->show();
    // The caller's work may start without returning to the event loop, so the window is painted
    // now.
    m_window->repaint();
}

// Runs on an early return or an exception too, so the windows do not stay disabled. They are
// enabled before the progress window closes, and they must still exist at this point. m_onEnd may
// be empty and runs last.
ProgressScope::~ProgressScope() {
    for (QWidget* w : m_disabled)
        w->setEnabled(true);
    m_window->close();
    if (m_onEnd) m_onEnd();
}

// QProgressBar ignores a value outside its range of 0 to 100.
void ProgressScope::step(int percent) {
    // Painted at once, without running the event loop: no command can
    // arrive in the middle of the fill.
    m_window->progresso_bar->setValue(percent);
    m_window->progresso_bar->repaint();
}

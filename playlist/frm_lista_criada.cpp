/*
 * Runs the modal window in which a playlist is put together. The rows live in m_builder and the
 * tree is a copy of them, so a handler changes the builder first and then calls showRows to
 * redraw. Most buttons work through actions whose rules updateActions checks again whenever the
 * event loop is about to wait. exec() reports how the window was closed, and the rows stay
 * readable afterwards.
 */
#include "playlist/frm_lista_criada.h"
#include "playlist/tracklist.h"

#include "platform/dialogs.h"
#include "platform/fileio.h"
#include "playlist/frm_listamp3.h"
#include "playlist/playlistfile.h"
#include "ui/skin.h"
#include "ui/textos.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMouseEvent>

namespace {
// An empty row gives one empty field, and a ';' inside a field splits it too.
QStringList fieldsOf(const std::string& row) {
    return QString::fromStdString(row).split(';');
}
} // namespace

Tform_lista_criada::Tform_lista_criada(const i18n::Translations& texts, const QCursor& arrow,
                                       const QCursor& hand, Guard guard, QWidget* parent)
    : TSkinnedWindow("builder_bg", {373, 348}, parent), m_texts(texts), m_guard(std::move(guard)) {
    setObjectName("form_lista_criada");
    setWindowModality(Qt::ApplicationModal);
    // The window must outlive its closing, since exec() still returns m_result and rows() is read
    // from the same object.
    setAttribute(Qt::WA_DeleteOnClose, false);
    move(260, 83);
    Frame frame = buildFrame("fundo", QString());
    a_01 = frame.title;
    buton_close = frame.close;
    connect(buton_close, &QAbstractButton::clicked, this, [this] {
        m_result = Cancel;
        close();
    });

    a02 = new TFitLabel(this);
    a02->setObjectName("a02");
    a02->setTextFormat(Qt::PlainText);
    a02->setWordWrap(true);
    a02->setFont(skin::arial(11));
    QPalette light;
    light.setColor(QPalette::WindowText, QColor(200, 235, 200));
    a02->setPalette(light);
    a02->setGeometry(16, 52, 341, 28);
    addMoveHandle(a02);

    lista_criada = new QTreeWidget(this);
    lista_criada->setObjectName("lista_criada");
    lista_criada->setGeometry(14, 88, 345, 201);
    QFont rowFont("MS Sans Serif");
    rowFont.setPixelSize(11);
    setUpTrackList(lista_criada, rowFont, 230, 75);
    lista_criada->setStyleSheet("QTreeWidget::item { height: 16px; }");
    // Rows are reordered by pressing one and moving the pointer.
    lista_criada->viewport()->installEventFilter(this);

    using S = TGradientButton::Scheme;
    using G = TGradientButton::Glyph;
    // Each entry holds the address of the member to fill, so b01 to b06 are usable only after the
    // loop below.
    struct Button {
        TGradientButton** button;
        const char* name;
        G glyph;
        QRect place;
    } buttons[] = {
        {&b01, "b01", G::Open, {15, 299, 34, 31}},   {&b02, "b02", G::Save, {51, 299, 34, 31}},
        {&b03, "b03", G::Add, {87, 299, 34, 31}},    {&b04, "b04", G::Delete, {123, 299, 34, 31}},
        {&b06, "b06", G::Erase, {159, 299, 34, 31}}, {&b05, "b05", G::Play, {200, 299, 158, 31}}};
    for (const auto& b : buttons) {
        *b.button = new TGradientButton(S::Green, b.glyph, this);
        (*b.button)->setObjectName(b.name);
        (*b.button)->setGeometry(b.place);
    }
    b05->setFont(skin::arial(12, true));
    // b01 has no action, so its click is wrapped in m_guard here; loading a file may raise an
    // error. b05 just sets the result and closes.
    connect(b01, &QAbstractButton::clicked, this, [this] { m_guard(b01, [this] { b01Click(); }); });
    connect(b05, &QAbstractButton::clicked, this, [this] { b05Click(); });

    // Adding files has no rule, as it needs neither a selection nor existing rows.
    act_abrirfiles = makeAction(
        "act_abrirfiles", b03, [this] { act_abrirfilesExecute(); }, nullptr);
    act_excluiritens = makeAction(
        "act_excluiritens", b04, [this] { act_excluiritensExecute(); },
        [this] { return selectedRow() >= 0; });
    act_salvarlista = makeAction(
        "act_salvarlista", b02, [this] { act_salvarlistaExecute(); },
        [this] { return !m_builder.empty(); });
    act_limpar = makeAction(
        "act_limpar", b06, [this] { act_limparExecute(); }, [this] { return !m_builder.empty(); });
    aplicarTextos(this, i18n::Janela::Construtor, &m_texts);

    setCursor(arrow);
    lista_criada->setCursor(arrow);
    for (QWidget* w :
         {static_cast<QWidget*>(buton_close), static_cast<QWidget*>(b01),
          static_cast<QWidget*>(b02), static_cast<QWidget*>(b03), static_cast<QWidget*>(b04),
          static_cast<QWidget*>(b05), static_cast<QWidget*>(b06)})
        w->setCursor(hand);

    // aboutToBlock comes once the pending events are handled, so the rules follow changes that no
    // handler reported. The selection signal below updates them at once.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { updateActions(); });
    connect(lista_criada, &QTreeWidget::itemSelectionChanged, this, [this] { updateActions(); });
    updateActions();
}

// Ties a button to a command: triggering the action runs Execute inside m_guard, with the action
// as the sender. The rule becomes OnUpdate, and an empty one is allowed.
TAction* Tform_lista_criada::makeAction(const char* name, TGradientButton* button,
                                        std::function<void()> execute, std::function<bool()> rule) {
    auto* a = new TAction(name, this);
    a->OnExecute = std::move(execute);
    a->OnUpdate = std::move(rule);
    // Errors go to the application's error handler, as every command's do.
    connect(a, &QAction::triggered, this, [this, a] { m_guard(a, [a] { a->Execute(); }); });
    button->setAction(a);
    // updateActions walks this list; an action left out would not have its rule checked again.
    acoes_form.append(a);
    return a;
}

void Tform_lista_criada::updateActions() {
    for (TAction* a : acoes_form)
        a->Update();
}

// The key is used directly as an index, so it must be a valid, non-negative one.
QString Tform_lista_criada::texto(int key) const {
    return QString::fromStdString(m_texts[static_cast<size_t>(key)]);
}

Tform_lista_criada::Result Tform_lista_criada::exec() {
    // Set anew for every run, so an earlier Ok cannot linger; a close that does not go through
    // b05Click returns Cancel.
    m_result = Cancel;
    runModal();
    return m_result;
}

// Each showing records an empty list as the saved state; loading or saving a file then replaces
// it.
void Tform_lista_criada::showEvent(QShowEvent* e) {
    TSkinnedWindow::showEvent(e);
    m_builder.markSaved({});
}

void Tform_lista_criada::closeEvent(QCloseEvent* e) {
    // Changes since the last save or load are asked about; the window
    // closes whatever the answer.
    if (m_builder.lista_alterada() &&
        dialogs().message(this, texto(74), true) == DialogLayer::Answer::Yes)
        act_salvarlista->Execute(); // only if its rule holds: an empty list saves nothing
    // Also reached when the save dialog was cancelled. m_builder keeps its rows in either case.
    e->accept();
    TSkinnedWindow::closeEvent(e);
}

// Gives -1 when nothing is selected; callers test this before casting to size_t.
int Tform_lista_criada::selectedRow() const {
    auto items = lista_criada->selectedItems();
    return items.isEmpty() ? -1 : lista_criada->indexOfTopLevelItem(items.first());
}

// A row outside the list, such as -1, has no item, so the call just clears the selection.
void Tform_lista_criada::selectRow(int row) {
    lista_criada->clearSelection();
    if (auto* item = lista_criada->topLevelItem(row)) {
        item->setSelected(true);
        lista_criada->setCurrentItem(item);
    }
}

// Rebuilds the tree from m_builder. clear() loses the selection, so the caller passes the row to
// select, or -1 for none.
void Tform_lista_criada::showRows(int select) {
    lista_criada->clear();
    QList<QTreeWidgetItem*> items;
    for (const auto& row : m_builder.rows()) {
        auto* item = new QTreeWidgetItem();
        const QStringList f = fieldsOf(row);
        // A row with fewer than three fields leaves the remaining columns blank; further fields
        // are not shown.
        for (int c = 0; c < 3 && c < f.size(); ++c)
            item->setText(c, f[c]);
        if (f.size() > 1) item->setToolTip(1, plainToolTip(f[1]));
        item->setTextAlignment(0, Qt::AlignCenter);
        item->setTextAlignment(2, Qt::AlignCenter);
        items.append(item);
    }
    lista_criada->addTopLevelItems(items);
    selectRow(select);
    // Needed even when no row is selected, because the save and clear rules depend on whether the
    // builder is empty.
    updateActions();
}

void Tform_lista_criada::act_abrirfilesExecute() {
    const QStringList chosen = dialogs().openFiles(this, texto(44), texto(42), true);
    if (chosen.isEmpty()) return;
    std::vector<std::string> paths;
    for (const QString& f : chosen)
        paths.push_back(f.toStdString());
    {
        // The block ends this object before the rows and any message are shown: its destructor
        // closes the progress window and enables the other windows again.
        ProgressScope progress(this, m_texts);
        const size_t n = paths.size();
        // n is not zero, as an empty choice returned above. With 8 files, a = 3 gives 300 / 8 = 37
        // percent.
        m_builder.addFiles(paths, [&](size_t a) { progress.step(static_cast<int>(a * 100 / n)); });
    }
    showRows(selectedRow());
    // Refused files are reported together in one message, their names joined by commas.
    if (!m_builder.refused().empty()) {
        std::string names;
        for (const std::string& r : m_builder.refused())
            names += (names.empty() ? "" : ", ") + fileio::fileNameOf(r);
        dialogs().message(this,
                          QString::fromStdString(i18n::withFileName(
                              i18n::extraText(m_texts, i18n::Extra::LineBreakInName), names)),
                          false);
    }
}

void Tform_lista_criada::act_excluiritensExecute() {
    const int row = selectedRow();
    // Without this test, -1 would become a huge index in the cast below.
    if (row < 0) return;
    m_builder.remove(static_cast<size_t>(row));
    showRows(-1);
}

void Tform_lista_criada::act_limparExecute() {
    m_builder.clear();
    showRows(-1);
}

void Tform_lista_criada::act_salvarlistaExecute() {
    const QString chosen = dialogs().saveFile(this, texto(63), texto(67), "lmp", true);
    if (chosen.isEmpty()) return;
    const std::string path = chosen.toStdString();
    // A new file has no read-only mark to look at, so existence is tested first.
    if (fileio::exists(path) && fileio::isReadOnly(path)) {
        dialogs().message(this, texto(71), false);
        return;
    }
    playlist::writePlaylistFile(path, m_builder.rows());
    // The saved state is read back from the file, so it has the same form as the lines b01Click
    // gets when loading.
    m_builder.markSaved(playlist::readLines(path));
}

void Tform_lista_criada::b01Click() {
    const QStringList chosen = dialogs().openFiles(this, texto(44), texto(67), false);
    if (chosen.isEmpty()) return;
    std::vector<std::string> lines = playlist::readLines(chosen.first().toStdString());
    // setRows must come before the move below, which may leave lines empty.
    m_builder.setRows(lines);
    m_builder.markSaved(std::move(lines));
    showRows(-1);
}

void Tform_lista_criada::b05Click() {
    // Set before close(), replacing the Cancel that exec() started with. closeEvent still asks
    // about unsaved changes.
    m_result = Ok;
    close();
}

// Gives -1 over the empty area below the last row, which the release step takes as the end of the
// list.
int Tform_lista_criada::rowAt(const QPoint& viewportPos) const {
    QTreeWidgetItem* item = lista_criada->itemAt(viewportPos);
    return item ? lista_criada->indexOfTopLevelItem(item) : -1;
}

// Handles reordering in three steps: a press notes the position, moves shift the row, a release
// settles it. Mouse events reach the viewport, not the tree itself. Returning true keeps an event
// from the tree.
bool Tform_lista_criada::eventFilter(QObject* watched, QEvent* event) {
    if (watched != lista_criada->viewport()) return TSkinnedWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            m_pressAt = me->position().toPoint();
            m_dragging = false;
        }
        return false; // the list selects the row
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!(me->buttons() & Qt::LeftButton) || selectedRow() < 0) return false;
        // Small movements are swallowed, so a slightly shaky click moves nothing. Once m_dragging
        // is set, the distance no longer matters, even if the pointer comes back to its start.
        if (!m_dragging && (me->position().toPoint() - m_pressAt).manhattanLength() <
                               QApplication::startDragDistance())
            return true;
        m_dragging = true;
        // The dragged row travels with the pointer, trading places with each
        // row it passes.
        const int over = rowAt(me->position().toPoint());
        // Read again on every move, because showRows selects the dragged row at the place dragOver
        // returned.
        const int selected = selectedRow();
        if (over >= 0 && over != selected)
            showRows(static_cast<int>(
                m_builder.dragOver(static_cast<size_t>(selected), static_cast<size_t>(over))));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        // A plain click was no drag, so its release goes on to the list.
        if (me->button() != Qt::LeftButton || !m_dragging) return false;
        m_dragging = false;
        const int selected = selectedRow();
        if (selected < 0) return true;
        // Dropped on a row it stays; below the last row it goes to the end.
        int at = rowAt(me->position().toPoint());
        if (at < 0) at = static_cast<int>(m_builder.size());
        m_builder.drop(static_cast<size_t>(selected), static_cast<size_t>(at));
        // Taking the row out shifts those after it up by one. Row 1 of 4 dropped below the list
        // has at = 4 and ends at 3; dropped on row 0, it ends at 0.
        showRows(at <= selected ? at : at - 1); // where the dragged row now stands
        return true;
    }
    default:
        return false;
    }
}

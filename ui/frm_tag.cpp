/*
 * Shows a track's tag fields in a skinned window. The constructor builds six caption labels and
 * six read-only edits from two tables, storing each widget through a pointer to its member.
 * setFields replaces all the texts at once, and every field shares the one context menu given to
 * setFieldMenu. Closing is reported by closed, and the close button adds a second signal.
 */
#include "ui/frm_tag.h"

#include "ui/skin.h"
#include "ui/textos.h"

#include <QMenu>

#include <QCloseEvent>

Tform_tag::Tform_tag(QWidget* parent) : TSkinnedWindow("tag_bg", {373, 156}, parent) {
    setObjectName("form_tag");
    Frame frame = buildFrame("image_fundo", QString());
    a_01 = frame.title;
    buton_close = frame.close;
    // close() delivers the close event before it returns, so listeners get closed first and
    // closedByCloseButton after it.
    connect(buton_close, &QAbstractButton::clicked, this, [this] {
        close();
        emit closedByCloseButton();
    });

    // The label's address is stored, not its value, because the member pointers are still unset
    // when the table is made.
    struct FieldLabel {
        TFitLabel** label;
        const char* name;
        int left, right, top;
    };
    // Right-aligned between the window's edge (or the year field) and their
    // own field; a longer text is drawn smaller rather than touching a field.
    const FieldLabel labels[] = {
        {&b_artista, "b_artista", 6, 128, 33}, {&b_titulo, "b_titulo", 6, 128, 57},
        {&b_ano, "b_ano", 6, 128, 81},         {&b_album, "b_album", 192, 232, 81},
        {&b_genero, "b_genero", 6, 128, 106},  {&b_comentario, "b_comentario", 6, 128, 131}};
    // Each label spans left to right, starts 2 above top and is 18 high. b_album gets x 192, y 79
    // and width 40, which keeps it between ano, ending at 188, and album, starting at 237.
    for (const auto& l : labels) {
        *l.label = new TFitLabel(this);
        (*l.label)->setObjectName(l.name);
        (*l.label)->setTextFormat(Qt::PlainText);
        (*l.label)->setFont(skin::arial(12, true));
        (*l.label)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (*l.label)->setGeometry(l.left, l.top - 2, l.right - l.left, 18);
        QPalette pal = (*l.label)->palette();
        pal.setColor(QPalette::WindowText, QColor(200, 235, 200));
        (*l.label)->setPalette(pal);
    }
    struct Field {
        QLineEdit** edit;
        const char* name;
        QRect geometry;
    };
    const Field fields[] = {{&artista, "artista", {132, 30, 125, 23}},
                            {&titulo, "titulo", {132, 54, 229, 23}},
                            {&ano, "ano", {132, 78, 56, 23}},
                            {&album, "album", {237, 78, 124, 23}},
                            {&genero, "genero", {132, 103, 125, 23}},
                            {&comentario, "comentario", {132, 127, 229, 23}}};
    for (const auto& f : fields) {
        *f.edit = new QLineEdit(this);
        (*f.edit)->setObjectName(f.name);
        (*f.edit)->setGeometry(f.geometry);
        (*f.edit)->setReadOnly(true);
        (*f.edit)->setFont(skin::arial(12));
        QPalette pal = (*f.edit)->palette();
        pal.setColor(QPalette::Base, QColor(224, 255, 193)); // 12713952
        pal.setColor(QPalette::Text, Qt::black);
        (*f.edit)->setPalette(pal);
        (*f.edit)->setContextMenuPolicy(Qt::CustomContextMenu);
        // The menu is looked up at each request, so it may be set after construction. The QPointer
        // turns null if the menu is destroyed, and then a right click only moves the focus.
        connect(*f.edit, &QWidget::customContextMenuRequested, this,
                [this, e = *f.edit](QPoint at) {
                    e->setFocus();
                    if (m_fieldMenu) m_fieldMenu->popup(e->mapToGlobal(at));
                });
    }
    aplicarTextos(this, i18n::Janela::Tag, nullptr);
}

void Tform_tag::setFieldMenu(QMenu* menu) {
    // Ctrl+C and Ctrl+A are the fields' own keys already.
    m_fieldMenu = menu;
}

void Tform_tag::setFields(const id3::TrackFields& f) {
    artista->setText(QString::fromStdString(f.artist));
    titulo->setText(QString::fromStdString(f.title));
    album->setText(QString::fromStdString(f.album));
    ano->setText(QString::fromStdString(f.year));
    genero->setText(QString::fromStdString(f.genre));
    comentario->setText(QString::fromStdString(f.comment));
    // setText leaves the cursor at the end, which would scroll a long text to its tail; position 0
    // shows its beginning.
    for (QLineEdit* e : {artista, titulo, album, ano, genero, comentario})
        e->setCursorPosition(0);
}

void Tform_tag::setCursors(const QCursor& arrow, const QCursor& hand) {
    setCursor(arrow);
    buton_close->setCursor(hand);
}

void Tform_tag::closeEvent(QCloseEvent* e) {
    emit closed();
    TSkinnedWindow::closeEvent(e);
}

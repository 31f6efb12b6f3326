#include "ui/frm_tag.h"

#include "ui/skin.h"

#include <QCloseEvent>

Tform_tag::Tform_tag(QWidget* parent) : TSkinnedWindow("tag_bg", {373, 156}, parent) {
    setObjectName("form_tag");
    setWindowTitle("form_tag");
    Frame frame = buildFrame("image_fundo", QString::fromUtf8("ID3 Tag MP3"));
    a_01 = frame.title;
    buton_close = frame.close;
    connect(buton_close, &QAbstractButton::clicked, this, [this] {
        close();
        emit closedByCloseButton();
    });

    struct FieldLabel {
        QLabel** label;
        const char* name;
        const char* text;
        int right, top;
    };
    // Right-aligned labels, their right edges where the design texts end.
    const FieldLabel labels[] = {{&b_artista, "b_artista", "Artista:", 128, 33},
                                 {&b_titulo, "b_titulo", "Titulo:", 128, 57},
                                 {&b_ano, "b_ano", "Ano:", 128, 81},
                                 {&b_album, "b_album", "Albúm:", 234, 81},
                                 {&b_genero, "b_genero", "Gênero:", 128, 106},
                                 {&b_comentario, "b_comentario", "Comentários:", 128, 131}};
    for (const auto& l : labels) {
        *l.label = new QLabel(QString::fromUtf8(l.text), this);
        (*l.label)->setObjectName(l.name);
        (*l.label)->setTextFormat(Qt::PlainText);
        (*l.label)->setFont(skin::arial(12, true));
        (*l.label)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (*l.label)->setGeometry(l.right - 90, l.top - 2, 90, 18);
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
    }
}

void Tform_tag::setFields(const id3::TrackFields& f) {
    artista->setText(QString::fromStdString(f.artist));
    titulo->setText(QString::fromStdString(f.title));
    album->setText(QString::fromStdString(f.album));
    ano->setText(QString::fromStdString(f.year));
    genero->setText(QString::fromStdString(f.genre));
    comentario->setText(QString::fromStdString(f.comment));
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

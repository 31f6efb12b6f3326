#include "lyrics/frm_editor.h"

#include "i18n/traducoes.h"

#include <QCloseEvent>

namespace {
QFont arial(int px, bool bold = false) {
    QFont f("Arial");
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}
} // namespace

Tform_editor::Tform_editor(QWidget* parent) : TSkinnedWindow("editor_bg", {373, 527}, parent) {
    setObjectName("form_editor");
    setWindowTitle("form_editor");
    auto* fundo = new QWidget(this);
    fundo->setObjectName("fundo");
    fundo->setGeometry(0, 0, 373, 527);
    addMoveHandle(fundo);

    a_01 = new QLabel("Editar Letra MP3", this);
    a_01->setObjectName("a_01");
    a_01->setTextFormat(Qt::PlainText);
    a_01->setFont(arial(12, true));
    a_01->move(13, 8);
    a_01->adjustSize();
    addMoveHandle(a_01);
    setTitleLabel(a_01);

    buton_close = new TImageButton("imagem_fechar", this);
    buton_close->setObjectName("buton_close");
    buton_close->setGeometry(355, 3, 14, 14);
    buton_close->setToolTip("Sair");
    connect(buton_close, &QAbstractButton::clicked, this, &QWidget::close);

    QPalette light;
    light.setColor(QPalette::WindowText, QColor(200, 235, 200));
    msg = new QLabel(this);
    msg->setObjectName("msg");
    msg->setTextFormat(Qt::PlainText);
    msg->setWordWrap(true);
    msg->setFont(arial(11));
    msg->setPalette(light);
    msg->setGeometry(17, 45, 333, 70);
    msg->setText(QString::fromStdString(i18n::quebrar_linhas(i18n::textosPortugues()[57])).trimmed());
    addMoveHandle(msg);

    editor_letra = new QPlainTextEdit(this);
    editor_letra->setObjectName("editor_letra");
    editor_letra->setGeometry(15, 160, 344, 315);
    QFont mono("Courier New");
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    editor_letra->setFont(mono);

    a_02 = new QLabel(QString::fromStdString(i18n::textosPortugues()[59]), this);
    a_02->setObjectName("a_02");
    a_02->setTextFormat(Qt::PlainText);
    a_02->setWordWrap(true);
    a_02->setFont(arial(11));
    a_02->setPalette(light);
    a_02->setGeometry(104, 483, 257, 26);
}

void Tform_editor::closeEvent(QCloseEvent* e) {
    emit closed();
    TSkinnedWindow::closeEvent(e);
}

/*
 * Builds the lyrics editor window at a fixed size, with its widgets at fixed pixel positions, and
 * announces its closing. The labels and the editor have the window as parent, so Qt deletes them
 * with it.
 */
#include "lyrics/frm_editor.h"

#include "i18n/traducoes.h"

#include "ui/skin.h"

#include <QCloseEvent>

Tform_editor::Tform_editor(QWidget* parent) : TSkinnedWindow("editor_bg", {373, 527}, parent) {
    setObjectName("form_editor");
    setWindowTitle("form_editor");
    Frame frame = buildFrame("fundo", QString::fromUtf8("Editar Letra MP3"));
    a_01 = frame.title;
    buton_close = frame.close;
    // Goes through close(), so the button and the window manager both end in closeEvent.
    connect(buton_close, &QAbstractButton::clicked, this, &QWidget::close);

    QPalette light;
    light.setColor(QPalette::WindowText, QColor(200, 235, 200));
    msg = new QLabel(this);
    msg->setObjectName("msg");
    msg->setTextFormat(Qt::PlainText);
    msg->setWordWrap(true);
    msg->setFont(skin::arial(11));
    msg->setPalette(light);
    msg->setGeometry(17, 45, 333, 70);
    msg->setText(
        QString::fromStdString(i18n::quebrar_linhas(i18n::textosPortugues()[57])).trimmed());
    addMoveHandle(msg);

    editor_letra = new QPlainTextEdit(this);
    editor_letra->setObjectName("editor_letra");
    editor_letra->setGeometry(15, 160, 344, 315);
    QFont mono("Courier New");
    // Lets Qt pick another fixed-width font where Courier New is not installed.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    editor_letra->setFont(mono);

    a_02 = new QLabel(QString::fromStdString(i18n::textosPortugues()[59]), this);
    a_02->setObjectName("a_02");
    a_02->setTextFormat(Qt::PlainText);
    a_02->setWordWrap(true);
    a_02->setFont(skin::arial(11));
    a_02->setPalette(light);
    a_02->setGeometry(104, 483, 257, 26);
}

// The signal goes out before the base class handles the event, so directly connected slots run
// while the window is still open.
void Tform_editor::closeEvent(QCloseEvent* e) {
    emit closed();
    TSkinnedWindow::closeEvent(e);
}

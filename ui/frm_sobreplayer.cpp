/*
 * Builds the About window in code and runs it modally. The constructor creates the labels, links
 * and buttons at fixed places, fills in the texts, sets the cursors and centres the window. exec
 * then blocks until it closes and returns m_result, which the handler of bt_fechar sets. The link
 * labels work on their own and pass their text to the desktop through dialogs().
 */
#include "ui/frm_sobreplayer.h"

#include "platform/dialogs.h"
#include "ui/skin.h"
#include "ui/textos.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>

namespace {

constexpr const char* kSite = "https://cantolux.example/";
constexpr const char* kEmail = "equipe@cantolux.example";

QLabel* textLabel(QWidget* parent, const char* name, QRect place, bool bold) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(skin::arial(12, bold));
    label->setGeometry(place);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(200, 235, 200));
    label->setPalette(pal);
    return label;
}

} // namespace

TLinkLabel::TLinkLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    setTextFormat(Qt::PlainText);
    QFont f = skin::arial(12);
    f.setUnderline(true);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(90, 160, 255));
    setPalette(pal);
}

// Acts on release, and only if the pointer is still over the label, so a press can be called off
// by dragging away. After a failed opening m_jumps stays false and the link remains disabled for
// the life of the label.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* e) {
    QLabel::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || !m_jumps || !rect().contains(e->position().toPoint()))
        return;
    const QString target = text().contains('@') ? "mailto:" + text() : text();
    if (!dialogs().openExternally(QUrl(target))) {
        m_jumps = false;
        setEnabled(false);
    }
}

TShadowLabel::TShadowLabel(const QString& caption, QWidget* parent)
    : QWidget(parent), m_caption(caption) {
    setFont(skin::arial(19, true));
}

void TShadowLabel::setCaption(const QString& caption) {
    m_caption = caption;
    update();
}

void TShadowLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    // The inset of 2 leaves room for the shadow, which is shifted by up to 2 pixels up and left
    // and would otherwise be cut at the widget's edge.
    const QRect r = rect().adjusted(2, 2, -2, -2);
    // Sunken: the shadow lies above and to the left of the letters.
    p.setPen(Qt::black);
    // Two black copies, at offsets 2 and 1, make a solid shadow; the white text must come last to
    // lie on top.
    for (int d = 2; d >= 1; --d)
        p.drawText(r.translated(-d, -d), Qt::AlignCenter, m_caption);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, m_caption);
}

Tform_sobreplayer::Tform_sobreplayer(const i18n::Translations& texts, const QCursor& arrow,
                                     const QCursor& hand, QWidget* parent)
    : TSkinnedWindow("about_bg", {373, 271}, parent) {
    setObjectName("form_sobreplayer");
    setWindowModality(Qt::ApplicationModal);
    // exec reads m_result after the window has closed, so closing must not delete the object.
    setAttribute(Qt::WA_DeleteOnClose, false);
    Frame frame = buildFrame("fundo", QString());
    a_01 = frame.title;
    buton_close = frame.close;
    connect(buton_close, &QAbstractButton::clicked, this, [this] { close(); });

    programa_name = new TShadowLabel("Cantolux", this);
    programa_name->setObjectName("programa_name");
    programa_name->setGeometry(104, 30, 209, 27);
    a01 = textLabel(this, "a01", {104, 59, 257, 17}, true);
    a02 = textLabel(this, "a02", {104, 75, 257, 77}, false);
    a02->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    a03 = textLabel(this, "a03", {104, 152, 100, 17}, true);
    label_link = new TLinkLabel(kSite, this);
    label_link->setObjectName("label_link");
    label_link->setGeometry(104, 168, 257, 17);
    a04 = textLabel(this, "a04", {104, 189, 100, 17}, true);
    label_email = new TLinkLabel(kEmail, this);
    label_email->setObjectName("label_email");
    label_email->setGeometry(104, 204, 257, 17);
    // The labels cover much of the window, so they are registered as move handles too. The two
    // links are left out because they take clicks themselves.
    for (QWidget* w :
         {static_cast<QWidget*>(a01), static_cast<QWidget*>(a02), static_cast<QWidget*>(a03),
          static_cast<QWidget*>(a04), static_cast<QWidget*>(programa_name)})
        addMoveHandle(w);

    bt_fechar =
        new TGradientButton(TGradientButton::Scheme::Green, TGradientButton::Glyph::None, this);
    bt_fechar->setObjectName("bt_fechar");
    bt_fechar->setGeometry(288, 227, 73, 31);
    bt_fechar->setFont(skin::arial(12));
    // The result is stored before close(), since closing ends the modal run and exec then returns
    // it.
    connect(bt_fechar, &QAbstractButton::clicked, this, [this] {
        m_result = Ok;
        close();
    });

    aplicarTextos(this, i18n::Janela::Sobre, &texts);

    setCursor(arrow);
    // A child without a cursor of its own takes the window's arrow, so only the clickable widgets
    // need the hand.
    for (QWidget* w : {static_cast<QWidget*>(bt_fechar), static_cast<QWidget*>(buton_close),
                       static_cast<QWidget*>(label_link), static_cast<QWidget*>(label_email)})
        w->setCursor(hand);
    // The available area leaves out taskbars and docks. Without a primary screen the window is not
    // moved.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Tform_sobreplayer::Result Tform_sobreplayer::exec() {
    // Reset on every run, so an Ok from an earlier showing does not carry over; closing by
    // buton_close leaves Cancel.
    m_result = Cancel;
    runModal();
    return m_result;
}

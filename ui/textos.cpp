/*
 * Walks the text table and puts each text of one window on the control it names. aplicarTextos
 * picks the places of its window, finds the control by object name and hands the text to
 * setCaption, setHint or a tree header, according to the property. The window title is taken from
 * the title label at the end, once that label has its new text.
 */
#include "ui/textos.h"

#include "ui/actionbutton.h"
#include "ui/gradientbutton.h"
#include "ui/skinnedwindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTextDocument>
#include <QTreeWidget>

namespace {

// Finds a control by name among a window's own children: another skinned
// window parented to this one (a satellite) keeps its controls to itself.
QObject* findControl(QObject* root, const QString& name) {
    // Direct children are compared before any subtree is entered, so a control directly under root
    // wins over a deeper one of the same name.
    for (QObject* child : root->children()) {
        if (qobject_cast<TSkinnedWindow*>(child)) continue;
        if (child->objectName() == name) return child;
    }
    for (QObject* child : root->children()) {
        if (qobject_cast<TSkinnedWindow*>(child)) continue;
        if (QObject* found = findControl(child, name)) return found;
    }
    return nullptr;
}

// The caption goes where the control's type keeps it; a control of none of these types is left as
// it is. A menu's visible text belongs to its menuAction. The gradient button is tested before the
// general button so that it gets its own setCaption, with its font unchanged.
void setCaption(QObject* control, const QString& text) {
    if (auto* menu = qobject_cast<QMenu*>(control)) {
        menu->menuAction()->setText(text);
    } else if (auto* action = qobject_cast<QAction*>(control)) {
        action->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(semAcelerador(text));
        // The title label is resized to fit its new text; other labels keep their geometry.
        if (label->objectName() == "a_01") label->adjustSize();
    } else if (auto* gradient = qobject_cast<TGradientButton*>(control)) {
        gradient->setCaption(text, gradient->font());
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    }
}

void setHint(QObject* control, const QString& text) {
    const QString hint = plainToolTip(semAcelerador(text));
    if (auto* button = qobject_cast<TActionButton*>(control); button && button->action())
        button->action()->setToolTip(hint); // the button follows its command
    else if (auto* action = qobject_cast<QAction*>(control))
        action->setToolTip(hint);
    else if (auto* widget = qobject_cast<QWidget*>(control))
        widget->setToolTip(hint);
}

} // namespace

QString semAcelerador(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Skips the mark and copies the character after it, whatever it is; a mark at the very end
        // is kept: "E&xit &" becomes "Exit &".
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    // Qt would render such text as markup, so it is escaped and wrapped as rich text. Escaping
    // comes first, or the line breaks put in for newlines would be escaped too.
    return "<qt>" + text.toHtmlEscaped().replace('\n', "<br>") + "</qt>";
}

void aplicarTextos(QWidget* window, i18n::Janela janela, const i18n::Translations* texts) {
    using P = i18n::Propriedade;
    for (const i18n::TextPlace& place : i18n::textPlaces()) {
        if (place.janela != janela) continue;
        const QString name = QString::fromLatin1(place.controle);
        // The table may name the window itself, which findControl does not return because it looks
        // only at children.
        QObject* control = window->objectName() == name ? window : findControl(window, name);
        if (!control) continue;
        QString text = QString::fromStdString(i18n::textForPlace(place, texts));
        text.replace("\r\n", "\n");
        switch (place.propriedade) {
        case P::Caption:
            setCaption(control, text);
            break;
        case P::Hint:
            setHint(control, text);
            break;
        case P::Header0:
        case P::Header1:
        case P::Header2:
            // The column is the distance from Header0, so Header0 to Header2 must stay consecutive
            // in the enum.
            if (auto* tree = qobject_cast<QTreeWidget*>(control))
                tree->headerItem()->setText(int(place.propriedade) - int(P::Header0), text);
            break;
        case P::CounterBefore:
        case P::CounterAfter:
            break; // the counter's owner formats it with the row count
        }
    }
    if (auto* title = qobject_cast<QLabel*>(findControl(window, "a_01")))
        window->setWindowTitle(title->text().isEmpty() ? QStringLiteral("Cantolux")
                                                       : title->text());
}

/*
 * Shows message boxes and file dialogs through Qt behind a replaceable layer, and keeps count of
 * the nested event loops they run. A ModalScope around each loop raises the depth; when the
 * outermost one ends, work put off by afterAll is queued on the event loop. Once the program is
 * asked to end, a shared flag makes the message and question methods answer without opening a box,
 * and open boxes are finished from outside so that their callers return. This state is plain
 * globals without a lock, so it belongs to the GUI thread.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Ctrl+C copies what a message box says, so a user can paste an error
// message into a report.
class CopyableMessageBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e == QKeySequence::Copy) {
            QGuiApplication::clipboard()->setText(windowTitle() + "\n\n" + text());
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
};

// Takes no key but Escape (Cancel) and Ctrl+C; its buttons take no focus,
// so Space or Enter cannot press one either.
class ClickOnlyMessageBox : public CopyableMessageBox {
  public:
    using CopyableMessageBox::CopyableMessageBox;

  protected:
    // Escape goes on to QMessageBox, which turns it into the escape button set by askByClick.
    // Other keys end here, so a button's shortcut letter cannot press it either.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape || e == QKeySequence::Copy)
            CopyableMessageBox::keyPressEvent(e);
        else
            e->accept();
    }
};

// Number of live ModalScope objects; g_afterModal is handed to the event loop when it falls back
// to 0.
int g_modalDepth = 0;
std::vector<std::function<void()>> g_afterModal;
bool g_ending = false;
// Holds pointers to boxes on the stack of message(), so each must be taken out before that call
// returns.
std::vector<QMessageBox*> g_informing; // open boxes that ask nothing

class QtDialogs : public DialogLayer {
  public:
    Answer message(QWidget* owner, const QString& text, bool question) override {
        // No new nested loop may start while the program is ending, as it would hold up the close;
        // the text goes to stderr so it is not lost.
        if (g_ending) {
            std::fprintf(stderr, "cantolux: %s\n", qPrintable(text));
            return question ? Answer::No : Answer::Ok;
        }
        CopyableMessageBox box(QMessageBox::Warning, "Cantolux", text,
                               question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                               owner);
        box.setTextFormat(Qt::PlainText); // texts from files are never markup
        // Made after the box and before exec(), so it notes the focus from before the box opened
        // and ends while the box still exists.
        ModalScope modal;
        if (!question) g_informing.push_back(&box);
        int r = box.exec();
        if (!question) {
            g_informing.erase(std::find(g_informing.begin(), g_informing.end(), &box));
            // A box that only informs returns Ok however it was closed, including by
            // closeInformingBoxes().
            return Answer::Ok;
        }
        return r == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }

    Answer ask(QWidget* owner, const QString& text, bool withCancel, bool defaultNo) override {
        if (g_ending) {
            std::fprintf(stderr, "cantolux: %s\n", qPrintable(text));
            return withCancel ? Answer::Cancel : Answer::No;
        }
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
        if (withCancel) buttons |= QMessageBox::Cancel;
        CopyableMessageBox box(QMessageBox::Warning, "Cantolux", text, buttons, owner);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
        // Set by hand so that Escape and the window's close button map to a known answer: Cancel
        // where there is one, else No.
        box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
        ModalScope modal;
        switch (box.exec()) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return withCancel ? Answer::Cancel : Answer::No;
        }
    }

    Answer askByClick(QWidget* owner, const QString& text) override {
        if (g_ending) {
            std::fprintf(stderr, "cantolux: %s\n", qPrintable(text));
            return Answer::Cancel;
        }
        ClickOnlyMessageBox box(QMessageBox::Warning, "Cantolux", text,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner);
        box.setTextFormat(Qt::PlainText);
        box.setEscapeButton(QMessageBox::Cancel);
        // With no focus and no default button, neither Space nor Enter has a button to act on.
        for (QAbstractButton* b : box.buttons()) {
            b->setFocusPolicy(Qt::NoFocus);
            if (auto* push = qobject_cast<QPushButton*>(b)) {
                push->setAutoDefault(false);
                push->setDefault(false);
            }
        }
        // The box itself takes the focus the buttons gave up, so key presses arrive at its own
        // keyPressEvent.
        box.setFocusPolicy(Qt::StrongFocus);
        box.setFocus();
        ModalScope modal;
        switch (box.exec()) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return Answer::Cancel;
        }
    }

    QStringList openFiles(QWidget* owner, const QString& title, const QString& filter,
                          bool several) override {
        ModalScope modal;
        if (several)
            return QFileDialog::getOpenFileNames(owner, title, QString(), qtFilter(filter));
        QString one = QFileDialog::getOpenFileName(owner, title, QString(), qtFilter(filter));
        // A cancelled dialog gives an empty name, which must become an empty list and not a list
        // holding one empty string.
        return one.isEmpty() ? QStringList() : QStringList{one};
    }

    QString saveFile(QWidget* owner, const QString& title, const QString& filter,
                     const QString& defaultSuffix, bool askBeforeReplacing,
                     const QString& suggested) override {
        // Built as an object because the default suffix has to be set on the dialog before it
        // runs.
        QFileDialog dlg(owner, title, suggested, qtFilter(filter));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(defaultSuffix);
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !askBeforeReplacing);
        ModalScope modal;
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()
                   ? dlg.selectedFiles().first()
                   : QString();
    }

    bool openExternally(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

QtDialogs g_qtDialogs;
DialogLayer* g_current = &g_qtDialogs;

} // namespace

ModalScope::ModalScope() : m_focus(QApplication::focusWidget()) {
    ++g_modalDepth;
}

// Gives the focus back, then lowers the depth. Only the outermost scope releases the waiting work;
// an inner one returns early because a loop further out still runs.
ModalScope::~ModalScope() {
    // The QPointer is null if the widget was destroyed during the nested loop. While the program
    // is ending, no window is brought to the front again.
    if (m_focus && m_focus->isVisible() && !g_ending) {
        m_focus->window()->activateWindow();
        m_focus->setFocus(Qt::OtherFocusReason);
    }
    if (--g_modalDepth > 0 || g_afterModal.empty()) return;
    // The list is emptied before its entries are queued, so work added later starts a fresh list.
    // A timer of 0 ms runs each one from the event loop, not inside this destructor.
    auto waiting = std::move(g_afterModal);
    g_afterModal.clear();
    for (auto& f : waiting)
        QTimer::singleShot(0, qApp, std::move(f));
}

bool ModalScope::active() {
    return g_modalDepth > 0;
}

// Even with no scope open, `f` is queued and never runs inside the caller.
void ModalScope::afterAll(std::function<void()> f) {
    if (g_modalDepth == 0)
        QTimer::singleShot(0, qApp, std::move(f));
    else
        g_afterModal.push_back(std::move(f));
}

void closeInformingBoxes() {
    // Walks a copy, so the loop stays valid if g_informing changes. done() only ends the box's
    // loop; message() removes the entry when its exec() returns.
    for (QMessageBox* box : std::vector<QMessageBox*>(g_informing)) {
        std::fprintf(stderr, "cantolux: %s\n", qPrintable(box->text()));
        box->done(QMessageBox::Ok);
    }
}

void endingRequested() {
    // Set before any box is closed, so a caller that goes on to another question gets its answer
    // at once.
    g_ending = true;
    closeInformingBoxes();
    // Questions and file dialogs get the answer that changes nothing
    // (Cancel, else No), as Escape would give.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            // The first button the box has is used: a Yes/No/Cancel box ends with Cancel, a Yes/No
            // box with No.
            for (auto button : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
                if (box->button(button)) {
                    std::fprintf(stderr, "cantolux: %s\n", qPrintable(box->text()));
                    box->done(button);
                    break;
                }
        } else if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
            dialog->reject();
        }
    }
}

void endingForgotten() {
    g_ending = false;
}

DialogLayer& dialogs() {
    return *g_current;
}
// The layer is not owned: it must outlive its use here. Null brings back the Qt dialogs.
void setDialogs(DialogLayer* layer) {
    g_current = layer ? layer : &g_qtDialogs;
}

// Takes the parts in pairs of description and mask; a last part without a partner is dropped.
// "Sound (*.a;*.b)|*.a;*.b" becomes "Sound (*.a *.b)": the description is cut at " (" and the
// mask's semicolons turn into the spaces Qt expects.
QString qtFilter(const QString& windowsFilter) {
    QStringList parts = windowsFilter.split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString mask = parts[i + 1];
        mask.replace(';', ' ');
        filters << QString("%1 (%2)").arg(parts[i].section(" (", 0, 0), mask);
    }
    return filters.join(";;");
}

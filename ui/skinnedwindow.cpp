#include "ui/skinnedwindow.h"

#include "platform/dialogs.h"
#include "ui/imagebutton.h"
#include "ui/skin.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

TSkinnedWindow::TSkinnedWindow(const QString& background, QSize clientSize, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_background(background) {
    setFixedSize(clientSize);
}

void TSkinnedWindow::addMoveHandle(QWidget* w) {
    w->installEventFilter(this);
}

TSkinnedWindow::Frame TSkinnedWindow::buildFrame(const QString& backgroundName,
                                                 const QString& title) {
    Frame f{};
    f.background = new QWidget(this);
    f.background->setObjectName(backgroundName);
    f.background->setGeometry(rect());
    addMoveHandle(f.background);

    f.title = new QLabel(title, this);
    f.title->setObjectName("a_01");
    f.title->setTextFormat(Qt::PlainText);
    f.title->setFont(skin::arial(12, true));
    f.title->move(13, 8);
    f.title->adjustSize();
    addMoveHandle(f.title);
    setTitleLabel(f.title);

    f.close = new TImageButton("imagem_fechar", this);
    f.close->setObjectName("buton_close");
    f.close->setGeometry(355, 3, 14, 14);
    return f;
}

void TSkinnedWindow::runModal() {
    show();
    ModalScope modal;
    QEventLoop loop;
    m_modalLoop = &loop;
    loop.exec();
    m_modalLoop = nullptr;
}

void TSkinnedWindow::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    if (e->isAccepted() && m_modalLoop) m_modalLoop->quit();
}

void TSkinnedWindow::growBelow(int extra) {
    m_skinHeight = height();
    setFixedSize(width(), height() + extra);
}

void TSkinnedWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int skinHeight = m_skinHeight > 0 ? m_skinHeight : height();
    p.drawPixmap(QRect(0, 0, width(), skinHeight), skin::pixmap(m_background));
    if (skinHeight < height())
        p.fillRect(QRect(0, skinHeight, width(), height() - skinHeight), QColor(14, 22, 14));
}

void TSkinnedWindow::moveEvent(QMoveEvent* e) {
    m_lastMove.start();
    QWidget::moveEvent(e);
}

void TSkinnedWindow::showEvent(QShowEvent* e) {
    // The picture covers everything: nothing is painted behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QWidget::showEvent(e);
}

bool TSkinnedWindow::event(QEvent* e) {
    if (m_title && (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)) {
        QPalette pal = m_title->palette();
        pal.setColor(QPalette::WindowText,
                     e->type() == QEvent::WindowActivate ? QColor(Qt::black) : QColor(0, 128, 0));
        m_title->setPalette(pal);
    }
    return QWidget::event(e);
}

void TSkinnedWindow::startMove(const QPointF& pressedAt, const QPointF& now) {
    if (windowHandle() && windowHandle()->startSystemMove()) {
        waitForButtonRelease();
        return;
    }
    m_manualMove = true;
    m_grabOffset = pressedAt.toPoint() - pos();
    move(now.toPoint() - m_grabOffset);
}

void TSkinnedWindow::waitForButtonRelease() {
    // The window manager holds the pointer during its move; we learn that it
    // ended when no button is down any more.
    // Some window managers keep the release to themselves, so a window that has
    // not moved for a while counts as released too.
    m_lastMove.start();
    auto* poll = new QTimer(this);
    poll->setInterval(30);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        if (QGuiApplication::mouseButtons() == Qt::NoButton || m_lastMove.elapsed() > 600) {
            poll->deleteLater();
            emit moveEnded();
        }
    });
    poll->start();
}

bool TSkinnedWindow::eventFilter(QObject* watched, QEvent* event) {
    // The move starts once the pointer has gone a few pixels with the button
    // held, never on the press: a window manager asked to move on a click
    // whose release it missed (after a menu closed, say) keeps the window
    // on the pointer until the next click.
    constexpr int kMoveStartsAfter = 4;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        emit handlePressed(me->button());
        if (me->button() == Qt::LeftButton) {
            m_pressedAt = me->globalPosition();
            m_pressed = true;
        } else {
            emit moveEnded();
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_manualMove) {
            move(me->globalPosition().toPoint() - m_grabOffset);
            return true;
        }
        if (m_pressed) {
            if (!(me->buttons() & Qt::LeftButton)) {
                m_pressed = false; // released where we did not see it
                emit moveEnded();
            } else if ((me->globalPosition() - m_pressedAt).manhattanLength() >= kMoveStartsAfter) {
                m_pressed = false;
                startMove(m_pressedAt, me->globalPosition());
            }
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_manualMove) {
            m_manualMove = false;
            emit moveEnded();
            return true;
        }
        if (m_pressed && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_pressed = false; // a click: nothing moved
            emit moveEnded();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

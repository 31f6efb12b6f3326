/*
 * Plays a run of generated clicks and records the playback position of each key press, to measure
 * how far the user's taps fall from the clicks. The constructor only builds the window; start()
 * must follow to create the player and begin polling. Key presses collect in m_presses until
 * poll() finds the track at its end, then the measured result goes out as a signal. Closing
 * earlier stops the polling, so no result is sent.
 */
#include "lyricsui/frm_tapdelay.h"

#include "audio/audiodecoder.h"
#include "lyrics/tapdelay.h"
#include "ui/skin.h"

#include <QCloseEvent>
#include <QKeyEvent>

TapDelayWindow::TapDelayWindow(const QString& title, const QString& instructions, QWidget* parent)
    : TSkinnedWindow("tag_bg", {373, 156}, parent) {
    setObjectName("tapDelayWindow");
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    Frame frame = buildFrame("fundo", title);
    a_01 = frame.title;
    buton_close = frame.close;
    connect(buton_close, &QAbstractButton::clicked, this, &QWidget::close);
    QPalette light;
    light.setColor(QPalette::WindowText, QColor(200, 235, 200));
    msg = new TFitLabel(this);
    msg->setText(instructions);
    msg->setObjectName("msg");
    msg->setTextFormat(Qt::PlainText);
    msg->setWordWrap(true);
    msg->setFont(skin::arial(12));
    msg->setPalette(light);
    msg->setGeometry(17, 36, 340, 64);
    addMoveHandle(msg);
    contagem = new QLabel(this);
    contagem->setObjectName("contagem");
    contagem->setTextFormat(Qt::PlainText);
    contagem->setAlignment(Qt::AlignCenter);
    contagem->setFont(skin::arial(20, true));
    contagem->setPalette(light);
    contagem->setGeometry(17, 104, 340, 40);
    contagem->setText(QString("0 / %1").arg(lyrics::kCalibrationClicks));
    setFocusPolicy(Qt::StrongFocus);
    m_poll.setInterval(50);
    connect(&m_poll, &QTimer::timeout, this, &TapDelayWindow::poll);
}

TapDelayWindow::~TapDelayWindow() = default;

void TapDelayWindow::start() {
    // The loader ignores the name it is given and returns the click track, so "clicks" opens no
    // file.
    m_player = std::make_unique<audio::TMediaPlayer>([](const std::string&) {
        return audio::clickTrack(lyrics::kCalibrationClicks, lyrics::kFirstClickMs,
                                 lyrics::kClickEveryMs);
    });
    m_player->setFileName("clicks");
    m_player->Open();
    m_player->Play();
    m_poll.start();
    setFocus();
}

int64_t TapDelayWindow::position() const {
    return m_player ? m_player->Position() : 0;
}

void TapDelayWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // A held key counts once, and presses after the track's end are dropped.
    if (!m_player || m_done || e->isAutoRepeat()) return;
    m_presses.push_back(m_player->Position());
    // Only the shown count is capped; extra presses stay in m_presses and reach measureTaps.
    contagem->setText(
        QString("%1 / %2")
            .arg(std::min<int>(static_cast<int>(m_presses.size()), lyrics::kCalibrationClicks))
            .arg(lyrics::kCalibrationClicks));
}

void TapDelayWindow::poll() {
    if (!m_player || m_player->Position() < m_player->Length()) return;
    m_done = true;
    m_poll.stop();
    m_player->Stop();
    const auto taps = lyrics::measureTaps(m_presses, lyrics::kCalibrationClicks,
                                          lyrics::kFirstClickMs, lyrics::kClickEveryMs);
    // Told from the event loop, not from this timer: the result is a
    // question, whose box must not open inside a tick.
    QTimer::singleShot(0, this, [this, taps] {
        // WA_DeleteOnClose deletes through the event loop, so the window still exists when the
        // signal is emitted after close().
        close();
        emit measured(taps);
    });
}

void TapDelayWindow::closeEvent(QCloseEvent* e) {
    m_poll.stop();
    m_player.reset(); // the clicks stop with the window
    TSkinnedWindow::closeEvent(e);
}

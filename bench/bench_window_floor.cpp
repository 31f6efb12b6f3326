// What any Qt window costs that moves a title like ours: a bare top-level of
// the player's size with one 243x15 strip that shows a line of text moved by
// two pixels ten times a second, and nothing else (no audio, no menus, no
// skin). The player's own figures while its title scrolls are read beside
// these.
//   bench_window_floor        (run under an X server, e.g. xvfb-run)
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <sys/resource.h>

namespace {

class Strip : public QWidget {
  public:
    explicit Strip(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_text = QPixmap(200, 15);
        m_text.fill(Qt::black);
        QPainter t(&m_text);
        t.setPen(Qt::green);
        t.drawText(m_text.rect(), Qt::AlignVCenter, ">>>>> A song title <<<<<");
    }
    void step() {
        m_offset = (m_offset + 2) % (width() + m_text.width());
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.drawPixmap(width() - m_offset, 0, m_text);
    }

  private:
    QPixmap m_text;
    int m_offset = 0;
};

double cpuSeconds() {
    struct rusage r {};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    // Flushed as the player flushes its windows: pixels in the request, not
    // through shared memory (BENCH_SHM=1 measures the shared-memory way).
    if (!qEnvironmentVariableIsSet("BENCH_SHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.resize(400, 150);
    Strip strip(&window);
    strip.setGeometry(118, 53, 243, 15);
    window.show();
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, &strip, &Strip::step);
    steps.start(100);
    constexpr int kWarmUpMs = 3000, kSeconds = 20;
    double before = 0;
    QTimer::singleShot(kWarmUpMs, [&] { before = cpuSeconds(); });
    QTimer::singleShot(kWarmUpMs + kSeconds * 1000, &app, &QApplication::quit);
    app.exec();
    std::printf("window_floor_cpu_s_per_min: %.2f s\n", (cpuSeconds() - before) * 60 / kSeconds);
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("window_floor_peak_rss_mb: %.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}

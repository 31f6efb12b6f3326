// The real program playing through a real PulseAudio server (private, with a
// null sink), checked against a recording of what the sink played.
#include "editorfixture.h"
#include "soundserver.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>

using namespace std::chrono_literals;
using soundserver::kRate;

namespace {

// tone440.mp3: one second of silence, then 440 Hz.
constexpr int kToneThreshold = 4000;

class ThroughSoundServer : public Editor {
  protected:
    void SetUp() override {
        Editor::SetUp();
        ASSERT_TRUE(server.start()) << server.log();
        setenv("PULSE_SERVER", server.address().c_str(), 1);
        ASSERT_TRUE(recorder.start());
    }

    // Whether a stretch of the recording is a 440 Hz tone.
    static void expectTone(const std::vector<int16_t>& left, size_t from, const char* what) {
        ASSERT_LE(from + kRate / 4, left.size()) << what;
        EXPECT_NEAR(soundserver::crossingFrequency(left, from, kRate / 4), 440.0, 3.0) << what;
        EXPECT_GT(soundserver::rms(left, from, kRate / 4), 8000) << what; // half scale: 11585
    }

    // The first loud sample from `from` on that follows a tenth of a second
    // of silence; -1 when none yet.
    long toneAfterSilence(size_t from) const {
        const auto left = recorder.left();
        size_t quiet = 0;
        for (size_t i = from; i < left.size(); ++i) {
            if (std::abs(int(left[i])) <= kToneThreshold / 4) {
                ++quiet;
            } else if (quiet >= size_t(kRate / 10)) {
                const long loud = recorder.firstLoud(i, kToneThreshold);
                return loud >= 0 && size_t(loud) < i + kRate / 100 ? loud : -1;
            } else {
                quiet = 0;
            }
        }
        return -1;
    }

    testutil::TempDir serverDir;
    soundserver::Server server{serverDir.path()};
    soundserver::Recorder recorder{server};
};

// Whether a library whose file name holds `name` is mapped into this process.
bool mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

} // namespace

TEST_F(ThroughSoundServer, TheToneIsHeardInStepWithTheClockAndPauseSilencesIt) {
    const std::string song = track("tone440.mp3", "tone.mp3");
    const size_t before = recorder.left().size();
    start({QString::fromStdString(song)});
    ASSERT_TRUE(waitFor([&] { return clock() == "00:03"; }, 10000)) << clock().toStdString();
    const auto shown = soundserver::Clock::now();
    const long onset = recorder.firstLoud(before, kToneThreshold);
    ASSERT_GE(onset, 0);
    // The tone begins at 00:01 of the track, so 00:03 was heard two seconds
    // after it; the clock, updated every tenth of a second, shows it then.
    const double lagMs =
        std::chrono::duration<double, std::milli>(shown - (recorder.timeOf(onset) + 2s)).count();
    EXPECT_LT(std::abs(lagMs), 200) << "the clock is " << lagMs << " ms after the sound";
    expectTone(recorder.left(), onset + kRate / 2, "playing");

    Tform_principal& p = *w.principal;
    p.updateActions();
    p.act_pause->trigger();
    ASSERT_TRUE(p.tocador()->isPaused());
    const size_t paused = recorder.left().size();
    pump(800);
    const auto left = recorder.left();
    // What the server still held when paused plays out first (well under 150 ms).
    const size_t settled = paused + kRate * 15 / 100;
    ASSERT_GT(left.size(), settled + kRate / 2);
    EXPECT_LT(soundserver::rms(left, settled, left.size() - settled), 30);
    const QString pausedAt = clock();
    EXPECT_EQ(pausedAt, "00:03");

    p.updateActions();
    p.act_pause->trigger();
    const size_t resumed = recorder.left().size();
    ASSERT_TRUE(waitFor([&] { return recorder.firstLoud(resumed, kToneThreshold) >= 0; }, 2000));
    pump(400);
    expectTone(recorder.left(), recorder.firstLoud(resumed, kToneThreshold) + 1000, "resumed");
    EXPECT_TRUE(dialogs.messages.empty());
    // With the server answering, SDL and all it brings were never loaded.
    EXPECT_FALSE(mapped("libSDL2"));
}

TEST_F(ThroughSoundServer, LosingTheServerIsToldOnceAndPlayWorksWhenItIsBack) {
    const std::string song = track("tone440.mp3", "tone.mp3");
    start({QString::fromStdString(song)});
    Tform_principal& p = *w.principal;
    ASSERT_TRUE(waitFor([&] { return clock() == "00:02"; }, 10000));
    recorder.stop();
    server.kill();
    ASSERT_TRUE(waitFor([&] { return !dialogs.messages.empty(); }, 5000));
    pump(1500); // the windows go on; nothing more is said
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(
        "A saída de som foi perdida (o servidor de som ou a placa de som parou de responder)"))
        << dialogs.messages[0].text.toStdString();
    EXPECT_FALSE(p.tempo.isActive());
    EXPECT_FALSE(p.tocador()->isPlaying());
    const QString lostAt = clock();
    EXPECT_TRUE(lostAt == "00:02" || lostAt == "00:03") << lostAt.toStdString();

    // No server yet: Play says so, at once.
    p.updateActions();
    p.act_play->trigger();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(dialogs.messages[1].text.contains("Nenhuma saída de som pôde ser aberta"))
        << dialogs.messages[1].text.toStdString();

    // The server is back: Play plays on from where the sound stopped.
    ASSERT_TRUE(server.start()) << server.log();
    soundserver::Recorder again(server);
    ASSERT_TRUE(again.start());
    const size_t from = again.left().size();
    p.updateActions();
    p.act_play->trigger();
    ASSERT_TRUE(waitFor([&] { return again.firstLoud(from, kToneThreshold) >= 0; }, 5000));
    pump(400);
    expectTone(again.left(), again.firstLoud(from, kToneThreshold) + 1000,
               "after the server came back");
    EXPECT_TRUE(p.tempo.isActive());
    EXPECT_GE(clock(), lostAt);
    EXPECT_EQ(dialogs.messages.size(), 2u);
}

// Nobody has measured a tap delay: a stamp is the track position leaving the
// sound server at the key press, and a line shows when its time is heard,
// though the server holds 200 ms of our audio and its sink more. Played from
// the start, and after a seek while playing (what the server held is
// flushed).
TEST_F(ThroughSoundServer, StampsAndLinesAreWhereTheServerPlays) {
    using Clock = soundserver::Clock;
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    const std::string song = track("tone440.mp3", "tone.mp3");
    writeLyrics(song, "00:01 = Tone\r\nTwo\r\nThree");
    start({QString::fromStdString(song)});
    openEditor();
    ASSERT_EQ(p().desk->tapDelayMs, 0);
    std::vector<Clock::time_point> toneShown;
    const auto listening =
        QObject::connect(p().lyricDisplay(), &LyricDisplay::lineShown, [&](qint64 lineMs, qint64) {
            if (lineMs == 1000) toneShown.push_back(Clock::now());
        });
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "from the start" : "after a seek while playing");
        size_t from = recorder.left().size();
        if (run == 0) {
            p().act_stop->Execute();
            p().act_play->Execute();
        } else {
            ASSERT_TRUE(waitFor([&] { return p().tocador()->Position() >= 3000; }, 5000));
            from = recorder.left().size();
            p().playFrom(300);
        }
        ASSERT_TRUE(waitFor([&] { return toneShown.size() == size_t(run + 1); }, 5000));
        // The tone's start: the first loud sample after the track's first
        // second of silence has begun to play.
        long onset = -1;
        ASSERT_TRUE(waitFor([&] { return (onset = toneAfterSilence(from)) >= 0; }, 2000));
        const Clock::time_point heard = recorder.timeOf(size_t(onset));
        EXPECT_NEAR(ms(toneShown.back() - heard), 0, 5)
            << "the line showed after the tone was heard";

        // The track time heard at a moment, counted from the tone's start.
        const auto trackMsAt = [&](Clock::time_point t) { return 1000 + ms(t - heard); };
        caretTo(1 + run);
        ASSERT_TRUE(waitFor([&] { return p().tocador()->Position() >= 1700; }, 5000));
        const auto before = Clock::now();
        QTest::keyClick(e().editor_letra, Qt::Key_F2);
        const auto after = Clock::now();
        const double pressed = trackMsAt(before + (after - before) / 2);
        EXPECT_NEAR(double(e().sheetLine(1 + run).ms), pressed, 5 + ms(after - before) / 2)
            << "stamped against what was heard";
    }
    QObject::disconnect(listening);
    EXPECT_TRUE(dialogs.messages.empty());
}

// A seek while playing flushes what the server held and the server asks
// for its whole buffer again at once: the sound goes on from the new place
// without a moment of silence. Each seek lands in the track's first second
// of silence, so the tone's return marks where the new audio is.
TEST_F(ThroughSoundServer, ASeekWhilePlayingGoesOnWithoutAGap) {
    const std::string song = track("tone440.mp3", "tone.mp3");
    start({QString::fromStdString(song)});
    Tform_principal& p = *w.principal;
    for (int seek = 0; seek < 3; ++seek) {
        SCOPED_TRACE(seek);
        ASSERT_TRUE(waitFor([&] { return p.tocador()->Position() >= 2000; }, 5000));
        const size_t from = recorder.left().size();
        p.playFrom(750 + 50 * seek);
        long back = -1;
        ASSERT_TRUE(waitFor([&] { return (back = toneAfterSilence(from)) >= 0; }, 3000));
        ASSERT_TRUE(waitFor([&] { return recorder.left().size() > size_t(back) + kRate / 2; }));
        // Half a second of the tone from where it came back: no run of
        // silence longer than a zero crossing (a few samples).
        const auto left = recorder.left();
        size_t quiet = 0, longest = 0;
        for (size_t i = size_t(back); i < size_t(back) + kRate / 2; ++i) {
            quiet = std::abs(int(left[i])) < 500 ? quiet + 1 : 0;
            longest = std::max(longest, quiet);
        }
        EXPECT_LT(longest, 20u) << "silent samples in a row after the seek";
    }
}

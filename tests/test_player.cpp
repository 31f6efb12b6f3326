// The media player on real MP3s decoded by libmpg123: a pulled output for the
// exact state rules, and SDL's file-writing driver for what is really played.
#include "audio/mediaplayer.h"
#include "testutil.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using namespace audio;
using namespace std::chrono_literals;

namespace {

// An output that hands frames over only when the test pulls them.
class PulledOutput : public Output {
  public:
    static inline PulledOutput* last = nullptr;
    static constexpr int64_t kLatency = 1024;
    ~PulledOutput() override {
        if (last == this) last = nullptr;
    }
    void open(const Format& f, Fill fill) override {
        format = f;
        m_fill = std::move(fill);
        last = this;
    }
    void close() override { m_fill = nullptr; }
    void setPaused(bool p) override { paused = p; }
    int64_t bufferedFrames() const override { return kLatency; }
    void locked(const std::function<void()>& f) override { f(); }
    bool lost() const override { return gone; }
    bool realTime() const override { return live; }
    // What the device would play next; nothing while paused.
    std::vector<int16_t> pull(size_t frames) {
        std::vector<int16_t> out(frames * format.channels);
        if (!paused && m_fill)
            m_fill(out.data(), frames);
        else
            out.clear();
        return out;
    }
    Format format;
    bool paused = true;
    bool gone = false;
    bool live = false; // like a sound card: never waits for decoded audio

  private:
    Fill m_fill;
};

// Pulled outputs, counting how many were opened.
TMediaPlayer::OutputFactory countedOutputs(int& count) {
    return [&count] {
        ++count;
        return std::make_unique<PulledOutput>();
    };
}

std::vector<int16_t> decodeAll(const std::string& path, int64_t fromFrame = 0) {
    auto d = openMp3(path);
    d->seek(fromFrame);
    std::vector<int16_t> all;
    std::vector<int16_t> buf(4096 * d->format().channels);
    while (size_t got = d->read(buf.data(), 4096))
        all.insert(all.end(), buf.begin(), buf.begin() + got * d->format().channels);
    return all;
}

// libmpg123 lands on the exact sample after a seek; in mono streams a sample
// may come out one step off the continuous decode (its synthesis state is
// rebuilt), so mono comparisons allow that one step.
bool sameAudio(const std::vector<int16_t>& got, const std::vector<int16_t>& all, size_t from) {
    if (from + got.size() > all.size()) return false;
    for (size_t i = 0; i < got.size(); ++i)
        if (std::abs(got[i] - all[from + i]) > 1) return false;
    return true;
}

int32_t ms(int64_t frames) {
    return static_cast<int32_t>(frames * 1000 / 44100);
}

} // namespace

TEST(Decoder, ExactLengthsAndSampleExactSeeking) {
    struct {
        const char* name;
        int rate, channels;
        int64_t frames;
    } cases[] = {{"cbr.mp3", 44100, 2, 12 * 44100},
                 {"vbr.mp3", 44100, 2, 6 * 44100},
                 {"mpeg2.mp3", 22050, 2, 4 * 22050},
                 {"mono.mp3", 44100, 1, 4 * 44100}};
    for (const auto& c : cases) {
        auto d = openMp3(testutil::fixture(c.name));
        EXPECT_EQ(d->format().rate, c.rate) << c.name;
        EXPECT_EQ(d->format().channels, c.channels) << c.name;
        EXPECT_EQ(d->lengthFrames(), c.frames) << c.name;
    }
    auto all = decodeAll(testutil::fixture("cbr.mp3"));
    ASSERT_EQ(all.size(), size_t(12 * 44100 * 2));
    auto fromTen = decodeAll(testutil::fixture("cbr.mp3"), 441000);
    ASSERT_EQ(fromTen.size(), size_t(2 * 44100 * 2));
    EXPECT_TRUE(std::equal(fromTen.begin(), fromTen.end(), all.begin() + 441000 * 2));
}

TEST(MediaPlayer, FilesThatCannotBePlayedFailToOpenWithNoDeviceLeft) {
    testutil::TempDir dir;
    testutil::writeAll(dir.file("empty.mp3"), "");
    testutil::writeAll(dir.file("text.mp3"), std::string(20000, 't'));
    ::mkdir(dir.file("folder.mp3").c_str(), 0755);
    for (std::string name : {"missing.mp3", "empty.mp3", "text.mp3", "folder.mp3"}) {
        TMediaPlayer p(openMp3, [] { return std::make_unique<PulledOutput>(); });
        p.setFileName(dir.file(name));
        EXPECT_THROW(p.Open(), EMCIDeviceError) << name;
        EXPECT_FALSE(p.isOpen()) << name;
        try {
            p.Length();
            FAIL() << name;
        } catch (const EMCIDeviceError& e) {
            EXPECT_STREQ(e.what(), "No MCI device open");
        }
        EXPECT_THROW(p.Play(), EMCIDeviceError);
        EXPECT_THROW(p.Pause(), EMCIDeviceError);
        EXPECT_THROW(p.Stop(), EMCIDeviceError);
        EXPECT_EQ(p.Position(), 0);
    }
}

TEST(MediaPlayer, PlayPauseStopFromAndTheEnd) {
    TMediaPlayer p(openMp3, [] { return std::make_unique<PulledOutput>(); });
    p.setFileName(testutil::fixture("mono.mp3"));
    p.Open();
    PulledOutput& out = *PulledOutput::last;
    EXPECT_EQ(p.Length(), 4000);
    EXPECT_TRUE(out.paused); // opening does not play
    p.Play();
    auto all = decodeAll(testutil::fixture("mono.mp3"));
    auto first = out.pull(44100);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), all.begin()));
    EXPECT_EQ(p.Position(), ms(44100 - PulledOutput::kLatency)); // less what the device holds

    p.Pause();
    EXPECT_TRUE(out.pull(1000).empty());
    int32_t paused = p.Position();
    p.Pause(); // resumes where it stood
    EXPECT_EQ(p.Position(), paused);
    out.pull(4410);
    EXPECT_GT(p.Position(), paused);

    p.Stop();
    int32_t stopped = p.Position();
    EXPECT_EQ(p.Position(), stopped); // the position stays
    p.From(2000);
    p.Play();
    EXPECT_EQ(p.Position(), 2000);
    auto fromTwo = out.pull(4410);
    EXPECT_TRUE(sameAudio(fromTwo, all, 88200));

    // Play to the end: the position reaches the length once the device has
    // played the last audio, then Play starts again from the beginning.
    for (int i = 0; i < 60; ++i)
        out.pull(4410);
    EXPECT_EQ(p.Position(), p.Length());
    p.Play();
    EXPECT_EQ(p.Position(), 0);
    auto again = out.pull(1000);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), all.begin()));
}

TEST(MediaPlayer, VolumeScalesTheSamplesAtOnceAndStaysInRange) {
    TMediaPlayer p(openMp3, [] { return std::make_unique<PulledOutput>(); });
    p.setFileName(testutil::fixture("cbr.mp3"));
    p.Open();
    PulledOutput& out = *PulledOutput::last;
    p.Play();
    const auto all = decodeAll(testutil::fixture("cbr.mp3"));
    const size_t frames = 4410, ch = 2;
    struct Step {
        int set, expect;
    };
    size_t at = 0;
    for (const Step& step :
         {Step{100, 100}, Step{50, 50}, Step{0, 0}, Step{150, 100}, Step{-5, 0}, Step{37, 37}}) {
        p.setVolume(step.set);
        EXPECT_EQ(p.volume(), step.expect);
        const auto got = out.pull(frames);
        ASSERT_EQ(got.size(), frames * ch);
        bool heard = false;
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], static_cast<int16_t>(all[at + i] * step.expect / 100))
                << "volume " << step.set << " sample " << i;
            heard |= got[i] != 0;
        }
        EXPECT_EQ(heard, step.expect > 0);
        at += frames * ch;
    }
}

TEST(MediaPlayer, ALostOutputIsToldOnceAndPlayGoesOnWhereTheListenerWas) {
    int outputs = 0;
    TMediaPlayer p(openMp3, countedOutputs(outputs));
    p.setFileName(testutil::fixture("cbr.mp3"));
    p.Open();
    p.Play();
    const auto all = decodeAll(testutil::fixture("cbr.mp3"));
    PulledOutput::last->pull(44100);
    const int32_t heard = p.Position();
    ASSERT_EQ(heard, ms(44100 - PulledOutput::kLatency));
    PulledOutput::last->gone = true;
    EXPECT_THROW(p.checkOutput(), EDeviceLost);
    EXPECT_NO_THROW(p.checkOutput()); // told once
    EXPECT_FALSE(p.isPlaying());
    EXPECT_TRUE(p.isOpen());
    EXPECT_EQ(p.Position(), heard);
    EXPECT_NO_THROW(p.Pause()); // nothing to pause
    EXPECT_NO_THROW(p.Stop());
    // Play opens a new output and plays on from the last frame heard.
    p.Play();
    EXPECT_EQ(outputs, 2);
    EXPECT_TRUE(p.isPlaying());
    const auto next = PulledOutput::last->pull(1000);
    EXPECT_TRUE(sameAudio(next, all, size_t(44100 - PulledOutput::kLatency) * 2));
    // Lost while stopped: Play quietly takes a new output.
    p.Stop();
    PulledOutput::last->gone = true;
    p.Play();
    EXPECT_EQ(outputs, 3);
    EXPECT_NO_THROW(p.checkOutput());
    EXPECT_FALSE(PulledOutput::last->pull(10).empty());
}

TEST(MediaPlayer, NoNewOutputAfterALossLeavesThePlayerStoppedNotBroken) {
    bool refuse = false;
    TMediaPlayer p(openMp3, [&]() -> std::unique_ptr<Output> {
        if (refuse) throw ENoAudioOutput("No audio output could be opened: no server");
        return std::make_unique<PulledOutput>();
    });
    p.setFileName(testutil::fixture("cbr.mp3"));
    p.Open();
    p.Play();
    PulledOutput::last->pull(4410);
    PulledOutput::last->gone = true;
    refuse = true;
    EXPECT_THROW(p.Play(), ENoAudioOutput); // pressed again before the tick noticed
    EXPECT_FALSE(p.isPlaying());
    EXPECT_NO_THROW(p.Pause());
    EXPECT_NO_THROW(p.Stop());
    EXPECT_NO_THROW(p.checkOutput());
    refuse = false;
    p.Play();
    EXPECT_TRUE(p.isPlaying());
    EXPECT_FALSE(PulledOutput::last->pull(10).empty());
}

TEST(MediaPlayer, TheNextTrackOfTheSameKindPlaysOnTheOutputAlreadyOpen) {
    std::vector<PulledOutput*> outputs;
    TMediaPlayer p(openMp3, [&] {
        auto out = std::make_unique<PulledOutput>();
        outputs.push_back(out.get());
        return out;
    });
    p.setFileName(testutil::fixture("cbr.mp3"));
    p.Open();
    p.Play();
    outputs.back()->pull(4410);
    p.Close();
    EXPECT_TRUE(outputs.back()->paused);
    EXPECT_THROW(p.Play(), ENoDeviceOpen);
    // Same rate and channels: the same output, playing the new track from its start.
    p.setFileName(testutil::fixture("vbr.mp3"));
    p.Open();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(p.Position(), 0);
    EXPECT_EQ(p.Length(), 6000);
    p.Play();
    const auto vbr = decodeAll(testutil::fixture("vbr.mp3"));
    const auto got = outputs.back()->pull(2000);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), vbr.begin()));
    // Another rate: a new output.
    p.Close();
    p.setFileName(testutil::fixture("mpeg2.mp3"));
    p.Open();
    EXPECT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs.back()->format.rate, 22050);
    // A file that cannot be opened gives up the kept output too.
    p.Close();
    p.setFileName(testutil::fixture("no-such-file.mp3"));
    EXPECT_THROW(p.Open(), EMCIDeviceError);
    p.setFileName(testutil::fixture("mpeg2.mp3"));
    p.Open();
    EXPECT_EQ(outputs.size(), 3u);
}

TEST(MediaPlayer, AnOutputGivenBackWhileIdleIsOpenedAgainWhereTheListenerWas) {
    int outputs = 0;
    TMediaPlayer p(openMp3, countedOutputs(outputs));
    p.setFileName(testutil::fixture("cbr.mp3"));
    p.Open();
    p.Play();
    const auto all = decodeAll(testutil::fixture("cbr.mp3"));
    p.releaseOutput(); // not while playing
    EXPECT_EQ(outputs, 1);
    PulledOutput::last->pull(44100);
    const int64_t heard = 44100 - PulledOutput::kLatency;
    struct Case {
        const char* how;
        std::function<void()> idle, again;
    } cases[] = {{"paused, resumed", [&] { p.Pause(); }, [&] { p.Pause(); }},
                 {"stopped, played", [&] { p.Stop(); }, [&] { p.Play(); }},
                 {"paused, played", [&] { p.Pause(); }, [&] { p.Play(); }}};
    int64_t at = heard;
    for (const Case& c : cases) {
        c.idle();
        const int32_t position = p.Position();
        p.releaseOutput();
        EXPECT_EQ(PulledOutput::last, nullptr) << c.how; // closed and gone
        EXPECT_EQ(p.Position(), position) << c.how;
        c.again();
        EXPECT_TRUE(p.isPlaying()) << c.how;
        const auto next = PulledOutput::last->pull(4410);
        EXPECT_TRUE(sameAudio(next, all, size_t(at) * 2)) << c.how;
        at += 4410 - PulledOutput::kLatency;
    }
    EXPECT_EQ(outputs, 4);
}

TEST(MediaPlayer, DiskDriverWritesExactlyTheDecodeFromTheSeekPoint) {
    testutil::TempDir dir;
    std::string pcm = dir.file("out.raw");
    setenv("SDL_DISKAUDIOFILE", pcm.c_str(), 1);
    // A millisecond between buffers: far faster than real time, and the
    // silence after the end does not fill the disk while a slow (sanitizer)
    // build gets there.
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    TMediaPlayer p;
    p.setFileName(testutil::fixture("cbr.mp3"));
    p.Open();
    p.From(10000);
    p.Play();
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (p.Position() < p.Length() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(p.Position(), p.Length());
    p.Close();
    std::string written = testutil::readAll(pcm);
    // An opened device writes silence until it plays.
    written.erase(0, written.find_first_not_of('\0') / 4 * 4);
    auto expected = decodeAll(testutil::fixture("cbr.mp3"), 441000);
    ASSERT_TRUE(expected[0] != 0 || expected[1] != 0); // so the alignment above is exact
    size_t bytes = expected.size() * 2;
    ASSERT_GE(written.size(), bytes);
    EXPECT_EQ(0, std::memcmp(written.data(), expected.data(), bytes));
    EXPECT_EQ(written.find_first_not_of('\0', bytes), std::string::npos); // then silence
}

TEST(MediaPlayer, PositionIsWhatTheDeviceHasPlayed) {
    testutil::TempDir dir;
    std::string pcm = dir.file("paced.raw");
    setenv("SDL_DISKAUDIOFILE", pcm.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY"); // paced like a real device
    TMediaPlayer p;
    p.setFileName(testutil::fixture("cbr.mp3"));
    p.Open();
    p.From(10000);
    p.Play();
    std::this_thread::sleep_for(600ms);
    p.Stop();
    std::this_thread::sleep_for(100ms); // the driver writes the buffer it was given
    int32_t position = p.Position();
    // A paused device writes silence, before playing and after stopping.
    std::string written = testutil::readAll(pcm);
    size_t firstSound = written.find_first_not_of('\0'), lastSound = written.find_last_not_of('\0');
    ASSERT_NE(lastSound, std::string::npos);
    int64_t framesWritten = static_cast<int64_t>(lastSound / 4 - firstSound / 4 + 1);
    // What the device was given, less the buffer it still held (2048 frames
    // at this rate); SDL may hand the driver one buffer more than that
    // (46 ms), far below a clock second.
    EXPECT_NEAR(position, 10000 + ms(framesWritten - 2048), 47);
    EXPECT_GT(position, 10000);
    p.Close();
}

TEST(MediaPlayer, NoAudioOutputIsAClearDeviceError) {
    if (std::string(getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "") != "no-such-driver")
        GTEST_SKIP() << "run with SDL_AUDIODRIVER=no-such-driver";
    TMediaPlayer p;
    p.setFileName(testutil::fixture("cbr.mp3"));
    try {
        p.Open();
        FAIL() << "opened";
    } catch (const ENoAudioOutput& e) {
        EXPECT_NE(std::string(e.what()).find("No audio output could be opened"), std::string::npos);
    }
    EXPECT_FALSE(p.isOpen());
    EXPECT_THROW(p.Play(), EMCIDeviceError);
}

// A loop plays its stretch again and again, exactly, also when the turn
// falls inside a buffer; cleared, the track plays on; an empty stretch and
// a new track leave no loop.
TEST(MediaPlayer, ALoopPlaysItsStretchAgainUntilCleared) {
    TMediaPlayer p(openMp3, [] { return std::make_unique<PulledOutput>(); });
    p.setFileName(testutil::fixture("cbr.mp3"));
    p.Open();
    PulledOutput& out = *PulledOutput::last;
    const auto all = decodeAll(testutil::fixture("cbr.mp3"));
    const size_t second = 44100 * 2; // one second of stereo samples
    p.setLoop(std::pair{1000, 1500});
    EXPECT_EQ(p.loop(), (std::pair<int64_t, int64_t>{1000, 1500}));
    p.From(1200);
    p.Play();
    EXPECT_TRUE(sameAudio(out.pull(13230), all, second * 12 / 10)); // 1.2 s to the end
    EXPECT_TRUE(sameAudio(out.pull(4410), all, second));            // from 1.0 s again
    const auto across = out.pull(17640 + 1000);                     // to the end and over the turn
    EXPECT_TRUE(sameAudio({across.begin(), across.begin() + 17640 * 2}, all, second * 11 / 10));
    EXPECT_TRUE(sameAudio({across.begin() + 17640 * 2, across.end()}, all, second));
    // The clock turns when the listener does: the device still holds the
    // last 24 frames before the turn.
    EXPECT_EQ(p.Position(), ms(66150 - 24));
    out.pull(24);
    EXPECT_EQ(p.Position(), 1000);

    // A new end takes effect although audio was decoded ahead past it: the
    // device was given up to 1.0 s + 1024 frames, and turns at 1.2 s.
    p.setLoop(std::pair{1000, 1200});
    const auto shorter = out.pull(7796 + 441);
    EXPECT_TRUE(sameAudio({shorter.begin(), shorter.begin() + 7796 * 2}, all, (44100 + 1024) * 2));
    EXPECT_TRUE(sameAudio({shorter.begin() + 7796 * 2, shorter.end()}, all, second));

    p.setLoop(std::nullopt);
    EXPECT_FALSE(p.loop());
    out.pull(44100);
    EXPECT_GT(p.Position(), 1900);
    p.setLoop(std::pair{3000, 3000});
    EXPECT_FALSE(p.loop());
    p.setLoop(std::pair{3000, 4000});
    p.Close();
    p.Open();
    EXPECT_FALSE(p.loop());
}

namespace {

// Where each click starts in pulled stereo audio, in frames: the first loud
// sample after at least 100 ms of quiet.
std::vector<int64_t> clickStarts(const std::vector<int16_t>& audio) {
    std::vector<int64_t> starts;
    int64_t quiet = 44100;
    for (size_t f = 0; f < audio.size() / 2; ++f) {
        if (std::abs(audio[2 * f]) > 3000) {
            if (quiet >= 4410) starts.push_back(int64_t(f));
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return starts;
}

// Frequency of the left channel by its zero crossings.
double pitchOf(const std::vector<int16_t>& audio, size_t fromFrame, size_t frames) {
    int crossings = 0;
    for (size_t f = fromFrame + 1; f < fromFrame + frames; ++f)
        crossings += (audio[2 * f - 2] < 0) != (audio[2 * f] < 0);
    return crossings / 2.0 / (double(frames) / 44100);
}

} // namespace

// Slowed down, a known stretch lasts 1/speed as long, the pitch stays, and
// the position counts track time: at each click heard it shows the click's
// own time. Ends, loops and a new track behave as at normal speed.
TEST(MediaPlayer, SlowPlaybackKeepsThePitchAndTheTrackClock) {
    TMediaPlayer p([](const std::string&) { return clickTrack(4, 500, 1000); },
                   [] { return std::make_unique<PulledOutput>(); });
    p.setFileName("clicks");
    p.Open();
    PulledOutput& out = *PulledOutput::last;
    for (int speed : {50, 75}) {
        p.setSpeed(speed);
        EXPECT_EQ(p.speed(), speed);
        p.From(0);
        p.Play();
        std::vector<int16_t> heard;
        std::vector<int32_t> positions; // after each pull, the position
        while (p.Position() < 4500 && heard.size() < 44100 * 2 * 12) {
            const auto more = out.pull(441);
            heard.insert(heard.end(), more.begin(), more.end());
            positions.push_back(p.Position());
        }
        const auto clicks = clickStarts(heard);
        ASSERT_EQ(clicks.size(), 4u) << speed;
        for (size_t i = 1; i < clicks.size(); ++i) // a second of track per click
            EXPECT_NEAR(double(clicks[i] - clicks[i - 1]) * speed / 100, 44100.0, 441.0) << speed;
        for (size_t i = 0; i < clicks.size(); ++i) {
            // The pull that held the click's start plus the device's latency.
            const size_t pull = size_t((clicks[i] + PulledOutput::kLatency) / 441);
            ASSERT_LT(pull, positions.size());
            EXPECT_NEAR(double(positions[pull]), 500.0 + 1000.0 * double(i), 20.0)
                << speed << " click " << i;
        }
        EXPECT_EQ(p.Position(), 4500); // the end is reached
        EXPECT_NEAR(double(heard.size() / 2) * speed / 100, 4.5 * 44100, 0.05 * 44100) << speed;
    }

    // A loop around the second click at half speed: the click comes again
    // every two seconds of listening.
    p.setSpeed(50);
    p.setLoop(std::pair{1000, 2000});
    p.From(1000);
    p.Play();
    const auto looped = out.pull(44100 * 7);
    const auto clicks = clickStarts(looped);
    ASSERT_GE(clicks.size(), 3u);
    for (size_t i = 1; i < clicks.size(); ++i)
        EXPECT_NEAR(double(clicks[i] - clicks[i - 1]), 2 * 44100.0, 0.06 * 44100);
    EXPECT_GE(p.Position(), 1000);
    EXPECT_LE(p.Position(), 2000);

    // Back to normal speed from where it is heard; a new track starts at 100.
    const int32_t before = p.Position();
    p.setLoop(std::nullopt);
    p.setSpeed(100);
    EXPECT_NEAR(double(p.Position()), double(before), 1.0);
    p.setSpeed(50);
    p.Close();
    p.Open();
    EXPECT_EQ(p.speed(), 100);
}

// A steady tone keeps its pitch at 75 % and 50 %.
TEST(MediaPlayer, SlowPlaybackKeepsTheToneItsPitch) {
    TMediaPlayer p(openMp3, [] { return std::make_unique<PulledOutput>(); });
    p.setFileName(testutil::fixture("tone440.mp3"));
    p.Open();
    PulledOutput& out = *PulledOutput::last;
    for (int speed : {100, 75, 50}) {
        p.setSpeed(speed);
        p.From(2000); // the tone is steady from 1 s to the end
        p.Play();
        const auto heard = out.pull(44100 * 3);
        EXPECT_NEAR(pitchOf(heard, 44100, 44100), 440.0, 4.0) << speed;
        EXPECT_NEAR(double(p.Position()),
                    2000 + 3000.0 * speed / 100 - ms(PulledOutput::kLatency) * speed / 100.0, 30.0)
            << speed;
    }
}

// The next track prepared: the buffer that holds the first track's last
// frames goes straight on with the next one's first frames. Position and
// length stay the first track's until the change is taken; then they and
// the name are the next one's. A next track of another format is not kept.
TEST(MediaPlayer, TheNextTrackFollowsWithoutAGap) {
    TMediaPlayer p(openMp3, [] { return std::make_unique<PulledOutput>(); });
    p.setFileName(testutil::fixture("cbr.mp3"));
    p.Open();
    PulledOutput& out = *PulledOutput::last;
    const std::string mono = testutil::fixture("mono.mp3"), vbr = testutil::fixture("vbr.mp3");
    p.setNext(openMp3(mono), mono);
    EXPECT_EQ(p.nextName(), ""); // mono after stereo: not without a gap
    p.setNext(openMp3(vbr), vbr);
    EXPECT_EQ(p.nextName(), vbr);
    const auto first = decodeAll(testutil::fixture("cbr.mp3"));
    const auto second = decodeAll(testutil::fixture("vbr.mp3"));
    p.From(11900);
    p.Play();
    // Decoded into the next track, which the listener does not hear yet: the
    // device holds the first track's last 1024 frames.
    out.pull(4410);
    EXPECT_TRUE(p.goingOn());
    EXPECT_EQ(p.Position(), ms(524790 + 4410 - 1024));
    EXPECT_FALSE(p.takeContinued());
    // A seek back then is within the first track, and the next follows again.
    p.From(11800);
    p.Play();
    const auto across = out.pull(8820 + 8820);
    EXPECT_TRUE(sameAudio({across.begin(), across.begin() + 8820 * 2}, first, 520380 * 2));
    EXPECT_TRUE(sameAudio({across.begin() + 8820 * 2, across.end()}, second, 0));
    EXPECT_EQ(p.Position(), 12000); // the first track's end, until the change is taken
    EXPECT_EQ(p.Length(), 12000);
    p.clearNext(); // too late: the change stands and keeps its name
    EXPECT_TRUE(p.takeContinued());
    EXPECT_FALSE(p.takeContinued());
    EXPECT_EQ(p.FileName(), vbr);
    EXPECT_EQ(p.Length(), 6000);
    EXPECT_EQ(p.Position(), ms(8820 - PulledOutput::kLatency));
    EXPECT_EQ(p.nextName(), "");
    // With nothing prepared the track ends in silence, as before.
    p.From(5950);
    p.Play();
    const auto end = out.pull(4410);
    EXPECT_TRUE(std::all_of(end.begin() + 2205 * 2, end.end(), [](int16_t s) { return s == 0; }));
    EXPECT_FALSE(p.takeContinued());

    // A loop keeps the track from going on; a new Open drops what was
    // prepared.
    p.setNext(openMp3(testutil::fixture("cbr.mp3")), testutil::fixture("cbr.mp3"));
    p.setLoop(std::pair{5000, 6000});
    p.From(5900);
    p.Play();
    out.pull(8820);
    EXPECT_FALSE(p.takeContinued());
    p.setLoop(std::nullopt);
    p.Open();
    EXPECT_EQ(p.nextName(), "");
}

// A slowed track goes on into the next one without a gap too, and the next
// one plays at normal speed; a seek back before the listener gets there
// keeps the slowed speed for the track that was ending.
TEST(MediaPlayer, ASlowedTrackGoesOnIntoTheNextAtNormalSpeed) {
    TMediaPlayer p(openMp3, [] { return std::make_unique<PulledOutput>(); });
    p.setFileName(testutil::fixture("cbr.mp3"));
    p.Open();
    PulledOutput& out = *PulledOutput::last;
    const std::string vbr = testutil::fixture("vbr.mp3");
    const auto second = decodeAll(vbr);
    p.setSpeed(50);
    p.setNext(openMp3(vbr), vbr);
    ASSERT_EQ(p.nextName(), vbr);
    p.From(11800);
    p.Play();
    // 200 ms of track at half speed: about 17,640 frames, then the next.
    const auto across = out.pull(17640 + 2000 + 4410);
    EXPECT_EQ(p.speed(), 100);
    size_t at = 0;
    while (at < 17640 + 2000 &&
           !sameAudio({across.begin() + at * 2, across.begin() + (at + 4410) * 2}, second, 0))
        ++at;
    ASSERT_GT(at, 17640u - 2000) << "the next track came too early";
    ASSERT_LT(at, 17640u + 2000) << "the next track did not follow at normal speed";
    size_t quiet = 0, longest = 0;
    for (size_t i = 0; i < at; ++i) {
        quiet = across[i * 2] == 0 && across[i * 2 + 1] == 0 ? quiet + 1 : 0;
        longest = std::max(longest, quiet);
    }
    // The stretcher's flush leaves the last 11 ms or so of a slowed track
    // silent; a change through a new load left 50 to 130 ms.
    EXPECT_LT(longest, 882u) << "silence before the next track";
    EXPECT_TRUE(p.takeContinued());
    EXPECT_EQ(p.FileName(), vbr);
    EXPECT_EQ(p.speed(), 100);

    // Prepared again and decoded into, but a seek back comes first: the
    // ending track plays on slowed.
    p.setFileName(testutil::fixture("cbr.mp3"));
    p.Open();
    p.setSpeed(50);
    p.setNext(openMp3(vbr), vbr);
    p.From(11950);
    p.Play();
    out.pull(2048);
    for (int i = 0; i < 500 && !p.goingOn(); ++i) // the decode thread gets there on its own
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(p.goingOn());
    p.From(11000);
    p.Play();
    EXPECT_EQ(p.speed(), 50);
    out.pull(4410);
    EXPECT_FALSE(p.takeContinued());
    EXPECT_EQ(p.FileName(), testutil::fixture("cbr.mp3"));
    EXPECT_EQ(p.speed(), 50);
}

namespace {

// A decoder that stands still while held, as one on a slow disk or a busy
// machine may.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool held = false;
    void set(bool h) {
        {
            std::lock_guard lock(mutex);
            held = h;
        }
        opened.notify_all();
    }
};

class HeldDecoder : public Decoder {
  public:
    HeldDecoder(std::unique_ptr<Decoder> d, std::shared_ptr<Gate> g)
        : m_d(std::move(d)), m_gate(std::move(g)) {}
    Format format() const override { return m_d->format(); }
    int64_t lengthFrames() const override { return m_d->lengthFrames(); }
    void seek(int64_t frame) override { m_d->seek(frame); }
    size_t read(int16_t* out, size_t frames) override {
        std::unique_lock lock(m_gate->mutex);
        m_gate->opened.wait(lock, [this] { return !m_gate->held; });
        return m_d->read(out, frames);
    }

  private:
    std::unique_ptr<Decoder> m_d;
    std::shared_ptr<Gate> m_gate;
};

} // namespace

// The device never waits for the decoder: when decoding falls behind it gets
// silence, the clock stands still meanwhile, and the sound goes on where it
// stopped once decoding catches up.
TEST(MediaPlayer, ADecoderThatFallsBehindNeverHoldsUpTheDevice) {
    auto gate = std::make_shared<Gate>();
    TMediaPlayer p(
        [gate](const std::string& path) {
            return std::make_unique<HeldDecoder>(openMp3(path), gate);
        },
        [] {
            auto out = std::make_unique<PulledOutput>();
            out->live = true;
            return out;
        });
    p.setFileName(testutil::fixture("cbr.mp3"));
    p.Open();
    PulledOutput& out = *PulledOutput::last;
    const auto all = decodeAll(testutil::fixture("cbr.mp3"));
    p.Play();
    gate->set(true);
    auto pulled = std::async(std::launch::async, [&] { return out.pull(44100); });
    if (pulled.wait_for(10s) != std::future_status::ready) {
        gate->set(false);
        FAIL() << "the device waited for the decoder";
    }
    const auto heard = pulled.get();
    size_t sound = heard.size() / 2;
    while (sound > 0 && heard[2 * sound - 1] == 0 && heard[2 * sound - 2] == 0)
        --sound;
    EXPECT_GE(sound, 2048u); // what was decoded ahead played
    EXPECT_LT(sound, 44100u);
    EXPECT_TRUE(sameAudio({heard.begin(), heard.begin() + sound * 2}, all, 0));
    EXPECT_NEAR(p.Position(), ms(sound), 1); // not counting the silence

    // Once decoding goes on, the sound resumes where it stopped. The device
    // keeps pulling faster than a slow (sanitized) decoder may refill, so it
    // can be starved again on the way: only the silent frames are left out,
    // which is sound here as the track has no silent frame this early.
    gate->set(false);
    const auto silentFrame = [&](size_t f) { return all[2 * f] == 0 && all[2 * f + 1] == 0; };
    for (size_t f = sound; f < sound + 4410; ++f)
        ASSERT_FALSE(silentFrame(f)) << "the fixture has silence at frame " << f;
    std::vector<int16_t> resumed;
    for (int i = 0; i < 2000 && resumed.size() < 4410 * 2; ++i) {
        const auto more = out.pull(441);
        for (size_t f = 0; f + 1 < more.size(); f += 2)
            if (more[f] != 0 || more[f + 1] != 0)
                resumed.insert(resumed.end(), {more[f], more[f + 1]});
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_GE(resumed.size(), 4410u * 2);
    EXPECT_TRUE(sameAudio(resumed, all, sound * 2));
}

// Odd tracks at half speed play to their end: 8 kHz mono MPEG-2.5, 22 kHz,
// mono VBR, and a file cut short whose header promises more.
TEST(MediaPlayer, OddTracksPlayToTheirEndAtHalfSpeed) {
    testutil::TempDir dir;
    const std::string cut = dir.file("cut.mp3");
    testutil::writeAll(cut, testutil::readAll(testutil::fixture("cbr.mp3")).substr(0, 40000));
    for (const std::string& path : {testutil::fixture("mpeg25.mp3"), testutil::fixture("mpeg2.mp3"),
                                    testutil::fixture("vbrmono.mp3"), cut}) {
        TMediaPlayer p(openMp3, [] { return std::make_unique<PulledOutput>(); });
        p.setFileName(path);
        p.Open();
        PulledOutput& out = *PulledOutput::last;
        p.setSpeed(50);
        p.Play();
        const int rate = out.format.rate;
        int64_t pulled = 0;
        while (p.Position() < p.Length() && pulled < int64_t(rate) * 30) {
            out.pull(size_t(rate / 10));
            pulled += rate / 10;
        }
        EXPECT_EQ(p.Position(), p.Length()) << path;
        EXPECT_NEAR(double(pulled) / rate, 2.0 * p.Length() / 1000, 0.25) << path;
    }
}

TEST(MediaPlayer, AStreamWithoutALengthTagOpensAtOnceAndTakesItsScannedLength) {
    // cbr.mp3 without its first frame, lame's "Info" frame: nothing in the
    // stream says its length any more.
    testutil::TempDir dir;
    const std::string tagged = testutil::readAll(testutil::fixture("cbr.mp3"));
    ASSERT_GE(tagged.size(), 4u);
    ASSERT_NE(tagged.find("Info", 0), std::string::npos);
    const auto b = [&](size_t i) { return static_cast<uint8_t>(tagged[i]); };
    ASSERT_EQ(b(0), 0xFF);
    static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    const size_t first = 144 * 1000 * size_t(kbps[b(2) >> 4]) / 44100 + ((b(2) >> 1) & 1);
    ASSERT_EQ(b(first), 0xFF) << "the second frame starts right after the first";
    const std::string path = dir.file("untagged.mp3");
    testutil::writeAll(path, tagged.substr(first));

    EXPECT_FALSE(openMp3Unscanned(path)->lengthExact());
    EXPECT_TRUE(openMp3Unscanned(testutil::fixture("cbr.mp3"))->lengthExact());
    const auto scanned = openMp3(path);
    ASSERT_TRUE(scanned->lengthExact());
    const int32_t exactMs = ms(scanned->lengthFrames());

    TMediaPlayer p(openMp3Unscanned, [] { return std::make_unique<PulledOutput>(); });
    p.setFileName(path);
    p.Open();
    // The scan runs beside the player; its length is taken at the next look
    // of the tick, and the track plays to it.
    bool exact = false;
    for (int i = 0; i < 200 && !exact; ++i) {
        p.checkOutput();
        exact = p.Length() == exactMs;
        if (!exact) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(exact) << p.Length() << " against " << exactMs;
    // A scan that ends after its track was closed changes nothing.
    p.Open();
    p.Close();
    p.checkOutput();
    EXPECT_FALSE(p.isOpen());
}

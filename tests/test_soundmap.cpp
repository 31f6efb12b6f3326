// The sound map of real MP3s: the envelope, finding where a sung line starts
// before a late key press, and tracks that are odd or cut short.
#include "audio/soundmap.h"
#include "testutil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace {

std::vector<int64_t> lineStarts(const std::string& song) {
    std::ifstream in(testutil::fixture(song + ".truth"));
    std::vector<int64_t> starts;
    for (int64_t ms; in >> ms;)
        starts.push_back(ms);
    return starts;
}

std::vector<int64_t> phraseStarts() {
    return lineStarts("voice_song");
}

} // namespace

// Stamps pressed 150-300 ms late land within 40 ms of where each line
// starts (the truth taken from the voice alone), in the build's songs:
// spoken phrases over a kick drum and chords, with a line that begins with
// a soft "f"; and two band songs (English, Portuguese) of two voices over
// kick, snare, open and closed hats, bass and chords, where a snare or a
// hat rings into the voice before many lines. The key's window is 250 ms,
// so at 300 ms late the start has left it for a line or two. In the gaps
// between phrases, where only the band plays, nothing is snapped to. The
// voice song also from the quick decode the program maps with (mono,
// 22050 Hz), the band songs only from that.
TEST(SoundMap, LateStampsFindWhereTheVoiceStarts) {
    struct Song {
        const char* name;
        bool fullRateToo;
        int atLeast[4]; // lines of ten, at 150, 200, 250 and 300 ms late
    } songs[] = {
        {"voice_song", true, {10, 10, 10, 9}},
        {"band_en", false, {9, 9, 9, 9}},
        {"band_pt", false, {10, 10, 10, 9}},
    };
    for (const Song& song : songs) {
        const std::vector<int64_t> starts = lineStarts(song.name);
        ASSERT_EQ(starts.size(), 10u) << song.name;
        for (auto open : {audio::openMp3ForAnalysis, audio::openMp3}) {
            auto decoder = open(testutil::fixture(std::string(song.name) + ".mp3"));
            SCOPED_TRACE(std::string(song.name) + " at " + std::to_string(decoder->format().rate));
            const audio::SoundMap map = audio::buildSoundMap(*decoder);
            for (int k = 0; k < 4; ++k) {
                const int64_t late = 150 + 50 * k;
                int hits = 0;
                for (int64_t start : starts) {
                    const auto snapped = audio::voiceStartBefore(map, start + late);
                    if (snapped && std::llabs(*snapped - start) <= 40) ++hits;
                }
                EXPECT_GE(hits, song.atLeast[k]) << late << " ms late";
            }
            for (int64_t start : starts) {
                if (start < 800) continue;
                EXPECT_FALSE(audio::voiceStartBefore(map, start - 150)) << start;
            }
            if (!song.fullRateToo) break;
        }
    }
}

// The envelope has a step for every 10 ms of the track, also at rates where
// 10 ms is no whole number of frames, and shows the drum: each half second,
// the loudest steps of the gaps come at the kicks.
TEST(SoundMap, TheEnvelopeCoversTheTrackAndShowsItsBeats) {
    for (const char* name : {"vbr2.mp3", "mpeg2.mp3"}) { // 22050 Hz
        auto decoder = audio::openMp3(testutil::fixture(name));
        const int64_t lengthMs = decoder->lengthFrames() * 1000 / decoder->format().rate;
        EXPECT_NEAR(audio::buildSoundMap(*decoder).lengthMs(), lengthMs, 5) << name;
    }
    auto decoder = audio::openMp3ForAnalysis(testutil::fixture("voice_song.mp3"));
    EXPECT_EQ(decoder->format(), (audio::Format{22050, 1}));
    const audio::SoundMap map = audio::buildSoundMap(*decoder);
    const int64_t lengthMs = decoder->lengthFrames() * 1000 / decoder->format().rate;
    EXPECT_NEAR(map.lengthMs(), lengthMs, 5);
    const int64_t gap = phraseStarts()[1] - 400; // before the second phrase
    const size_t kick = size_t(gap / 500 * 500 / audio::SoundMap::kStepMs);
    EXPECT_GT(map.peak[kick + 1], 3 * map.peak[kick + 30]) << "a kick stands above its tail";
}

// A line that begins with a hiss too high and soft for the voice band
// starts where the hiss does, if it runs into the voice; a drum's click or
// a hiss that stops before the voice does not move the start, nor does a
// snare or an open hat (noise that bursts and dies away) ringing into the
// voice, however loud; the burst of a "k" just before the vowel does.
// Synthetic: 22050 Hz mono, a steady noise floor, a vowel (a tone) at
// 1100 ms, the key at 1300 ms.
TEST(SoundMap, AHissThatRunsIntoTheVoiceIsWhereTheLineStarts) {
    constexpr int kRate = 22050;
    struct Burst {
        int at = -1;        // ms, or -1: none
        double level = 0;   // of full scale
        double dieAway = 0; // per second
        bool high = false;  // only above 5 kHz (a hat), or broadband (a snare)
    };
    struct Case {
        const char* name;
        int hissFrom, hissTo; // ms; the hiss of sines from 8 to 9.8 kHz
        int clickAt;          // ms; a 6 ms burst of full noise, or -1
        Burst burst;
        int64_t expected; // ms
    } cases[] = {
        {"vowel only", -1, -1, -1, {}, 1100},
        {"hiss into the vowel", 1000, 1100, -1, {}, 1000},
        {"hiss that stops first", 950, 1030, -1, {}, 1100},
        {"click before the vowel", -1, -1, 1040, {}, 1100},
        {"snare 100 ms before", -1, -1, -1, {1000, 0.5, 28, false}, 1100},
        {"open hat 100 ms before", -1, -1, -1, {1000, 0.1, 9, true}, 1100},
        {"a k's burst 40 ms before", -1, -1, -1, {1060, 0.1, 25, true}, 1060},
    };
    for (const Case& c : cases) {
        uint32_t seed = 12345;
        auto noise = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return int(seed >> 16) / 32768.0 - 1.0;
        };
        std::vector<int16_t> audio(size_t(kRate) * 2);
        for (size_t i = 0; i < audio.size(); ++i) {
            const double t = double(i) / kRate, ms = t * 1000;
            double x = 300 * noise();
            if (ms >= c.hissFrom && ms < c.hissTo)
                for (int k = 0; k < 19; ++k)
                    x += 320 * std::sin(2 * M_PI * (8000 + 100 * k) * t + k * 1.7);
            if (c.clickAt >= 0 && ms >= c.clickAt && ms < c.clickAt + 6) x += 8000 * noise();
            if (c.burst.at >= 0 && ms >= c.burst.at) {
                const double since = (ms - c.burst.at) / 1000;
                double n = noise();
                // The difference of two noises: nothing left below a few kHz.
                if (c.burst.high) n = (n - noise()) / 2;
                x += 32767 * c.burst.level * std::exp(-since * c.burst.dieAway) * n;
            }
            if (ms >= 1100 && ms < 1700) x += 8000 * std::sin(2 * M_PI * 500 * t);
            audio[i] = int16_t(std::clamp(x, -32768.0, 32767.0));
        }
        audio::SoundMapBuilder builder(audio::Format{kRate, 1});
        builder.add(audio.data(), audio.size());
        const auto start = audio::voiceStartBefore(builder.map(), 1300);
        ASSERT_TRUE(start) << c.name;
        EXPECT_NEAR(double(*start), double(c.expected), 20) << c.name;
    }
}

// Odd tracks give what can be decoded: 8 kHz mono MPEG-2.5 (the voice band
// ends below its 4 kHz), a digital silence with nothing to snap to, and a
// build stopped halfway (the track changed) keeps what it had.
TEST(SoundMap, OddTracksAndAStoppedBuild) {
    auto low = audio::openMp3(testutil::fixture("mpeg25.mp3"));
    const audio::SoundMap lowMap = audio::buildSoundMap(*low);
    EXPECT_NEAR(lowMap.lengthMs(), low->lengthFrames() * 1000 / 8000, audio::SoundMap::kStepMs);
    for (float db : lowMap.voiceDb)
        ASSERT_TRUE(std::isfinite(db));

    audio::SoundMap silence;
    silence.peak.assign(500, 0);
    silence.voiceDb.assign(500, -100.0f);
    EXPECT_FALSE(audio::voiceStartBefore(silence, 3000));
    EXPECT_FALSE(audio::voiceStartBefore(silence, 0));
    EXPECT_FALSE(audio::voiceStartBefore(silence, 999999)); // past the end

    auto song = audio::openMp3(testutil::fixture("voice_song.mp3"));
    int told = 0;
    const audio::SoundMap cut = audio::buildSoundMap(
        *song, [&] { return told >= 3; }, [&](const audio::SoundMap&) { ++told; });
    EXPECT_EQ(told, 3);
    EXPECT_GT(cut.lengthMs(), 2900);
    EXPECT_LT(cut.lengthMs(), 4500);
}

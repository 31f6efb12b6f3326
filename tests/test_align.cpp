// Lyrics placed on the voice: the build's voice song (spoken phrases over a
// backing with a kick drum; the truth taken from the voice alone), aligned
// by the real engine, through the core and through the command-line tool.
#include "align/aligner.h"
#include "align/aligntool.h"
#include "align/pronounce.h"
#include "id3/id3v2.h"
#include "lyrics/lrc.h"
#include "lyrics/tracklyrics.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::vector<std::string> kPhrases = {"Hello my love",          "Shine on me tonight",
                                           "Every road leads home",  "Dancing in the rain",
                                           "Never let me go",        "Under the silver moon",
                                           "Take my hand again",     "Winter turns to spring",
                                           "Sing it loud and clear", "Forever and a day"};

std::vector<int64_t> truth() {
    std::ifstream in(testutil::fixture("voice_song.truth"));
    std::vector<int64_t> ms;
    for (int64_t v; in >> v;)
        ms.push_back(v);
    return ms;
}

} // namespace

TEST(Align, WordsAsTheSearchTakesThem) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"Hello, my LOVE!", {"hello", "my", "love"}},
        {"Don't stop 'til you're done", {"don't", "stop", "til", "you're", "done"}},
        {"  -- ...  ", {}},
    };
    for (const auto& [line, words] : cases)
        EXPECT_EQ(align::searchWords(line), words) << line;
}

TEST(Align, TheLinesOfTheVoiceSongLandOnTheVoice) {
    const std::vector<int64_t> starts = truth();
    ASSERT_EQ(starts.size(), kPhrases.size());
    align::SpeechSearch search(align::defaultModelFolder(), align::defaultDictionary());
    std::vector<double> seen;
    const auto timings = align::alignLines(
        search, align::trackAt16k(testutil::fixture("voice_song.mp3")), kPhrases, [&](double done) {
            seen.push_back(done);
            return true;
        });
    ASSERT_EQ(timings.size(), kPhrases.size());
    int within = 0;
    for (size_t i = 0; i < timings.size(); ++i) {
        ASSERT_TRUE(timings[i].placed()) << kPhrases[i];
        const int64_t error = timings[i].startMs - starts[i];
        within += std::llabs(error) <= 100;
        EXPECT_LE(std::llabs(error), 300) << kPhrases[i];
        EXPECT_EQ(timings[i].words.size(), align::searchWords(kPhrases[i]).size()) << kPhrases[i];
        EXPECT_GT(timings[i].endMs, timings[i].startMs) << kPhrases[i];
    }
    EXPECT_GE(within, 9);
    // The progress moves forward to the end.
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen.back(), 1.0);

    // Stopped half way: nothing.
    EXPECT_TRUE(align::alignLines(search, align::trackAt16k(testutil::fixture("voice_song.mp3")),
                                  kPhrases, [](double done) { return done < 0.3; })
                    .empty());
}

// The tool with a plain text: one row per sung line, the sheet timed in the
// file (comments and labels kept, untouched), read back with its times.
TEST(Align, TheToolTimesTheFileFromAText) {
    testutil::TempDir dir;
    const std::string mp3 = testutil::copyFixture(dir, "voice_song.mp3", "song.mp3");
    std::string text = "[Verse]\n";
    for (const std::string& p : kPhrases)
        text += p + "\n";
    testutil::writeAll(dir.file("words.txt"), text);
    setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
    std::ostringstream out, err;
    const int status = align::runAlign({mp3, dir.file("words.txt")}, {out, err});
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(status, 0) << err.str();
    std::istringstream rows(out.str());
    std::vector<std::string> lines;
    for (std::string l; std::getline(rows, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), kPhrases.size());
    EXPECT_NE(lines[0].find("\tHello my love"), std::string::npos);
    id3::TJvID3v2 tag;
    const lyrics::TrackLyrics read = lyrics::readLyrics(tag, mp3);
    ASSERT_EQ(read.sheet.size(), kPhrases.size() + 1);
    EXPECT_EQ(read.sheet[0].text, "[Verse]");
    const std::vector<int64_t> starts = truth();
    for (size_t i = 0; i < kPhrases.size(); ++i) {
        EXPECT_NE(read.sheet[i + 1].text.find(kPhrases[i]), std::string::npos);
        EXPECT_LE(std::llabs(read.sheet[i + 1].ms - starts[i]), 300) << kPhrases[i];
        EXPECT_EQ(lyrics::fittingWords(read.sheet[i + 1]).size(),
                  lyrics::lineWords(read.sheet[i + 1].text).size())
            << kPhrases[i];
    }
    // As LRC, each word carries its tag.
    std::ostringstream out2, err2;
    ASSERT_EQ(
        align::runAlign({mp3, dir.file("words.txt"), "--lrc", dir.file("out.lrc")}, {out2, err2}),
        0)
        << err2.str();
    const std::string lrc = testutil::readAll(dir.file("out.lrc"));
    EXPECT_NE(lrc.find("]<00:"), std::string::npos) << lrc;
    const lyrics::TimedSheet back = lyrics::importLrc(lrc).sheet;
    ASSERT_EQ(back.size(), kPhrases.size() + 1);
    for (size_t i = 0; i < kPhrases.size(); ++i)
        EXPECT_EQ(lyrics::wordTimes(back[i + 1]).size(), lyrics::fittingWords(back[i + 1]).size())
            << back[i + 1].text;
}

// The band song in English, Portuguese, French, German, Spanish and Italian
// (the words of all but English spelled by espeak-ng): two voices over
// drums, bass and chords.
// At the normal level nine lines in ten start within 100 ms of the voice;
// with the band 12 dB louder no line lands more than half a second off
// without being flagged.
TEST(Align, TheBandSongInSixLanguagesAtANormalAndALoudLevel) {
    align::SpeechSearch search(align::defaultModelFolder(), align::defaultDictionary());
    for (const std::string language : {"en", "pt", "fr", "de", "es", "it"}) {
        std::vector<std::string> lines;
        {
            std::ifstream in(testutil::fixture("band_" + language + ".txt"));
            for (std::string l; std::getline(in, l);)
                if (!l.empty()) lines.push_back(l);
        }
        std::vector<int64_t> starts;
        {
            std::ifstream in(testutil::fixture("band_" + language + ".truth"));
            for (int64_t v; in >> v;)
                starts.push_back(v);
        }
        ASSERT_EQ(lines.size(), starts.size());
        for (const bool loud : {false, true}) {
            const std::string file = "band_" + language + (loud ? "-loud" : "") + ".mp3";
            const auto timings = align::alignLines(
                search, align::trackAt16k(testutil::fixture(file)), lines, {}, language);
            ASSERT_EQ(timings.size(), lines.size());
            size_t within = 0;
            for (size_t i = 0; i < lines.size(); ++i) {
                const int64_t error =
                    timings[i].placed() ? timings[i].startMs - starts[i] : 1'000'000;
                within += std::llabs(error) <= 100;
                if (loud && std::llabs(error) > 500) {
                    EXPECT_LT(timings[i].confidence, align::kSureConfidence) << file << lines[i];
                }
            }
            if (!loud) {
                EXPECT_GE(within * 10, lines.size() * 9) << file;
            }
        }
    }
}

// Words no dictionary knows get their sounds from espeak-ng: IPA mapped onto
// the model's phones, and a made-up word placed between known ones.
TEST(Align, WordsNoDictionaryKnowsAreSpelledByEspeak) {
    const std::vector<std::pair<std::string, std::string>> ipa = {
        {"kˌoɾasˈɐ̃ʊ̃", "K OW R AA S AH UH"},
        {"zˈoːɹblæks", "Z OW R B L AE K S"},
        {"tʃ dʒ θ ð ŋ", "CH JH TH DH NG"},
        {"", ""},
    };

    for (const auto& [from, to] : ipa)
        EXPECT_EQ(align::phonesFromIpa(from), to) << from;
    EXPECT_FALSE(align::modelPhones("zorblax", "en").empty());

    testutil::TempDir dir;
    const std::string wav = dir.file("said.wav");
    ASSERT_EQ(std::system(("espeak-ng -w '" + wav + "' 'Hello zorblax, my friend'").c_str()), 0);
    const std::string bytes = testutil::readAll(wav);
    ASSERT_GT(bytes.size(), 44u);
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    int32_t rate = 0;
    std::memcpy(&rate, bytes.data() + 24, 4);
    align::SpeechSearch search(align::defaultModelFolder(), align::defaultDictionary());
    ASSERT_FALSE(search.knows("zorblax"));
    const auto timings =
        align::alignLines(search, align::resampleTo16k(samples.data(), samples.size(), rate),
                          {"Hello zorblax, my friend"});
    ASSERT_EQ(timings.size(), 1u);
    ASSERT_TRUE(timings[0].placed());
    ASSERT_EQ(timings[0].words.size(), 4u);
    EXPECT_EQ(timings[0].words[1].word, "zorblax");
    EXPECT_LT(timings[0].words[0].endMs, timings[0].words[1].startMs + 1);
}

// Rough taps refined: every line of the band song tapped 0.3 s late (and,
// in another take, most of a second early) is moved back onto the voice; a
// second late, a tap is moved there or kept as it was, never elsewhere.
TEST(Align, RoughTimesAreMovedOntoTheVoice) {
    std::vector<std::string> lines;
    {
        std::ifstream in(testutil::fixture("band_en.txt"));
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) lines.push_back(l);
    }
    std::vector<int64_t> starts;
    {
        std::ifstream in(testutil::fixture("band_en.truth"));
        for (int64_t v; in >> v;)
            starts.push_back(v);
    }
    align::SpeechSearch search(align::defaultModelFolder(), align::defaultDictionary());
    const auto audio = align::trackAt16k(testutil::fixture("band_en.mp3"));
    for (const int64_t offset : {300, -800, 1000}) {
        std::vector<int64_t> rough;
        for (const int64_t s : starts)
            rough.push_back(s + offset);
        const auto timings = align::refineLines(search, audio, lines, rough);
        ASSERT_EQ(timings.size(), lines.size());
        size_t within = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const bool onVoice = std::llabs(timings[i].startMs - starts[i]) <= 100;
            within += onVoice;
            // Never thrown away: moved closer to the voice, or kept as
            // tapped and flagged.
            EXPECT_TRUE(std::llabs(timings[i].startMs - starts[i]) < std::llabs(offset) ||
                        (timings[i].startMs == rough[i] && timings[i].confidence == 0))
                << "taps " << offset << " ms off, line " << i << " at " << timings[i].startMs;
        }
        // Taps the usual few tenths late, or early, are moved; a tap a
        // second late is moved only where the voice plainly begins there.
        if (offset != 1000) {
            EXPECT_GE(within * 10, lines.size() * 9) << "taps " << offset << " ms off";
        }
    }
}

// A line typed but never sung is left unplaced and the others still land;
// a track with no voice at all places nothing.
TEST(Align, LinesNobodySingsAreLeftUnplaced) {
    std::vector<std::string> lines;
    {
        std::ifstream in(testutil::fixture("band_en.txt"));
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) lines.push_back(l);
    }
    std::vector<int64_t> starts;
    {
        std::ifstream in(testutil::fixture("band_en.truth"));
        for (int64_t v; in >> v;)
            starts.push_back(v);
    }
    std::vector<std::string> withSolo = lines;
    withSolo.insert(withSolo.begin() + 5, "Here comes a guitar solo that nobody sings");
    align::SpeechSearch search(align::defaultModelFolder(), align::defaultDictionary());
    const auto timings =
        align::alignLines(search, align::trackAt16k(testutil::fixture("band_en.mp3")), withSolo);
    ASSERT_EQ(timings.size(), withSolo.size());
    EXPECT_FALSE(timings[5].placed() && timings[5].confidence >= align::kSureConfidence);
    size_t within = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& t = timings[i < 5 ? i : i + 1];
        within += t.placed() && std::llabs(t.startMs - starts[i]) <= 100;
    }
    EXPECT_GE(within * 10, lines.size() * 9);

    // The cbr fixture is a tone: no voice in it, and no line gets a time.
    const auto none =
        align::alignLines(search, align::trackAt16k(testutil::fixture("cbr.mp3")), lines);
    ASSERT_EQ(none.size(), lines.size());
    for (const auto& t : none)
        EXPECT_FALSE(t.placed());
}

// align --all: every MP3 below a folder with words beside it (.txt) or
// untimed lyrics of its own is timed; one already timed is left alone, and
// a file that cannot be read fails the batch.
TEST(Align, TheToolTimesAFolder) {
    testutil::TempDir dir;
    std::filesystem::create_directories(dir.file("sub"));
    const std::string withText = testutil::copyFixture(dir, "voice_song.mp3", "sub/a.mp3");
    const std::string ownLyrics = testutil::copyFixture(dir, "voice_song.mp3", "b.mp3");
    const std::string timed = testutil::copyFixture(dir, "voice_song.mp3", "c.mp3");
    std::string text;
    for (const std::string& p : kPhrases)
        text += p + "\n";
    testutil::writeAll(dir.file("sub/a.txt"), text);
    id3::TJvID3v2 tag;
    lyrics::writeLyrics(tag, ownLyrics, lyrics::plainSheet(kPhrases), false);
    lyrics::writeLyrics(tag, timed, {{"00:01 = Hello my love", 1000}}, false);
    const std::string timedBefore = testutil::readAll(timed);
    setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
    std::ostringstream out, err;
    const int status = align::runAlign({"--all", dir.path()}, {out, err});
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_NE(out.str().find("# " + ownLyrics), std::string::npos);
    EXPECT_NE(out.str().find("# " + withText), std::string::npos);
    EXPECT_EQ(out.str().find("# " + timed), std::string::npos);
    EXPECT_TRUE(testutil::readAll(timed) == timedBefore);
    for (const std::string& mp3 : {withText, ownLyrics}) {
        const lyrics::TrackLyrics read = lyrics::readLyrics(tag, mp3);
        ASSERT_EQ(read.sheet.size(), kPhrases.size()) << mp3;
        EXPECT_GE(lyrics::lineTime(read.sheet[0]), 0) << mp3;
    }
    // A file named .mp3 that holds no audio fails the batch.
    testutil::writeAll(dir.file("broken.mp3"), "not audio");
    testutil::writeAll(dir.file("broken.txt"), "Hello my love\n");
    std::ostringstream out2, err2;
    EXPECT_EQ(align::runAlign({"--all", dir.path()}, {out2, err2}), 1);
    EXPECT_NE(err2.str().find("broken.mp3"), std::string::npos);
    unsetenv("XDG_CACHE_HOME");
}

// The audio as the model hears it, made a piece at a time: pieces of any
// size give the samples one buffer gives, a tone keeps its pitch, and a
// track past the memory bound lies in an unlinked file that reads back the
// same and leaves nothing behind.
TEST(Align, TrackAudioComesInPiecesAndLongTracksGoToAFile) {
    std::vector<int16_t> tone(44100 * 2);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * double(i) / 44100));
    const std::vector<int16_t> whole = align::resampleTo16k(tone.data(), tone.size(), 44100);
    EXPECT_EQ(whole.size(), tone.size() * 16000 / 44100);
    std::vector<int16_t> pieced;
    align::Resampler r(44100,
                       [&](const int16_t* s, size_t n) { pieced.insert(pieced.end(), s, s + n); });
    for (size_t at = 0, step = 1; at < tone.size(); at += step, step = step * 7 % 4001 + 1)
        r.push(tone.data() + at, std::min(step, tone.size() - at));
    r.finish();
    EXPECT_EQ(pieced, whole);
    int crossings = 0;
    for (size_t i = 1; i < whole.size(); ++i)
        crossings += (whole[i - 1] < 0) != (whole[i] < 0);
    EXPECT_NEAR(crossings, 2 * 440 * 2, 4); // two seconds of 440 Hz

    testutil::TempDir dir;
    setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
    const std::string mp3 = testutil::fixture("band_en.mp3");
    const align::TrackAudio memory = align::trackAt16k(mp3);
    const align::TrackAudio file = align::trackAt16k(mp3, {}, 1000);
    EXPECT_FALSE(memory.spilled());
    EXPECT_TRUE(file.spilled());
    ASSERT_EQ(file.size(), memory.size());
    EXPECT_EQ(file.read(0, file.size()), memory.read(0, memory.size()));
    EXPECT_EQ(file.read(123457, 999), memory.read(123457, 999));
    EXPECT_EQ(file.read(file.size() - 10, 100).size(), 10u);
    EXPECT_TRUE(file.read(file.size(), 100).empty());
    // Stopped while decoding: nothing.
    EXPECT_EQ(align::trackAt16k(
                  mp3, [](double done) { return done < 0.3; }, 1000)
                  .size(),
              0u);
    unsetenv("XDG_CACHE_HOME");
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("cache/cantolux"), ec) || ec) << ec.message();
}

// A long track's first pass a piece at a time: the band song four times
// over, searched in pieces shorter than one time through, still places
// nine lines in ten within 100 ms of the voice.
TEST(Align, ALongTrackIsSearchedAPieceAtATime) {
    const align::TrackAudio once = align::trackAt16k(testutil::fixture("band_en.mp3"));
    std::vector<int16_t> four;
    const std::vector<int16_t> samples = once.read(0, once.size());
    for (int k = 0; k < 4; ++k)
        four.insert(four.end(), samples.begin(), samples.end());
    std::vector<std::string> lines, one;
    {
        std::ifstream in(testutil::fixture("band_en.txt"));
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) one.push_back(l);
    }
    std::vector<int64_t> starts;
    {
        std::ifstream in(testutil::fixture("band_en.truth"));
        std::vector<int64_t> t;
        for (int64_t v; in >> v;)
            t.push_back(v);
        for (int k = 0; k < 4; ++k)
            for (const int64_t v : t)
                starts.push_back(v + once.lengthMs() * k);
    }
    for (int k = 0; k < 4; ++k)
        lines.insert(lines.end(), one.begin(), one.end());
    align::SpeechSearch search(align::defaultModelFolder(), align::defaultDictionary());
    std::vector<double> shares;
    const auto timings = align::alignLines(
        search, align::TrackAudio(four), lines,
        [&](double done) {
            shares.push_back(done);
            return true;
        },
        "en", align::Pieces{60'000, 50'000});
    ASSERT_EQ(timings.size(), lines.size());
    int within = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        within += timings[i].placed() && std::llabs(timings[i].startMs - starts[i]) <= 100;
    EXPECT_GE(within, int(lines.size()) * 9 / 10);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_GT(shares.size(), 20u);
}

namespace {
// A WAV file's 16-bit samples and rate (the first "data" chunk).
std::vector<int16_t> wavSamples(const std::string& bytes, int& rate) {
    rate = 0;
    if (bytes.size() < 44) return {};
    std::memcpy(&rate, bytes.data() + 24, 4);
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            const size_t n = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            std::vector<int16_t> out(n);
            std::memcpy(out.data(), bytes.data() + at + 8, n * 2);
            return out;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}
} // namespace

// Every language the lyrics can be timed in, spoken by espeak-ng line by
// line with digital silence (exact zeros) between the lines: the lines land
// on their voice, the truth taken from the voice itself (its first sample
// above the floor). Without the engine's dither every line but one in
// Portuguese, Spanish, French and German was lost after an English song.
TEST(Align, SixLanguagesWithSilenceBetweenTheLines) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> songs = {
        {"en",
         {"The morning light is calling", "We walk along the river", "Hold on to me tonight",
          "The stars will guide us home"}},
        {"pt",
         {"O vento leva a saudade", "Caminho sozinho na rua", "Teu sorriso ilumina o mar",
          "Amanhã eu volto para casa"}},
        {"es",
         {"La luna brilla en el cielo", "Camino solo por la ciudad", "Tu voz me lleva a casa",
          "Mañana vuelvo a cantar"}},
        {"fr",
         {"La lumière danse sur la mer", "Je marche seul dans la ville",
          "Ta voix me ramène chez moi", "Demain je chanterai encore"}},
        {"de",
         {"Das Licht tanzt auf dem Wasser", "Ich gehe allein durch die Stadt",
          "Deine Stimme bringt mich heim", "Morgen singe ich wieder"}},
        {"it",
         {"La luce danza sul mare", "Cammino da solo in città", "La tua voce mi riporta a casa",
          "Domani canterò ancora"}},
    };
    align::SpeechSearch search(align::defaultModelFolder(), align::defaultDictionary());
    testutil::TempDir dir;
    for (const auto& [language, lines] : songs) {
        std::vector<int16_t> track;
        std::vector<int64_t> starts;
        int rate = 0;
        for (const std::string& line : lines) {
            const std::string wav = dir.file(language + ".wav");
            ASSERT_EQ(
                std::system(
                    ("espeak-ng -v " + language + " -w '" + wav + "' '" + line + "'").c_str()),
                0);
            const std::vector<int16_t> said = wavSamples(testutil::readAll(wav), rate);
            ASSERT_FALSE(said.empty());
            track.insert(track.end(), size_t(rate) * 3 / 2, 0); // 1.5 s of nothing at all
            const auto voice = std::find_if(said.begin(), said.end(),
                                            [](int16_t s) { return std::abs(int(s)) > 300; });
            starts.push_back(int64_t(track.size() + size_t(voice - said.begin())) * 1000 / rate);
            track.insert(track.end(), said.begin(), said.end());
        }
        track.insert(track.end(), size_t(rate), 0);
        const auto timings = align::alignLines(
            search, align::resampleTo16k(track.data(), track.size(), rate), lines, {}, language);
        ASSERT_EQ(timings.size(), lines.size());
        int within = 0, sureElsewhere = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            within += timings[i].placed() && std::llabs(timings[i].startMs - starts[i]) <= 100;
            sureElsewhere += timings[i].confidence >= align::kSureConfidence &&
                             std::llabs(timings[i].startMs - starts[i]) > 300;
        }
        // As measured: every line within 100 ms but one English line. The
        // French and German lines the song's search cannot place whole are
        // found in the gaps the others leave (and flagged).
        const int least = 3;
        EXPECT_GE(within, least) << language;
        EXPECT_LE(sureElsewhere, 1) << language;
    }
}


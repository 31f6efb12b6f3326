/*
 * Measures how far computed lyric times lie from the known times of a folder of songs. load pairs
 * each text line with its true start and word times, and measure runs the songs through plain
 * alignment, alignment helped by some taps, refinement of taps, and a snap to the start of the
 * voice. The tallies add up the errors over the songs. The taps are simulated by lateTaps, which
 * gives the same ones on each run.
 */
#include "realsongs.h"

#include "audio/soundmap.h"
#include "lyrics/timeline.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace realsongs {
namespace {

// Reads the first cells of each row as numbers and ignores further ones. Shorter rows are dropped:
// with 3 columns, "1.2,1.5,nan,x" gives 1.2, 1.5 and NAN, while "1.2,1.5," has no third cell and
// is left out. A file that can't be opened gives no rows.
std::vector<std::vector<double>> csv(const std::string& path, size_t columns) {
    std::vector<std::vector<double>> rows;
    std::ifstream in(path);
    std::string row;
    std::getline(in, row); // the header
    while (std::getline(in, row)) {
        std::vector<double> values;
        std::stringstream s(row);
        for (std::string cell; values.size() < columns && std::getline(s, cell, ',');)
            values.push_back(cell == "nan" ? NAN : std::atof(cell.c_str()));
        if (values.size() == columns) rows.push_back(values);
    }
    return rows;
}

// A name not listed here falls back to "en", as English itself does.
std::string languageCode(const std::string& language) {
    if (language == "French") return "fr";
    if (language == "Spanish") return "es";
    if (language == "German") return "de";
    if (language == "Portuguese") return "pt";
    if (language == "Italian") return "it";
    return "en";
}

// Rounds to the nearest millisecond instead of cutting off: 1.0006 s becomes 1001.
int64_t ms(double seconds) {
    return std::llround(seconds * 1000);
}

} // namespace

// A non-empty environment variable wins over the built-in default. The result is empty when
// neither names an existing folder.
std::string folder() {
    std::string f;
    if (const char* env = std::getenv("CANTOLUX_SONGS"); env && *env) f = env;
#ifdef CANTOLUX_SONGS_DEFAULT
    else
        f = CANTOLUX_SONGS_DEFAULT;
#endif
    std::error_code ec;
    return !f.empty() && std::filesystem::is_directory(f, ec) ? f : std::string();
}

std::vector<Song> load(const std::string& folder) {
    std::vector<Song> songs;
    std::ifstream list(folder + "/songs.csv");
    std::string row;
    std::getline(list, row);
    while (std::getline(list, row)) {
        std::vector<std::string> cells;
        std::stringstream s(row);
        for (std::string cell; std::getline(s, cell, ',');)
            cells.push_back(cell);
        // The seventh cell, the language, is the last one used.
        if (cells.size() < 7) continue;
        Song song;
        song.mp3 = folder + "/" + cells[1];
        song.name = std::filesystem::path(cells[1]).stem().string();
        song.language = languageCode(cells[6]);
        const std::string base = folder + "/" + song.name;
        std::ifstream text(base + ".txt");
        // Blank lines are left out so that line i of the text matches row i of the line times.
        for (std::string line; std::getline(text, line);)
            if (line.find_first_not_of(" \t\r") != std::string::npos) song.lines.push_back(line);
        const auto lines = csv(base + ".lines.csv", 2);
        const auto words = csv(base + ".words.csv", 3);
        // Later code indexes lineStartMs by line without a check, so a song whose counts differ is
        // left out.
        if (lines.size() != song.lines.size() || !std::filesystem::exists(song.mp3)) continue;
        for (const auto& l : lines)
            song.lineStartMs.push_back(ms(l[0]));
        song.wordMs.resize(song.lines.size());
        size_t line = 0;
        // A number in the third column marks the last word of a line. Third cells of nan, nan,
        // 5.2, nan, 6.0 put three words in the first line and two in the second; the word is
        // stored before the line moves on.
        for (const auto& w : words) {
            if (line >= song.lines.size()) break;
            song.wordMs[line].push_back(ms(w[0]));
            if (!std::isnan(w[2])) ++line;
        }
        songs.push_back(std::move(song));
    }
    return songs;
}

// Gives a tap 150 to lateMs after the true start, both included, or -1 for a line not tapped.
// lateMs must be at least 150: at 149 the modulo would divide by zero. A limit of 300 leaves 151
// possible delays.
std::vector<int64_t> lateTaps(const Song& song, const std::vector<bool>& tapped, int64_t lateMs) {
    std::vector<int64_t> taps(song.lines.size(), -1);
    // A small generator of our own: the same taps on every machine.
    uint32_t state = 2463534242u ^ uint32_t(song.lines.size() * 2654435761u);
    for (size_t i = 0; i < taps.size(); ++i) {
        // The state advances for untapped lines too, so a line's delay doesn't depend on which
        // others are tapped.
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        if (i < tapped.size() && tapped[i])
            taps[i] = song.lineStartMs[i] + 150 + int64_t(state % uint32_t(lateMs - 150 + 1));
    }
    return taps;
}

// Lines marked in skip are not counted at all, so a line given a tap doesn't improve the figures
// of the others.
void Tally::addAligned(const Song& song, const std::vector<align::LineTiming>& timings,
                       const std::vector<bool>& skip) {
    for (size_t i = 0; i < song.lines.size(); ++i) {
        if (i < skip.size() && skip[i]) continue;
        const align::LineTiming t = i < timings.size() ? timings[i] : align::LineTiming{};
        // -1 marks an unplaced line: it counts in lines but in neither range. A start 400 ms off
        // is within 1 s but not within 300 ms.
        const int64_t error = t.placed() ? std::llabs(t.startMs - song.lineStartMs[i]) : -1;
        ++lines;
        within1s += error >= 0 && error <= 1000;
        within300 += error >= 0 && error <= 300;
        // okButOff counts the lines the aligner was sure of and still put more than a second away.
        if (t.placed() && t.confidence >= align::kSureConfidence) {
            ++ok;
            okButOff += error > 1000;
        }
        // Words as the sheet counts them, between blanks; a word with no
        // time of its own is shown from the last time before it.
        const std::vector<int64_t> times =
            t.placed() ? lyrics::wordTimes(align::placedLine(lyrics::sungWords(song.lines[i]), t))
                       : std::vector<int64_t>{};
        // Words before the first timed one are measured from the line's start.
        int64_t shown = t.placed() ? t.startMs : -1;
        for (size_t w = 0; w < song.wordMs[i].size(); ++w) {
            if (w < times.size() && times[w] >= 0) shown = times[w];
            ++words;
            // A borrowed time adds to the error sum but can't count as within 300 ms. Times 1000
            // and -1 against true 1100 and 1200 add 0.1 and 0.2 s, and one word within range.
            const bool timed = w < times.size() && times[w] >= 0;
            // An unplaced line's words count as a minute off.
            const double e = shown >= 0 ? std::fabs(double(shown - song.wordMs[i][w])) / 1000 : 60;
            wordErrorSum += e;
            wordsWithin300 += timed && e <= 0.3;
        }
    }
}

// A moved tap is worse when its error exceeds the raw tap's by more than worseByMs. With truth
// 10000, tap 10400 and result 9500, the errors are 400 and 500: worse at a margin of 0, not at
// 500.
void TapTally::add(int64_t truthMs, int64_t tapMs, int64_t movedMs, int64_t worseByMs) {
    ++taps;
    const int64_t error = std::llabs(movedMs - truthMs);
    within300 += error <= 300;
    within40 += error <= 40;
    worse += error > std::llabs(tapMs - truthMs) + worseByMs;
}

Figures measure(const std::vector<Song>& songs, align::SpeechSearch& search, std::FILE* detail) {
    Figures f;
    double cpu = 0, minutes = 0;
    for (const Song& song : songs) {
        // Processor time covers reading the audio and the plain alignment; the passes further down
        // are not in it.
        const std::clock_t cpu0 = std::clock();
        const align::TrackAudio audio = align::trackAt16k(song.mp3);
        const auto timings = align::alignLines(search, audio, song.lines, {}, song.language);
        cpu += double(std::clock() - cpu0) / CLOCKS_PER_SEC;
        minutes += double(audio.lengthMs()) / 60'000;
        f.plain.addAligned(song, timings);

        std::vector<bool> everyFourth(song.lines.size());
        for (size_t i = 0; i < everyFourth.size(); i += 4)
            everyFourth[i] = true;
        const auto anchors = align::alignLines(search, audio, song.lines, {}, song.language, {},
                                               lateTaps(song, everyFourth));
        f.anchored.addAligned(song, anchors, everyFourth);

        const std::vector<int64_t> taps =
            lateTaps(song, std::vector<bool>(song.lines.size(), true));
        const auto refined = align::refineLines(search, audio, song.lines, taps, {}, song.language);
        // A line that wasn't placed keeps its tap, so it counts with the tap's own error and not
        // as worse.
        for (size_t i = 0; i < taps.size(); ++i)
            f.refined.add(song.lineStartMs[i], taps[i],
                          i < refined.size() && refined[i].placed() ? refined[i].startMs : taps[i],
                          500);

        const audio::SoundMap map = audio::buildSoundMap(*audio::openMp3ForAnalysis(song.mp3));
        const std::vector<int64_t> snapTaps =
            lateTaps(song, std::vector<bool>(song.lines.size(), true), 300);
        // Where no voice start is found the tap stands. The margin is 0 here, so a snap that adds
        // even 1 ms of error counts as worse.
        for (size_t i = 0; i < snapTaps.size(); ++i)
            f.snapped.add(song.lineStartMs[i], snapTaps[i],
                          audio::voiceStartBefore(map, snapTaps[i]).value_or(snapTaps[i]), 0);
        if (detail) {
            // f.plain runs on over the songs, so this song's own line needs a separate tally.
            Tally one;
            one.addAligned(song, timings);
            std::fprintf(detail, "%s: %d lines, within 1 s %d, within 0.3 s %d, ok %d (off %d)\n",
                         song.name.c_str(), one.lines, one.within1s, one.within300, one.ok,
                         one.okButOff);
            // The columns are the true start, the plain start and confidence, then the anchored
            // start and confidence. A star marks a tapped line.
            for (size_t i = 0; i < song.lines.size(); ++i)
                std::fprintf(detail, "  %8lld %8lld %3d %8lld %3d%s %s\n",
                             static_cast<long long>(song.lineStartMs[i]),
                             static_cast<long long>(timings.at(i).startMs), timings[i].confidence,
                             static_cast<long long>(anchors.at(i).startMs),
                             anchors.at(i).confidence, everyFourth[i] ? "*" : " ",
                             song.lines[i].c_str());
        }
    }
    // Processor seconds per minute of audio: 30 s for 4 minutes gives 7.5. With no audio it is 0
    // instead of a division by zero.
    f.cpuPerMinute = minutes > 0 ? cpu / minutes : 0;
    return f;
}

} // namespace realsongs

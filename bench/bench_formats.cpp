// Figures for the format readers and the tag writer, one "name: value unit"
// line each.
#include "id3/id3v2.h"
#include "lyrics/lrc.h"
#include "lyrics/lyricindex.h"
#include "mpeg/fileinfo.h"
#include "platform/profile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// MPEG-1 Layer III frames at 128 kbit/s, 44.1 kHz: 417 bytes each.
std::string frames(size_t bytes) {
    std::string frame = std::string("\xFF\xFB\x90\x00", 4) + std::string(413, '\x11');
    std::string s;
    s.reserve(bytes + frame.size());
    while (s.size() < bytes)
        s += frame;
    s.resize(bytes);
    return s;
}

std::string tagOfSize(size_t area) {
    if (area == 0) return {};
    std::string t = "ID3";
    t += std::string("\3\0\0", 3);
    uint32_t size = static_cast<uint32_t>(area - 10);
    t += char((size >> 21) & 0x7F);
    t += char((size >> 14) & 0x7F);
    t += char((size >> 7) & 0x7F);
    t += char(size & 0x7F);
    t.resize(area, '\0');
    return t;
}

void write(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

uint64_t bytesWrittenByUs() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return 0;
}

void fileInfoFigures(const fs::path& dir) {
    const std::string audio = frames(20000);
    struct {
        const char* name;
        size_t tag;
    } cases[] = {{"fileinfo_us_per_file_notag", 0},
                 {"fileinfo_us_per_file_64k", 64 * 1024},
                 {"fileinfo_us_per_file_300k_cover", 300 * 1024},
                 {"fileinfo_us_per_file_1m", 1024 * 1024}};
    for (const auto& c : cases) {
        fs::path sub = dir / c.name;
        fs::create_directories(sub);
        std::string content = tagOfSize(c.tag) + audio;
        std::vector<std::string> paths;
        for (int i = 0; i < 1000; ++i) {
            paths.push_back((sub / (std::to_string(i) + ".mp3")).string());
            write(paths.back(), content);
        }
        TMPEGAudioInfo info{};
        for (const auto& p : paths) // warm the cache
            TFileInfo(p).ReadInfo(info);
        auto start = Clock::now();
        int found = 0;
        for (const auto& p : paths) {
            TFileInfo(p).ReadInfo(info);
            found += info.BitRate == 128;
        }
        double us = msSince(start) * 1000.0 / paths.size();
        if (found != 1000) std::fprintf(stderr, "%s: only %d headers found\n", c.name, found);
        std::printf("%s: %.1f us\n", c.name, us);
        fs::remove_all(sub);
    }
}

void iniFigure(const fs::path& dir) {
    std::string path = (dir / "sheet.ini").string();
    std::string sheet = "[letra_musica]\r\n";
    for (int i = 0; i < 200; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%02d:%02d = line number %d of the song\r\n", i / 60,
                      i % 60, i);
        sheet += line;
    }
    write(path, sheet);
    const int lookups = 200000;
    size_t hits = 0;
    auto start = Clock::now();
    for (int i = 0; i < lookups; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "%02d:%02d", (i % 240) / 60, (i % 240) % 60);
        hits += !profile::readString(path, "letra_musica", key, "").empty();
    }
    std::printf("ini_lookup_us: %.2f us\n", msSince(start) * 1000.0 / lookups);
    if (hits == 0) std::fprintf(stderr, "ini lookups found nothing\n");
}

void saveLyrics(const std::string& path, const std::string& sheet) {
    id3::TJvID3v2 t;
    t.setFileName(path);
    t.setActive(true);
    t.DropEmptyFrames();
    t.FindOrAddFrame<id3::TJvID3ContentFrame>(id3::fiUnsyncedLyrics).Text = sheet;
    t.setVersion(id3::ive2_3);
    t.SaveTag();
}

void tagSaveFigures(const fs::path& dir) {
    const std::string big = (dir / "big.mp3").string();
    write(big, tagOfSize(8192) + frames(100u << 20));
    saveLyrics(big, std::string(3000, 'a'));

    uint64_t before = bytesWrittenByUs();
    auto start = Clock::now();
    saveLyrics(big, "00:01 = fits in the padding");
    double fitMs = msSince(start);
    uint64_t written = bytesWrittenByUs() - before;
    std::printf("tag_save_fit_bytes_written: %llu bytes\n", (unsigned long long)written);
    std::printf("tag_save_fit_ms: %.2f ms\n", fitMs);

    // Growing the tag area against a plain copy of the same file, made
    // durable like our rewrite; each round on a fresh file with room for 3000
    // bytes of lyrics, the median of five rounds.
    std::vector<double> ratios;
    const std::string copy = (dir / "copy.mp3").string();
    for (int round = 0; round < 5; ++round) {
        write(big, tagOfSize(8192) + frames(100u << 20));
        int bigFd = ::open(big.c_str(), O_RDONLY); // neither side pays for writing it
        fsync(bigFd);
        ::close(bigFd);
        start = Clock::now();
        fs::copy_file(big, copy, fs::copy_options::overwrite_existing);
        int fd = ::open(copy.c_str(), O_RDONLY);
        fsync(fd);
        ::close(fd);
        double copyMs = msSince(start);
        fs::remove(copy);
        start = Clock::now();
        saveLyrics(big, std::string(20000, 'b')); // cannot fit: the tag area grows
        double growMs = msSince(start);
        ratios.push_back(growMs / copyMs);
        std::fprintf(stderr, "(grow %.1f ms, copy %.1f ms)\n", growMs, copyMs);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("tag_save_grow_vs_copy: %.2f ratio\n", ratios[ratios.size() / 2]);
}

} // namespace

// One 100 ms lookup of the lyric display in a 5,000-line sheet.
void lyricLookupFigure(const fs::path& dir) {
    std::vector<std::string> sheet;
    for (int i = 0; i < 5000; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%02d:%02d = line %d of a long song", i / 60 % 60, i % 60,
                      i);
        sheet.push_back(line);
    }
    auto index = lyrics::LyricIndex::write((dir / "song.ini").string(), sheet);
    std::vector<double> us;
    size_t shown = 0;
    for (int round = 0; round < 20; ++round) {
        auto t0 = Clock::now();
        for (int s = 0; s < 3600; ++s) {
            char clock[8];
            std::snprintf(clock, sizeof clock, "%02d:%02d", s / 60, s % 60);
            shown += index.lookup(clock).kind == lyrics::Display::Show;
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / 3600);
    }
    std::sort(us.begin(), us.end());
    if (shown == 0) std::fprintf(stderr, "no line was found\n");
    std::printf("lyric_lookup_us: %.2f us\n", us[us.size() / 2]);
}

// Importing a megabyte of LRC text.
void lrcImportFigure() {
    std::string lrc = "[ar:Artist]\n[ti:Title]\n[offset:+250]\n";
    for (int i = 0; lrc.size() < (1 << 20); ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "[%02d:%02d.%02d]line %d <%02d:%02d.50>of the song\n",
                      i / 60 % 100, i % 60, i % 100, i, i / 60 % 100, i % 60);
        lrc += line;
    }
    std::vector<double> ms;
    size_t lines = 0;
    for (int run = 0; run < 5; ++run) {
        auto t0 = Clock::now();
        lines += lyrics::importLrc(lrc).sheet.size();
        ms.push_back(msSince(t0));
    }
    std::sort(ms.begin(), ms.end());
    if (lines == 0) std::fprintf(stderr, "no line imported\n");
    std::printf("lrc_import_ms_per_mb: %.1f ms\n", ms[ms.size() / 2] * (1 << 20) / lrc.size());
}

int main() {
    fs::path dir = fs::temp_directory_path() / ("cantolux-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fileInfoFigures(dir);
    iniFigure(dir);
    lyricLookupFigure(dir);
    lrcImportFigure();
    tagSaveFigures(dir);
    fs::remove_all(dir);
    return 0;
}

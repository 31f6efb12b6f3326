// Figures for the format readers and the tag writer, one "name: value unit"
// line each.
#include "id3/id3v2.h"
#include "lyrics/lrc.h"
#include "lyrics/lyricstool.h"
#include "lyrics/timeline.h"
#include "mpeg/fileinfo.h"
#include "platform/profile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Fractional milliseconds on the steady clock, so a change of the system time during a run cannot
// distort a figure.
double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// MPEG-1 Layer III frames at 128 kbit/s, 44.1 kHz: 417 bytes each.
std::string frames(size_t bytes) {
    // The explicit length 4 keeps the header's final zero byte, which a plain C string would drop.
    // At this rate 144 * 128000 / 44100 gives 417 whole bytes: 4 of header and 413 of filler,
    // whose 0x11 bytes cannot be mistaken for a frame sync.
    std::string frame = std::string("\xFF\xFB\x90\x00", 4) + std::string(413, '\x11');
    std::string s;
    s.reserve(bytes + frame.size());
    while (s.size() < bytes)
        s += frame;
    // Cuts the last frame to hit the size exactly: for 20000 bytes, 48 frames make 20016 and the
    // last one loses 16.
    s.resize(bytes);
    return s;
}

// An ID3v2.3 tag with no frames, only padding, taking `area` bytes with its 10-byte header. `area`
// is 0 for no tag or at least 10: a smaller value would wrap the subtraction below.
std::string tagOfSize(size_t area) {
    if (area == 0) return {};
    std::string t = "ID3";
    t += std::string("\3\0\0", 3);
    // The size field leaves out the header and holds 7 bits per byte, high byte first. For an area
    // of 8192 it is 8182 = 63 * 128 + 118, stored as 00 00 3F 76.
    uint32_t size = static_cast<uint32_t>(area - 10);
    t += char((size >> 21) & 0x7F);
    t += char((size >> 14) & 0x7F);
    t += char((size >> 7) & 0x7F);
    t += char(size & 0x7F);
    t.resize(area, '\0');
    return t;
}

// The temporary stream closes at the end of the statement, so the data has reached the kernel on
// return, though not necessarily the disk; callers that need it there call fsync themselves.
void write(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// The kernel's running total of bytes this process passed to write calls, whether or not they
// reached the disk. It only grows, so a caller takes the difference of two readings. Gives 0 where
// /proc/self/io cannot be read.
uint64_t bytesWrittenByUs() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return 0;
}

// Times reading the headers of 1000 identical files for each tag size, to show how the cost
// depends on the tag that stands before the audio.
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
            // The generated frames are 128 kbit/s, so any other value means the reader missed the
            // audio behind the tag.
            found += info.BitRate == 128;
        }
        // Total milliseconds to microseconds per file: 50 ms for the 1000 files is 50 us each.
        double us = msSince(start) * 1000.0 / paths.size();
        if (found != 1000) std::fprintf(stderr, "%s: only %d headers found\n", c.name, found);
        std::printf("%s: %.1f us\n", c.name, us);
        // The largest case takes over 1 GB, so each folder goes before the next is filled.
        fs::remove_all(sub);
    }
}

// Each lookup is a separate readString call on the path, so the figure includes whatever the
// reader does per call to reach the file.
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
        // Keys cycle through 240 seconds while the sheet has 200, so both hits and misses are
        // timed: i = 65 asks for 01:05, which exists, and i = 230 for 03:50, which does not.
        std::snprintf(key, sizeof key, "%02d:%02d", (i % 240) / 60, (i % 240) % 60);
        hits += !profile::readString(path, "letra_musica", key, "").empty();
    }
    std::printf("ini_lookup_us: %.2f us\n", msSince(start) * 1000.0 / lookups);
    if (hits == 0) std::fprintf(stderr, "ini lookups found nothing\n");
}

// One complete save, from opening the tag to writing it. The text goes into the existing lyrics
// frame if there is one, so repeated saves replace the lyrics instead of piling up frames.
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
    // Untimed: it puts 3000 bytes of lyrics in the 8192-byte area, so the measured save below
    // replaces an existing frame with a shorter one.
    saveLyrics(big, std::string(3000, 'a'));

    uint64_t before = bytesWrittenByUs();
    auto start = Clock::now();
    saveLyrics(big, "00:01 = fits in the padding");
    // Taken before the second reading of the counter, so that reading is not part of the time.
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
        // Written anew each round because the last save left a larger tag area, in which the 20000
        // bytes might fit without growing it.
        write(big, tagOfSize(8192) + frames(100u << 20));
        int bigFd = ::open(big.c_str(), O_RDONLY); // neither side pays for writing it
        // On Linux fsync flushes the file's pending data whichever descriptor wrote it, so a
        // read-only one is enough.
        fsync(bigFd);
        ::close(bigFd);
        start = Clock::now();
        fs::copy_file(big, copy, fs::copy_options::overwrite_existing);
        int fd = ::open(copy.c_str(), O_RDONLY);
        // Inside the timed part: copy_file can return with the data still in memory, and the copy
        // would then look faster than a durable one.
        fsync(fd);
        ::close(fd);
        double copyMs = msSince(start);
        fs::remove(copy);
        start = Clock::now();
        saveLyrics(big, std::string(20000, 'b')); // cannot fit: the tag area grows
        double growMs = msSince(start);
        // Both times come from the same round, so a spell of slow disk weighs on both. A ratio of
        // 1.2 means growing the tag took 20 % longer than copying.
        ratios.push_back(growMs / copyMs);
        std::fprintf(stderr, "(grow %.1f ms, copy %.1f ms)\n", growMs, copyMs);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("tag_save_grow_vs_copy: %.2f ratio\n", ratios[ratios.size() / 2]);

    // The same on a hard-linked 40 MB file, which is rewritten in place
    // under the journal (its copy and record on the disk first).
    ratios.clear();
    const std::string linked = (dir / "linked.mp3").string();
    const std::string link = (dir / "link.mp3").string();
    for (int round = 0; round < 3; ++round) {
        // Both names must go: create_hard_link throws if the link exists. In the first round there
        // is nothing to remove, which is not an error.
        fs::remove(linked);
        fs::remove(link);
        write(linked, tagOfSize(8192) + frames(40u << 20));
        fs::create_hard_link(linked, link);
        int fd = ::open(linked.c_str(), O_RDONLY);
        fsync(fd);
        ::close(fd);
        // The link is made and the file flushed before the clock starts, so the copy and the save
        // both begin from data already on the disk.
        start = Clock::now();
        fs::copy_file(linked, copy, fs::copy_options::overwrite_existing);
        fd = ::open(copy.c_str(), O_RDONLY);
        fsync(fd);
        ::close(fd);
        const double copyMs = msSince(start);
        fs::remove(copy);
        start = Clock::now();
        saveLyrics(linked, std::string(20000, 'c'));
        const double inPlaceMs = msSince(start);
        ratios.push_back(inPlaceMs / copyMs);
        std::fprintf(stderr, "(in place %.1f ms, copy %.1f ms)\n", inPlaceMs, copyMs);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("tag_save_inplace_vs_copy: %.2f ratio\n", ratios[ratios.size() / 2]);
}

// Importing an LRC into an MP3 whose ID3v2.3 tag holds 20,000 user-text
// frames: the save reads, checks and writes every frame.
void manyFramesFigure(const fs::path& dir) {
    std::string frameBytes;
    for (int i = 0; i < 20000; ++i) {
        // A text frame's body: encoding byte 0 (Latin-1), the description, a zero byte, the value.
        // For i = 7 that is 1 + 4 + 1 + 7 = 13 bytes.
        const std::string body =
            std::string(1, '\0') + "key" + std::to_string(i) + '\0' + "value " + std::to_string(i);
        frameBytes += "TXXX";
        // ID3v2.3 frame sizes are plain big-endian 32-bit numbers, unlike the 7-bit bytes of the
        // tag header; the two zero bytes after them are the frame's flags.
        for (int shift = 24; shift >= 0; shift -= 8)
            frameBytes += char((body.size() >> shift) & 0xFF);
        frameBytes += std::string(2, '\0') + body;
    }
    // The area is exactly the header plus the frames, 597,780 bytes of them, so no padding is
    // left. The replacement has the same length as what it replaces, which keeps the size in the
    // header right.
    std::string tag = tagOfSize(10 + frameBytes.size());
    tag.replace(10, frameBytes.size(), frameBytes);
    const std::string mp3 = (dir / "many.mp3").string(), lrc = (dir / "many.lrc").string();
    write(lrc, "[00:01.00]a line\n");
    std::vector<double> s;
    for (int round = 0; round < 3; ++round) {
        // Each round starts from the original tag, since the import before it changed the file.
        write(mp3, tag + frames(200000));
        std::ostringstream out, err;
        const auto t0 = Clock::now();
        if (lyrics::tool::run({"import", mp3, lrc}, {out, err}) != 0)
            std::fprintf(stderr, "the import failed: %s\n", err.str().c_str());
        s.push_back(msSince(t0) / 1000);
    }
    std::sort(s.begin(), s.end());
    std::printf("tag_save_20k_frames_s: %.3f s\n", s[s.size() / 2]);
}

} // namespace

// One 100 ms lookup of the lyric display in a 5,000-line sheet.
void lyricLookupFigure() {
    std::vector<std::string> sheet;
    for (int i = 0; i < 5000; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%02d:%02d = line %d of a long song", i / 60 % 60, i % 60,
                      i);
        sheet.push_back(line);
    }
    const lyrics::Timeline timeline(lyrics::plainSheet(sheet));
    std::vector<double> us;
    size_t shown = 0;
    for (int round = 0; round < 20; ++round) {
        auto t0 = Clock::now();
        // One lookup for every second of an hour, shifted by a millisecond each round; building
        // the timeline stays outside the time.
        for (int s = 0; s < 3600; ++s)
            shown += timeline.entryAt(int64_t(s) * 1000 + round) >= 0;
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
    // The text runs past 1 MiB by part of a line, so the median is scaled back to exactly 1 MiB.
    std::printf("lrc_import_ms_per_mb: %.1f ms\n", ms[ms.size() / 2] * (1 << 20) / lrc.size());
}

// Embedding the .lrc files of a folder of 300 small MP3s with the lyrics
// tool, and the same with a mutagen script on a copy of the folder.
void batchEmbedFigures(const fs::path& dir, const std::string& smallMp3) {
    std::ifstream in(smallMp3, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string mp3((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (mp3.empty()) {
        std::fprintf(stderr, "cannot read %s\n", smallMp3.c_str());
        return;
    }
    std::string lrc = "[ti:Song]\n";
    for (int i = 0; i < 40; ++i) {
        char line[64];
        // Lines five seconds apart, twelve to a minute: i = 13 gives 01:05.91.
        std::snprintf(line, sizeof line, "[%02d:%02d.%02d]line %d of the song\n", i / 12,
                      i * 5 % 60, i * 7 % 100, i);
        lrc += line;
    }
    constexpr int kFiles = 300;
    for (const char* name : {"ours", "mutagen"}) {
        fs::create_directories(dir / name / "sub");
        for (int i = 0; i < kFiles; ++i) {
            // Odd tracks go into "sub", so both tools have to walk into a subfolder.
            const fs::path base =
                dir / name / (i % 2 ? "sub" : "") / ("track " + std::to_string(i));
            std::ofstream(base.string() + ".mp3", std::ios::binary) << mp3;
            std::ofstream(base.string() + ".lrc", std::ios::binary) << lrc;
        }
    }
    // Both runs start with nothing else waiting to be written.
    ::sync();
    std::ostringstream out, err;
    const auto t0 = Clock::now();
    const int status = lyrics::tool::run({"import", "--all", (dir / "ours").string()}, {out, err});
    const double ours = msSince(t0);
    if (status != 0) std::fprintf(stderr, "the batch failed: %s\n", err.str().c_str());
    std::printf("batch_embed_ms_per_file: %.3f ms\n", ours / kFiles);

    const fs::path script = dir / "embed.py";
    // The script times itself after its imports and prints milliseconds, so starting Python and
    // loading mutagen do not count against it.
    std::ofstream(script) << R"(import os, re, sys, time
from mutagen.id3 import ID3, USLT, SYLT, Encoding, ID3NoHeaderError
tag = re.compile(r'\[(\d+):(\d\d)(?:[.:](\d{1,3}))?\]')
t0 = time.monotonic()
for folder, dirs, files in os.walk(sys.argv[1]):
    for f in files:
        if not f.lower().endswith('.lrc'):
            continue
        mp3 = os.path.join(folder, f[:-4] + '.mp3')
        if not os.path.exists(mp3):
            continue
        text = open(os.path.join(folder, f), encoding='utf-8', errors='replace').read()
        entries = []
        for line in text.splitlines():
            stamps, rest = [], line
            while True:
                m = tag.match(rest)
                if not m:
                    break
                stamps.append((int(m.group(1)) * 60 + int(m.group(2))) * 1000 +
                              int((m.group(3) or '0').ljust(3, '0')))
                rest = rest[m.end():]
            entries += [(rest.strip(), s) for s in stamps]
        entries.sort(key=lambda e: e[1])
        try:
            t = ID3(mp3)
        except ID3NoHeaderError:
            t = ID3()
        t.delall('USLT')
        t.add(USLT(encoding=Encoding.LATIN1, lang='XXX', desc='', text=text))
        t.delall('SYLT')
        t.add(SYLT(encoding=Encoding.LATIN1, lang='XXX', format=2, type=1, desc='Cantolux',
                   text=entries))
        t.save(mp3, v2_version=3)
print((time.monotonic() - t0) * 1000)
)";
    ::sync();
    const std::string command =
        "/usr/bin/python3 '" + script.string() + "' '" + (dir / "mutagen").string() + "'";
    if (FILE* p = popen(command.c_str(), "r")) {
        // Without Python or mutagen nothing can be parsed, theirs stays -1 and the figure is left
        // out.
        double theirs = -1;
        if (std::fscanf(p, "%lf", &theirs) == 1 && theirs > 0)
            std::printf("batch_embed_mutagen_ms_per_file: %.3f ms\n", theirs / kFiles);
        // Waits for the script to end, so it is finished with the folder before main removes it.
        pclose(p);
    }
}

int main(int argc, char** argv) {
    // The process id keeps two runs at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("cantolux-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    setenv("XDG_CACHE_HOME", dir.c_str(), 1); // the rewrite's copies are not the user's
    fileInfoFigures(dir);
    iniFigure(dir);
    lyricLookupFigure();
    lrcImportFigure();
    tagSaveFigures(dir);
    manyFramesFigure(dir);
    // The batch figures need a real small MP3, given as the first argument; without it they are
    // skipped.
    if (argc > 1) batchEmbedFigures(dir, argv[1]);
    fs::remove_all(dir);
    return 0;
}

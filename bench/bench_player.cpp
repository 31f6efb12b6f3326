// Figures for the player, one "name: value unit" line each:
//   bench_player tick <cantolux> <track.mp3>   tick_us_median (in this process, offscreen)
//   bench_player start <cantolux> <track.mp3>  start_to_audio_ms
//   bench_player cpu <cantolux> <track.mp3>    playback_, slow_playback_, hidden_, paused_,
//                                              paused_hidden_, stopped_ and
//                                              stopped_hidden_cpu_s_per_min, peak_rss_mb and
//                                              decode_floor_cpu_s_per_min (needs an X display)
//   bench_player lyrics <cantolux> <song.mp3> display_lateness_ms_median and _max
//   bench_player singalong <cantolux> <song.mp3>  word_fill_lateness_ms_median and _max,
//                                              lyrics_view_cpu_s_per_min (needs an X display)
//   bench_player heard <cantolux> <tone.mp3>   heard_position_error_ms_max, through a private
//                                              PulseAudio server
//   bench_player load                         track_load_ms: from the call that loads a 10 MB
//                                              track (no LAME tag, a 300 KB cover, a 2,000-line
//                                              sheet) to its first audio heard and its first
//                                              line; track_load_call_ms: the call alone;
//                                              lyrics_save_call_ms, _cpu_ms (the window
//                                              thread's) and _player_opens: the editor's
//                                              Save of that sheet into that track
//   bench_player pulse <cantolux> <beep.mp3>   start_to_audio_ms_pulse and
//                                              track_change_gap_ms_pulse, through a private
//                                              PulseAudio server (the track: a tone from its
//                                              first sample to its last)
#include "app/application.h"
#include "app/frm_mp3player.h"
#include "audio/audiodecoder.h"
#include "audio/mediaplayer.h"
#include "id3/id3v2.h"
#include "lyrics/timeline.h"
#include "lyrics/tracklyrics.h"
#include "lyricsui/frm_editor.h"
#include "lyricsui/frm_lyricsview.h"
#include "platform/dialogs.h"
#include "playlist/frm_lista_criada.h"
#include "playlist/frm_listamp3.h"
#include "soundserver.h"
#include "ui/frm_tag.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string tempDir() {
    char tmpl[] = "/tmp/cantolux-bench-XXXXXX";
    return mkdtemp(tmpl) ? tmpl : "/tmp";
}

std::string copyTrack(const std::string& from, const std::string& dir, const std::string& name) {
    std::ifstream in(from, std::ios::binary);
    std::string to = dir + "/" + name;
    std::ofstream(to, std::ios::binary) << in.rdbuf();
    return to;
}

pid_t launch(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env) {
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& e : env)
            putenv(strdup(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

int startToAudio(const std::string& program, const std::string& track) {
    std::vector<double> runs;
    for (int i = 0; i < 7; ++i) {
        std::string dir = tempDir();
        std::string pcm = dir + "/out.raw";
        auto t0 = Clock::now();
        pid_t pid =
            launch(program, {track},
                   {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + pcm,
                    "XDG_RUNTIME_DIR=" + dir, "XDG_CONFIG_HOME=" + dir});
        struct stat st {};
        double ms = -1;
        while (std::chrono::duration<double>(Clock::now() - t0).count() < 20) {
            if (stat(pcm.c_str(), &st) == 0 && st.st_size > 0) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                break;
            }
            usleep(200);
        }
        stop(pid);
        std::string rm = "rm -rf " + dir;
        (void)!system(rm.c_str());
        if (ms >= 0) runs.push_back(ms);
    }
    if (runs.empty()) return 1;
    std::sort(runs.begin(), runs.end());
    std::printf("start_to_audio_ms: %.0f ms\n", runs[runs.size() / 2]);
    return 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Through a real sound server: from the program's start to the first sound at
// the sink, and the silence the sink plays between two tracks of the queue.
int throughSoundServer(const std::string& program, const std::string& beep) {
    std::string dir = tempDir();
    soundserver::Server server(dir);
    if (!server.start()) {
        std::fprintf(stderr, "pulseaudio did not start:\n%s", server.log().c_str());
        return 1;
    }
    soundserver::Recorder recorder(server);
    if (!recorder.start()) return 1;
    const std::string second = copyTrack(beep, dir, "second.mp3");
    const std::vector<std::string> env{
        getenv("DISPLAY") ? "QT_QPA_PLATFORM=xcb" : "QT_QPA_PLATFORM=offscreen",
        "SDL_AUDIODRIVER=pulseaudio", "PULSE_SERVER=" + server.address(), "XDG_RUNTIME_DIR=" + dir,
        "XDG_CONFIG_HOME=" + dir};
    constexpr int kRate = soundserver::kRate;
    std::vector<double> starts, gaps, mpvStarts;
    // From a launch to the first loud sample at the sink, in ms; -1 if none.
    const auto startToSound = [&](const std::string& exe, const std::vector<std::string>& args,
                                  size_t& from) {
        from = recorder.left().size();
        const auto t0 = Clock::now();
        pid_t pid = launch(exe, args, env);
        long loud = -1;
        while (loud < 0 && Clock::now() - t0 < std::chrono::seconds(15)) {
            usleep(2000);
            loud = recorder.firstLoud(from);
        }
        return std::pair{pid, loud < 0 ? -1.0
                                       : std::chrono::duration<double, std::milli>(
                                             recorder.timeOf(size_t(loud)) - t0)
                                             .count()};
    };
    const std::string mpv = "/usr/bin/mpv";
    const bool withMpv = access(mpv.c_str(), X_OK) == 0;
    for (int i = 0; i < 7; ++i) {
        size_t from = 0;
        auto [pid, ms] = startToSound(program, {beep, second}, from);
        const long loud = ms < 0 ? -1 : recorder.firstLoud(from);
        if (loud >= 0) {
            starts.push_back(ms);
            // The first track is a tone to its end: the gap is the first
            // stretch of 1 ms without a loud sample after two seconds of it,
            // up to the next loud sample.
            std::this_thread::sleep_for(std::chrono::milliseconds(4500));
            const auto left = recorder.left();
            size_t quiet = 0;
            bool found = false;
            for (size_t k = loud + 2 * kRate; k < left.size() && !found; ++k) {
                quiet = std::abs(int(left[k])) < 1000 ? quiet + 1 : 0;
                if (quiet == kRate / 1000) {
                    found = true;
                    const size_t gapStart = k + 1 - quiet;
                    const long next = recorder.firstLoud(gapStart);
                    if (next > 0) gaps.push_back((next - double(gapStart)) * 1000 / kRate);
                }
            }
            // No quiet millisecond at all while the second track went on
            // past the first one's end: no gap.
            if (!found && left.size() > size_t(loud) + 4 * kRate) gaps.push_back(0);
        }
        stop(pid);
        if (withMpv) { // the same, for mpv playing the same track
            auto [mpvPid, mpvMs] = startToSound(
                mpv, {"--no-video", "--no-terminal", "--ao=pulse", "--no-config", beep}, from);
            if (mpvMs >= 0) mpvStarts.push_back(mpvMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop(mpvPid);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
    recorder.stop();
    server.kill();
    std::string rm = "rm -rf " + dir;
    (void)!system(rm.c_str());
    if (starts.empty() || gaps.empty()) return 1;
    if (getenv("BENCH_VERBOSE")) {
        for (double v : starts)
            std::fprintf(stderr, "start %.0f\n", v);
        for (double v : gaps)
            std::fprintf(stderr, "gap %.0f\n", v);
    }
    std::printf("start_to_audio_ms_pulse: %.0f ms\n", median(starts));
    if (!mpvStarts.empty()) {
        std::printf("start_to_audio_ms_pulse_mpv: %.0f ms\n", median(mpvStarts));
        std::printf("start_vs_mpv: %.2f\n", median(starts) / median(mpvStarts));
    }
    std::printf("track_change_gap_ms_pulse: %.0f ms\n", median(gaps));
    std::printf("track_end_gap_ms_pulse: %.0f ms\n", median(gaps));
    return 0;
}

// How far the position the player gives is from what the sound server
// plays, by the server's own clock (the null sink plays each block from the
// moment its monitor gets it): the track is a second of silence then a tone,
// and the moment the position passes 1000 ms is set against the tone's first
// sample in the recording; from the start and after a seek while playing,
// five times each.
int heardPositionError(const std::string& toneTrack) {
    std::string dir = tempDir();
    soundserver::Server server(dir);
    if (!server.start()) {
        std::fprintf(stderr, "pulseaudio did not start:\n%s", server.log().c_str());
        return 1;
    }
    setenv("PULSE_SERVER", server.address().c_str(), 1);
    unsetenv("SDL_AUDIODRIVER");
    soundserver::Recorder recorder(server);
    if (!recorder.start()) return 1;
    audio::TMediaPlayer player;
    player.setFileName(toneTrack);
    player.Open();
    const auto waitUntil = [](const std::function<bool()>& done) {
        const auto giveUp = Clock::now() + std::chrono::seconds(5);
        while (!done() && Clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        return done();
    };
    std::vector<double> errors;
    for (int i = 0; i < 10; ++i) {
        size_t from = recorder.left().size();
        if (i % 2 == 0) {
            player.Stop();
            player.From(0);
            player.Play();
        } else {
            waitUntil([&] { return player.Position() >= 2000; });
            from = recorder.left().size();
            player.From(300);
            player.Play();
        }
        if (!waitUntil([&] { return player.Position() >= 1000; })) return 1;
        const auto crossed = Clock::now();
        // The tone's start: the first loud sample after a tenth of a second
        // of silence.
        long onset = -1;
        waitUntil([&] {
            const auto left = recorder.left();
            size_t quiet = 0;
            for (size_t k = from; k < left.size(); ++k) {
                if (std::abs(int(left[k])) <= 1000) {
                    ++quiet;
                } else if (quiet >= size_t(soundserver::kRate / 10)) {
                    onset = recorder.firstLoud(k, 4000);
                    return onset >= 0;
                } else {
                    quiet = 0;
                }
            }
            return false;
        });
        if (onset < 0) return 1;
        errors.push_back(
            std::chrono::duration<double, std::milli>(crossed - recorder.timeOf(size_t(onset)))
                .count());
    }
    player.Close();
    recorder.stop();
    server.kill();
    std::string rm = "rm -rf " + dir;
    (void)!system(rm.c_str());
    double worst = 0;
    for (double e : errors) {
        if (getenv("BENCH_VERBOSE")) std::fprintf(stderr, "heard error %.2f ms\n", e);
        worst = std::max(worst, std::abs(e));
    }
    std::printf("heard_position_error_ms_max: %.1f ms\n", worst);
    return 0;
}

double processCpuSeconds() {
    struct rusage r {};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// CPU seconds so far of each thread of this process, by thread name.
std::map<std::string, double> threadCpuSeconds() {
    std::map<std::string, double> out;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "stat");
        std::string line;
        std::getline(in, line);
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stod(field);
            if (i == 15) stime = std::stod(field);
        }
        out[line.substr(open + 1, close - open - 1)] += (utime + stime) / tick;
    }
    return out;
}

// Runs the event loop for `seconds` and gives the CPU seconds this process
// (windows, timers and the audio thread) spent meanwhile, per minute. With
// BENCH_VERBOSE set, each thread's share goes to stderr.
double cpuPerMinuteWhile(int seconds) {
    const double before = processCpuSeconds();
    const auto threadsBefore = threadCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    if (getenv("BENCH_VERBOSE"))
        for (const auto& [name, cpu] : threadCpuSeconds()) {
            const auto was = threadsBefore.find(name);
            const double spent = cpu - (was == threadsBefore.end() ? 0 : was->second);
            if (spent > 0)
                std::fprintf(stderr, "  %s: %.2f s/min\n", name.c_str(), spent * 60 / seconds);
        }
    return (processCpuSeconds() - before) * 60.0 / seconds;
}

// The real window set in this process under the X display it is given,
// through a private PulseAudio server (SDL's silent real-time driver when
// none can be started): playing with the window visible, slowed, hidden in
// the tray, paused and stopped; the peak memory; and the decoder alone on the
// same file.
int cpuPhases(int argc, char** argv, const std::string& track) {
    std::string dir = tempDir();
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    soundserver::Server server(dir);
    if (server.start()) {
        setenv("PULSE_SERVER", server.address().c_str(), 1);
        unsetenv("SDL_AUDIODRIVER");
    } else {
        std::fprintf(stderr, "no sound server: SDL's silent driver instead\n");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // Five copies: the track never ends during the phases.
    QStringList queue;
    for (int i = 0; i < 5; ++i)
        queue << QString::fromStdString(copyTrack(track, dir, "t" + std::to_string(i) + ".mp3"));
    CantoluxApplication app(argc, argv);
    ProgramWindows w = makeWindows(app, queue);
    Tform_principal& p = *w.principal;
    p.show();
    cpuPerMinuteWhile(3); // start-up is not playback
    const int seconds = 20;
    std::printf("playback_cpu_s_per_min: %.2f s\n", cpuPerMinuteWhile(seconds));
    // Slowed to 75 % for timing, the pitch kept: per minute of listening.
    p.playbackSession().setSpeed(75);
    std::printf("slow_playback_cpu_s_per_min: %.2f s\n", cpuPerMinuteWhile(seconds));
    p.playbackSession().setSpeed(100);
    p.popMinimizar1Click(); // hidden in the tray, still playing
    std::printf("hidden_cpu_s_per_min: %.2f s\n", cpuPerMinuteWhile(seconds));
    p.popMinimizar1Click();
    p.act_pause->Execute();
    std::printf("paused_cpu_s_per_min: %.2f s\n", cpuPerMinuteWhile(seconds));
    // The same with the windows in the tray: the title does not scroll.
    p.popMinimizar1Click();
    std::printf("paused_hidden_cpu_s_per_min: %.2f s\n", cpuPerMinuteWhile(seconds));
    p.popMinimizar1Click();
    p.act_pause->Execute();
    cpuPerMinuteWhile(1);
    p.act_stop->Execute(); // a track loaded, stopped
    std::printf("stopped_cpu_s_per_min: %.2f s\n", cpuPerMinuteWhile(seconds));
    p.popMinimizar1Click();
    std::printf("stopped_hidden_cpu_s_per_min: %.2f s\n", cpuPerMinuteWhile(seconds));
    p.popMinimizar1Click();
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_rss_mb: %.1f MB\n", usage.ru_maxrss / 1024.0);
    p.close();
    delete w.editor;
    delete w.lista;
    delete w.tag;
    delete w.principal;

    // The decoder alone: the whole file, CPU seconds per minute of audio.
    const double before = processCpuSeconds();
    double audioSeconds = 0;
    for (int i = 0; i < 5; ++i) {
        auto decoder = audio::openMp3(track);
        std::vector<int16_t> buf(4096 * decoder->format().channels);
        int64_t frames = 0;
        while (size_t got = decoder->read(buf.data(), 4096))
            frames += static_cast<int64_t>(got);
        audioSeconds += double(frames) / decoder->format().rate;
    }
    std::printf("decode_floor_cpu_s_per_min: %.3f s\n",
                (processCpuSeconds() - before) * 60.0 / audioSeconds);
    std::string rm = "rm -rf " + dir;
    (void)!system(rm.c_str());
    return 0;
}

int tickMedian(int argc, char** argv, const std::string& track) {
    std::string dir = tempDir();
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1); // the recent list is not the user's
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string song = copyTrack(track, dir, "song.mp3");
    {
        // A 200-line lyric sheet, as a timed song has.
        id3::TJvID3v2 t;
        t.setFileName(song);
        t.setActive(true);
        std::string sheet;
        for (int i = 0; i < 200; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%02d:%02d = line %d of the song\r\n", i / 60, i % 60,
                          i);
            sheet += line;
        }
        t.FindOrAddFrame<id3::TJvID3ContentFrame>(id3::fiUnsyncedLyrics).Text = sheet;
        t.SaveTag();
    }
    CantoluxApplication app(argc, argv);
    ProgramWindows w = makeWindows(app, {QString::fromStdString(song)});
    w.principal->show();
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 500)
        QCoreApplication::processEvents();
    w.principal->tempo.stop(); // the ticks below are ours
    std::vector<double> us;
    for (int i = 0; i < 2000; ++i) {
        auto t0 = Clock::now();
        w.principal->tempoTimer();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    std::printf("tick_us_median: %.1f us\n", us[us.size() / 2]);
    w.principal->close();
    std::string rm = "rm -rf " + dir;
    (void)!system(rm.c_str());
    return 0;
}

// How late the lyric label changes against each line's precise time: 50
// lines at random milliseconds over the first 25 s of a track, played in
// this process with the real window.
int lyricLateness(int argc, char** argv, const std::string& track) {
    std::string dir = tempDir();
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string song = copyTrack(track, dir, "song.mp3");
    std::vector<int64_t> times;
    uint32_t seed = 12345;
    while (times.size() < 50) {
        seed = seed * 1103515245 + 12345;
        const int64_t ms = 500 + (seed >> 8) % 24'500;
        if (std::none_of(times.begin(), times.end(),
                         [ms](int64_t t) { return std::llabs(t - ms) < 150; }))
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    lyrics::TimedSheet sheet;
    for (size_t i = 0; i < times.size(); ++i)
        sheet.push_back(lyrics::stampedAt("line " + std::to_string(i), times[i]));
    id3::TJvID3v2 tag;
    lyrics::writeLyrics(tag, song, sheet, false);

    CantoluxApplication app(argc, argv);
    ProgramWindows w = makeWindows(app, {QString::fromStdString(song)});
    std::vector<double> late;
    QObject::connect(w.principal->lyricDisplay(), &LyricDisplay::lineShown,
                     [&](qint64 lineMs, qint64 positionMs) {
                         late.push_back(static_cast<double>(positionMs - lineMs));
                     });
    w.principal->show();
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 26'500 && late.size() < times.size())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (late.empty()) {
        std::fprintf(stderr, "no line was shown\n");
        return 1;
    }
    std::sort(late.begin(), late.end());
    std::printf("display_lateness_ms_median: %.1f ms\n", late[late.size() / 2]);
    std::printf("display_lateness_ms_max: %.1f ms\n", late.back());
    if (late.size() < times.size())
        std::fprintf(stderr, "only %zu of %zu lines were shown\n", late.size(), times.size());
    w.principal->close();
    std::string rm = "rm -rf " + dir;
    (void)!system(rm.c_str());
    return 0;
}

// The sing-along view on a three-minute song with a line every two seconds,
// each of four words with their times, under the X display it is given and
// through a private sound server: how late each word begins to fill, and
// the CPU per minute with the view showing against the player alone with
// its lyric panel.
int singAlong(int argc, char** argv, const std::string& track) {
    std::string dir = tempDir();
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    soundserver::Server server(dir);
    if (server.start()) {
        setenv("PULSE_SERVER", server.address().c_str(), 1);
        unsetenv("SDL_AUDIODRIVER");
    } else {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    std::string song = copyTrack(track, dir, "song.mp3");
    lyrics::TimedSheet sheet;
    for (int i = 0; i < 85; ++i) {
        const int64_t ms = 1000 + i * 2000;
        const std::vector<std::string> words = {"la" + std::to_string(i), "la", "le", "lo"};
        lyrics::SheetLine line = lyrics::stampedAt(words[0] + " la le lo", ms);
        for (size_t k = 0; k < words.size(); ++k)
            line.words.push_back({words[k], ms + int64_t(k) * 400});
        sheet.push_back(line);
    }
    id3::TJvID3v2 tag;
    lyrics::writeLyrics(tag, song, sheet, false);

    CantoluxApplication app(argc, argv);
    ProgramWindows w = makeWindows(app, {QString::fromStdString(song)});
    Tform_principal& p = *w.principal;
    p.show();
    cpuPerMinuteWhile(3);
    const int seconds = 20;
    const double panel = cpuPerMinuteWhile(seconds);
    p.act_lyricsView->Execute();
    std::vector<double> late;
    QObject::connect(p.lyricsView(), &LyricsView::wordBegan,
                     [&](qint64 wordMs, qint64 at) { late.push_back(double(at - wordMs)); });
    const double view = cpuPerMinuteWhile(seconds);
    if (late.empty()) {
        std::fprintf(stderr, "no word filled\n");
        return 1;
    }
    std::sort(late.begin(), late.end());
    std::printf("word_fill_lateness_ms_median: %.1f ms\n", late[late.size() / 2]);
    std::printf("word_fill_lateness_ms_max: %.1f ms\n", late.back());
    std::printf("player_with_panel_cpu_s_per_min: %.2f s\n", panel);
    std::printf("lyrics_view_cpu_s_per_min: %.2f s\n", view);
    std::printf("lyrics_view_cpu_vs_panel: %.2f\n", view / panel);
    p.close();
    delete w.editor;
    delete w.lista;
    delete w.tag;
    delete w.principal;
    std::string rm = "rm -rf " + dir;
    (void)!system(rm.c_str());
    return 0;
}

// Putting a 1 MB lyric sheet into the coloured editor, until it is shown.
int editorLoad(int argc, char** argv) {
    std::string dir = tempDir();
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1); // the recent list is not the user's
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string sheet;
    for (int i = 0; sheet.size() < (1 << 20); ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%02d:%02d = line %d of the song, blank or not\r\n",
                      i / 60 % 60, i % 60, i);
        sheet += line;
    }
    sheet.resize(1 << 20);
    CantoluxApplication app(argc, argv);
    ProgramWindows w = makeWindows(app, {});
    w.principal->show();
    w.editor->show();
    std::vector<double> ms;
    for (int run = 0; run < 5; ++run) {
        w.editor->clearSheet();
        QCoreApplication::processEvents();
        auto t0 = Clock::now();
        w.editor->setSheet(sheet);
        w.editor->editor_letra->repaint();
        QCoreApplication::processEvents();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("editor_load_ms_1mb: %.0f ms\n", ms[ms.size() / 2]);
    w.principal->close();
    std::string rm = "rm -rf " + dir;
    (void)!system(rm.c_str());
    return 0;
}

// Loading a large track, as a double click in the list loads it: a ten-minute
// CBR file of 10 MB with no LAME tag (so its length is not written in it), a
// 300 KB cover and a 2,000-line sheet. Timed from the call until the player
// has sent its first audio and the panel shows the first line.
int trackLoad(int argc, char** argv) {
    std::string dir = tempDir();
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string song = dir + "/big.mp3";
    // Two tones, one second repeated, as raw 16-bit stereo into lame.
    const std::string make =
        "/usr/bin/python3 -c \"import math, struct, sys; "
        "s = b''.join(struct.pack('<hh', *(2 * [int(8000 * (math.sin(2 * math.pi * 220 * i / "
        "44100) + math.sin(2 * math.pi * 330 * i / 44100)))])) for i in range(44100)); "
        "[sys.stdout.buffer.write(s) for _ in range(640)]\" | "
        "lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -t -b 128 - '" +
        song + "'";
    if (system(make.c_str()) != 0) {
        std::fprintf(stderr, "lame could not make the track\n");
        return 1;
    }
    const std::string cover = "/usr/bin/python3 -c \"import sys, os; from mutagen.id3 import "
                              "ID3, APIC; t = ID3(); t.add(APIC(encoding=0, mime='image/jpeg', "
                              "type=3, desc='', data=os.urandom(300 * 1024))); "
                              "t.save(sys.argv[1])\" '" +
                              song + "'";
    if (system(cover.c_str()) != 0) {
        std::fprintf(stderr, "mutagen could not add the cover\n");
        return 1;
    }
    lyrics::TimedSheet sheet;
    for (int i = 0; i < 2000; ++i)
        sheet.push_back(
            lyrics::stampedAt("line " + std::to_string(i) + " of a long sheet", int64_t(i) * 300));
    id3::TJvID3v2 tag;
    lyrics::writeLyrics(tag, song, sheet, false);
    std::printf("track_load_file_mb: %.1f MB\n",
                double(std::filesystem::file_size(song)) / (1024.0 * 1024.0));

    CantoluxApplication app(argc, argv);
    // The player's opens are counted where it opens a track: its decoder.
    int playerOpens = 0;
    ProgramWindows w = makeWindows(app, {}, [&playerOpens] {
        return std::make_unique<audio::TMediaPlayer>([&playerOpens](const std::string& path) {
            ++playerOpens;
            return audio::openMp3Unscanned(path);
        });
    });
    Tform_principal& p = *w.principal;
    p.show();
    QCoreApplication::processEvents();
    std::vector<double> ms, calls;
    for (int run = 0; run < 5; ++run) {
        p.act_stop->Execute();
        p.ed_musica->clear();
        QCoreApplication::processEvents();
        const auto t0 = Clock::now();
        p.guarded(&p, [&] { p.playbackSession().load([&] { p.carregar_faixa(song); }); });
        calls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 20'000 &&
               !(p.playbackSession().position() > 0 && p.ed_musica->text().startsWith("line ")))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::sort(calls.begin(), calls.end());
    std::printf("track_load_ms: %.0f ms\n", ms[ms.size() / 2]);
    // The load's own work on the window's thread, without the wait for the
    // output to play its first block.
    std::printf("track_load_call_ms: %.1f ms\n", calls[calls.size() / 2]);

    // The editor's Save on the same track: the sheet written into the tag
    // (the audio moves behind the grown tag), then the track played again
    // from its start with the lyrics as stored.
    // The window thread's CPU time too: on a busy machine it moves less
    // than the time on the clock.
    auto threadCpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    std::vector<double> saves, saveCpu;
    int opens = 0;
    for (int run = 0; run < 9; ++run) {
        p.act_stop->Execute();
        w.editor->setModified(true);
        p.updateActions();
        const int before = playerOpens;
        const double cpu0 = threadCpuMs();
        const auto t0 = Clock::now();
        p.guarded(&p, [&] { p.act_salvartag->Execute(); });
        saves.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        saveCpu.push_back(threadCpuMs() - cpu0);
        opens = playerOpens - before;
    }
    std::sort(saves.begin(), saves.end());
    std::sort(saveCpu.begin(), saveCpu.end());
    std::printf("lyrics_save_call_ms: %.1f ms\n", saves[saves.size() / 2]);
    std::printf("lyrics_save_cpu_ms: %.1f ms\n", saveCpu[saveCpu.size() / 2]);
    std::printf("lyrics_save_player_opens: %d opens\n", opens);
    p.close();
    std::string rm = "rm -rf " + dir;
    (void)!system(rm.c_str());
    return 0;
}

// Adding 500 real MP3 files to the playlist builder, through its command.
int builderAdd(int argc, char** argv, const std::string& track) {
    std::string dir = tempDir();
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    QStringList files;
    for (int i = 0; i < 500; ++i)
        files << QString::fromStdString(copyTrack(track, dir, "t" + std::to_string(i) + ".mp3"));
    struct Chosen : DialogLayer {
        QStringList files;
        Answer message(QWidget*, const QString&, bool) override { return Answer::No; }
        Answer ask(QWidget*, const QString&, bool, bool) override { return Answer::No; }
        QStringList openFiles(QWidget*, const QString&, const QString&, bool) override {
            return files;
        }
        QString saveFile(QWidget*, const QString&, const QString&, const QString&, bool,
                         const QString&) override {
            return {};
        }
        bool openExternally(const QUrl&) override { return true; }
    } chosen;
    chosen.files = files;
    setDialogs(&chosen);
    CantoluxApplication app(argc, argv);
    ProgramWindows w = makeWindows(app, {});
    w.principal->show();
    Tform_lista_criada builder({}, QCursor(), QCursor(),
                               [](QObject*, const std::function<void()>& f) { f(); });
    builder.show();
    QCoreApplication::processEvents();
    auto t0 = Clock::now();
    builder.act_abrirfilesExecute();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (builder.rows().size() != 500)
        std::fprintf(stderr, "only %zu rows\n", builder.rows().size());
    std::printf("builder_add_ms_per_file: %.2f ms\n", ms / 500);
    builder.hide();
    w.principal->close();
    setDialogs(nullptr);
    std::string rm = "rm -rf " + dir;
    (void)!system(rm.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "builder") {
        int qtArgc = 1;
        return builderAdd(qtArgc, argv, argv[2]);
    }
    if (argc >= 2 && std::string(argv[1]) == "load") {
        int qtArgc = 1;
        return trackLoad(qtArgc, argv);
    }
    if (argc >= 2 && std::string(argv[1]) == "editor") {
        int qtArgc = 1;
        return editorLoad(qtArgc, argv);
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s tick|start|cpu|pulse <cantolux> <track.mp3> | editor\n",
                     argv[0]);
        return 2;
    }
    std::string mode = argv[1], program = argv[2], track = argv[3];
    if (mode == "start") return startToAudio(program, track);
    if (mode == "pulse") return throughSoundServer(program, track);
    if (mode == "heard") return heardPositionError(track);
    int qtArgc = 1;
    if (mode == "cpu") return cpuPhases(qtArgc, argv, track);
    if (mode == "lyrics") return lyricLateness(qtArgc, argv, track);
    if (mode == "singalong") return singAlong(qtArgc, argv, track);
    return tickMedian(qtArgc, argv, track);
}

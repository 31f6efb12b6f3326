/*
 * Runs a sound server and a recording client as child processes, and analyses the samples they
 * yield. Both classes launch their program through spawn() and end it through reap(), which waits
 * for the exit. A server must be answering before a recorder is started on its address. The
 * recorder's thread reads the pipe and appends samples and arrival times under a mutex, which the
 * query methods also take, so they may be called while recording goes on.
 */
#include "soundserver.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace soundserver {
namespace {

// Returns the child's pid, or -1 when fork fails. A descriptor of -1 leaves that stream as
// inherited.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int stdoutFd,
            int stderrFd) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    // Only the child gets here, so the parent's environment stays unchanged. putenv keeps the
    // pointer it is given, hence the strdup.
    for (const auto& e : env)
        putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (stdoutFd >= 0) dup2(stdoutFd, 1);
    if (stderrFd >= 0) dup2(stderrFd, 2);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
}

bool accepts(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

void reap(pid_t pid, int signal) {
    ::kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

// mkdir makes one level, so the folder itself must exist; run and home left from earlier use are
// kept.
Server::Server(std::string folder) : m_folder(std::move(folder)) {
    mkdir((m_folder + "/run").c_str(), 0700);
    mkdir((m_folder + "/home").c_str(), 0700);
}

Server::~Server() {
    if (m_pid > 0) reap(m_pid, SIGTERM);
}

bool Server::start() {
    if (m_pid > 0) return true;
    // A server ended by SIGKILL cannot remove its socket file, so a restart clears it.
    unlink(socket().c_str());
    int log = open((m_folder + "/server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    m_pid = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                   "--load=module-null-sink sink_name=nullsink",
                   "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket()},
                  {"XDG_RUNTIME_DIR=" + m_folder + "/run", "HOME=" + m_folder + "/home"}, -1, log);
    ::close(log);
    for (int i = 0; i < 500; ++i) {
        if (accepts(socket())) return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) break;
        usleep(10000);
    }
    kill();
    return false;
}

void Server::kill() {
    if (m_pid > 0) reap(m_pid, SIGKILL);
    // Lets start() launch a new server and leaves the destructor nothing to end.
    m_pid = -1;
}

std::string Server::log() const {
    std::ifstream in(m_folder + "/server.log");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Recorder::Recorder(const Server& server) : m_address(server.address()) {}

Recorder::~Recorder() {
    stop();
}

bool Recorder::start() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    // Asked for 5 ms, the sink renders in blocks of 5 ms: each block's
    // arrival tells when it played, within a millisecond or two.
    m_pid = spawn({"parec", "-d", "nullsink.monitor", "--latency-msec=5", "--format=s16le",
                   "--rate=" + std::to_string(kRate), "--channels=2", "--raw"},
                  {"PULSE_SERVER=" + m_address}, pipeFds[1], -1);
    ::close(pipeFds[1]);
    m_fd = pipeFds[0];
    m_reader = std::thread([this] { readLoop(m_fd); });
    // The recording has begun once the first block arrives.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_arrivals.empty()) return true;
        }
        usleep(10000);
    }
    return false;
}

// The order matters: parec's exit closes the pipe's last write end, readLoop then drains it and
// returns, and only after the join is the descriptor closed. A second call does nothing.
void Recorder::stop() {
    if (m_pid > 0) reap(m_pid, SIGTERM);
    m_pid = -1;
    if (m_reader.joinable()) m_reader.join();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void Recorder::readLoop(int fd) {
    std::string pending; // a frame split between two reads
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        const auto now = Clock::now();
        pending.append(buf, static_cast<size_t>(n));
        // A frame is 4 bytes, left sample first: 10 pending bytes give 2 frames and leave 2 for
        // the next read.
        const size_t frames = pending.size() / 4;
        std::lock_guard lock(m_mutex);
        for (size_t i = 0; i < frames; ++i) {
            int16_t l;
            std::memcpy(&l, pending.data() + 4 * i, 2);
            m_left.push_back(l);
        }
        pending.erase(0, frames * 4);
        m_arrivals.emplace_back(m_left.size(), now);
    }
}

std::vector<int16_t> Recorder::left() const {
    std::lock_guard lock(m_mutex);
    return m_left;
}

// With arrivals (441, t), (600, t+5 ms) and (882, t+5.3 ms), index 700 falls in the third, which
// joins the second; the block starts at 441, so the result is t + 5 ms + 259/44100 s, about t +
// 10.87 ms.
Clock::time_point Recorder::timeOf(size_t index) const {
    std::lock_guard lock(m_mutex);
    // The null sink renders a block the moment the block starts to play, by
    // the server's clock, and its monitor hands the whole block over at
    // once: a block's first sample plays when the block arrives, the rest
    // one after another from there. Reads that come within a millisecond of
    // each other are pieces of one block.
    for (size_t j = 0; j < m_arrivals.size(); ++j) {
        if (m_arrivals[j].first <= index) continue;
        size_t b = j;
        while (b > 0 &&
               m_arrivals[b].second - m_arrivals[b - 1].second < std::chrono::milliseconds(1))
            --b;
        const size_t blockStart = b > 0 ? m_arrivals[b - 1].first : 0;
        return m_arrivals[b].second +
               std::chrono::microseconds((index - blockStart) * 1000000LL / kRate);
    }
    // A sample not recorded yet gets the latest arrival time.
    return m_arrivals.empty() ? Clock::now() : m_arrivals.back().second;
}

long Recorder::firstLoud(size_t from, int threshold) const {
    std::lock_guard lock(m_mutex);
    for (size_t i = from; i < m_left.size(); ++i)
        if (std::abs(int(m_left[i])) > threshold) return static_cast<long>(i);
    return -1;
}

double rms(const std::vector<int16_t>& samples, size_t from, size_t count) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < from + count && i < samples.size(); ++i, ++n)
        sum += double(samples[i]) * samples[i];
    // Divides by the samples actually read, so a stretch running past the end is still averaged
    // correctly.
    return n ? std::sqrt(sum / n) : 0;
}

double crossingFrequency(const std::vector<int16_t>& samples, size_t from, size_t count) {
    size_t rises = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < from + count && i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (rises == 0) first = i;
            last = i;
            ++rises;
        }
    if (rises < 2) return 0;
    // Rises at 100, 200 and 300 span two periods in 200 samples: 2 * 44100 / 200 = 441 Hz.
    return double(rises - 1) * kRate / double(last - first);
}

} // namespace soundserver

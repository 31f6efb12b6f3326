// A private PulseAudio server with a null sink, and a recorder of what that
// sink plays, for tests and benchmarks that go through a real sound server.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace soundserver {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100; // what the recorder asks for: s16le stereo

// `pulseaudio` on a socket in `folder` (its runtime and home folders too).
// Killed when the object goes.
class Server {
  public:
    explicit Server(std::string folder);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Starts the server and waits until it answers; false when it does not
    // within a few seconds (its messages are in log()).
    bool start();
    // Ends it as a crash would (SIGKILL).
    void kill();
    bool running() const { return m_pid > 0; }
    // For PULSE_SERVER.
    std::string address() const { return "unix:" + socket(); }
    std::string log() const;

  private:
    std::string socket() const { return m_folder + "/native"; }
    std::string m_folder;
    pid_t m_pid = -1;
};

// `parec` on the null sink's monitor: every sample the sink played, with the
// time each block reached us.
class Recorder {
  public:
    explicit Recorder(const Server& server);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool start();
    void stop();

    // The left channel so far.
    std::vector<int16_t> left() const;
    // When sample `index` of the left channel was played by the server's
    // own reckoning, as near as the block arrival times tell (within a
    // millisecond or so on a quiet machine).
    Clock::time_point timeOf(size_t index) const;
    // The first sample from `from` on whose magnitude passes `threshold`;
    // -1 when none.
    long firstLoud(size_t from, int threshold = 1000) const;

  private:
    void readLoop(int fd);
    std::string m_address;
    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<int16_t> m_left;
    std::vector<std::pair<size_t, Clock::time_point>> m_arrivals; // samples so far, when
};

// The root mean square of a stretch.
double rms(const std::vector<int16_t>& samples, size_t from, size_t count);
// The frequency from the zero crossings of a stretch.
double crossingFrequency(const std::vector<int16_t>& samples, size_t from, size_t count);

} // namespace soundserver

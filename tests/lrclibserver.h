// The local stand-in for the lyrics server (lrclib_server.py), started on a
// free loopback port for one test and stopped with it. It is told what to
// answer, and asked what it was sent, over plain sockets of its own, so the
// client under test is not what checks itself.
#pragma once

#include <string>
#include <sys/types.h>

namespace testutil {

class LrclibServer {
  public:
    // `recordsJson`: the records it holds, a JSON list. With `tls`, it
    // speaks HTTPS with a self-signed certificate made for it.
    explicit LrclibServer(const std::string& recordsJson, bool tls = false);
    ~LrclibServer();
    LrclibServer(const LrclibServer&) = delete;
    LrclibServer& operator=(const LrclibServer&) = delete;

    // "http://127.0.0.1:PORT" (https with tls).
    std::string url() const;
    // The fault for the next `count` API answers (-1: all): none, 404, 503,
    // malformed, huge, stall, wrongtype, 500, redirect.
    void fault(const std::string& mode, int count = -1, int retryAfter = 1);
    // The target of the challenges it gives from now on (64 hex digits).
    void target(const std::string& hex);
    // Every API request so far, and every publication taken, as JSON text.
    std::string log() const;
    std::string published() const;

  private:
    std::string call(const std::string& method, const std::string& path,
                     const std::string& body = {}) const;
    std::string m_folder;
    pid_t m_pid = -1;
    int m_port = 0;
    bool m_tls = false;
};

} // namespace testutil

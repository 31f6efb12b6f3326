/*
 * Runs a Python HTTP or HTTPS server as a child process for the life of one object. The
 * constructor fills a fresh folder with the records and any certificate, forks, then waits for the
 * child to leave its port number in that folder. Later traffic goes through call, which opens a
 * new connection for each request and hands back the body of the answer. The folder also holds
 * call's TLS request and answer files, so the destructor stops the child before deleting it.
 */
#include "lrclibserver.h"

#include "testutil.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef CANTOLUX_SOURCE_DIR
#error "CANTOLUX_SOURCE_DIR must name the source folder"
#endif

namespace testutil {

LrclibServer::LrclibServer(const std::string& recordsJson, bool tls) : m_tls(tls) {
    char name[] = "/tmp/cantolux-lrclib-XXXXXX";
    // mkdtemp writes the chosen name over the X's, which is why name is a writable array.
    if (!mkdtemp(name)) throw std::runtime_error("no folder for the test server");
    m_folder = name;
    writeAll(m_folder + "/records.json", recordsJson);
    const std::string script = std::string(CANTOLUX_SOURCE_DIR) + "/tests/lrclib_server.py";
    const std::string portFile = m_folder + "/port";
    // The certificate must be there before the fork, as the child gets its path at once. With
    // -nodes the key has no passphrase, so nothing waits for input.
    if (tls) {
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
                                 "/CN=127.0.0.1 -keyout '" +
                                 m_folder + "/key.pem' -out '" + m_folder +
                                 "/cert.pem' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) throw std::runtime_error("openssl made no certificate");
    }
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("cannot start the test server");
    if (m_pid == 0) {
        // It ends with the test, however the test ends, and holds none of
        // the test's output pipes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // The variadic list needs a real char pointer as its end mark, hence the cast. The
        // temporary strings live until execl has replaced the process.
        if (tls)
            execl("/usr/bin/python3", "python3", script.c_str(), portFile.c_str(),
                  (m_folder + "/records.json").c_str(), "--tls", (m_folder + "/cert.pem").c_str(),
                  (m_folder + "/key.pem").c_str(), static_cast<char*>(nullptr));
        else
            execl("/usr/bin/python3", "python3", script.c_str(), portFile.c_str(),
                  (m_folder + "/records.json").c_str(), static_cast<char*>(nullptr));
        // Reached when execl fails. _exit skips the exit handlers and stdio buffers copied from
        // the parent, which would otherwise run or be flushed twice.
        _exit(127);
    }
    // Waits up to 200 times 50 ms, about 10 seconds. A port file with no number in it yet gives 0,
    // so the loop goes on.
    for (int i = 0; i < 200 && m_port == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (std::filesystem::exists(portFile)) m_port = std::atoi(readAll(portFile).c_str());
    }
    if (m_port == 0) throw std::runtime_error("the test server did not start");
}

LrclibServer::~LrclibServer() {
    // The guard matters because kill with -1 would signal every process it may. waitpid reaps the
    // child, so it has ended before its folder goes.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    // With an error code remove_all doesn't throw for file errors; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

std::string LrclibServer::url() const {
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

// Returns the body without status line or headers, and an empty string when no complete header
// came back.
std::string LrclibServer::call(const std::string& method, const std::string& path,
                               const std::string& body) const {
    if (m_tls) {
        // The control port speaks TLS too: ask through openssl's client.
        const std::string file = m_folder + "/request";
        writeAll(file, method + " " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        const std::string out = m_folder + "/answer";
        // The shell empties the answer file first, so a failed run can't return the previous
        // answer. -quiet keeps the client reading after its input ends, until the server hangs up
        // as "Connection: close" asks.
        const std::string cmd =
            "openssl s_client -quiet -connect 127.0.0.1:" + std::to_string(m_port) + " < '" + file +
            "' > '" + out + "' 2>/dev/null";
        std::system(cmd.c_str());
        const std::string answer = readAll(out);
        const size_t end = answer.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : answer.substr(end + 4);
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(m_port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        throw std::runtime_error("the test server cannot be reached");
    }
    const std::string request = method + " " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                body;
    ssize_t sent = 0;
    // send may take part of the data, so each round goes on from the bytes already sent.
    while (sent < ssize_t(request.size())) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - size_t(sent), 0);
        if (n <= 0) break;
        sent += n;
    }
    std::string answer;
    char buf[65536];
    // The answer ends where its length says (the server may keep the line).
    while (true) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        answer.append(buf, size_t(n));
        // The length is looked for once the header is complete, and must lie before its end so
        // that body text can't match. With end at 80 and a length of 5, reading stops at 89 bytes.
        const size_t end = answer.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        const size_t at = answer.find("Content-Length: ");
        if (at != std::string::npos && at < end &&
            answer.size() >= end + 4 + std::stoul(answer.substr(at + 16)))
            break;
    }
    close(fd);
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// The mode goes into the JSON unescaped, so it must hold no quotes or backslashes. fault("503", 2,
// 1) sends {"mode":"503","count":2,"retryAfter":1}.
void LrclibServer::fault(const std::string& mode, int count, int retryAfter) {
    call("POST", "/control/fault",
         "{\"mode\":\"" + mode + "\",\"count\":" + std::to_string(count) +
             ",\"retryAfter\":" + std::to_string(retryAfter) + "}");
}

void LrclibServer::target(const std::string& hex) {
    call("POST", "/control/target", "{\"target\":\"" + hex + "\"}");
}

std::string LrclibServer::log() const {
    return call("GET", "/control/log");
}

std::string LrclibServer::published() const {
    return call("GET", "/control/published");
}

} // namespace testutil

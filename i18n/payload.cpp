/*
 * Finds a text block inside a program file through its last 24 bytes: a 16-byte signature, then
 * the block's offset from the file start and its size, both 32-bit little endian. TPayload opens
 * the file anew on each call, while parseFooter and makeFooter handle the same layout in memory.
 * The bytes ReadPayload delivers are meant for payloadLines.
 */
#include "i18n/payload.h"

#include "platform/fileio.h"
#include "platform/textcodec.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace i18n {
namespace {

// Starts at the highest byte: 10 27 00 00 (hex) gives 0x2710, or 10000. The unsigned cast prevents
// sign extension.
int32_t littleEndian32(const char* p) {
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | static_cast<unsigned char>(p[i]);
    return static_cast<int32_t>(u);
}

bool readExactly(int fd, int64_t offset, char* out, size_t n) {
    return fileio::readAt(fd, static_cast<uint64_t>(offset), out, n) == n;
}

// Opens the file for reading only and closes it on every way out.
class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // A throwing constructor runs no destructor, so close is not called with -1.
        if (m_fd < 0)
            throw EPayloadError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    }
    ~ReadOnlyFile() { ::close(m_fd); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int fd() const { return m_fd; }

  private:
    int m_fd = -1;
};

} // namespace

bool parseFooter(const std::string& tail, int32_t& offset, int32_t& size) {
    offset = size = 0;
    // Exactly 24 bytes are refused too, as they leave no room for a payload. On false both outputs
    // are 0.
    if (tail.size() <= kFooterSize) return false;
    const char* f = tail.data() + tail.size() - kFooterSize;
    if (std::memcmp(f, kPayloadSignature.data(), kSignatureSize) != 0) return false;
    offset = littleEndian32(f + 16);
    size = littleEndian32(f + 20);
    return true;
}

TPayload::Footer TPayload::readFooter(int fd, int64_t& fileLength) {
    Footer footer;
    struct stat st {};
    if (fstat(fd, &st) != 0) throw EPayloadError("I/O error: " + std::string(std::strerror(errno)));
    fileLength = st.st_size;
    if (fileLength <= int64_t(kFooterSize)) return footer;
    char buf[kFooterSize];
    if (!readExactly(fd, fileLength - int64_t(kFooterSize), buf, kFooterSize))
        throw EPayloadError("I/O error: cannot read the footer");
    if (std::memcmp(buf, kPayloadSignature.data(), kSignatureSize) != 0) return footer;
    footer.present = true;
    footer.offset = littleEndian32(buf + 16);
    footer.size = littleEndian32(buf + 20);
    return footer;
}

int32_t TPayload::PayloadSize() {
    ReadOnlyFile file(m_fileName);
    int64_t length = 0;
    Footer footer = readFooter(file.fd(), length);
    return footer.present ? footer.size : 0;
}

void TPayload::ReadPayload(std::string& buffer) {
    ReadOnlyFile file(m_fileName);
    int64_t length = 0;
    Footer footer = readFooter(file.fd(), length);
    // The buffer keeps its old content here.
    if (!footer.present || footer.size <= 0) return;
    // The sum is made in 64 bits because two large 32-bit values would overflow. Checking before
    // the resize bounds the buffer by the file length.
    if (footer.offset < 0 || int64_t(footer.offset) + footer.size > length)
        throw EPayloadError("I/O error: the payload footer points outside the file");
    buffer.resize(static_cast<size_t>(footer.size));
    if (!readExactly(file.fd(), footer.offset, buffer.data(), buffer.size()))
        throw EPayloadError("I/O error: cannot read the payload");
}

std::vector<std::string> payloadLines(const std::string& payload) {
    std::string_view view(payload);
    // The cut comes before decoding, so bytes after the zero cannot influence the choice of
    // encoding.
    size_t zero = view.find('\0');
    if (zero != std::string_view::npos) view = view.substr(0, zero);
    return text::splitLines(text::decode8bit(view));
}

std::string makeFooter(int32_t offset, int32_t size) {
    std::string f(reinterpret_cast<const char*>(kPayloadSignature.data()), kSignatureSize);
    for (int32_t v : {offset, size}) {
        auto u = static_cast<uint32_t>(v);
        // Low byte first, as littleEndian32 reads it.
        for (int i = 0; i < 4; ++i)
            f += static_cast<char>((u >> (8 * i)) & 0xFF);
    }
    return f;
}

} // namespace i18n

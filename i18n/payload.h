// Reader of the language payload appended to a program file: a text block
// found through a 24-byte footer at the very end of the file.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace i18n {

class EPayloadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

constexpr size_t kFooterSize = 24;
constexpr size_t kSignatureSize = 16;
// {9FABA105-EDA8-45C3-89F4-369315A947EB} in the standard GUID byte layout.
constexpr std::array<uint8_t, kSignatureSize> kPayloadSignature = {
    0x05, 0xA1, 0xAB, 0x9F, 0xA8, 0xED, 0xC3, 0x45, 0x89, 0xF4, 0x36, 0x93, 0x15, 0xA9, 0x47, 0xEB};

class TPayload {
  public:
    explicit TPayload(std::string fileName) : m_fileName(std::move(fileName)) {}

    // The footer's size field, or 0 without a footer. Raises EPayloadError
    // when the file cannot be read.
    int32_t PayloadSize();
    bool HasPayload() { return PayloadSize() > 0; }
    // Copies the payload into `buffer` (resized to PayloadSize()). Raises
    // EPayloadError when the footer points outside the file.
    void ReadPayload(std::string& buffer);

  private:
    struct Footer {
        bool present = false;
        int32_t offset = 0;
        int32_t size = 0;
    };
    Footer readFooter(int fd, int64_t& fileLength);

    std::string m_fileName;
};

// The footer as it lies in the last 24 bytes; `tail` is at most the whole file.
bool parseFooter(const std::string& tail, int32_t& offset, int32_t& size);

// The payload text split into lines: CR, LF or CR LF end a line, a last line
// without an end counts, a zero byte ends the whole text. 8-bit text is read
// as UTF-8 when valid, else as Windows-1252.
std::vector<std::string> payloadLines(const std::string& payload);

// Builds the 24 footer bytes (used by the tool that appends a payload).
std::string makeFooter(int32_t offset, int32_t size);

} // namespace i18n

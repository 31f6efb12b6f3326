// The payload footer and text as the program reads them from its own file.
// The input lives in a memory file, so each run costs no disk.
#include "i18n/payload.h"

#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("payload", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    try {
        i18n::TPayload p(path);
        if (p.HasPayload()) {
            std::string buf;
            p.ReadPayload(buf);
            if (buf.size() != static_cast<size_t>(p.PayloadSize())) __builtin_trap();
            i18n::payloadLines(buf);
        }
    } catch (const i18n::EPayloadError&) {
    }
    i18n::payloadLines(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}

// The payload footer and text as the program reads them from its own file.
#include "i18n/payload.h"

#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    static const std::string path = "/tmp/cantolux-fuzz-payload-" + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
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
    i18n::payloadLines(bytes);
    return 0;
}

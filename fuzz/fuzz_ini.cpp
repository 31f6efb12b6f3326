/*
 * Parses arbitrary bytes as INI text, then looks up ordinary and odd keys.
 */
#include "platform/profile.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = profile::IniDocument::parse(text);
    for (const char* key : {"00:05", "b1", "idiomasID", "", "="}) {
        std::string v = doc.value("letra_musica", key, "");
        // size() counts bytes, so the bound allows four per character, the longest UTF-8 form.
        if (v.size() > 4 * profile::kMaxValueChars) __builtin_trap();
        doc.value("traducao_mp3player", key, "x");
    }
    doc.keyCount("idiomas");
    return 0;
}

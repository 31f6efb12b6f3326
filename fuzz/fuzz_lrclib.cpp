#include "online/foundlyrics.h"
#include "online/json.h"
#include "online/lrclib.h"

#include <string>

// A server's answer of any kind through the JSON reader, the records of a
// search and of a get, and each record's lyrics as a sheet: never a crash
// or a hang, and what the writer writes the reader reads back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        const online::json::Value v = online::json::parse(input);
        if (const std::string* s = v.string())
            if (*online::json::parse(online::json::quoted(*s)).string() != *s) __builtin_trap();
    } catch (const online::json::ParseError&) {
    }
    for (auto read : {+[](const std::string& t) { return online::recordsOf(t); },
                      +[](const std::string& t) { return std::vector{online::recordOf(t)}; }}) {
        try {
            for (const online::Record& r : online::ranked(read(input), 200000)) {
                online::sheetOfRecord(r, true);
                online::sheetOfRecord(r, false);
            }
        } catch (const online::OnlineError&) {
        }
    }
    return 0;
}

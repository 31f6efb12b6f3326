/*
 * Gives tests a temporary directory, whole-file reading and writing that throw on errors, fixture
 * copies, hex decoding and a Python runner. Files made inside a TempDir go with it, so a test can
 * change a copied fixture and leave the original alone.
 */
#include "testutil.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testutil {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "cantolux-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs a writable buffer and tmpl holds the real
    // name only afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Removal needs owner rights on the directory, which a test may have taken away. Passing ec
    // keeps both calls from throwing out of the destructor.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::string fixture(const std::string& name) {
    return std::string(CANTOLUX_FIXTURES) + "/" + name;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string copyFixture(const TempDir& dir, const std::string& name, const std::string& as) {
    std::string target = dir.file(as.empty() ? name : as);
    writeAll(target, readAll(fixture(name)));
    return target;
}

std::string hex(const std::string& text) {
    std::string out;
    // The first digit of a pair waits here, -1 when none does. Other characters are skipped, so "4
    // 1" gives "A"; an odd last digit is dropped.
    int nibble = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            out += static_cast<char>(nibble * 16 + v);
            nibble = -1;
        }
    }
    return out;
}

int runPython(const TempDir& dir, const std::string& script, const std::string& file,
              std::string* output) {
    const std::string path = dir.file("script.py"), printed = dir.file("script.out");
    writeAll(path, script);
    // This is the wait status from system(), not the plain exit code; 0 means success.
    const int status =
        std::system(("/usr/bin/python3 " + path + " '" + file + "' > " + printed).c_str());
    if (output) *output = readAll(printed);
    return status;
}

} // namespace testutil

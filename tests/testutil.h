#pragma once

#include <string>

namespace testutil {

// A private folder for one test, removed when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

std::string fixture(const std::string& name);
std::string readAll(const std::string& path);
void writeAll(const std::string& path, const std::string& data);
// A copy of a fixture inside `dir`.
std::string copyFixture(const TempDir& dir, const std::string& name,
                        const std::string& as = std::string());
// Bytes from a hex text; blanks and line breaks between bytes are ignored.
std::string hex(const std::string& text);
// Runs a Python script with Debian's interpreter (the one that sees
// python3-mutagen) on `file`: its exit status, and what it printed into
// `output` when one is given.
int runPython(const TempDir& dir, const std::string& script, const std::string& file,
              std::string* output = nullptr);

} // namespace testutil

// INI files read and written with the rules of the Windows profile functions:
// sections and keys without regard to case, the first matching section and
// key win, blanks around keys and values trimmed, a matching pair of quotes
// stripped, values cut at 2047 characters.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace profile {

constexpr size_t kMaxValueChars = 2047;

// One parsed INI text. Lookups follow the rules above.
class IniDocument {
  public:
    static IniDocument parse(std::string_view text);

    // The value, or `fallback` when the section or key is missing.
    std::string value(std::string_view section, std::string_view key,
                      std::string_view fallback) const;
    bool hasSection(std::string_view section) const;
    // Lines holding "=" in the first section of that name.
    int keyCount(std::string_view section) const;

  private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries; // key, value as found
        std::unordered_map<std::string, size_t> firstByKey;       // folded key -> entry
    };
    const Section* find(std::string_view section) const;
    std::vector<Section> m_sections;
};

// One line as the parser sees it: a section header, or a key and its value
// (value rules applied). Readers that walk a section line by line use these.
bool isSectionLine(std::string_view line);
bool entryOf(std::string_view line, std::string& key, std::string& value);

std::string readString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view fallback);
int readInt(const std::string& path, std::string_view section, std::string_view key, int fallback);
// Writes key=value in place, or adds it at the end of its section, or adds the
// section at the end of the file. Raises fileio::FileError when it cannot write.
void writeString(const std::string& path, std::string_view section, std::string_view key,
                 std::string_view value);
// Removes the first section of that name with all its lines.
void eraseSection(const std::string& path, std::string_view section);
int countKeys(const std::string& path, std::string_view section);

// Drops the parsed-file cache (tests use it; writes keep it right by themselves).
void clearCache();

} // namespace profile

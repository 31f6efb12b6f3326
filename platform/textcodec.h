// Text layer: every string inside the program is UTF-8. Files written on
// Windows arrive as Windows-1252; ID3 tags carry ISO-8859-1 or UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text {

bool isValidUtf8(std::string_view bytes);

// An 8-bit text file's bytes as UTF-8: valid UTF-8 is taken as it is (a BOM is
// skipped), anything else is read as Windows-1252.
std::string decode8bit(std::string_view bytes);

// Windows-1252 (with the five undefined bytes passed through as C1 controls).
std::string cp1252ToUtf8(std::string_view bytes);

// ID3 encoding 0: ISO-8859-1, with 0x80-0x9F read as Windows-1252 because
// Windows taggers stored their code page there.
std::string latin1ToUtf8(std::string_view bytes);

// Strict ISO-8859-1: every byte is the character of the same value. Used for
// fields that hold bytes more than text (URLs, MIME types), so that they are
// written back exactly as they were read.
std::string strictLatin1ToUtf8(std::string_view bytes);

// True when every character can be written as one ISO-8859-1 byte that reads
// back as the same character (so 0x80-0x9F are excluded).
bool fitsLatin1(std::string_view utf8);
// Only meaningful when fitsLatin1() holds.
std::string utf8ToLatin1(std::string_view utf8);

std::u32string toUtf32(std::string_view utf8);
std::string fromUtf32(std::u32string_view text);

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian);
std::string utf8ToUtf16(std::string_view utf8, bool bigEndian);

// Lines ended by CR, LF or CR LF; a final line break adds no empty line.
std::vector<std::string> splitLines(std::string_view text);

// Cuts a UTF-8 text after `count` characters.
std::string truncateChars(std::string_view utf8, size_t count);

std::string toUpperAscii(std::string_view s);
std::string toLowerAscii(std::string_view s);
// Upper case for comparisons without regard to case: ASCII and the Latin-1
// letters, as the Windows profile functions compare.
std::string foldCase(std::string_view s);
bool equalsNoCase(std::string_view a, std::string_view b);
std::string trim(std::string_view s, std::string_view blanks = " \t");

} // namespace text

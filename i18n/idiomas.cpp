/*
 * Rebuilds the options file's list of language files at each start, settles which one is in use,
 * and answers later menu choices from that list. prepareLanguages takes the remembered name out of
 * the old section, writes the sorted folder listing as ID0, ID1 and so on, then looks the name up
 * again to get its new position. chosenLanguageFile reads those same keys, so a position has
 * meaning only against the section written last. The desktop's locales decide when no position was
 * stored.
 */
#include "i18n/idiomas.h"

#include "platform/fileio.h"
#include "platform/profile.h"
#include "platform/textcodec.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <memory>

namespace i18n {
namespace {

constexpr std::string_view kOptions = "options";
constexpr std::string_view kLanguages = "idiomas";
constexpr std::string_view kChosenKey = "idiomasID";

// Positions start at 0, so the -1 of a first start makes "ID-1", a key not written here, and the
// name read with it is empty.
std::string idKey(int n) {
    return "ID" + std::to_string(n);
}

bool lessInLocale(const std::string& a, const std::string& b) {
    // Names that collate as equal, such as "a.ini" and "A.ini" after folding, are ordered by their
    // bytes, which keeps the order strict as std::sort requires.
    const std::string fa = text::foldCase(a), fb = text::foldCase(b);
    const int c = std::strcoll(fa.c_str(), fb.c_str());
    return c != 0 ? c < 0 : a < b;
}

} // namespace

void listar_arquivos(const std::string& folder, std::string_view mask,
                     std::vector<std::string>& list) {
    // A folder that cannot be opened adds nothing; unique_ptr does not call closedir on null.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (dir) {
        const std::string pattern(mask);
        while (dirent* entry = ::readdir(dir.get())) {
            const char* name = entry->d_name;
            if (name[0] == '.') continue;
            if (::fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0) list.emplace_back(name);
        }
    }
    // readdir gives no fixed order, and the positions come from this one. Names already in the
    // list are sorted along with the new ones.
    std::sort(list.begin(), list.end(), lessInLocale);
}

int indice_idioma(const std::string& optionsPath, std::string_view section,
                  const std::string& name) {
    // The key count is the upper bound, so the keys must run from ID0 without gaps.
    const int count = profile::countKeys(optionsPath, section);
    const std::string wanted = text::foldCase(name);
    for (int n = 0; n < count; ++n)
        if (wanted == text::foldCase(profile::readString(optionsPath, section, idKey(n), "")))
            return n;
    return -1;
}

namespace {
// The position of the first file whose language the desktop wants, or -1.
int preferredLanguage(const std::string& folder, const std::vector<std::string>& names,
                      const std::vector<std::string>& desktopLanguages) {
    // The desktop's order wins over the file order: with "es" before "en", a Spanish file is
    // chosen even when an English one sorts first.
    for (const std::string& wanted : desktopLanguages) {
        const std::string lingua = languageOfLocale(wanted);
        // Without this, "C" would match a file of unknown locale, since both give an empty
        // language.
        if (lingua.empty()) continue;
        for (size_t i = 0; i < names.size(); ++i)
            if (languageOfLocale(localeOfLanguage(folder + names[i])) == lingua)
                return static_cast<int>(i);
    }
    return -1;
}
} // namespace

LanguageSetup prepareLanguages(const std::string& languageFolder, const std::string& optionsPath,
                               const std::vector<std::string>& desktopLanguages) {
    // Position and name must both be read before the section is erased below.
    const int remembered = profile::readInt(optionsPath, kOptions, kChosenKey, -1);
    const std::string rememberedName =
        profile::readString(optionsPath, kLanguages, idKey(remembered), "");
    // Going from five files to three would otherwise leave ID3 and ID4 behind.
    profile::eraseSection(optionsPath, kLanguages);

    LanguageSetup result;
    std::vector<std::string> names;
    listar_arquivos(languageFolder, "*.ini", names);
    int fallback = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const int position = static_cast<int>(i);
        result.idiomas.push_back(
            {names[i], profile::readString(languageFolder + names[i], "info", "idioma", "")});
        profile::writeString(optionsPath, kLanguages, idKey(position), names[i]);
        if (text::toUpperAscii(names[i]) == kDefaultLanguageFile) fallback = position;
    }
    // With no files, idiomasID keeps its old value.
    if (names.empty()) return result;
    // Searching by name keeps the choice when a new file shifts positions, say from 1 to 2.
    int found = indice_idioma(optionsPath, kLanguages, rememberedName);
    // A remembered file that has vanished goes to the fallback, not to the desktop's languages.
    if (remembered < 0) found = preferredLanguage(languageFolder, names, desktopLanguages);
    result.escolhido = found >= 0 ? found : fallback;
    profile::writeString(optionsPath, kOptions, kChosenKey, std::to_string(result.escolhido));
    // The file applied is the one the options file names at that position.
    result.idiomas[static_cast<size_t>(result.escolhido)].arquivo =
        profile::readString(optionsPath, kLanguages, idKey(result.escolhido), "");
    return result;
}

std::string languageOfLocale(std::string_view locale) {
    // Without a separator the whole name is taken, so "en-US" fails the length test below.
    const size_t end = locale.find_first_of("_.@");
    std::string lingua(locale.substr(0, end));
    for (char& c : lingua)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // ISO 639 codes: two or three letters. "C", "POSIX" and garbage have none.
    if (lingua.size() < 2 || lingua.size() > 3 || lingua == "posix") return {};
    for (char c : lingua)
        if (c < 'a' || c > 'z') return {};
    return lingua;
}

std::vector<std::string> languagesOfDesktop(const char* (*getenv)(const char*)) {
    std::vector<std::string> out;
    auto value = [&](const char* name) {
        const char* v = getenv(name);
        return std::string(v ? v : "");
    };
    // As gettext does: LANGUAGE counts only when the locale itself is not C.
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (locale = value(name); !locale.empty()) break;
    if (!languageOfLocale(locale).empty()) {
        const std::string list = value("LANGUAGE");
        size_t start = 0;
        // Empty entries are skipped: "es::en" gives "es" and "en". The last step sets start past
        // the size, which ends the loop.
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            if (end > start) out.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    // The locale comes last, as the least wanted, and is added even when it is "C";
    // preferredLanguage passes over it.
    if (!locale.empty()) out.push_back(locale);
    return out;
}

std::string chosenLanguageFile(const std::string& optionsPath, int position) {
    profile::writeString(optionsPath, kOptions, kChosenKey, std::to_string(position));
    return profile::readString(optionsPath, kLanguages, idKey(position), "");
}

LanguageInfo languageInfo(const std::string& languageFile) {
    return {profile::readString(languageFile, "info", "idioma", ""),
            profile::readString(languageFile, "info", "autor", "")};
}

std::string languageConfirmation(const Translations& texts, const LanguageInfo& info) {
    return texts[70] + " " + info.idioma + "\r\n" + texts[69] + " " + info.autor + "\r\n\r\n" +
           texts[72];
}

// A locale named in the file itself wins over the table of file names.
std::string localeOfLanguage(const std::string& languageFile) {
    std::string locale = profile::readString(languageFile, "info", "locale", "");
    if (!locale.empty()) return locale;
    const std::string name = text::toUpperAscii(fileio::fileNameOf(languageFile));
    struct Known {
        const char* file;
        const char* locale;
    };
    for (const Known& k : {Known{"PORTUGUES_BR.INI", "pt_BR"}, Known{"ENGLISH.INI", "en"},
                           Known{"ESPANOL.INI", "es"}})
        if (name == k.file) return k.locale;
    return {};
}

} // namespace i18n

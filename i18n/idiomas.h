// The language files of the language folder, the language remembered in the
// options file, and the choice of another one.
#pragma once

#include "i18n/traducoes.h"

#include <string>
#include <string_view>
#include <vector>

namespace i18n {

constexpr std::string_view kDefaultLanguageFile = "PORTUGUES_BR.INI";

// Appends the names of the entries of `folder` matching `mask` (case ignored,
// as the file system of the language files' origin does), except names that
// start with ".", and sorts the list without regard to case in the user's
// locale.
void listar_arquivos(const std::string& folder, std::string_view mask,
                     std::vector<std::string>& list);

// The position n whose key IDn of `section` holds `name` (case ignored), or -1.
int indice_idioma(const std::string& optionsPath, std::string_view section,
                  const std::string& name);

struct IdiomaListado {
    std::string arquivo; // file name in the language folder
    std::string nome;    // [info] idioma: the submenu caption
};

struct LanguageSetup {
    std::vector<IdiomaListado> idiomas;
    int escolhido = -1; // -1: no language file at all
    std::string arquivo() const {
        return escolhido < 0 ? std::string() : idiomas[static_cast<size_t>(escolhido)].arquivo;
    }
};

// The set-up at start: reads the remembered file name, rewrites section
// "idiomas" from the folder, chooses the remembered file (by name); on a
// first start (nothing remembered) the file whose language is the first of
// `desktopLanguages` that has one; else PORTUGUES_BR.INI, else the first; and
// writes "idiomasID". Raises fileio::FileError when the options file cannot
// be written.
LanguageSetup prepareLanguages(const std::string& languageFolder, const std::string& optionsPath,
                               const std::vector<std::string>& desktopLanguages = {});

// The desktop's languages, most wanted first, as locale names ("es_ES.UTF-8",
// "en"): the entries of LANGUAGE, then the first of LC_ALL, LC_MESSAGES and
// LANG that is set. `getenv` reads a variable (null when unset).
std::vector<std::string> languagesOfDesktop(const char* (*getenv)(const char*));

// The language part of a locale name, lower case ("pt" of "pt_BR.UTF-8");
// empty for C, POSIX and names that are not a language.
std::string languageOfLocale(std::string_view locale);

// A choice from the menu: writes "idiomasID" and returns the file name that
// key ID<position> of the options file holds now.
std::string chosenLanguageFile(const std::string& optionsPath, int position);

struct LanguageInfo {
    std::string idioma;
    std::string autor;
};
LanguageInfo languageInfo(const std::string& languageFile);

// The confirmation after a choice: b70 name, b69 author, b72.
std::string languageConfirmation(const Translations& texts, const LanguageInfo& info);

// The locale whose standard texts (dialog buttons) go with a language file:
// its [info] "locale", else one known from the file name, else empty.
std::string localeOfLanguage(const std::string& languageFile);

} // namespace i18n

// The language folder, the options file, reading a language's texts, and the
// language files we ship.
#include "i18n/idiomas.h"
#include "i18n/textplaces.h"
#include "platform/fileio.h"
#include "platform/profile.h"
#include "testutil.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>

using testutil::TempDir;
using testutil::writeAll;

namespace {

// Name and author are both made from the file name, so a test can tell from the texts which file
// was read: english.ini has the author "A. english.ini".
std::string languageFile(const std::string& name, const std::string& b1 = "x") {
    return "[info]\r\nidioma=" + name + "\r\nautor=A. " + name +
           "\r\n[traducao_mp3player]\r\nb1=" + b1 + "\r\n";
}

// A temporary folder with one language file for each name given, and the path of an options file
// that is not created, so a fresh Folder stands for a first start. The slash at the end of
// languages lets names be appended directly. dir has to stay the first member, since both paths
// are initialised from it.
struct Folder {
    TempDir dir;
    std::string languages = dir.path() + "/idiomas/";
    std::string options = dir.file("options.ini");
    explicit Folder(const std::vector<std::string>& files) {
        ::mkdir(languages.c_str(), 0755);
        for (const auto& f : files)
            writeAll(languages + f, languageFile(f));
        // The files are written without going through profile, so its cache is emptied before
        // anything is read. Tests that write the options file themselves do the same again.
        profile::clearCache();
    }
    std::string read(const std::string& section, const std::string& key) const {
        return profile::readString(options, section, key, "<none>");
    }
};

} // namespace

TEST(Idiomas, ListsMatchingNamesSortedWithoutRegardToCaseAndSkipsDotNames) {
    Folder f(
        {"PORTUGUES_BR.INI", "english.ini", "Espanol.ini", ".hidden.ini", "notes.txt", "Zulu.Ini"});
    ::mkdir((f.languages + "folder.ini").c_str(), 0755); // every kind of entry is listed
    // Starts with an entry to show that the listing adds to the vector instead of clearing it.
    std::vector<std::string> list{"already.ini"};
    i18n::listar_arquivos(f.languages, "*.ini", list);
    // In plain byte order the capitals would come first: Espanol, PORTUGUES_BR, Zulu, then
    // english. Without regard to case, english goes before Espanol because n sorts before s. The
    // mask ignores case as well, or Zulu.Ini would be left out.
    EXPECT_EQ(list, (std::vector<std::string>{"already.ini", "english.ini", "Espanol.ini",
                                              "folder.ini", "PORTUGUES_BR.INI", "Zulu.Ini"}));
    std::vector<std::string> none;
    // A missing folder adds nothing and raises no error.
    i18n::listar_arquivos(f.dir.file("missing/"), "*.ini", none);
    EXPECT_TRUE(none.empty());
}

TEST(Idiomas, FirstStartChoosesPortugueseAndMirrorsTheFolder) {
    Folder f({"english.ini", "PORTUGUES_BR.INI", "Espanol.ini"});
    const i18n::LanguageSetup p = i18n::prepareLanguages(f.languages, f.options);
    ASSERT_EQ(p.idiomas.size(), 3u);
    EXPECT_EQ(p.idiomas[0].nome, "english.ini"); // [info] idioma of each file
    // The position in the sorted list, counted from 0; the ID keys below use the same numbers.
    EXPECT_EQ(p.escolhido, 2);
    EXPECT_EQ(p.arquivo(), "PORTUGUES_BR.INI");
    EXPECT_EQ(f.read("options", "idiomasID"), "2");
    EXPECT_EQ(f.read("idiomas", "ID0"), "english.ini");
    EXPECT_EQ(f.read("idiomas", "ID1"), "Espanol.ini");
    EXPECT_EQ(f.read("idiomas", "ID2"), "PORTUGUES_BR.INI");
}

// The stored number is not a position in today's folder. It picks an ID key of the old list, and
// the name found there is looked up in the new listing. In the second case idiomasID=0 leads to
// ID0=english.ini, which aaa.ini has since pushed from position 0 to 1.
TEST(Idiomas, TheRememberedLanguageIsFoundByName) {
    struct Case {
        const char* label;
        std::vector<std::string> files;
        std::string options; // the options file of the previous run
        int chosen;
        std::string file;
    };
    const Case cases[] = {
        {"name compared after upper-casing",
         {"english.ini", "PORTUGUES_BR.INI"},
         "[options]\r\nidiomasID=0\r\n[idiomas]\r\nID0=portugues_br.ini\r\n",
         1,
         "PORTUGUES_BR.INI"},
        {"a new file sorting first moves the remembered one",
         {"aaa.ini", "english.ini", "PORTUGUES_BR.INI"},
         "[options]\r\nidiomasID=0\r\n[idiomas]\r\nID0=english.ini\r\nID1=PORTUGUES_BR.INI\r\n",
         1,
         "english.ini"},
        {"remembered file gone: Portuguese",
         {"english.ini", "PORTUGUES_BR.INI"},
         "[options]\r\nidiomasID=0\r\n[idiomas]\r\nID0=klingon.ini\r\n",
         1,
         "PORTUGUES_BR.INI"},
        {"no Portuguese, nothing remembered: the first",
         {"zz.ini", "english.ini"},
         "",
         0,
         "english.ini"},
        {"an id that is not a number counts as none",
         {"english.ini", "Espanol.ini"},
         "[options]\r\nidiomasID=two\r\n[idiomas]\r\nID1=Espanol.ini\r\n",
         0,
         "english.ini"},
    };
    for (const Case& c : cases) {
        Folder f(c.files);
        // Without a text there is no options file at all, as on a first start.
        if (!c.options.empty()) writeAll(f.options, c.options);
        profile::clearCache();
        const i18n::LanguageSetup p = i18n::prepareLanguages(f.languages, f.options);
        EXPECT_EQ(p.escolhido, c.chosen) << c.label;
        EXPECT_EQ(p.arquivo(), c.file) << c.label;
        // The new position is written back, so number and list agree again at the next start.
        EXPECT_EQ(f.read("options", "idiomasID"), std::to_string(c.chosen)) << c.label;
        // The section is replaced, not added to: one key for each file now in the folder.
        EXPECT_EQ(profile::countKeys(f.options, "idiomas"), int(c.files.size())) << c.label;
    }
}

TEST(Idiomas, AnEmptyFolderChoosesNothingAndForgetsTheOldList) {
    Folder f({});
    writeAll(f.options, "[options]\r\nidiomasID=4\r\n[idiomas]\r\nID4=gone.ini\r\n");
    profile::clearCache();
    const i18n::LanguageSetup p = i18n::prepareLanguages(f.languages, f.options);
    EXPECT_TRUE(p.idiomas.empty());
    EXPECT_EQ(p.escolhido, -1);
    // The old list is cleared even though there is no new one to put in its place.
    EXPECT_EQ(f.read("idiomas", "ID4"), "<none>");
    EXPECT_EQ(f.read("options", "idiomasID"), "4"); // nothing chosen, nothing written
}

TEST(Idiomas, ChoosingWritesThePositionAndReadsTheNameBack) {
    Folder f({"english.ini", "PORTUGUES_BR.INI"});
    // Has to come first: it writes the ID list from which chosenLanguageFile takes the name for a
    // position.
    i18n::prepareLanguages(f.languages, f.options);
    EXPECT_EQ(i18n::chosenLanguageFile(f.options, 0), "english.ini");
    EXPECT_EQ(f.read("options", "idiomasID"), "0");
    // Found without regard to case; a name not in the list gives -1.
    EXPECT_EQ(i18n::indice_idioma(f.options, "idiomas", "ENGLISH.INI"), 0);
    EXPECT_EQ(i18n::indice_idioma(f.options, "idiomas", "other.ini"), -1);
    const i18n::LanguageInfo info = i18n::languageInfo(f.languages + "english.ini");
    // The index is the key number, so t[69] is the text of b69. Texts not set here are empty.
    i18n::Translations t{};
    t[69] = "Tradutor:";
    t[70] = "Idioma:";
    t[72] = "Pronto.";
    // Text 70 labels the language and comes before 69, the translator; a blank line sets off the
    // closing text.
    EXPECT_EQ(i18n::languageConfirmation(t, info),
              "Idioma: english.ini\r\nTradutor: A. english.ini\r\n\r\nPronto.");
}

TEST(Idiomas, ALanguageFileGivesItsTextsAndNothingElse) {
    TempDir dir;
    const std::string only = dir.file("only.ini");
    writeAll(only, "[traducao_mp3player]\r\nb1=Open\r\nb29=\"a|b\"\r\nb80=Later\r\nb9=" +
                       std::string(3000, 'x') + "\r\n");
    profile::clearCache();
    const i18n::Translations t = i18n::readLanguage(only);
    EXPECT_EQ(t[1], "Open");
    EXPECT_EQ(t[29], "a|b"); // quotes stripped, bars kept until shown
    // A value of 3000 characters is cut to 2047.
    EXPECT_EQ(t[9].size(), 2047u);
    EXPECT_EQ(t[2], ""); // no fallback to the design once a language is applied...
    EXPECT_EQ(t[76], "");
    EXPECT_EQ(t[80], "Later");
    EXPECT_EQ(t[77], i18n::portugueseTexts()[77]); // ...except for our own later keys
    // A file that has gone is no error: its texts come back empty.
    const i18n::Translations gone = i18n::readLanguage(dir.file("deleted.ini"));
    for (int n = 1; n <= i18n::kTextCount; ++n)
        EXPECT_EQ(gone[static_cast<size_t>(n)], "") << n;
}

TEST(Idiomas, PayloadLinesAreKeysOneToSeventySix) {
    std::vector<std::string> lines;
    for (int n = 1; n <= 80; ++n)
        lines.push_back("line " + std::to_string(n));
    // Lines count from 0 and keys from 1, so the first line becomes key 1. Keys past 76 are filled
    // as for a language file that lacks them.
    i18n::Translations t = i18n::textsOfLines(lines);
    EXPECT_EQ(t[1], "line 1");
    EXPECT_EQ(t[76], "line 76");
    EXPECT_EQ(t[77], i18n::portugueseTexts()[77]); // lines 77 to 80 have no effect
    // A short list is accepted, and the keys it does not reach stay empty.
    t = i18n::textsOfLines({"only", "two"});
    EXPECT_EQ(t[2], "two");
    EXPECT_EQ(t[3], "");
}

TEST(Idiomas, PlacesShowTheirTextWithLineBreaksWhereTheKeyHasThem) {
    i18n::Translations t{};
    t[29] = "Name|Version||Date|";
    t[42] = "MP3 (*.mp3)|*.mp3";
    t[17] = "Song";
    int seen = 0;
    for (const i18n::TextPlace& place : i18n::textPlaces()) {
        if (place.chave == 29) {
            // One bar gives a line break, two give an empty line between, and the bar at the end
            // gives nothing.
            EXPECT_EQ(i18n::textForPlace(place, &t), "Name\r\nVersion\r\n\r\nDate");
            ++seen;
        }
        if (place.chave == 17) {
            EXPECT_EQ(i18n::textForPlace(place, &t), "Song"); // one text for both lists
            // Without translations a place shows the text of its own design.
            EXPECT_EQ(i18n::textForPlace(place, nullptr),
                      place.janela == i18n::Janela::Lista ? "Musica" : "Música"); // designs differ
            ++seen;
        }
    }
    // One place for key 29 and two for key 17. Without the count, a loop that met neither key
    // would pass.
    EXPECT_EQ(seen, 3);
}

// The three language files we ship: every key, the information section, and
// texts shaped as the program uses them.
TEST(Idiomas, ShippedLanguageFilesAreComplete) {
    const std::string folder = std::string(CANTOLUX_SOURCE_DIR) + "/i18n/idiomas/";
    std::vector<std::string> files;
    i18n::listar_arquivos(folder, "*.ini", files);
    ASSERT_EQ(files, (std::vector<std::string>{"english.ini", "Espanol.ini", "PORTUGUES_BR.INI"}));
    std::set<std::string> locales;
    for (const std::string& name : files) {
        const std::string path = folder + name;
        const i18n::LanguageInfo info = i18n::languageInfo(path);
        EXPECT_FALSE(info.idioma.empty()) << name;
        EXPECT_FALSE(info.autor.empty()) << name;
        // Gathered in a set, so two files reporting the same locale would leave fewer than three
        // and fail the last check.
        locales.insert(i18n::localeOfLanguage(path));
        const i18n::Translations t = i18n::readLanguage(path);
        for (int n = 1; n <= i18n::kLastKey; ++n) {
            // Read from the file directly, because readLanguage hides gaps: a missing key comes
            // back empty, or in Portuguese for the later ones.
            const std::string v = profile::readString(path, "traducao_mp3player",
                                                      "b" + std::to_string(n), "<missing>");
            EXPECT_TRUE(!v.empty() && v != "<missing>") << name << " b" << n;
        }
        // These texts have a value put in at %1; without the mark it would have no place to go.
        for (int n : {46, 75})
            EXPECT_NE(t[static_cast<size_t>(n)].find("%1"), std::string::npos) << name << n;
        for (int n : {42, 43, 67, 82}) // filters: description|mask pairs
            EXPECT_EQ(
                std::count(t[static_cast<size_t>(n)].begin(), t[static_cast<size_t>(n)].end(), '|'),
                1)
                << name << " b" << n;
        EXPECT_NE(t[29].find("Cantolux"), std::string::npos) << name;
        // The version stands in the text itself, so a new number means changing the three files
        // and this line together.
        EXPECT_NE(t[29].find("1.0.0"), std::string::npos) << name;
    }
    EXPECT_EQ(locales, (std::set<std::string>{"en", "es", "pt_BR"}));
}

// A file system failure is told in the user's language, reason included,
// with one full stop at most; an uncommon reason keeps the system's words.
TEST(Idiomas, FileErrorsAreToldInTheChosenLanguage) {
    using E = fileio::FileError;
    const i18n::Translations& pt = i18n::portugueseTexts();
    const i18n::Translations en =
        i18n::readLanguage(std::string(CANTOLUX_SOURCE_DIR) + "/i18n/idiomas/english.ini");
    // The error number picks the reason. 0 and kSameFile stand for refusals that do not come from
    // the system, and a fourth argument adds where the original is kept.
    struct Case {
        E error;
        const char* portuguese;
        const char* english;
    } cases[] = {
        {E(E::Action::Open, "/m/a.mp3", ENOENT),
         "Não foi possível abrir o arquivo \"/m/a.mp3\": ele não existe",
         "Cannot open the file \"/m/a.mp3\": it does not exist"},
        {E(E::Action::Write, "/m/a.mp3", ENOSPC, "/c/rewrite-1"),
         "Não foi possível gravar o arquivo \"/m/a.mp3\": o disco está cheio; o original está "
         "guardado em \"/c/rewrite-1\"",
         "Cannot write the file \"/m/a.mp3\": the disk is full; the original is kept in "
         "\"/c/rewrite-1\""},
        {E(E::Action::Create, "/m/a.mp3", E::kSameFile),
         "Não foi possível criar o arquivo \"/m/a.mp3\": é o próprio arquivo que está sendo "
         "copiado",
         "Cannot create the file \"/m/a.mp3\": it is the file being copied"},
        {E(E::Action::Open, "/m/fifo.mp3", 0),
         "Não foi possível abrir o arquivo \"/m/fifo.mp3\": não é um arquivo comum, ou é grande "
         "demais",
         "Cannot open the file \"/m/fifo.mp3\": it is not a regular file, or it is too large"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(i18n::fileErrorText(pt, c.error), c.portuguese);
        EXPECT_EQ(i18n::fileErrorText(en, c.error), c.english);
    }
    // EXDEV has no translated reason, so strerror supplies the end of the sentence. The test calls
    // it too, as its wording depends on the system.
    const E uncommon(E::Action::Write, "/m/a.mp3", EXDEV);
    EXPECT_EQ(i18n::fileErrorText(pt, uncommon),
              std::string("Não foi possível gravar o arquivo \"/m/a.mp3\": ") +
                  std::strerror(EXDEV));
    // The command line keeps the English sentence.
    EXPECT_STREQ(uncommon.what(),
                 (std::string("Cannot write file \"/m/a.mp3\". ") + std::strerror(EXDEV)).c_str());
}

// A first start speaks the desktop's language where a file has it; C, POSIX,
// broken names and languages without a file get the Portuguese default; once
// a language is remembered the desktop no longer counts.
TEST(Idiomas, FirstStartFollowsTheDesktopLanguage) {
    // Variables are weighed before files: LC_ALL and LC_MESSAGES beat LANG. LANGUAGE is a list
    // tried in order, so "fr:es:en" gives Spanish, as there is no French file, although LANG says
    // English. A country without its own file still gets its language: es_MX finds Espanol.ini.
    struct Case {
        std::map<std::string, std::string> env;
        const char* chosen;
    } cases[] = {
        {{{"LANG", "es_ES.UTF-8"}}, "Espanol.ini"},
        {{{"LANG", "en_GB.UTF-8"}}, "english.ini"},
        {{{"LANG", "pt_PT.UTF-8"}}, "PORTUGUES_BR.INI"},
        {{{"LANG", "C.UTF-8"}}, "PORTUGUES_BR.INI"},
        {{{"LANG", "POSIX"}}, "PORTUGUES_BR.INI"},
        {{{"LANG", "fr_FR.UTF-8"}}, "PORTUGUES_BR.INI"}, // no French file
        {{{"LANG", "\xff\xfe_??"}}, "PORTUGUES_BR.INI"},
        {{}, "PORTUGUES_BR.INI"},
        {{{"LC_ALL", "en_US.UTF-8"}, {"LANG", "es_ES.UTF-8"}}, "english.ini"},
        {{{"LC_MESSAGES", "es_MX"}, {"LANG", "en_US"}}, "Espanol.ini"},
        {{{"LANGUAGE", "fr:es:en"}, {"LANG", "en_US.UTF-8"}}, "Espanol.ini"},
        {{{"LANGUAGE", "es"}, {"LANG", "C"}}, "PORTUGUES_BR.INI"}, // as gettext: C wins
    };
    for (const auto& c : cases) {
        // Static, so the lambda below can use it without a capture. It has to be set before the
        // call in each round.
        static const std::map<std::string, std::string>* current;
        current = &c.env;
        // Stands in for getenv, with null for a variable that is not set, so the real environment
        // has no effect.
        const auto languages = i18n::languagesOfDesktop([](const char* name) -> const char* {
            auto it = current->find(name);
            return it == current->end() ? nullptr : it->second.c_str();
        });
        // A new folder in each round, or the language remembered from the last case would win.
        Folder f({"english.ini", "PORTUGUES_BR.INI", "Espanol.ini"});
        const i18n::LanguageSetup p = i18n::prepareLanguages(f.languages, f.options, languages);
        // The message names the first variable's value; an empty map has no first element to read.
        EXPECT_EQ(p.arquivo(), c.chosen) << (c.env.empty() ? "" : c.env.begin()->second);
        EXPECT_EQ(f.read("options", "idiomasID"), std::to_string(p.escolhido));
    }
    // The user's choice wins over the desktop from then on.
    Folder f({"english.ini", "PORTUGUES_BR.INI", "Espanol.ini"});
    // With nothing remembered yet, the desktop decides, and this call also stores the result.
    EXPECT_EQ(i18n::prepareLanguages(f.languages, f.options, {"es_ES.UTF-8"}).arquivo(),
              "Espanol.ini");
    // Position 0 is english.ini. Once it is stored, the same desktop value below no longer changes
    // the outcome.
    i18n::chosenLanguageFile(f.options, 0);
    EXPECT_EQ(i18n::prepareLanguages(f.languages, f.options, {"es_ES.UTF-8"}).arquivo(),
              "english.ini");
    // A desktop language whose file went falls back to the default.
    Folder without({"english.ini", "PORTUGUES_BR.INI"});
    EXPECT_EQ(i18n::prepareLanguages(without.languages, without.options, {"es_ES"}).arquivo(),
              "PORTUGUES_BR.INI");
}

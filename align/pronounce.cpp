#include "align/pronounce.h"
#include "platform/loadedlibrary.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace align {
namespace {

// IPA to the phones of the US English model, longest symbols first. Sounds
// English lacks go to the nearest it has (nasal vowels to the plain vowel,
// the front rounded vowels to their back or central neighbours, the
// Portuguese and German r sounds to R or HH).
const std::vector<std::pair<std::string_view, std::string_view>> kIpa = {
    {"tʃ", "CH"}, {"dʒ", "JH"}, {"ts", "T S"}, {"dz", "D Z"}, {"aɪ", "AY"}, {"aʊ", "AW"},
    {"ɔɪ", "OY"}, {"eɪ", "EY"}, {"oʊ", "OW"},  {"əʊ", "OW"},  {"ɐʊ", "AW"}, {"ɛɪ", "EY"},
    {"ɲ", "N Y"}, {"ʎ", "L Y"}, {"iː", "IY"},  {"uː", "UW"},  {"i", "IY"},  {"ɪ", "IH"},
    {"e", "EY"},  {"ɛ", "EH"},  {"æ", "AE"},   {"a", "AA"},   {"ɑ", "AA"},  {"ɒ", "AA"},
    {"ɐ", "AH"},  {"ə", "AH"},  {"ʌ", "AH"},   {"ɔ", "AO"},   {"o", "OW"},  {"ʊ", "UH"},
    {"u", "UW"},  {"y", "UW"},  {"ʏ", "UH"},   {"ø", "ER"},   {"œ", "ER"},  {"ɜ", "ER"},
    {"ɝ", "ER"},  {"ɚ", "ER"},  {"ɨ", "IH"},   {"ɯ", "UW"},   {"ɤ", "AH"},  {"p", "P"},
    {"b", "B"},   {"t", "T"},   {"d", "D"},    {"k", "K"},    {"g", "G"},   {"ɡ", "G"},
    {"c", "K"},   {"q", "K"},   {"f", "F"},    {"v", "V"},    {"θ", "TH"},  {"ð", "DH"},
    {"s", "S"},   {"z", "Z"},   {"ʃ", "SH"},   {"ʒ", "ZH"},   {"h", "HH"},  {"x", "HH"},
    {"ç", "HH"},  {"χ", "HH"},  {"ʁ", "R"},    {"r", "R"},    {"ɾ", "R"},   {"ɹ", "R"},
    {"ɻ", "R"},   {"m", "M"},   {"n", "N"},    {"ŋ", "NG"},   {"ɱ", "M"},   {"l", "L"},
    {"ɫ", "L"},   {"j", "Y"},   {"ʝ", "Y"},    {"w", "W"},    {"ɥ", "W"},   {"β", "B"},
    {"ʋ", "V"},   {"ɣ", "G"},   {"ɟ", "JH"},
};

// Marks that change no phone: stress, length, syllables, ties, nasality.
const std::vector<std::string_view> kIgnored = {"ˈ", "ˌ",      "ː",      "ˑ",      ".", "‿",
                                                "͡",  "\u0303", "\u0329", "\u032F", "-", "_"};

// espeak-ng (and the sound libraries it brings) is loaded when the first
// word needs a pronunciation.
struct Espeak {
    Espeak() : library("libespeak-ng.so.1") {
        library.find(espeak_Initialize, "espeak_Initialize");
        library.find(espeak_SetVoiceByName, "espeak_SetVoiceByName");
        library.find(espeak_TextToPhonemes, "espeak_TextToPhonemes");
    }
    loading::LoadedLibrary library;
    decltype(&::espeak_Initialize) espeak_Initialize = nullptr;
    decltype(&::espeak_SetVoiceByName) espeak_SetVoiceByName = nullptr;
    decltype(&::espeak_TextToPhonemes) espeak_TextToPhonemes = nullptr;
};

const Espeak& espeak() {
    static const Espeak library;
    return library;
}

std::mutex g_espeak; // one translation at a time, on one voice
bool g_ready = false;

} // namespace

std::string espeakVoice(std::string_view language) {
    if (language.rfind("pt", 0) == 0) return language == "pt-pt" ? "pt" : "pt-br";
    if (language.rfind("en", 0) == 0) return "en-us";
    return std::string(language.substr(0, 2));
}

std::string phonesFromIpa(std::string_view ipa) {
    std::string out;
    size_t i = 0;
    while (i < ipa.size()) {
        if (ipa[i] == ' ') {
            ++i;
            continue;
        }
        bool matched = false;
        for (const std::string_view mark : kIgnored)
            if (ipa.substr(i, mark.size()) == mark) {
                i += mark.size();
                matched = true;
                break;
            }
        if (matched) continue;
        for (const auto& [symbol, phones] : kIpa)
            if (ipa.substr(i, symbol.size()) == symbol) {
                if (!out.empty()) out += ' ';
                out += phones;
                i += symbol.size();
                matched = true;
                break;
            }
        if (matched) continue;
        // A symbol without a phone: skipped, with its UTF-8 continuation bytes.
        ++i;
        while (i < ipa.size() && (static_cast<unsigned char>(ipa[i]) & 0xC0) == 0x80)
            ++i;
    }
    return out;
}

std::string modelPhones(const std::string& word, std::string_view language) {
    std::lock_guard<std::mutex> lock(g_espeak);
    if (!g_ready) {
        if (!espeak().library.loaded()) return {};
        if (espeak().espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                       espeakINITIALIZE_DONT_EXIT) < 0)
            return {};
        g_ready = true;
    }
    if (espeak().espeak_SetVoiceByName(espeakVoice(language).c_str()) != EE_OK) return {};
    std::string ipa;
    const void* text = word.c_str();
    // IPA, phoneme names separated by blanks.
    constexpr int kMode = 0x02 | (' ' << 8);
    while (text) {
        const char* part = espeak().espeak_TextToPhonemes(&text, espeakCHARS_UTF8, kMode);
        if (!part) break;
        ipa += part;
        ipa += ' ';
    }
    return phonesFromIpa(ipa);
}

} // namespace align

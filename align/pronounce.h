// Pronunciations the speech model's dictionary lacks: words of other
// languages, and English words no dictionary knows, spelled by espeak-ng in
// IPA and mapped onto the model's phone set.
#pragma once

#include <string>
#include <string_view>

namespace align {

// The espeak-ng voice for a language code ("en", "pt", "es", "fr", "de",
// "it"; a code with a region keeps it where espeak has it, "pt" is Brazil's).
std::string espeakVoice(std::string_view language);

// The model's phones ("K AO R AH S AW N") for one word in `language`, or
// empty when espeak-ng has none. Safe to call from any thread.
std::string modelPhones(const std::string& word, std::string_view language);

// IPA phonemes (separated by blanks, with stress and length marks) mapped
// onto the model's phones; symbols it has no phone for are left out.
std::string phonesFromIpa(std::string_view ipa);

} // namespace align

// The 76 translatable texts, keys "b1" to "b76".
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace i18n {

constexpr int kTextCount = 76;
using Traducoes = std::array<std::string, kTextCount + 1>; // [0] unused: key bn is entry n

// The Portuguese texts: the window designs' own, and ours for the keys that
// only messages use. They stand until a language is applied.
const Traducoes& textosPortugues();

// Texts of commands added after the 76 keys (keys "b77" on), in Portuguese;
// a language that lacks them leaves these.
enum class Extra {
    ImportLrc,
    ExportLrc,
    ShiftEarlier,
    ShiftLater,
    StampAndAdvance,
    LrcFilter,
    LrcClamped
};
const std::string& textoExtra(Extra key);

// Cuts at every separator and joins the pieces again, each followed by CR LF;
// empty pieces between two separators stay, an empty last piece is dropped.
std::string quebrar_linhas(std::string_view text, std::string_view separator = "|");

// Every "%1" replaced by `value`.
std::string comArquivo(std::string_view text, std::string_view value);

} // namespace i18n

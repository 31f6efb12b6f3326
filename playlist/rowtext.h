// Row text: a list row or playlist-file line is one text whose fields are
// separated by ";" without quoting. Also the clock text "mm:ss" that the
// player, the lyric index and the time columns share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace playlist {

// The n-th field (1-based) of a row; empty when there are fewer fields.
// Every separator becomes a line break and the text is split into lines, so a
// CR or LF inside a value splits it too and a trailing separator adds nothing.
std::string extrair_campo(int n, std::string_view separator, std::string_view row);

// "0" characters in front of `text` until it is `width` characters long.
std::string completar_zeros(std::string_view text, int width);

// "mm:ss" from milliseconds: whole seconds modulo 3600, two-digit minutes and
// seconds. 65432 -> "01:05", 3600000 -> "00:00".
std::string formatar_tempo(int32_t milliseconds);

// Duration text of a file from its first MPEG frame header; "00:00" when the
// file has no usable header.
std::string duracao_arquivo(const std::string& path);

// Decimal digits of a count (largura_numero): 9 -> 1, 12 -> 2, 100 -> 3.
int digitCount(int64_t count);

// Row of the playlist window: number zero-padded to `width`, name, time.
std::string playlistRow(int number, int width, std::string_view name, std::string_view time);

} // namespace playlist

// What the loaded track is, beside the session that plays it: its name and
// time as the player shows them, its tag's fields, and the lyric sheet that
// came with it. The main window fills it as a track loads; the desktop's
// now-playing reads it.
#pragma once

#include "id3/trackfields.h"
#include "lyrics/lyricindex.h"

#include <optional>
#include <string>
#include <vector>

struct NowPlaying {
    std::string nome_faixa;  // the file's name, as the title shows it
    std::string tempo_faixa; // the length, as the list shows it
    id3::TrackFields trackFields;
    // The last load could not open its file (the error handler names it).
    bool falha_abertura = false;
    bool letra_carregada = false; // a sheet came with the track
    std::vector<std::string> linhas_letra;
    std::optional<lyrics::LyricIndex> indice_letra; // while a sheet is loaded
};

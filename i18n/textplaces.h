// The one table of translated places: for every text a window shows, the
// window, the control (by object name), what of it the text sets and the
// key. It sets the design texts when a window is made and every text when a
// language is applied.
#pragma once

#include <span>
#include <string>

#include "i18n/traducoes.h"

namespace i18n {

enum class Janela { Principal, Lista, Tag, Editor, Construtor, Sobre, Progresso };

enum class Propriedade {
    Caption, // a menu item's or a button's caption, a label's text
    Hint,    // the tooltip (of the bound command when the control has one)
    Header0, // a list's column headers
    Header1,
    Header2,
    CounterBefore, // the row counter: text, count, text
    CounterAfter,
};

struct TextPlace {
    Janela janela;
    const char* controle;
    Propriedade propriedade;
    int chave;
    // The window design's own text for this place; null: the key's Portuguese text.
    const char* design = nullptr;
};

std::span<const TextPlace> textPlaces();

// The text a place shows with the given texts (its design text when `texts`
// is null): "|" turned into line breaks for the keys that have them, without
// a line break after the last line.
std::string textForPlace(const TextPlace& place, const Translations* texts);

} // namespace i18n

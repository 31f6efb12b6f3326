/*
 * Ties each translated text to the place in a window where it appears, and works out the exact
 * string for that place. Callers walk the table through textPlaces and hand each row to
 * textoDoLugar, together with a set of translations or with null for the design state. The row's
 * key selects the text, the design string can stand in for it, and line breaks are expanded last.
 * The functions keep no state and touch no window; setting the control is left to whoever walks
 * the rows.
 */
#include "i18n/textplaces.h"

namespace i18n {
namespace {

using J = Janela;
using P = Propriedade;

// A control name has meaning only together with its window: "b01" is key 11 in the main window and
// key 62 in the playlist builder. One key may serve several rows, as key 10 does for a menu item,
// a tray item and a button hint. A design string is given where the untranslated window differs
// from the key's Portuguese text, for instance "Sair" without the "&" of key 10. A list takes one
// row per column header, and the row counter takes two, for the text before and after the number.
constexpr TextPlace kPlaces[] = {
    // The main window: options menu, tray menu, button hints.
    {J::Principal, "AbrirArquivo1", P::Caption, 1, "&Abrir Arquivo"},
    {J::Principal, "popAbrirArquivos1", P::Caption, 1, "Abrir"},
    {J::Principal, "b06", P::Hint, 1, "Abrir"},
    {J::Principal, "ArquivosRecentes1", P::Caption, 2},
    {J::Principal, "SalvarArquivoComo1", P::Caption, 3},
    {J::Principal, "ListadeMsicas1", P::Caption, 4},
    {J::Principal, "ID3TagInformao1", P::Caption, 5},
    {J::Principal, "Navegao1", P::Caption, 6},
    {J::Principal, "ajuda_help", P::Caption, 7},
    {J::Principal, "Sobre1", P::Caption, 8, "&Sobre"},
    {J::Principal, "Idiomas1", P::Caption, 9},
    {J::Principal, "Sair2", P::Caption, 10, "&Sair"},
    {J::Principal, "popSair1", P::Caption, 10, "Sair"},
    {J::Principal, "buton_close", P::Hint, 10, "Sair"},
    {J::Principal, "volta_t", P::Caption, 11, "&Voltar"},
    {J::Principal, "popVoltar1", P::Caption, 11, "Voltar"},
    {J::Principal, "b01", P::Hint, 11, "Voltar"},
    {J::Principal, "tocar_t", P::Caption, 12},
    {J::Principal, "poptocar1", P::Caption, 12},
    {J::Principal, "b02", P::Hint, 12},
    {J::Principal, "Parar_t", P::Caption, 13},
    {J::Principal, "popParar1", P::Caption, 13},
    {J::Principal, "b04", P::Hint, 13},
    {J::Principal, "Pausar_t", P::Caption, 14, "Pausar"},
    {J::Principal, "popPausa1", P::Caption, 14, "Pausa"},
    {J::Principal, "b03", P::Hint, 14, "Pausar"},
    {J::Principal, "Avancar_t", P::Caption, 15, "&Avançar"},
    {J::Principal, "popAvanar1", P::Caption, 15, "Avançar"},
    {J::Principal, "b05", P::Hint, 15, "Avançar"},
    {J::Principal, "buton_minimize", P::Hint, 26},
    {J::Principal, "Copiar", P::Caption, 33},
    {J::Principal, "SelecionarTudo1", P::Caption, 40},
    {J::Principal, "LimparLista1", P::Caption, 41},
    {J::Principal, "popMinimizar1", P::Caption, 47},
    {J::Principal, "EditarLetradeMsica1", P::Caption, 49},
    {J::Principal, "popEditarLetra1", P::Caption, 49},
    {J::Principal, "CriarListaMP31", P::Caption, 60, "Criar Lista MP3"},
    {J::Principal, "CarregarListaMP31", P::Caption, 62},
    {J::Principal, "buton_option", P::Hint, int(Extra::OptionsHint)},
    {J::Principal, "volume_som", P::Hint, int(Extra::VolumeHint)},
    // The editor's commands and its popup menu (held by the main window).
    {J::Principal, "act_copiar", P::Hint, 33},
    {J::Principal, "Copiar1", P::Caption, 33},
    {J::Principal, "act_selectall", P::Hint, 40},
    {J::Principal, "SelecionarTudo2", P::Caption, 40},
    {J::Principal, "act_tempo", P::Hint, 50},
    {J::Principal, "InserirTempo1", P::Caption, 50},
    {J::Principal, "act_inserirespaco", P::Hint, 51, "Inserir Tempo Espaço em Branco"},
    {J::Principal, "InserirEspao1", P::Caption, 51, "Inserir Espaço"},
    {J::Principal, "act_desfazer", P::Hint, 52},
    {J::Principal, "Desfazer1", P::Caption, 52},
    {J::Principal, "act_colar", P::Hint, 53},
    {J::Principal, "Colar1", P::Caption, 53},
    {J::Principal, "act_excluir", P::Hint, 54},
    {J::Principal, "Excluir1", P::Caption, 54},
    {J::Principal, "act_salvartag", P::Hint, 55},
    {J::Principal, "act_apagartag", P::Hint, 56},
    {J::Principal, "act_recortar", P::Hint, 58},
    {J::Principal, "Recortar1", P::Caption, 58},
    {J::Principal, "act_importLrc", P::Hint, int(Extra::ImportLrc)},
    {J::Principal, "ImportarLrc1", P::Caption, int(Extra::ImportLrc)},
    {J::Principal, "act_exportLrc", P::Hint, int(Extra::ExportLrc)},
    {J::Principal, "ExportarLrc1", P::Caption, int(Extra::ExportLrc)},
    {J::Principal, "act_shiftEarlier", P::Hint, int(Extra::ShiftEarlier)},
    {J::Principal, "AdiantarTempos1", P::Caption, int(Extra::ShiftEarlier)},
    {J::Principal, "act_shiftLater", P::Hint, int(Extra::ShiftLater)},
    {J::Principal, "AtrasarTempos1", P::Caption, int(Extra::ShiftLater)},
    {J::Principal, "act_stampAndAdvance", P::Hint, int(Extra::StampAndAdvance)},
    {J::Principal, "InserirTempoAvancar1", P::Caption, int(Extra::StampAndAdvance)},
    {J::Principal, "act_seekBack", P::Hint, int(Extra::SeekBack)},
    {J::Principal, "Voltar5s1", P::Caption, int(Extra::SeekBack)},
    {J::Principal, "act_seekForward", P::Hint, int(Extra::SeekForward)},
    {J::Principal, "Avancar5s1", P::Caption, int(Extra::SeekForward)},
    {J::Principal, "act_nudgeEarlier", P::Hint, int(Extra::NudgeEarlier)},
    {J::Principal, "TempoLinhaAntes1", P::Caption, int(Extra::NudgeEarlier)},
    {J::Principal, "act_nudgeLater", P::Hint, int(Extra::NudgeLater)},
    {J::Principal, "TempoLinhaDepois1", P::Caption, int(Extra::NudgeLater)},
    {J::Principal, "act_nudgeEarlierFine", P::Hint, int(Extra::NudgeEarlierFine)},
    {J::Principal, "NudgeEarlierFine1", P::Caption, int(Extra::NudgeEarlierFine)},
    {J::Principal, "act_nudgeLaterFine", P::Hint, int(Extra::NudgeLaterFine)},
    {J::Principal, "NudgeLaterFine1", P::Caption, int(Extra::NudgeLaterFine)},
    {J::Principal, "ForgetTapDelay1", P::Caption, int(Extra::ForgetTapDelay)},
    {J::Principal, "act_forgetTapDelay", P::Hint, int(Extra::ForgetTapDelay)},
    {J::Principal, "TimesMenu1", P::Caption, int(Extra::TimesMenu)},
    {J::Principal, "PlayMenu1", P::Caption, int(Extra::PlayMenu)},
    {J::Principal, "StampingMenu1", P::Caption, int(Extra::StampingMenu)},
    {J::Principal, "AutomaticMenu1", P::Caption, int(Extra::AutomaticMenu)},
    {J::Principal, "Letra1", P::Caption, int(Extra::LyricsView)},
    {J::Principal, "popLetra1", P::Caption, int(Extra::LyricsView)},
    {J::Principal, "act_letra", P::Hint, int(Extra::LyricsView)},
    {J::Principal, "act_shiftEarlierTenth", P::Hint, int(Extra::ShiftEarlierTenth)},
    {J::Principal, "AdiantarTemposDecimo1", P::Caption, int(Extra::ShiftEarlierTenth)},
    {J::Principal, "act_shiftLaterTenth", P::Hint, int(Extra::ShiftLaterTenth)},
    {J::Principal, "AtrasarTemposDecimo1", P::Caption, int(Extra::ShiftLaterTenth)},
    {J::Principal, "act_calibrar", P::Hint, int(Extra::CalibrateTapDelay)},
    {J::Principal, "CalibrarAtraso1", P::Caption, int(Extra::CalibrateTapDelay)},
    {J::Principal, "act_encaixarVoz", P::Hint, int(Extra::SnapToVoice)},
    {J::Principal, "EncaixarVoz1", P::Caption, int(Extra::SnapToVoice)},
    {J::Principal, "act_repetirLinha", P::Hint, int(Extra::LoopLine)},
    {J::Principal, "RepetirLinha1", P::Caption, int(Extra::LoopLine)},
    {J::Principal, "act_timeAutomatically", P::Hint, int(Extra::TimeAutomatically)},
    {J::Principal, "TimeAutomatically1", P::Caption, int(Extra::TimeAutomatically)},
    {J::Principal, "LyricsLanguage1", P::Caption, int(Extra::LyricsLanguage)},
    {J::Principal, "act_refineTimes", P::Hint, int(Extra::RefineTimes)},
    {J::Principal, "RefineTimes1", P::Caption, int(Extra::RefineTimes)},
    {J::Principal, "act_velocidade", P::Hint, int(Extra::ChangeSpeed)},
    {J::Principal, "act_velocidadeNormal", P::Hint, int(Extra::SpeedNormal)},
    {J::Principal, "act_velocidade75", P::Hint, int(Extra::Speed75)},
    {J::Principal, "act_velocidade50", P::Hint, int(Extra::Speed50)},
    {J::Principal, "VelocidadeNormal1", P::Caption, int(Extra::SpeedNormal)},
    {J::Principal, "Velocidade751", P::Caption, int(Extra::Speed75)},
    {J::Principal, "Velocidade501", P::Caption, int(Extra::Speed50)},
    // The list window.
    {J::Lista, "a_01", P::Caption, 16},
    {J::Lista, "lista_mp3", P::Header0, 64},
    {J::Lista, "lista_mp3", P::Header1, 17, "Musica"},
    {J::Lista, "lista_mp3", P::Header2, 18},
    {J::Lista, "buton_close", P::Hint, 32, "Sair"},
    {J::Lista, "n_total", P::CounterBefore, 35},
    {J::Lista, "n_total", P::CounterAfter, 36},
    // The tag window.
    {J::Tag, "a_01", P::Caption, 19},
    {J::Tag, "b_artista", P::Caption, 20},
    {J::Tag, "b_titulo", P::Caption, 21},
    {J::Tag, "b_ano", P::Caption, 22},
    {J::Tag, "b_genero", P::Caption, 23},
    {J::Tag, "b_comentario", P::Caption, 24},
    {J::Tag, "b_album", P::Caption, 25},
    {J::Tag, "buton_close", P::Hint, 32, "Sair"},
    // The editor window.
    {J::Editor, "a_01", P::Caption, 49},
    {J::Editor, "msg", P::Caption, 57},
    {J::Editor, "a_02", P::Caption, 59},
    {J::Editor, "buton_close", P::Hint, 32, "Sair"},
    {J::Editor, "gutter", P::Hint, int(Extra::NotShownLine)},
    // The playlist builder.
    {J::Construtor, "a_01", P::Caption, 60, "Criação Lista MP3"},
    {J::Construtor, "a02", P::Caption, 61},
    {J::Construtor, "lista_criada", P::Header0, 64},
    {J::Construtor, "lista_criada", P::Header1, 17, "Música"},
    {J::Construtor, "lista_criada", P::Header2, 18},
    {J::Construtor, "b01", P::Hint, 62},
    {J::Construtor, "b02", P::Hint, 63},
    {J::Construtor, "b03", P::Hint, 65},
    {J::Construtor, "b04", P::Hint, 54},
    {J::Construtor, "b05", P::Caption, 66},
    {J::Construtor, "b06", P::Hint, 73},
    {J::Construtor, "buton_close", P::Hint, 32, "Sair"},
    // The About window.
    {J::Sobre, "a_01", P::Caption, 8, "Sobre"},
    {J::Sobre, "a01", P::Caption, 28},
    {J::Sobre, "a02", P::Caption, 29},
    {J::Sobre, "a04", P::Caption, 30},
    {J::Sobre, "a03", P::Caption, 31},
    {J::Sobre, "buton_close", P::Hint, 32, "Sair"},
    {J::Sobre, "bt_fechar", P::Caption, 32, "&Fechar"},
    // The progress window.
    {J::Progresso, "label_espera", P::Caption, 34},
};

} // namespace

// The table has static storage, so the span and the pointers inside its rows stay valid for the
// whole run and can be kept by the caller. Rows come out in table order, grouped by window; to
// fill one window, compare the janela field of each row.
std::span<const TextPlace> textPlaces() {
    return kPlaces;
}

// Passing null gives the state of a freshly made window, and passing translations gives the state
// after a language is applied. The two can differ even for Portuguese: the tray item with design
// text "Sair" shows "&Sair" once a set holding the Portuguese text of key 10 is applied. The
// result is a new string, so the caller may change it without touching the table or the
// translations.
std::string textoDoLugar(const TextPlace& place, const Traducoes* texts) {
    // The key is used as an index without a range check, so every row must name a key that the
    // translations hold. Keys written as numbers and keys written as Extra values index the same
    // array.
    const size_t key = static_cast<size_t>(place.chave);
    // Given translations win outright, and an empty translation stays empty instead of going back
    // to the design string. Without translations the row's design string comes first, and the
    // Portuguese text is used when the row has none. For key 8 that means "Sobre" as the About
    // window's caption but "&Sobre" in the main menu.
    std::string text = texts          ? (*texts)[key]
                       : place.design ? std::string(place.design)
                                      : textosPortugues()[key];
    // For other keys a "|" is ordinary text and must come through unchanged.
    if (!quebraLinhas(place.chave)) return text;
    text = quebrar_linhas(text);
    // quebrar_linhas ends every line with a break, including the last, which would show as an
    // empty line at the bottom of a label or hint. "A|B|" becomes "A", break, "B", break, and
    // leaves here as "A", break, "B". The size test comes first because size() - 2 would wrap
    // around on an empty text. One break is removed, so blank lines the translator put at the end
    // partly remain.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    return text;
}

} // namespace i18n

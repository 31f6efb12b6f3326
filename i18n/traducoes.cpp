/*
 * Holds the built-in Portuguese texts and produces every other set of translations from a copy of
 * them. readLanguage overlays a language file and textsOfLines overlays the lines of an embedded
 * text, both by key number, so the two sources must agree with the built-in table on what each
 * number means. The remaining functions turn a chosen text into what is shown: they expand line
 * separators, fill in the "%1" placeholder and compose the message for a failed file operation.
 * The built-in set is made once and shared by reference.
 */
#include "i18n/traducoes.h"

#include "platform/fileio.h"
#include "platform/profile.h"

#include <cerrno>
#include <cstring>

#ifndef CANTOLUX_VERSION
// The build may define its own value. It has to be a string literal, because key b29 joins it to
// its neighbours at compile time.
#define CANTOLUX_VERSION "1.0.0"
#endif

namespace i18n {
namespace {

constexpr std::string_view kSection = "traducao_mp3player";

// Runs once, from portugueseTexts, and copies the literals into strings that can be indexed by key
// number.
Translations build() {
    Translations t;
    // The place in this array decides the key, and the b-number beside each text is just a
    // reminder: texts[0] is b1. A text inserted in the middle would shift every later key and
    // break language files, the table of places and the Extra values together, so new texts belong
    // at the end with kLastKey raised to match. Too many entries do not compile, but too few leave
    // null pointers, which must not be assigned to a string. "%1" and "%2" are filled in at run
    // time and must survive editing.
    const char* texts[kLastKey] = {
        /* b1 */ "&Abrir Arquivo",
        /* b2 */ "Arquivos Recentes",
        /* b3 */ "&Salvar Arquivo Como ...",
        /* b4 */ "Lista de Músicas",
        /* b5 */ "ID3 Tag Informação",
        /* b6 */ "Navegação",
        /* b7 */ "Ajuda?",
        /* b8 */ "&Sobre",
        /* b9 */ "Idiomas",
        /* b10 */ "&Sair",
        /* b11 */ "&Voltar",
        /* b12 */ "Tocar",
        /* b13 */ "Parar",
        /* b14 */ "Pausar",
        /* b15 */ "&Avançar",
        /* b16 */ "Lista de MP3",
        /* b17 */ "Música",
        /* b18 */ "Tempo",
        /* b19 */ "ID3 Tag MP3",
        /* b20 */ "Artista:",
        /* b21 */ "Titulo:",
        /* b22 */ "Ano:",
        /* b23 */ "Gênero:",
        /* b24 */ "Comentários:",
        /* b25 */ "Albúm:",
        /* b26 */ "Minimizar",
        /* b27 */ "O arquivo não existe mais e foi retirado da lista.",
        /* b28 */ "Informações da Versão:",
        /* b29 */
        "Nome: Cantolux|Versão: " CANTOLUX_VERSION "|Data: 16/12/2026|Criado por: Equipe Cantolux|",
        /* b30 */ "E-mail:",
        /* b31 */ "Site:",
        /* b32 */ "Sair",
        /* b33 */ "Copiar",
        /* b34 */ "Aguarde Por Favor",
        /* b35 */ "Total:",
        /* b36 */ "faixas",
        /* b37 */ "no endereço",
        /* b38 */ "Ocorreu um erro no Cantolux.",
        /* b39 */ "Detalhes do erro:",
        /* b40 */ "Selecionar Tudo",
        /* b41 */ "&Limpar Lista",
        /* b42 */ "Arquivo de Música MP3 (*.mp3)|*.mp3",
        /* b43 */ "Arquivo de Música MIDI (*.midi)|*.midi",
        /* b44 */ "Abrir Arquivos MP3",
        /* b45 */ "Salvar Arquivo MP3 Como",
        /* b46 */
        "Não foi possível abrir a faixa \"%1\".|Verifique se o arquivo existe e é um MP3 válido.",
        /* b47 */ "Minimizar",
        /* b48 */ "Restaurar",
        /* b49 */ "Editar Letra MP3",
        /* b50 */ "Inserir Tempo",
        /* b51 */ "Inserir Tempo Espaço em Branco",
        /* b52 */ "Desfazer",
        /* b53 */ "Colar",
        /* b54 */ "Excluir",
        /* b55 */ "Salvar Informações MP3",
        /* b56 */ "Apagar Informações MP3",
        /* b57 */
        "Insira primeiro a letra da música que deseja editar. De acordo com o andamento "
        "da música, clique no botão \"Inserir Tempo\". Para colocar um trecho em "
        "branco, escreva a palavra \"blank\", após a posição do tempo.|Exemplo: 00:34 = "
        "Y Love You Baby / 00:45 = blank",
        /* b58 */ "Recortar",
        /* b59 */
        "Clique no Botão \"Salvar Informação MP3\" para gravar as informações da letra "
        "da música",
        /* b60 */ "Criar Lista MP3",
        /* b61 */
        "Crie sua lista de músicas, selecionando a ordem das faixas. Se quiser mover uma "
        "faixa para outra, apenas arraste na posição desejada.",
        /* b62 */ "Carregar Lista MP3",
        /* b63 */ "Salvar Lista MP3",
        /* b64 */ "Faixa",
        /* b65 */ "Adicionar Arquivos",
        /* b66 */ "Reproduzir Lista",
        /* b67 */ "Lista MP3 (*.lmp)|*.lmp",
        /* b68 */ "Carregar Lista MP3",
        /* b69 */ "Tradutor:",
        /* b70 */ "Idioma:",
        /* b71 */ "O arquivo é somente leitura. As informações não foram gravadas.",
        /* b72 */ "O novo idioma já está em uso.",
        /* b73 */ "Limpar Lista",
        /* b74 */ "A lista foi alterada. Deseja salvá-la antes de fechar?",
        /* b75 */ "A letra da música \"%1\" foi alterada. Deseja gravá-la no arquivo?",
        /* b76 */
        "Este comando não está disponível nesta edição do Cantolux.|Use a edição completa "
        "para editar letras e listas.",
        /* b77 */ "Importar Letra LRC...",
        /* b78 */ "Exportar Letra LRC...",
        /* b79 */ "Adiantar Tempos 1 s",
        /* b80 */ "Atrasar Tempos 1 s",
        /* b81 */ "Inserir Tempo e Avançar",
        /* b82 */ "Letra LRC (*.lrc)|*.lrc",
        /* b83 */ "Alguns tempos passavam de 99:59 e foram limitados a 99:59.",
        /* b84 */ "Nenhuma faixa está aberta; abra um arquivo MP3 antes de tocar",
        /* b85 */ "Nenhuma saída de som pôde ser aberta; verifique se o som do sistema funciona",
        /* b86 */
        "A tradução embutida neste programa está danificada; os textos em português serão usados.",
        /* b87 */ "Opções",
        /* b88 */ "Voltar 5 s",
        /* b89 */ "Avançar 5 s",
        /* b90 */ "Volume (roda do mouse ou Ctrl+Cima/Baixo)",
        /* b91 */
        "A saída de som foi perdida (o servidor de som ou a placa de som parou de responder); "
        "toque de novo quando ela voltar",
        /* b92 */ "Tempo da Linha 0,1 s Antes",
        /* b93 */ "Tempo da Linha 0,1 s Depois",
        /* b94 */ "Adiantar Tempos 0,1 s",
        /* b95 */ "Atrasar Tempos 0,1 s",
        /* b96 */ "O arquivo LRC é grande demais para ser importado.",
        /* b97 */ "Calibrar Atraso do Toque...",
        /* b98 */ "Atraso do Toque",
        /* b99 */
        "Pressione uma tecla a cada clique que ouvir: são oito, um por segundo. Esc cancela.",
        /* b100 */ "Suas teclas vieram %1 ms depois dos cliques, com uma variação de %2 ms.",
        /* b101 */ "Poucos cliques foram respondidos; o atraso não foi medido.",
        /* b102 */
        "Apagar todas as informações ID3v2 de \"%1\"? A letra, o título, o artista e os demais "
        "campos serão perdidos.",
        /* b103 */
        "Uma gravação em \"%1\" foi interrompida; o arquivo foi posto de volta como estava antes "
        "dela.",
        /* b104 */
        "Uma gravação em \"%1\" foi interrompida e o arquivo não pôde ser posto de volta; o "
        "original está guardado na cópia indicada.",
        /* b105 */
        "Nomes de arquivo com quebra de linha não cabem numa lista e ficaram de fora: %1",
        /* b106 */ "Não foi possível abrir o arquivo \"%1\"",
        /* b107 */ "Não foi possível criar o arquivo \"%1\"",
        /* b108 */ "Não foi possível gravar o arquivo \"%1\"",
        /* b109 */ "ele não existe",
        /* b110 */ "permissão negada",
        /* b111 */ "o disco está cheio",
        /* b112 */ "o disco só permite leitura",
        /* b113 */ "não é um arquivo comum, ou é grande demais",
        /* b114 */ "é o próprio arquivo que está sendo copiado",
        /* b115 */ "o original está guardado em \"%1\"",
        /* b116 */
        "Sua pasta de configurações não pode ser gravada; as configurações valerão só até o "
        "programa fechar.",
        /* b117 */ "Nenhum navegador pôde abrir a ajuda. Ela está em: %1",
        /* b118 */ "Marcar no Início da Voz",
        /* b119 */ "Repetir a Linha",
        /* b120 */ "Mudar a Velocidade",
        /* b121 */ "Velocidade Normal",
        /* b122 */ "Velocidade de 75%",
        /* b123 */ "Velocidade de 50%",
        /* b124 */
        "A letra de %1 não estava salva quando o Cantolux fechou. Restaurá-la no editor? (Com Não "
        "ela é descartada; Cancelar a guarda para a próxima vez.)",
        /* b125 */
        "A letra de %1 é grande demais para ser a de uma música; ela não é mostrada nem pode ser "
        "gravada por cima, e o arquivo fica como está.",
        /* b126 */ "Sincronizar Automaticamente",
        /* b127 */ "A sincronização automática não pôde ser feita: %1",
        /* b128 */ "Idioma da Letra",
        /* b129 */ "Refinar os Tempos pela Voz",
        /* b130 */ "Tempo da Linha 0,01 s Antes",
        /* b131 */ "Tempo da Linha 0,01 s Depois",
        /* b132 */
        "O tocador não mostra esta linha: a letra que ele mostra termina em \"%1\", uma linha "
        "entre colchetes. Para um rótulo depois do qual a letra continua, use chaves: {Refrão}.",
        /* b133 */ "Suas teclas vieram %1 ms antes dos cliques, com uma variação de %2 ms.",
        /* b134 */
        "Com este atraso, um tempo marcado com uma tecla fica %1 ms antes do momento em que você "
        "a pressiona, onde ouviu a linha. O atraso da saída de som (o do servidor de som e o da "
        "placa) já é descontado à parte: o que foi medido é só a sua reação.",
        /* b135 */
        "Com este atraso, um tempo marcado com uma tecla fica %1 ms depois do momento em que você "
        "a pressiona.",
        /* b136 */
        "Sim usa este atraso; Não mede de novo; Cancelar deixa o atraso como estava (%1 ms).",
        /* b137 */ "Esquecer o Atraso do Toque",
        /* b138 */ "Mover os Tempos",
        /* b139 */ "Tocar",
        /* b140 */ "Marcação",
        /* b141 */ "Sincronização Automática",
        /* b142 */ "Letra",
        /* b143 */ "Marcar Palavras",
        /* b144 */ "Palavra 10 ms Antes",
        /* b145 */ "Palavra 10 ms Depois",
        /* b146 */ "faixa",
        /* b147 */
        "%1 valor(es) do LRC a um dia ou mais de distância não foram usados: as linhas ficaram sem "
        "tempo, as palavras sem o seu, e um deslocamento assim foi ignorado.",
        /* b148 */ "Procurar Letra...",
        /* b149 */ "Publicar Letra...",
        /* b150 */ "Configurar Letras Online...",
        /* b151 */ "As funções online estão desligadas na configuração de letras online.",
        /* b152 */ "Título",
        /* b153 */ "Artista",
        /* b154 */ "Álbum",
        /* b155 */ "Duração",
        /* b156 */ "Procurar",
        /* b157 */ "Diferença",
        /* b158 */ "Letra",
        /* b159 */ "sincronizada",
        /* b160 */ "só texto",
        /* b161 */ "instrumental",
        /* b162 */ "Usar",
        /* b163 */ "Cancelar",
        /* b164 */ "Fechar",
        /* b165 */ "Procurando...",
        /* b166 */ "Nenhuma letra foi encontrada para esta faixa.",
        /* b167 */ "%1 encontrada(s).",
        /* b168 */ "Substituir a letra do editor por esta? (Desfazer a traz de volta.)",
        /* b169 */ "Esta letra será enviada a %1, onde todos poderão usá-la:",
        /* b170 */ "Publicar",
        /* b171 */ "O servidor pede uma prova de trabalho antes de aceitar letras: calculando...",
        /* b172 */ "Publicada. Obrigado!",
        /* b173 */ "Para publicar, a faixa precisa de título, artista e duração.",
        /* b174 */ "Letra sincronizada",
        /* b175 */ "Letra sem tempos",
        /* b176 */ "Desligar todas as funções online",
        /* b177 */ "Endereço do servidor",
        /* b178 */ "O endereço do servidor deve começar com https:// (ou http://): %1",
        /* b179 */ "A biblioteca de rede não pode ser carregada: %1",
        /* b180 */ "O servidor não pode ser alcançado: %1",
        /* b181 */ "O servidor não respondeu a tempo.",
        /* b182 */ "A resposta do servidor passa de %1 MB e não foi lida.",
        /* b183 */ "O servidor está ocupado; tente mais tarde.",
        /* b184 */ "O servidor recusou o pedido: %1",
        /* b185 */ "A resposta do servidor não pode ser lida: %1",
        /* b186 */ "Cancelado; nada foi alterado.",
    };
    // Keys count from 1 and the array from 0, hence the shift; slot 0 of the result is left as it
    // was created and stands for no key.
    for (int i = 0; i < kLastKey; ++i)
        t[static_cast<size_t>(i + 1)] = texts[i];
    return t;
}

} // namespace

const Translations& portugueseTexts() {
    // Built on the first call, and C++ guarantees this happens once even when threads arrive
    // together. The reference stays valid until the program ends, so callers that want to change
    // texts take a copy, as readLanguage does.
    static const Translations t = build();
    return t;
}

const std::string& extraText(const Translations& texts, Extra key) {
    // Extra values are key numbers in the same array as the plain keys, so no second table is
    // needed.
    return texts[static_cast<size_t>(key)];
}

// Reads one key at a time from the file's translation section. The result is complete even for a
// file that cannot supply a single key, since every slot receives either a text or a default.
Translations readLanguage(const std::string& path) {
    Translations t = portugueseTexts();
    for (int n = 1; n <= kLastKey; ++n) {
        const std::string key = "b" + std::to_string(n);
        std::string& text = t[static_cast<size_t>(n)];
        // The two ranges treat a missing key differently. Up to kTextCount it becomes empty, so a
        // gap in the file shows as a gap. Above that the Portuguese text already in the slot is
        // the default, so a language file without the later keys still gives usable menus and
        // messages.
        text = profile::readString(path, kSection, key, n <= kTextCount ? std::string() : text);
    }
    return t;
}

Translations textsOfLines(const std::vector<std::string>& lines) {
    Translations t = portugueseTexts();
    // A short text leaves the remaining keys up to kTextCount empty, and lines beyond kTextCount
    // are ignored. The keys above keep their Portuguese text. With 10 lines, b10 is lines[9] and
    // b11 is empty.
    for (int n = 1; n <= kTextCount; ++n)
        t[static_cast<size_t>(n)] = static_cast<size_t>(n) <= lines.size() ? lines[n - 1] : "";
    return t;
}

bool breaksLines(int key) {
    // Other texts contain "|" too, but with another meaning: b42, b43, b67 and b82 use it between
    // the description and the pattern of a file filter. Breaking those would spoil the filter.
    return key == 29 || key == 46 || key == 57 || key == 76;
}

// Cuts the text at each separator and ends every piece with CR LF, the last one included;
// textoDoLugar removes that final break. Empty pieces in the middle are kept as blank lines, so
// "A||B" gives "A", a blank line and "B".
std::string quebrar_linhas(std::string_view text, std::string_view separator) {
    std::string out;
    if (text.empty()) return out;
    size_t start = 0;
    for (;;) {
        // Searching for an empty separator would succeed at the same spot forever, so an empty one
        // counts as not found and the text becomes a single line.
        size_t at = separator.empty() ? std::string_view::npos : text.find(separator, start);
        std::string_view piece = text.substr(start, at == std::string_view::npos ? at : at - start);
        bool last = at == std::string_view::npos;
        // A separator at the very end leaves an empty last piece. Dropping it makes "A|" and "A"
        // give the same single line.
        if (!(last && piece.empty())) {
            out += piece;
            out += "\r\n";
        }
        if (last) break;
        // After a trailing separator this equals the text's length, which find and substr both
        // accept, so the next round sees an empty last piece and ends.
        start = at + separator.size();
    }
    return out;
}

// Replaces every "%1" in one pass over the text. A text without the placeholder comes back
// unchanged, and "%2" is left alone for the caller.
std::string withFileName(std::string_view text, std::string_view value) {
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t at = text.find("%1", start);
        if (at == std::string_view::npos) {
            out += text.substr(start);
            return out;
        }
        out += text.substr(start, at - start);
        out += value;
        // The search goes on in the text behind the placeholder, not in the inserted value. A file
        // called "%1.mp3" is therefore inserted as it is, where a repeated search and replace in
        // the output would not end.
        start = at + 2;
    }
}

// Composes one line from up to three parts: what failed and on which path, then ": " and the
// reason, then "; " and where the original is kept. Each part gets its own value before they are
// joined, so a "%1" within a path is not replaced by a later step.
std::string fileErrorText(const Translations& texts, const fileio::FileError& error) {
    using Action = fileio::FileError::Action;
    // Any action other than opening or creating is reported as a failed write.
    const Extra action = error.action() == Action::Open     ? Extra::FileOpenFailed
                         : error.action() == Action::Create ? Extra::FileCreateFailed
                                                            : Extra::FileWriteFailed;
    std::string out = withFileName(extraText(texts, action), error.path());
    std::string reason;
    // The code is normally an errno value. kSameFile and 0 are the exceptions, so kSameFile has to
    // stay different from every errno listed here, or the switch would not compile.
    switch (error.error()) {
    case fileio::FileError::kSameFile:
        reason = extraText(texts, Extra::ReasonSameFile);
        break;
    // Zero means that no system call supplied a reason; it shares its text with the codes for
    // directories and unsuitable files further down.
    case 0:
        reason = extraText(texts, Extra::ReasonNotAFile);
        break;
    case ENOENT:
    case ENOTDIR:
        reason = extraText(texts, Extra::ReasonMissing);
        break;
    case EACCES:
    case EPERM:
        reason = extraText(texts, Extra::ReasonDenied);
        break;
    // An exhausted quota and a file over the size limit are described as a full disk as well,
    // though the disk may have free space.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        reason = extraText(texts, Extra::ReasonDiskFull);
        break;
    case EROFS:
        reason = extraText(texts, Extra::ReasonReadOnlyDisk);
        break;
    case EISDIR:
    case ENXIO:
    case EINVAL:
        reason = extraText(texts, Extra::ReasonNotAFile);
        break;
    default:
        // The C library words this reason, following the process's locale, so it may be in another
        // language than the rest of the message.
        reason = std::strerror(error.error());
    }
    out += ": " + reason;
    // This part appears only when the error carries the path of a kept copy, so the user learns
    // where the original can be found.
    if (!error.keptCopy().empty())
        out += "; " + withFileName(extraText(texts, Extra::OriginalKeptAt), error.keptCopy());
    return out;
}

} // namespace i18n

#include "align/speechsearch.h"
#include "platform/loadedlibrary.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace align {
namespace {

// PocketSphinx (and the numeric libraries it brings) is loaded when the
// first search is made: a player that never times a song never maps it.
struct Sphinx {
    Sphinx() : library("libpocketsphinx.so.3") {
        library.find(ckd_free, "ckd_free");
        library.find(cmd_ln_free_r, "cmd_ln_free_r");
        library.find(cmd_ln_init, "cmd_ln_init");
        library.find(cmd_ln_set_float_r, "cmd_ln_set_float_r");
        library.find(ps_add_word, "ps_add_word");
        library.find(ps_args, "ps_args");
        library.find(ps_end_utt, "ps_end_utt");
        library.find(ps_free, "ps_free");
        library.find(ps_get_hyp, "ps_get_hyp");
        library.find(ps_init, "ps_init");
        library.find(ps_lookup_word, "ps_lookup_word");
        library.find(ps_process_raw, "ps_process_raw");
        library.find(ps_seg_frames, "ps_seg_frames");
        library.find(ps_seg_iter, "ps_seg_iter");
        library.find(ps_seg_next, "ps_seg_next");
        library.find(ps_seg_prob, "ps_seg_prob");
        library.find(ps_seg_word, "ps_seg_word");
        library.find(ps_set_jsgf_string, "ps_set_jsgf_string");
        library.find(ps_set_search, "ps_set_search");
        library.find(ps_start_utt, "ps_start_utt");
    }
    loading::LoadedLibrary library;
    decltype(&::ckd_free) ckd_free = nullptr;
    decltype(&::cmd_ln_free_r) cmd_ln_free_r = nullptr;
    decltype(&::cmd_ln_init) cmd_ln_init = nullptr;
    decltype(&::cmd_ln_set_float_r) cmd_ln_set_float_r = nullptr;
    decltype(&::ps_add_word) ps_add_word = nullptr;
    decltype(&::ps_args) ps_args = nullptr;
    decltype(&::ps_end_utt) ps_end_utt = nullptr;
    decltype(&::ps_free) ps_free = nullptr;
    decltype(&::ps_get_hyp) ps_get_hyp = nullptr;
    decltype(&::ps_init) ps_init = nullptr;
    decltype(&::ps_lookup_word) ps_lookup_word = nullptr;
    decltype(&::ps_process_raw) ps_process_raw = nullptr;
    decltype(&::ps_seg_frames) ps_seg_frames = nullptr;
    decltype(&::ps_seg_iter) ps_seg_iter = nullptr;
    decltype(&::ps_seg_next) ps_seg_next = nullptr;
    decltype(&::ps_seg_prob) ps_seg_prob = nullptr;
    decltype(&::ps_seg_word) ps_seg_word = nullptr;
    decltype(&::ps_set_jsgf_string) ps_set_jsgf_string = nullptr;
    decltype(&::ps_set_search) ps_set_search = nullptr;
    decltype(&::ps_start_utt) ps_start_utt = nullptr;
};

const Sphinx& sphinx() {
    static const Sphinx library;
    return library;
}

} // namespace

struct SpeechSearch::Engine {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
};

std::string defaultModelFolder() {
    return "/usr/share/pocketsphinx/model/en-us/en-us";
}

std::string defaultDictionary() {
    return "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
}

SpeechSearch::SpeechSearch(const std::string& modelFolder, const std::string& dictionary)
    : m_engine(std::make_unique<Engine>()) {
    if (!sphinx().library.loaded())
        throw std::runtime_error("the speech engine cannot be loaded: " + sphinx().library.error());
    // Silence must stay in: with it removed, the times reported are early by
    // all the silence dropped. Three Gaussians per frame instead of four
    // cost less and place as well on our test songs; the lattice pass adds
    // nothing to a grammar of one path. Digital silence (exact zeros between
    // the lines) has no spectrum to measure: a little fixed noise gives it
    // one. The beams are set for each search (search()).
    m_engine->config = sphinx().cmd_ln_init(
        nullptr, sphinx().ps_args(), TRUE, "-hmm", modelFolder.c_str(), "-dict", dictionary.c_str(),
        "-remove_silence", "no", "-topn", "3", "-bestpath", "no", "-dither", "yes", "-seed", "1",
        "-logfn", "/dev/null", nullptr);
    if (m_engine->config) m_engine->decoder = sphinx().ps_init(m_engine->config);
    if (!m_engine->decoder) {
        if (m_engine->config) sphinx().cmd_ln_free_r(m_engine->config);
        throw std::runtime_error("the speech model in " + modelFolder + " cannot be loaded");
    }
}

SpeechSearch::~SpeechSearch() {
    if (m_engine->decoder) sphinx().ps_free(m_engine->decoder);
    if (m_engine->config) sphinx().cmd_ln_free_r(m_engine->config);
}

bool SpeechSearch::knows(const std::string& word) const {
    char* phones = sphinx().ps_lookup_word(m_engine->decoder, word.c_str());
    const bool known = phones != nullptr;
    sphinx().ckd_free(phones);
    return known;
}

std::string SpeechSearch::phonesOf(const std::string& word) const {
    char* phones = sphinx().ps_lookup_word(m_engine->decoder, word.c_str());
    std::string out = phones ? phones : "";
    sphinx().ckd_free(phones);
    return out;
}

bool SpeechSearch::addWord(const std::string& word, const std::string& phones) {
    return !phones.empty() &&
           sphinx().ps_add_word(m_engine->decoder, word.c_str(), phones.c_str(), FALSE) >= 0;
}

std::vector<Segment> SpeechSearch::alignWords(const std::vector<std::string>& words,
                                              const int16_t* samples, size_t count,
                                              const std::function<bool(double)>& progress) {
    if (words.empty()) return {};
    std::string rule;
    for (const std::string& w : words)
        rule += " " + w;
    return search(rule, samples, count, progress);
}

std::vector<Segment>
SpeechSearch::alignOptionalGroups(const std::vector<std::vector<std::string>>& groups,
                                  const int16_t* samples, size_t count,
                                  const std::function<bool(double)>& progress) {
    std::string rule;
    for (const auto& group : groups) {
        if (group.empty()) continue;
        rule += " [";
        for (const std::string& w : group)
            rule += " " + w;
        rule += " ]";
    }
    if (rule.empty()) return {};
    return search(rule, samples, count, progress);
}

std::vector<Segment> SpeechSearch::alignLeadingWords(const std::vector<std::string>& words,
                                                     const int16_t* samples, size_t count,
                                                     const std::function<bool(double)>& progress) {
    if (words.empty()) return {};
    std::string rule;
    for (const std::string& w : words)
        rule += " " + w;
    return search(rule, samples, count, progress, true);
}

std::vector<Segment> SpeechSearch::search(const std::string& rule, const int16_t* samples,
                                          size_t count, const std::function<bool(double)>& progress,
                                          bool partial) {
    std::vector<Segment> out;
    if (count == 0) return out;
    const std::string grammar = "#JSGF V1.0;\ngrammar lyrics;\npublic <lyrics> =" + rule + ";\n";
    ps_decoder_t* ps = m_engine->decoder;
    // A search takes its beams from the configuration when it is made. The
    // normal ones are wider than the library's own: they keep a sung (or
    // synthetic) voice's path alive where speech-tuned beams lose it.
    const bool wide = m_breadth == Breadth::Wide;
    sphinx().cmd_ln_set_float_r(m_engine->config, "-beam", wide ? 1e-200 : 1e-80);
    sphinx().cmd_ln_set_float_r(m_engine->config, "-pbeam", wide ? 1e-200 : 1e-80);
    sphinx().cmd_ln_set_float_r(m_engine->config, "-wbeam", wide ? 1e-200 : 1e-60);
    if (sphinx().ps_set_jsgf_string(ps, "lyrics", grammar.c_str()) < 0 ||
        sphinx().ps_set_search(ps, "lyrics") < 0)
        return out;
    if (sphinx().ps_start_utt(ps) < 0) return out;
    // A second of audio at a time, so a cancel is heard at once.
    constexpr size_t kPiece = 16000;
    for (size_t at = 0; at < count; at += kPiece) {
        if (progress && !progress(double(at) / double(count))) {
            sphinx().ps_end_utt(ps);
            return out;
        }
        sphinx().ps_process_raw(ps, samples + at, std::min(kPiece, count - at), FALSE, FALSE);
    }
    // Before the utterance ends the library answers with the best path so
    // far, wherever it is in the grammar; after, only with one that reached
    // the grammar's end.
    if (!partial) sphinx().ps_end_utt(ps);
    int32 score = 0;
    const bool found = sphinx().ps_get_hyp(ps, &score) != nullptr;
    for (ps_seg_t* s = found ? sphinx().ps_seg_iter(ps) : nullptr; s; s = sphinx().ps_seg_next(s)) {
        Segment seg;
        std::string word = sphinx().ps_seg_word(s);
        // Alternative pronunciations come back as "word(2)".
        if (const size_t paren = word.find('('); paren != std::string::npos && paren > 0)
            word.resize(paren);
        seg.filler = word.empty() || word[0] == '<' || word[0] == '[';
        seg.word = std::move(word);
        sphinx().ps_seg_frames(s, &seg.firstFrame, &seg.lastFrame);
        int32 lscr = 0, lback = 0;
        sphinx().ps_seg_prob(s, &seg.acousticScore, &lscr, &lback);
        out.push_back(std::move(seg));
    }
    if (partial) sphinx().ps_end_utt(ps);
    // Fed piece by piece, the library counts frames on from its earlier
    // searches; the first segment (a filler, when the audio starts with
    // silence) begins the utterance.
    if (!out.empty()) {
        const int base = out.front().firstFrame;
        for (Segment& seg : out) {
            seg.firstFrame -= base;
            seg.lastFrame -= base;
        }
    }
    return out;
}

} // namespace align

#include "align/aligner.h"

#include "align/pronounce.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <optional>

namespace align {
namespace {

constexpr int kRate = kModelRate;
constexpr int64_t kFrameMs = 10;
// How far before its first-pass place a line is searched again (and half
// as far after it). Wider windows found nothing more on the test songs and
// cost a tenth more: every frame searched again costs as much as the first.
constexpr int64_t kWindowMs = 600;

struct Placed {
    int64_t startMs = -1, endMs = -1;
    std::vector<WordTime> words;
};

// The segments of a search, back on the words searched (fillers dropped),
// `offsetMs` after the start of the audio.
std::vector<WordTime> wordsOf(const std::vector<Segment>& segments, int64_t offsetMs) {
    std::vector<WordTime> words;
    for (const Segment& s : segments)
        if (!s.filler)
            words.push_back({s.word, offsetMs + s.firstFrame * kFrameMs,
                             offsetMs + (s.lastFrame + 1) * kFrameMs});
    return words;
}

// `words` in their order; with `widen`, searched again with the wide
// breadth when the normal search finds no way through them all: the phones
// espeak-ng spells for another language fit the model's voice less well,
// and the normal beams can lose the one path that is right. The second
// search answers `progress` with the share the first reached, so the bar
// never goes back.
std::vector<Segment> everyWord(SpeechSearch& search, const std::vector<std::string>& words,
                               const int16_t* samples, size_t count, bool widen,
                               const std::function<bool(double)>& progress = {}) {
    std::vector<Segment> found = search.alignWords(words, samples, count, progress);
    const auto spoken = [](const std::vector<Segment>& segments) {
        return size_t(std::count_if(segments.begin(), segments.end(),
                                    [](const Segment& s) { return !s.filler; }));
    };
    if (!widen || spoken(found) == words.size() || (progress && !progress(1.0))) return found;
    search.setBreadth(SpeechSearch::Breadth::Wide);
    found = search.alignWords(words, samples, count,
                              [&](double) { return !progress || progress(1.0); });
    search.setBreadth(SpeechSearch::Breadth::Normal);
    return found;
}

// Whether a line's first word stands far before the rest: under a loud
// band the search can put it back in the music before the line (or on the
// end of the line before), stretched or followed by a long pause, and the
// line's start is then early by all of that.
bool firstWordAstray(const std::vector<WordTime>& words) {
    if (words.size() < 3) return false;
    std::vector<int64_t> steps; // from each later word to the next
    for (size_t i = 1; i + 1 < words.size(); ++i)
        steps.push_back(words[i + 1].startMs - words[i].startMs);
    std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
    const int64_t first = words[1].startMs - words[0].startMs;
    return first > std::max<int64_t>(700, 3 * steps[steps.size() / 2]);
}

Placed placedFrom(std::vector<WordTime> words) {
    Placed p;
    if (words.empty()) return p;
    p.startMs = words.front().startMs;
    p.endMs = words.back().endMs;
    p.words = std::move(words);
    return p;
}

} // namespace

std::vector<std::string> searchWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        while (!word.empty() && word.back() == '\'')
            word.pop_back();
        while (!word.empty() && word.front() == '\'')
            word.erase(word.begin());
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || u >= 0x80)
            word += static_cast<char>(u < 0x80 ? std::tolower(u) : u);
        else if (c == '\'' && !word.empty())
            word += c;
        else
            flush();
    }
    flush();
    return words;
}

lyrics::SheetLine placedLine(std::string_view words, const LineTiming& timing) {
    lyrics::SheetLine line = lyrics::stampedAt(words, timing.startMs);
    size_t next = 0; // the first found word not yet given to a sheet word
    for (const std::string& token : lyrics::lineWords(line.text)) {
        const std::vector<std::string> parts = searchWords(token);
        if (parts.empty()) continue;
        for (size_t j = next; j < timing.words.size(); ++j)
            if (timing.words[j].word == parts.front()) {
                line.words.push_back({token, timing.words[j].startMs});
                next = j + 1;
                break;
            }
    }
    return line;
}

namespace {

// The words each line offers the search. A word spelled by espeak-ng goes
// into the dictionary under a plain name of its own (the grammar takes
// ASCII), and `spelled` gives the word back for the name.
struct SearchWords {
    std::vector<std::vector<std::string>> known;
    std::vector<std::string> all;
    std::map<std::string, std::string> spelled;
};

SearchWords prepareWords(SpeechSearch& search, const std::vector<std::string>& lines,
                         std::string_view language) {
    SearchWords out;
    const bool english = language.empty() || language.rfind("en", 0) == 0;
    std::map<std::string, std::string> added; // word -> its name in the search
    out.known.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        for (const std::string& w : searchWords(lines[i])) {
            if (english && search.knows(w)) {
                out.known[i].push_back(w);
                continue;
            }
            auto it = added.find(w);
            if (it == added.end()) {
                // Names are never reused: the dictionary keeps what earlier
                // searches added.
                static std::atomic<uint64_t> s_names{0};
                const std::string name = "cantoluxword" + std::to_string(s_names++);
                if (!search.addWord(name, modelPhones(w, english ? "en" : language))) continue;
                it = added.emplace(w, name).first;
                out.spelled[name] = w;
            }
            out.known[i].push_back(it->second);
        }
        out.all.insert(out.all.end(), out.known[i].begin(), out.known[i].end());
    }
    return out;
}

// One line searched alone in [fromMs, toMs) of the audio.
Placed searchLine(SpeechSearch& search, const TrackAudio& audio,
                  const std::vector<std::string>& words, int64_t fromMs, int64_t toMs) {
    const int64_t audioMs = audio.lengthMs();
    fromMs = std::clamp<int64_t>(fromMs, 0, audioMs);
    toMs = std::clamp<int64_t>(toMs, fromMs, audioMs);
    const size_t first = size_t(fromMs * kRate / 1000), last = size_t(toMs * kRate / 1000);
    if (last <= first || words.empty()) return {};
    const std::vector<int16_t> piece = audio.read(first, last - first);
    Placed p =
        placedFrom(wordsOf(everyWord(search, words, piece.data(), piece.size(), true), fromMs));
    if (p.words.size() != words.size()) return {};
    return p;
}

// Lines [first, last) searched in `samples` (starting `offsetMs` into the
// track), each sung whole or passed over: every word of every line goes in
// under a name of its own, so each word found tells its line. Empty when
// stopped.
std::optional<std::vector<Placed>>
optionalLines(SpeechSearch& search, const std::vector<std::vector<std::string>>& known,
              size_t first, size_t last, const std::vector<int16_t>& samples, int64_t offsetMs,
              const std::function<bool(double)>& progress) {
    static std::atomic<uint64_t> s_instances{0};
    std::vector<std::vector<std::string>> groups(last - first);
    std::map<std::string, size_t> lineOf;
    for (size_t i = first; i < last; ++i)
        for (const std::string& token : known[i]) {
            const std::string name = "cantoluxl" + std::to_string(s_instances++);
            if (!search.addWord(name, search.phonesOf(token))) {
                groups[i - first].clear();
                break;
            }
            groups[i - first].push_back(name);
            lineOf[name] = i;
        }
    bool stopped = false;
    const auto segments =
        search.alignOptionalGroups(groups, samples.data(), samples.size(), [&](double done) {
            stopped = progress && !progress(done);
            return !stopped;
        });
    if (stopped) return std::nullopt;
    std::vector<std::vector<WordTime>> found(last - first);
    for (WordTime& w : wordsOf(segments, offsetMs))
        if (const auto it = lineOf.find(w.word); it != lineOf.end()) {
            const size_t line = it->second;
            std::vector<WordTime>& f = found[line - first];
            w.word = known[line][f.size() % known[line].size()];
            f.push_back(std::move(w));
        }
    std::vector<Placed> out(last - first);
    for (size_t i = first; i < last; ++i)
        if (!known[i].empty() && found[i - first].size() == known[i].size())
            out[i - first] = placedFrom(std::move(found[i - first]));
    return out;
}

// Lines [first, last) in their order searched in `samples`: each line the
// path got through whole is placed. Empty when stopped.
std::optional<std::vector<Placed>> inOrder(SpeechSearch& search,
                                           const std::vector<std::vector<std::string>>& known,
                                           size_t first, size_t last,
                                           const std::vector<int16_t>& samples, int64_t offsetMs,
                                           const std::function<bool(double)>& progress) {
    std::vector<std::string> all;
    for (size_t i = first; i < last; ++i)
        all.insert(all.end(), known[i].begin(), known[i].end());
    bool stopped = false;
    const auto segments =
        search.alignLeadingWords(all, samples.data(), samples.size(), [&](double done) {
            stopped = progress && !progress(done);
            return !stopped;
        });
    if (stopped) return std::nullopt;
    const std::vector<WordTime> words = wordsOf(segments, offsetMs);
    std::vector<Placed> out(last - first);
    size_t at = 0;
    for (size_t i = first; i < last; ++i) {
        if (at + known[i].size() > words.size()) break;
        bool same = true;
        for (size_t k = 0; k < known[i].size(); ++k)
            same = same && words[at + k].word == known[i][k];
        if (!same) break;
        out[i - first] = placedFrom(std::vector<WordTime>(
            words.begin() + long(at), words.begin() + long(at + known[i].size())));
        at += known[i].size();
    }
    return out;
}

// The first pass over a track too long to search at once (a concert, a
// mix): a few minutes at a time, each piece searched for the lines that
// come next, so the search's memory and work stay those of a song. A line
// counts when it ends well inside its piece; the next piece starts after
// it. Lines never found stay unplaced. False when stopped.
bool roughByPieces(SpeechSearch& search, const TrackAudio& audio,
                   const std::vector<std::vector<std::string>>& known, std::vector<Placed>& rough,
                   const std::function<bool(double)>& progress, const Pieces& pieces) {
    const int64_t pieceMs = std::max<int64_t>(pieces.pieceMs, 10'000);
    const int64_t marginMs = std::min<int64_t>(20'000, pieceMs / 5);
    constexpr size_t kMostWords = 400; // far more than a piece's voice can sing
    const int64_t audioMs = audio.lengthMs();
    size_t next = 0;
    int64_t from = 0;
    double toldShare = 0;
    while (next < known.size() && from < audioMs) {
        const int64_t to = std::min(audioMs, from + pieceMs);
        const bool end = to == audioMs;
        size_t last = next, words = 0;
        while (last < known.size() && (last == next || words + known[last].size() <= kMostWords))
            words += known[last++].size();
        const size_t first16k = size_t(from * kRate / 1000);
        const std::vector<int16_t> piece =
            audio.read(first16k, size_t(to * kRate / 1000) - first16k);
        // Pieces overlap, and a piece may be searched twice: the share
        // told never goes back.
        auto told = [&](double done) {
            toldShare =
                std::max(toldShare, (double(from) + done * double(to - from)) / double(audioMs));
            return !progress || progress(toldShare);
        };
        // The lines that come next in their order: the search gets as far
        // through them as the piece goes (the best path need not reach the
        // last word). When that places no line (one of them is not in the
        // audio), each line may be passed over.
        std::optional<std::vector<Placed>> found =
            inOrder(search, known, next, last, piece, from, told);
        if (!found) return false;
        if (std::none_of(found->begin(), found->end(), [&](const Placed& p) {
                return p.startMs >= 0 && (end || p.endMs <= to - marginMs);
            })) {
            found = optionalLines(search, known, next, last, piece, from, told);
            if (!found) return false;
        }
        size_t accepted = next;
        int64_t resume = end ? audioMs : to - marginMs;
        for (size_t i = next; i < last; ++i) {
            const Placed& p = (*found)[i - next];
            if (p.startMs < 0) continue;
            if (!end && p.endMs > to - marginMs) break;
            rough[i] = p;
            accepted = i + 1;
            resume = p.endMs;
        }
        next = accepted;
        from = std::max(resume, from + 1000); // always forward
    }
    return true;
}

void nameTheWords(std::vector<LineTiming>& result,
                  const std::map<std::string, std::string>& spelled) {
    for (LineTiming& t : result)
        for (WordTime& w : t.words)
            if (const auto it = spelled.find(w.word); it != spelled.end()) w.word = it->second;
}

} // namespace

std::vector<LineTiming> alignLines(SpeechSearch& search, const TrackAudio& audio,
                                   const std::vector<std::string>& lines, const Progress& progress,
                                   std::string_view language, const Pieces& pieces) {
    std::vector<LineTiming> result(lines.size());
    SearchWords prepared = prepareWords(search, lines, language);
    const auto& known = prepared.known;
    const auto& all = prepared.all;
    const int64_t audioMs = audio.lengthMs();
    std::vector<Placed> rough(lines.size());
    std::vector<bool> inAGap(lines.size()); // placed only in a gap the others left
    auto firstHalf = [&](double from, double share) {
        return [&progress, from, share](double done) {
            return !progress || progress(from + done * share);
        };
    };
    if (audioMs > pieces.wholeMs) {
        if (!roughByPieces(search, audio, known, rough, firstHalf(0, 0.5), pieces)) return {};
    } else {
        // The first pass: the whole song, every word in its order.
        const std::vector<int16_t> samples = audio.read(0, audio.size());
        bool stopped = false;
        const auto flat = search.alignWords(all, samples.data(), samples.size(), [&](double done) {
            stopped = progress && !progress(done / 4);
            return !stopped;
        });
        if (stopped) return {};
        if (const std::vector<WordTime> words = wordsOf(flat, 0); words.size() == all.size()) {
            size_t at = 0;
            for (size_t i = 0; i < lines.size(); ++i) {
                rough[i] = placedFrom(std::vector<WordTime>(words.begin() + at,
                                                            words.begin() + at + known[i].size()));
                at += known[i].size();
            }
        } else {
            // No way through every line: some line is not in the audio (an
            // instrumental break typed as a line) and must not keep the
            // others from their places. Each line is then sung whole or
            // passed over.
            const auto found =
                optionalLines(search, known, 0, lines.size(), samples, 0, firstHalf(0.25, 0.25));
            if (!found) return {};
            rough = *found;
            // The lines it passed over, in the gaps the lines it placed
            // leave: sung lines whose phones fit the voice badly come out
            // there, and a line nobody sings is at least kept off the
            // others' voices. Either way the user checks them. With no line
            // placed there is no gap to speak of (no voice at all, an
            // instrumental track): every line stays untimed.
            const bool anyPlaced = std::any_of(rough.begin(), rough.end(),
                                               [](const Placed& p) { return p.startMs >= 0; });
            for (size_t a = 0; anyPlaced && a < lines.size();) {
                if (rough[a].startMs >= 0) {
                    ++a;
                    continue;
                }
                size_t b = a;
                std::vector<std::string> run;
                for (; b < lines.size() && rough[b].startMs < 0; ++b)
                    run.insert(run.end(), known[b].begin(), known[b].end());
                const int64_t from = a > 0 ? rough[a - 1].endMs : 0;
                const int64_t to = b < lines.size() ? rough[b].startMs : audioMs;
                const size_t first = size_t(from * kRate / 1000), last = size_t(to * kRate / 1000);
                if (!run.empty() && last > first) {
                    // The bar stays where the song's search left it; a
                    // cancel still stops the search at once.
                    bool stopped = false;
                    const std::vector<WordTime> words =
                        wordsOf(everyWord(search, run, samples.data() + first, last - first, true,
                                          [&](double) {
                                              stopped = progress && !progress(0.5);
                                              return !stopped;
                                          }),
                                from);
                    if (stopped) return {};
                    if (words.size() == run.size())
                        for (size_t i = a, at = 0; i < b; at += known[i].size(), ++i) {
                            rough[i] = placedFrom(
                                std::vector<WordTime>(words.begin() + long(at),
                                                      words.begin() + long(at + known[i].size())));
                            inAGap[i] = true;
                        }
                }
                a = b;
            }
        }
    }
    // The second pass: each line alone around its first place. Two passes
    // that agree make a line sure; a line found only once is to be checked.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (progress &&
            !progress(0.5 + 0.5 * double(i) / double(std::max<size_t>(1, lines.size()))))
            return {};
        if (rough[i].startMs < 0) continue;
        // Never into the lines around it: alone, a line's words fit any voice.
        int64_t from = std::max<int64_t>(0, rough[i].startMs - kWindowMs);
        int64_t to = std::min(audioMs, rough[i].endMs + kWindowMs / 2);
        if (i > 0 && rough[i - 1].endMs >= 0) from = std::max(from, rough[i - 1].endMs);
        if (i + 1 < lines.size() && rough[i + 1].startMs >= 0)
            to = std::min(to, rough[i + 1].startMs);
        const size_t first16k = size_t(from * kRate / 1000), last16k = size_t(to * kRate / 1000);
        const std::vector<int16_t> piece =
            audio.read(first16k, last16k > first16k ? last16k - first16k : 0);
        const Placed again = placedFrom(
            wordsOf(everyWord(search, known[i], piece.data(), piece.size(), false), from));
        LineTiming& t = result[i];
        if (again.startMs < 0 || again.words.size() != known[i].size()) {
            t.startMs = rough[i].startMs;
            t.endMs = rough[i].endMs;
            t.words = rough[i].words;
            t.confidence = 30;
            continue;
        }
        const int64_t apart = std::llabs(again.startMs - rough[i].startMs);
        t.startMs = again.startMs;
        t.endMs = again.endMs;
        t.words = again.words;
        t.confidence = inAGap[i] ? 35 : apart <= 100 ? 90 : apart <= 300 ? 65 : 35;
        if (firstWordAstray(t.words)) t.confidence = std::min(t.confidence, 35);
    }
    nameTheWords(result, prepared.spelled);
    if (progress) progress(1.0);
    return result;
}

std::vector<LineTiming> refineLines(SpeechSearch& search, const TrackAudio& audio,
                                    const std::vector<std::string>& lines,
                                    const std::vector<int64_t>& roughMs, const Progress& progress,
                                    std::string_view language) {
    // How far from its rough time a line may land: taps come late (or
    // early) by up to a second and a half.
    constexpr int64_t kNearMs = 2000, kAfterMs = 6000;
    // The whole song first: its words in their order hold each other in
    // place, where a line searched alone can fit a neighbour's voice.
    std::vector<LineTiming> result = alignLines(
        search, audio, lines, [&](double done) { return !progress || progress(done * 0.8); },
        language);
    if (result.size() != lines.size()) return {};
    const SearchWords prepared = prepareWords(search, lines, language);
    const int64_t audioMs = audio.lengthMs();
    auto roughAt = [&](size_t i) { return i < roughMs.size() ? roughMs[i] : -1; };
    for (size_t i = 0; i < lines.size(); ++i) {
        if (progress &&
            !progress(0.8 + 0.2 * double(i) / double(std::max<size_t>(1, lines.size()))))
            return {};
        const int64_t rough = roughAt(i);
        LineTiming& t = result[i];
        if (rough < 0 || (t.placed() && std::llabs(t.startMs - rough) <= kNearMs)) continue;
        // The song's search put it far from its time (or nowhere): it is
        // looked for near its time, after the line before and before the
        // next, and is for the user to check either way.
        int64_t from = std::max<int64_t>(0, rough - kNearMs),
                to = std::min(audioMs, rough + kAfterMs);
        if (i > 0 && result[i - 1].endMs >= 0) from = std::max(from, result[i - 1].endMs);
        if (i + 1 < lines.size() && roughAt(i + 1) >= 0) to = std::min(to, roughAt(i + 1));
        const Placed p = searchLine(search, audio, prepared.known[i], from, to);
        t = LineTiming{};
        if (p.startMs < 0) {
            t.startMs = rough; // kept where it was
            continue;
        }
        t.startMs = p.startMs;
        t.endMs = p.endMs;
        t.words = p.words;
        t.confidence = 40;
    }
    nameTheWords(result, prepared.spelled);
    if (progress) progress(1.0);
    return result;
}

} // namespace align

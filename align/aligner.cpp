#include "align/aligner.h"

#include "align/pronounce.h"
#include "audio/soundmap.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// How many lines in a row must hold for any of them to be sure.
constexpr size_t kSureRun = 4;
// The longest pause after the line before that a sure line may follow.
constexpr int64_t kLongestPauseMs = 2500;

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
                             offsetMs + (s.lastFrame + 1) * kFrameMs, s.acousticScore});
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
    // A pause of a second after it is the same: a singer does not stop
    // that long after a line's first word.
    return first > std::max<int64_t>(700, 3 * steps[steps.size() / 2]) ||
           words[1].startMs - words[0].endMs > 1000;
}

// What the audio says about a place, apart from the search that chose it:
// the energy of a pitched voice there, against the track's own.
class VoiceLevels {
  public:
    explicit VoiceLevels(const TrackAudio& audio) {
        audio::SoundMapBuilder builder(audio::Format{kRate, 1});
        constexpr size_t kPiece = 16 * size_t(kRate);
        for (size_t at = 0; at < audio.size(); at += kPiece) {
            const std::vector<int16_t> piece = audio.read(at, kPiece);
            builder.add(piece.data(), piece.size());
        }
        m_pitched = builder.map().pitchedDb;
        std::vector<float> sorted = m_pitched;
        std::sort(sorted.begin(), sorted.end());
        if (!sorted.empty()) m_median = sorted[sorted.size() / 2];
    }
    // The median pitched energy over [fromMs, toMs), against the track's median, in dB.
    float above(int64_t fromMs, int64_t toMs) const {
        const size_t first = size_t(std::max<int64_t>(0, fromMs) / kFrameMs);
        const size_t last =
            std::min(m_pitched.size(), size_t(std::max<int64_t>(0, toMs) / kFrameMs));
        if (last <= first) return -100;
        std::vector<float> part(m_pitched.begin() + long(first), m_pitched.begin() + long(last));
        std::nth_element(part.begin(), part.begin() + long(part.size() / 2), part.end());
        return part[part.size() / 2] - m_median;
    }

    // How much louder the pitched voice is in the 300 ms after `ms` than
    // in the 300 ms before, in dB.
    float riseAt(int64_t ms) const { return above(ms, ms + 300) - above(ms - 300, ms); }
    // Per step of 10 ms: whether a voice is heard there, by the pitched
    // energy over a second against the track's middle.
    std::vector<bool> voiced() const {
        constexpr size_t kSpan = 100;
        std::vector<float> smooth(m_pitched.size());
        double sum = 0;
        for (size_t i = 0; i < m_pitched.size(); ++i) {
            sum += m_pitched[i];
            if (i >= kSpan) sum -= m_pitched[i - kSpan];
            smooth[i] = float(sum / double(std::min(i + 1, kSpan)));
        }
        std::vector<float> sorted = smooth;
        std::sort(sorted.begin(), sorted.end());
        const float middle = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        std::vector<bool> out(smooth.size());
        for (size_t i = 0; i < smooth.size(); ++i)
            out[i] = smooth[i] > middle + 3;
        return out;
    }

  private:
    std::vector<float> m_pitched;
    float m_median = 0;
};

// Syllables of a line: its groups of vowels (accented letters count as
// vowels), at least one per word.
size_t syllables(const std::vector<std::string>& words) {
    size_t n = 0;
    for (const std::string& w : words) {
        size_t groups = 0;
        bool inVowel = false;
        for (const char c : w) {
            const auto u = static_cast<unsigned char>(c);
            const bool vowel = std::strchr("aeiouy", std::tolower(u)) != nullptr || u >= 0xC0;
            if (vowel && !inVowel) ++groups;
            inVowel = vowel || (u >= 0x80 && u < 0xC0 && inVowel);
        }
        n += std::max<size_t>(1, groups);
    }
    return n;
}

// Where each line is expected from the words alone: the lines laid in
// order over the stretches where a voice is heard (the pitched energy,
// over a second, well above the track's middle), each taking time in
// proportion to its syllables. Seconds off on a real song, but never
// minutes: a place far from it is the search lost, not the song.
std::vector<int64_t> expectedStarts(const VoiceLevels& levels,
                                    const std::vector<size_t>& syllablesOf) {
    const std::vector<bool> voiced = levels.voiced();
    std::vector<int64_t> cumulative(voiced.size() + 1, 0);
    for (size_t s = 0; s < voiced.size(); ++s)
        cumulative[s + 1] = cumulative[s] + (voiced[s] ? 1 : 0);
    const size_t total = std::accumulate(syllablesOf.begin(), syllablesOf.end(), size_t(0));
    std::vector<int64_t> starts;
    size_t before = 0;
    for (const size_t n : syllablesOf) {
        const double target =
            total ? double(cumulative.back()) * double(before) / double(total) : 0;
        const auto at =
            std::lower_bound(cumulative.begin(), cumulative.end(), int64_t(std::ceil(target)));
        starts.push_back(int64_t(at - cumulative.begin()) * kFrameMs);
        before += n;
    }
    return starts;
}

// How far from its expected place a line may stand and still be called
// sure: the layout is seconds off on a real song, more on a long one.
int64_t layoutToleranceMs(int64_t audioMs) {
    return std::max<int64_t>(12'000, audioMs / 10);
}

// Whether a place is one a singer could sing the line in: neither crammed
// nor stretched (a word drawn over seconds, or a pause of seconds between
// two words, is the search filling music: it took the line's first words
// from before a pause and the rest from after it), and over a voice
// louder than the track's middle.
bool plausiblePlace(const VoiceLevels& levels, const std::vector<WordTime>& words,
                    size_t syllableCount) {
    if (words.empty()) return false;
    const int64_t span = words.back().endMs - words.front().startMs;
    const double perSyllable = double(span) / double(std::max<size_t>(1, syllableCount));
    int64_t longest = 0, longestPause = 0;
    for (size_t k = 0; k < words.size(); ++k) {
        longest = std::max(longest, words[k].endMs - words[k].startMs);
        if (k > 0) longestPause = std::max(longestPause, words[k].startMs - words[k - 1].endMs);
    }
    return perSyllable >= 60 && perSyllable <= 900 && longest <= 2500 && longestPause <= 1500 &&
           levels.above(words.front().startMs, words.back().endMs) >= 0;
}

// Whether a line holds enough of a voice to be told from another place by
// its words: a line of a syllable or two ("yeah", "oh") fits any voice.
bool enoughToTell(size_t syllableCount) {
    return syllableCount >= 3;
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
    std::vector<size_t> syllables; // per line
};

SearchWords prepareWords(SpeechSearch& search, const std::vector<std::string>& lines,
                         std::string_view language) {
    SearchWords out;
    const bool english = language.empty() || language.rfind("en", 0) == 0;
    std::map<std::string, std::string> added; // word -> its name in the search
    out.known.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        out.syllables.push_back(syllables(searchWords(lines[i])));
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
                   const std::function<bool(double)>& progress, const Pieces& pieces,
                   const std::vector<int64_t>& expected, int64_t toleranceMs) {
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
            // Far from where the words alone expect it, the search has
            // lost the song: it and what follows it in the piece are
            // searched again from here, or in the gaps at the end.
            if (std::llabs(p.startMs - expected[i]) > toleranceMs) break;
            rough[i] = p;
            accepted = i + 1;
            resume = p.endMs;
        }
        if (accepted == next) {
            // Nothing here: the piece is done with, and so are the lines
            // expected in it (the gaps have them later), so the work stays
            // that of a search or two of the song.
            if (end) break;
            from = to - marginMs;
            ++next;
            while (next < known.size() && expected[next] + toleranceMs < from)
                ++next;
            continue;
        }
        next = accepted;
        from = std::max(resume, from + 1000); // always forward
    }
    return true;
}

// The lines the first pass passed over, searched in the gaps the lines it
// placed leave, the wide beams standing by: sung lines whose phones fit
// the voice badly come out there, and a line nobody sings is at least kept
// off the others' voices. Either way the user checks them. With no line
// placed there is no gap to speak of (no voice at all, an instrumental
// track): every line stays untimed. False when stopped.
bool searchGaps(SpeechSearch& search, const TrackAudio& audio,
                const std::vector<std::vector<std::string>>& known, std::vector<Placed>& rough,
                std::vector<bool>& inAGap, const Progress& progress) {
    const size_t count = known.size();
    const int64_t audioMs = audio.lengthMs();
    if (std::none_of(rough.begin(), rough.end(), [](const Placed& p) { return p.startMs >= 0; }))
        return true;
    for (size_t a = 0; a < count;) {
        if (rough[a].startMs >= 0) {
            ++a;
            continue;
        }
        size_t b = a;
        std::vector<std::string> run;
        for (; b < count && rough[b].startMs < 0; ++b)
            run.insert(run.end(), known[b].begin(), known[b].end());
        const int64_t from = a > 0 ? rough[a - 1].endMs : 0;
        const int64_t to = b < count ? rough[b].startMs : audioMs;
        const size_t first = size_t(from * kRate / 1000), last = size_t(to * kRate / 1000);
        if (!run.empty() && last > first) {
            const std::vector<int16_t> piece = audio.read(first, last - first);
            // The bar stays where the song's search left it; a cancel
            // still stops the search at once.
            bool stopped = false;
            const std::vector<WordTime> words =
                wordsOf(everyWord(search, run, piece.data(), piece.size(), true,
                                  [&](double) {
                                      stopped = progress && !progress(0.5);
                                      return !stopped;
                                  }),
                        from);
            if (stopped) return false;
            if (words.size() == run.size())
                for (size_t i = a, at = 0; i < b; at += known[i].size(), ++i) {
                    rough[i] = placedFrom(std::vector<WordTime>(
                        words.begin() + long(at), words.begin() + long(at + known[i].size())));
                    inAGap[i] = true;
                }
        }
        a = b;
    }
    return true;
}

void nameTheWords(std::vector<LineTiming>& result,
                  const std::map<std::string, std::string>& spelled) {
    for (LineTiming& t : result)
        for (WordTime& w : t.words)
            if (const auto it = spelled.find(w.word); it != spelled.end()) w.word = it->second;
}

// How early a tapped line may start before its tap: key presses come late.
constexpr int64_t kTapLateMs = 600;
// A line placed between taps is searched again alone this far around its
// place, and must be found again this near.
constexpr int64_t kRecheckMs = 1000, kRecheckAgreeMs = 150;

// Lines some of which the user has timed: each run of untimed lines is
// searched only in the stretch between the timed lines around it, behind
// the words of the timed line before it (its voice fixes where the run
// begins). A run whose words cannot all be found there is spread over the
// stretch by its words, for the user to check. The timed lines keep their
// times. Empty when stopped.
std::vector<LineTiming> alignBetween(SpeechSearch& search, const TrackAudio& audio,
                                     const SearchWords& prepared,
                                     const std::vector<int64_t>& timedMs,
                                     const Progress& progress) {
    const auto& known = prepared.known;
    const size_t count = known.size();
    const int64_t audioMs = audio.lengthMs();
    const VoiceLevels levels(audio);
    std::vector<LineTiming> result(count);
    auto timed = [&](size_t i) { return i < timedMs.size() ? timedMs[i] : int64_t(-1); };
    for (size_t i = 0; i < count; ++i)
        if (timed(i) >= 0) {
            result[i].startMs = timed(i);
            result[i].confidence = 100;
        }
    for (size_t a = 0; a < count;) {
        if (progress && !progress(double(a) / double(count))) return {};
        if (timed(a) >= 0) {
            ++a;
            continue;
        }
        size_t b = a;
        while (b < count && timed(b) < 0)
            ++b;
        const bool before = a > 0, after = b < count;
        const int64_t lowMs = before ? timed(a - 1) : 0;
        const int64_t highMs = after ? timed(b) : audioMs;
        int64_t from = before ? std::max<int64_t>(0, lowMs - kTapLateMs) : 0;
        const int64_t to = std::clamp<int64_t>(highMs, from, audioMs);
        std::vector<std::string> run;
        if (before) run = known[a - 1];
        const size_t lead = run.size();
        for (size_t i = a; i < b; ++i)
            run.insert(run.end(), known[i].begin(), known[i].end());
        const size_t first = size_t(from * kRate / 1000), last = size_t(to * kRate / 1000);
        std::vector<WordTime> words;
        if (last > first && run.size() > lead) {
            const std::vector<int16_t> piece = audio.read(first, last - first);
            bool stopped = false;
            words = wordsOf(everyWord(search, run, piece.data(), piece.size(), true,
                                      [&](double) {
                                          stopped =
                                              progress && !progress(double(a) / double(count));
                                          return !stopped;
                                      }),
                            from);
            if (stopped) return {};
        }
        if (words.size() == run.size()) {
            size_t at = lead;
            for (size_t i = a; i < b; at += known[i].size(), ++i) {
                Placed p = placedFrom(std::vector<WordTime>(
                    words.begin() + long(at), words.begin() + long(at + known[i].size())));
                LineTiming& t = result[i];
                t.startMs = p.startMs;
                t.endMs = p.endMs;
                t.words = std::move(p.words);
                // Sure only when the line alone, in a window of its own,
                // is found at the same place, at a singer's pace over a
                // voice.
                const Placed again =
                    searchLine(search, audio, known[i], std::max(from, t.startMs - kRecheckMs),
                               std::min(to, t.endMs + kRecheckMs));
                // After a long pause a line may start anywhere in the
                // music that follows.
                const bool follows = i == 0 || result[i - 1].endMs < 0 ||
                                     t.startMs - result[i - 1].endMs <= kLongestPauseMs;
                const bool agree = follows && again.startMs >= 0 &&
                                   std::llabs(again.startMs - t.startMs) <= kRecheckAgreeMs;
                t.confidence =
                    agree && enoughToTell(prepared.syllables[i]) &&
                            plausiblePlace(levels, t.words, prepared.syllables[i])
                        ? 70
                        : 40;
            }
        } else {
            // Spread by words over the stretch, after the timed line's own.
            size_t total = 0;
            for (size_t i = (before ? a - 1 : a); i < b; ++i)
                total += std::max<size_t>(1, known[i].size());
            size_t done = before ? std::max<size_t>(1, known[a - 1].size()) : 0;
            for (size_t i = a; i < b; ++i) {
                result[i].startMs =
                    lowMs + (highMs - lowMs) * int64_t(done) / int64_t(std::max<size_t>(1, total));
                result[i].confidence = 10;
                done += std::max<size_t>(1, known[i].size());
            }
        }
        // Never out of order with the timed lines around the run.
        for (size_t i = a; i < b; ++i) {
            LineTiming& t = result[i];
            int64_t floor = i > 0 && result[i - 1].startMs >= 0 ? result[i - 1].startMs + 1 : 0;
            if (before && i == a) floor = std::max(floor, lowMs + 1);
            const int64_t ceiling = after ? highMs - 1 : audioMs;
            if (t.startMs < floor || t.startMs > ceiling) {
                t.startMs = std::clamp(t.startMs, floor, std::max(floor, ceiling));
                t.words.clear();
                t.confidence = std::min(t.confidence, 10);
            }
        }
        a = b;
    }
    return result;
}

} // namespace

std::vector<LineTiming> alignLines(SpeechSearch& search, const TrackAudio& audio,
                                   const std::vector<std::string>& lines, const Progress& progress,
                                   std::string_view language, const Pieces& pieces,
                                   const std::vector<int64_t>& timedMs) {
    std::vector<LineTiming> result(lines.size());
    SearchWords prepared = prepareWords(search, lines, language);
    if (std::any_of(timedMs.begin(), timedMs.end(), [](int64_t t) { return t >= 0; })) {
        result = alignBetween(search, audio, prepared, timedMs, progress);
        if (result.empty()) return {};
        nameTheWords(result, prepared.spelled);
        if (progress) progress(1.0);
        return result;
    }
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
    const VoiceLevels levels(audio);
    const std::vector<int64_t> expected = expectedStarts(levels, prepared.syllables);
    const int64_t tolerance = layoutToleranceMs(audioMs);
    if (audioMs > pieces.wholeMs) {
        if (!roughByPieces(search, audio, known, rough, firstHalf(0, 0.5), pieces, expected,
                           tolerance) ||
            !searchGaps(search, audio, known, rough, inAGap, progress))
            return {};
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
            // No way through every line. Under a band the search of a
            // whole song loses its way; a line may be missing from the
            // audio too (an instrumental break typed as a line). The song
            // is then searched a piece at a time, each line kept near
            // where its words expect it, and the lines passed over in the
            // gaps the others leave.
            // First each line sung whole or passed over, in one search: on
            // a clear voice that places nearly every line. Lines it puts
            // far from where their words expect them, or out of order, are
            // passed over.
            const auto found =
                optionalLines(search, known, 0, lines.size(), samples, 0, firstHalf(0.25, 0.125));
            if (!found) return {};
            rough = *found;
            size_t kept = 0;
            int64_t lastEnd = -1;
            for (size_t i = 0; i < lines.size(); ++i) {
                if (rough[i].startMs < 0) continue;
                if (std::llabs(rough[i].startMs - expected[i]) > tolerance ||
                    rough[i].startMs < lastEnd) {
                    rough[i] = Placed{};
                    continue;
                }
                lastEnd = rough[i].endMs;
                ++kept;
            }
            // When it placed few, the voice is lost in the band: pieces.
            if (kept * 10 < lines.size() * 6) {
                rough.assign(lines.size(), Placed{});
                if (!roughByPieces(search, audio, known, rough, firstHalf(0.375, 0.125), pieces,
                                   expected, tolerance))
                    return {};
            }
            if (!searchGaps(search, audio, known, rough, inAGap, progress)) return {};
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
    // Two passes agreeing is not enough: both can take the same wrong
    // stretch when the first lost the song. A line stays sure only where
    // what the search did not use agrees: its place near where the words
    // alone expect it, a voice there, a plausible pace, and its
    // neighbours in order around it.
    {
        const std::vector<size_t>& syllableCounts = prepared.syllables;
        std::vector<bool> holds(lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            const LineTiming& t = result[i];
            if (!t.placed() || t.confidence < kSureConfidence) continue;
            const bool nearExpected = std::llabs(t.startMs - expected[i]) <= tolerance;
            const bool inOrder =
                (i == 0 || (result[i - 1].placed() && result[i - 1].startMs < t.startMs)) &&
                (i + 1 == lines.size() ||
                 (result[i + 1].placed() && result[i + 1].startMs > t.startMs));
            // After a long pause a line may start anywhere in the music
            // that follows: sure lines follow the line before closely.
            const bool follows = i == 0 || !result[i - 1].placed() ||
                                 t.startMs - result[i - 1].endMs <= kLongestPauseMs;
            holds[i] = nearExpected && inOrder && follows &&
                       enoughToTell(syllableCounts[i]) &&
                       plausiblePlace(levels, t.words, syllableCounts[i]);
        }
        // And it stands in a run of at least three such lines: a search
        // that lost the song agrees with itself here and there, on a line
        // or two (a chorus sung again elsewhere), not line after line.
        for (size_t a = 0; a < lines.size();) {
            size_t b = a;
            while (b < lines.size() && holds[b])
                ++b;
            for (size_t i = a; i < b + (b < lines.size() ? 1 : 0); ++i)
                if (i >= b || b - a < kSureRun)
                    result[i].confidence = std::min(result[i].confidence, 40);
            a = b + 1;
        }
    }
    nameTheWords(result, prepared.spelled);
    if (progress) progress(1.0);
    return result;
}

std::vector<LineTiming> refineLines(SpeechSearch& search, const TrackAudio& audio,
                                    const std::vector<std::string>& lines,
                                    const std::vector<int64_t>& roughMs, const Progress& progress,
                                    std::string_view language) {
    // How far before its tap a line may start (taps come late, by up to a
    // second and a half), and how long after it the search looks for its
    // words.
    constexpr int64_t kEarlyMs = 1500, kLateMs = 1500, kAfterMs = 8000;
    // The second search starts this much before the tap, well after the
    // first: a place both find is the voice's, where a place the first
    // found in what comes before the line (the line before's tail, an
    // answering voice) is out of the second's sight.
    constexpr int64_t kCheckEarlyMs = 700;
    constexpr int64_t kAgreeMs = 100;
    constexpr float kVoiceBeginsDb = 9;
    const SearchWords prepared = prepareWords(search, lines, language);
    const int64_t audioMs = audio.lengthMs();
    const VoiceLevels levels(audio);
    std::vector<LineTiming> result(lines.size());
    auto roughAt = [&](size_t i) { return i < roughMs.size() ? roughMs[i] : int64_t(-1); };
    auto nextRough = [&](size_t i) {
        for (size_t k = i + 1; k < lines.size(); ++k)
            if (roughAt(k) >= 0) return roughAt(k);
        return audioMs;
    };
    int64_t floorMs = 0; // where the line before ended
    for (size_t i = 0; i < lines.size(); ++i) {
        if (progress && !progress(double(i) / double(std::max<size_t>(1, lines.size())))) return {};
        const int64_t rough = roughAt(i);
        const std::vector<std::string>& words = prepared.known[i];
        LineTiming& t = result[i];
        const int64_t to = std::min(nextRough(i), rough >= 0 ? rough + kAfterMs : audioMs);
        if (rough < 0) {
            // No time to go by: searched between its neighbours, to check.
            const Placed p = searchLine(search, audio, words, floorMs, to);
            if (p.startMs >= 0) {
                t.startMs = p.startMs;
                t.endMs = p.endMs;
                t.words = p.words;
                t.confidence = 40;
                floorMs = p.endMs;
            }
            continue;
        }
        // The tap is kept unless the voice says plainly where the line is.
        t.startMs = rough;
        t.confidence = 0;
        const int64_t from = std::max(floorMs, rough - kEarlyMs);
        const Placed p = searchLine(search, audio, words, from, to);
        if (p.startMs < 0 || p.startMs > rough + kLateMs || p.startMs < rough - kEarlyMs ||
            !plausiblePlace(levels, p.words, prepared.syllables[i])) {
            floorMs = std::max(floorMs, rough);
            continue;
        }
        // A place before the second search's sight (a tap a second late)
        // must be where a voice plainly begins instead.
        const bool beforeSight = p.startMs < rough - kCheckEarlyMs;
        const Placed check = beforeSight ? Placed{}
                                         : searchLine(search, audio, words,
                                                      std::max(floorMs, rough - kCheckEarlyMs), to);
        // A place on the window's first edge is the window's, not the
        // voice's; one well after the tap must be where a voice begins too.
        const bool onEdge = p.startMs <= from + kAgreeMs;
        const bool late = p.startMs > rough + kCheckEarlyMs / 2;
        const bool rises = levels.riseAt(p.startMs) >= kVoiceBeginsDb;
        const bool confirmed =
            !onEdge && (beforeSight ? rises
                                    : check.startMs >= 0 &&
                                          std::llabs(check.startMs - p.startMs) <= kAgreeMs &&
                                          (!late || rises));
        if (!confirmed) {
            floorMs = std::max(floorMs, rough);
            continue;
        }
        t.startMs = p.startMs;
        t.endMs = p.endMs;
        t.words = p.words;
        t.confidence = 70;
        floorMs = p.endMs;
    }
    nameTheWords(result, prepared.spelled);
    if (progress) progress(1.0);
    return result;
}

} // namespace align

#include "align/aligner.h"

#include "align/pronounce.h"
#include "platform/audiodecoder.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>

namespace align {
namespace {

constexpr int kRate = 16000;
constexpr int64_t kFrameMs = 10;
// How far around its first-pass place a line is searched again.
constexpr int64_t kWindowMs = 1500;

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
Placed searchLine(SpeechSearch& search, const std::vector<int16_t>& audio,
                  const std::vector<std::string>& words, int64_t fromMs, int64_t toMs) {
    const int64_t audioMs = int64_t(audio.size()) * 1000 / kRate;
    fromMs = std::clamp<int64_t>(fromMs, 0, audioMs);
    toMs = std::clamp<int64_t>(toMs, fromMs, audioMs);
    const size_t first = size_t(fromMs * kRate / 1000), last = size_t(toMs * kRate / 1000);
    if (last <= first || words.empty()) return {};
    Placed p =
        placedFrom(wordsOf(search.alignWords(words, audio.data() + first, last - first), fromMs));
    if (p.words.size() != words.size()) return {};
    return p;
}

void nameTheWords(std::vector<LineTiming>& result,
                  const std::map<std::string, std::string>& spelled) {
    for (LineTiming& t : result)
        for (WordTime& w : t.words)
            if (const auto it = spelled.find(w.word); it != spelled.end()) w.word = it->second;
}

} // namespace

std::vector<LineTiming> alignLines(SpeechSearch& search, const std::vector<int16_t>& audio,
                                   const std::vector<std::string>& lines, const Progress& progress,
                                   std::string_view language) {
    std::vector<LineTiming> result(lines.size());
    SearchWords prepared = prepareWords(search, lines, language);
    const auto& known = prepared.known;
    const auto& all = prepared.all;
    // The first pass: the whole song, every word in its order.
    bool stopped = false;
    std::vector<Placed> rough(lines.size());
    const auto flat = search.alignWords(all, audio.data(), audio.size(), [&](double done) {
        stopped = progress && !progress(done / 4);
        return !stopped;
    });
    if (stopped) return {};
    if (const std::vector<WordTime> words = wordsOf(flat, 0); words.size() == all.size()) {
        size_t at = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            rough[i] = placedFrom(
                std::vector<WordTime>(words.begin() + at, words.begin() + at + known[i].size()));
            at += known[i].size();
        }
    } else {
        // No way through every line: some line is not in the audio (an
        // instrumental break typed as a line) and must not keep the others
        // from their places. Each line is then sung whole or passed over;
        // every word of every line goes in under a name of its own, so each
        // word found tells its line.
        static std::atomic<uint64_t> s_instances{0};
        std::vector<std::vector<std::string>> groups(lines.size());
        std::map<std::string, size_t> lineOf;
        for (size_t i = 0; i < lines.size(); ++i)
            for (const std::string& token : known[i]) {
                const std::string name = "cantoluxl" + std::to_string(s_instances++);
                if (!search.addWord(name, search.phonesOf(token))) {
                    groups[i].clear();
                    break;
                }
                groups[i].push_back(name);
                lineOf[name] = i;
            }
        const auto first =
            search.alignOptionalGroups(groups, audio.data(), audio.size(), [&](double done) {
                stopped = progress && !progress(0.25 + done / 4);
                return !stopped;
            });
        if (stopped) return {};
        std::vector<std::vector<WordTime>> found(lines.size());
        for (WordTime& w : wordsOf(first, 0))
            if (const auto it = lineOf.find(w.word); it != lineOf.end()) {
                const size_t line = it->second;
                w.word = known[line][found[line].size() % known[line].size()];
                found[line].push_back(std::move(w));
            }
        for (size_t i = 0; i < lines.size(); ++i)
            if (!known[i].empty() && found[i].size() == known[i].size())
                rough[i] = placedFrom(std::move(found[i]));
    }
    // The second pass: each line alone around its first place. Two passes
    // that agree make a line sure; a line found only once is to be checked.
    const int64_t audioMs = int64_t(audio.size()) * 1000 / kRate;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (progress &&
            !progress(0.5 + 0.5 * double(i) / double(std::max<size_t>(1, lines.size()))))
            return {};
        if (rough[i].startMs < 0) continue;
        // Never into the lines around it: alone, a line's words fit any voice.
        int64_t from = std::max<int64_t>(0, rough[i].startMs - kWindowMs);
        int64_t to = std::min(audioMs, rough[i].endMs + kWindowMs);
        if (i > 0 && rough[i - 1].endMs >= 0) from = std::max(from, rough[i - 1].endMs);
        if (i + 1 < lines.size() && rough[i + 1].startMs >= 0)
            to = std::min(to, rough[i + 1].startMs);
        const size_t first16k = size_t(from * kRate / 1000), last16k = size_t(to * kRate / 1000);
        const Placed again = placedFrom(wordsOf(
            search.alignWords(known[i], audio.data() + first16k, last16k - first16k), from));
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
        t.confidence = apart <= 100 ? 90 : apart <= 300 ? 65 : 35;
    }
    nameTheWords(result, prepared.spelled);
    if (progress) progress(1.0);
    return result;
}

std::vector<LineTiming> refineLines(SpeechSearch& search, const std::vector<int16_t>& audio,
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
    const int64_t audioMs = int64_t(audio.size()) * 1000 / kRate;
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

std::vector<int16_t> resampleTo16k(const int16_t* in, size_t count, int rate) {
    if (rate == kRate) return std::vector<int16_t>(in, in + count);
    if (rate <= 0 || count == 0) return {};
    // A windowed sinc, cut off below the lower of the two Nyquist rates. The
    // output falls on `phases` places between input samples again and again
    // (rate / 16000 = up / phases), so their weights are worked out once.
    constexpr int kTaps = 16;
    const int g = std::gcd(rate, kRate);
    const int up = rate / g, phases = kRate / g;
    const double cutoff = std::min(1.0, double(kRate) / rate) * 0.95;
    std::vector<double> weights(size_t(phases) * 2 * kTaps);
    for (int ph = 0; ph < phases; ++ph) {
        const double frac = double(int64_t(ph) * up % phases) / phases;
        double* w = &weights[size_t(ph) * 2 * kTaps];
        double sum = 0;
        for (int k = 0; k < 2 * kTaps; ++k) {
            const double x = frac - (k - kTaps + 1);
            const double arg = M_PI * x * cutoff;
            const double sinc = std::abs(arg) < 1e-9 ? 1.0 : std::sin(arg) / arg;
            w[k] = sinc * (0.5 + 0.5 * std::cos(M_PI * x / kTaps));
            sum += w[k];
        }
        for (int k = 0; k < 2 * kTaps; ++k)
            w[k] /= sum;
    }
    const size_t outCount = size_t(uint64_t(count) * phases / up);
    std::vector<int16_t> out(outCount);
    for (size_t i = 0; i < outCount; ++i) {
        const int64_t centre = int64_t(uint64_t(i) * up / phases);
        const double* w = &weights[(i % size_t(phases)) * 2 * kTaps];
        double v = 0;
        for (int k = 0; k < 2 * kTaps; ++k) {
            const int64_t at = centre + k - kTaps + 1;
            if (at >= 0 && at < int64_t(count)) v += w[k] * in[at];
        }
        out[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    return out;
}

std::vector<int16_t> trackAt16k(const std::string& mp3) {
    const auto decoder = audio::openMp3ForAnalysis(mp3);
    const audio::Format f = decoder->format();
    std::vector<int16_t> mono;
    std::vector<int16_t> block(4096 * std::max(1, f.channels));
    while (const size_t frames = decoder->read(block.data(), 4096)) {
        for (size_t i = 0; i < frames; ++i) {
            int sum = 0;
            for (int c = 0; c < f.channels; ++c)
                sum += block[i * f.channels + c];
            mono.push_back(static_cast<int16_t>(sum / std::max(1, f.channels)));
        }
    }
    return resampleTo16k(mono.data(), mono.size(), f.rate);
}

} // namespace align

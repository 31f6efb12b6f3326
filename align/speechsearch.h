// The speech engine behind one small class: every call to PocketSphinx is in
// speechsearch.cpp, because the library's later releases changed its API.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace align {

// One word of a search result, in 10 ms frames of the audio searched.
struct Segment {
    std::string word; // as given, or a filler ("<sil>", "[NOISE]")
    int firstFrame = 0, lastFrame = 0;
    int32_t acousticScore = 0; // log scale, lower is worse
    bool filler = false;
};

class SpeechSearch {
  public:
    // The acoustic model folder and its pronouncing dictionary. Raises
    // std::runtime_error when they cannot be loaded.
    SpeechSearch(const std::string& modelFolder, const std::string& dictionary);
    ~SpeechSearch();
    SpeechSearch(const SpeechSearch&) = delete;
    SpeechSearch& operator=(const SpeechSearch&) = delete;

    // Whether the dictionary knows a (lower-case) word.
    bool knows(const std::string& word) const;
    // The dictionary's phones for a word; empty when it has none.
    std::string phonesOf(const std::string& word) const;
    // Adds a word (ASCII letters and digits) with its phones ("K AE T");
    // false when the model refuses them.
    bool addWord(const std::string& word, const std::string& phones);
    // As alignWords, with the words in groups each of which is sung whole
    // or not at all (a line the audio lacks is passed over).
    std::vector<Segment> alignOptionalGroups(const std::vector<std::vector<std::string>>& groups,
                                             const int16_t* samples, size_t count,
                                             const std::function<bool(double)>& progress = {});
    // As alignWords, as far as the audio goes: the best path at the last
    // sample, wherever it is in the words (a piece of a long track holds
    // only the first of the lines offered, the last perhaps cut).
    std::vector<Segment> alignLeadingWords(const std::vector<std::string>& words,
                                           const int16_t* samples, size_t count,
                                           const std::function<bool(double)>& progress = {});
    // `words` (each known) in their order, with silence or noise allowed
    // between them, searched in 16 kHz mono audio. Empty when no path
    // through all of them fits the audio.
    // `progress` hears the share of the audio searched (0 to 1) and stops the
    // search, with an empty result, by answering false.
    std::vector<Segment> alignWords(const std::vector<std::string>& words, const int16_t* samples,
                                    size_t count, const std::function<bool(double)>& progress = {});

    // How many paths the searches that follow keep alive. Wide keeps
    // nearly every one: it finds a way through words whose phones fit the
    // voice badly (a language the model was not made for), for more work
    // per frame.
    enum class Breadth { Normal, Wide };
    void setBreadth(Breadth breadth) { m_breadth = breadth; }

  private:
    std::vector<Segment> search(const std::string& rule, const int16_t* samples, size_t count,
                                const std::function<bool(double)>& progress, bool partial = false);
    struct Engine;
    std::unique_ptr<Engine> m_engine;
    Breadth m_breadth = Breadth::Normal;
};

// Where Debian's US English model lies.
std::string defaultModelFolder();
std::string defaultDictionary();

} // namespace align

#include "align/aligntool.h"

#include "align/aligner.h"
#include "id3/rewritejournal.h"
#include "lyrics/lrc.h"
#include "lyrics/timeline.h"
#include "lyrics/tracklyrics.h"
#include "platform/fileio.h"
#include "platform/textcodec.h"

namespace align {
namespace {

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && text::toLowerAscii(s.substr(s.size() - end.size())) == end;
}

} // namespace

int runAlign(const std::vector<std::string>& args, lyrics::tool::Console io) {
    std::string mp3, textFile, lrcOut, language = "en";
    bool refine = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--lrc" && i + 1 < args.size())
            lrcOut = args[++i];
        else if (args[i] == "--lang" && i + 1 < args.size())
            language = args[++i];
        else if (args[i] == "--refine")
            refine = true;
        else if (mp3.empty())
            mp3 = args[i];
        else if (textFile.empty())
            textFile = args[i];
        else
            mp3.clear(), i = args.size();
    }
    if (mp3.empty()) {
        io.err << "cantolux-lyrics: align FILE.mp3 [TEXT] [--lang CODE] [--refine] [--lrc OUT]\n";
        return 2;
    }
    for (const id3::Recovery& r : id3::recoverRewrites())
        if (r.kind == id3::Recovery::PutBack)
            io.err << "cantolux-lyrics: " << r.path
                   << ": a save was cut short; the file was put back as it was before it\n";
    try {
        if (!fileio::isRegularFile(mp3)) throw std::runtime_error("no such file");
        id3::TJvID3v2 tag;
        lyrics::TrackLyrics lyrics;
        if (textFile.empty()) {
            lyrics = lyrics::readLyrics(tag, mp3);
            if (lyrics.tooLarge) throw std::runtime_error("its lyrics are too large");
        } else {
            const auto bytes = fileio::readFile(textFile, lyrics::kMaxLrcFileBytes);
            if (!bytes) throw std::runtime_error(textFile + ": cannot be read");
            if (endsWith(textFile, ".lrc")) {
                lyrics::LrcImport lrc = lyrics::importLrc(*bytes);
                if (lrc.tooLarge) throw std::runtime_error(textFile + ": too large");
                lyrics.sheet = std::move(lrc.sheet);
            } else {
                lyrics.sheet = lyrics::plainSheet(text::splitLines(text::decode8bit(*bytes)));
            }
        }
        std::vector<size_t> sung;
        std::vector<std::string> texts;
        std::vector<int64_t> rough;
        for (size_t i = 0; i < lyrics.sheet.size(); ++i)
            if (std::string t = lyrics::sungWords(lyrics.sheet[i].text); !t.empty()) {
                sung.push_back(i);
                texts.push_back(std::move(t));
                rough.push_back(lyrics::lineTime(lyrics.sheet[i]));
            }
        if (sung.empty()) throw std::runtime_error("no sung lines to place");
        SpeechSearch search(defaultModelFolder(), defaultDictionary());
        const std::vector<int16_t> audio = trackAt16k(mp3);
        const std::vector<LineTiming> timings =
            refine ? refineLines(search, audio, texts, rough, {}, language)
                   : alignLines(search, audio, texts, {}, language);
        bool all = true;
        lyrics::TimedSheet sheet = lyrics.sheet;
        for (size_t k = 0; k < sung.size(); ++k) {
            const LineTiming& t = timings[k];
            all = all && t.placed();
            io.out << (t.placed() ? std::to_string(t.startMs) : std::string()) << "\t"
                   << t.confidence << "\t" << (t.confidence >= kSureConfidence ? "ok" : "check")
                   << "\t" << texts[k] << "\n";
            if (t.placed()) sheet[sung[k]] = lyrics::stampedAt(texts[k], t.startMs);
        }
        if (!lrcOut.empty())
            fileio::writeFileReplacing(lrcOut, lyrics::exportLrc(sheet));
        else
            lyrics::writeLyrics(tag, mp3, sheet, lyrics.lrc);
        return all ? 0 : 1;
    } catch (const std::exception& e) {
        io.err << "cantolux-lyrics: " << mp3 << ": " << e.what() << "\n";
        return 1;
    }
}

} // namespace align

// Command-line access to the tag component, for the interoperability tests
// and for looking at a file by hand:
//   id3tool dump <file>                  frames as JSON
//   id3tool set-lyrics <file> <textfile> the lyric sheet saved as the program does
//   id3tool save <file>                  read and save again (as ID3v2.3)
//   id3tool remove <file>                remove the tag
//   id3tool fields <file>                what the tag window shows, as JSON
#include "id3/id3v2.h"
#include "id3/trackfields.h"
#include "platform/fileio.h"

#include <cstdio>
#include <string>

using namespace id3;

namespace {

// Runs one command on one file's tag and turns an exception into a message and exit status 1.
// run() ties a tag object to the file, then either finishes early for remove and fields or
// activates the tag and goes on to dump or save it. The printed JSON is put together by hand:
// json() quotes and escapes a string, and hex(), list() and describe() build on it. Bytes from
// 0x20 up, other than quote and backslash, pass through unchanged, so the output is valid UTF-8
// only if the text was.
std::string json(std::string_view s) {
    std::string r = "\"";
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up would be negative and land in the control
        // character branch; the cast prevents that.
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            r += '\\';
            r += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            r += buf;
        } else {
            r += c;
        }
    }
    return r + "\"";
}

// Two digits per byte, high half first, so byte 10 gives 0a. The result is already quoted and must
// not go through json() again.
std::string hex(std::string_view s) {
    static const char* digits = "0123456789abcdef";
    std::string r;
    for (char c : s) {
        r += digits[(static_cast<unsigned char>(c) >> 4) & 15];
        r += digits[static_cast<unsigned char>(c) & 15];
    }
    return json(r);
}

// The separator comes before every value but the first, so an empty list gives [].
std::string list(const std::vector<std::string>& values) {
    std::string r = "[";
    for (size_t i = 0; i < values.size(); ++i)
        r += (i ? ", " : "") + json(values[i]);
    return r + "]";
}

// The casts are tried in turn and the first match decides which fields are printed. Where one
// frame class derives from another, the derived one has to be tested first or its extra fields
// would be lost. A frame that matches none still yields an object with its id.
std::string describe(const TJvID3Frame& f, TJvID3Version v) {
    // For iveLowerThan2_2 the identifier is looked up as for 2.3. If the lookup gives an empty
    // text, the frame's own name is used.
    std::string id = f.identifierIn(v == iveLowerThan2_2 ? ive2_3 : v);
    if (id.empty()) id = f.FrameName();
    std::string r = "{\"id\": " + json(id);
    if (auto* c = dynamic_cast<const TJvID3ContentFrame*>(&f))
        r += ", \"lang\": " + json(c->Language) + ", \"desc\": " + json(c->Description) +
             ", \"text\": " + json(c->Text);
    else if (auto* u = dynamic_cast<const TJvID3UserFrame*>(&f))
        r += ", \"desc\": " + json(u->Description) + ", \"values\": " + list(u->Values);
    else if (auto* t = dynamic_cast<const TJvID3TextFrame*>(&f))
        r += ", \"values\": " + list(t->Values);
    else if (auto* p = dynamic_cast<const TJvID3PictureFrame*>(&f))
        r += ", \"mime\": " + json(p->MIMEType) + ", \"type\": " + std::to_string(p->PictureType) +
             ", \"desc\": " + json(p->Description) + ", \"data\": " + hex(p->Data);
    else if (auto* w = dynamic_cast<const TJvID3URLUserFrame*>(&f))
        r += ", \"desc\": " + json(w->Description) + ", \"url\": " + json(w->URL);
    else if (auto* l = dynamic_cast<const TJvID3URLFrame*>(&f))
        r += ", \"url\": " + json(l->URL);
    else if (auto* g = dynamic_cast<const TJvID3GeneralObjFrame*>(&f))
        r += ", \"mime\": " + json(g->MIMEType) + ", \"filename\": " + json(g->FileName) +
             ", \"desc\": " + json(g->Description) + ", \"data\": " + hex(g->Data);
    else if (auto* pc = dynamic_cast<const TJvID3PlayCounterFrame*>(&f))
        r += ", \"count\": " + std::to_string(pc->Counter());
    else if (auto* pm = dynamic_cast<const TJvID3PopularimeterFrame*>(&f))
        r += ", \"email\": " + json(pm->EMailAddress) +
             ", \"rating\": " + std::to_string(pm->Rating) +
             ", \"counter\": " + hex(pm->CounterBytes);
    else if (auto* s = dynamic_cast<const TJvID3SkipFrame*>(&f))
        r += ", \"data\": " + hex(s->Data);
    return r + "}";
}

int run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: id3tool dump|fields|set-lyrics|save|remove <file> [textfile]\n");
        return 2;
    }
    std::string cmd = argv[1];
    TJvID3v2 tag("ID32");
    tag.setFileName(argv[2]);
    if (cmd == "remove") {
        tag.RemoveTag();
        return 0;
    }
    // Works before the tag is activated here, and passes an ID3v1 object that is not given a file
    // name.
    if (cmd == "fields") {
        TJvID3v1 v1;
        TrackFields f = trackFields(v1, tag, argv[2]);
        std::printf("{\"artist\": %s, \"title\": %s, \"album\": %s, \"year\": %s, "
                    "\"genre\": %s, \"comment\": %s}\n",
                    json(f.artist).c_str(), json(f.title).c_str(), json(f.album).c_str(),
                    json(f.year).c_str(), json(f.genre).c_str(), json(f.comment).c_str());
        return 0;
    }
    // remove and fields have returned by now. An unknown command also gets this far and is refused
    // only at the end.
    tag.setActive(true);
    if (cmd == "dump") {
        std::printf("{\"version\": %d, \"frames\": [", tag.Header().MajorVersion);
        for (size_t i = 0; i < tag.FrameCount(); ++i)
            std::printf("%s%s", i ? ", " : "", describe(tag.Frame(i), tag.Version()).c_str());
        std::printf("]}\n");
        return 0;
    }
    // Needs exactly one text file; with any other count control falls to the last message and
    // status 2.
    if (cmd == "set-lyrics" && argc == 4) {
        // Read before any frame is changed, so an unreadable sheet ends the command without a
        // save.
        auto sheet = fileio::readFile(argv[3]);
        if (!sheet) {
            std::fprintf(stderr, "cannot read %s\n", argv[3]);
            return 1;
        }
        tag.DropEmptyFrames();
        // Only the text is replaced, with the file's bytes as they were read; language and
        // description are not set here.
        tag.FindOrAddFrame<TJvID3ContentFrame>(fiUnsyncedLyrics).Text = *sheet;
        tag.setVersion(ive2_3);
        tag.SaveTag();
        return 0;
    }
    if (cmd == "save") {
        tag.setVersion(ive2_3);
        tag.SaveTag();
        return 0;
    }
    std::fprintf(stderr, "unknown command %s\n", cmd.c_str());
    return 2;
}

} // namespace

// Status 2 stands for wrong usage and 1 for a failure at work, so a calling script can tell them
// apart.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

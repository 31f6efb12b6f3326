/*
 * Tests the store that keeps files as named items, compressed or plain, and can save itself to
 * bytes, load again and extract its items to a folder. Content goes in through LoadFromStream and
 * comes out through SaveToStream, UncompressedStream or ExtractAll. For compressed items the kept
 * data inflates to a four-byte length followed by the content, and several tests build such data
 * by hand with zlib and put it in through setKeptData. The last tests also check the store that
 * the program itself loads.
 */
#include "store/dadosstore.h"
#include "store/mxstorage.h"
#include "testutil.h"

#include <clocale>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

using namespace store;

namespace {

// Only 37 different lines repeat over 3000, so the content shrinks well at every compressing
// level; the check that Size is below FileSize depends on that.
std::string sampleContent() {
    std::string s;
    for (int i = 0; i < 3000; ++i)
        s += "line " + std::to_string(i % 37) + "\n";
    return s;
}

// The file name can only be set while loading, so loading is switched on around the setters. It is
// off again before the content arrives, with the level already chosen. Callers keep the returned
// reference while they add further items, so adding must not move the existing ones.
TmxStoredItem& addItem(TmxStorage& st, const std::string& fileName, TCompressionLevel level,
                       const std::string& content) {
    st.setLoading(true);
    TmxStoredItem& item = st.StoredItems().Add();
    item.setFileName(fileName);
    item.setCompression(level);
    st.setLoading(false);
    item.LoadFromStream(content);
    return item;
}

} // namespace

TEST(Store, RoundTripAtEveryCompressionLevel) {
    const std::string content = sampleContent();
    for (auto level : {TCompressionLevel::clNone, TCompressionLevel::clFastest,
                       TCompressionLevel::clDefault, TCompressionLevel::clMax}) {
        TmxStorage st;
        TmxStoredItem& item = addItem(st, "f.txt", level, content);
        if (level == TCompressionLevel::clNone) {
            EXPECT_EQ(item.keptData(), content); // kept as it is, no length prefix
        } else {
            EXPECT_LT(item.Size(), item.FileSize());
            EXPECT_EQ(item.FileSize(), static_cast<int32_t>(content.size()));
        }
        std::string out;
        item.SaveToStream(out);
        EXPECT_EQ(out, content);

        // The persisted form brings back the same item.
        TmxStorage copy;
        copy.LoadFromBytes(st.SaveToBytes());
        TmxStoredItem* back = copy.StoredItems().Items(0);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Name(), "mxStoredItem1");
        EXPECT_EQ(back->FileName(), "f.txt");
        EXPECT_EQ(back->Compression(), level);
        // The kept bytes must match exactly, so saving and loading carry the compressed data over
        // as it is.
        EXPECT_EQ(back->keptData(), item.keptData());
        std::string again;
        back->SaveToStream(again);
        EXPECT_EQ(again, content);
    }
}

TEST(Store, CompressionChangesAtRunTimeConvertTheKeptData) {
    TmxStorage st;
    const std::string content = sampleContent();
    TmxStoredItem& item = addItem(st, "f", TCompressionLevel::clMax, content);
    // Loading is off here, so the new level applies to content already kept, which must still read
    // back unchanged.
    item.setCompression(TCompressionLevel::clFastest);
    std::string out;
    item.SaveToStream(out);
    EXPECT_EQ(out, content);
    // This call comes last because it changes the item: afterwards the content is kept
    // uncompressed and the level is clNone.
    EXPECT_EQ(item.UncompressedStream(), content);
    EXPECT_EQ(item.Compression(), TCompressionLevel::clNone);
}

TEST(Store, RatioUsesTheLocaleDecimalSeparator) {
    EXPECT_EQ(ratioText(639, 2238), "28.55%");
    EXPECT_EQ(ratioText(5, 0), "100%");
    EXPECT_EQ(ratioText(2217, 7721), "28.71%");
    EXPECT_EQ(ratioText(639, 2238, ","), "28,55%");
    // 657 / 2238 is 29.3566 %, so the second decimal is rounded, not cut, which would give 29,35%.
    EXPECT_EQ(ratioText(657, 2238, ","), "29,36%");
    EXPECT_EQ(ratioText(921, 3245, ","), "28,38%");
}

TEST(Store, NamesAreUniqueWithoutRegardToCase) {
    TmxStorage st;
    auto& a = st.StoredItems().Add();
    auto& b = st.StoredItems().Add();
    EXPECT_EQ(a.Name(), "mxStoredItem1");
    EXPECT_EQ(b.Name(), "mxStoredItem2");
    a.setName("MXSTOREDITEM3");
    // Renaming the first item freed number 1, and a new item takes the lowest free number, not one
    // based on the count of items.
    EXPECT_EQ(st.StoredItems().Add().Name(), "mxStoredItem1");
    EXPECT_THROW(b.setName("mxstoreditem3"), EStoreError);
    try {
        b.setName("mxStoredItem3");
    } catch (const EStoreError& e) {
        EXPECT_STREQ(e.what(), "Duplicated stored item name");
    }
    // Three items exist, so index 3 is one past the end and gives null instead of an exception.
    EXPECT_EQ(st.StoredItems().Items(3), nullptr);
    // File name and size only change while loading.
    a.setFileName("x");
    EXPECT_EQ(a.FileName(), "");
}

TEST(Store, ExtractAllCreatesFoldersReplacesFilesAndGoesOnAfterAFailure) {
    testutil::TempDir dir;
    TmxStorage st;
    addItem(st, "a.txt", TCompressionLevel::clDefault, "alpha");
    TmxStoredItem& broken = addItem(st, "b.txt", TCompressionLevel::clDefault, "beta");
    addItem(st, "c.txt", TCompressionLevel::clNone, "gamma");
    // setKeptData replaces the kept bytes as they are, without compressing them, so the level
    // still says clDefault while the data cannot be inflated.
    broken.setKeptData("this is not zlib data");
    std::string failed;
    st.OnExtractError = [&](TmxStorage&, const std::string&, const std::string& name) {
        failed = name;
    };
    // Neither "new" nor "sub" exists yet, so extraction has to create both levels.
    std::string target = dir.file("new/sub");
    testutil::TempDir unused;
    // The result is false because one item failed, yet the item after the damaged one must still
    // be written.
    EXPECT_FALSE(st.ExtractAll(target));
    EXPECT_EQ(failed, "b.txt");
    EXPECT_EQ(testutil::readAll(target + "/a.txt"), "alpha");
    EXPECT_EQ(testutil::readAll(target + "/c.txt"), "gamma");
    // Damaged kept data is a clear decompression error for the caller.
    EXPECT_THROW(broken.UncompressedStream(), EDecompressionError);

    // The old content is longer than "alpha", so a file overwritten without being shortened would
    // keep a visible tail.
    testutil::writeAll(target + "/a.txt", "old and longer content");
    broken.setKeptData("");
    EXPECT_TRUE(st.ExtractAll(target));
    EXPECT_EQ(testutil::readAll(target + "/a.txt"), "alpha");
    EXPECT_EQ(testutil::readAll(target + "/b.txt"), ""); // empty item, empty file
}

TEST(Store, ZeroLengthPrefixGivesAnEmptyFile) {
    // Kept data whose decompressed content is only the length 0, then bytes
    // that must not be written.
    std::string plain = std::string(4, '\0') + "junk";
    // compressBound gives the largest size the result can need; compress then sets size to the
    // bytes really used, and the buffer is cut to that before it becomes kept data.
    uLongf size = compressBound(plain.size());
    std::string kept(size, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(kept.data()), &size,
                       reinterpret_cast<const Bytef*>(plain.data()), plain.size()),
              Z_OK);
    kept.resize(size);
    TmxStorage st;
    TmxStoredItem& item = addItem(st, "z", TCompressionLevel::clDefault, "x");
    item.setKeptData(kept);
    std::string out;
    item.SaveToStream(out);
    EXPECT_EQ(out, "");
}

TEST(Store, DamagedPersistedFormIsAnError) {
    TmxStorage st;
    addItem(st, "a", TCompressionLevel::clDefault, "alpha");
    std::string bytes = st.SaveToBytes();
    TmxStorage copy;
    // Losing just the last three bytes must already be noticed, not only content that is wrong
    // from the start.
    EXPECT_THROW(copy.LoadFromBytes(bytes.substr(0, bytes.size() - 3)), EStoreError);
    EXPECT_THROW(copy.LoadFromBytes("nonsense"), EStoreError);
}

TEST(Store, TheProgramsStoreHoldsItsThreeItems) {
    TmxStorage st;
    loadDadosStore(st);
    ASSERT_EQ(st.StoredItems().Count(), 3);
    struct {
        const char* name;
        const char* file;
        TCompressionLevel level;
    } expected[] = {{"mxStoredItem1", "mao.cur", TCompressionLevel::clDefault},
                    {"mxStoredItem2", "seta_verde.cur", TCompressionLevel::clDefault},
                    {"mxStoredItem3", "Cantolux.hgl", TCompressionLevel::clMax}};
    for (int i = 0; i < 3; ++i) {
        TmxStoredItem* item = st.StoredItems().Items(i);
        EXPECT_EQ(item->Name(), expected[i].name);
        EXPECT_EQ(item->FileName(), expected[i].file);
        EXPECT_EQ(item->Compression(), expected[i].level);
    }
    EXPECT_EQ(st.StoredItems().Items(3), nullptr);
    EXPECT_EQ(st.Version(), "1.2");
    // The two cursors have 2238 bytes each; the third size is taken from the item, so the rules
    // file can change without touching this sum.
    EXPECT_EQ(st.OriginalSize(), 2238 + 2238 + st.StoredItems().Items(2)->FileSize());

    // Real 32 x 32 cursors with their hotspots in the header.
    for (int i = 0; i < 2; ++i) {
        std::string cur;
        st.StoredItems().Items(i)->SaveToStream(cur);
        ASSERT_EQ(cur.size(), 2238u);
        // The explicit length 6 is needed because the text starts with a zero byte and would
        // otherwise end up empty.
        EXPECT_EQ(cur.substr(0, 6), std::string("\0\0\2\0\1\0", 6)); // a cursor resource
        EXPECT_EQ(uint8_t(cur[6]), 32);
        EXPECT_EQ(uint8_t(cur[7]), 32);
    }
    std::string arrow;
    st.StoredItems().Items(1)->SaveToStream(arrow);
    // In a cursor file the first image entry starts at byte 6 and holds the hotspot's x from its
    // fifth byte on, hence index 10.
    EXPECT_EQ(uint8_t(arrow[10]), 0); // hotspot at the tip
    // Reading the rules this way leaves the item uncompressed, so the level checks above have to
    // come first; the extraction below then writes it from that state.
    std::string rules = st.StoredItems().Items(2)->UncompressedStream();
    EXPECT_NE(rules.find("name=\"Comentarios_Duplos\""), std::string::npos);

    testutil::TempDir dir;
    EXPECT_TRUE(st.ExtractAll(dir.path()));
    EXPECT_EQ(testutil::readAll(dir.file("Cantolux.hgl")), rules);
}

TEST(Store, OnlyTheFileItHoldsIsInflated) {
    // Kept data that would inflate far beyond the length it announces: only
    // the announced bytes are produced.
    std::string plain = std::string("\x0A\0\0\0", 4) + std::string(64 << 20, 'z');
    uLongf size = compressBound(plain.size());
    std::string kept(size, '\0');
    // The first four bytes are the length, lowest byte first: 0A 00 00 00 announces 10 bytes,
    // though 64 MiB of "z" follow.
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(kept.data()), &size,
                        reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 9),
              Z_OK);
    kept.resize(size);
    TmxStorage st;
    TmxStoredItem& item = addItem(st, "bomb", TCompressionLevel::clDefault, "x");
    item.setKeptData(kept);
    std::string out;
    item.SaveToStream(out);
    EXPECT_EQ(out, std::string(10, 'z'));
    // Announcing more than the data holds is damage.
    std::string shortPlain =
        std::string("\0\0\0\x01", 4) + std::string(1000, 'z'); // 16 MiB announced
    uLongf shortSize = compressBound(shortPlain.size());
    std::string shortKept(shortSize, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(shortKept.data()), &shortSize,
                       reinterpret_cast<const Bytef*>(shortPlain.data()), shortPlain.size()),
              Z_OK);
    shortKept.resize(shortSize);
    item.setKeptData(shortKept);
    std::string partial;
    // Only 1000 bytes follow an announced 16777216, so the call must throw instead of handing over
    // the short content as if it were whole.
    EXPECT_THROW(item.SaveToStream(partial), EDecompressionError);
}

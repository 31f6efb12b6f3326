// The draft of unsaved lyrics: its text form read back as written, texts
// that are not drafts refused, and the file in the user's data folder.
#include "lyrics/draft.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

TEST(Draft, WhatIsWrittenReadsBack) {
    const std::vector<lyrics::Draft> drafts = {
        {"/music/song.mp3", {{"00:01 = first", 1250}, {"", -1}, {"a note", -1}}},
        // Line breaks and backslashes in the name and the texts.
        {"/music/odd\nname\\x.mp3", {{"00:02 = back\\slash\r", 2000}}},
        {"/music/empty.mp3", {}},
        {"/música/canção.mp3", {{"00:03 = coração\t tab", 3999}}},
        // Word times, the first word's and the third's.
        {"/music/words.mp3", {{"00:04 = one two three", 4100, {{"one", 4100}, {"three", 4900}}}}},
    };
    for (const auto& d : drafts) {
        const auto back = lyrics::decodeDraft(lyrics::encodeDraft(d));
        ASSERT_TRUE(back.has_value()) << d.track;
        EXPECT_EQ(*back, d) << d.track;
    }
}

TEST(Draft, TextsThatAreNotDraftsAreRefused) {
    for (const char* text :
         {"", "cantolux-draft 1\n", "cantolux-draft 2\ntrack /a.mp3\n",
          "cantolux-draft 1\ntrack \n", "cantolux-draft 1\ntrack /a.mp3\nno tab\n",
          "cantolux-draft 1\ntrack /a.mp3\nx1\ttext\n",
          "cantolux-draft 1\ntrack /a.mp3\n-5\ttext\n",
          "cantolux-draft 1\ntrack /a.mp3\n5;x\ttext\n"})
        EXPECT_FALSE(lyrics::decodeDraft(text).has_value()) << text;
}

TEST(Draft, TheFileIsPrivateInTheUsersDataFolder) {
    testutil::TempDir home;
    const char* savedHome = std::getenv("HOME");
    const std::string saved = savedHome ? savedHome : "";
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", home.path().c_str(), 1);
    EXPECT_FALSE(lyrics::readDraft().has_value());
    lyrics::saveDraft({"/a.mp3", {{"00:01 = x", 1000}}});
    const std::string file = home.path() + "/.local/share/cantolux/unsaved-lyrics.txt";
    EXPECT_EQ(lyrics::draftFile(), file);
    struct stat st {};
    ASSERT_EQ(::stat((home.path() + "/.local/share/cantolux").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(lyrics::readDraft().has_value());
    EXPECT_EQ(lyrics::readDraft()->track, "/a.mp3");
    lyrics::removeDraft();
    EXPECT_FALSE(std::filesystem::exists(file));
    setenv("HOME", saved.c_str(), 1);
}

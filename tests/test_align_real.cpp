// The timing aids on real recordings, people singing over a band, against
// start times annotated by hand. The floors hold what the aids reach on
// them today, so a change that makes them worse fails here; the songs live
// beside the project, and a clone without them skips.
#include "realsongs.h"

#include <gtest/gtest.h>

TEST(AlignRealSongs, TimingAidsHoldTheirFloorsOnRealRecordings) {
    const std::string folder = realsongs::folder();
    const std::vector<realsongs::Song> songs =
        folder.empty() ? std::vector<realsongs::Song>{} : realsongs::load(folder);
    if (songs.empty()) GTEST_SKIP() << "no real songs here (set CANTOLUX_SONGS to their folder)";
    align::SpeechSearch search(align::defaultModelFolder(), align::defaultDictionary());
    const realsongs::Figures f = realsongs::measure(songs, search);
    const realsongs::Tally& p = f.plain;
    const realsongs::Tally& a = f.anchored;

    // A line called sure is right: a user cannot hear the wrong ones
    // without listening to the whole song. On these songs no sure line is
    // more than a second off today, where one in ten was before the
    // aligner asked for a singer's pace inside each line; one wrong line
    // among the few sure ones of the words alone fails here, one among
    // the thirty or so between taps does not.
    EXPECT_GT(p.ok, 0);
    EXPECT_GT(a.ok, 0);
    EXPECT_EQ(p.okButOff, 0) << "of " << p.ok;
    EXPECT_LE(a.percent(a.okButOff, a.ok), 4.0) << a.okButOff << " of " << a.ok;
    // Where the words alone are searched.
    EXPECT_GE(p.percent(p.within1s, p.lines), 14.0);
    EXPECT_GE(p.percent(p.wordsWithin300, p.words), 10.0);
    // Taps on every fourth line steer the lines between them.
    EXPECT_GE(a.percent(a.within300, a.lines), 62.0);
    // Refine tightens late taps and never throws one away; a snap never
    // lands further from the voice than the tap.
    EXPECT_GE(p.percent(f.refined.within300, f.refined.taps), 74.0);
    EXPECT_LE(p.percent(f.refined.worse, f.refined.taps), 2.0);
    EXPECT_LE(p.percent(f.snapped.worse, f.snapped.taps), 1.0);
    EXPECT_GE(p.percent(f.snapped.within40, f.snapped.taps), 28.0);
}

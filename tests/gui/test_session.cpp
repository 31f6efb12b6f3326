// The playback session on its own: the state it tells, tracks that cannot be
// opened, the end of a track, and loads that wait for each other.
#include "app/playbacksession.h"
#include "program.h"

using State = PlaybackSession::State;

TEST_F(Program, SessionTellsEachStateOnceAndNeverOneThePlayerIsNotIn) {
    const std::string good = track("mono.mp3", "good.mp3");
    const std::string broken = dir.file("broken.mp3");
    testutil::writeAll(broken, std::string(5000, 'x'));
    PlaybackSession s;
    s.start(std::make_unique<audio::TMediaPlayer>());
    std::vector<State> told;
    QObject::connect(&s, &PlaybackSession::stateChanged, [&](State st) { told.push_back(st); });
    std::vector<quint64> loaded;
    QObject::connect(&s, &PlaybackSession::trackLoaded, [&](quint64 g) { loaded.push_back(g); });

    EXPECT_FALSE(s.open(broken));
    EXPECT_TRUE(s.hasTrack());
    EXPECT_FALSE(s.isOpen());
    EXPECT_THROW(s.play(), audio::ENoDeviceOpen);
    EXPECT_EQ(s.state(), State::Stopped);
    EXPECT_EQ(s.position(), 0);
    EXPECT_TRUE(told.empty());

    ASSERT_TRUE(s.open(good));
    EXPECT_EQ(loaded, (std::vector<quint64>{1, 2}));
    s.play();
    s.play(); // already playing: nothing new to tell
    s.pause();
    s.pause(); // resumes
    s.stop();
    s.halt(); // already standing
    EXPECT_EQ(told,
              (std::vector<State>{State::Playing, State::Paused, State::Playing, State::Stopped}));
    EXPECT_EQ(s.position(), 0);
    EXPECT_FALSE(s.running());

    // Without a player (the program closing) every question has an answer.
    s.shutDown();
    EXPECT_EQ(s.state(), State::Stopped);
    EXPECT_EQ(s.length(), 0);
    EXPECT_NO_THROW(s.poll());
    EXPECT_THROW(s.play(), audio::ENoDeviceOpen);
}

TEST_F(Program, SessionTellsTheEndOfATrackOnlyWhenNoLoadIsUnderWay) {
    const std::string good = track("mono.mp3", "good.mp3");
    PlaybackSession s;
    s.start(std::make_unique<audio::TMediaPlayer>());
    int ended = 0;
    QObject::connect(&s, &PlaybackSession::trackEnded, [&] { ++ended; });
    ASSERT_TRUE(s.open(good));
    s.seek(s.length() - 100);
    s.play();
    ASSERT_TRUE(waitFor([&] { return s.position() >= s.length(); }, 3000));
    s.load([&] { s.poll(); }); // a load's question can run the tick
    EXPECT_EQ(ended, 0);
    s.poll();
    EXPECT_EQ(ended, 1);
}

TEST_F(Program, SessionSeeksTellsTheJumpOnceAndGivesTheFileBackAfterAWrite) {
    const std::string good = track("mono.mp3", "good.mp3");
    PlaybackSession s;
    s.setVolume(140); // kept within 0..100, and given to a player made later
    s.start(std::make_unique<audio::TMediaPlayer>());
    EXPECT_EQ(s.player()->volume(), 100);
    std::vector<qint64> seeks;
    QObject::connect(&s, &PlaybackSession::seeked, [&](qint64 ms) { seeks.push_back(ms); });
    ASSERT_TRUE(s.open(good));
    s.seek(1000);
    EXPECT_TRUE(seeks.empty()); // told when it takes effect
    s.play();
    s.play();
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_NEAR(double(seeks[0]), 1000.0, 30.0);

    // The file is closed while it is written, and open again after, also
    // when the write fails.
    bool wasOpen = true;
    s.withFileReleased([&] { wasOpen = s.isOpen(); });
    EXPECT_FALSE(wasOpen);
    EXPECT_TRUE(s.isOpen());
    EXPECT_EQ(s.fileName(), good);
    EXPECT_THROW(s.withFileReleased([] { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    EXPECT_TRUE(s.isOpen());
    EXPECT_EQ(s.state(), State::Stopped); // closing stopped it, and that was told

    s.setLoop(std::pair{500, 900});
    EXPECT_EQ(s.loop(), (std::pair<int64_t, int64_t>{500, 900}));
    s.setLoop(std::pair{900, 500}); // a stretch that runs backwards is refused
    EXPECT_FALSE(s.loop());
}

TEST_F(Program, SessionRunsLoadsOneAtATimeInTheOrderAsked) {
    PlaybackSession s;
    std::vector<std::string> ran;
    s.load([&] {
        ran.push_back("first");
        s.load([&] { ran.push_back("second"); });
        s.load([&] { throw std::runtime_error("third fails"); });
        s.load([&] { ran.push_back("fourth"); });
        ran.push_back("first ends");
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "first ends"}));
    EXPECT_FALSE(s.loading());
    // The waiting ones run from the event loop; one that fails does not
    // stop the others.
    std::vector<std::string> errors;
    s.setGuard([&](const std::function<void()>& work) {
        try {
            work();
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    });
    ASSERT_TRUE(waitFor([&] { return ran.size() == 4; }, 1000));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "first ends", "second", "fourth"}));
    EXPECT_EQ(errors, std::vector<std::string>{"third fails"});
}

// The next track of the queue follows without a gap: the player goes on
// into it by itself and never stops in between; the windows then show it
// as a track that followed the end. With unsaved lyrics in the editor the
// next track is not prepared: the question comes before it plays.
TEST_F(Program, TheNextTrackFollowsWithoutStopping) {
    const std::string first = track("cbr.mp3", "first.mp3");
    const std::string second = track("vbr.mp3", "second.mp3");
    start({QString::fromStdString(first), QString::fromStdString(second)});
    Tform_principal& p = *w.principal;
    auto told = std::make_shared<std::vector<State>>(); // heard until the window closes
    QObject::connect(&p.playbackSession(), &PlaybackSession::stateChanged,
                     [told](State st) { told->push_back(st); });
    p.playFrom(p.tocador()->Length() - 1500);
    ASSERT_TRUE(waitFor([&] { return p.tocador()->nextName() == second; }, 3000));
    ASSERT_TRUE(waitFor([&] { return p.playbackSession().queue().loadedTrack() == second; }, 4000));
    EXPECT_EQ(p.tocador()->FileName(), second);
    EXPECT_TRUE(told->empty()) << "playing stopped between the tracks";
    EXPECT_TRUE(p.playbackSession().running());
    EXPECT_LT(p.tocador()->Position(), 1000);
    EXPECT_EQ(p.playbackSession().queue().faixa_atual(), 1);
    EXPECT_EQ(p.tempo_limite->Maximum(), 6000);
    EXPECT_TRUE(clock().startsWith("00:0"));

    // Back to the first, with typed lyrics: nothing is prepared.
    p.act_back->Execute();
    ASSERT_EQ(p.tocador()->FileName(), first);
    w.editor->setSheet("00:01 = typed");
    w.editor->setModified(true);
    p.playFrom(p.tocador()->Length() - 1500);
    pump(800);
    EXPECT_EQ(p.tocador()->nextName(), "");
}

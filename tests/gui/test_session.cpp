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
    s.player() = std::make_unique<audio::TMediaPlayer>();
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
    s.player().reset();
    EXPECT_EQ(s.state(), State::Stopped);
    EXPECT_EQ(s.length(), 0);
    EXPECT_NO_THROW(s.poll());
    EXPECT_THROW(s.play(), audio::ENoDeviceOpen);
}

TEST_F(Program, SessionTellsTheEndOfATrackOnlyWhenNoLoadIsUnderWay) {
    const std::string good = track("mono.mp3", "good.mp3");
    PlaybackSession s;
    s.player() = std::make_unique<audio::TMediaPlayer>();
    int ended = 0;
    QObject::connect(&s, &PlaybackSession::trackEnded, [&] { ++ended; });
    ASSERT_TRUE(s.open(good));
    s.player()->From(s.length() - 100);
    s.play();
    ASSERT_TRUE(waitFor([&] { return s.position() >= s.length(); }, 3000));
    s.load([&] { s.poll(); }); // a load's question can run the tick
    EXPECT_EQ(ended, 0);
    s.poll();
    EXPECT_EQ(ended, 1);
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

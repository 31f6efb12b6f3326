// The online lyrics in the real windows, against a local stand-in of the
// server: Find Lyrics into the editor, Publish Lyrics with its proof of work,
// Cancel, bad answers, and the settings that turn it all off.
#include "editorfixture.h"
#include "lrclibserver.h"
#include "lyricsui/frm_editor.h"
#include "online/frm_findlyrics.h"
#include "online/frm_onlinesettings.h"
#include "online/frm_publishlyrics.h"
#include "online/json.h"
#include "online/onlinesettings.h"
#include "online/transport.h"
#include "platform/settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {

const char* kRecords = R"json([
 {"id": 1, "trackName": "Lua Cheia", "artistName": "Banda Azul", "albumName": "Noites",
  "duration": 4, "instrumental": false, "plainLyrics": "Um\nDois",
  "syncedLyrics": "[00:01.25] Um\n[00:02.50] <00:02.50>Dois <00:03.10>tres\n"},
 {"id": 7, "trackName": "Lua Cheia (ao vivo)", "artistName": "Banda Azul", "albumName": "",
  "duration": 9, "instrumental": false, "plainLyrics": "Um", "syncedLyrics": null},
 {"id": 2, "trackName": "Chuva", "artistName": "Rio Claro", "albumName": null,
  "duration": 4.2, "instrumental": false, "plainLyrics": "So palavras\n\nSem tempo",
  "syncedLyrics": null}
])json";

QString pt(i18n::Extra key) {
    return QString::fromStdString(i18n::extraText(i18n::portugueseTexts(), key));
}

size_t requestsTo(const testutil::LrclibServer& s) {
    return online::json::parse(s.log()).array()->size();
}

bool libcurlMapped() {
    return testutil::readAll("/proc/self/maps").find("libcurl") != std::string::npos;
}

class Online : public Editor {
  protected:
    void SetUp() override {
        Editor::SetUp();
        // The tool reads the settings the windows write, from the same file.
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        UserSettings().setOnlineServer(server.url());
    }
    void TearDown() override {
        Editor::TearDown();
        unsetenv("XDG_CONFIG_HOME");
    }
    FindLyricsWindow& find() {
        p().updateActions();
        EXPECT_TRUE(p().onlineDesk()->act_findLyrics->isEnabled());
        p().onlineDesk()->act_findLyrics->Execute();
        EXPECT_TRUE(p().onlineDesk()->findWindow);
        return *p().onlineDesk()->findWindow;
    }
    void searchIn(FindLyricsWindow& f) {
        QTest::mouseClick(f.searchButton, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !f.searching(); }, 10000));
    }
    testutil::LrclibServer server{kRecords};
};

} // namespace

// Opening the program, playing and editing load no network library; the
// first search does.
TEST_F(Online, FindLyricsPutsTheSyncedMatchInTheEditorAsOneUndoStep) {
    const std::string song = track("mono.mp3", "Banda Azul - Lua Cheia.mp3");
    const std::string before = testutil::readAll(song);
    start({QString::fromStdString(song)});
    openEditor();
    ASSERT_TRUE(waitFor([&] { return p().playbackSession().length() > 0; }));
    EXPECT_FALSE(online::curlLoaded());
    EXPECT_FALSE(libcurlMapped());
    typeLines({"minha letra"});

    FindLyricsWindow& f = find();
    // The fields come from the file's name and the player's length; nothing
    // is sent until the user searches.
    EXPECT_EQ(f.titleEdit->text(), "Lua Cheia");
    EXPECT_EQ(f.artistEdit->text(), "Banda Azul");
    EXPECT_EQ(f.lengthEdit->text(), "0:04");
    pump(100);
    EXPECT_EQ(requestsTo(server), 0u);
    EXPECT_FALSE(libcurlMapped());

    searchIn(f);
    EXPECT_TRUE(libcurlMapped());
    ASSERT_EQ(f.results->topLevelItemCount(), 2);
    // Synced first, with the length difference; the plain one 5 s longer.
    EXPECT_EQ(f.results->topLevelItem(0)->text(5), pt(i18n::Extra::KindSynced));
    EXPECT_EQ(f.results->topLevelItem(0)->text(4), "+0.0 s");
    EXPECT_EQ(f.results->topLevelItem(1)->text(5), pt(i18n::Extra::KindPlain));
    EXPECT_EQ(f.results->topLevelItem(1)->text(4), "+5.0 s");
    EXPECT_EQ(f.status->text(), "2 encontrada(s).");
    EXPECT_TRUE(f.preview->toPlainText().startsWith("[00:01.25] Um"));

    dialogs.answers.push_back(DialogLayer::Answer::Yes); // replace what is typed
    QTest::mouseClick(f.useButton, Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, pt(i18n::Extra::ReplaceLyricsQuestion));
    const lyrics::TimedSheet sheet = e().timedSheet();
    ASSERT_EQ(sheet.size(), 2u);
    EXPECT_EQ(lyrics::lineTime(sheet[0]), 1250);
    EXPECT_EQ(lyrics::lineTime(sheet[1]), 2500);
    EXPECT_EQ(lyrics::wordTimes(sheet[1]), (std::vector<int64_t>{2500, 3100}));
    EXPECT_TRUE(e().isModified());
    pump(50);
    EXPECT_FALSE(p().onlineDesk()->findWindow); // closed once used
    // Not saved: the file is as it was, and one undo brings the typing back.
    EXPECT_TRUE(testutil::readAll(song) == before);
    e().undo();
    EXPECT_EQ(e().lines(), std::vector<std::string>{"minha letra"});
}

TEST_F(Online, FindLyricsTakesPlainWordsSaysNothingFoundAndBadAnswersAndCancels) {
    const std::string song = track("mono.mp3", "Rio Claro - Chuva.mp3");
    start({QString::fromStdString(song)});
    openEditor();
    FindLyricsWindow& f = find();
    searchIn(f);
    ASSERT_EQ(f.results->topLevelItemCount(), 1);
    QTest::mouseClick(f.useButton, Qt::LeftButton); // an empty editor: no question
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(e().lines(), (std::vector<std::string>{"So palavras", "", "Sem tempo"}));
    // The plain words are ready to be timed.
    EXPECT_TRUE(enabled(p().desk->act_timeAutomatically));
    EXPECT_FALSE(enabled(p().onlineDesk()->act_publishLyrics)); // nothing timed to publish

    pump(50); // the window closed once used
    EXPECT_FALSE(p().onlineDesk()->findWindow);
    FindLyricsWindow& g = find();
    g.titleEdit->setText("Nada");
    searchIn(g);
    EXPECT_EQ(g.results->topLevelItemCount(), 0);
    EXPECT_EQ(g.status->text(), pt(i18n::Extra::NothingFound));
    EXPECT_FALSE(g.useButton->isEnabled());

    // Bad answers: said in the window, the editor untouched.
    g.titleEdit->setText("Chuva");
    struct Case {
        const char* mode;
        QString says;
    } cases[] = {
        {"malformed", pt(i18n::Extra::ErrBadAnswer).section("%1", 0, 0)},
        {"wrongtype", pt(i18n::Extra::ErrBadAnswer).section("%1", 0, 0)},
        {"500",
         pt(i18n::Extra::ErrRefused).section("%1", 0, 0) + "HTTP 500: Something <b>broke</b>"},
    };
    for (const Case& c : cases) {
        server.fault(c.mode);
        searchIn(g);
        EXPECT_TRUE(g.status->text().startsWith(c.says))
            << c.mode << ": " << g.status->text().toStdString();
        EXPECT_EQ(g.status->textFormat(), Qt::PlainText);
        EXPECT_EQ(g.results->topLevelItemCount(), 0) << c.mode;
    }
    EXPECT_EQ(e().lines(), (std::vector<std::string>{"So palavras", "", "Sem tempo"}));

    // A stalled server: Cancel ends the search at once.
    server.fault("stall");
    QTest::mouseClick(g.searchButton, Qt::LeftButton);
    EXPECT_TRUE(g.searching());
    EXPECT_TRUE(g.cancelButton->isEnabled());
    pump(300);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(g.cancelButton, Qt::LeftButton);
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_FALSE(g.searching());
    EXPECT_EQ(g.status->text(), pt(i18n::Extra::OnlineCancelled));
    EXPECT_TRUE(g.searchButton->isEnabled());
}

TEST_F(Online, PublishShowsWhatIsSentAndRunsTheProofOfWorkOnAWorker) {
    const std::string song = track("mono.mp3", "Eu - Nova.mp3");
    start({QString::fromStdString(song)});
    openEditor();
    ASSERT_TRUE(waitFor([&] { return p().playbackSession().length() > 0; }));
    e().setSheet("so palavras");
    EXPECT_FALSE(enabled(p().onlineDesk()->act_publishLyrics)); // untimed
    e().setTimedSheet({{"00:01 = Primeira", 1234}, {"00:03 = Segunda", 3000}});
    ASSERT_TRUE(enabled(p().onlineDesk()->act_publishLyrics));
    p().onlineDesk()->act_publishLyrics->Execute();
    ASSERT_TRUE(p().onlineDesk()->publishWindow);
    PublishLyricsWindow& w = *p().onlineDesk()->publishWindow;
    // Exactly what will be sent, before anything is.
    EXPECT_EQ(w.synced->toPlainText(), "[00:01.23] Primeira\n[00:03.00] Segunda");
    EXPECT_EQ(w.plain->toPlainText(), "Primeira\nSegunda");
    EXPECT_TRUE(w.fields->text().contains("Nova"));
    EXPECT_TRUE(w.fields->text().contains("Eu"));
    EXPECT_TRUE(w.fields->text().contains("0:04"));
    EXPECT_TRUE(w.intro->text().contains(QString::fromStdString(server.url())));
    pump(100);
    EXPECT_EQ(requestsTo(server), 0u);

    // A challenge no one solves: the progress moves, Cancel stops it.
    server.target(std::string(64, '0'));
    QTest::mouseClick(w.publishButton, Qt::LeftButton);
    EXPECT_TRUE(w.working());
    ASSERT_TRUE(waitFor([&] { return requestsTo(server) == 1; }));
    pump(300); // the window stays live while it works
    EXPECT_TRUE(w.progress->isVisible());
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(w.cancelButton, Qt::LeftButton);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(w.working());
    EXPECT_EQ(w.status->text(), pt(i18n::Extra::OnlineCancelled));
    EXPECT_EQ(online::json::parse(server.published()).array()->size(), 0u);

    // Solvable: published, and the server took every field.
    server.target("0fff" + std::string(60, 'f'));
    QTest::mouseClick(w.publishButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !w.working(); }, 20000));
    EXPECT_TRUE(w.published());
    EXPECT_EQ(w.status->text(), pt(i18n::Extra::Published));
    const auto published = online::json::parse(server.published());
    ASSERT_EQ(published.array()->size(), 1u);
    const auto& sent = (*published.array())[0];
    EXPECT_EQ(*sent.member("trackName")->string(), "Nova");
    EXPECT_EQ(*sent.member("artistName")->string(), "Eu");
    EXPECT_EQ(*sent.member("syncedLyrics")->string(), "[00:01.23] Primeira\n[00:03.00] Segunda");
    EXPECT_NEAR(*sent.member("duration")->number(), double(p().playbackSession().length()) / 1000,
                0.01);
    EXPECT_FALSE(w.publishButton->isEnabled()); // once is enough
}

TEST_F(Online, TurnedOffTheCommandsAreGreyedOutAndSayWhy) {
    start();
    openEditor();
    EXPECT_TRUE(enabled(p().onlineDesk()->act_findLyrics));
    p().onlineDesk()->act_onlineSettings->Execute();
    ASSERT_TRUE(p().onlineDesk()->settingsWindow);
    OnlineSettingsWindow& s = *p().onlineDesk()->settingsWindow;
    EXPECT_EQ(s.serverEdit->text().toStdString(), server.url());
    // An address that is none is said, and not kept.
    s.serverEdit->setText("ftp://example.org");
    QTest::mouseClick(s.okButton, Qt::LeftButton);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.endsWith("ftp://example.org"));
    EXPECT_EQ(UserSettings().onlineServer(), server.url());

    s.serverEdit->setText("https://lyrics.example.org/");
    s.disabledBox->setChecked(true);
    QTest::mouseClick(s.okButton, Qt::LeftButton);
    pump(50);
    EXPECT_FALSE(p().onlineDesk()->settingsWindow);
    // The tool reads what the window kept.
    const online::OnlineSettings kept = online::readOnlineSettings();
    EXPECT_TRUE(kept.disabled);
    EXPECT_EQ(kept.server, "https://lyrics.example.org");

    e().setTimedSheet({{"00:01 = Primeira", 1234}});
    EXPECT_FALSE(enabled(p().onlineDesk()->act_findLyrics));
    EXPECT_FALSE(enabled(p().onlineDesk()->act_publishLyrics));
    for (QMenu* menu : {p().PopMenu, p().pop_editor}) {
        QAction* item =
            menu->findChild<QAction*>(menu == p().PopMenu ? "FindLyrics1" : "FindLyrics2");
        ASSERT_TRUE(item);
        EXPECT_FALSE(item->isEnabled());
        EXPECT_EQ(item->toolTip(), pt(i18n::Extra::OnlineOff));
    }
    EXPECT_EQ(requestsTo(server), 0u);
}

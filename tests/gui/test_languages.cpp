// The language files and menu, every window's texts, and the About window,
// on the real window set with a program folder of the test's own.
#include "i18n/textplaces.h"
#include "lyricsui/frm_editor.h"
#include "lyricsui/frm_tapdelay.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "playlist/frm_lista_criada.h"
#include "program.h"
#include "ui/frm_sobreplayer.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

namespace fs = std::filesystem;

// Runs the real window set against a private copy of the language files and checks that a choice
// in the language menu reaches window texts, options.ini and message boxes. Set-up only prepares
// the folder; a test may still add, replace or delete language files, and then calls start(),
// after which the windows in w and the menu can be used. A choice is made by menu position, and
// that position is also what options.ini stores as idiomasID. The program folder is a global
// setting, so it has to be set before start() and put back afterwards.
class Languages : public Program {
  protected:
    void SetUp() override {
        Program::SetUp();
        programFolder = dir.file("prog/");
        fs::create_directories(programFolder);
        // Without options, fs::copy creates the target folder and copies the files directly inside
        // the source, but no subfolders. The parent must already exist, hence the
        // create_directories above.
        fs::copy(std::string(CANTOLUX_SOURCE_DIR) + "/i18n/idiomas", programFolder + "idiomas");
        paths::setProgramFolder(programFolder);
        profile::clearCache();
    }
    // Also called by hand in the middle of TheChoiceIsRememberedForTheNextStart, so in that test
    // it runs twice and has to bear a second call.
    void TearDown() override {
        Program::TearDown();
        paths::setProgramFolder({});
    }
    Tform_principal& p() { return *w.principal; }
    // Looks the action up by object name. An unknown name gives null, and the callers use the
    // result directly, so a mistyped name crashes the test instead of failing an expectation.
    QAction* menuItem(const char* name) { return p().findChild<QAction*>(name); }
    QList<QAction*> languages() { return p().Idiomas1->actions(); }
    // The position counts from 0 in menu order and must be below languages().size().
    void choose(int position) {
        languages().at(position)->trigger();
        pump(10);
    }
    std::string options(const char* section, const char* key) {
        return profile::readString(programFolder + "options.ini", section, key, "<none>");
    }
    // What a real message box of the program shows on its Yes button now.
    static QString yesButton() {
        // The box is never shown: building it is enough to give the button its text. A new box on
        // each call picks up the language in use at that moment.
        QMessageBox box(QMessageBox::Warning, "Cantolux", "?", QMessageBox::Yes | QMessageBox::No);
        return box.button(QMessageBox::Yes)->text();
    }
    // Opens the About window from the menu, runs `look` on it, and closes it.
    void withAbout(const std::function<void(Tform_sobreplayer&)>& look) {
        bool seen = false;
        // Queued before the menu item is triggered, because trigger() does not return while the
        // modal window is open. The timer fires inside that window's own event loop, finds it and
        // closes it; without the click the test would hang.
        QTimer::singleShot(0, [&] {
            // The list of top-level widgets also holds hidden ones, hence the visibility check.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* about = qobject_cast<Tform_sobreplayer*>(top);
                    about && about->isVisible()) {
                    seen = true;
                    look(*about);
                    about->bt_fechar->click();
                }
        });
        menuItem("Sobre1")->trigger();
        // Without this, a window that never opened would skip every check in `look` and the test
        // would still pass.
        EXPECT_TRUE(seen);
    }

    std::string programFolder;
};

TEST_F(Languages, StartsInPortugueseAndSwitchesEveryWindowAtOnce) {
    start();
    // An assertion, because the indexes below need all three entries.
    ASSERT_EQ(languages().size(), 3);
    EXPECT_EQ(languages()[0]->text(), "English");
    EXPECT_EQ(languages()[1]->text(), QString::fromUtf8("Español"));
    EXPECT_EQ(languages()[2]->text(), QString::fromUtf8("Português (Brasil)"));
    EXPECT_TRUE(languages()[2]->isChecked());
    // Nothing has been chosen yet, so start() itself stored the position: Portuguese is third,
    // hence 2.
    EXPECT_EQ(options("options", "idiomasID"), "2");
    EXPECT_EQ(options("idiomas", "ID0"), "english.ini");
    EXPECT_EQ(w.lista->lista_mp3->headerItem()->text(1), QString::fromUtf8("Música")); // the file's
    EXPECT_EQ(yesButton(), "&Sim");

    struct Sample {
        QString principalMenu, backHint, header, album, editorTitle, editorHint, lrcItem, counter,
            tray, yes;
    };
    // Portuguese is left out because it is the starting language, so each round is a real change.
    // The texts are matched to the Sample fields by order alone.
    const std::pair<int, Sample> rounds[] = {
        {0,
         {"&Open File", "Back", "Song", "Album:", "Edit MP3 Lyrics", "Insert Time",
          "Import LRC Lyrics...", "Total: 0 tracks", "Minimise", "&Yes"}},
        {1,
         {"&Abrir Archivo", "Anterior", QString::fromUtf8("Canción"), QString::fromUtf8("Álbum:"),
          "Editar Letra MP3", "Insertar Tiempo", "Importar Letra LRC...", "Total: 0 pistas",
          "Minimizar", QString::fromUtf8("&Sí")}},
    };
    for (const auto& [position, s] : rounds) {
        // Cleared in each round so that the count of one below covers this change only. After the
        // loop, the Spanish confirmation is the one left.
        dialogs.messages.clear();
        choose(position);
        EXPECT_TRUE(languages()[position]->isChecked());
        const QList<QAction*> items = languages();
        // Exactly one tick: this catches a former language that stays checked beside the new one.
        EXPECT_EQ(
            std::count_if(items.begin(), items.end(), [](QAction* a) { return a->isChecked(); }),
            1);
        EXPECT_EQ(options("options", "idiomasID"), std::to_string(position));
        EXPECT_EQ(menuItem("AbrirArquivo1")->text(), s.principalMenu);
        EXPECT_EQ(p().b01->toolTip(), s.backHint);
        EXPECT_EQ(w.lista->lista_mp3->headerItem()->text(1), s.header);
        EXPECT_EQ(w.tag->b_album->text(), s.album);
        EXPECT_EQ(w.editor->a_01->text(), s.editorTitle);
        EXPECT_EQ(w.editor->windowTitle(), s.editorTitle);
        EXPECT_EQ(w.editor->bt_tempo->toolTip(), s.editorHint);
        EXPECT_EQ(menuItem("ImportarLrc1")->text(), s.lrcItem);
        EXPECT_EQ(w.lista->n_total->text(), s.counter);
        EXPECT_EQ(p().popMinimizar1->text(), s.tray);
        EXPECT_EQ(yesButton(), s.yes);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_FALSE(dialogs.messages[0].question);
    }
    // The confirmation is made of the new language's own texts.
    EXPECT_EQ(dialogs.messages[0].text,
              QString::fromUtf8("Idioma: Español\r\nTraductor: El equipo de Cantolux\r\n\r\n"
                                "El nuevo idioma ya está en uso."));
    // A window made later takes the texts of its moment.
    withAbout([](Tform_sobreplayer& about) {
        EXPECT_EQ(about.a_01->text(), "Acerca de");
        EXPECT_EQ(about.bt_fechar->caption(), "&Cerrar");
        EXPECT_EQ(about.a02->text().count('\n'), 3); // four lines from three bars and an end
    });
}

TEST_F(Languages, TheChoiceIsRememberedForTheNextStart) {
    start();
    choose(0);
    // Stands for closing the program. SetUp is not run again, so options.ini and the language
    // files stay as the first run left them; only the program folder, emptied by TearDown, has to
    // be set again.
    TearDown();
    w = {};
    profile::clearCache();
    paths::setProgramFolder(programFolder);
    // A language added meanwhile sorts first: the remembered one is still chosen by name.
    testutil::writeAll(programFolder + "idiomas/aa.ini", "[info]\r\nidioma=AA\r\n");
    start();
    ASSERT_EQ(languages().size(), 4);
    // English was stored as position 0, but aa.ini now takes that place. Going by the number alone
    // would select AA; going by name finds English at 1, and the stored position follows.
    EXPECT_TRUE(languages()[1]->isChecked());
    EXPECT_EQ(options("options", "idiomasID"), "1");
    EXPECT_EQ(menuItem("Sair2")->text(), "E&xit");
}

TEST_F(Languages, WithoutLanguageFilesTheDesignTextsStayAndTheMenuIsEmpty) {
    fs::remove_all(programFolder + "idiomas");
    start();
    EXPECT_TRUE(languages().isEmpty());
    EXPECT_FALSE(p().Idiomas1->isEnabled());
    EXPECT_EQ(menuItem("AbrirArquivo1")->text(), "&Abrir Arquivo");
    EXPECT_EQ(menuItem("popAbrirArquivos1")->text(), "Abrir");
    // Spelt without the accent that the Portuguese file has, which shows that the text comes from
    // the design and not from a file.
    EXPECT_EQ(w.lista->lista_mp3->headerItem()->text(1), "Musica"); // the list's design
    EXPECT_EQ(w.editor->msg->text().count('\n'), 1);
    EXPECT_EQ(yesButton(), "&Sim"); // the standard buttons speak the built-in language too
    // Messages keep a text of their own.
    p().recentFiles().add("/no/such/file.mp3");
    p().buildRecentMenu();
    bool remove = false;
    // The recent entry names a file that does not exist, so clicking it must give exactly one
    // message.
    p().MRUListaClick("/no/such/file.mp3", remove);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_FALSE(dialogs.messages[0].text.isEmpty());
}

TEST_F(Languages, AFileHoldingOnlyOneKeyLeavesEveryOtherPlaceEmpty) {
    fs::remove_all(programFolder + "idiomas");
    fs::create_directories(programFolder + "idiomas");
    testutil::writeAll(programFolder + "idiomas/one.ini",
                       "[info]\r\nidioma=One\r\n[traducao_mp3player]\r\nb1=Only\r\nb35=Total\r\n"
                       "b36=faixas\r\n");
    start({QString::fromStdString(track("cbr.mp3", "a.mp3")),
           QString::fromStdString(track("mono.mp3", "b.mp3"))});
    EXPECT_EQ(menuItem("AbrirArquivo1")->text(), "Only");
    EXPECT_EQ(p().b06->toolTip(), "Only");
    // With a language file loaded, a missing key gives an empty text. The design text stays only
    // when there is no language file at all.
    EXPECT_EQ(menuItem("Sair2")->text(), "");
    EXPECT_EQ(p().b01->toolTip(), "");
    EXPECT_EQ(w.tag->b_titulo->text(), "");
    // The counter is joined from b35, the number of tracks and b36, with the spaces added by the
    // program: "Total", 2 and "faixas".
    EXPECT_EQ(w.lista->n_total->text(), "Total 2 faixas");
}

// Every place of the text table names a control that exists in its window.
TEST_F(Languages, EveryPlaceOfTheTextTableExists) {
    start();
    const i18n::Translations& texts = p().texts();
    Tform_lista_criada builder(texts, QCursor(), QCursor(), nullptr);
    Tform_sobreplayer about(texts, QCursor(), QCursor());
    Tform_progressolista progress;
    using J = i18n::Janela;
    // The builder, About and progress windows are made here just to be searched and are never
    // shown. A place whose window is not in this map makes at() throw, which fails the test.
    const std::map<J, QWidget*> windows = {
        {J::Principal, w.principal}, {J::Lista, w.lista},       {J::Tag, w.tag},
        {J::Editor, w.editor},       {J::Construtor, &builder}, {J::Sobre, &about},
        {J::Progresso, &progress}};
    for (const i18n::TextPlace& place : i18n::textPlaces()) {
        QWidget* window = windows.at(place.janela);
        // Searched as plain QObject because places name menu actions as well as widgets. An
        // expectation, not an assertion, so one run reports every missing control.
        EXPECT_NE(window->findChild<QObject*>(place.controle), nullptr)
            << place.controle << " of window " << int(place.janela);
    }
}

TEST_F(Languages, AboutShowsTheCurrentTextsAndOpensItsLinks) {
    fs::remove_all(programFolder + "idiomas");
    fs::create_directories(programFolder + "idiomas");
    testutil::writeAll(programFolder + "idiomas/x.ini",
                       "[traducao_mp3player]\r\nb8=&About\r\nb29=1|2|3|4|5\r\nb32=&Close\r\n");
    start();
    withAbout([&](Tform_sobreplayer& about) {
        EXPECT_TRUE(about.isModal());
        EXPECT_EQ(about.size(), QSize(373, 271));
        EXPECT_EQ(about.programa_name->caption(), "Cantolux");
        // The file has "&About" and "&Close"; the title and the hint show them without the
        // ampersand, which marks a shortcut only in menus and buttons.
        EXPECT_EQ(about.a_01->text(), "About");
        EXPECT_EQ(about.a02->text(), "1\n2\n3\n4\n5"); // four bars, five lines
        EXPECT_EQ(about.buton_close->toolTip(), "Close");
        EXPECT_EQ(about.a01->text(), ""); // a key the file lacks
        QTest::mouseClick(about.label_email, Qt::LeftButton);
        QTest::mouseClick(about.label_link, Qt::LeftButton);
        // A failed assertion leaves only this lambda, so withAbout still clicks the close button
        // and the test does not hang.
        ASSERT_EQ(dialogs.opened.size(), 2u);
        EXPECT_EQ(dialogs.opened[0].toString(), "mailto:" + about.label_email->text());
        EXPECT_EQ(dialogs.opened[1].toString(), about.label_link->text());
        // A desktop that cannot open the link switches it off.
        dialogs.openSucceeds = false;
        QTest::mouseClick(about.label_link, Qt::LeftButton);
        EXPECT_FALSE(about.label_link->isEnabled());
        EXPECT_FALSE(about.label_link->jumps());
    });
}

// Every word-wrapped label holds its whole text in every shipped language
// (the Portuguese builder description was cut at top and bottom): where a
// language needs more room the text is drawn smaller, never below legible.
TEST_F(Languages, WrappedLabelsHoldTheirTextInEveryLanguage) {
    start();
    // Measures the text again at the label's fitted size, wrapped to the label's width. The width
    // is compared too, because a single word longer than the line cannot be wrapped and sticks out
    // sideways. Nine pixels is the smallest size accepted as legible.
    auto fits = [](TFitLabel* label) {
        QFont f = label->font();
        f.setPixelSize(label->fittedPixelSize());
        const QRect room = label->contentsRect();
        const QRect need = QFontMetrics(f).boundingRect(
            room, int(label->alignment()) | Qt::TextWordWrap, label->text());
        return label->fittedPixelSize() >= 9 && need.height() <= room.height() &&
               need.width() <= room.width();
    };
    ASSERT_EQ(languages().size(), 3);
    for (int i = 0; i < languages().size(); ++i) {
        choose(i);
        const QString language = languages()[i]->text();
        // Made anew in each round, after the choice, because these two windows are given their
        // texts when they are built. The editor's labels belong to a window that is already open
        // and change in place.
        Tform_lista_criada builder(p().texts(), p().arrowCursor(), p().handCursor(), nullptr);
        TapDelayWindow calibration(
            QString::fromStdString(i18n::extraText(p().texts(), i18n::Extra::TapDelayTitle)),
            QString::fromStdString(
                i18n::extraText(p().texts(), i18n::Extra::TapDelayInstructions)));
        for (TFitLabel* label : {w.editor->msg, w.editor->a_02, builder.a02, calibration.msg}) {
            // An empty label would pass the fit check without proving anything.
            EXPECT_FALSE(label->text().isEmpty()) << language.toStdString();
            EXPECT_TRUE(fits(label))
                << language.toStdString() << ": " << label->objectName().toStdString() << " \""
                << label->text().toStdString() << "\"";
        }
    }
}

// The main window's localisation: the payload edition or the language files
// at start, the language menu, applying a language, and the About window.
#include "app/frm_mp3player.h"

#include "i18n/idiomas.h"
#include "i18n/payload.h"
#include "lyricsui/frm_editor.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "playlist/frm_listamp3.h"
#include "ui/frm_sobreplayer.h"
#include "ui/frm_tag.h"
#include "ui/textos.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The locale of the built-in texts.
constexpr const char* kBuiltInLocale = "pt_BR";

std::string languageFolder() {
    return paths::dataFolder() + "idiomas/";
}

// The standard buttons of message boxes and file dialogs speak the applied
// language through Qt's own translations.
void useQtTranslations(const std::string& locale) {
    static QTranslator* current = nullptr;
    if (current) {
        QCoreApplication::removeTranslator(current);
        delete current;
        current = nullptr;
    }
    if (locale.empty()) return;
    auto* translator = new QTranslator;
    if (translator->load("qtbase_" + q(locale),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        current = translator;
    } else {
        delete translator;
    }
}

} // namespace

// Localisation: the payload or the language files at start, the language
// menu, applying a language's texts (none: the payload's lines), About.
void Tform_principal::prepareTexts() {
    std::string payloadText;
    bool damaged = false;
    try {
        i18n::TPayload payload(paths::programFile());
        if (payload.HasPayload()) {
            edicao_embutida = true;
            m_draftKeeper->setEditor(nullptr); // the edition has no editor of its own
            payload.ReadPayload(payloadText);
        }
    } catch (const i18n::EPayloadError&) {
        // Our own file cannot be read as an edition: a footer that points
        // outside the file leaves the built-in texts, with a word to the user.
        damaged = edicao_embutida;
    }
    if (edicao_embutida) {
        act_ajuda->setEnabled(false);
        PopMenu->removeAction(Idiomas1->menuAction());
        if (damaged) {
            // The built-in texts stay.
            useQtTranslations(kBuiltInLocale);
            dialogs().message(this, texto(int(i18n::Extra::DamagedPayload)), false);
            return;
        }
        linhas_idioma = i18n::payloadLines(payloadText);
        aplicar_idioma(std::nullopt);
        linhas_idioma.clear();
        return;
    }

    const std::string folder = languageFolder();
    const std::string options = paths::optionsFile();
    // A first start speaks the desktop's language where there is a file for it.
    const i18n::LanguageSetup preparo = i18n::prepareLanguages(
        folder, options, i18n::languagesOfDesktop([](const char* name) -> const char* {
            return std::getenv(name);
        }));
    for (const i18n::IdiomaListado& idioma : preparo.idiomas) {
        QAction* item = Idiomas1->addAction(q(idioma.nome));
        item->setObjectName("idioma_" + q(idioma.arquivo));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this,
                [this, item] { guarded(item, [this, item] { selecionar_idioma(item); }); });
    }
    // Without language files the design texts stay and nothing can be chosen.
    Idiomas1->setEnabled(!preparo.idiomas.empty());
    if (preparo.escolhido < 0) {
        useQtTranslations(kBuiltInLocale);
        return;
    }
    Idiomas1->actions().at(preparo.escolhido)->setChecked(true);
    aplicar_idioma(folder + preparo.arquivo());
}

void Tform_principal::selecionar_idioma(QAction* item) {
    const QList<QAction*> items = Idiomas1->actions();
    for (QAction* a : items)
        a->setChecked(false);
    item->setChecked(true);
    const int position = static_cast<int>(items.indexOf(item));
    const std::string file =
        languageFolder() + i18n::chosenLanguageFile(paths::optionsFile(), position);
    aplicar_idioma(file);
    const i18n::LanguageInfo info = i18n::languageInfo(file);
    dialogs().message(this, q(i18n::languageConfirmation(traducoes, info)), false);
}

void Tform_principal::aplicar_idioma(const std::optional<std::string>& caminho) {
    traducoes = caminho ? i18n::readLanguage(*caminho) : i18n::textsOfLines(linhas_idioma);
    aplicarTextos(this, i18n::Janela::Principal, &traducoes);
    if (form_listamp3) aplicarTextos(form_listamp3, i18n::Janela::Lista, &traducoes);
    if (form_tag) aplicarTextos(form_tag, i18n::Janela::Tag, &traducoes);
    if (form_editor) aplicarTextos(form_editor, i18n::Janela::Editor, &traducoes);
    popMinimizar1->setText(texto(oculto_bandeja ? 48 : 47));
    updateCounter();
    useQtTranslations(caminho ? i18n::localeOfLanguage(*caminho) : std::string());
    // Without a language file the program speaks its built-in Portuguese.
    m_helpLanguage = caminho ? i18n::languageOfLocale(i18n::localeOfLanguage(*caminho)) : "pt";
}

// The list window's counter: b35, the row count, b36.
void Tform_principal::updateCounter() {
    if (!form_listamp3) return;
    const int rows = form_listamp3->rowCount();
    const QString noun = rows == 1 ? texto(int(i18n::Extra::TrackSingular)) : texto(36);
    form_listamp3->setCounter(QString("%1 %2 %3").arg(texto(35)).arg(rows).arg(noun));
}

void Tform_principal::Sobre1Click() {
    Tform_sobreplayer sobre(traducoes, cursor_seta, cursor_mao);
    sobre.exec();
}

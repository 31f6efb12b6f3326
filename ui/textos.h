// Puts the translated texts of the one text table on a window's controls.
#pragma once

#include "i18n/textplaces.h"

#include <QString>

class QWidget;

// Every place of `janela` in the text table gets its text from `texts`, or
// its design text when `texts` is null. A window whose title label is "a_01"
// takes that text as its window title too.
void aplicarTextos(QWidget* window, i18n::Janela janela, const i18n::Translations* texts);

// A caption without its accelerator marks ("&&" stays one "&").
QString semAcelerador(const QString& caption);
// A tooltip that shows its text as it is, even text that looks like markup.
QString plainToolTip(const QString& text);

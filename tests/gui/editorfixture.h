// The real window set with the lyrics editor open, and what the editor's
// tests ask of it.
#pragma once

#include "program.h"

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

class Editor : public Program {
  protected:
    Tform_principal& p() { return *w.principal; }
    Tform_editor& e() { return *w.editor; }
    void openEditor() {
        p().act_editarletra->Execute();
        e().activateWindow();
        QApplication::setActiveWindow(&e());
        e().editor_letra->setFocus();
        pump(20);
        p().updateActions(); // as when the application goes idle
        ASSERT_EQ(QApplication::focusWidget(), e().editor_letra);
    }
    void typeLines(const QStringList& lines) {
        for (int i = 0; i < lines.size(); ++i) {
            if (i) QTest::keyClick(e().editor_letra, Qt::Key_Return);
            QTest::keyClicks(e().editor_letra, lines[i]);
        }
    }
    void caretTo(int line) {
        QTextCursor c(e().editor_letra->document()->findBlockByNumber(line));
        e().editor_letra->setTextCursor(c);
    }
    bool enabled(TAction* a) {
        p().updateActions();
        return a->isEnabled();
    }
    // Character format of one place of the editor's text.
    QTextCharFormat formatAt(int line, int column) {
        QTextBlock b = e().editor_letra->document()->findBlockByNumber(line);
        for (const auto& r : b.layout()->formats())
            if (column >= r.start && column < r.start + r.length) return r.format;
        return {};
    }
    static std::string audioOf(const std::string& bytes) {
        if (bytes.compare(0, 3, "ID3") != 0) return bytes;
        return bytes.substr(
            10 + id3::readSynchsafe(reinterpret_cast<const unsigned char*>(bytes.data()) + 6));
    }
};

// Answers the program's message boxes and dialogs in tests, and keeps what
// they were asked.
#pragma once

#include "platform/dialogs.h"

#include <QUrl>
#include <algorithm>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class ScriptedDialogs : public DialogLayer {
  public:
    struct Message {
        QString text;
        bool question;
        bool cancel = false;    // the question offered Cancel
        bool defaultNo = false; // Enter would have answered No
        bool byClick = false;   // only a click on a button could answer it
    };
    std::vector<Message> messages;
    std::deque<Answer> answers; // for questions; No when empty
    std::deque<QStringList> filesToOpen;
    std::deque<QString> filesToSave;
    std::vector<QUrl> opened;
    bool openSucceeds = true; // what the desktop answers
    // Runs once, inside the next question, as the event loop under a real
    // question box would run what arrives meanwhile.
    std::function<void()> whileAsking;
    int depth = 0, deepest = 0; // questions open inside questions

    Answer message(QWidget*, const QString& text, bool question) override {
        messages.push_back({text, question});
        if (!question) return Answer::Ok;
        if (answers.empty()) return Answer::No;
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    // A question with Cancel takes the next scripted answer too; without
    // one, No as for message().
    Answer ask(QWidget*, const QString& text, bool withCancel, bool defaultNo) override {
        messages.push_back({text, true, withCancel, defaultNo});
        ModalScope modal; // as the real box: a close that comes meanwhile waits for it
        deepest = std::max(deepest, ++depth);
        if (auto meanwhile = std::exchange(whileAsking, nullptr)) meanwhile();
        --depth;
        if (answers.empty()) return Answer::No;
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    Answer askByClick(QWidget* owner, const QString& text) override {
        const Answer a = ask(owner, text, true, false);
        messages.back().byClick = true;
        return a;
    }
    QStringList openFiles(QWidget*, const QString&, const QString&, bool) override {
        if (filesToOpen.empty()) return {};
        QStringList f = filesToOpen.front();
        filesToOpen.pop_front();
        return f;
    }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&, bool,
                     const QString&) override {
        if (filesToSave.empty()) return {};
        QString f = filesToSave.front();
        filesToSave.pop_front();
        return f;
    }
    bool openExternally(const QUrl& url) override {
        opened.push_back(url);
        return openSucceeds;
    }
};

// A dialog layer for tests: answers boxes, inputs, modal windows and file
// and folder choosers from one ordered queue, records every message box shown, and fails
// the test (with the text shown) instead of blocking when a request meets no
// matching answer. Nothing here runs an event loop.
#pragma once

#include "ui/Dialogs.h"

#include <QString>

#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ScriptedDialogs : public ui::Dialogs {
public:
    // The next request must be a box whose text contains textContains (and
    // whose caption equals caption, in the second form); it gets answer.
    ScriptedDialogs &expectMessage(const QString &textContains, ui::Button answer);
    ScriptedDialogs &expectMessage(const QString &textContains, const QString &caption,
                                   ui::Button answer);
    // The next request must be an input box whose prompt contains promptContains.
    ScriptedDialogs &expectInput(const QString &promptContains, const QString &answer);
    ScriptedDialogs &expectInputCancelled(const QString &promptContains);
    // The next request must be the modal window of this objectName; act fills
    // its fields (findChild) and returns its result code. The window is not
    // executed, and boxes it shows from inside act take the following answers.
    ScriptedDialogs &expectModal(const QString &objectName, std::function<int(QDialog &)> act);
    // The next request must be a file chooser; an empty answer is a cancel.
    ScriptedDialogs &expectFile(const QString &answer);
    // The next request must be a folder chooser starting at startsAt (when
    // given); an empty answer is a cancel.
    ScriptedDialogs &expectFolder(const QString &answer, const QString &startsAt = {});

    // Tells whether any database transaction is open; a request made then
    // fails the test. Installed by the database test support.
    static std::function<bool()> &transactionProbe();

    // Every message box requested, expected or not, in order.
    const std::vector<ui::Message> &shown() const { return m_shown; }
    // Fails the test for every answer not used yet and forgets them.
    void verifyAllConsumed();

    ui::Button message(QWidget *parent, const ui::Message &m) override;
    bool inputText(QWidget *parent, const QString &caption, const QString &prompt, bool masked,
                   QString &text) override;
    int execModal(QDialog &dialog) override;
    QString chooseFile(QWidget *parent, bool save, const QString &title, const QString &folder,
                       const QString &filter, const QString &proposed) override;
    QString chooseFolder(QWidget *parent, const QString &title, const QString &folder) override;

private:
    enum class Kind { Message, Input, Modal, File, Folder };
    struct Expectation {
        Kind kind;
        QString match; // part of the text or prompt; the window's objectName
        QString caption;
        ui::Button button = ui::Button::None;
        bool accept = true;
        QString answer;
        std::function<int(QDialog &)> act;
    };

    // Takes the front answer; fails the test and returns none when the queue
    // is empty or the front does not fit. A misfit is consumed too, so one
    // wrong box gives one failure rather than a cascade.
    std::optional<Expectation> take(Kind kind, const std::string &request,
                                    const std::function<bool(const Expectation &)> &fits);
    static std::string describe(const Expectation &e);

    std::deque<Expectation> m_queue;
    std::vector<ui::Message> m_shown;
};

// Installs a ScriptedDialogs for its lifetime; on destruction checks that every
// answer was used and puts the previous layer back.
class ScopedScriptedDialogs {
public:
    ScopedScriptedDialogs();
    ~ScopedScriptedDialogs();
    ScopedScriptedDialogs(const ScopedScriptedDialogs &) = delete;
    ScopedScriptedDialogs &operator=(const ScopedScriptedDialogs &) = delete;

    ScriptedDialogs &operator*() { return *m_dialogs; }
    ScriptedDialogs *operator->() { return m_dialogs; }

private:
    ScriptedDialogs *m_dialogs; // owned by the layer slot while installed
    std::unique_ptr<ui::Dialogs> m_previous;
};

// Readable names in GoogleTest failure messages.
namespace ui {
void PrintTo(Button b, std::ostream *os);
void PrintTo(Buttons b, std::ostream *os);
void PrintTo(Icon i, std::ostream *os);
} // namespace ui

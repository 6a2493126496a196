/*
 * Answers the program's dialog requests from a queue that the expect methods fill in the order the
 * requests must come. Each override describes its request and supplies a test of fit, then leaves
 * it to take, which pops the front entry and reports a mismatch as a test failure. Without a
 * usable entry the override returns a refusal: the escape answer, false, Rejected or an empty
 * string, so the code under test carries on. ScopedScriptedDialogs puts such a layer in place and
 * checks for leftovers when it ends.
 */
#include "ScriptedDialogs.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

namespace {

const char *name(ui::Button b)
{
    switch (b) {
    case ui::Button::None: return "None";
    case ui::Button::Ok: return "Ok";
    case ui::Button::Cancel: return "Cancel";
    case ui::Button::Yes: return "Yes";
    case ui::Button::No: return "No";
    }
    return "?";
}

const char *name(ui::Buttons b)
{
    switch (b) {
    case ui::Buttons::Ok: return "Ok";
    case ui::Buttons::OkCancel: return "OkCancel";
    case ui::Buttons::YesNo: return "YesNo";
    case ui::Buttons::YesNoCancel: return "YesNoCancel";
    }
    return "?";
}

const char *name(ui::Icon i)
{
    switch (i) {
    case ui::Icon::None: return "None";
    case ui::Icon::Information: return "Information";
    case ui::Icon::Warning: return "Warning";
    case ui::Icon::Question: return "Question";
    case ui::Icon::Error: return "Error";
    }
    return "?";
}

// Tells whether a box with these buttons could return b. YesNo, for instance, does not offer
// Cancel, so a script cannot give an answer the user could not.
bool offers(ui::Buttons buttons, ui::Button b)
{
    using ui::Button;
    switch (buttons) {
    case ui::Buttons::Ok: return b == Button::Ok;
    case ui::Buttons::OkCancel: return b == Button::Ok || b == Button::Cancel;
    case ui::Buttons::YesNo: return b == Button::Yes || b == Button::No;
    case ui::Buttons::YesNoCancel: return b == Button::Yes || b == Button::No || b == Button::Cancel;
    }
    return false;
}

std::string quoted(const QString &s)
{
    return "\"" + s.toStdString() + "\"";
}

std::string describeBox(const ui::Message &m)
{
    std::ostringstream os;
    os << "message box " << quoted(m.text) << " caption " << quoted(m.caption) << " icon "
       << name(m.icon) << " buttons " << name(m.buttons) << " default " << name(m.defaultButton);
    return os.str();
}

} // namespace

namespace ui {
// GoogleTest finds PrintTo by argument-dependent lookup, so these must stand in the namespace of
// the enums they print.
void PrintTo(Button b, std::ostream *os) { *os << name(b); }
void PrintTo(Buttons b, std::ostream *os) { *os << name(b); }
void PrintTo(Icon i, std::ostream *os) { *os << name(i); }
} // namespace ui

// Returns a reference, so the caller installs a probe by assigning to it. One probe serves all
// instances, and while it is empty the transaction check is skipped.
std::function<bool()> &ScriptedDialogs::transactionProbe()
{
    static std::function<bool()> probe;
    return probe;
}

ScriptedDialogs &ScriptedDialogs::expectMessage(const QString &textContains, ui::Button answer)
{
    // An empty caption matches a box with any caption.
    return expectMessage(textContains, QString(), answer);
}

ScriptedDialogs &ScriptedDialogs::expectMessage(const QString &textContains,
                                                const QString &caption, ui::Button answer)
{
    // The values follow the field order of Expectation: kind, match, caption, button, accept,
    // answer, act. Reordering the struct means changing every push_back here.
    m_queue.push_back({Kind::Message, textContains, caption, answer, true, {}, {}});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectInput(const QString &promptContains,
                                              const QString &answer)
{
    m_queue.push_back({Kind::Input, promptContains, {}, ui::Button::None, true, answer, {}});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectInputCancelled(const QString &promptContains)
{
    // With accept false, inputText returns false and leaves the caller's text untouched.
    m_queue.push_back({Kind::Input, promptContains, {}, ui::Button::None, false, {}, {}});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectModal(const QString &objectName,
                                              std::function<int(QDialog &)> act)
{
    m_queue.push_back({Kind::Modal, objectName, {}, ui::Button::None, true, {}, std::move(act)});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectFile(const QString &answer)
{
    // No match text is stored, so the entry fits an open or a save chooser with any title.
    m_queue.push_back({Kind::File, {}, {}, ui::Button::None, true, answer, {}});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectFolder(const QString &answer, const QString &startsAt)
{
    // The starting folder is kept in match, where chooseFolder compares it whole; empty fits any
    // folder.
    m_queue.push_back({Kind::Folder, startsAt, {}, ui::Button::None, true, answer, {}});
    return *this;
}

void ScriptedDialogs::verifyAllConsumed()
{
    for (const Expectation &e : m_queue)
        ADD_FAILURE() << "never requested: " << describe(e);
    // Clearing keeps a second call from reporting the same entries again.
    m_queue.clear();
}

// A box "Delete 3 lines?" with YesNo fits an entry matching "lines". If that entry answers Yes,
// Yes is returned; if it answers Ok, the test fails and the caller gets the escape answer of
// YesNo.
ui::Button ScriptedDialogs::message(QWidget *, const ui::Message &m)
{
    m_shown.push_back(m);
    const auto e = take(Kind::Message, describeBox(m), [&](const Expectation &x) {
        return m.text.contains(x.match) && (x.caption.isEmpty() || x.caption == m.caption);
    });
    // The failure has already been recorded by take.
    if (!e)
        return ui::escapeAnswer(m.buttons);
    if (!offers(m.buttons, e->button)) {
        ADD_FAILURE() << "scripted answer " << name(e->button) << " is not a button of "
                      << describeBox(m);
        return ui::escapeAnswer(m.buttons);
    }
    return e->button;
}

bool ScriptedDialogs::inputText(QWidget *, const QString &caption, const QString &prompt, bool,
                                QString &text)
{
    const auto e = take(Kind::Input, "input box " + quoted(prompt) + " caption " + quoted(caption),
                        [&](const Expectation &x) { return prompt.contains(x.match); });
    if (!e || !e->accept)
        return false;
    text = e->answer;
    return true;
}

int ScriptedDialogs::execModal(QDialog &dialog)
{
    const QString objectName = dialog.objectName();
    // The object name must be equal, not merely contained as with texts and prompts.
    auto e = take(Kind::Modal, "modal window " + quoted(objectName),
                  [&](const Expectation &x) { return x.match == objectName; });
    if (!e)
        return QDialog::Rejected;
    // Taken off the queue before acting, so boxes the window shows meanwhile
    // meet the answers queued after it.
    const int code = e->act ? e->act(dialog) : QDialog::Rejected;
    // Code that reads result() afterwards sees the same code as the return value. setResult only
    // stores it: it neither hides the window nor emits finished.
    dialog.setResult(code);
    return code;
}

QString ScriptedDialogs::chooseFile(QWidget *, bool save, const QString &title, const QString &,
                                    const QString &, const QString &)
{
    const auto e = take(Kind::File,
                        std::string(save ? "save" : "open") + " file dialog " + quoted(title),
                        [](const Expectation &) { return true; });
    return e ? e->answer : QString();
}

QString ScriptedDialogs::chooseFolder(QWidget *, const QString &title, const QString &folder)
{
    const auto e = take(Kind::Folder, "folder dialog " + quoted(title) + " at " + quoted(folder),
                        [&](const Expectation &x) { return x.match.isEmpty() || x.match == folder; });
    return e ? e->answer : QString();
}

// An open transaction adds a failure but does not stop the request, which still gets its answer.
// The fit test runs only when the kind is right, so it may read match in the sense that kind gives
// it.
std::optional<ScriptedDialogs::Expectation>
ScriptedDialogs::take(Kind kind, const std::string &request,
                      const std::function<bool(const Expectation &)> &fits)
{
    // A unit of work may run again and must never wait for the user.
    if (transactionProbe() && transactionProbe()())
        ADD_FAILURE() << request << " requested while a database transaction is open";
    if (m_queue.empty()) {
        ADD_FAILURE() << "unexpected " << request << " (no answer queued)";
        return std::nullopt;
    }
    // Moved out before the pop, which destroys the queue's element. With an input and then a
    // message queued, a message request uses up the input entry and fails; the next message
    // request meets the message entry.
    Expectation e = std::move(m_queue.front());
    m_queue.pop_front();
    if (e.kind != kind || !fits(e)) {
        ADD_FAILURE() << "unexpected " << request << " (next answer is for " << describe(e) << ")";
        return std::nullopt;
    }
    return e;
}

// Each phrase is worded to follow both "never requested: " and "next answer is for ".
std::string ScriptedDialogs::describe(const Expectation &e)
{
    switch (e.kind) {
    case Kind::Message:
        return "a message box containing " + quoted(e.match)
            + (e.caption.isEmpty() ? std::string() : " caption " + quoted(e.caption))
            + " answered " + name(e.button);
    case Kind::Input:
        return "an input box prompting " + quoted(e.match)
            + (e.accept ? " answered " + quoted(e.answer) : std::string(" cancelled"));
    case Kind::Modal:
        return "the modal window " + quoted(e.match);
    case Kind::File:
        return "a file dialog answered " + quoted(e.answer);
    case Kind::Folder:
        return "a folder dialog" + (e.match.isEmpty() ? std::string() : " at " + quoted(e.match))
            + " answered " + quoted(e.answer);
    }
    return {};
}

ScopedScriptedDialogs::ScopedScriptedDialogs()
{
    auto layer = std::make_unique<ScriptedDialogs>();
    // The raw pointer is taken before ownership moves into setDialogs, which hands back the layer
    // installed until now.
    m_dialogs = layer.get();
    m_previous = ui::setDialogs(std::move(layer));
}

ScopedScriptedDialogs::~ScopedScriptedDialogs()
{
    // Must come before the previous layer is put back: setDialogs then returns the scripted layer
    // as a temporary that is destroyed at once, leaving m_dialogs dangling.
    m_dialogs->verifyAllConsumed();
    ui::setDialogs(std::move(m_previous));
}

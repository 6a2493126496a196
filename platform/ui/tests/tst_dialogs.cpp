// The system's boxes through the dialog layer, the scripted layer tests rely
// on, and the Qt layer driven headless.
#include "ui/Dialogs.h"
#include "testing/ScriptedDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using ui::Button;
using ui::Buttons;
using ui::Icon;

namespace {

// ---- the system's boxes --------------------------------------------------

struct SystemBoxCase {
    const char *name;
    std::function<Button()> call; // the routine; its answer as a button
    // The complete message the layer must receive, field by field.
    ui::Message expected;
    // What the scripted layer answers. It differs from returned for the routines without a result,
    // where the box is answered with OK and the call yields None.
    Button answer;
    Button returned;
};

TEST(SystemBoxes, PassCaptionIconButtonsAndDefaultThroughTheLayer)
{
    const QString text = QStringLiteral("数据还没有保存，您确信要退出吗？");
    const QString warn = QStringLiteral("提示：");
    // These return a callable instead of asking at once: the box may appear only after the loop
    // has installed the scripted layer for that case. The text is captured by value, so the
    // callables do not depend on the helper's own lifetime.
    auto yesNo = [text](bool defaultYes) {
        return [text, defaultYes] { return ui::askYesNo(nullptr, text, defaultYes) ? Button::Yes : Button::No; };
    };
    auto yesNoCancel = [text](Button def) {
        return [text, def] { return ui::askYesNoCancel(nullptr, text, def); };
    };
    const SystemBoxCase cases[] = {
        {"showWarning", [text] { ui::showWarning(nullptr, text); return Button::None; },
         {text, warn, Icon::Warning, Buttons::Ok, Button::Ok}, Button::Ok, Button::None},
        {"showInfo", [text] { ui::showInfo(nullptr, text); return Button::None; },
         {text, QStringLiteral("提示"), Icon::Information, Buttons::Ok, Button::Ok}, Button::Ok,
         Button::None},
        {"showFailure", [] { ui::showFailure(nullptr, QStringLiteral("保存"), QStringLiteral("磁盘已满")); return Button::None; },
         {QStringLiteral("保存失败！原因：磁盘已满"), warn, Icon::Warning, Buttons::Ok, Button::Ok},
         Button::Ok, Button::None},
        {"askYesNo default No, Yes", yesNo(false),
         {text, warn, Icon::Warning, Buttons::YesNo, Button::No}, Button::Yes, Button::Yes},
        {"askYesNo default No, No", yesNo(false),
         {text, warn, Icon::Warning, Buttons::YesNo, Button::No}, Button::No, Button::No},
        {"askYesNo default Yes", yesNo(true),
         {text, warn, Icon::Warning, Buttons::YesNo, Button::Yes}, Button::No, Button::No},
        {"askYesNoCancel default Yes", yesNoCancel(Button::Yes),
         {text, warn, Icon::Warning, Buttons::YesNoCancel, Button::Yes}, Button::Cancel,
         Button::Cancel},
        {"askYesNoCancel default No", yesNoCancel(Button::No),
         {text, warn, Icon::Warning, Buttons::YesNoCancel, Button::No}, Button::Yes, Button::Yes},
    };
    for (const SystemBoxCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new layer for each case keeps the list of shown boxes down to the one under test.
        ScopedScriptedDialogs dialogs;
        dialogs->expectMessage(c.expected.text, c.expected.caption, c.answer);
        EXPECT_EQ(c.call(), c.returned);
        // An ASSERT, because front() on an empty list would be undefined behaviour.
        ASSERT_EQ(dialogs->shown().size(), 1u);
        const ui::Message &m = dialogs->shown().front();
        EXPECT_EQ(m.text, c.expected.text);
        EXPECT_EQ(m.caption, c.expected.caption);
        EXPECT_EQ(m.icon, c.expected.icon);
        EXPECT_EQ(m.buttons, c.expected.buttons);
        EXPECT_EQ(m.defaultButton, c.expected.defaultButton);
    }
}

TEST(SystemBoxes, FailureText)
{
    EXPECT_EQ(ui::failureText(QStringLiteral("保存"), QStringLiteral("x")),
              QStringLiteral("保存失败！原因：x"));
}

// ---- the scripted layer --------------------------------------------------

TEST(ScriptedDialogs, UnexpectedBoxFailsAndGetsTheEscapeAnswer)
{
    // The second member is the answer Esc would give: No for Yes/No, Cancel where the box has one,
    // else OK.
    const struct {
        Buttons buttons;
        Button safe;
    } cases[] = {
        {Buttons::Ok, Button::Ok},
        {Buttons::OkCancel, Button::Cancel},
        {Buttons::YesNo, Button::No},
        {Buttons::YesNoCancel, Button::Cancel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.buttons));
        ScopedScriptedDialogs dialogs;
        // None is not among the expected answers, so the later comparison also proves that the
        // call assigned a result.
        Button got = Button::None;
        // The default button is OK in all four cases, also on boxes that have no OK, so the
        // answers No and Cancel cannot have been taken from the default.
        const ui::Message m{QStringLiteral("意外的问题"), QStringLiteral("提示："), Icon::Warning,
                            c.buttons, Button::Ok};
        // EXPECT_NONFATAL_FAILURE passes only if the statement raises exactly one non-fatal
        // failure whose message contains the given text. The report must therefore quote the box
        // that came up unexpectedly, and the failure does not count against this test.
        EXPECT_NONFATAL_FAILURE(got = ui::dialogs().message(nullptr, m), "意外的问题");
        EXPECT_EQ(got, c.safe);
        // A box nobody expected is recorded all the same.
        EXPECT_EQ(dialogs->shown().size(), 1u);
    }
}

TEST(ScriptedDialogs, MismatchingAnswerFailsAndIsConsumed)
{
    // Each case queues one answer that does not fit the Yes/No box asked below. The text is
    // matched by a part of it, so "确信" alone would fit; the caption is compared whole, so "提示"
    // does not fit "提示：". OK is no answer to Yes/No, and an input entry is of the wrong kind.
    const struct {
        const char *name;
        std::function<void(ScriptedDialogs &)> queue;
    } cases[] = {
        {"other text", [](ScriptedDialogs &d) { d.expectMessage(QStringLiteral("保存成功"), Button::Yes); }},
        {"other caption", [](ScriptedDialogs &d) {
             d.expectMessage(QStringLiteral("确信"), QStringLiteral("提示"), Button::Yes); }},
        {"answer not on the box", [](ScriptedDialogs &d) { d.expectMessage(QStringLiteral("确信"), Button::Ok); }},
        {"an input queued", [](ScriptedDialogs &d) { d.expectInput(QStringLiteral("确信"), QStringLiteral("1")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedScriptedDialogs dialogs;
        c.queue(*dialogs);
        // Starts as true, so that false shows the Esc answer came back and not the Yes that some
        // cases had queued.
        bool yes = true;
        // The mismatched entry must also leave the queue here: a leftover answer is reported when
        // the layer goes out of scope, and that report would lie outside this macro and fail the
        // test.
        EXPECT_NONFATAL_FAILURE(yes = ui::askYesNo(nullptr, QStringLiteral("您确信要删除吗？")),
                                "您确信要删除吗？");
        EXPECT_FALSE(yes);
    }
}

TEST(ScriptedDialogs, UnexpectedInputWindowAndFileFailWithoutBlocking)
{
    ScopedScriptedDialogs dialogs;

    // A preset text, to show that a refused input leaves the caller's string alone.
    QString text = QStringLiteral("原值");
    bool ok = true;
    EXPECT_NONFATAL_FAILURE(
        ok = ui::dialogs().inputText(nullptr, QStringLiteral("提示"), QStringLiteral("请输入密码"), true, text),
        "请输入密码");
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, QStringLiteral("原值"));

    // Running it for real would wait for a user forever.
    QDialog window;
    // The name is what the failure report has to contain, so it is set before the window is run.
    window.setObjectName(QStringLiteral("TFormZT_Backup"));
    // -1 is neither Accepted nor Rejected, so the check sees a code that was really returned.
    int code = -1;
    EXPECT_NONFATAL_FAILURE(code = ui::dialogs().runModal(window), "TFormZT_Backup");
    EXPECT_EQ(code, QDialog::Rejected);

    QString file = QStringLiteral("x");
    // Nothing is queued, so the chooser must report its title and replace the preset "x" by the
    // empty name that means cancelled.
    EXPECT_NONFATAL_FAILURE(file = ui::dialogs().chooseFile(nullptr, true, QStringLiteral("导出"),
                                                            {}, {}, {}),
                            "导出");
    EXPECT_TRUE(file.isEmpty());
}

TEST(ScriptedDialogs, AnswersInQueueOrderAcrossKinds)
{
    // One queue serves all kinds of dialogs, so the calls below must come in this order. The entry
    // of the modal window has to leave the queue before its handler runs, because the question
    // asked inside the handler takes the entry behind it.
    ScopedScriptedDialogs dialogs;
    dialogs->expectInput(QStringLiteral("密码"), QStringLiteral("123"))
        .expectModal(QStringLiteral("TFormSetupPosCS"),
                     [](QDialog &w) {
                         // The result of findChild is used unchecked: the edit must exist and
                         // carry this name before the window is run.
                         w.findChild<QLineEdit *>(QStringLiteral("Edit_DH"))->setText(QStringLiteral("01"));
                         // A box the window shows while being answered takes the next answer.
                         EXPECT_TRUE(ui::askYesNo(&w, QStringLiteral("保存设置吗？")));
                         // The handler's value becomes the return value of runModal and the
                         // window's own result.
                         return int(QDialog::Accepted);
                     })
        .expectMessage(QStringLiteral("保存设置"), Button::Yes)
        .expectInputCancelled(QStringLiteral("数量"))
        .expectFile(QStringLiteral("/tmp/导出.xlsx"))
        .expectFolder(QStringLiteral("/tmp/备份"), QStringLiteral("/srv/backup"))
        .expectFolder({});

    QString text;
    // The queued "密码" is only a part of this prompt, which is enough for a match.
    EXPECT_TRUE(ui::dialogs().inputText(nullptr, {}, QStringLiteral("请输入密码"), true, text));
    EXPECT_EQ(text, QStringLiteral("123"));

    QDialog window;
    window.setObjectName(QStringLiteral("TFormSetupPosCS"));
    auto *edit = new QLineEdit(&window);
    edit->setObjectName(QStringLiteral("Edit_DH"));
    EXPECT_EQ(ui::dialogs().runModal(window), QDialog::Accepted);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(edit->text(), QStringLiteral("01"));
    // The scripted layer answers the window without leaving it open.
    EXPECT_FALSE(window.isVisible());

    // The cancelled input must return false and keep this 5.
    text = QStringLiteral("5");
    EXPECT_FALSE(ui::dialogs().inputText(nullptr, {}, QStringLiteral("请输入数量"), false, text));
    EXPECT_EQ(text, QStringLiteral("5"));

    EXPECT_EQ(ui::dialogs().chooseFile(nullptr, true, {}, {}, {}, {}), QStringLiteral("/tmp/导出.xlsx"));
    // The second argument of the queued folder is the start folder the chooser must be given. The
    // last entry names none, so the call after this one may start anywhere.
    EXPECT_EQ(ui::dialogs().chooseFolder(nullptr, {}, QStringLiteral("/srv/backup")), QStringLiteral("/tmp/备份"));
    EXPECT_TRUE(ui::dialogs().chooseFolder(nullptr, {}, QStringLiteral("/any")).isEmpty()); // cancelled
}

TEST(ScriptedDialogs, FolderChooserStartingElsewhereFailsTheTest)
{
    ScopedScriptedDialogs dialogs;
    // The chooser is expected to start at /srv/backup but is opened at /home, so the queued answer
    // is withheld and the result is empty.
    dialogs->expectFolder(QStringLiteral("/tmp"), QStringLiteral("/srv/backup"));
    QString folder = QStringLiteral("x");
    EXPECT_NONFATAL_FAILURE(folder = ui::dialogs().chooseFolder(nullptr, QStringLiteral("选择备份文件存放位置"),
                                                                QStringLiteral("/home")),
                            "选择备份文件存放位置");
    EXPECT_TRUE(folder.isEmpty());
    // A folder chooser where a file chooser was expected fails too.
    dialogs->expectFile(QStringLiteral("/tmp/a.bak"));
    // The report names the kind of dialog that was queued. This also relies on the failed call
    // above having used up its entry, or that one would be met here again.
    EXPECT_NONFATAL_FAILURE(folder = ui::dialogs().chooseFolder(nullptr, QStringLiteral("选择"), {}), "a file dialog");
    EXPECT_TRUE(folder.isEmpty());
}

TEST(ScriptedDialogs, ScopeRestoresThePreviousLayerAndReportsUnusedAnswers)
{
    // Only the address is kept for comparison; the layer stays owned by whoever installed it.
    ui::Dialogs *before = &ui::dialogs();
    {
        ScopedScriptedDialogs outer;
        EXPECT_EQ(&ui::dialogs(), &*outer);
        {
            // Scopes nest: the end of the inner one brings back the outer layer, not the Qt one.
            ScopedScriptedDialogs inner;
            EXPECT_EQ(&ui::dialogs(), &*inner);
        }
        EXPECT_EQ(&ui::dialogs(), &*outer);
    }
    EXPECT_EQ(&ui::dialogs(), before);

    // The whole scope sits inside the macro because the unused answer is reported when the scoped
    // object is destroyed, at the closing brace.
    EXPECT_NONFATAL_FAILURE(
        {
            ScopedScriptedDialogs dialogs;
            dialogs->expectMessage(QStringLiteral("从未出现"), Button::Ok);
        },
        "从未出现");
    EXPECT_EQ(&ui::dialogs(), before);
}

// ---- Windows-style file filters ------------------------------------------

TEST(FileFilter, WindowsPairsBecomeQtFilters)
{
    // A filter is read as pairs of description and patterns. A pattern in brackets at the end of
    // the description is dropped and rebuilt from the second half, with spaces for semicolons:
    // "文本(*.txt)|*.txt;*.csv" becomes "文本 (*.txt *.csv)". An empty description is replaced by the
    // pattern, and a text without a bar passes unchanged.
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("Text (*.x)|*.x"), QStringLiteral("Text (*.x)")},
        {QStringLiteral("Excel文件(*.xls)|*.xls|所有文件(*.*)|*.*"),
         QStringLiteral("Excel文件 (*.xls);;所有文件 (*.*)")},
        // The patterns after '|' are what counts, whatever the description shows.
        {QStringLiteral("表格|*.xls;*.xlsx"), QStringLiteral("表格 (*.xls *.xlsx)")},
        {QStringLiteral("文本(*.txt)|*.txt;*.csv"), QStringLiteral("文本 (*.txt *.csv)")},
        {QStringLiteral("|*.ini"), QStringLiteral("*.ini (*.ini)")},
        {QStringLiteral("Text (*.txt);;All (*)"), QStringLiteral("Text (*.txt);;All (*)")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ui::qtFileFilter(c.in), c.out) << c.in.toStdString();
}

// ---- the Qt layer, headless ----------------------------------------------

// Acts on the modal window once the event loop of its exec() runs; whatever
// happens, the window does not stay open.
void whenModalShown(std::function<void(QWidget &)> act)
{
    // A zero timer fires when an event loop next runs, which here is the one inside the blocking
    // dialog call. So this function must be called before the dialog is opened. The action is
    // copied into the timer, but the test's locals it refers to must live until the dialog has
    // returned.
    QTimer::singleShot(0, qApp, [act] {
        // A guarded pointer, since the action may close the window and have it destroyed before
        // the check below.
        QPointer<QWidget> w = QApplication::activeModalWidget();
        if (!w) {
            ADD_FAILURE() << "no modal window is open";
            // Some dialog may still be blocking the test without being the active modal window;
            // rejecting the visible ones lets the call return, so the test fails instead of
            // hanging.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible())
                    d->reject();
            return;
        }
        act(*w);
        // Reached also when an ASSERT inside the action returned early: that leaves only the
        // action, not the test, and the box would stay open.
        if (w && w->isVisible()) {
            ADD_FAILURE() << "the modal window is still open";
            if (auto *d = qobject_cast<QDialog *>(w.data()))
                d->reject();
        }
    });
}

// Default clicks whatever button the box made its default, Yes looks the button up by its label,
// Escape sends the key.
enum class Press { Default, Yes, Escape };

TEST(QtDialogs, MessageBoxShowsTheButtonsAndDefaultAndReturnsThePressedOne)
{
    const QString yes = QStringLiteral("是(&Y)"), no = QStringLiteral("否(&N)"),
                  ok = QStringLiteral("确定"), cancel = QStringLiteral("取消");
    // Esc is tried with Yes or OK as the default, where its answer differs from the default one.
    // The two cases with Yes/No and default No show that the pressed button decides, not the
    // default.
    const struct {
        Buttons buttons;
        Button defaultButton;
        Press press;
        QStringList texts;
        QString defaultText;
        Button expected;
    } cases[] = {
        {Buttons::YesNo, Button::No, Press::Default, {yes, no}, no, Button::No},
        {Buttons::YesNo, Button::No, Press::Yes, {yes, no}, no, Button::Yes},
        {Buttons::YesNo, Button::Yes, Press::Default, {yes, no}, yes, Button::Yes},
        {Buttons::YesNo, Button::Yes, Press::Escape, {yes, no}, yes, Button::No},
        {Buttons::YesNoCancel, Button::No, Press::Default, {yes, no, cancel}, no, Button::No},
        {Buttons::YesNoCancel, Button::Yes, Press::Escape, {yes, no, cancel}, yes, Button::Cancel},
        {Buttons::OkCancel, Button::Ok, Press::Escape, {ok, cancel}, ok, Button::Cancel},
        {Buttons::Ok, Button::Ok, Press::Default, {ok}, ok, Button::Ok},
    };
    // Called directly and not installed with setDialogs, so the layer in use is left as it was.
    const auto qt = ui::makeQtDialogs();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.buttons) + " default " + testing::PrintToString(c.defaultButton));
        // The references to the case and the labels stay valid because message() below returns
        // only after this has run.
        whenModalShown([&](QWidget &w) {
            auto *box = qobject_cast<QMessageBox *>(&w);
            ASSERT_NE(box, nullptr) << "not a message box: " << w.metaObject()->className();
            EXPECT_EQ(box->windowTitle(), QStringLiteral("提示："));
            EXPECT_EQ(box->text(), QStringLiteral("您确信要删除吗？"));
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            QStringList texts;
            for (QAbstractButton *b : box->buttons())
                texts << b->text();
            // Both lists are sorted because the order of buttons in a message box depends on the
            // platform's layout.
            texts.sort();
            QStringList expectedTexts = c.texts;
            expectedTexts.sort();
            EXPECT_EQ(texts, expectedTexts);
            QPushButton *def = box->defaultButton();
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(def->text(), c.defaultText);
            EXPECT_TRUE(def->isDefault());
            switch (c.press) {
            case Press::Default:
                def->click();
                break;
            case Press::Yes:
                for (QAbstractButton *b : box->buttons())
                    if (b->text() == yes)
                        b->click();
                break;
            case Press::Escape: {
                // The key goes straight to the box, so the test does not depend on which window
                // has the keyboard focus.
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &esc);
                break;
            }
            }
        });
        const Button got = qt->message(nullptr, {QStringLiteral("您确信要删除吗？"), QStringLiteral("提示："),
                                                 Icon::Warning, c.buttons, c.defaultButton});
        EXPECT_EQ(got, c.expected);
    }
}

// A window made on the stack with a child window as its parent, run through
// the Qt layer while that child window is closed, or freed later, from
// inside the window's own loop (a screen reader can press the child's close
// button past the modality): the window ends as if Esc was pressed, the
// child goes only after it, and nothing is freed twice.
TEST(QtDialogs, AWindowOnTheStackOutlivesTheChildWindowClosedUnderIt)
{
    const auto qt = ui::makeQtDialogs();
    // runModal is reached through dialogs(), so a Qt layer is installed for this test and the
    // former one put back at the end. The separate one above serves the message box case.
    std::unique_ptr<ui::Dialogs> previous = ui::setDialogs(ui::makeQtDialogs());
    // "close" frees the child through its delete-on-close attribute, "deleteLater" asks for a
    // deferred free without closing, and "message" closes the child under a message box instead of
    // a window on the stack.
    for (const char *how : {"close", "deleteLater", "message"}) {
        SCOPED_TRACE(how);
        QWidget main;
        // Becomes null when the child is destroyed, which is how the checks below see whether it
        // is still there.
        QPointer<QWidget> child = new QWidget(&main);
        child->setAttribute(Qt::WA_DeleteOnClose);
        main.show();
        bool childAliveAfter = false;
        // After the close or the free is asked for, the pending deferred deletes are delivered by
        // hand while the modal window is still running. A child that was not held back would be
        // destroyed at this point and take the window on the stack, its own child object, with it.
        whenModalShown([&](QWidget &) {
            if (QLatin1String(how) == QLatin1String("deleteLater"))
                child->deleteLater();
            else
                child->close();
            // What the window's own loop does next.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        if (QLatin1String(how) == QLatin1String("message")) {
            // The default is Yes, so the answer No shows that the box was ended as by Esc.
            EXPECT_EQ(qt->message(child, {QStringLiteral("您确信要退出吗？"), QStringLiteral("提示"), Icon::Question,
                                          Buttons::YesNo, Button::Yes}),
                      Button::No);
        } else {
            // Lives only to the end of this block, so it is gone before the child is released
            // further down.
            QDialog onStack(child);
            EXPECT_EQ(ui::dialogs().runModal(onStack), int(QDialog::Rejected));
        }
        childAliveAfter = !child.isNull();
        EXPECT_TRUE(childAliveAfter) << "the child waits for the window on the stack";
        // Lets the postponed close be asked again. The deferred deletes need the extra call after
        // it, because processEvents does not deliver them when no event loop is running.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(child.isNull()) << "and goes afterwards";
    }
    ui::setDialogs(std::move(previous));
}

// A window larger than its screen (a print preview asks for 900×1000) is
// sized into the screen's free area before it shows; a small one keeps its
// size, and none goes below its own minimum.
TEST(QtDialogs, WindowsLargerThanTheScreenAreSizedIntoIt)
{
    QDialog large;
    large.resize(2000, 1000);
    ui::keepOnScreen(large);
    // The limits are read from the screen itself, so the test holds for whatever size the platform
    // plugin gives it.
    const QRect area = large.screen()->availableGeometry();
    EXPECT_LE(large.width(), area.width());
    // The height of a widget leaves out its frame, so the test asks for 40 pixels to spare.
    EXPECT_LE(large.height() + 40, area.height()) << "room for the title bar";
    QDialog small;
    small.resize(200, 100);
    ui::keepOnScreen(small);
    EXPECT_EQ(small.size(), QSize(200, 100));
    QDialog fixed;
    // The minimum is 100 pixels higher than the free area. The minimum wins, even though the
    // window then cannot fit.
    fixed.setMinimumSize(300, area.height() + 100);
    fixed.resize(300, area.height() + 100);
    ui::keepOnScreen(fixed);
    EXPECT_EQ(fixed.height(), area.height() + 100);
}

TEST(QtDialogs, InputBoxMasksAndReturnsTheTypedText)
{
    const auto qt = ui::makeQtDialogs();
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        whenModalShown([&](QWidget &w) {
            auto *input = qobject_cast<QInputDialog *>(&w);
            ASSERT_NE(input, nullptr) << w.metaObject()->className();
            EXPECT_EQ(input->windowTitle(), QStringLiteral("屏幕锁定"));
            EXPECT_EQ(input->labelText(), QStringLiteral("请输入登录密码"));
            EXPECT_EQ(input->textEchoMode(), QLineEdit::Password);
            // The caller's string is also the text the box starts with.
            EXPECT_EQ(input->textValue(), QStringLiteral("旧"));
            // Changed before accepting and before cancelling alike, so the second round proves
            // that a cancelled box drops what was typed.
            input->setTextValue(QStringLiteral("secret"));
            accept ? input->accept() : input->reject();
        });
        // Set anew in each round, since the accepted one overwrites it.
        QString text = QStringLiteral("旧");
        EXPECT_EQ(qt->inputText(nullptr, QStringLiteral("屏幕锁定"), QStringLiteral("请输入登录密码"),
                                true, text),
                  accept);
        EXPECT_EQ(text, accept ? QStringLiteral("secret") : QStringLiteral("旧"));
    }
}

TEST(QtDialogs, SaveDialogGetsTheConvertedFilterAndTheProposedName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto qt = ui::makeQtDialogs();
    whenModalShown([&](QWidget &w) {
        auto *chooser = qobject_cast<QFileDialog *>(&w);
        ASSERT_NE(chooser, nullptr) << w.metaObject()->className();
        // The Windows pairs passed below must arrive converted, as two separate filters in Qt's
        // form.
        EXPECT_EQ(chooser->nameFilters(),
                  QStringList({QStringLiteral("Excel文件 (*.xlsx)"), QStringLiteral("所有文件 (*.*)")}));
        EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptSave);
        // The proposed name is already selected when the dialog opens, joined to the start folder.
        const QStringList selected = chooser->selectedFiles();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.front(), folder.filePath(QStringLiteral("商品.xlsx")));
        // accept is virtual, so the call through the base class still runs the file dialog's own
        // version.
        static_cast<QDialog *>(chooser)->accept(); // protected in QFileDialog
    });
    EXPECT_EQ(qt->chooseFile(nullptr, true, QStringLiteral("导出"), folder.path(),
                             QStringLiteral("Excel文件(*.xlsx)|*.xlsx|所有文件(*.*)|*.*"),
                             QStringLiteral("商品.xlsx")),
              folder.filePath(QStringLiteral("商品.xlsx")));
}

TEST(QtDialogs, FolderDialogStartsAtTheFolderAndReturnsTheOneChosen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The subfolder is really made, because the dialog picks existing folders.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("备份")));
    const QString chosen = QDir(folder.path()).filePath(QStringLiteral("备份"));
    const auto qt = ui::makeQtDialogs();
    for (const bool accept : {true, false}) {
        whenModalShown([&](QWidget &w) {
            auto *chooser = qobject_cast<QFileDialog *>(&w);
            ASSERT_NE(chooser, nullptr) << w.metaObject()->className();
            EXPECT_EQ(chooser->windowTitle(), QStringLiteral("选择备份文件存放位置"));
            EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
            // Canonical paths are compared because the temporary folder may be reached through a
            // symbolic link, and the two spellings would then differ.
            EXPECT_EQ(QDir(chooser->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
            // The other folder is entered in both rounds, so the empty result of the second shows
            // that cancelling discards it.
            chooser->setDirectory(chosen);
            accept ? static_cast<QDialog *>(chooser)->accept() : chooser->reject();
        });
        const QString got = qt->chooseFolder(nullptr, QStringLiteral("选择备份文件存放位置"), folder.path());
        if (accept)
            EXPECT_EQ(QDir(got).canonicalPath(), QDir(chosen).canonicalPath());
        else
            EXPECT_TRUE(got.isEmpty());
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Needed before the application object is made, which reads the variable to choose its
    // platform plugin. A value set from outside is kept, so the tests can also run on a real
    // screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets need an application object, so it is made before the tests run and outlives them
    // all. It takes its own options out of the arguments, and GoogleTest reads what is left.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Drives the shell's windows and the routines behind them without a user: slots and buttons are
 * called directly, and the results are read back from grids, the database, preview text and
 * exported workbooks. ScopedScriptedDialogs answers message boxes, file choosers and modal
 * windows, so an answer has to be queued before the call that opens the box; verifyAllConsumed
 * then checks that none was left over. The parameterised tests take db(), dm, home and set from
 * the shared fixture and receive the database kind as their parameter. Several of them empty a
 * table first, because their counts depend on knowing every row.
 */
#include "ShellFixture.h"
#include "core/HotKeyDefForm.h"
#include "core/NavigatorForm.h"
#include "core/SetupQXForm.h"
#include "core/MainMenu.h"
#include "core/ShellForms.h"
#include "core/SystemLogForm.h"
#include "core/UserManagerForm.h"
#include "platform/db/Dataset.h"
#include "platform/report/PreviewWindow.h"
#include "testing/WorkbookReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTextBrowser>

// A link is turned into a number first and into a menu command second. Two numbers may lead to the
// same command, as 1203 and 4102 do. A link without four digits gives 0, and 0 or an unknown
// number gives an empty command.
TEST(Navigator, LinkCodesRunTheirMenuCommands)
{
    EXPECT_EQ(core::navigatorCommand(core::navigatorCode(QStringLiteral("ShowForm2102"))), QStringLiteral("XS_XSD"));
    EXPECT_EQ(core::navigatorCommand(1203), QStringLiteral("JS_FKD"));
    EXPECT_EQ(core::navigatorCommand(4102), QStringLiteral("JS_FKD"));
    EXPECT_EQ(core::navigatorCommand(2203), core::navigatorCommand(4101));
    EXPECT_EQ(core::navigatorCode(QStringLiteral("ShowForm21")), 0);
    EXPECT_EQ(core::navigatorCommand(0), QString());
    EXPECT_EQ(core::navigatorCommand(1234), QString());
}

// The check runs both ways: each numbered link on a page must have a command, and each number with
// a command must be on some page and in the main menu. Adding a code in one place only makes this
// test fail.
TEST(Navigator, ThePagesCarryEveryCodeAndOnlyMenuCommands)
{
    rtest::TempHome home;
    core::ExtractNavigatorPages(home.file(QStringLiteral("Navigator")));
    static const QRegularExpression link(QStringLiteral("ShowForm(\\d{4})"));
    QSet<int> onPages;
    QDir pages(home.file(QStringLiteral("Navigator")));
    ASSERT_TRUE(pages.exists(QStringLiteral("index.htm")));
    for (const QString &f : pages.entryList({QStringLiteral("*.htm")})) {
        QFile file(pages.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        // Pages are shown in a text browser that neither lays out frames nor runs scripts, so
        // anything placed in them would not appear.
        EXPECT_FALSE(html.contains(QLatin1String("<frame"), Qt::CaseInsensitive)) << f.toStdString();
        EXPECT_FALSE(html.contains(QLatin1String("<script"), Qt::CaseInsensitive)) << f.toStdString();
        for (auto it = link.globalMatch(html); it.hasNext();) {
            // The pattern guarantees four digits, so the conversion cannot fail.
            const int code = it.next().captured(1).toInt();
            EXPECT_FALSE(core::navigatorCommand(code).isEmpty()) << code;
            onPages.insert(code);
        }
    }
    // The numbers are tried one after another, with an empty command meaning unused. This finds
    // codes that have a command but were left out of the pages, which the loop above cannot see.
    for (int code = 1000; code < 9999; ++code) {
        const QString command = core::navigatorCommand(code);
        if (command.isEmpty())
            continue;
        EXPECT_TRUE(onPages.contains(code)) << code;
        EXPECT_NE(core::findMenuItem(command), nullptr) << command.toStdString();
    }
}

// Gives these tests a suite of their own, which the macro at the end of the file instantiates for
// the database kinds.
class ShellWindowsTest : public ShellTest {};

TEST_P(ShellWindowsTest, NavigatorLinksRunCommandsAndPagesGetTheSmsLink)
{
    core::ExtractNavigatorPages(home.file(QStringLiteral("Navigator")));
    QStringList ran;
    // The callback only records the command, so no other window opens. The list is declared before
    // the window and therefore outlives the reference held by the lambda.
    TFormNavigator nav([&](const QString &code) { ran << code; });
    EXPECT_TRUE(nav.browser()->toHtml().contains(QStringLiteral("短信群发")));
    const QString start = nav.currentPage();
    // Three links but only two commands. ShowForm21 is the message-sending link, handled apart
    // from the numbered codes, for which navigatorCode gives 0. ShowForm9999 has no command and is
    // ignored. None of them may change the page.
    nav.WebBrowser1BeforeNavigate2(QUrl(QStringLiteral("ShowForm2102")));
    nav.WebBrowser1BeforeNavigate2(QUrl(QStringLiteral("ShowForm21")));
    nav.WebBrowser1BeforeNavigate2(QUrl(QStringLiteral("ShowForm9999")));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("XS_XSD"), QStringLiteral("FZ_SendSMS")}));
    EXPECT_EQ(nav.currentPage(), start);
    // A link to a page is followed inside the window and runs no command. The message-sending link
    // must be on this page too, not just on the first one.
    nav.WebBrowser1BeforeNavigate2(QUrl(QStringLiteral("zwgl.htm")));
    EXPECT_TRUE(nav.currentPage().endsWith(QLatin1String("zwgl.htm")));
    EXPECT_TRUE(nav.browser()->toPlainText().contains(QStringLiteral("科目余额表")));
    EXPECT_TRUE(nav.browser()->toHtml().contains(QStringLiteral("短信群发")));
}

// The code is matched from its start, the other fields anywhere in their text: 00 finds 0012 but
// 12 does not. Letter case is ignored, so shop finds SHOP-PC. Searching all fields keeps the
// prefix rule for the code, and an empty text matches each row.
TEST(SystemLogFilter, FieldsMatchAsTheListShowsThem)
{
    const core::LogRow row{QStringLiteral("0012"), QStringLiteral("张三"), QStringLiteral("进入系统(后台)"), QStringLiteral("SHOP-PC"),
                           QStringLiteral("192.168.1.77")};
    struct Case {
        core::LogField field;
        const char *text;
        bool match;
    };
    const Case cases[] = {
        {core::LogField::Code, "00", true},      {core::LogField::Code, "12", false},
        {core::LogField::Name, "三", true},      {core::LogField::Content, "后台", true},
        {core::LogField::Computer, "shop", true}, {core::LogField::Address, "1.77", true},
        {core::LogField::All, "1.77", true},     {core::LogField::All, "12", false},
        {core::LogField::All, "", true},         {core::LogField::Name, "李", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::logRowMatches(row, c.field, QString::fromUtf8(c.text)), c.match) << int(c.field) << c.text;
}

TEST_P(ShellWindowsTest, LogViewerShowsWholeDaysAndClears)
{
    db().exec(QStringLiteral("delete from GG_LOG"));
    // The rows sit one second either side of both ends of 1 January 2024. A query for that single
    // day must return 02 and 03 and leave out 01 and 04, so the end date counts up to its last
    // second.
    const QVariantList rows[] = {
        {QStringLiteral("01"), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59))},
        {QStringLiteral("02"), QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0))},
        {QStringLiteral("03"), QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59))},
        {QStringLiteral("04"), QDateTime(QDate(2024, 1, 2), QTime(0, 0, 0))},
    };
    for (const QVariantList &r : rows)
        db().exec(QStringLiteral("insert into GG_LOG(BM,MC,LOGIN_TIME,CONTENT,COMPUTER_NAME,COMPUTER_IP) values(?,'甲',?,'进入系统(后台)','PC','1.2.3.4')"),
                  {r[0], db().toDb(r[1])});
    ScopedScriptedDialogs boxes;
    TFormSystemLog w;
    // Nothing is listed until the query button is pressed; opening the window reads no rows.
    EXPECT_EQ(w.grid()->model()->rowCount(), 0);
    w.fromDate()->setDate(QDate(2024, 1, 1));
    w.toDate()->setDate(QDate(2024, 1, 1));
    w.btHZClick();
    ASSERT_EQ(w.grid()->model()->rowCount(), 2);
    EXPECT_EQ(w.grid()->model()->index(0, 0).data().toString(), QStringLiteral("03")); // newest first
    EXPECT_EQ(w.grid()->model()->index(0, 2).data().toString(), QStringLiteral("2024-01-01 23:59:59"));
    w.filterField()->setCurrentIndex(int(core::LogField::Code));
    w.filterText()->setText(QStringLiteral("02"));
    EXPECT_EQ(w.grid()->model()->rowCount(), 1);
    // The old text would be meaningless for another field, so it is cleared and both rows of the
    // day come back.
    w.filterField()->setCurrentIndex(int(core::LogField::All)); // another field clears the text
    EXPECT_EQ(w.filterText()->text(), QString());
    EXPECT_EQ(w.grid()->model()->rowCount(), 2);

    // Each click asks once. The two expectations name different parts of that one question, first
    // answered No and then Yes.
    boxes->expectMessage(QStringLiteral("您确信要清空日志吗?"), ui::Button::No);
    w.btClearClick();
    // All four rows are still there after No, the two outside the chosen day included.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_LOG")).toInt(), 4);
    boxes->expectMessage(QStringLiteral("日志被清空后将不能再恢复！"), ui::Button::Yes);
    w.btClearClick();
    EXPECT_EQ(w.grid()->model()->rowCount(), 0);
    dm->WriteLog(QStringLiteral("进入系统(后台)"));
    // The new entry is looked up by the server date held in the login data, since the clock of the
    // machine running the test may show another day.
    w.fromDate()->setDate(dm->Login.ServerDate);
    w.toDate()->setDate(dm->Login.ServerDate);
    w.btHZClick();
    EXPECT_EQ(w.grid()->model()->rowCount(), 1);
    boxes->verifyAllConsumed();
}

namespace {

// Presses the window's button; the preview it opens hands back its text.
QString printedText(ScriptedDialogs &boxes, QWidget &w)
{
    QString text;
    // The handler has to be registered before the click, because the click does not return until
    // the preview is closed. It runs while the window is open, which is the only time the rendered
    // pages can be read, and its return value ends the dialog.
    boxes.expectModal(QStringLiteral("TFormReportPreview"), [&](QDialog &d) {
        // The cast relies on the preview window being the class registered under that name. A
        // newline after each page keeps the last text of one page from running into the first of
        // the next.
        for (const report::RenderedPage &p : static_cast<report::PreviewWindow &>(d).document().pages)
            text += p.text() + QLatin1Char('\n');
        return 0;
    });
    w.findChild<QPushButton *>(QStringLiteral("btPrint"))->click();
    return text;
}

// Presses 导出[&O] and answers the file chooser; the rows another reader finds.
std::vector<QStringList> exportedRows(ScriptedDialogs &boxes, QWidget &w, const QString &file)
{
    // The file name is queued first because the export asks for it during the click.
    boxes.expectFile(file);
    w.findChild<QPushButton *>(QStringLiteral("btExport"))->click();
    std::vector<QStringList> rows;
    EXPECT_TRUE(QFile::exists(file));
    // Without a reader on this machine only the existence of the file is checked and an empty list
    // is returned. Callers must therefore test for empty rows before they index them.
    if (!rtest::workbookReaderPresent())
        return rows;
    const rtest::WorkbookRead read = rtest::readWorkbook(file);
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    for (const auto &r : read.rows) {
        QStringList cells;
        for (const rtest::WorkbookCell &c : r)
            cells << c.value;
        rows.push_back(cells);
    }
    return rows;
}

} // namespace

// The log viewer, the hot-key window and the rights-group list print their
// rows as shown (the log's filter applies) and export them to a workbook.
TEST_P(ShellWindowsTest, LogHotKeyAndRightsGroupWindowsPrintAndExport)
{
    QTemporaryDir dir;
    db().exec(QStringLiteral("delete from GG_LOG"));
    // Both entries share one time, so only the code tells them apart when the filter is checked
    // later.
    for (const char *code : {"01", "02"})
        db().exec(QStringLiteral("insert into GG_LOG(BM,MC,LOGIN_TIME,CONTENT,COMPUTER_NAME,COMPUTER_IP) values(?,'甲',?,'进入系统(后台)','PC','1.2.3.4')"),
                  {QString::fromLatin1(code), db().toDb(QDateTime(QDate(2024, 1, 1), QTime(9, 30, 0)))});
    ScopedScriptedDialogs boxes;
    const QString day = dm->Login.ServerDate.toString(QStringLiteral("yyyyMMdd"));
    {
        TFormSystemLog w;
        // No preview is queued for this click, so the button has to do nothing while the list is
        // empty.
        w.findChild<QPushButton *>(QStringLiteral("btPrint"))->click(); // nothing listed yet: nothing printed
        w.fromDate()->setDate(QDate(2024, 1, 1));
        w.toDate()->setDate(QDate(2024, 1, 1));
        w.btHZClick();
        {
            auto *grid = w.findChild<QTableView *>(QStringLiteral("DBGridEh1"));
            const QModelIndex at = grid->model()->index(0, 2);
            // The time column must be wide enough for a full date and time in the grid's own font;
            // a cut-off value would also be easy to misread.
            EXPECT_GE(grid->columnWidth(2), grid->fontMetrics().horizontalAdvance(at.data().toString()))
                << at.data().toString().toStdString();
        }
        w.filterField()->setCurrentIndex(int(core::LogField::Code));
        w.filterText()->setText(QStringLiteral("02"));
        const QString text = printedText(*boxes, w);
        EXPECT_TRUE(text.contains(QStringLiteral("系统日志-") + day));
        EXPECT_TRUE(text.contains(QStringLiteral("日期范围:2024-01-01至2024-01-01")));
        // A grouped heading is printed with the group above its columns. In the workbook the same
        // group is joined to each column name with a bar, as in 员工|编码.
        EXPECT_TRUE(text.contains(QStringLiteral("员工\n编码\n名称\n登录时间"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("2024-01-01 09:30:00")));
        EXPECT_TRUE(text.contains(QStringLiteral("02\n")));
        // The name is part of the search because 01 alone also occurs in the printed dates.
        EXPECT_FALSE(text.contains(QStringLiteral("01\n甲")));
        EXPECT_TRUE(text.contains(QStringLiteral("制表日期：")));
        const auto rows = exportedRows(*boxes, w, dir.filePath(QStringLiteral("log.xlsx")));
        if (!rows.empty()) {
            // A title row, a heading row and the single entry that passed the filter.
            ASSERT_EQ(rows.size(), 3u);
            EXPECT_EQ(rows[0].value(0), QStringLiteral("系统日志-") + day);
            EXPECT_EQ(rows[1], (QStringList{QStringLiteral("员工|编码"), QStringLiteral("员工|名称"), QStringLiteral("登录时间"),
                                            QStringLiteral("操作内容"), QStringLiteral("计算机名称"), QStringLiteral("计算机IP")}));
            EXPECT_EQ(rows[2], (QStringList{QStringLiteral("02"), QStringLiteral("甲"), QStringLiteral("2024-01-01 09:30:00"),
                                            QStringLiteral("进入系统(后台)"), QStringLiteral("PC"), QStringLiteral("1.2.3.4")}));
        }
    }
    {
        TFormHotKeyDef w(QStringLiteral("XSD"));
        const QString text = printedText(*boxes, w);
        EXPECT_TRUE(text.startsWith(QStringLiteral("热键(快捷键)定义\n序号\n命令\nCtrl\nAlt\nShift\n其它\n热键")))
            << text.left(80).toStdString();
        const auto rows = exportedRows(*boxes, w, dir.filePath(QStringLiteral("keys.xlsx")));
        if (!rows.empty()) {
            // Title and headings come before the data, so row r of the window is row r + 2 of the
            // workbook.
            ASSERT_EQ(int(rows.size()), w.rows().rowCount() + 2);
            int f9 = -1;
            for (int r = 0; r < w.rows().rowCount(); ++r)
                if (w.rows().value(r, QStringLiteral("KEY_LIST")).toString() == QLatin1String("F9"))
                    f9 = r;
            // If no F9 row were found, -1 + 2 would silently point at the heading row, so the
            // search result is asserted first.
            ASSERT_GE(f9, 0);
            EXPECT_EQ(rows[size_t(f9 + 2)].value(5), QStringLiteral("F9")) << "the key by its name";
            // Column 2 is the Ctrl column. It must be empty, since the row was chosen for having
            // F9 alone as its key.
            EXPECT_EQ(rows[size_t(f9 + 2)].value(2), QString());
        }
    }
    {
        db().exec(QStringLiteral("delete from BM_QXZ"));
        // One group is enabled and one is not. The flag T has to come out as a tick and F as an
        // empty cell, in print and in the workbook alike.
        db().exec(QStringLiteral("insert into BM_QXZ(BM,MC,QY_FLAG) values('01','收银员','T'),('02','店长','F')"));
        TFormZL_QXZ w;
        const QString text = printedText(*boxes, w);
        EXPECT_TRUE(text.contains(QStringLiteral("权限组定义\n编码\n名称\n启用\n01\n收银员\n√\n02\n店长"))) << text.toStdString();
        const auto rows = exportedRows(*boxes, w, dir.filePath(QStringLiteral("groups.xlsx")));
        if (!rows.empty()) {
            ASSERT_EQ(rows.size(), 4u);
            EXPECT_EQ(rows[2], (QStringList{QStringLiteral("01"), QStringLiteral("收银员"), QStringLiteral("√")}));
            EXPECT_EQ(rows[3], (QStringList{QStringLiteral("02"), QStringLiteral("店长"), QString()}));
        }
        db().exec(QStringLiteral("delete from BM_QXZ"));
    }
    boxes->verifyAllConsumed();
}

// The text is read back in two ways, from the database and through a second window, so saving and
// loading are checked apart from each other.
TEST_P(ShellWindowsTest, NoticeTextIsSavedInOneUnit)
{
    ScopedScriptedDialogs boxes;
    {
        TFormMsg w;
        w.memo()->setPlainText(QStringLiteral("今日盘点，暂停营业。"));
        boxes->expectMessage(QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Button::Ok);
        w.btSaveClick();
        EXPECT_EQ(boxes->shown().back().icon, ui::Icon::Information);
    }
    EXPECT_EQ(core::readNotice(db()), QStringLiteral("今日盘点，暂停营业。"));
    TFormMsg again;
    EXPECT_EQ(again.memo()->toPlainText(), QStringLiteral("今日盘点，暂停营业。"));
    // Clearing empties the memo only; the stored notice stays until the save button is pressed.
    again.btClearClick();
    EXPECT_EQ(core::readNotice(db()), QStringLiteral("今日盘点，暂停营业。")); // cleared only in the window
    boxes->verifyAllConsumed();
}

// Cells are posted as soon as they are set: after the two setData calls the question is in the
// table, with no save step in between. Deleting the current row, which is the appended one, brings
// the count back to its starting value.
TEST_P(ShellWindowsTest, TipsArePostedRowByRow)
{
    ScopedScriptedDialogs boxes;
    const int before = db().scalar(QStringLiteral("select count(*) from GG_RJYL")).toInt();
    TFormRjyl w;
    ASSERT_EQ(w.rows().rowCount(), before);
    EXPECT_FALSE(w.answer()->toPlainText().isEmpty());
    w.Append();
    const int r = w.rows().rowCount() - 1;
    w.grid()->model()->setData(w.grid()->model()->index(r, 0), QStringLiteral("99"));
    w.grid()->model()->setData(w.grid()->model()->index(r, 1), QStringLiteral("新问题？"));
    EXPECT_EQ(db().scalar(QStringLiteral("select QUESTION from GG_RJYL where ID='99'")).toString(), QStringLiteral("新问题？"));
    w.DeleteCurrent();
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_RJYL")).toInt(), before);

    // The navigator moves the row the memo shows, and posts or cancels its edit.
    ASSERT_GE(before, 2);
    // Presses a navigator button by its object name and returns the row that is current
    // afterwards.
    const auto press = [&w](const char *name) { return pressNavigator(w, w.grid(), name); };
    EXPECT_EQ(press("navLast"), before - 1);
    EXPECT_EQ(w.answer()->toPlainText(), w.rows().value(before - 1, QStringLiteral("ANSWER")).toString());
    EXPECT_EQ(press("navPrior"), before - 2);
    EXPECT_EQ(press("navFirst"), 0);
    EXPECT_EQ(press("navNext"), 1);
    // The identifier and the answer are taken from row 1, where navNext has just landed, so the
    // edits below can be checked against the stored record.
    const QString id = w.rows().value(1, QStringLiteral("ID")).toString();
    const QString answer = w.rows().value(1, QStringLiteral("ANSWER")).toString();
    w.answer()->setPlainText(QStringLiteral("改过的回答"));
    // Cancel must restore the memo and leave the database as it was; the same edit followed by
    // navPost must reach the table.
    press("navCancel");
    EXPECT_EQ(w.answer()->toPlainText(), answer);
    EXPECT_EQ(db().scalar(QStringLiteral("select ANSWER from GG_RJYL where ID=?"), {id}).toString(), answer);
    w.answer()->setPlainText(QStringLiteral("改过的回答"));
    press("navPost");
    EXPECT_EQ(db().scalar(QStringLiteral("select ANSWER from GG_RJYL where ID=?"), {id}).toString(), QStringLiteral("改过的回答"));
    press("navEdit");
    EXPECT_NE(w.grid()->indexWidget(w.grid()->currentIndex()), nullptr) << "the cell's editor is open";
    boxes->verifyAllConsumed();
}

TEST_P(ShellWindowsTest, OperationGuideRemembersItsBox)
{
    {
        TFormOperationGuide g;
        EXPECT_TRUE(g.dontShowAgain()->isChecked()); // missing key: true
        EXPECT_EQ(g.pageCaption(), QStringLiteral("【1.打开软件(开始)】操作说明"));
        g.findChild<QPushButton *>(QStringLiteral("btStep9"))->click();
        EXPECT_EQ(g.currentStep(), 9);
        EXPECT_EQ(g.pageCaption(), QStringLiteral("【9.月末结转损益】操作说明"));
        // The box is ticked when nothing has been stored, so it is unticked here. Otherwise a
        // window that saved nothing would pass as well.
        g.dontShowAgain()->setChecked(false);
        g.accept();
    }
    // The default handed in is true, so a false result can only come from a value written by
    // accept.
    EXPECT_FALSE(dm->DefaultIni->readBool(QStringLiteral("Public"), QStringLiteral("ShowOperationGuide"), true));
    TFormOperationGuide again;
    EXPECT_FALSE(again.dontShowAgain()->isChecked());
    // Shown, every step button has the height it asks for (the two in the
    // accounting frame included) and lies inside the window.
    again.show();
    // Showing the window queues layout work. The events are processed first so that the sizes read
    // below are the final ones.
    QApplication::processEvents();
    for (int i = 1; i <= 10; ++i) {
        auto *b = again.findChild<QPushButton *>(QStringLiteral("btStep%1").arg(i));
        ASSERT_TRUE(b);
        EXPECT_GE(b->height(), b->sizeHint().height()) << i;
        // A button inside a frame has coordinates relative to that frame, so its corner is mapped
        // to the window before the two rectangles are compared.
        EXPECT_TRUE(again.rect().contains(QRect(b->mapTo(&again, QPoint(0, 0)), b->size()))) << i;
    }
}

// The last argument chooses the mode: 0 is a plain input, 1 hides the typed characters, 2 offers
// no cancel button.
TEST(InputQuery, ModesMaskOrDropCancel)
{
    TFormInputQuery plain(QStringLiteral("标题"), QStringLiteral("请输入："), QStringLiteral("abc"), 0);
    EXPECT_EQ(plain.text(), QStringLiteral("abc"));
    EXPECT_EQ(plain.edit()->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(plain.cancelButton()->isHidden());
    TFormInputQuery masked(QStringLiteral("标题"), QStringLiteral("密码："), QString(), 1);
    EXPECT_EQ(masked.edit()->echoMode(), QLineEdit::Password);
    TFormInputQuery okOnly(QStringLiteral("标题"), QStringLiteral("请输入："), QString(), 2);
    EXPECT_TRUE(okOnly.cancelButton()->isHidden());
}

// A login name becomes part of the SQL text, since a role name cannot be bound as a parameter.
// Hence an empty name, a leading digit, blanks and quotes are refused. The function returns the
// problem as text, and empty means the name is acceptable.
TEST(ServerLogins, NamesAndPasswords)
{
    EXPECT_TRUE(core::loginNameProblem(QStringLiteral("shop_md5")).isEmpty());
    for (const char *bad : {"", "1abc", "a b", "x\";drop", "o'neil"})
        EXPECT_FALSE(core::loginNameProblem(QString::fromLatin1(bad)).isEmpty()) << bad;
    // A name with md5 in lower case gets 32 upper-case hex digits in place of the typed password;
    // the same name with MD5 keeps the password as it is. Letter case in the login name therefore
    // decides which password the server expects.
    EXPECT_EQ(core::serverLoginPassword(QStringLiteral("shopmd5"), QStringLiteral("abc")), QStringLiteral("90DAD17FCFF9DC007EECF3757E79146E"));
    EXPECT_EQ(core::serverLoginPassword(QStringLiteral("shopMD5"), QStringLiteral("abc")), QStringLiteral("abc"));
}

TEST_P(ShellWindowsTest, ServerLoginsGetTableRightsAndNewPasswords)
{
    // SQLite has no login accounts, so the call has to throw there and the rest of the test
    // applies to the server database only.
    if (GetParam() == db::Kind::SQLite) {
        EXPECT_THROW(core::createServerLogin(db(), QStringLiteral("clerk"), QStringLiteral("x")), db::DbError);
        return;
    }
    // Roles belong to the whole PostgreSQL server and not to one database. The process number
    // keeps test runs at the same time from using the same name.
    const QString name = QStringLiteral("t_md5_%1").arg(QCoreApplication::applicationPid());
    db().exec(QStringLiteral("drop role if exists ") + name);
    const QString password = QStringLiteral("it's\\secret");
    core::createServerLogin(db(), name, core::serverLoginPassword(name, password));
    EXPECT_TRUE(db().scalar(QStringLiteral("select rolcanlogin from pg_roles where rolname=?"), {name}).toBool());
    // The table name is in lower case because PostgreSQL folds unquoted names that way.
    EXPECT_TRUE(db().scalar(QStringLiteral("select has_table_privilege(?, 'bm_sp', 'SELECT,INSERT,UPDATE,DELETE')"), {name}).toBool());
    // The login works through granted rights and must not own a table.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from pg_tables where tableowner=?"), {name}).toInt(), 0);
    // A second run with the same name fails and leaves the first alone.
    try {
        core::createServerLogin(db(), name, QStringLiteral("other"));
        ADD_FAILURE() << "created twice";
    } catch (const db::DbError &e) {
        // The statement that creates a login contains the password, so neither the message nor the
        // statement of the error may carry it; both could end up on the screen or in a log.
        EXPECT_FALSE(e.message().contains(QLatin1String("other")));
        EXPECT_TRUE(e.statement().isEmpty());
    }
    // The old and the new password both go through serverLoginPassword, since the server only
    // knows the converted form.
    core::changeServerLoginPassword(db(), name, core::serverLoginPassword(name, password), core::serverLoginPassword(name, QStringLiteral("new")));
    // Only user and password are replaced; the other connection settings stay those of the test
    // database. Opening it with the new password is the proof that the change took effect.
    db::ConnectionParams p = set->params();
    p.user = name;
    p.password = core::serverLoginPassword(name, QStringLiteral("new"));
    db::Connection asLogin;
    asLogin.open(p);
    // The number of rows does not matter. What counts is that the query runs under the new login,
    // which needs the right to read the table.
    EXPECT_GE(asLogin.scalar(QStringLiteral("select count(*) from BM_SP")).toInt(), 0);
    asLogin.close();
    // PostgreSQL refuses to drop a role that still holds rights, so its grants are removed first.
    // The login's own connection is closed before that.
    db().exec(QStringLiteral("drop owned by ") + name);
    db().exec(QStringLiteral("drop role ") + name);
}

// A TEST_P body runs only when its suite is instantiated; the tests above read the parameter as a
// db::Kind.
SHELL_KINDS(ShellWindowsTest);

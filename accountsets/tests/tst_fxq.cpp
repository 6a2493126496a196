/*
 * Checks the rules for text typed into a console: how it is classified, when it counts as one
 * statement, how a result is laid out, and what the form then does with it. The ConsoleText tests
 * call the zt functions directly and need no database. FxqTest drives the form against an account
 * set on SQLite and on PostgreSQL. Its steps share one output pane and one set of scripted
 * dialogs, so each step builds on what the earlier ones left.
 */
#include "accountsets/FxqForm.h"
#include "core/DMForm.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

using db::Kind;

// Leading blanks, a line break and letter case make no difference to the kind. Text that starts
// with none of the SQL words here is an expression, and text of blanks alone is its own kind.
TEST(ConsoleText, Classification)
{
    const struct {
        const char *text;
        zt::ConsoleText kind;
    } cases[] = {{"  SELECT * FROM BM_BM", zt::ConsoleText::Select}, {"update BM_BM set MC='x'", zt::ConsoleText::Change},
                 {"\nDelete from X", zt::ConsoleText::Change},      {"Insert into X values(1)", zt::ConsoleText::Change},
                 {"ALTER table X add Y int", zt::ConsoleText::Change}, {"drop table X", zt::ConsoleText::Change},
                 {"1+1", zt::ConsoleText::Expression},              {"   ", zt::ConsoleText::Empty}};
    for (const auto &c : cases)
        EXPECT_EQ(zt::classifyConsoleText(QString::fromUtf8(c.text)), c.kind) << c.text;
}

TEST(ConsoleText, OneStatementPerRun)
{
    // A semicolon ends the statement only outside quotes, comments and dollar quoting, and a
    // second statement counts only if more than blanks or comments follow. In E'a\';b' the escaped
    // quote keeps the string open, so its semicolon is data. A lone $1 must not be taken for the
    // start of a dollar quote.
    const struct {
        const char *text;
        bool single;
    } cases[] = {{"select 1", true},
                 {"select 1;", true},
                 {"select 1;  -- done\n", true},
                 {"select 1; /* done */", true},
                 {"select ';' from X where a=';'", true},
                 {"select 'it''s; fine'", true},
                 {"select \"a;b\" from X", true},
                 {"select E'a\\';b'", true},
                 {"select $$a;b$$, $q$;$q$", true},
                 {"select $1", true},
                 {"select 1 -- ; delete from BM_ZW\n", true},
                 {"select 1; delete from BM_ZW", false},
                 {"select 1;delete from BM_ZW;", false},
                 {"update X set a=1; drop table Y", false},
                 {"select 'a'; select 'b'", false},
                 {"select 1; /* x */ select 2", false},
                 {"1+1; delete from BM_ZW", false}};
    for (const auto &c : cases)
        EXPECT_EQ(zt::isSingleStatement(QString::fromUtf8(c.text)), c.single) << c.text;
}

TEST(ConsoleText, CellsArePaddedInGbkBytesAndWideValuesWrittenWhole)
{
    // Each column takes its width plus one blank, here 5 + 7, so the rules above the rows are 12
    // dashes. The row with 0123456 takes 7 + 7, and the closing rule grows to 14 with it.
    const std::vector<zt::ConsoleColumn> columns = {{QStringLiteral("BM"), 4}, {QStringLiteral("MC"), 6}};
    const std::vector<QStringList> rows = {{QStringLiteral("01"), QStringLiteral("总部")},
                                           {QStringLiteral("0123456"), QStringLiteral("门店")}};
    const QStringList lines = zt::formatConsoleResult(columns, rows, 0);
    const QStringList expected = {
        QStringLiteral("------------"),
        QStringLiteral("BM   MC     "),
        QStringLiteral("------------"),
        // 总部 is four GBK bytes: three blanks make the seven of width 6 + 1.
        QStringLiteral("01   总部   "),
        // Wider than its column: written whole, the rest of the line moves right.
        QStringLiteral("0123456门店   "),
        QStringLiteral("--------------"),
        QStringLiteral("本次查询耗时0秒,共2条记录"),
    };
    EXPECT_EQ(lines, expected);
    // Two bytes for each Chinese character and one for each ASCII letter: 2 + 2 + 1 + 1 = 6.
    EXPECT_EQ(zt::gbkLength(QStringLiteral("总部ab")), 6);
}

class FxqTest : public ::testing::TestWithParam<Kind> {};

TEST_P(FxqTest, AdminRunsSelectsChangesAndExpressions)
{
    RAVELO_REQUIRE_KIND(GetParam());
    auto set = rtest::TestAccountSet::create(GetParam(), false);
    // The form takes no arguments, so dm is set up before it. Locals are destroyed in reverse
    // order, so dm also outlives the form.
    TFormDM dm(set->programFolder());
    dm.MainConnection.open(set->params());
    ScopedScriptedDialogs dialogs;
    TFormFxq w;
    // The click handler is called directly and shows its messages before it returns, so each
    // expected message has to be queued before run.
    auto run = [&](const QString &text) {
        w.input()->setPlainText(text);
        w.tbRunClick();
    };
    dm.Login.LoginName = QStringLiteral("zhang");
    for (const char *text : {"select * from GG_XTBL", "1+1"}) {
        dialogs->expectMessage(QStringLiteral("您不是[系统管理员]，不能执行此项操作！"), ui::Button::Ok);
        run(QString::fromLatin1(text));
    }
    // The same form now accepts what it refused above, so the login name is read at each run and
    // not kept from construction.
    dm.Login.LoginName = QStringLiteral("Admin");
    dialogs->expectMessage(QStringLiteral("无符合条件的数据！"), ui::Button::Ok);
    run(QStringLiteral("select * from GG_LOG_BF"));
    // The refused runs and the empty result wrote nothing; a header without rows would show up
    // here.
    EXPECT_TRUE(w.output()->toPlainText().isEmpty());
    run(QStringLiteral("1+1"));
    EXPECT_EQ(w.output()->toPlainText(), QStringLiteral("1+1=2"));
    run(QStringLiteral("  SELECT ID FROM GG_XTBL"));
    const QStringList lines = w.output()->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines.at(1), QString()); // one empty line between results
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("ID"), Qt::CaseInsensitive));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("共1条记录")));
    // The expected text says 0 seconds, so the update has to finish quickly for the message to
    // match.
    dialogs->expectMessage(QStringLiteral("操作成功(耗时0秒)！"), ui::Button::Ok);
    run(QStringLiteral("update GG_XTBL set DWJC='控制台'"));
    EXPECT_EQ(set->connection().scalar(QStringLiteral("select DWJC from GG_XTBL")).toString(), QStringLiteral("控制台"));
    // Taken after the last successful run; the failing runs below must leave the pane exactly like
    // this.
    const QString before = w.output()->toPlainText();
    dialogs->expectMessage(QStringLiteral("命令有误！"), ui::Button::Ok);
    run(QStringLiteral("select nothing from nowhere"));
    EXPECT_EQ(w.output()->toPlainText(), before);
    // A second statement is refused on both kinds and nothing runs.
    const int positions = set->connection().scalar(QStringLiteral("select count(*) from BM_ZW")).toInt();
    // With no rows to start from, a delete that did run would go unnoticed.
    ASSERT_GT(positions, 0);
    // The second text begins with a delete that matches no row, so a lower count could only come
    // from its second statement. The third begins as an expression, which must not get round the
    // check either.
    for (const char *text : {"select 1; delete from BM_ZW", "delete from BM_ZW where 1=0; delete from BM_ZW", "1; delete from BM_ZW"}) {
        dialogs->expectMessage(QStringLiteral("命令有误！"), ui::Button::Ok);
        run(QString::fromLatin1(text));
        EXPECT_EQ(set->connection().scalar(QStringLiteral("select count(*) from BM_ZW")).toInt(), positions) << text;
    }
    EXPECT_EQ(w.output()->toPlainText(), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FxqTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

// Rounding, typed-number checks, text helpers, rights lists, periods and the
// lunar calendar: routines without a database.
#include "core/BLL_2.h"
#include "core/CalendarExchange.h"
#include "core/NumberEntry.h"
#include "core/Periods.h"
#include "core/RightsCheck.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestDb.h"

#include <QComboBox>
#include <QFile>

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <gtest/gtest.h>

using ui::Button;

namespace {

// One row of the rounding table: the input, the number of decimals to keep and the result that
// must come back. The result is compared with EXPECT_DOUBLE_EQ, so it may differ by a few units in
// the last binary place.
struct RoundCase {
    double value;
    int decimals;
    double expected;
};

class Rounding : public ::testing::TestWithParam<RoundCase> {};

// Each table row runs as a test of its own through GetParam. The last two arguments of roundDigits
// choose how an overflow is reported, by a box or by an error, and the tests below cover those
// paths.
TEST_P(Rounding, HalfAwayFromZeroOnTheDecimalText)
{
    const RoundCase c = GetParam();
    ScopedScriptedDialogs dialogs; // no box for values that fit
    EXPECT_DOUBLE_EQ(core::roundDigits(c.decimals, QStringLiteral("金额"), c.value, true, false), c.expected)
        << c.value << " to " << c.decimals;
}

// The rows with 1.005 and 2.675 matter most. As doubles both lie just under the written value, so
// plain scaling by 100 and rounding could give 1.00 and 2.67. The expected 1.01 and 2.68 are
// reached only by rounding the decimal text. 0.125 and 2.5 are exact in binary and rule out
// rounding halves to even, which would give 0.12 and 2.
INSTANTIATE_TEST_SUITE_P(Cases, Rounding,
                         ::testing::Values(RoundCase{0.125, 2, 0.13}, RoundCase{2.335, 2, 2.34}, RoundCase{2.345, 2, 2.35},
                                           RoundCase{1.005, 2, 1.01}, RoundCase{2.675, 2, 2.68},
                                           RoundCase{-2.345, 2, -2.35}, RoundCase{-0.125, 2, -0.13},
                                           RoundCase{2.5, 0, 3}, RoundCase{-2.5, 0, -3}, RoundCase{1.2344, 3, 1.234},
                                           RoundCase{999999999.99, 2, 999999999.99}, RoundCase{0, 2, 0}));

// The limit is on the length of the text, with sign and point counted. 999999999.99 has 12
// characters and passes in the table above, while 9999999999.99 and -999999999.99 have 13 and are
// refused. The result is then 0, so a caller that ignores the box goes on with zero.
TEST(Rounding, TooLongForTheFieldIsReportedAndBecomesZero)
{
    // The value is paired with the text the message must show, because the box prints the number
    // in plain decimal form: 12345678901.0 appears without a point or an exponent.
    struct Case {
        double value;
        const char *shown;
    };
    for (const Case c : {Case{12345678901.0, "12345678901"}, Case{9999999999.99, "9999999999.99"},
                         Case{-999999999.99, "-999999999.99"}}) {
        // A new script for each value keeps the expectation of one round from serving the next.
        ScopedScriptedDialogs dialogs;
        dialogs->expectMessage(QStringLiteral("[金额]的值[%1]超出允许范围！").arg(QLatin1String(c.shown)),
                               QStringLiteral("提示"), Button::Ok);
        EXPECT_EQ(core::roundDigits(2, QStringLiteral("金额"), c.value, true, false), 0) << c.shown;
    }
    // Without a caption the overflow is silent.
    ScopedScriptedDialogs dialogs;
    EXPECT_EQ(core::roundDigits(2, QString(), 12345678901.0, false, false), 0);
    EXPECT_TRUE(dialogs->shown().empty());
}

// With the last argument true the overflow is thrown as a RangeError and no box opens, so a
// surrounding transaction can be abandoned instead of storing a zero.
TEST(Rounding, TooLongInsideAUnitOfWorkIsAnErrorNotZero)
{
    ScopedScriptedDialogs dialogs;
    // A try block is used here instead of EXPECT_THROW because the message text has to be checked
    // as well. FAIL leaves the test at once if nothing is thrown.
    try {
        core::roundDigits(2, QStringLiteral("金额"), 12345678901.0, true, true);
        FAIL() << "no error";
    } catch (const core::RangeError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("[金额]的值[12345678901]超出允许范围！"));
    }
    EXPECT_TRUE(dialogs->shown().empty());
}

// A typed text and the verdict expected for it at two decimals.
struct EntryCase {
    const char *text;
    core::NumberCheck check;
};

// With two decimals, ten places remain for the integer part and a minus sign takes one of them. So
// 1234567890.1 and -123456789.5 pass, while 12345678901.1 and -1234567890.5 fail. Decimals are
// judged before the integer part: 12345678901.123 breaks both limits and is reported as
// DecimalPart.
TEST(NumberEntry, TypedNumbersAgainstTwelveDigitsAndTheScale)
{
    const EntryCase cases[] = {
        {"1234567890.1", core::NumberCheck::Good},          {"12345678901.1", core::NumberCheck::IntegerPart},
        {"-123456789.5", core::NumberCheck::Good},          {"-1234567890.5", core::NumberCheck::IntegerPart},
        {"1.234", core::NumberCheck::DecimalPart},          {"12345678901.123", core::NumberCheck::DecimalPart},
        {"abc", core::NumberCheck::NotNumber},              {"1.2.3", core::NumberCheck::NotNumber},
        {"12", core::NumberCheck::Good},                    {"+12.5", core::NumberCheck::Good},
        {"-.5", core::NumberCheck::Good},                   {"3.", core::NumberCheck::Good},
        // Only plain decimal texts: these fit the digit count but not a 12-digit column.
        {"1e20", core::NumberCheck::NotNumber},             {"1e300", core::NumberCheck::NotNumber},
        {"1E5", core::NumberCheck::NotNumber},              {"inf", core::NumberCheck::NotNumber},
        {"-inf", core::NumberCheck::NotNumber},             {"nan", core::NumberCheck::NotNumber},
        {"0x10", core::NumberCheck::NotNumber},             {"1,5", core::NumberCheck::NotNumber},
        {".", core::NumberCheck::NotNumber},                {"-", core::NumberCheck::NotNumber},
        {"１２", core::NumberCheck::NotNumber},
    };
    for (const EntryCase &c : cases)
        EXPECT_EQ(core::checkNumberText(QString::fromLatin1(c.text), 2), c.check) << c.text;
    // The text refused above at scale 2 passes at scale 3, so the verdict depends on the scale
    // handed in and not on a fixed number of decimals.
    EXPECT_EQ(core::checkNumberText(QStringLiteral("1.234"), 3), core::NumberCheck::Good);
}

// ParseNumber and IsBadNumber return true when the text is bad, the reverse of the TryStrTo
// functions. An empty caption falls back to the label of the field, so the first message names 单价
// and the later ones name the caption passed in.
TEST(NumberEntry, MessagesNameTheCaptionOrTheFieldLabel)
{
    core::NumberField f;
    f.label = QStringLiteral("单价");
    ScopedScriptedDialogs dialogs;
    // The four expectations stand in the order in which the four failing calls below raise them.
    // The calls in between take valid or empty text and open no box.
    dialogs->expectMessage(QStringLiteral("对于[单价]的值[1.234],其小数部分超出允许范围！"), QStringLiteral("提示"), Button::Ok)
        .expectMessage(QStringLiteral("[数量]的值[x]不是合法的数字！"), QStringLiteral("提示"), Button::Ok)
        .expectMessage(QStringLiteral("[数量]的值[12345678901]超出允许范围！"), Button::Ok)
        .expectMessage(QStringLiteral("[数量]的值[1.5]不是合法的整数！"), Button::Ok);
    // Starting at -1 makes it visible that empty text is accepted and really writes 0, rather than
    // leaving the variable untouched.
    double v = -1;
    EXPECT_TRUE(core::ParseNumber(f, QStringLiteral("1.234"), QString(), v));
    EXPECT_TRUE(core::IsBadNumber(f, QStringLiteral("x"), QStringLiteral("数量")));
    EXPECT_FALSE(core::ParseNumber(f, QString(), QString(), v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(core::ParseNumber(f, QStringLiteral("3.25"), QString(), v));
    EXPECT_EQ(v, 3.25);
    // The field has no dataset behind it, so both texts must be refused before anything is
    // written: the first is too long, the second is not a whole number.
    core::SetIntegerField(f, QStringLiteral("12345678901"), QStringLiteral("数量"));
    core::SetIntegerField(f, QStringLiteral("1.5"), QStringLiteral("数量"));
}

// Texts that a general float parser may accept have to be stopped by each entry routine, not just
// by checkNumberText. The stored 2.0 is the witness that a refused text leaves the cell alone.
TEST(NumberEntry, ExponentsAndInfinitiesNeverReachTheField)
{
    // The connection is never opened; the dataset works on columns and a row set up by hand.
    db::Connection conn;
    db::Dataset lines(conn, QStringLiteral("XSD_MX"), {QStringLiteral("ID")});
    lines.setColumns({QStringLiteral("ID"), QStringLiteral("SL")});
    const int row = lines.appendRow();
    lines.setValue(row, QStringLiteral("SL"), 2.0);
    core::NumberField f{&lines, row, QStringLiteral("SL"), 2, QStringLiteral("数量")};
    for (const char *typed : {"1e20", "1e300", "inf", "nan"}) {
        ScopedScriptedDialogs dialogs;
        const QString text = QString::fromLatin1(typed);
        // Two boxes are expected in each round, one for SetNumberField and one for ParseNumber.
        // IsNumber, IsPlusNumber and TryStrToFloat with an empty caption must refuse the same text
        // silently.
        dialogs->expectMessage(QStringLiteral("[数量]的值[%1]不是合法的数字！").arg(text), QStringLiteral("提示"), Button::Ok);
        core::SetNumberField(f, text);
        EXPECT_EQ(lines.value(row, QStringLiteral("SL")).toDouble(), 2.0) << typed;
        double v = -1;
        dialogs->expectMessage(QStringLiteral("[数量]的值[%1]不是合法的数字！").arg(text), QStringLiteral("提示"), Button::Ok);
        EXPECT_TRUE(core::ParseNumber(f, text, QString(), v)) << typed;
        EXPECT_FALSE(core::IsNumber(text)) << typed;
        EXPECT_FALSE(core::IsPlusNumber(QLatin1Char('+') + text)) << typed;
        EXPECT_FALSE(BLL_2::TryStrToFloat(nullptr, text, QString(), v)) << typed;
    }
    ScopedScriptedDialogs dialogs;
    // Ten integer digits and two decimals fit a field of scale 2, although the text is 13
    // characters long. The point is not counted here, whereas roundDigits counts it and refuses
    // 9999999999.99.
    core::SetNumberField(f, QStringLiteral("1234567890.12"));
    EXPECT_DOUBLE_EQ(lines.value(row, QStringLiteral("SL")).toDouble(), 1234567890.12);
}

TEST(TextHelpers, NumbersPaddingAndFormats)
{
    EXPECT_TRUE(core::IsNumber(QStringLiteral("-1.5")));
    EXPECT_FALSE(core::IsNumber(QString()));
    EXPECT_FALSE(core::IsNumber(QStringLiteral("1a")));
    // IsDecimalText asks for a point as well as a length within limits: 125 fails for lack of a
    // point and 1234567890.12 because it is too long.
    EXPECT_TRUE(core::IsDecimalText(QStringLiteral("12.5")));
    EXPECT_FALSE(core::IsDecimalText(QStringLiteral("125")));
    EXPECT_FALSE(core::IsDecimalText(QStringLiteral("1234567890.12")));
    // The plus sign is required, not optional: a bare 3 is refused. Thirteen digits after the sign
    // are too many.
    EXPECT_TRUE(core::IsPlusNumber(QStringLiteral("+3")));
    EXPECT_FALSE(core::IsPlusNumber(QStringLiteral("3")));
    EXPECT_FALSE(core::IsPlusNumber(QStringLiteral("+1234567890123")));
    EXPECT_EQ(core::StrToIntOr0(QStringLiteral("x")), 0);
    EXPECT_EQ(core::StrToIntOr0(QStringLiteral("42")), 42);

    // The third argument decides how zero looks: false gives an empty text, true gives 0.00. A
    // value that rounds to zero, such as -0.001, must not keep its minus sign.
    EXPECT_EQ(core::FormatNumber(12, 2, false, 0), QString());
    EXPECT_EQ(core::FormatNumber(12, 2, true, 0), QStringLiteral("0.00"));
    EXPECT_EQ(core::FormatNumber(12, 2, false, 3.5), QStringLiteral("3.50"));
    EXPECT_EQ(core::FormatNumber(12, 2, true, -0.001), QStringLiteral("0.00"));

    const QString tea = QStringLiteral("茶叶");
    // Widths count two places for each Chinese character. The two characters take four of the six
    // places, which leaves two blanks. L keeps the text on the left and fills on the right, R the
    // other way round.
    EXPECT_EQ(core::PadText(tea, 6, QStringLiteral("L")), tea + QStringLiteral("  "));
    EXPECT_EQ(core::PadText(tea, 6, QStringLiteral("R")), QStringLiteral("  ") + tea);
    // PadBytes cuts at the exact byte count, even inside a character: width 3 keeps both bytes of
    // the first character and one byte of the second. A width of 0 means neither filling nor
    // cutting.
    EXPECT_EQ(core::PadBytes(tea, 3, QStringLiteral("L")).size(), 3);
    EXPECT_EQ(core::PadBytes(tea, 3, QStringLiteral("L")).left(2), core::PadBytes(QStringLiteral("茶"), 0, QString()));
    EXPECT_EQ(core::PadText(tea, 0, QStringLiteral("L")), tea);

    // A leading "and" is dropped in either case, with or without a blank after it. Only those
    // three letters go, which is why the first result has two blanks after where. A blank
    // condition gives no where clause at all.
    EXPECT_EQ(BLL_2::MakeWhere(QStringLiteral("and x=1")), QStringLiteral(" where  x=1"));
    EXPECT_EQ(BLL_2::MakeWhere(QStringLiteral("ANDx=1")), QStringLiteral(" where x=1"));
    EXPECT_EQ(BLL_2::MakeWhere(QStringLiteral("  ")), QString());
    EXPECT_EQ(BLL_2::IfThenStr(true, QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a"));
}

// Mind the return values. RequireText and RequireNonZero report a problem with 1 or true, while
// TryStrToInt and TryStrToFloat return true on success.
TEST(Checks, EmptyZeroAndInvalidValuesShowTheirTexts)
{
    ScopedScriptedDialogs dialogs;
    dialogs->expectMessage(QStringLiteral("请先填写[客户]！"), QStringLiteral("提示："), Button::Ok)
        .expectMessage(QStringLiteral("[数量]不能为零！"), QStringLiteral("提示："), Button::Ok)
        .expectMessage(QStringLiteral("[天数]不是合法的整数！"), Button::Ok)
        .expectMessage(QStringLiteral("[折扣]不是合法的小数！"), Button::Ok)
        .expectMessage(QStringLiteral("保存失败！原因：断开"), Button::Ok);
    EXPECT_EQ(BLL_2::RequireText(nullptr, QString(), QStringLiteral("客户")), 1);
    EXPECT_EQ(BLL_2::RequireText(nullptr, QStringLiteral("x"), QStringLiteral("客户")), 0);
    EXPECT_TRUE(BLL_2::RequireNonZero(nullptr, QStringLiteral("数量"), 0));
    EXPECT_FALSE(BLL_2::RequireNonZero(nullptr, QStringLiteral("数量"), 1));
    int i = 7;
    double d = 7;
    EXPECT_FALSE(BLL_2::TryStrToInt(nullptr, QStringLiteral("1x"), QStringLiteral("天数"), i));
    EXPECT_FALSE(BLL_2::TryStrToInt(nullptr, QStringLiteral("1x"), QString(), i)); // silent
    EXPECT_FALSE(BLL_2::TryStrToFloat(nullptr, QStringLiteral("a.5"), QStringLiteral("折扣"), d));
    EXPECT_TRUE(BLL_2::TryStrToFloat(nullptr, QStringLiteral("0.5"), QStringLiteral("折扣"), d));
    EXPECT_EQ(d, 0.5);
    EXPECT_FALSE(BLL_2::WarnIf(nullptr, false, QStringLiteral("never")));
    BLL_2::ShowMsgReason(nullptr, QStringLiteral("保存失败！"), QStringLiteral("断开"));
}

// A handled key is set to 0 so that the caller does not process it a second time; an unhandled one
// must keep its value. Grids are left out because they use Enter themselves, and the tag property
// 8 exempts a single control.
TEST(EnterAsTab, MovesFocusExceptInGridsAndTaggedControls)
{
    QWidget w;
    auto *a = new QLineEdit(&w);
    auto *b = new QLineEdit(&w);
    auto *tagged = new QLineEdit(&w);
    tagged->setProperty("tag", 8);
    auto *grid = new QTableView(&w);
    w.show();
    a->setFocus();
    int key = Qt::Key_Return;
    EXPECT_TRUE(core::EnterAsTab(&w, a, key, 0));
    EXPECT_EQ(key, 0);
    EXPECT_EQ(w.focusWidget(), b);
    key = Qt::Key_Return;
    EXPECT_FALSE(core::EnterAsTab(&w, tagged, key, 0));
    EXPECT_EQ(key, Qt::Key_Return);
    EXPECT_FALSE(core::EnterAsTab(&w, grid, key, 0));
    key = 'a';
    EXPECT_TRUE(core::EnterAsTab(&w, a, key, 401)); // taken as a hot key
    EXPECT_EQ(key, 0);
}

// StepRecord moves the current row and then sets both buttons by the new position. P on the first
// row of three stays there and disables prior; two N steps reach row 2 and disable next.
TEST(StepRecord, ButtonsFollowThePositionAndShortCodesLocateRows)
{
    db::Connection conn;
    db::Dataset ds(conn, QStringLiteral("BM_BM"), {QStringLiteral("BM")});
    ds.setColumns({QStringLiteral("BM"), QStringLiteral("MC")});
    for (const char *bm : {"01", "a2", "03"})
        ds.setValue(ds.appendRow(), QStringLiteral("BM"), QLatin1String(bm));
    ui::DataGrid grid;
    grid.setDataset(ds, {ui::DataGridColumn{{QStringLiteral("BM"), QStringLiteral("编码")}}});
    QPushButton prior, next;
    BLL_2::StepRecord(&prior, &next, &grid, QStringLiteral("P"));
    EXPECT_FALSE(prior.isEnabled());
    EXPECT_TRUE(next.isEnabled());
    BLL_2::StepRecord(&prior, &next, &grid, QStringLiteral("N"));
    BLL_2::StepRecord(&prior, &next, &grid, QStringLiteral("N"));
    EXPECT_EQ(grid.currentIndex().row(), 2);
    EXPECT_TRUE(prior.isEnabled());
    EXPECT_FALSE(next.isEnabled());
    // The search ignores case, so A2 finds the row stored as a2. A failed search is reported by
    // the return value alone.
    EXPECT_TRUE(core::LocateShortCode(QStringLiteral("A2"), &grid));
    EXPECT_EQ(grid.currentIndex().row(), 1);
    EXPECT_FALSE(core::LocateShortCode(QStringLiteral("001"), &grid)); // more than two characters
    EXPECT_FALSE(core::LocateShortCode(QStringLiteral("09"), &grid));
    BLL_2::StepRecord(&prior, &next, nullptr, QStringLiteral("N"));
    EXPECT_TRUE(prior.isHidden());
    EXPECT_TRUE(next.isHidden());
}

TEST(Files, CopyNeverReplacesAndMissingFilesHaveNoTime)
{
    rtest::TempHome home;
    const QString a = home.file(QStringLiteral("a.txt")), b = home.file(QStringLiteral("b.txt"));
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("new");
    f.close();
    EXPECT_TRUE(core::CopyFileIfMissing(a, b));
    EXPECT_FALSE(core::CopyFileIfMissing(home.file(QStringLiteral("other")), b));
    EXPECT_TRUE(core::GetFileTime(b, 1).isValid());
    // File times come in steps of two seconds, as DOS file times do, so they can differ slightly
    // from what the file system reports.
    EXPECT_EQ(core::GetFileTime(b, 1).time().second() % 2, 0);
    EXPECT_FALSE(core::GetFileTime(home.file(QStringLiteral("missing")), 1).isValid());
    QComboBox combo;
    core::FillPeriodCombo(&combo);
    // The first text shown is a prompt and not a period: periodRange gives no range for it. With
    // 20 visible items the 15 entries open without a scroll bar.
    EXPECT_EQ(combo.count(), 15);
    EXPECT_EQ(combo.currentText(), QStringLiteral("时段选择"));
    EXPECT_EQ(combo.maxVisibleItems(), 20);
}

// A login, its list of held codes and the code asked for; lacks is true when the right is refused.
struct RightCase {
    const char *login;
    const char *list;
    const char *code;
    bool lacks;
};

// A code counts as held only when it stands in the list with its quotes. The quotes mark both
// ends, so SEE_ALL is not found inside 'SEE_ALL_DJ'. The admin login passes even with an empty
// list.
TEST(Rights, OtherRightsAreQuotedCodes)
{
    const RightCase cases[] = {
        {"admin", "", "SEE_CB", false},
        {"u1", "'SEE_CB','SEE_ALL_DJ'", "SEE_CB", false},
        {"u1", "'SEE_ALL_DJ'", "SEE_ALL", true}, // a prefix of a held code
        {"u1", "", "SEE_CB", true},
        {"u1", "SEE_CB", "SEE_CB", true},        // not quoted: not held
    };
    ScopedScriptedDialogs dialogs;
    for (const RightCase &c : cases)
        EXPECT_EQ(core::lacksRight(nullptr, QLatin1String(c.code), QLatin1String(c.login), QLatin1String(c.list), nullptr),
                  c.lacks)
            << c.login << " " << c.list << " " << c.code;
    EXPECT_TRUE(dialogs->shown().empty()); // without a window nothing is shown
    QWidget w;
    // With a null last argument the brackets that name the right stay empty. The expected text is
    // only a part of the message, whose end is checked separately below.
    dialogs->expectMessage(QStringLiteral("对不起，您没有[]！"), QStringLiteral("提示："), Button::Ok);
    EXPECT_TRUE(core::lacksRight(&w, QStringLiteral("SEE_CB"), QStringLiteral("u1"), QString(), nullptr));
    EXPECT_TRUE(dialogs->shown().back().text.endsWith(QStringLiteral("请在[系统维护->权限设置->其它]中设置！")));
}

// A document right is the kind followed by a digit for the action: Add on XTD_POS is found as
// XTD2, so the _POS ending is dropped first. Action names are case-sensitive; "see" is unknown and
// gives the general error. For admin, not even an unknown action is refused.
TEST(Rights, DocumentRightsByKindAndActionDigit)
{
    ScopedScriptedDialogs dialogs;
    const QString held = QStringLiteral("'XSD1','XSD6','XTD2'");
    const QString u = QStringLiteral("u1");
    EXPECT_FALSE(core::lacksBillRight(QStringLiteral("XSD"), QStringLiteral("See"), u, held));
    EXPECT_FALSE(core::lacksBillRight(QStringLiteral("XSD_POS"), QStringLiteral("OK"), u, held));
    EXPECT_FALSE(core::lacksBillRight(QStringLiteral("XTD_POS"), QStringLiteral("Add"), u, held));
    EXPECT_FALSE(core::lacksBillRight(QStringLiteral("XSD"), QStringLiteral("Bogus"), QStringLiteral("admin"), QString()));
    dialogs->expectMessage(QStringLiteral("对不起，您没有该单据的[反审权(取消审核权)]！"), QStringLiteral("提示："), Button::Ok)
        .expectMessage(QStringLiteral("权限错误！"), QStringLiteral("提示："), Button::Ok)
        .expectMessage(QStringLiteral("[删除权]"), Button::Ok);
    EXPECT_TRUE(core::lacksBillRight(QStringLiteral("XSD"), QStringLiteral("Not OK"), u, held));
    EXPECT_TRUE(core::lacksBillRight(QStringLiteral("XSD"), QStringLiteral("see"), u, held));
    EXPECT_TRUE(core::lacksBillRight(QStringLiteral("XSD"), QStringLiteral("Delete"), u, QString()));
}

// The list is taken apart at the quote-comma-quote joints and each code is written again with its
// inner quotes doubled. In the fourth row the first piece is A') or (1=1 and comes out as 'A'') or
// (1=1', one literal. Quotes that are already doubled are doubled again, as the last row shows.
TEST(Rights, DepartmentFilterWritesEachCodeAsItsOwnLiteral)
{
    struct Case {
        const char *login;
        const char *list;
        const char *joiner;
        const char *expected;
    };
    const Case cases[] = {
        {"admin", "'A'", "and", ""},
        {"u1", "'A','B'", "where", " where BMBM in ('A','B')"},
        {"u1", "", "and", " and BMBM=''"},
        {"u1", "'A') or (1=1','B'", "and", " and BMBM in ('A'') or (1=1','B')"},
        {"u1", "'x'' or ''1''=''1'", "and", " and BMBM in ('x'''' or ''''1''''=''''1')"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::deptFilter(QStringLiteral("BMBM"), QLatin1String(c.joiner), QLatin1String(c.login),
                                   QString::fromUtf8(c.list)),
                  QString::fromUtf8(c.expected))
            << c.list;
}

// Weeks run from Monday to Sunday: for Sunday 10 March 2024 this week starts on the 4th. 近七天 goes
// back seven days and includes today, so it spans eight dates. 近一个月 goes back 30 days, to 9
// February, and not to the same day of the month before. 下旬 ends with the month, hence the
// leap-year pair.
TEST(Periods, RangesAroundTheBusinessDate)
{
    struct Case {
        const char *name;
        QDate day, from, to;
    };
    const QDate sunday(2024, 3, 10);
    const Case cases[] = {
        {"今天", sunday, sunday, sunday},
        {"前天", sunday, QDate(2024, 3, 8), QDate(2024, 3, 8)},
        {"本周", sunday, QDate(2024, 3, 4), sunday},
        {"上周", sunday, QDate(2024, 2, 26), QDate(2024, 3, 3)},
        {"上月", QDate(2024, 1, 15), QDate(2023, 12, 1), QDate(2023, 12, 31)},
        {"下旬", QDate(2024, 2, 5), QDate(2024, 2, 21), QDate(2024, 2, 29)},
        {"下旬", QDate(2023, 2, 5), QDate(2023, 2, 21), QDate(2023, 2, 28)},
        {"中旬", sunday, QDate(2024, 3, 11), QDate(2024, 3, 20)},
        {"近七天", sunday, QDate(2024, 3, 3), sunday},
        {"近一个月", sunday, QDate(2024, 2, 9), sunday},
        {"去年", sunday, QDate(2023, 1, 1), QDate(2023, 12, 31)},
    };
    for (const Case &c : cases) {
        const auto r = core::periodRange(QString::fromUtf8(c.name), c.day);
        // The assertion must come before the two reads below, since an unknown name yields an
        // empty optional.
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->first, c.from) << c.name;
        EXPECT_EQ(r->second, c.to) << c.name;
    }
    EXPECT_FALSE(core::periodRange(QStringLiteral("时段选择"), sunday));
    EXPECT_FALSE(core::periodRange(QStringLiteral("明天"), sunday));
    EXPECT_EQ(core::DateText(QDate(2021, 4, 28)), QStringLiteral("20210428"));
}

// A solar date and its lunar date as year, month and day digits. The text carries no leap mark.
struct LunarCase {
    QDate solar;
    const char *lunar;
};

// 2023 has a second second month, so 20 February and 22 March both give 20230201. The first two
// rows fall before the spring festival of 1901 and therefore still belong to lunar year 1900.
TEST(LunarCalendar, KnownDatesAndSpringFestivals)
{
    const LunarCase cases[] = {
        {QDate(1901, 1, 1), "19001111"},  {QDate(1901, 1, 20), "19001201"}, {QDate(1901, 2, 19), "19010101"},
        {QDate(2023, 3, 22), "20230201"}, {QDate(2023, 2, 20), "20230201"}, {QDate(2024, 2, 10), "20240101"},
        {QDate(1949, 1, 29), "19490101"}, {QDate(1976, 1, 31), "19760101"}, {QDate(1990, 1, 27), "19900101"},
        {QDate(2000, 2, 5), "20000101"},  {QDate(2008, 2, 7), "20080101"},  {QDate(2015, 2, 19), "20150101"},
        {QDate(2020, 1, 25), "20200101"}, {QDate(2025, 1, 29), "20250101"}, {QDate(2024, 2, 9), "20231230"},
        {QDate(2050, 1, 23), "20500101"},
    };
    for (const LunarCase &c : cases)
        EXPECT_EQ(CalendarExchange::SolarToLunar(c.solar), QLatin1String(c.lunar)) << c.solar.toString().toStdString();
    // The leap month makes thirteen months, which is why the year has 384 days.
    EXPECT_EQ(CalendarExchange::LunarYearDays(2023), 384);
    EXPECT_EQ(CalendarExchange::LeapMonth(2023), 2);
    EXPECT_EQ(CalendarExchange::LunarMonthDays(1900, 1), std::make_pair(30, 0));
    // Outside the tables there is no lunar date.
    EXPECT_EQ(CalendarExchange::SolarToLunar(QDate(1900, 12, 31)), QString());
    const QDate last = CalendarExchange::LastSolarDate();
    EXPECT_EQ(CalendarExchange::SolarToLunar(last.addDays(1)), QString());
    // A lunar month has 29 or 30 days, so the last date covered must be one of these two ends of a
    // twelfth month.
    EXPECT_TRUE(CalendarExchange::SolarToLunar(last).endsWith(QLatin1String("1230"))
                || CalendarExchange::SolarToLunar(last).endsWith(QLatin1String("1229")));
}

// Every day from the spring festival of 1901 is turned into a lunar date and back. The leap flag
// has to travel along: without it the days of the leap month would come back as days of the
// ordinary month before it.
TEST(LunarCalendar, BackAndForthOverTheWholeRange)
{
    const QDate last = CalendarExchange::LastSolarDate();
    for (QDate d(1901, 2, 19); d <= last; d = d.addDays(1)) {
        const CalendarExchange::LunarDate l = CalendarExchange::DaysToLunar(CalendarExchange::DaysBetween(QDate(1901, 1, 1), d));
        // An assertion is used so that a wrong table entry stops the loop at the first bad day
        // instead of reporting each later one.
        ASSERT_EQ(CalendarExchange::LunarToSolar(l.year, l.month, l.day, l.leap), d) << d.toString().toStdString();
    }
    // The leap second month begins 30 days after the ordinary one, which started on 20 February.
    EXPECT_EQ(CalendarExchange::LunarToSolar(2023, 2, 1, true), QDate(2023, 3, 22));
    EXPECT_FALSE(CalendarExchange::LunarToSolar(2023, 3, 1, true).isValid()); // no leap third month
    EXPECT_FALSE(CalendarExchange::LunarToSolar(2051, 1, 1).isValid());
}

} // namespace

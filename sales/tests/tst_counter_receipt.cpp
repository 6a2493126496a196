/*
 * Prints a stored counter bill to a recorded port and checks how many receipts come out, who may
 * repeat a print, what happens when the port does not open, and who may print before settlement.
 * SetUp stores bill T-1 and writes a format whose single title line is the bill number, so a
 * receipt shows in the recorded bytes as one "T-1\r\n". A case sets DY and the rights, loads the
 * header, prints, and compares the stored DY with the outcome.
 */
#include "core/DMForm.h"
#include "platform/db/Dataset.h"
#include "platform/devices/RecordingPorts.h"
#include "platform/ini/IniFile.h"
#include "sales/CounterReceipt.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"

#include <QWidget>
#include <gtest/gtest.h>

using db::Kind;

namespace {

class CounterReceiptTest : public ::testing::TestWithParam<Kind> {
protected:
    using Sets = rtest::SuiteAccountSets<CounterReceiptTest>;
    static void TearDownTestSuite() { Sets::clear(); }

    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(Sets::get(GetParam()).params());
        dm->Login.LoginName = QStringLiteral("cashier");
        // The account set is shared by the suite, so the row of an earlier test must go before the
        // insert.
        dm->MainConnection.exec(QStringLiteral("delete from XSD_ZB where ID='T-1'"));
        dm->MainConnection.exec(QStringLiteral("insert into XSD_ZB(ID,ZJE,DY) values('T-1',35.5,'F')"));
        format = std::make_unique<ini::IniFile>(home.file(QStringLiteral("pos.qvf")));
        format->writeString(QStringLiteral("Public"), QStringLiteral("XPPort"), QStringLiteral("LPT1"));
        format->writeInteger(QStringLiteral("Title"), QStringLiteral("Count"), 1);
        format->writeString(QStringLiteral("Title"), QStringLiteral("T0"), QStringLiteral("[id]"));
        lines = std::make_unique<db::Dataset>(dm->MainConnection, QStringLiteral("XSD_MX"), QStringList{QStringLiteral("ID")});
        lines->setColumns({QStringLiteral("SPMC")});
    }
    std::unique_ptr<db::Dataset> loadHeader()
    {
        auto h = std::make_unique<db::Dataset>(dm->MainConnection, QStringLiteral("XSD_ZB"), QStringList{QStringLiteral("ID")});
        h->load(QStringLiteral("select ID,ZJE,DY from XSD_ZB where ID=?"), {QStringLiteral("T-1")});
        return h;
    }
    QString storedDY() { return dm->MainConnection.scalar(QStringLiteral("select DY from XSD_ZB where ID='T-1'")).toString(); }

    // Members are destroyed in reverse order: the dataset goes before the data module whose
    // connection it was given, and the directory goes last.
    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
    std::unique_ptr<ini::IniFile> format;
    std::unique_ptr<db::Dataset> lines;
};

TEST_P(CounterReceiptTest, RepeatPrintCopiesAndThePrintedMark)
{
    // A null message means that no dialog is scripted. The second case asks for 0 copies and still
    // expects one receipt. The third has DY 'T' without the repeat right and expects none.
    struct Case { const char *dy; const char *rights; int copies; bool failPort; bool printed; int receipts; const char *message; };
    const Case cases[] = {
        {"F", "", 2, false, true, 2, nullptr},
        {"F", "", 0, false, true, 1, nullptr},
        {"T", "", 1, false, false, 0, "该销售单已经打印过,您无权重复打印！"},
        {"T", "'POS_RepeatPrint'", 1, false, true, 1, nullptr},
        {"F", "", 1, true, false, 0, "打印失败！原因：未能打开LPT1端口！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dy << ' ' << c.rights << ' ' << c.copies << ' ' << c.failPort);
        dm->MainConnection.exec(QStringLiteral("update XSD_ZB set DY=? where ID='T-1'"), {QString::fromLatin1(c.dy)});
        dm->Rights.OtherRights = QString::fromLatin1(c.rights);
        devices::ScopedRecordingPorts ports;
        if (c.failPort)
            ports->failOpen(QStringLiteral("LPT1"));
        ScopedScriptedDialogs dialogs;
        if (c.message)
            dialogs->expectMessage(QString::fromUtf8(c.message), ui::Button::Ok);
        // Loaded after the update, so that printBill sees this case's DY and not the one the
        // previous case left.
        auto header = loadHeader();
        EXPECT_EQ(sales::CounterReceipt(*dm).printBill(nullptr, *header, *lines, *format, c.copies), c.printed);
        EXPECT_EQ(ports->bytesTo(QStringLiteral("LPT1")).count("T-1\r\n"), c.receipts);
        // The mark is written only for a receipt that came out; a failed
        // print leaves the bill as it was.
        EXPECT_EQ(storedDY(), c.printed ? QStringLiteral("T") : QString::fromLatin1(c.dy));
        // The mark must not stay behind in the dataset as a pending edit.
        EXPECT_FALSE(header->hasChanges());
    }
}

TEST_P(CounterReceiptTest, PrePrintNeedsItsRight)
{
    ScopedScriptedDialogs dialogs;
    dialogs->expectMessage(QStringLiteral("前台结算前打印小票权"), ui::Button::Ok);
    QWidget window;
    // The data module is new for this test and no rights were set, so the first call is refused
    // with the name of the missing right.
    EXPECT_FALSE(sales::CounterReceipt(*dm).mayPrePrint(&window));
    dm->Rights.OtherRights = QStringLiteral("'POS_PrePrint'");
    EXPECT_TRUE(sales::CounterReceipt(*dm).mayPrePrint(&window));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CounterReceiptTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace

// The data module's entries feed the shared routines with its own state.
#include "AccountSetSuite.h"
#include "core/DMForm.h"
#include "core/NumberEntry.h"
#include "platform/db/Transaction.h"
#include "testing/ScriptedDialogs.h"

using db::Kind;

namespace {

// Gives the tests a data module connected to the suite's account set, with the login fields filled
// in by hand.
class DataModuleRoutines : public AccountSetSuite {
protected:
    void SetUp() override
    {
        AccountSetSuite::SetUp();
        // A return inside the base SetUp does not end this one, so a missing account set has to be
        // checked again here.
        if (!set)
            return;
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(set->params());
        // With no serials stored, the first bill number must end in 0001; with an empty log, the
        // query at the end can only find the row written there.
        c().exec(QStringLiteral("delete from GG_LSH"));
        c().exec(QStringLiteral("delete from GG_LOG"));
        dm->Login.LoginName = QStringLiteral("u1");
        dm->Login.OperatorCode = QStringLiteral("A0042");
        dm->Login.OperatorName = QStringLiteral("张三");
        dm->Login.ZTNo = QStringLiteral("01");
        dm->Login.ServerDate = QDate(2024, 3, 5);
        dm->Rights.BillRights = QStringLiteral("'XSD1'");
    }
    // Declared before dm, so the folder outlives the data module that was given its path.
    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
};

TEST_P(DataModuleRoutines, NumbersRightsRoundingAndLog)
{
    // 240305 for the date, 0042 from operator A0042, 01 from ZTNo and serial 0001 make exactly 16
    // characters.
    EXPECT_EQ(dm->NewBillNo(QStringLiteral("XSD")), QStringLiteral("2403050042010001"));
    EXPECT_EQ(dm->Login.OperatorID, QStringLiteral("0042")); // filled for the rest of the run
    EXPECT_EQ(db::runInTransaction(dm->MainConnection,
                                   [&] { return dm->SaveBillSerial(QStringLiteral("XSD"), QStringLiteral("2403050042010001")); }),
              QStringLiteral("2403050042010001"));
    EXPECT_EQ(dm->ServerDateText(), QStringLiteral("20240305"));

    ScopedScriptedDialogs dialogs;
    // Queued in the order of the three calls that raise them.
    dialogs->expectMessage(QStringLiteral("不好意思，前面已经没有单据了！"), QStringLiteral("提示"), ui::Button::Ok)
        .expectMessage(QStringLiteral("超过16位"), QStringLiteral("提示"), ui::Button::Ok)
        .expectMessage(QStringLiteral("[金额]的值[12345678901]超出允许范围！"), QStringLiteral("提示"), ui::Button::Ok);
    EXPECT_EQ(dm->AdjacentBillNo(QStringLiteral("XSD"), QStringLiteral("X1"), QStringLiteral("prior")), QStringLiteral("X1"));
    // Seven characters in place of two make 21, over the limit of 16, so the result is empty.
    dm->Login.ZTNo = QStringLiteral("0123456");
    EXPECT_EQ(dm->NewBillNo(QStringLiteral("XSD")), QString());
    EXPECT_EQ(dm->RoundMoney(QStringLiteral("金额"), 12345678901.0), 0);
    // Inside a transaction the same overflow throws instead of showing a box and returning 0, so
    // no fourth message is queued.
    EXPECT_THROW(db::runInTransaction(dm->MainConnection, [&] { dm->RoundMoney(QStringLiteral("金额"), 12345678901.0); }),
                 core::RangeError);
    // As a double 2.675 lies just below the half, so rounding the raw binary value would give
    // 2.67.
    EXPECT_EQ(dm->RoundDigits(2, QString(), 2.675), 2.68);

    EXPECT_FALSE(dm->LacksBillRight(QStringLiteral("XSD_POS"), QStringLiteral("See")));
    // SetUp assigns no department; the filter then compares with an empty value and is not
    // dropped.
    EXPECT_EQ(dm->DeptFilter(QStringLiteral("BMBM"), QStringLiteral("and")), QStringLiteral(" and BMBM=''"));
    dm->WriteLog(QStringLiteral("进入系统(后台)"));
    EXPECT_EQ(c().scalar(QStringLiteral("select MC from GG_LOG")).toString(), QStringLiteral("张三"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DataModuleRoutines, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace

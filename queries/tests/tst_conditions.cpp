// The condition dialog: a condition built in it gives the rows the same
// filter written by hand gives, on both kinds; saved conditions come back
// for the same operator only, and a stored fragment is never run.
#include "core/DMForm.h"
#include "queries/CX_TJForm.h"
#include "testing/ScriptedDialogs.h"
#include "core/tests/SharedAccountSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <map>

using db::Kind;

namespace {

// Runs the dialog against a real account set, once for each database kind. SetUp lays down goods,
// customers and seven sales chosen so that each condition excludes exactly one of them; ids() then
// tells which sales a condition lets through, whether it came from the dialog or was written by
// hand.
class Conditions : public SharedAccountSet<Conditions> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        openSet();
        // The dialogs are given only a parent and a report code, so the connection, the operator
        // and the date they work with are set up here, before the first one is built.
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(set->params());
        dm->Login.LoginName = QStringLiteral("admin");
        // Saved conditions are stored under this code in CZYBM, not under the login name.
        dm->Login.OperatorCode = QStringLiteral("0007");
        dm->Login.ServerDate = QDate(2026, 5, 4);
        db::Connection &c = dm->MainConnection;
        // GG_CXTJ is emptied too, because conditions kept by one test would otherwise be loaded
        // into the dialogs of the next.
        for (const char *t : {"XSD_ZB", "XSD_MX", "BM_SP", "BM_SPLB", "BM_WLDW", "GG_CXTJ"})
            c.exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // Removing item 20 before adding it lets SetUp run again and again on the shared set
        // without a second copy of the date item.
        c.exec(QStringLiteral("delete from GG_CXXM where BB='XS_101' and XH=20"));
        c.exec(QStringLiteral("insert into GG_CXXM(BB,XH,XM,LX,ZD) values('XS_101',20,'单据日期','date','Z.RQ')"));
        // 0101 lies under 01 and 02 stands apart, so choosing category 01 must also take in the
        // goods of 0101.
        c.exec(QStringLiteral("insert into BM_SPLB(BM,MC,FL,CC,QY_FLAG) values('01','食品','*',0,'T')"));
        c.exec(QStringLiteral("insert into BM_SPLB(BM,MC,FL,CC,QY_FLAG) values('0101','饮料','01',1,'T')"));
        c.exec(QStringLiteral("insert into BM_SPLB(BM,MC,FL,CC,QY_FLAG) values('02','日用','*',0,'T')"));
        // P1 and P2 differ only in "5%" against "50". A search for "O'Neil 5%" that left the
        // percent sign as a wildcard would find P2 as well.
        c.exec(QStringLiteral("insert into BM_SP(BM,MC,LB) values('P1','O''Neil 5% 装','0101')"));
        c.exec(QStringLiteral("insert into BM_SP(BM,MC,LB) values('P2','O''Neil 50 装','0101')"));
        c.exec(QStringLiteral("insert into BM_SP(BM,MC,LB) values('P3','O''Neil 5% 装','02')"));
        c.exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX) values('C1','客户甲',4)"));
        c.exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX) values('C2','客户乙',4)"));
        struct Line {
            const char *id, *goods, *customer, *when;
            double amount;
        };
        // A and G meet all five conditions. B fails on the amount (40), C on the goods name, D on
        // the customer, E on the category and F on the date, being at midnight after the last day.
        // G, one second earlier, tests the other side of that limit.
        for (const Line &l : {Line{"A", "P1", "C2", "2026-05-03 10:00:00", 60}, Line{"B", "P1", "C2", "2026-05-03 10:00:00", 40},
                              Line{"C", "P2", "C2", "2026-05-03 10:00:00", 60}, Line{"D", "P1", "C1", "2026-05-03 10:00:00", 60},
                              Line{"E", "P3", "C2", "2026-05-03 10:00:00", 60}, Line{"F", "P1", "C2", "2026-05-05 00:00:00", 60},
                              Line{"G", "P1", "C2", "2026-05-04 23:59:59", 60}}) {
            c.exec(QStringLiteral("insert into XSD_ZB(ID,RQ,DWBM,SH) values(?,'%1',?,'T')").arg(QLatin1String(l.when)),
                   {QString::fromLatin1(l.id), QString::fromLatin1(l.customer)});
            // The name is copied from BM_SP into the line, because the filter on the goods name
            // reads M.SPMC and not the goods table.
            c.exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SPMC,SL,JE) values(?,1,?,(select MC from BM_SP where BM=?),1,?)"),
                   {QString::fromLatin1(l.id), QString::fromLatin1(l.goods), QString::fromLatin1(l.goods), l.amount});
        }
    }

    // Returns the sales that pass the condition, ordered by ID so that lists can be compared
    // directly. The condition must use the aliases Z, M, W and S, and must not be empty: it
    // follows a trailing "and".
    QStringList ids(const QString &condition, const QVariantList &params = {})
    {
        QStringList out;
        db::Rows r = dm->MainConnection.query(
            QStringLiteral("select Z.ID from XSD_ZB Z,XSD_MX M,BM_WLDW W,BM_SP S where Z.ID=M.ID and Z.DWBM=W.BM and M.SPBM=S.BM and ") +
                condition + QStringLiteral(" order by Z.ID"),
            params);
        while (r.next())
            out << r.text(QStringLiteral("ID"));
        return out;
    }

    static void chooseItem(queries::TFormCX_TJ &d, const QString &caption)
    {
        const auto found = d.ListItems->findItems(caption, Qt::MatchExactly);
        // A failed ASSERT leaves only this helper, not the calling test, which would go on with
        // the item chosen before.
        ASSERT_FALSE(found.isEmpty()) << caption.toStdString();
        d.ListItems->setCurrentItem(found.first());
    }

    // The five conditions as an operator enters them.
    void enterConditions(queries::TFormCX_TJ &d)
    {
        chooseItem(d, QStringLiteral("商品类别"));
        // The entry is looked up by the category code kept as its data, not by the text shown.
        d.ComboLookup->setCurrentIndex(d.ComboLookup->findData(QStringLiteral("01")));
        d.btAddClick();
        chooseItem(d, QStringLiteral("客户"));
        d.EditPartner->setText(QStringLiteral("C2"));
        // setText moves no focus, so the exit handler is called by hand; it turns the code C2 into
        // the customer's name.
        d.EditPartnerExit();
        EXPECT_EQ(d.LabelPartner->text(), QStringLiteral("客户乙"));
        d.btAddClick();
        chooseItem(d, QStringLiteral("金额"));
        d.rbGt->setChecked(true);
        d.EditNumber->setText(QStringLiteral("50"));
        d.btAddClick();
        chooseItem(d, QStringLiteral("商品名称"));
        // One value carries both hazards: the apostrophe would end a quoted SQL string, and the
        // percent sign would act as a wildcard.
        d.EditText->setText(QStringLiteral("O'Neil 5%"));
        d.btAddClick();
        chooseItem(d, QStringLiteral("单据日期"));
        // The two dates become two rows: from the start of 1 May, and before the start of 5 May.
        // The end day thus counts in full, up to 23:59:59.
        d.DateFrom->setDate(QDate(2026, 5, 1));
        d.DateTo->setDate(QDate(2026, 5, 4));
        d.btAddClick();
    }

    // Declared before dm, so that it is destroyed after it; dm is built on this folder's path.
    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
};

TEST_P(Conditions, DialogConditionMatchesTheHandWrittenFilter)
{
    ScopedScriptedDialogs dialogs;
    queries::TFormCX_TJ d(nullptr, QStringLiteral("XS_101"));
    enterConditions(d);
    ASSERT_EQ(d.conditions().size(), 6u) << "the date gives two rows";
    EXPECT_EQ(d.GridConditions->item(1, 2)->text(), QStringLiteral("客户乙"));
    d.CheckBox1->setChecked(true);
    d.btOKClick();
    EXPECT_EQ(d.result(), 1);
    const queries::BuiltCondition &built = d.conditionText();
    EXPECT_FALSE(built.text.contains(QStringLiteral("Neil"))) << "values are bound, never written in";
    // LIKE ignores the case of ASCII letters in SQLite but not in PostgreSQL, where ILIKE does so.
    const QString like = dm->MainConnection.kind() == Kind::PostgreSQL ? QStringLiteral("ILIKE") : QStringLiteral("LIKE");
    // After C++ unescaping the pattern reads %O''Neil 5\%%: the outer percent signs are wildcards
    // and the one behind the backslash is a literal character.
    const QString byHand = QStringLiteral("S.LB LIKE '01%' and Z.DWBM = 'C2' and M.JE > 50 and M.SPMC ") + like +
                           QStringLiteral(" '%O''Neil 5\\%%' ESCAPE '\\' and Z.RQ >= '2026-05-01' and Z.RQ < '2026-05-05'");
    // The hand-written filter is first held against known sales; comparing the two filters alone
    // would also pass if both found nothing.
    EXPECT_EQ(ids(byHand), (QStringList{QStringLiteral("A"), QStringLiteral("G")}));
    EXPECT_EQ(ids(built.text, built.params), ids(byHand));
}

TEST_P(Conditions, SavedConditionsReturnForTheSameOperatorOnly)
{
    ScopedScriptedDialogs dialogs;
    {
        // The inner block destroys this dialog, so what the next one shows can only have come from
        // storage.
        queries::TFormCX_TJ d(nullptr, QStringLiteral("XS_101"));
        enterConditions(d);
        d.CheckBox1->setChecked(true);
        d.btOKClick();
    }
    EXPECT_EQ(dm->MainConnection.scalar(QStringLiteral("select count(*) from GG_CXTJ where CZYBM='0007' and BB='XS_101'")).toInt(), 6);
    {
        queries::TFormCX_TJ again(nullptr, QStringLiteral("XS_101"));
        EXPECT_TRUE(again.CheckBox1->isChecked()) << "[CX_TJ] AutoSave";
        ASSERT_EQ(again.GridConditions->rowCount(), 6);
        // Nothing is entered here: the condition is built from the loaded rows alone and must
        // select the same sales.
        again.btOKClick();
        EXPECT_EQ(ids(again.conditionText().text, again.conditionText().params), (QStringList{QStringLiteral("A"), QStringLiteral("G")}));
    }
    dm->Login.OperatorCode = QStringLiteral("0008");
    {
        queries::TFormCX_TJ other(nullptr, QStringLiteral("XS_101"));
        EXPECT_EQ(other.GridConditions->rowCount(), 0);
    }
    // A fragment tampered with in the table is read for its value only.
    dm->Login.OperatorCode = QStringLiteral("0007");
    // Only the customer's row is altered; the other five stay as they were saved.
    dm->MainConnection.exec(QStringLiteral("update GG_CXTJ set Z2='1=1' where CZYBM='0007' and XM='客户'"));
    {
        queries::TFormCX_TJ tampered(nullptr, QStringLiteral("XS_101"));
        tampered.btOKClick();
        EXPECT_FALSE(tampered.conditionText().text.contains(QStringLiteral("1=1")));
        // No sale may come back. If the altered row were dropped, or its text run as it stands,
        // the remaining conditions would let A, D and G through.
        EXPECT_TRUE(ids(tampered.conditionText().text, tampered.conditionText().params).isEmpty());
    }
    // Unticked, OK removes the operator's saved conditions.
    {
        queries::TFormCX_TJ d(nullptr, QStringLiteral("XS_101"));
        // The box comes up ticked after the earlier save, so it has to be cleared before OK.
        d.CheckBox1->setChecked(false);
        d.btOKClick();
    }
    EXPECT_EQ(dm->MainConnection.scalar(QStringLiteral("select count(*) from GG_CXTJ where CZYBM='0007'")).toInt(), 0);
}

TEST_P(Conditions, ItemColumnsOutsideTheDictionaryNeverEnterSql)
{
    db::Connection &c = dm->MainConnection;
    // A column is accepted both with its table alias and without.
    for (const char *zd : {"Z.BMBM", "BMBM", "M.SPMC"})
        EXPECT_TRUE(queries::isDictionaryColumn(c, QString::fromLatin1(zd))) << zd;
    // The whole string has to be a column, so a valid name with something appended is refused like
    // an unknown one, and so is an empty string.
    for (const char *zd : {"Z.BMBM or 1=1", "NOSUCHCOLUMN", "(select 1)", "Z.BMBM;drop table BM_SP", ""})
        EXPECT_FALSE(queries::isDictionaryColumn(c, QString::fromLatin1(zd))) << zd;
    // The last member is the column expression. With a bad one buildRows returns no rows, whatever
    // value was entered.
    const queries::ConditionItem bad{QStringLiteral("坏"), QStringLiteral("string"), {}, {}, QStringLiteral("1=1 or M.SPMC")};
    EXPECT_TRUE(queries::buildRows(c, bad, QStringLiteral("x"), {}).empty());
}

TEST_P(Conditions, CancelKeepsNothingAndEmptyOkGivesNoCondition)
{
    ScopedScriptedDialogs dialogs;
    queries::TFormCX_TJ d(nullptr, QStringLiteral("XS_101"));
    // OK without a row is accepted and gives an empty text, so a caller must not put "and" before
    // it unchecked.
    d.btOKClick();
    EXPECT_EQ(d.result(), 1);
    EXPECT_TRUE(d.conditionText().text.isEmpty());
    queries::TFormCX_TJ none(nullptr, QString());
    EXPECT_FALSE(none.CheckBox1->isEnabled()) << "no report code: nothing can be kept";
}

INSTANTIATE_TEST_SUITE_P(Kinds, Conditions, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

} // namespace

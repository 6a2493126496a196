// The stock reports' 台帐 opens 商品进销存台帐, a window of another library,
// through the registry on the report row's goods, department and dates:
// the stock analysis passes its department and dates, the stock list its
// row's department; the goods list is loaded for the code even when
// lists page; without the right nothing opens.
#include "ProgramFixture.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "queries/CX_TZForm.h"
#include "stock/StockAnalysisForms.h"
#include "stock/StockReportForms.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

class LedgerLink : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        dm->Login.LoginName = QStringLiteral("admin");
        dm->Login.ServerDate = today;
        db::Connection &c = set->connection();
        c.exec(QStringLiteral("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values('Z1','九店','门店','*',0,'T')"));
        // T1 and T10: a search for T1 finds both, T1 first.
        c.exec(QStringLiteral("insert into BM_SP(BM,MC,LB,JLDW,QY_FLAG) values('T1','台帐甲','01','个','T'),('T10','台帐乙','01','个','T')"));
        const QVariant when = c.toDb(QDateTime(today, QTime(8, 0)));
        for (const auto &[id, dept, qty] : {std::tuple{"LR1", "01", 5}, {"LR2", "Z1", 3}}) {
            c.exec(QStringLiteral("insert into RKD_ZB(ID,RQ,BMBM,BMMC,SH) values(?,?,?,'店','T')"), {QLatin1String(id), when, QLatin1String(dept)});
            c.exec(QStringLiteral("insert into RKD_MX(ID,XH,SPBM,SL,JE) values(?,1,'T1',?,?)"), {QLatin1String(id), qty, qty * 2});
            c.exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values(?,'T1',?,?,2)"), {QLatin1String(dept), qty, qty * 2});
        }
    }
    static queries::TFormCX_TZ *livingLedger()
    {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *l = qobject_cast<queries::TFormCX_TZ *>(w))
                return l;
        return nullptr;
    }
    static void closeLedger()
    {
        delete livingLedger();
    }
    // The current goods of the ledger's list and the documents of its ledger.
    static QString currentGoods(queries::TFormCX_TZ &l)
    {
        const QModelIndex i = l.DBGridEh_Goods->currentIndex();
        return i.isValid() ? l.goods().value(l.DBGridEh_Goods->datasetRow(i.row()), QStringLiteral("BM")).toString() : QString();
    }
    static QStringList documents(const queries::TFormCX_TZ &l)
    {
        QStringList ids;
        for (const queries::LedgerRow &r : l.ledger().rows)
            if (r.ID.startsWith(QLatin1String("LR")))
                ids << r.ID;
        return ids;
    }
    const QDate today = QDate::currentDate();
};

TEST_P(LedgerLink, ReportRowsOpenTheirGoodsLedger)
{
    // The stock analysis of department Z1 from the first of the year.
    auto *kc005 = dynamic_cast<stock::TFormKc005 *>(core::openWindow(QStringLiteral("Kc005")).window);
    ASSERT_NE(kc005, nullptr);
    EXPECT_TRUE(kc005->tbTZ->isEnabled());
    kc005->DBLookupComboboxEh_BM->setCurrentIndex(kc005->DBLookupComboboxEh_BM->findData(QStringLiteral("Z1")));
    kc005->DateTimePicker1->setDate(QDate(today.year(), 1, 1));
    kc005->tbHZClick();
    int row = -1;
    for (int r = 0; r < kc005->shown().rowCount(); ++r)
        if (kc005->shown().value(r, QStringLiteral("SPBM")).toString() == QLatin1String("T1"))
            row = r;
    ASSERT_GE(row, 0);
    kc005->DBGridEh1->setCurrentIndex(kc005->DBGridEh1->model()->index(kc005->DBGridEh1->viewRow(row), 0));
    kc005->tbTZ->click();
    queries::TFormCX_TZ *ledger = livingLedger();
    ASSERT_NE(ledger, nullptr);
    EXPECT_EQ(ledger->DBLookupComboboxEh_BM->currentData().toString(), QStringLiteral("Z1"));
    EXPECT_EQ(ledger->DateTimePicker1->date(), QDate(today.year(), 1, 1));
    EXPECT_EQ(ledger->DateTimePicker2->date(), kc005->DateTimePicker2->date());
    EXPECT_EQ(ledger->ComboBox_FilterItems->currentText(), QStringLiteral("编码"));
    EXPECT_EQ(currentGoods(*ledger), QStringLiteral("T1"));
    EXPECT_EQ(documents(*ledger), QStringList{QStringLiteral("LR2")});

    // The stock list's row of department 01, a new ledger window, lists paging.
    closeLedger();
    dm->Options.ForcePaging = true;
    auto *kc001 = dynamic_cast<stock::TFormKc001 *>(core::openWindow(QStringLiteral("Kc001")).window);
    ASSERT_NE(kc001, nullptr);
    kc001->tbHZClick();
    row = -1;
    for (int r = 0; r < kc001->shown().rowCount(); ++r)
        if (kc001->shown().value(r, QStringLiteral("BM")).toString() == QLatin1String("T1") &&
            kc001->shown().value(r, QStringLiteral("BMBM")).toString() == QLatin1String("01"))
            row = r;
    ASSERT_GE(row, 0);
    kc001->DBGridEh1->setCurrentIndex(kc001->DBGridEh1->model()->index(kc001->DBGridEh1->viewRow(row), 0));
    kc001->tbTZ->click();
    ledger = livingLedger();
    ASSERT_NE(ledger, nullptr);
    EXPECT_EQ(ledger->DBLookupComboboxEh_BM->currentData().toString(), QStringLiteral("01"));
    EXPECT_EQ(ledger->DateTimePicker1->date(), QDate(today.year(), today.month(), 1)) << "a new one takes this month";
    EXPECT_EQ(currentGoods(*ledger), QStringLiteral("T1")) << "loaded for the code though lists page";
    EXPECT_EQ(documents(*ledger), QStringList{QStringLiteral("LR1")});

    // Without the right KC_TZ the buttons open nothing.
    closeLedger();
    dm->Login.LoginName = QStringLiteral("clerk");
    dm->Rights.MenuRights = QStringLiteral("KC_KCCX,KC_KCFX");
    kc001->tbTZ->click();
    kc005->tbTZ->click();
    EXPECT_EQ(livingLedger(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LedgerLink, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName);

} // namespace

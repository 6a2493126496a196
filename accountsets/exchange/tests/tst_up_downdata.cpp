/*
 * Checks the counter's data exchange window against two test databases, one for the store and one
 * for the head office, on SQLite and on PostgreSQL. The fixture fills both sets, and a connector
 * handed to the window opens the head office's one. The tests then drive the window's click
 * handlers with scripted answers and read the results by SQL from the receiving side. Rows that
 * shape the table list must be in place before the window is built, since the list is read from it
 * straight afterwards.
 */
#include "accountsets/exchange/ZT_Up_DownDataForm.h"
#include "core/DMForm.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TestAccountSet.h"
#include "testing/TestDb.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

using db::Kind;

namespace {

// A counter's store account set (the data module's) and its head office.
class UpDownTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        storeSet = rtest::TestAccountSet::create(GetParam(), false);
        hqSet = rtest::TestAccountSet::create(GetParam(), false);
        store = &storeSet->connection();
        hq = &hqSet->connection();
        // The data module works on the store's set, through a main connection of its own beside
        // the one that store points to.
        dm = std::make_unique<TFormDM>(storeSet->programFolder());
        dm->OpenSystemDatabase();
        dm->MainConnection.open(storeSet->params());
        dm->Login.LoginName = QStringLiteral("admin");
        dm->Login.OperatorDept = QStringLiteral("01");
        // The upload test sets no range of its own, so this date decides what goes: C1 and C2 of
        // the 27th are sent, C3 of the 26th stays.
        dm->Login.ServerDate = QDate(2026, 12, 27);
        // Both sets are emptied of these tables so that the counts and sums below come from the
        // rows inserted here alone.
        for (db::Connection *c : {store, hq})
            for (const char *t : {"BM_WLDW", "HY_CARD", "KC_KCDTB", "TJD_ZB", "TJD_MX"})
                c->exec(QStringLiteral("delete from ") + QLatin1String(t));
        hq->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,CARD_CZ,CARD_YE,YUSYE) values('M1','会员甲',3,0,50,0)"));
        hq->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE) values('01','G1',10,60)"));
        // M1 stands on both sides and was registered long before ServerDate. M2 exists here only
        // and falls on that day, so the upload has one partner to send and the download one that
        // it must keep.
        store->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,DJRQ) values('M1','会员甲',3,'2026-01-01 00:00:00'),"
                                   "('M2','今天的新会员',3,'2026-12-27 09:00:00')"));
    }
    std::unique_ptr<TFormZT_Up_DownData> window()
    {
        auto w = std::make_unique<TFormZT_Up_DownData>();
        // The lambda opens the connection it is given and reports success with true. It holds the
        // fixture's this, so the window must not outlive the fixture.
        w->setConnector([this](db::Connection &con, QWidget *) {
            con.open(hqSet->params());
            return true;
        });
        return w;
    }
    QStringList listed(TFormZT_Up_DownData &w)
    {
        QStringList out;
        // Column 1 holds the table name, column 0 its tick. The rows are those of the page shown,
        // so the result changes with pages()->setCurrentIndex().
        for (int r = 0; r < w.tableList()->rowCount(); ++r)
            out << w.tableList()->item(r, 1)->text();
        return out;
    }
    void tickAll(TFormZT_Up_DownData &w) { w.CheckBox1Click(true); }
    double hqValue(const char *sql) { return hq->scalar(QString::fromUtf8(sql)).toDouble(); }
    // The two pointers below borrow the connections of these sets. dm is declared last and so
    // destroyed first, while both sets still exist.
    std::unique_ptr<rtest::TestAccountSet> storeSet, hqSet;
    db::Connection *store = nullptr, *hq = nullptr;
    std::unique_ptr<TFormDM> dm;
};

} // namespace

TEST_P(UpDownTest, UploadsTheCountersDocumentsOnceWithTheirEffects)
{
    store->exec(QStringLiteral("delete from GG_TB_ZB where TableName='BHD_ZB'"));
    // This must run before window(), which turns the null into 'F'; tickAll() then makes it 'T'.
    store->exec(QStringLiteral("update GG_TB_ZB set IsExecute=null where TableName='XSD_ZB'"));
    store->exec(QStringLiteral(
        "insert into CZD_ZB(ID,RQ,DWBM,JE,ZS,HJ,SH) values('C1','2026-12-27 10:00:00','M1',100,20,120,'T'),"
        "('C2','2026-12-27 11:00:00','M1',100,20,120,'T'),('C3','2026-12-26 11:00:00','M1',100,0,100,'T')"));
    store->exec(QStringLiteral("insert into JBD_ZB(ID,RQ,BMBM,YYJE,SH) values('J1','2026-12-27 20:00:00','01',500,'T')"));
    store->exec(QStringLiteral("insert into JBD_MX(ID,XH,BM,MC,SK) values('J1',1,'01','现金',500)"));
    // One sale of two G1 for 12 to M1: the head office's stock goes from 10 to 8, its amount from
    // 60 to 48, and M1's LJXF to 12.
    store->exec(QStringLiteral("insert into XSD_ZB(ID,RQ,BMBM,DWBM,YJS,XJS,SH) values('X1','2026-12-27 12:00:00','01','M1',12,12,'T')"));
    store->exec(QStringLiteral("insert into XSD_MX(ID,XH,SPBM,SL,JE,XSCB) values('X1',1,'G1',2,12,12)"));
    ScopedScriptedDialogs dialogs;
    auto w = window();
    // The dictionary of this counter lacks the replenishment: seven tables, an empty tick written 'F'.
    EXPECT_EQ(listed(*w), (QStringList{QStringLiteral("QCKCD_ZB"), QStringLiteral("XSD_ZB"), QStringLiteral("XTD_ZB"), QStringLiteral("JBD_ZB"),
                                       QStringLiteral("CLD_ZB"), QStringLiteral("PDD_ZB"), QStringLiteral("CZD_ZB"), QStringLiteral("DFD_ZB")}));
    EXPECT_EQ(store->scalar(QStringLiteral("select IsExecute from GG_TB_ZB where TableName='XSD_ZB'")).toString(), QStringLiteral("F"));
    tickAll(*w);
    EXPECT_EQ(store->scalar(QStringLiteral("select IsExecute from GG_TB_ZB where TableName='XSD_ZB'")).toString(), QStringLiteral("T"));
    // The second pass sends the same range again and expects the same figures. Recharges applied
    // twice would leave the card at 50 + 480 = 530 instead of 290.
    for (int pass = 0; pass < 2; ++pass) {
        dialogs->expectMessage(QStringLiteral("上传成功！"), ui::Button::Ok);
        EXPECT_TRUE(w->BitBtn11Click());
        const struct {
            const char *sql;
            double expected;
        } cases[] = {
            // Two recharges of 100 with 20 bonus each: the card up by 240.
            {"select CARD_YE from BM_WLDW where BM='M1'", 290},
            {"select CARD_CZ from BM_WLDW where BM='M1'", 240},
            {"select count(*) from CZD_ZB", 2},
            // The handover arrives with its lines and moves nothing.
            {"select count(*) from JBD_MX where ID='J1'", 1},
            {"select KCSL from KC_KCDTB where BMBM='01' and SPBM='G1'", 8},
            {"select KCJE from KC_KCDTB where BMBM='01' and SPBM='G1'", 48},
            {"select LJXF from BM_WLDW where BM='M1'", 12},
            // Partners registered in the range only.
            {"select count(*) from BM_WLDW", 2},
        };
        for (const auto &k : cases)
            EXPECT_DOUBLE_EQ(hqValue(k.sql), k.expected) << k.sql << " pass " << pass;
        if (pass == 0) {
            EXPECT_TRUE(w->memoText(0).contains(QStringLiteral("充值单: 2 条")));
            EXPECT_TRUE(w->memoText(0).contains(QStringLiteral("往来单位: 1 条")));
        } else {
            EXPECT_FALSE(w->memoText(0).contains(QStringLiteral("条"))) << w->memoText(0).toStdString();
        }
    }
    // A table the head office cannot take stops the upload without the success box.
    store->exec(QStringLiteral("insert into JBD_ZB(ID,RQ,BMBM,SH) values('J2','2026-12-27 21:00:00','01','T')"));
    store->exec(QStringLiteral("insert into JBD_MX(ID,XH,BM) values('J2',1,'01')"));
    hq->exec(QStringLiteral("insert into JBD_MX(ID,XH,BM) values('J2',1,'99')")); // a line left behind at the head office
    dialogs->expectMessage(QStringLiteral("上传交接班单[J2]失败！原因："), ui::Button::Ok);
    EXPECT_FALSE(w->BitBtn11Click());
}

TEST_P(UpDownTest, DownloadsBaseDataWithOrWithoutPriceAdjustments)
{
    // T1 is dated the day before ServerDate and must still arrive once prices are asked for.
    hq->exec(QStringLiteral("insert into TJD_ZB(ID,RQ,SH) values('T1','2026-12-26 10:00:00','T')"));
    hq->exec(QStringLiteral("insert into TJD_MX(ID,XH,SPBM,LSJ) values('T1',1,'G1',9)"));
    ScopedScriptedDialogs dialogs;
    auto w = window();
    w->pages()->setCurrentIndex(1);
    EXPECT_TRUE(listed(*w).contains(QStringLiteral("BM_WLDW")));
    EXPECT_FALSE(listed(*w).contains(QStringLiteral("XSD_ZB")));
    // Clears the ticks so that the runs cover just the two tables picked below.
    w->CheckBox1Click(false);
    for (int r = 0; r < w->tableList()->rowCount(); ++r)
        if (QStringList{QStringLiteral("BM_WLDW"), QStringLiteral("KC_KCDTB")}.contains(w->tableList()->item(r, 1)->text()))
            w->tableList()->item(r, 0)->setCheckState(Qt::Checked);
    const struct {
        bool prices;
        int adjustments;
    } cases[] = {{false, 0}, {true, 1}};
    // The run without prices comes first, while the TJD_ZB emptied by SetUp has no rows; the
    // second run then shows that the price box brings T1 in.
    for (const auto &k : cases) {
        w->pricesBox()->setChecked(k.prices);
        dialogs->expectMessage(QStringLiteral("商品库存表(KC_KCDTB)：本店 "), ui::Button::Yes);
        dialogs->expectMessage(QStringLiteral("下载成功！"), ui::Button::Ok);
        EXPECT_TRUE(w->BitBtn21Click());
        EXPECT_EQ(store->scalar(QStringLiteral("select count(*) from TJD_ZB")).toInt(), k.adjustments);
        // SetUp left the store without stock rows, so the 10 must be the head office's figure.
        EXPECT_EQ(store->scalar(QStringLiteral("select KCSL from KC_KCDTB where BMBM='01' and SPBM='G1'")).toInt(), 10);
        // The member registered here and not yet sent stays.
        EXPECT_EQ(store->scalar(QStringLiteral("select count(*) from BM_WLDW where BM in ('M1','M2')")).toInt(), 2);
    }
    // Not reachable: nothing changes, no success box.
    w->setConnector([](db::Connection &, QWidget *) { return false; });
    EXPECT_FALSE(w->BitBtn21Click());
    w->reject();
    // The choices stay for the next time.
    EXPECT_TRUE(dm->DefaultIni->readBool(QStringLiteral("JK"), QStringLiteral("tjd_download"), false));
}

INSTANTIATE_TEST_SUITE_P(Kinds, UpDownTest, ::testing::Values(Kind::SQLite, Kind::PostgreSQL), rtest::kindName);

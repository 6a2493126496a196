// Both kinds, one formal account set per kind, emptied of purchase bills,
// stock and serials before each test. Goods P1 (list 10, purchase price 8),
// P2 (list 20, no purchase price) and P3 (list 5, purchase price 4, not
// enabled), suppliers S1 and S2, cash (1), bank (2) and several methods (9),
// departments 01 and its section 0102 (科室), and an operator 张三 (code
// 0007, department 01) in session.
#pragma once

#include "business/DocumentService.h"
#include "core/tests/SharedAccountSet.h"
#include "platform/db/Dataset.h"
#include "testing/ScriptedDialogs.h"

#include <array>
#include <gtest/gtest.h>

// Brings an account set to a known state before each purchase test and offers helpers that drive
// the document services and read back what they posted. SetUp deletes the rows a previous test
// left, inserts the master data and fills the session, which open() then passes to each service. A
// test usually opens a document, fills its header and lines, saves and audits it, then compares
// stock() and balance() with figures worked out by hand. The expected values in the tests depend
// on the numbers inserted here, so changing a price or a balance here changes results there.
template <class Suite>
class PurchaseFixture : public ::testing::TestWithParam<db::Kind> {
protected:
    using Sets = rtest::SuiteAccountSets<Suite>;
    static void TearDownTestSuite() { Sets::clear(); }

    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        set = &Sets::get(GetParam(), false);
        c = &set->connection();
        // The account set outlives a single test, so a table that a purchase test writes must be
        // listed here or its rows leak into the next one. A table name cannot be bound as an SQL
        // parameter, hence the splicing.
        for (const char *t : {"DHD_ZB", "DHD_MX", "DHD_JS", "RKD_ZB", "RKD_MX", "RKD_JS", "THD_ZB", "THD_MX", "THD_JS",
                              "KC_KCDTB", "GG_LSH", "BM_SP", "BM_WLDW", "BM_JSFS", "BM_BM", "BM_YG", "XSD_ZB", "XSD_MX",
                              "XDD_ZB", "XDD_MX", "BHD_ZB", "BHD_MX"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // P1 is consistent in itself: 8 is 80 % of the list price 10, and 9, 9.5 and 8.5 are 90,
        // 95 and 85 % of it. P2 starts with a purchase price of 0, so a price written by an audit
        // is plain to see.
        c->exec(QStringLiteral(
            "insert into BM_SP(BM,TM,MC,JP,LB,JLDW,PRICE,JHJ,ZK_JH,PFJ,LSJ,HYJ,ZK_PF,ZK_LS,ZK_HY,MIN_KC,MAX_KC,QY_FLAG) values"
            "('P1','690001','铅笔','QB','01','支',10,8,80,9,9.5,8.5,90,95,85,3,10,'T'),"
            "('P2','690002','钢笔','GB','0101','支',20,0,0,0,0,0,0,0,0,0,0,'T'),"
            "('P3','690003','橡皮','XP','02','块',5,4,80,0,0,0,0,0,0,0,0,'F')"));
        // The balances start at 0, so tests can expect absolute amounts instead of differences.
        c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,JP,DWLX,LLBM,LLR,XYTS,YUSYE,YINSYE,YINFYE,YUFYE,WLYE,QY_FLAG) values"
                               "('S1','供货商甲','GHSJ',1,'01','0007',45,0,0,0,0,0,'T'),"
                               "('S2','供货商乙','GHSY',1,'','',null,0,0,0,0,0,'T')"));
        c->exec(QStringLiteral("insert into BM_JSFS(BM,MC,LX,KMBM,KMQC,KM1BM,QY_FLAG) values"
                               "('1','现金',0,'1001','库存现金','1001','T'),('2','银行存款',1,'1002','银行存款','1002','T'),"
                               "('9','多种方式',9,null,null,null,'T')"));
        c->exec(QStringLiteral("insert into BM_BM(BM,MC,FL,CC,LX,QY_FLAG) values('01','总店','*',0,'总部','T'),"
                               "('0102','采购科','01',1,'科室','T'),('02','分店','*',0,'自营','T')"));
        c->exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('0007','张三','01','T')"));
        session.connection = c;
        session.login.LoginName = QStringLiteral("zhang");
        session.login.OperatorName = QStringLiteral("张三");
        session.login.OperatorCode = QStringLiteral("0007");
        session.login.OperatorDept = QStringLiteral("01");
        session.login.ZTNo = QStringLiteral("1");
        // A fixed date keeps the documents independent of the machine's clock; fillHeader() uses
        // it for RQ.
        session.login.ServerDate = QDate(2026, 5, 4);
        session.options.PriceDecimals = 2;
        session.options.DiscountDecimals = 2;
        session.options.QtyDecimals = 2;
        session.rights.DeptRights = QStringLiteral("'01','0102','02'");
        session.rights.OtherRights = QStringLiteral("'SEE_GHS'");
    }

    // A null value or a missing row also comes back as 0; a test that must tell them apart asks
    // the connection directly.
    double scalar(const QString &sql, const QVariantList &p = {}) { return c->scalar(sql, p).toDouble(); }
    // The column is spliced into the statement and must be a name from the test itself; the
    // partner code is bound.
    double balance(const QString &partner, const char *column)
    {
        return scalar(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QLatin1String(column)), {partner});
    }
    // KCSL, KCJE, CBJJ of a stock row (zeros without one).
    std::array<double, 3> stock(const QString &dept, const QString &goods)
    {
        db::Rows r = c->query(QStringLiteral("select KCSL,KCJE,CBJJ from KC_KCDTB where BMBM=? and SPBM=?"), {dept, goods});
        if (!r.next())
            return {0, 0, 0};
        return {r.value(0).toDouble(), r.value(1).toDouble(), r.value(2).toDouble()};
    }
    // A stored number is loaded and an unknown one starts a new document, so opening the same
    // number twice after a save gives two windows on one bill. openRest() runs on both paths,
    // before startNew().
    template <class Service>
    std::unique_ptr<Service> open(const QString &number)
    {
        auto s = std::make_unique<Service>(session);
        if (!s->openHeader(number)) {
            s->openRest();
            s->startNew(number);
        } else {
            s->openRest();
        }
        return s;
    }
    // A header filled with supplier, department 01, handler 0007, cash.
    template <class Service>
    void fillHeader(Service &s, const QString &supplier = QStringLiteral("S1"))
    {
        // These fields go straight into the dataset without the service's own handling, so DWMC
        // becomes "S1名" and not the name kept in BM_WLDW. The settlement method alone is set
        // through the service.
        db::Dataset &h = s.header();
        h.setValue(0, "RQ", QDateTime(session.login.ServerDate, QTime(9, 0)));
        h.setValue(0, "DWBM", supplier);
        h.setValue(0, "DWMC", supplier + QStringLiteral("名"));
        h.setValue(0, "BMBM", QStringLiteral("01"));
        h.setValue(0, "JBRBM", QStringLiteral("0007"));
        s.setMethod(QStringLiteral("1"));
    }
    // A line of the goods with SL and DJ (list price from the goods).
    template <class Service>
    void setLine(Service &s, int row, const QString &goods, double sl, double dj)
    {
        db::Dataset &l = *s.lines();
        // Adds numbered lines until the wanted row exists: row 2 of an empty document gives three
        // lines with XH 1 to 3.
        while (l.rowCount() <= row) {
            const int r = l.appendRow();
            l.setValue(r, "ID", s.number());
            l.setValue(r, "XH", r + 1);
        }
        db::Dataset g(*c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
        g.load(QStringLiteral("select * from BM_SP where BM=?"), {goods});
        // The goods' own values go in first, so that the quantity and price given by the test are
        // set on top of them.
        s.fillLine(row, g, 0);
        l.setValue(row, "SL", sl);
        s.lineChanged(row, QStringLiteral("SL"));
        l.setValue(row, "DJ", dj);
        // The dataset does not tell the service about a change, so each setValue() is followed by
        // lineChanged(). The price comes last and therefore has the final word over the quantity's
        // recalculation.
        s.lineChanged(row, QStringLiteral("DJ"));
    }

    // Both pointers refer to objects held by Sets and stay usable until TearDownTestSuite() clears
    // it.
    rtest::TestAccountSet *set = nullptr;
    db::Connection *c = nullptr;
    business::DocumentSession session;
    ScopedScriptedDialogs dialogs;
};

#define PURCHASE_KINDS(suite)                                                                                \
    INSTANTIATE_TEST_SUITE_P(Kinds, suite, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName)

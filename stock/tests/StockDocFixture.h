// Both kinds, one formal account set per kind, emptied of the stock
// documents, stock and serials before each test. Goods: the pack G1 (箱,
// parts P1, P2, P3 by SP_SPLIT), G2 without a split definition, P1-P3 and
// N1 (not enabled); departments 01, its section 0102 (科室) and 02; loss
// reasons 01 过期变质, 02 破损, 03 破损严重; an operator 张三 (0007,
// department 01) in session.
#pragma once

#include "business/DocumentService.h"
#include "core/tests/SharedAccountSet.h"
#include "platform/db/Dataset.h"
#include "testing/ScriptedDialogs.h"

#include <array>
#include <gtest/gtest.h>

// Sets up an account set for the tests of stock documents and gives them ways to open documents,
// plant stock and read results. SetUp empties the tables, inserts goods, categories, split
// definitions, departments and loss reasons, and fills the session that the services are built
// with. A test plants stock with setStock(), gets a service from open() or fresh(), and afterwards
// reads stock(), deptValue() or stored(). No stock row exists until a test or a posting writes
// one.
template <class Suite>
class StockDocFixture : public ::testing::TestWithParam<db::Kind> {
protected:
    using Sets = rtest::SuiteAccountSets<Suite>;
    static void TearDownTestSuite() { Sets::clear(); }

    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(GetParam());
        set = &Sets::get(GetParam(), false);
        c = &set->connection();
        // Covers the master data as well as the documents, since the inserts below would otherwise
        // meet the rows of the previous test.
        for (const char *t : {"BSD_ZB", "BSD_MX", "BYD_ZB", "BYD_MX", "CLD_ZB", "CLD_MX", "TJD_ZB", "TJD_MX", "DBD_ZB",
                              "DBD_MX", "PDD_ZB", "PDD_MX", "PDD_FB", "TZD_ZB", "TZD_MX", "RKD_ZB", "RKD_MX", "KC_KCDTB",
                              "GG_LSH", "BM_SP", "BM_BM", "BM_YG", "SP_SPLIT", "BM_BSYY", "BM_SPLB"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // The goods differ on purpose in their prices: G1 has sales prices of 90, 100 and 95 % of
        // its list price 60, P2 has a list price of 0, and P3 sells at its list price 5
        // throughout. P3 is also the one item with DZ_FLAG 'F'.
        c->exec(QStringLiteral(
            "insert into BM_SP(BM,TM,MC,JP,LB,JLDW,HWBH,PRICE,JHJ,ZK_PF,PFJ,ZK_LS,LSJ,ZK_HY,HYJ,DZ_FLAG,QY_FLAG) values"
            "('G1','6901000000011','整箱可乐','ZXKL','01','箱','A01',60,48,90,54,100,60,95,57,'T','T'),"
            "('G2','6901000000028','毛巾','MJ','02','条','B01',10,6,0,0,0,0,0,0,'T','T'),"
            "('P1','6901000000035','可乐','KL','0101','瓶','A02',100,2.5,80,80,90,90,85,85,'T','T'),"
            "('P2','6901000000042','雪碧','XB','0101','瓶','A02',0,2,0,0,0,0,0,0,'T','T'),"
            "('P3','6901000000059','芬达','FD','0102','瓶','A03',5,2,100,5,100,5,100,5,'F','T'),"
            "('N1','6901000000066','停用商品','TYSP','02','个','B02',1,1,0,0,0,0,0,0,'T','F')"));
        // 0101 and 0102 hang below 01 through FL, so P1 to P3 sit one level deeper than G1.
        c->exec(QStringLiteral("insert into BM_SPLB(BM,MC,FL,CC,QY_FLAG) values('01','饮料','*',0,'T'),"
                               "('0101','汽水','01',1,'T'),('0102','果汁','01',1,'T'),('02','日用','*',0,'T')"));
        // One G1 yields 12 + 6 + 6 = 24 bottles. The cost shares 33.33 + 33.33 + 33.34 add up to
        // exactly 100; the last part carries the rounding remainder.
        c->exec(QStringLiteral("insert into SP_SPLIT(SPBM,SPLIT_SPBM,SPMC,JLDW,SPLIT_NUM,CBBL) values"
                               "('G1','P1','可乐','瓶',12,33.33),('G1','P2','雪碧','瓶',6,33.33),('G1','P3','芬达','瓶',6,33.34)"));
        c->exec(QStringLiteral("insert into BM_BM(BM,MC,FL,CC,LX,QY_FLAG) values('01','总店','*',0,'总部','T'),"
                               "('0102','采购科','01',1,'科室','T'),('02','分店','*',0,'自营','T')"));
        // 0008 belongs to department 02, unlike the operator in session.
        c->exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('0007','张三','01','T'),('0008','李四','02','T')"));
        // The name and initials of 02 are the beginning of those of 03 (破损 and 破损严重, PS and PSYZ),
        // so a search by prefix meets more than one reason.
        c->exec(QStringLiteral("insert into BM_BSYY(BM,MC,JP,QY_FLAG) values('01','过期变质','GQBZ','T'),"
                               "('02','破损','PS','T'),('03','破损严重','PSYZ','T')"));
        session.connection = c;
        session.login.LoginName = QStringLiteral("zhang");
        session.login.OperatorName = QStringLiteral("张三");
        session.login.OperatorCode = QStringLiteral("0007");
        session.login.OperatorDept = QStringLiteral("01");
        session.login.ZTNo = QStringLiteral("1");
        session.login.ServerDate = QDate(2026, 5, 4);
        session.options.PriceDecimals = 2;
        session.options.DiscountDecimals = 2;
        session.options.QtyDecimals = 2;
        session.options.CompanyFullName = QStringLiteral("测试公司");
        session.options.CompanyAddress = QStringLiteral("某路1号");
        session.options.CompanyPhone = QStringLiteral("12345678");
        session.rights.DeptRights = QStringLiteral("'01','0102','02'");
        session.rights.OtherRights = QStringLiteral("'YJDB'");
    }

    // Replaces the row instead of updating it, so it works whether or not one exists and may be
    // called again for the same goods. The average cost is stored as given, not worked out: for 4
    // pieces worth 30 the caller passes 7.5 itself.
    void setStock(const QString &dept, const QString &goods, double kcsl, double kcje, double cbjj)
    {
        c->exec(QStringLiteral("delete from KC_KCDTB where BMBM=? and SPBM=?"), {dept, goods});
        c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values(?,?,?,?,?)"),
                {dept, goods, kcsl, kcje, cbjj});
    }
    // KCSL, KCJE, CBJJ of a stock row (zeros without one).
    std::array<double, 3> stock(const QString &dept, const QString &goods)
    {
        db::Rows r = c->query(QStringLiteral("select KCSL,KCJE,CBJJ from KC_KCDTB where BMBM=? and SPBM=?"), {dept, goods});
        if (!r.next())
            return {0, 0, 0};
        return {r.value(0).toDouble(), r.value(1).toDouble(), r.value(2).toDouble()};
    }
    // A sum over no rows is null in SQL and arrives here as 0.
    double deptValue(const QString &dept)
    {
        return c->scalar(QStringLiteral("select sum(KCJE) from KC_KCDTB where BMBM=?"), {dept}).toDouble();
    }
    // Further arguments go to the service's constructor after the session, for services that need
    // more than that.
    template <class Service, class... Args>
    std::unique_ptr<Service> open(const QString &number, Args &&...args)
    {
        auto s = std::make_unique<Service>(session, std::forward<Args>(args)...);
        const bool found = s->openHeader(number);
        // Runs for found and new documents alike, and before startNew().
        s->openRest();
        if (!found)
            s->startNew(number);
        return s;
    }
    template <class Service, class... Args>
    std::unique_ptr<Service> fresh(Args &&...args)
    {
        // The probe serves only to supply a number. The document itself belongs to a second
        // service, opened under that number the same way as any other.
        auto probe = std::make_unique<Service>(session, std::forward<Args>(args)...);
        return open<Service>(probe->newNumber(), std::forward<Args>(args)...);
    }
    // The goods row of a code, as the goods entry finds it.
    std::unique_ptr<db::Dataset> goods(const QString &code)
    {
        // An unknown code gives a dataset without rows, not a null pointer, so callers check
        // rowCount().
        auto g = std::make_unique<db::Dataset>(*c, QStringLiteral("BM_SP"), QStringList{QStringLiteral("BM")});
        g->load(QStringLiteral("select * from BM_SP where BM=?"), {code});
        return g;
    }
    // Table and column are spliced in and must come from the test, while the id is bound. A null
    // field and a missing document both read as an empty string.
    QString stored(const char *table, const QString &id, const char *column)
    {
        return c->scalar(QStringLiteral("select %1 from %2 where ID=?").arg(QLatin1String(column), QLatin1String(table)), {id})
            .toString();
    }

    // Not owned here: Sets keeps the account set and its connection until the suite ends.
    rtest::TestAccountSet *set = nullptr;
    db::Connection *c = nullptr;
    business::DocumentSession session;
    ScopedScriptedDialogs dialogs;
};

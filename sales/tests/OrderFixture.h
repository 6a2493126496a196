// Both kinds, one demonstration account set per kind, emptied of orders,
// replenishment bills, stock and serials before each test. Goods T1 (list
// price 10), T2 (20) and T3 (5, not discountable), a customer C1 and a
// member M1, the cash method 1, and an operator 张三 (login "zhang", code
// 0007, department 01) in session.
#pragma once

#include "business/DocumentService.h"
#include "core/tests/SharedAccountSet.h"

// Gives each order test the same known goods, partners, employee and signed-in session. SetUp
// clears the movement tables, writes the base records again, fills the session and then calls
// prepare, where a suite adds its own data. Tests use addOrder to create orders and balance to
// read a partner's amounts, both on the connection that the session also uses.
template <class Suite>
class OrderFixture : public SharedAccountSet<Suite> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(this->GetParam());
        this->openSet();
        db::Connection *c = this->c;
        // Tables missing from the account set are skipped, so the list may name more than a set
        // contains.
        for (const char *t : {"XDD_ZB", "XDD_MX", "XDD_JS", "BHD_ZB", "BHD_MX", "KC_KCDTB", "GG_LSH", "XSD_ZB",
                              "XSD_MX", "KC_TJD_ZB", "KC_TJD_MX"})
            if (c->tableExists(QLatin1String(t)))
                c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        // The account set is shared between tests, so the fixed codes are removed before they are
        // inserted again; otherwise the rows of an earlier test would remain beside the new ones.
        c->exec(QStringLiteral("delete from BM_SP where BM in ('T1','T2','T3')"));
        c->exec(QStringLiteral("delete from BM_WLDW where BM in ('C1','M1')"));
        c->exec(QStringLiteral("delete from BM_YG where BM='0007'"));
        c->exec(QStringLiteral(
            "insert into BM_SP(BM,TM,MC,JP,LB,JLDW,PRICE,PFJ,LSJ,HYJ,ZK_HY,DZ_FLAG,ZP_FLAG,JF_FLAG,QY_FLAG) values"
            "('T1','691001','铅笔','QB','01','支',10,8,9,7,80,'T','F','T','T'),"
            "('T2','691002','钢笔','GB','01','支',20,16,0,15,0,'T','F','T','T'),"
            "('T3','691003','橡皮','XP','01','块',5,4,4.5,3,60,'F','F','F','T')"));
        c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,JP,DWLX,LLBM,LLR,YUSYE,YINSYE,YINFYE,YUFYE,WLYE,QY_FLAG) values"
                               "('C1','客户甲','KHJ',4,'0101','0007',0,0,0,0,0,'T'),"
                               "('M1','会员乙','HYY',3,'','',0,0,0,0,0,'T')"));
        c->exec(QStringLiteral("insert into BM_YG(BM,MC,BMBM,QY_FLAG) values('0007','张三','01','T')"));
        session.connection = c;
        session.login.LoginName = QStringLiteral("zhang");
        session.login.OperatorName = QStringLiteral("张三");
        session.login.OperatorCode = QStringLiteral("0007");
        session.login.OperatorDept = QStringLiteral("01");
        session.login.ZTNo = QStringLiteral("1");
        // A fixed date keeps results independent of the day the tests run.
        session.login.ServerDate = QDate(2026, 5, 4);
        session.options.PriceDecimals = 2;
        session.options.DiscountDecimals = 2;
        // Last, so that an override can rely on the records and the session.
        prepare();
    }
    virtual void prepare() {}

    // The column name becomes part of the SQL text because a placeholder cannot stand for a name;
    // the partner code is bound as a value.
    double balance(const QString &partner, const char *column)
    {
        return this->c->scalar(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(QLatin1String(column)), {partner})
            .toDouble();
    }
    // An audited order of goods lines (goods, SL, KCSL, DJ) in department 01.
    void addOrder(const QString &id, const std::vector<std::tuple<QString, double, QVariant, double>> &lines,
                  const QString &sh = QStringLiteral("T"))
    {
        // The header total YJS stays 0 whatever the lines add up to. Passing "F" as sh stores an
        // unaudited order.
        this->c->exec(QStringLiteral("insert into XDD_ZB(ID,DWBM,BMBM,JBRBM,JSFSBM,ZDR,SH,YJS) "
                                     "values(?,'C1','01','0007','1','张三',?,0)"),
                      {id, sh});
        int xh = 0;
        // Lines are numbered from 1 in the order given, and JE is calculated: 3 pieces at 10 store
        // 30. KCSL is a QVariant, so a test can also store a null there.
        for (const auto &[goods, sl, kcsl, dj] : lines)
            this->c->exec(QStringLiteral("insert into XDD_MX(ID,XH,SPBM,SPMC,SL,KCSL,DJ,JE) values(?,?,?,?,?,?,?,?)"),
                          {id, ++xh, goods, goods + QStringLiteral("名"), sl, kcsl, dj, sl * dj});
    }

    business::DocumentSession session;
};

// Runs each test of the suite once per database kind.
#define ORDER_KINDS(suite)                                                                                   \
    INSTANTIATE_TEST_SUITE_P(Kinds, suite, ::testing::Values(db::Kind::SQLite, db::Kind::PostgreSQL), rtest::kindName)

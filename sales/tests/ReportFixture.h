// A small book of audited and unaudited sales tickets and returns, on both
// kinds, for the report tests. Departments: 01 (store) with the section
// 0101 (科室) below it, and 02. Categories 01 > 0101, and 02.
//
// Period 2026-05-01 … 2026-05-04; per goods item (sales - returns):
//   G1 (0101): 10 for 200, cost 150 | back 2 for 40, cost 30   (dept 0101)
//   G2 (01):   1 for 100, cost 80, stamped 23:59:59.5 of the last day (dept 01)
//   G3 (02):   1 for 100, cost 112.344: a loss of 12.344          (dept 02)
//   G4 (02):   only a return of 1 for 30, cost 20                (dept 02)
//   G5 (02):   1 for 30 and the same back: every net figure 0    (dept 02)
// Not counted: an unaudited ticket and return, a ticket of 2026-05-05.
#pragma once

#include "core/tests/SharedAccountSet.h"

template <class Suite>
class ReportFixture : public SharedAccountSet<Suite> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(this->GetParam());
        if (!this->openSet())
            return;
        db::Connection &c = *this->c;
        for (const char *t : {"XSD_ZB", "XSD_MX", "XSD_JS", "XTD_ZB", "XTD_MX", "XTD_JS", "CZD_ZB", "CZD_JS", "XDD_ZB", "XDD_MX",
                              "KC_KCDTB", "BM_BM", "BM_SPLB", "BM_SP", "BM_WLDW", "BM_YG", "GG_CXTJ"})
            c.exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        auto run = [&](const QString &sql) { c.exec(sql); };
        run(QStringLiteral("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values('01','一店','门店','*',0,'T')"));
        run(QStringLiteral("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values('0101','收银科','科室','01',1,'T')"));
        run(QStringLiteral("insert into BM_BM(BM,MC,LX,FL,CC,QY_FLAG) values('02','二店','门店','*',0,'T')"));
        run(QStringLiteral("insert into BM_SPLB(BM,MC,FL,CC,QY_FLAG) values('01','食品','*',0,'T')"));
        run(QStringLiteral("insert into BM_SPLB(BM,MC,FL,CC,QY_FLAG) values('0101','饮料','01',1,'T')"));
        run(QStringLiteral("insert into BM_SPLB(BM,MC,FL,CC,QY_FLAG) values('02','日用','*',0,'T')"));
        for (auto [bm, lb] : {std::pair{"G1", "0101"}, {"G2", "01"}, {"G3", "02"}, {"G4", "02"}, {"G5", "02"}})
            run(QStringLiteral("insert into BM_SP(BM,MC,LB,JLDW,GHSBM) values('%1','商品%1','%2','个','S1')")
                    .arg(QLatin1String(bm), QLatin1String(lb)));
        run(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,LB) values('C1','客户甲',4,'')"));
        run(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,LB) values('C2','客户''乙%',4,'')"));
        run(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX) values('S1','供货商',1)"));
        ticket("XSD", "T1", "2026-05-04 09:15:00", "0101", "T", "C1", {{"G1", 10, 200, 150}});
        // PostgreSQL keeps whole seconds (it would round .5 up into the next day).
        ticket("XSD", "T2", c.kind() == db::Kind::SQLite ? "2026-05-04 23:59:59.5" : "2026-05-04 23:59:59", "01", "T", "C1",
               {{"G2", 1, 100, 80}});
        ticket("XSD", "T3", "2026-05-04 10:00:00", "01", "F", "C1", {{"G1", 5, 999, 1}});
        ticket("XSD", "T4", "2026-05-05 00:00:00", "01", "T", "C1", {{"G1", 1, 50, 40}});
        ticket("XSD", "T5", "2026-05-03 12:00:00", "02", "T", "C2", {{"G3", 1, 100, 112.344}});
        ticket("XSD", "T6", "2026-05-02 09:50:00", "02", "T", "C2", {{"G5", 1, 30, 20}});
        ticket("XTD", "R1", "2026-05-04 09:30:00", "0101", "T", "C1", {{"G1", 2, 40, 30}});
        ticket("XTD", "R2", "2026-05-01 08:00:00", "02", "T", "C2", {{"G4", 1, 30, 20}});
        ticket("XTD", "R3", "2026-05-04 11:00:00", "01", "F", "C1", {{"G2", 1, 100, 80}});
        ticket("XTD", "R4", "2026-05-02 13:00:00", "02", "T", "C2", {{"G5", 1, 30, 20}});
        run(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','G1',7,70,10)"));
        run(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('02','G3',4,40,10)"));
    }

    struct Line {
        const char *goods;
        double qty, amount, cost;
    };
    void ticket(const char *kind, const char *id, const char *when, const char *dept, const char *audited, const char *customer,
                std::initializer_list<Line> lines)
    {
        db::Connection &c = *this->c;
        c.exec(QStringLiteral("insert into %1_ZB(ID,RQ,BMBM,BMMC,DWBM,DWMC,JBRBM,JBRMC,ZDR,SHR,SH) values(?,'%2',?,?,?,?,'0007','张三','张三','李四',?)")
                   .arg(QLatin1String(kind), QLatin1String(when)),
               {QString::fromLatin1(id), QString::fromLatin1(dept), QStringLiteral("部门") + QString::fromLatin1(dept),
                QString::fromLatin1(customer), QStringLiteral("客户") + QString::fromLatin1(customer), QString::fromLatin1(audited)});
        int xh = 0;
        for (const Line &l : lines)
            c.exec(QStringLiteral("insert into %1_MX(ID,XH,SPBM,SPMC,SL,DJ,JE,XSCB,XSML,ZP) values(?,?,?,?,?,?,?,?,?,'F')").arg(QLatin1String(kind)),
                   {QString::fromLatin1(id), ++xh, QString::fromLatin1(l.goods), QString::fromLatin1(l.goods), l.qty, l.amount / l.qty,
                    l.amount, l.cost, l.amount - l.cost});
    }
};

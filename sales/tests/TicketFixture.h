// Both kinds, one demonstration account set per kind, with three goods S1..S3
// (barcodes 8800000000001..3, retail 10, 20, 30, member price 8, 16, 24) in
// stock in department 01 at unit cost 5, the member M1 (90% of the member
// price, card balance 100) and the ordinary customer K1, and the operator
// 张三 in session, who may see members.
#pragma once

#include "core/tests/SharedAccountSet.h"
#include "TicketSession.h"

template <class Suite>
class TicketFixture : public SharedAccountSet<Suite> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(this->GetParam());
        this->openSet();
        db::Connection *c = this->c;
        for (const char *t : {"XSD_ZB", "XSD_MX", "XSD_JS", "XTD_ZB", "XTD_MX", "XTD_JS", "KC_KCDTB", "GG_LSH",
                              "DJQ_MX", "HY_CARD", "GG_CXSD"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        c->exec(QStringLiteral("delete from BM_SP where BM like 'S%'"));
        c->exec(QStringLiteral("delete from BM_WLDW where BM in ('M1','K1')"));
        // three goods at 10, 20 and 30 retail, in stock at unit cost 5
        for (int i = 1; i <= 3; ++i) {
            const QString bm = QStringLiteral("S%1").arg(i);
            c->exec(QStringLiteral("insert into BM_SP(BM,TM,MC,JP,LB,DZ_FLAG,JF_FLAG,PRICE,PFJ,LSJ,HYJ,ZK_HY,JHJ,QY_FLAG) "
                                   "values(?,?,?,?,'01','T','T',?,?,?,?,100,4,'T')"),
                    {bm, QStringLiteral("880000000000%1").arg(i), QStringLiteral("测试商品%1").arg(i),
                     QStringLiteral("CSSP%1").arg(i), 10.0 * i, 9.0 * i, 10.0 * i, 8.0 * i});
            c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01',?,10,50,5)"), {bm});
        }
        c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,SYZK,SYJG,LLBM,LLR,XYTS,YINSYE,YINFYE,YUSYE,WLYE,LJXF,"
                               "LJJF,DXJF,SYJF,CARD_YE,CARD_XF,QY_FLAG,SB_FLAG) "
                               "values('M1','会员甲',3,90,'会员价','01','0007',15,0,0,100,-100,0,0,0,0,100,0,'T','F')"));
        c->exec(QStringLiteral("insert into BM_WLDW(BM,MC,DWLX,LLBM,LLR,XYTS,YINSYE,YINFYE,WLYE,QY_FLAG) "
                               "values('K1','客户乙',4,'01','0007',30,0,0,0,'T')"));
        // staff of department 01 (a manager with the price-change right) and of 02
        c->exec(QStringLiteral("delete from BM_YG where BM in ('0007','0101','0201')"));
        c->exec(QStringLiteral("insert into BM_YG(BM,MC,DLMC,BMBM,MM,QX_QT,QY_FLAG) values "
                               "('0007','张三','zhang','01','','','T'),('0101','店长王','wang','01','pw1','''SJTZ''','T'),"
                               "('0201','李四','li','02','pw2','''SJTZ''','T')"));
        fillTicketSession(session, c);
    }

    business::DocumentSession session;
};

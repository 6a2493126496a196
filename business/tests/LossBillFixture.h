// Both kinds, one demonstration account set per kind, emptied of loss bills,
// stock and serials before each test, with 10 of goods G1 in department 01
// and an operator 张三 (login "zhang") in session.
#pragma once

#include "business/DocumentService.h"
#include "core/tests/SharedAccountSet.h"

template <class Suite>
class LossBillFixture : public SharedAccountSet<Suite> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(this->GetParam());
        this->openSet();
        db::Connection *c = this->c;
        for (const char *t : {"BSD_ZB", "BSD_MX", "KC_KCDTB", "GG_LSH"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        c->exec(QStringLiteral("insert into KC_KCDTB(BMBM,SPBM,KCSL,KCJE,CBJJ) values('01','G1',10,100,10)"));
        session.connection = c;
        session.login.LoginName = QStringLiteral("zhang");
        session.login.OperatorName = QStringLiteral("张三");
        session.login.OperatorCode = QStringLiteral("0007");
        session.login.ZTNo = QStringLiteral("1");
        session.login.ServerDate = QDate(2026, 5, 4);
        session.options.PriceDecimals = 2;
        prepare();
    }
    virtual void prepare() {}

    business::DocumentSession session;
};

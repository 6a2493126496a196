// Both kinds, one demonstration account set per kind: payroll, attendance
// and phrase tables emptied before each test, a data module on the set with
// 张三 (code A0012, admin) logged in on 15 March 2024.
#pragma once

#include "core/DMForm.h"
#include "core/tests/SharedAccountSet.h"
#include "platform/db/Connection.h"
#include "testing/TestDb.h"

#include <QDateTime>
#include <memory>

template <class Suite>
class MembershipFixture : public SharedAccountSet<Suite> {
protected:
    void SetUp() override
    {
        RAVELO_REQUIRE_KIND(this->GetParam());
        this->openSet();
        db::Connection *c = this->c;
        for (const char *t : {"GZ_ZB", "GZ_MX", "KQ_JL", "JZPZ_ZB", "JZPZ_MX", "SMS_ZB", "SMS_LB"})
            c->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        beforeDataModule();
        dm = std::make_unique<TFormDM>(home.path());
        dm->MainConnection.open(this->set->params());
        dm->Login.LoginName = QStringLiteral("admin");
        dm->Login.OperatorName = QStringLiteral("张三");
        dm->Login.OperatorCode = QStringLiteral("A0012");
        dm->Login.ServerDate = QDate(2024, 3, 15);
        dm->Options.CompanyFullName = QStringLiteral("华联超市");
        prepare();
    }
    virtual void prepare() {}
    // Files of the program folder the data module reads when it is made.
    virtual void beforeDataModule() {}
    QVariant day(const QDate &d) { return this->c->toDb(QDateTime(d, QTime())); }

    rtest::TempHome home;
    std::unique_ptr<TFormDM> dm;
};

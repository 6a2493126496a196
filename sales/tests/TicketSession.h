// The operator 张三 of department 01 with the price-change right, as the
// ticket tests and the stress test's counters log in.
#pragma once

#include "business/DocumentService.h"

inline void fillTicketSession(business::DocumentSession &session, db::Connection *c)
{
    session.connection = c;
    session.login.LoginName = QStringLiteral("zhang");
    session.login.OperatorName = QStringLiteral("张三");
    session.login.OperatorCode = QStringLiteral("0007");
    session.login.OperatorDept = QStringLiteral("01");
    session.login.ZTNo = QStringLiteral("1");
    session.login.ServerDate = QDate(2026, 5, 4);
    session.options.PriceDecimals = 2;
    session.options.DiscountDecimals = 2;
    session.options.PointsDecimals = 2;
    session.options.AmountPerPoint = 1;
    session.rights.OtherRights = QStringLiteral("'CanLowPrice','HY_SEE'");
}

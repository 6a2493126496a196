/*
 * Fills, checks and posts a recharge of a member's card. The chosen type supplies the amount JE
 * and the extra ZS, checkHeader adds them up to HJ, and postEffects moves the member's balances by
 * HJ, up on an audit and down on its reversal. The check therefore has to run before the bill is
 * stored and posted. The setters ignore a document that is closed or audited, and each change of
 * JE goes through setAmount so that the settlement follows.
 */
#include "RechargeService.h"

#include "SettlementParts.h"
#include "core/PartnerPosting.h"
#include "core/PrintFormats.h"
#include "platform/db/Connection.h"
#include "platform/text/Decimal.h"

namespace settlement {

QString cardTooLowText()
{
    return QStringLiteral("会员卡余额不足！");
}

RechargeService::RechargeService(business::DocumentSession &session)
    : business::DocumentService(*business::documentKindInfo(QStringLiteral("TFormJS_CZD")), session)
{
    // The default type is the lowest enabled code, read once here, so types enabled later do not
    // change the default of this object. With none enabled the code is empty.
    m_firstType = connection()
                      .scalar(connection().dialect().limit(
                                  QStringLiteral("select BM from BM_CZLX where QY_FLAG='T' order by BM"), 1))
                      .toString();
}

// With an extra above zero the amount belongs to the type. setAmount cannot make this test itself,
// because setType writes ZS before calling it.
bool RechargeService::amountLocked() const
{
    return headerValue(QStringLiteral("ZS")).toDouble() > 0;
}

// A type with CZJE 500 and ZSJE 50 gives JE 500 and ZS 50, replacing an amount typed before. An
// unknown code is kept in LXBM, but the name is emptied and both amounts become 0.
void RechargeService::setType(const QString &code)
{
    if (!isOpen() || isAudited())
        return;
    db::Dataset &h = header();
    h.setValue(0, QStringLiteral("LXBM"), code);
    db::Rows r = connection().query(QStringLiteral("select MC,CZJE,ZSJE from BM_CZLX where BM=?"), {code});
    const bool found = r.next();
    h.setValue(0, QStringLiteral("LXMC"), found ? r.value(0).toString() : QString());
    h.setValue(0, QStringLiteral("ZS"), found ? r.value(2).toDouble() : 0.0);
    setAmount(found ? r.value(1).toDouble() : 0.0);
}

void RechargeService::setAmount(double je)
{
    if (!isOpen() || isAudited())
        return;
    header().setValue(0, QStringLiteral("JE"), je);
    // The settlement gets JE alone; the extra ZS is credited to the card but not paid.
    setSettlementAmount(*settlement(), je);
}

void RechargeService::setDepartment(const QString &code)
{
    if (isOpen() && !isAudited())
        settlement::setDepartment(connection(), header(), code);
}

void RechargeService::setHandler(const QString &code)
{
    if (isOpen() && !isAudited())
        settlement::setHandler(connection(), header(), code);
}

void RechargeService::setSettlementMethod(const QString &code)
{
    if (isOpen() && !isAudited())
        settlement::setSettlementMethod(connection(), header(), *settlement(), number(), code,
                                        headerValue(QStringLiteral("JE")).toDouble(), true);
}

// No rows or a row out of range clears the member, and checkHeader then refuses the document until
// one is chosen.
void RechargeService::takeMember(const db::Dataset *rows, int row)
{
    if (!isOpen() || isAudited())
        return;
    const bool found = rows && row >= 0 && row < rows->rowCount();
    header().setValue(0, QStringLiteral("DWBM"), found ? rows->value(row, QStringLiteral("BM")).toString() : QString());
    header().setValue(0, QStringLiteral("DWMC"), found ? rows->value(row, QStringLiteral("MC")).toString() : QString());
}

void RechargeService::fillNewHeader(int row)
{
    db::Dataset &h = header();
    // The zeros come first because setType puts the default type's amounts over them.
    for (const char *c : {"JE", "ZS", "HJ"})
        h.setValue(row, QString::fromLatin1(c), 0);
    setType(m_firstType);
    setDepartment(session().login.OperatorDept);
    setHandler(session().login.OperatorCode);
    // Last, since it passes on the JE that setType has just written.
    setSettlementMethod(defaultSettlementMethod(session()));
}

std::optional<business::Refusal> RechargeService::checkHeader()
{
    db::Dataset &h = header();
    // Worked out before any refusal, so HJ matches JE and ZS even when the check fails: 500 and 50
    // give 550.
    const double hj = text::roundHalfAway(h.value(0, QStringLiteral("JE")).toDouble() + h.value(0, QStringLiteral("ZS")).toDouble(), 2);
    if (!db::sameValue(h.value(0, QStringLiteral("HJ")), hj))
        h.setValue(0, QStringLiteral("HJ"), hj);
    if (auto r = require(h, "DWBM", "会员"))
        return r;
    // Just zero is refused; a negative JE passes, and an audit then takes money off the card under
    // the balance condition in postEffects.
    if (h.value(0, QStringLiteral("JE")).toDouble() == 0)
        return business::Refusal{QStringLiteral("[充值金额]不能为零！"), QStringLiteral("JE")};
    for (const auto &[field, caption] :
         {std::pair{"JSFSBM", "结算方式"}, std::pair{"BMBM", "部门"}, std::pair{"JBRBM", "经办人"}})
        if (auto r = require(h, field, caption))
            return r;
    core::SetBillSummary(connection(), def().kind, h, h.value(0, QStringLiteral("DWMC")).toString());
    return std::nullopt;
}

void RechargeService::postEffects(const business::StoredBill &bill, bool audit)
{
    const QString member = bill.headerValue(QStringLiteral("DWBM")).toString();
    const double delta = core::balanceAmount(audit ? bill.headerNumber(QStringLiteral("HJ")) : -bill.headerNumber(QStringLiteral("HJ")));
    if (delta == 0)
        return;
    // Builds one assignment with a single placeholder, counting a null balance as 0. The column
    // name goes into the SQL as text, so pass fixed names only.
    const auto moved = [](const char *col) {
        return QLatin1String(col) + QLatin1Char('=') + core::storedBalance(QStringLiteral("COALESCE(%1,0)+?").arg(QLatin1String(col)));
    };
    // WLYE adds the change to YUSYE itself, because in standard SQL the right-hand sides see the
    // row as it was before the update.
    QString sql = QStringLiteral("update BM_WLDW set %1,%2,%3,WLYE=%4 where BM=?")
                      .arg(moved("CARD_CZ"), moved("CARD_YE"), moved("YUSYE"),
                           core::storedBalance(QStringLiteral("COALESCE(YINSYE,0)-(COALESCE(YUSYE,0)+?)-COALESCE(YINFYE,0)+COALESCE(YUFYE,0)")));
    // One delta for each of the four placeholders, then the member; the balance condition below
    // adds its own value at the end.
    QVariantList params{delta, delta, delta, delta, member};
    // Taking money off the card needs it there.
    if (delta < 0) {
        // Testing inside the update leaves no gap between check and change. Reversing 550 needs at
        // least 550 in CARD_YE.
        sql += QStringLiteral(" and %1>=?").arg(core::storedBalance(QStringLiteral("COALESCE(CARD_YE,0)")));
        params << -delta;
    }
    if (connection().exec(sql, params) == 1)
        return;
    // An update that changed no row has two causes, and this lookup tells a missing member from a
    // card balance that is too low.
    if (!connection().scalar(QStringLiteral("select 1 from BM_WLDW where BM=?"), {member}).isValid())
        throw core::PostingRefused(core::missingPartnerText(member));
    throw core::PostingRefused(cardTooLowText());
}

} // namespace settlement

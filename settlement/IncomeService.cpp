/*
 * Keeps the amounts of income and expense bills consistent, checks them before saving and posts
 * the unsettled rest to the partner's balance; a second service does the header work of transfers
 * between two accounts. For income and expense, line amounts add up to ZJE, XJS is the part
 * settled at once, and followReceived derives WJS, EJS and the settlement rows from those two.
 * Code that changes ZJE or XJS must therefore call followReceived afterwards. The setters do
 * nothing on a bill that is closed or audited. m_expense selects captions, account classes and the
 * balance column posted to.
 */
#include "IncomeService.h"

#include "core/PartnerPosting.h"
#include "core/PrintFormats.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/text/Decimal.h"

namespace settlement {

// ---- Income and expense ----

IncomeService::IncomeService(const QString &kind, business::DocumentSession &session)
    : business::DocumentService(*business::documentKindInfo(kind == QLatin1String("ZCD") ? QStringLiteral("TFormJS_ZCD")
                                                                                          : QStringLiteral("TFormJS_SRD")),
                                session),
      m_expense(kind == QLatin1String("ZCD")),
      m_accounts(accountsOfClasses(connection(), m_expense ? QStringList{QStringLiteral("期间费用"), QStringLiteral("其它损失")}
                                                           : QStringList{QStringLiteral("营业收入"), QStringLiteral("其它收益")}))
{
    // What receipts, payments and offsets settle of it.
    leaveOutOfStamp({QStringLiteral("EJS"), QStringLiteral("WJS")});
}

QString IncomeService::totalCaption() const
{
    return m_expense ? QStringLiteral("应付金额") : QStringLiteral("应收金额");
}

QString IncomeService::nowCaption() const
{
    return m_expense ? QStringLiteral("本次现付") : QStringLiteral("本次现收");
}

void IncomeService::setLineAccount(int row, const QString &code)
{
    if (!isOpen() || isAudited())
        return;
    // The code is looked up in the accounts loaded at construction, and setAccountColumns fills
    // the line from the result. The empty prefix means the line's plain column names; transfers
    // pass a prefix instead.
    db::Dataset &l = *lines();
    l.setValue(row, QStringLiteral("KMBM"), code);
    setAccountColumns(l, row, QString(), findAccount(m_accounts, code));
}

// Goes through recalcTotals, so a part payment entered earlier is replaced by the new full total.
void IncomeService::setLineAmount(int row, double je)
{
    if (!isOpen() || isAudited())
        return;
    lines()->setValue(row, QStringLiteral("JE"), je);
    recalcTotals();
}

// Brings everything that depends on ZJE and XJS in step. With ZJE 100 and XJS 30, WJS becomes 70
// and EJS 30, and 30 goes to setSettlementAmount.
void IncomeService::followReceived()
{
    db::Dataset &h = header();
    const double zje = h.value(0, QStringLiteral("ZJE")).toDouble(), xjs = h.value(0, QStringLiteral("XJS")).toDouble();
    // Rounding removes the residue of binary subtraction: 0.3 - 0.1 gives 0.19999999999999998,
    // stored as 0.2.
    h.setValue(0, QStringLiteral("WJS"), text::roundHalfAway(zje - xjs, 4));
    h.setValue(0, QStringLiteral("EJS"), xjs);
    db::Dataset &js = *settlement();
    for (int r = 0; r < js.rowCount(); ++r) {
        // PH is cleared on every settlement row and JSJE on all but the first, so no amount from
        // an earlier split stays beside the new one. Cells already null are not written.
        if (!js.value(r, QStringLiteral("PH")).isNull())
            js.setValue(r, QStringLiteral("PH"), QVariant());
        if (r > 0 && !js.value(r, QStringLiteral("JSJE")).isNull())
            js.setValue(r, QStringLiteral("JSJE"), QVariant());
    }
    setSettlementAmount(js, xjs);
}

// Treats the bill as settled in full: XJS is set equal to ZJE, which makes WJS 0. A smaller XJS
// has to be entered after the lines, through setReceivedNow.
void IncomeService::recalcTotals()
{
    if (!isOpen() || isAudited())
        return;
    double sum = 0;
    const db::Dataset &l = *lines();
    for (int r = 0; r < l.rowCount(); ++r)
        sum += l.value(r, QStringLiteral("JE")).toDouble();
    const double zje = money(totalCaption(), sum);
    header().setValue(0, QStringLiteral("ZJE"), zje);
    header().setValue(0, QStringLiteral("XJS"), zje);
    followReceived();
}

// Leaves ZJE alone and accepts an amount above it for the moment; WJS then turns negative and
// checkLines refuses the bill.
void IncomeService::setReceivedNow(double xjs)
{
    if (!isOpen() || isAudited())
        return;
    header().setValue(0, QStringLiteral("XJS"), xjs);
    followReceived();
}

void IncomeService::takePartner(const db::Dataset *rows, int row)
{
    // The namespace must be spelled out, because the member of the same name hides the free
    // function. The same holds for the setters below.
    if (isOpen() && !isAudited())
        settlement::takePartner(connection(), header(), session(), rows, row);
}

void IncomeService::clearPartner()
{
    if (!isOpen() || isAudited())
        return;
    // A blank DWBM is what checkLines and postEffects take as "no partner", so the code must go
    // together with the name.
    header().setValue(0, QStringLiteral("DWBM"), QString());
    header().setValue(0, QStringLiteral("DWMC"), QString());
}

void IncomeService::setDepartment(const QString &code)
{
    if (isOpen() && !isAudited())
        settlement::setDepartment(connection(), header(), code);
}

void IncomeService::setHandler(const QString &code)
{
    if (isOpen() && !isAudited())
        settlement::setHandler(connection(), header(), code);
}

void IncomeService::setSettlementMethod(const QString &code)
{
    if (isOpen() && !isAudited())
        settlement::setSettlementMethod(connection(), header(), *settlement(), number(), code,
                                        headerValue(QStringLiteral("XJS")).toDouble());
}

// The zeros come first because setSettlementMethod reads XJS back from the header as the amount to
// settle.
void IncomeService::fillNewHeader(int row)
{
    for (const char *c : {"ZJE", "XJS", "EJS", "WJS"})
        header().setValue(row, QString::fromLatin1(c), 0);
    setSettlementMethod(defaultSettlementMethod(session()));
}

// Stops at the first missing field, so the operator gets one message at a time, in the order of
// the list.
std::optional<business::Refusal> IncomeService::checkHeader()
{
    for (const auto &[field, caption] :
         {std::pair{"BMBM", "部门"}, std::pair{"JBRBM", "经办人"}, std::pair{"JSFSBM", "结算方式"}})
        if (auto r = require(header(), field, caption))
            return r;
    return std::nullopt;
}

std::optional<business::Refusal> IncomeService::checkLines()
{
    // Must run before the sum, as it can drop lines.
    if (auto r = tidyAccountLines(*this, QStringLiteral("JE"), QStringLiteral("金额")))
        return r;
    const db::Dataset &l = *lines();
    double sum = 0;
    for (int r = 0; r < l.rowCount(); ++r)
        sum += l.value(r, QStringLiteral("JE")).toDouble();
    if (l.rowCount() == 0)
        return business::Refusal{m_expense ? QStringLiteral("还没有填写费用明细呢！") : QStringLiteral("还没有填写收入明细呢！"),
                                 QStringLiteral("KMBM"), -1};
    // Lines dropped above leave the total of the kept ones; XJS stays as typed.
    const double zje = text::roundHalfAway(sum, 2);
    // Calls followReceived directly, since recalcTotals would overwrite XJS. If ZJE was 150 with
    // XJS 120 and the kept lines add up to 100, WJS becomes -20 and the check below refuses the
    // bill.
    if (!db::sameValue(headerValue(QStringLiteral("ZJE")), zje)) {
        header().setValue(0, QStringLiteral("ZJE"), zje);
        followReceived();
    }
    // Read only now, after followReceived may have changed it. At two places a residue such as
    // 0.004 counts as zero and demands no partner.
    const double wjs = text::roundHalfAway(headerValue(QStringLiteral("WJS")).toDouble(), 2);
    if (wjs < 0)
        return business::Refusal{QStringLiteral("[%1]不能大于[%2]！").arg(nowCaption(), totalCaption()), QStringLiteral("XJS")};
    // What is not received at once needs someone who owes it.
    if (wjs != 0 && headerValue(QStringLiteral("DWBM")).toString().trimmed().isEmpty())
        return business::Refusal{QStringLiteral("请先填写[往来单位]！"), QStringLiteral("DWBM")};
    return std::nullopt;
}

// Posts WJS, the part still owed, to YINFYE for expense or YINSYE for income; the audit flag tells
// the two directions apart. The amount comes from the stored bill, not from the header being
// edited. Without a partner there is nothing to post to, which checkLines allows when WJS rounds
// to zero.
void IncomeService::postEffects(const business::StoredBill &bill, bool audit)
{
    const QString partner = bill.headerValue(QStringLiteral("DWBM")).toString();
    if (partner.trimmed().isEmpty())
        return;
    core::AdjustPartnerBalance(connection(), partner, m_expense ? QStringLiteral("YINFYE") : QStringLiteral("YINSYE"),
                               audit, bill.headerNumber(QStringLiteral("WJS")));
}

// An SQL fragment that continues a where clause, hence the leading "and". followReceived sets EJS
// equal to XJS, so a difference means more was settled later: XJS 30 with EJS 30 passes, EJS 50
// does not. Nulls count as 0.
QString IncomeService::unauditCondition(QVariantList &) const
{
    // Settled in part by a receipt or payment: stays audited.
    return QStringLiteral(" and ROUND(COALESCE(EJS,0),4)=ROUND(COALESCE(XJS,0),4)");
}

// Tests the same pair of columns as unauditCondition; the two must be changed together, or the
// reason given would not match the condition.
std::optional<QString> IncomeService::unauditRefusal()
{
    return settledRefusal(QStringLiteral("EJS"), QStringLiteral("XJS"));
}

// ---- Transfer ----

TransferService::TransferService(business::DocumentSession &session)
    : business::DocumentService(*business::documentKindInfo(QStringLiteral("TFormJS_ZZD")), session),
      m_accounts(accountsOfRoles(connection(), {QStringLiteral("现金"), QStringLiteral("银行存款")}))
{
}

// The prefix picks the side: "ZC_" for the paying account and "ZR_" for the receiving one, giving
// columns such as ZC_KMBM. Both sides choose from the same account list.
void TransferService::setAccount(const QString &prefix, const QString &code)
{
    if (!isOpen() || isAudited())
        return;
    header().setValue(0, prefix + QStringLiteral("KMBM"), code);
    setAccountColumns(header(), 0, prefix, findAccount(m_accounts, code));
}

void TransferService::setDepartment(const QString &code)
{
    if (isOpen() && !isAudited())
        settlement::setDepartment(connection(), header(), code);
}

void TransferService::setHandler(const QString &code)
{
    if (isOpen() && !isAudited())
        settlement::setHandler(connection(), header(), code);
}

// JE starts at 0, which checkHeader refuses, so an amount must be entered before saving.
// Department and handler default to those of the operator logged in.
void TransferService::fillNewHeader(int row)
{
    header().setValue(row, QStringLiteral("JE"), 0);
    setDepartment(session().login.OperatorDept);
    setHandler(session().login.OperatorCode);
}

std::optional<business::Refusal> TransferService::checkHeader()
{
    db::Dataset &h = header();
    if (auto r = require(h, "ZC_KMBM", "付款帐户"))
        return r;
    if (auto r = require(h, "ZR_KMBM", "收款帐户"))
        return r;
    // Compared after both accounts are known to be filled in, so two blanks are reported as a
    // missing account, not as equal ones.
    if (h.value(0, QStringLiteral("ZC_KMBM")).toString() == h.value(0, QStringLiteral("ZR_KMBM")).toString())
        return business::Refusal{QStringLiteral("[付款帐户]与[收款款帐户]不能相同！"), QStringLiteral("ZC_KMBM")};
    if (h.value(0, QStringLiteral("JE")).toDouble() == 0)
        return business::Refusal{QStringLiteral("[金额]不能为零！"), QStringLiteral("JE")};
    for (const auto &[field, caption] : {std::pair{"BMBM", "部门"}, std::pair{"JBRBM", "经办人"}})
        if (auto r = require(h, field, caption))
            return r;
    // Comes after all the checks, so a refused bill keeps its summary. The text joins the two
    // account names, for example "A=>B" for a transfer from A to B.
    core::SetBillSummary(connection(), def().kind, h,
                         h.value(0, QStringLiteral("ZC_KMQC")).toString() + QStringLiteral("=>")
                             + h.value(0, QStringLiteral("ZR_KMQC")).toString());
    return std::nullopt;
}

} // namespace settlement

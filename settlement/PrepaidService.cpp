/*
 * Keeps the prepaid expense and the amortisation that charges it off. A prepaid line holds its
 * amount in DTX, what has been drawn in ETX and what is left in WTX; an amortisation copies the
 * open lines of one department, takes an amount in XTX and moves it from WTX to ETX when it is
 * audited. The setters act only on an open, unaudited document and carry line changes into the
 * header's ZJE. The check methods prepare and test the edited document, while postEffects works on
 * the stored bill and refuses by throwing. Both sides meet in the FSD_ZB and FSD_MX rows, whose
 * conditions are tested again at posting.
 */
#include "PrepaidService.h"

#include "core/PartnerPosting.h"
#include "core/PrintFormats.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/text/Decimal.h"

#include <QDateTime>
#include <algorithm>
#include <tuple>

namespace settlement {

namespace {

// A null or non-numeric value reads as 0, so the sums and comparisons below need no null test.
double num(const db::Dataset &ds, int row, const char *col)
{
    return ds.value(row, QString::fromLatin1(col)).toDouble();
}

QString text(const db::Dataset &ds, int row, const char *col)
{
    return ds.value(row, QString::fromLatin1(col)).toString();
}


} // namespace

QString amortisedText()
{
    return QStringLiteral("该单已有其它相关摊销记录，不能取消审核！");
}

QString prepaidNotOpenText(int lineNo, const QString &djid)
{
    return QStringLiteral("第%1行的待摊费用发生单[%2]已不是审核通过的单据！").arg(lineNo).arg(djid);
}

QString prepaidLineShortText(int lineNo, const QString &djid)
{
    return QStringLiteral("第%1行在待摊费用发生单[%2]中的费用已不存在，或其未摊销金额不足！").arg(lineNo).arg(djid);
}

// ---- Prepaid expense ----

PrepaidService::PrepaidService(business::DocumentSession &session)
    : business::DocumentService(*business::documentKindInfo(QStringLiteral("TFormJS_FSD")), session),
      m_accounts(accountsOfRoles(connection(), {QStringLiteral("待摊费用")}))
{
    // What amortisations draw from its lines.
    leaveOutOfStamp({}, {QStringLiteral("ETX"), QStringLiteral("WTX")});
}

// The name and level codes come from the account list read once in the constructor. The level
// codes matter later, because an amortisation finds its prepaid line by them.
void PrepaidService::setLineAccount(int row, const QString &code)
{
    if (!isOpen() || isAudited())
        return;
    db::Dataset &l = *lines();
    l.setValue(row, QStringLiteral("KMBM"), code);
    setAccountColumns(l, row, QString(), findAccount(m_accounts, code));
}

// WTX can simply take the whole new amount, since only audited documents are drawn from and
// unauditing is refused while something is drawn. A line set to 1200 gets WTX 1200; an
// amortisation of 100 later makes it ETX 100 and WTX 1100.
void PrepaidService::setLineAmount(int row, double dtx)
{
    if (!isOpen() || isAudited())
        return;
    db::Dataset &l = *lines();
    l.setValue(row, QStringLiteral("DTX"), dtx);
    l.setValue(row, QStringLiteral("WTX"), dtx);
    if (l.value(row, QStringLiteral("ETX")).isNull())
        l.setValue(row, QStringLiteral("ETX"), 0);
    recalcTotals();
}

// The cast is there because lines() is not const; the rows are only read. Without an open document
// or a line set, all three sums are 0.
PrepaidService::Sums PrepaidService::sums() const
{
    Sums s;
    const db::Dataset *l = const_cast<PrepaidService *>(this)->lines();
    if (!isOpen() || !l)
        return s;
    for (int r = 0; r < l->rowCount(); ++r) {
        s.dtx += num(*l, r, "DTX");
        s.etx += num(*l, r, "ETX");
        s.wtx += num(*l, r, "WTX");
    }
    return s;
}

void PrepaidService::recalcTotals()
{
    if (!isOpen() || isAudited())
        return;
    const double zje = money(QStringLiteral("结算金额[\"待摊销金额\"合计]"), sums().dtx);
    // ZJE is written only when its value differs, so recomputing an unchanged total leaves the
    // header row alone. The settlement row below is given the amount each time.
    if (!db::sameValue(headerValue(QStringLiteral("ZJE")), zje))
        header().setValue(0, QStringLiteral("ZJE"), zje);
    setSettlementAmount(*settlement(), zje);
}

void PrepaidService::setDepartment(const QString &code)
{
    if (isOpen() && !isAudited() && !code.isEmpty())
        settlement::setDepartment(connection(), header(), code);
}

void PrepaidService::setHandler(const QString &code)
{
    if (isOpen() && !isAudited() && !code.isEmpty())
        settlement::setHandler(connection(), header(), code);
}

// Unlike the department and the handler, an empty code is passed on here. The current ZJE goes
// with it, so the header must already hold an amount.
void PrepaidService::setSettlementMethod(const QString &code)
{
    if (isOpen() && !isAudited())
        settlement::setSettlementMethod(connection(), header(), *settlement(), number(), code,
                                        headerValue(QStringLiteral("ZJE")).toDouble());
}

// ZJE is set first because setSettlementMethod reads it back as the amount to settle.
void PrepaidService::fillNewHeader(int row)
{
    db::Dataset &h = header();
    h.setValue(row, QStringLiteral("ZJE"), 0);
    setDepartment(session().login.OperatorDept);
    setHandler(session().login.OperatorCode);
    setSettlementMethod(defaultSettlementMethod(session()));
}

// Returns the first missing field in the order listed, so one refusal is shown at a time.
std::optional<business::Refusal> PrepaidService::checkHeader()
{
    for (const auto &[field, caption] :
         {std::pair{"JSFSBM", "结算方式"}, std::pair{"BMBM", "部门"}, std::pair{"JBRBM", "经办人"}})
        if (auto r = require(header(), field, caption))
            return r;
    return std::nullopt;
}

// The lines are counted after the tidying, and the totals come last, so that ZJE is summed from
// the lines as they then stand. postEffects refuses a bill whose ZJE and lines disagree.
std::optional<business::Refusal> PrepaidService::checkLines()
{
    if (auto r = tidyAccountLines(*this, QStringLiteral("DTX"), QStringLiteral("待摊销金额")))
        return r;
    if (lines()->rowCount() == 0)
        return business::Refusal{QStringLiteral("还没有填写费用明细呢！"), QStringLiteral("KMBM"), -1};
    recalcTotals();
    return std::nullopt;
}

// Tests the stored bill in both directions: the amounts must add up, an audit needs distinct
// accounts, and an unaudit needs lines that nothing has been drawn from.
void PrepaidService::postEffects(const business::StoredBill &bill, bool audit)
{
    const db::Dataset &l = *bill.lines;
    double dtx = 0;
    QStringList accounts;
    for (int r = 0; r < l.rowCount(); ++r) {
        dtx += num(l, r, "DTX");
        const QString code = text(l, r, "KMBM");
        // An amortisation finds its line by document number and level codes, which two lines of
        // one account would share, so a draw could not tell them apart. Two lines without an
        // account count as duplicates too.
        if (audit && accounts.contains(code))
            throw core::PostingRefused(QStringLiteral("该单中有重复的[费用(科目)编码]！"));
        accounts << code;
    }
    // The difference is rounded to cents before the test, so floating-point residue does not
    // refuse a bill: 0.004 passes, 0.01 does not.
    if (text::roundHalfAway(dtx - bill.headerNumber(QStringLiteral("ZJE")), 2) != 0)
        throw core::PostingRefused(QStringLiteral("[结算金额]与[待摊销金额]合计不平！"));
    if (!audit) {
        // The header is changed first: an amortisation that has not yet drawn
        // now waits for it and then finds the document unaudited; one that
        // drew before is seen here.
        const double drawn = connection()
                                 .scalar(QStringLiteral("select COALESCE(SUM(ETX),0) from FSD_MX where ID=?"), {number()})
                                 .toDouble();
        // Amortisations refuse negative amounts on audit, so the sum cannot cancel to 0 while one
        // line is still drawn. Four decimals match the precision in which draws are stored.
        if (text::roundHalfAway(drawn, 4) != 0)
            throw core::PostingRefused(amortisedText());
    }
}

// ---- Amortisation ----

AmortisationService::AmortisationService(business::DocumentSession &session)
    : business::DocumentService(*business::documentKindInfo(QStringLiteral("TFormJS_TXD")), session),
      m_accounts(accountsOfRoles(connection(), {QStringLiteral("营业费用"), QStringLiteral("管理费用"), QStringLiteral("财务费用")}))
{
}

void AmortisationService::setAccount(const QString &code)
{
    if (!isOpen() || isAudited())
        return;
    header().setValue(0, QStringLiteral("KMBM"), code);
    setAccountColumns(header(), 0, QString(), findAccount(m_accounts, code));
}

// Choosing a department always lists the lines anew, even when it is the same one, so amounts
// already entered in XTX are lost.
void AmortisationService::setDepartment(const QString &code)
{
    if (!isOpen() || isAudited() || code.isEmpty())
        return;
    settlement::setDepartment(connection(), header(), code);
    listLines();
}

void AmortisationService::setHandler(const QString &code)
{
    if (isOpen() && !isAudited() && !code.isEmpty())
        settlement::setHandler(connection(), header(), code);
}

// Without a department the list stays empty. ETX and WTX are copied as they are at this moment;
// another amortisation may draw from the same line before this one is audited, which is why
// postEffects tests the stored WTX again.
void AmortisationService::listLines()
{
    if (!isOpen() || isAudited())
        return;
    db::Dataset &l = *lines();
    while (l.rowCount() > 0)
        l.removeRow(l.rowCount() - 1);
    const QString dept = headerValue(QStringLiteral("BMBM")).toString();
    if (!dept.isEmpty()) {
        db::Rows r = connection().query(
            QStringLiteral("select Z.ID,Z.RQ,M.KM1BM,M.KM2BM,M.KM3BM,M.KMBM,M.KMQC,M.DTX,M.ETX,M.WTX,Z.JBRMC,Z.ZDR,"
                           "Z.SHR,Z.ZY,M.BZ from FSD_ZB Z,FSD_MX M where Z.ID=M.ID and Z.SH='T' and Z.BMBM=? and M.WTX>0 "
                           "order by Z.RQ,Z.ID,M.XH"),
            {dept});
        // The names stand in the order of the select list, value i going into copied[i], so both
        // must be changed together. The prepaid document's number goes into DJID, because ID holds
        // this document's own number.
        static const char *const copied[] = {"DJID", "DJRQ", "KM1BM", "KM2BM", "KM3BM", "KMBM", "KMQC", "DTX",
                                             "ETX",  "WTX",  "JBRMC", "ZDR",   "SHR",   "ZY",   "BZ"};
        while (r.next()) {
            const int row = l.appendRow();
            l.setValue(row, QStringLiteral("ID"), number());
            l.setValue(row, QStringLiteral("XH"), row + 1);
            for (int i = 0; i < int(std::size(copied)); ++i)
                l.setValue(row, QString::fromLatin1(copied[i]), r.value(i));
        }
    }
    recalcTotals();
}

void AmortisationService::recalcTotals()
{
    if (!isOpen() || isAudited())
        return;
    double sum = 0;
    const db::Dataset &l = *lines();
    for (int r = 0; r < l.rowCount(); ++r)
        sum += num(l, r, "XTX");
    const double zje = money(QStringLiteral("\"本次摊销金额\"合计"), sum);
    if (!db::sameValue(headerValue(QStringLiteral("ZJE")), zje))
        header().setValue(0, QStringLiteral("ZJE"), zje);
}

// The free setDepartment is called, not the member, so the lines are listed once, at the end.
void AmortisationService::fillNewHeader(int row)
{
    header().setValue(row, QStringLiteral("ZJE"), 0);
    // The department lists the open prepaid lines at once.
    settlement::setDepartment(connection(), header(), session().login.OperatorDept);
    setHandler(session().login.OperatorCode);
    listLines();
}

// Reduces the list to the lines that are really charged and tests each amount. With XTX of 0, 50
// and 0.00004 only the line of 50 remains, as amounts are rounded to four decimals first. The row
// named in a refusal counts in the shortened list.
std::optional<business::Refusal> AmortisationService::auditLinePass()
{
    db::Dataset &l = *lines();
    int pos = 0;
    while (pos < l.rowCount()) {
        const double x = text::roundHalfAway(num(l, pos, "XTX"), 4);
        if (x == 0) {
            // The next row moves up into this position, so pos must not advance here.
            l.removeRow(pos);
            continue;
        }
        if (x < 0)
            return business::Refusal{QStringLiteral("当前行的[本次摊销金额]不能小于零！"), QStringLiteral("XTX"), pos};
        // Both sides are rounded alike: against a WTX of 100, an XTX of 100.00004 passes and
        // 100.0001 is refused.
        if (x > text::roundHalfAway(num(l, pos, "WTX"), 4))
            return business::Refusal{QStringLiteral("当前行的[本次摊销金额]大于[未摊销金额]！"), QStringLiteral("XTX"), pos};
        // Reached once, for the first line that is kept; its account name goes into the document's
        // summary.
        if (pos == 0)
            core::SetBillSummary(connection(), def().kind, header(), text(l, 0, "KMQC"));
        ++pos;
    }
    if (l.rowCount() == 0)
        return business::Refusal{QStringLiteral("还没有填写[本次摊销金额]呢！"), QStringLiteral("XTX"), -1};
    recalcTotals();
    return std::nullopt;
}

std::optional<business::Refusal> AmortisationService::checkHeader()
{
    // Only a save for audit drops the lines without an amount; an ordinary save keeps the whole
    // list, so the work can go on later. Running first, the pass reports line errors before
    // missing header fields.
    if (savePurpose() == business::SaveFor::Audit)
        if (auto r = auditLinePass())
            return r;
    for (const auto &[field, caption] :
         {std::pair{"KMBM", "摊销帐户"}, std::pair{"BMBM", "部门"}, std::pair{"JBRBM", "经办人"}})
        if (auto r = require(header(), field, caption))
            return r;
    return std::nullopt;
}

// Closes gaps in the numbering after lines were removed, so rows numbered 1 and 3 become 1 and 2.
// Values that already fit are not written again.
std::optional<business::Refusal> AmortisationService::checkLines()
{
    db::Dataset &l = *lines();
    for (int r = 0; r < l.rowCount(); ++r) {
        if (l.value(r, QStringLiteral("XH")).toInt() != r + 1)
            l.setValue(r, QStringLiteral("XH"), r + 1);
        if (text(l, r, "ID") != number())
            l.setValue(r, QStringLiteral("ID"), number());
    }
    return std::nullopt;
}

// Collects the amounts, locks the prepaid documents, then moves the amounts line by line. A
// refusal can come after some lines have been updated, so the caller must run this in one
// transaction and roll it back on a throw.
void AmortisationService::postEffects(const business::StoredBill &bill, bool audit)
{
    db::Connection &c = connection();
    const db::Dataset &l = *bill.lines;
    struct Draw {
        // The 1-based position in the bill, taken before sorting, so that a refusal names the line
        // where the user sees it.
        int lineNo;
        QString djid, km1, km2, km3;
        double amount;
    };
    std::vector<Draw> draws;
    for (int r = 0; r < l.rowCount(); ++r) {
        const double x = text::roundHalfAway(num(l, r, "XTX"), 4);
        if (audit && x < 0)
            throw core::PostingRefused(QStringLiteral("第%1行的[本次摊销金额]不能小于零！").arg(r + 1));
        if (x != 0)
            draws.push_back({r + 1, text(l, r, "DJID"), text(l, r, "KM1BM"), text(l, r, "KM2BM"), text(l, r, "KM3BM"), x});
    }
    if (audit && draws.empty())
        throw core::PostingRefused(QStringLiteral("还没有填写[本次摊销金额]呢！"));
    // Prepaid documents are locked in number order, and must stay audited.
    std::stable_sort(draws.begin(), draws.end(), [](const Draw &a, const Draw &b) {
        // One common order of documents and lines keeps two amortisations that share prepaid lines
        // from each waiting for the other's lock.
        return std::tie(a.djid, a.km1, a.km2, a.km3) < std::tie(b.djid, b.km1, b.km2, b.km3);
    });
    QString locked;
    for (const Draw &d : draws) {
        // Sorting has put the draws of one document side by side, so remembering the last number
        // is enough to lock each document once.
        if (d.djid == locked)
            continue;
        try {
            // The update changes no value. It takes the row lock and matches only while the
            // document is audited, so an unaudit running at the same time has to wait until this
            // transaction ends.
            db::execOne(c, QStringLiteral("update FSD_ZB set SH='T' where ID=? and SH='T'"), {d.djid});
        } catch (const db::ConflictError &) {
            throw core::PostingRefused(prepaidNotOpenText(d.lineNo, d.djid));
        }
        locked = d.djid;
    }
    // Empty level codes match empty ones (stored empty or null alike).
    const QString sql = audit ? QStringLiteral("update FSD_MX set ETX=ROUND(COALESCE(ETX,0)+?,4),WTX=ROUND(COALESCE(WTX,0)-?,4) "
                                               "where ID=? and COALESCE(KM1BM,'')=COALESCE(?,'') and COALESCE(KM2BM,'')=COALESCE(?,'') "
                                               "and COALESCE(KM3BM,'')=COALESCE(?,'') and ROUND(COALESCE(WTX,0),4)>=?")
                              : QStringLiteral("update FSD_MX set ETX=ROUND(COALESCE(ETX,0)-?,4),WTX=ROUND(COALESCE(WTX,0)+?,4) "
                                               "where ID=? and COALESCE(KM1BM,'')=COALESCE(?,'') and COALESCE(KM2BM,'')=COALESCE(?,'') "
                                               "and COALESCE(KM3BM,'')=COALESCE(?,'') and ROUND(COALESCE(ETX,0),4)>=?");
    for (const Draw &d : draws) {
        try {
            // The amount is bound three times: for ETX, for WTX, and as the least the line must
            // still have. With ETX 900 and WTX 300, a draw of 100 gives 1000 and 200, while one of
            // 350 matches no row and is refused. An unaudit moves the amount back and tests ETX
            // instead.
            db::execOne(c, sql, {d.amount, d.amount, d.djid, d.km1, d.km2, d.km3, d.amount});
        } catch (const db::ConflictError &) {
            throw core::PostingRefused(prepaidLineShortText(d.lineNo, d.djid));
        }
    }
}

} // namespace settlement

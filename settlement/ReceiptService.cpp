/*
 * Keeps the header, the lines and the settlement of a receipt or payment in step while it is
 * edited, checks them, and posts them to the partner's balances and open items on an audit or its
 * reversal. One class serves both mirrors, and m_payment picks the captions, the balance columns
 * and the line kinds that count as advance. A change of partner, department or the advance flag
 * rebuilds the open-item list, while a typed amount or reduction leaves the lines alone. ZJE has
 * to be in the header before followAmount hands it to the settlement. Posting reads the stored
 * bill it is given, not the header being edited.
 */
#include "ReceiptService.h"

#include "SettlementParts.h"
#include "core/PartnerPosting.h"
#include "core/PrintFormats.h"
#include "platform/db/Connection.h"
#include "platform/text/Decimal.h"

namespace settlement {

namespace {

// Any kind other than FKD gets the receipt's definition, the same test the constructor uses for
// m_payment, so the two agree. The result is dereferenced unchecked, so both form names must stay
// known to documentKindInfo.
const business::DocumentKindInfo &defOf(const QString &kind)
{
    return *business::documentKindInfo(kind == QLatin1String("FKD") ? QStringLiteral("TFormJS_FKD")
                                                                     : QStringLiteral("TFormJS_SKD"));
}

ReceiptWords wordsOf(bool payment)
{
    ReceiptWords w;
    if (payment) {
        w.amount = QStringLiteral("实付金额"), w.total = QStringLiteral("付款合计"), w.line = QStringLiteral("本次付款");
        w.summary = QStringLiteral("付款："), w.advanceSummary = QStringLiteral("预付：");
        w.advanceZY = QStringLiteral("预付货款"), w.ordinaryZY = QStringLiteral("付货款");
        w.partnerKind = QStringLiteral("GHS");
    } else {
        w.amount = QStringLiteral("实收金额"), w.total = QStringLiteral("收款合计"), w.line = QStringLiteral("本次收款");
        w.summary = QStringLiteral("收款："), w.advanceSummary = QStringLiteral("预收：");
        w.advanceZY = QStringLiteral("预收货款"), w.ordinaryZY = QStringLiteral("收货款");
        w.partnerKind = QStringLiteral("KH");
    }
    return w;
}

// A null or non-numeric value reads as 0, so a line without an amount adds nothing to a sum.
double num(const db::Dataset &ds, int row, const char *col)
{
    return ds.value(row, QString::fromLatin1(col)).toDouble();
}

} // namespace

// m_words is built from m_payment, which works because the header declares m_payment first. With
// the two fields swapped, wordsOf would read an uninitialised flag.
ReceiptService::ReceiptService(const QString &kind, business::DocumentSession &session)
    : business::DocumentService(defOf(kind), session), m_payment(kind == QLatin1String("FKD")), m_words(wordsOf(m_payment))
{
    // What payments and offsets settle of an advance.
    leaveOutOfStamp({QStringLiteral("EJS"), QStringLiteral("WJS")});
}

// Just 'T' makes an advance; a null BJ counts as an ordinary document, as the COALESCE in
// unauditCondition also has it.
bool ReceiptService::isAdvance() const
{
    return headerValue(QStringLiteral("BJ")).toString() == QLatin1String("T");
}

bool ReceiptService::mayAdjust() const
{
    const business::DocumentSession &s = const_cast<ReceiptService *>(this)->session();
    return s.rights.hasOther(s.login.LoginName, QStringLiteral("JETJ"));
}

// A kind in neither list falls to the trade part, YSE on a receipt and YFE on a payment. A new
// advance kind must be added to the right list, or it would be posted against the trade balance.
QString ReceiptService::partOf(const QString &djlx) const
{
    // Receipt: DHD, FKD and QCWLD-YF lines are advance paid; payment: XDD,
    // SKD and QCWLD-YS lines are advance received.
    static const QStringList receiptAdvance{QStringLiteral("DHD"), QStringLiteral("FKD"), QStringLiteral("QCWLD-YF")};
    static const QStringList paymentAdvance{QStringLiteral("XDD"), QStringLiteral("SKD"), QStringLiteral("QCWLD-YS")};
    if (m_payment)
        return paymentAdvance.contains(djlx) ? QStringLiteral("YSE") : QStringLiteral("YFE");
    return receiptAdvance.contains(djlx) ? QStringLiteral("YFE") : QStringLiteral("YSE");
}

// Sums XJS, the amount settled now, by part. On a receipt, a DHD line of 30 and a line of 100 of a
// kind outside the advance list give yfe 30, yse 100 and a total of 130. A closed document or one
// without a line set gives zeros.
ReceiptService::Totals ReceiptService::totals() const
{
    Totals t;
    const db::Dataset *l = const_cast<ReceiptService *>(this)->lines();
    if (!isOpen() || !l)
        return t;
    for (int r = 0; r < l->rowCount(); ++r) {
        const double x = num(*l, r, "XJS");
        (partOf(l->value(r, QStringLiteral("DJLX")).toString()) == QLatin1String("YSE") ? t.yse : t.yfe) += x;
    }
    return t;
}

// Passes ZJE on to whatever depends on it, so callers write ZJE first. For an advance the whole
// amount is still unsettled: with ZJE 500, EJS becomes 0 and WJS 500. The callers let only
// unaudited documents through, since an audited advance may already be partly settled.
void ReceiptService::followAmount()
{
    db::Dataset &h = header();
    const double zje = h.value(0, QStringLiteral("ZJE")).toDouble();
    setSettlementAmount(*settlement(), zje);
    if (isAdvance()) {
        h.setValue(0, QStringLiteral("EJS"), 0);
        h.setValue(0, QStringLiteral("WJS"), zje);
    }
}

void ReceiptService::recalcTotals(bool edited)
{
    if (!isOpen())
        return;
    const Totals t = totals();
    db::Dataset &h = header();
    const double yse = money(m_payment ? QStringLiteral("预收额") : QStringLiteral("应收额"), t.yse);
    const double yfe = money(m_payment ? QStringLiteral("应付额") : QStringLiteral("预付额"), t.yfe);
    // Equal values are not written again, so opening a document whose totals still match leaves
    // these header fields untouched.
    if (!db::sameValue(h.value(0, QStringLiteral("YSE")), yse))
        h.setValue(0, QStringLiteral("YSE"), yse);
    if (!db::sameValue(h.value(0, QStringLiteral("YFE")), yfe))
        h.setValue(0, QStringLiteral("YFE"), yfe);
    // An advance has no lines to sum, so going on would overwrite its typed amount with 0.
    if (!edited || isAudited() || isAdvance())
        return;
    // A changed line makes ZJE the line total again and drops an earlier reduction: with lines of
    // 100, ZJE 95 and TJE 5 become 100 and null.
    h.setValue(0, QStringLiteral("TJE"), QVariant());
    h.setValue(0, QStringLiteral("ZJE"), text::roundHalfAway(t.total(), 4));
    followAmount();
}

// Takes the typed amount as it is and lets the reduction absorb the gap to the line total: 95
// typed against lines of 100 gives TJE 5. The lines keep their XJS until allocate is called.
void ReceiptService::editAmount(double zje)
{
    if (!isOpen() || isAudited())
        return;
    db::Dataset &h = header();
    h.setValue(0, QStringLiteral("ZJE"), zje);
    const double total = totals().total();
    // Without the right, or with a line total of zero or less, TJE keeps its former value.
    if (!isAdvance() && total > 0 && mayAdjust())
        h.setValue(0, QStringLiteral("TJE"), text::roundHalfAway(total - zje, 4));
    followAmount();
}

// The counterpart of editAmount: a reduction of 5 on lines of 100 sets ZJE to 95. It needs the
// adjusting right and an ordinary document, as an advance carries no reduction.
void ReceiptService::editReduction(double tje)
{
    if (!isOpen() || isAudited() || isAdvance() || !mayAdjust())
        return;
    db::Dataset &h = header();
    h.setValue(0, QStringLiteral("TJE"), tje);
    h.setValue(0, QStringLiteral("ZJE"), text::roundHalfAway(totals().total() - tje, 4));
    followAmount();
}

// Spreads the typed ZJE over the lines and then recalculates as after an edit. ZJE therefore ends
// as the sum the lines really carry, and TJE is cleared.
void ReceiptService::allocate()
{
    if (!isOpen() || isAudited() || isAdvance())
        return;
    allocateLines(*lines(), headerValue(QStringLiteral("ZJE")).toDouble());
    recalcTotals();
}

void ReceiptService::rebuildList(const QDate &date)
{
    if (!isOpen())
        return;
    db::Dataset &l = *lines();
    // The old lines go first, along with amounts entered in them, because appendOpenItems adds to
    // the list it is given.
    while (l.rowCount() > 0)
        l.removeRow(l.rowCount() - 1);
    const QString partner = headerValue(QStringLiteral("DWBM")).toString().trimmed();
    const QString dept = headerValue(QStringLiteral("BMBM")).toString().trimmed();
    // An advance, or a header still without partner or department, ends with an empty list. The
    // department is needed even when otherDepartments then leaves it out of the request.
    if (!isAdvance() && !partner.isEmpty() && !dept.isEmpty()) {
        ListRequest req;
        req.partner = partner;
        req.dept = otherDepartments ? QString() : dept;
        req.start = openItemStart(connection(), date.year());
        for (const OpenSource &src : sourcesOf(def().kind))
            appendOpenItems(connection(), src, req, l, number());
    }
    // Passing false keeps the typed ZJE and TJE; with true, a refresh would replace them by the
    // total of the new list.
    recalcTotals(false);
}

// Switching the flag resets what belongs to the other state: an advance loses its reduction and
// opens with WJS equal to ZJE, an ordinary document has WJS 0. ZY is overwritten either way,
// including text typed by hand.
void ReceiptService::setAdvance(bool on, const QDate &date)
{
    if (!isOpen() || isAudited())
        return;
    db::Dataset &h = header();
    h.setValue(0, QStringLiteral("BJ"), on ? QStringLiteral("T") : QStringLiteral("F"));
    h.setValue(0, QStringLiteral("EJS"), 0);
    if (on) {
        h.setValue(0, QStringLiteral("TJE"), QVariant());
        h.setValue(0, QStringLiteral("WJS"), h.value(0, QStringLiteral("ZJE")).toDouble());
        h.setValue(0, QStringLiteral("ZY"), m_words.advanceZY);
    } else {
        h.setValue(0, QStringLiteral("WJS"), 0);
        h.setValue(0, QStringLiteral("ZY"), m_words.ordinaryZY);
    }
    // BJ must be set by now, because rebuildList asks isAdvance whether to load open items at all.
    rebuildList(date);
}

void ReceiptService::takePartner(const db::Dataset *rows, int row, const QDate &date)
{
    if (!isOpen() || isAudited())
        return;
    // The namespace is needed: inside the class the plain name finds the member, which hides the
    // free function. The other setters qualify their calls for the same reason.
    settlement::takePartner(connection(), header(), session(), rows, row);
    // The lines are the former partner's open items, so they cannot stay once the partner changes.
    rebuildList(date);
}

void ReceiptService::setDepartment(const QString &code, const QDate &date)
{
    if (!isOpen() || isAudited())
        return;
    settlement::setDepartment(connection(), header(), code);
    rebuildList(date);
}

void ReceiptService::setHandler(const QString &code)
{
    if (isOpen() && !isAudited())
        settlement::setHandler(connection(), header(), code);
}

// The current ZJE goes along with the method, so the settlement carries the header's amount.
void ReceiptService::setSettlementMethod(const QString &code)
{
    if (isOpen() && !isAudited())
        settlement::setSettlementMethod(connection(), header(), *settlement(), number(), code,
                                        headerValue(QStringLiteral("ZJE")).toDouble());
}

void ReceiptService::fillNewHeader(int row)
{
    db::Dataset &h = header();
    h.setValue(row, QStringLiteral("BJ"), advanceDefault ? QStringLiteral("T") : QStringLiteral("F"));
    for (const char *c : {"ZJE", "TJE", "YSE", "YFE", "EJS", "WJS"})
        h.setValue(row, QString::fromLatin1(c), 0);
    // Comes after the zeros because setSettlementMethod reads ZJE back from the header.
    setSettlementMethod(defaultSettlementMethod(session()));
}

void ReceiptService::afterLoad()
{
    // Reopening shows the stored amount and reduction; only edits recompute.
    recalcTotals(false);
}

// Besides refusing, this corrects the header: a reduction left on an advance is set to 0 before
// the amounts are read. The first missing field in the order listed is the one reported.
std::optional<business::Refusal> ReceiptService::checkHeader()
{
    db::Dataset &h = header();
    const bool advance = isAdvance();
    if (advance && !h.value(0, QStringLiteral("TJE")).isNull() && h.value(0, QStringLiteral("TJE")).toDouble() != 0)
        h.setValue(0, QStringLiteral("TJE"), 0);
    for (const auto &[field, caption] : {std::pair{"DWBM", "往来单位"}, std::pair{"BMBM", "部门"},
                                         std::pair{"JBRBM", "经办人"}, std::pair{"JSFSBM", "结算方式"}})
        if (auto r = require(h, field, caption))
            return r;
    const double zje = h.value(0, QStringLiteral("ZJE")).toDouble(), tje = h.value(0, QStringLiteral("TJE")).toDouble();
    // An ordinary document may have ZJE 0 if it carries a reduction, which settles items without
    // money. On an advance TJE is 0 by now, so the amount itself is required.
    if (zje == 0 && tje == 0)
        return business::Refusal{advance ? QStringLiteral("还没有填写[%1]呢！").arg(m_words.amount)
                                         : QStringLiteral("还没有填写[%1]或[调减]呢！").arg(m_words.amount),
                                 QStringLiteral("ZJE")};
    // Up to 0.01 above the line total is accepted.
    if (!advance && text::roundHalfAway(zje - totals().total(), 2) > 0.01)
        return business::Refusal{QStringLiteral("[%1]不能大于[%2]！").arg(m_words.amount, m_words.total),
                                 QStringLiteral("ZJE")};
    return std::nullopt;
}

// Checks the lines and also brings the bill into its final form: summary, an advance's open
// amount, line numbers and document number. The amounts are tested before anything is changed, so
// a refused document keeps its lines as entered.
std::optional<business::Refusal> ReceiptService::checkLines()
{
    db::Dataset &l = *lines();
    const bool advance = isAdvance();
    if (!advance)
        for (int r = 0; r < l.rowCount(); ++r)
            if (!fitsOpenAmount(num(l, r, "XJS"), num(l, r, "WJS")))
                return business::Refusal{QStringLiteral("当前行的[%1]大于[未结算金额]！").arg(m_words.line),
                                         QStringLiteral("XJS"), r};
    const QString name = headerValue(QStringLiteral("DWMC")).toString();
    core::SetBillSummary(connection(), def().kind, header(), (advance ? m_words.advanceSummary : m_words.summary) + name);
    if (advance) {
        header().setValue(0, QStringLiteral("EJS"), 0);
        header().setValue(0, QStringLiteral("WJS"), headerValue(QStringLiteral("ZJE")).toDouble());
    }
    // Before an audit, a print or an export the lines without an amount go.
    if (savePurpose() != business::SaveFor::Button)
        for (int r = l.rowCount() - 1; r >= 0; --r)
            if (text::roundHalfAway(num(l, r, "XJS"), 4) == 0)
                l.removeRow(r);
    // Numbering follows the removal of empty lines, so XH runs from 1 without gaps. Values already
    // right are not written again.
    for (int r = 0; r < l.rowCount(); ++r) {
        if (l.value(r, QStringLiteral("XH")).toInt() != r + 1)
            l.setValue(r, QStringLiteral("XH"), r + 1);
        if (l.value(r, QStringLiteral("ID")).toString() != number())
            l.setValue(r, QStringLiteral("ID"), number());
    }
    return std::nullopt;
}

// Audit and reversal share this path, with the audit flag turning the direction of each balance
// change. An advance touches one balance and no lines; an ordinary document settles its lines and
// then moves two balances.
void ReceiptService::postEffects(const business::StoredBill &bill, bool audit)
{
    db::Connection &c = connection();
    const QString partner = bill.headerValue(QStringLiteral("DWBM")).toString();
    if (bill.headerValue(QStringLiteral("BJ")).toString() == QLatin1String("T")) {
        core::AdjustPartnerBalance(c, partner, m_payment ? QStringLiteral("YUFYE") : QStringLiteral("YUSYE"), audit,
                                   bill.headerNumber(QStringLiteral("ZJE")));
        return;
    }
    const db::Dataset &l = *bill.lines;
    std::vector<SettleLine> settle;
    double yse = 0, yfe = 0;
    for (int r = 0; r < l.rowCount(); ++r) {
        SettleLine s;
        // Taken before the sort, so it still names the line's place in the bill.
        s.lineNo = r + 1;
        s.djlx = l.value(r, QStringLiteral("DJLX")).toString();
        s.djid = l.value(r, QStringLiteral("DJID")).toString();
        s.amount = num(l, r, "XJS");
        // The opening-balance columns may be absent from the line set, and then qcid and qcxh keep
        // their defaults.
        if (l.columnIndex(QStringLiteral("QCID")) >= 0) {
            s.qcid = l.value(r, QStringLiteral("QCID")).toString();
            s.qcxh = l.value(r, QStringLiteral("QCXH"));
        }
        (partOf(s.djlx) == QLatin1String("YSE") ? yse : yfe) += s.amount;
        // Lines that round to zero settle nothing. The sums above must be taken first, since the
        // move empties s.
        if (text::roundHalfAway(s.amount, 4) != 0)
            settle.push_back(std::move(s));
    }
    // Must precede the first settleLine, as it fixes the order in which the open items are
    // touched.
    sortForLocking(settle);
    SettleScope scope;
    scope.kind = def().kind;
    scope.partner = partner;
    scope.dept = otherDepartments ? QString() : bill.headerValue(QStringLiteral("BMBM")).toString();
    for (const SettleLine &s : settle)
        settleLine(c, scope, s, audit);
    // The trade part lowers the receivable (payable); the advance part, of
    // either sign, the advance paid (received).
    const double trade = text::roundHalfAway(m_payment ? yfe : yse, 2);
    const double advance = text::roundHalfAway(m_payment ? yse : yfe, 2);
    // The flag is !audit because settling lowers a balance, where the advance above raises one.
    // Auditing a receipt with parts 100 and 30 takes 100 off YINSYE and 30 off YUFYE; the reversal
    // adds them back.
    core::AdjustPartnerBalance(c, partner, m_payment ? QStringLiteral("YINFYE") : QStringLiteral("YINSYE"), !audit, trade);
    core::AdjustPartnerBalance(c, partner, m_payment ? QStringLiteral("YUSYE") : QStringLiteral("YUFYE"), !audit, advance);
}

// An advance of 500 with WJS 300 fails this condition. unauditRefusal makes the same comparison to
// name the reason, so the two must change together.
QString ReceiptService::unauditCondition(QVariantList &) const
{
    // An advance someone has settled from stays audited.
    return QStringLiteral(" and (COALESCE(BJ,'F')<>'T' or ROUND(COALESCE(WJS,0),4)=ROUND(COALESCE(ZJE,0),4))");
}

// Reads the stored row instead of the open header, since another bill may have settled from the
// advance after this one was loaded. No row, or one that is not audited, gives no refusal here.
std::optional<QString> ReceiptService::unauditRefusal()
{
    db::Rows h = connection().query(
        QStringLiteral("select SH,PZH,BJ,WJS,ZJE from %1 where ID=?").arg(def().headerTable()), {number()});
    if (!h.next() || h.text(QStringLiteral("SH")) != QLatin1String("T"))
        return std::nullopt;
    if (!h.text(QStringLiteral("PZH")).trimmed().isEmpty())
        return business::texts::bookedNoUnaudit();
    // Positions 3 and 4 are WJS and ZJE in the select above, so its column order must not change
    // alone.
    if (h.text(QStringLiteral("BJ")) == QLatin1String("T")
        && text::roundHalfAway(h.value(3).toDouble(), 4) != text::roundHalfAway(h.value(4).toDouble(), 4))
        return business::texts::laterSettlement();
    return std::nullopt;
}

} // namespace settlement

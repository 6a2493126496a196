/*
 * Lists a partner's open items on two sides and, on audit, moves the chosen amounts from open to
 * settled on the documents behind them. The type in LX decides which group a side lists and which
 * partner balances change. A new type, partner or department is written to the header first, then
 * both lists are rebuilt from it. allocateSide fills in amounts, auditChecks tests them before an
 * audit, and postEffects applies them or takes them back.
 */
#include "OffsetService.h"

#include "SettlementParts.h"
#include "core/PartnerPosting.h"
#include "core/PrintFormats.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/text/Decimal.h"

namespace settlement {

namespace {

double sumOf(const db::Dataset &l)
{
    double s = 0;
    for (int r = 0; r < l.rowCount(); ++r)
        s += l.value(r, QStringLiteral("XJS")).toDouble();
    return s;
}

// The two balances a type lowers by the side-1 sum; none for types 3 and 4.
std::pair<QString, QString> loweredBalances(int type)
{
    switch (type) {
    case 0:
        return {QStringLiteral("YUSYE"), QStringLiteral("YINSYE")};
    case 1:
        return {QStringLiteral("YUFYE"), QStringLiteral("YINFYE")};
    case 2:
        return {QStringLiteral("YINSYE"), QStringLiteral("YINFYE")};
    // Types 3 and 4 settle within one group, where the two sides cancel out. The empty pair tells
    // postEffects to leave the balances alone.
    default:
        return {};
    }
}

} // namespace

const QStringList &offsetTypeNames()
{
    static const QStringList names{QStringLiteral("预收冲应收"), QStringLiteral("预付冲应付"), QStringLiteral("应收冲应付"),
                                   QStringLiteral("应收冲应收"), QStringLiteral("应付冲应付")};
    return names;
}

// The order of the two calls matters: side(pos) and postEffects both reach a side as line set pos
// - 1, so the set with POS 1 has to be added first.
OffsetService::OffsetService(business::DocumentSession &session)
    : business::DocumentService(*business::documentKindInfo(QStringLiteral("TFormJS_HXD")), session)
{
    addLineSet(QStringLiteral("HXD_MX"), {QStringLiteral("POS")}, {1});
    addLineSet(QStringLiteral("HXD_MX"), {QStringLiteral("POS")}, {2});
}

// A missing, non-numeric or out-of-range LX counts as type 0, so callers can index by the result.
// A stored 7 reads as 0, while setType(7) clamps to 4.
int OffsetService::type() const
{
    bool ok = false;
    const int t = headerValue(QStringLiteral("LX")).toString().toInt(&ok);
    return ok && t >= 0 && t <= 4 ? t : 0;
}

double OffsetService::sideSum(int pos)
{
    return isOpen() ? sumOf(side(pos)) : 0;
}

// Reads the side anew, so amounts already entered in XJS are lost. Without a partner or a
// department the side stays empty, even with withinDept off; that switch only drops the department
// from the request.
void OffsetService::rebuildSide(int pos, const QDate &date)
{
    if (!isOpen() || isAudited())
        return;
    db::Dataset &l = side(pos);
    while (l.rowCount() > 0)
        l.removeRow(l.rowCount() - 1);
    const QString partner = headerValue(QStringLiteral("DWBM")).toString().trimmed();
    const QString dept = headerValue(QStringLiteral("BMBM")).toString().trimmed();
    if (partner.isEmpty() || dept.isEmpty())
        return;
    ListRequest req;
    req.partner = partner;
    req.dept = withinDept ? dept : QString();
    req.start = openItemStart(connection(), date.year());
    req.negativeOnly = negativeOnly(type(), pos);
    req.pos = pos;
    for (const OpenSource &src : groupSources(offsetGroup(type(), pos)))
        appendOpenItems(connection(), src, req, l, number());
}

void OffsetService::rebuildBoth(const QDate &date)
{
    rebuildSide(1, date);
    rebuildSide(2, date);
}

void OffsetService::setType(int t, const QDate &date)
{
    if (!isOpen() || isAudited())
        return;
    // LX has to be set before the rebuild, because rebuildSide reads the type back from the
    // header.
    header().setValue(0, QStringLiteral("LX"), QString::number(std::clamp(t, 0, 4)));
    rebuildBoth(date);
}

void OffsetService::takePartner(const db::Dataset *rows, int row, const QDate &date)
{
    if (!isOpen() || isAudited())
        return;
    settlement::takePartner(connection(), header(), session(), rows, row);
    rebuildBoth(date);
}

void OffsetService::setDepartment(const QString &code, const QDate &date)
{
    if (!isOpen() || isAudited())
        return;
    settlement::setDepartment(connection(), header(), code);
    rebuildBoth(date);
}

void OffsetService::setHandler(const QString &code)
{
    if (isOpen() && !isAudited())
        settlement::setHandler(connection(), header(), code);
}

// The other side's sum is the target. If it is 0, this side takes its open amounts in full and the
// other is then filled up to that sum. With 100 open on side 1, 60 and 70 on side 2 and nothing
// entered, allocateSide(1) gives 100, then 60 and 40.
void OffsetService::allocateSide(int pos)
{
    if (!isOpen() || isAudited() || side(pos).rowCount() == 0)
        return;
    const int other = pos == 1 ? 2 : 1;
    const double target = sideSum(other);
    const double mine = allocateLines(side(pos), target);
    if (target == 0 && mine > 0 && side(other).rowCount() > 0)
        allocateLines(side(other), mine);
}

void OffsetService::fillNewHeader(int row)
{
    header().setValue(row, QStringLiteral("LX"), QString::number(std::clamp(defaultType, 0, 4)));
    header().setValue(row, QStringLiteral("ZJE"), 0);
}

std::optional<business::Refusal> OffsetService::auditChecks()
{
    const double s1 = sideSum(1), s2 = sideSum(2);
    const QString none = QStringLiteral("还没有填写[本次核销金额]呢！");
    if (text::roundHalfAway(s1, 4) == 0)
        return business::Refusal{none, QStringLiteral("XJS"), -1};
    if (text::roundHalfAway(s2, 4) == 0)
        return business::Refusal{none, QStringLiteral("XJS"), -1};
    const int t = type();
    // Types 0 to 2 need equal sums, such as 80 and 80. Types 3 and 4 list negative items on side
    // 2, so there the sums must cancel out, such as 80 and -80.
    const double d = t <= 2 ? s1 - s2 : s1 + s2;
    if (text::roundHalfAway(d, 2) != 0)
        return business::Refusal{QStringLiteral("[本次核销金额]不平！"), QStringLiteral("XJS"), -1};
    // Lines without an amount go before the fit test, so the row number in a refusal matches the
    // list as it then stands. Removal runs from the end because it shifts the rows after it.
    for (int pos : {1, 2}) {
        db::Dataset &l = side(pos);
        for (int r = l.rowCount() - 1; r >= 0; --r)
            if (text::roundHalfAway(l.value(r, QStringLiteral("XJS")).toDouble(), 4) == 0)
                l.removeRow(r);
        for (int r = 0; r < l.rowCount(); ++r)
            if (!fitsOpenAmount(l.value(r, QStringLiteral("XJS")).toDouble(), l.value(r, QStringLiteral("WJS")).toDouble()))
                return business::Refusal{QStringLiteral("当前行的[本次核销金额]大于[未结算金额]！"), QStringLiteral("XJS"), r};
    }
    return std::nullopt;
}

std::optional<business::Refusal> OffsetService::checkHeader()
{
    if (savePurpose() == business::SaveFor::Audit)
        if (auto r = auditChecks())
            return r;
    for (const auto &[field, caption] :
         {std::pair{"DWBM", "往来单位"}, std::pair{"BMBM", "部门"}, std::pair{"JBRBM", "经办人"}})
        if (auto r = require(header(), field, caption))
            return r;
    core::SetBillSummary(connection(), def().kind, header(),
                         offsetTypeNames().at(type()) + QStringLiteral("：") + headerValue(QStringLiteral("DWMC")).toString());
    return std::nullopt;
}

// Each side is numbered from 1 on its own. A value is set only where it differs, so a line already
// in order is not touched.
std::optional<business::Refusal> OffsetService::checkLines()
{
    for (int pos : {1, 2}) {
        db::Dataset &l = side(pos);
        for (int r = 0; r < l.rowCount(); ++r) {
            if (l.value(r, QStringLiteral("XH")).toInt() != r + 1)
                l.setValue(r, QStringLiteral("XH"), r + 1);
            if (l.value(r, QStringLiteral("ID")).toString() != number())
                l.setValue(r, QStringLiteral("ID"), number());
            if (l.value(r, QStringLiteral("POS")).toInt() != pos)
                l.setValue(r, QStringLiteral("POS"), pos);
        }
    }
    return std::nullopt;
}

void OffsetService::postEffects(const business::StoredBill &bill, bool audit)
{
    db::Connection &c = connection();
    bool ok = false;
    int t = bill.headerValue(QStringLiteral("LX")).toString().toInt(&ok);
    if (!ok || t < 0 || t > 4)
        t = 0;
    const QString partner = bill.headerValue(QStringLiteral("DWBM")).toString();
    std::vector<SettleLine> settle;
    double side1 = 0;
    for (int pos : {1, 2}) {
        const db::Dataset &l = *bill.lineSets.at(std::size_t(pos - 1));
        const QString kind = groupKind(offsetGroup(t, pos));
        for (int r = 0; r < l.rowCount(); ++r) {
            SettleLine s;
            s.lineNo = r + 1;
            s.djlx = l.value(r, QStringLiteral("DJLX")).toString();
            s.djid = l.value(r, QStringLiteral("DJID")).toString();
            s.amount = l.value(r, QStringLiteral("XJS")).toDouble();
            s.qcid = l.value(r, QStringLiteral("QCID")).toString();
            s.qcxh = l.value(r, QStringLiteral("QCXH"));
            // The side's group supplies the opening kind, because openingSource returns null for
            // HXD and settleLine could not find it from DJLX.
            s.kxlx = kind;
            if (pos == 1)
                side1 += s.amount;
            if (text::roundHalfAway(s.amount, 4) != 0)
                settle.push_back(std::move(s));
        }
    }
    sortForLocking(settle);
    SettleScope scope;
    scope.kind = def().kind;
    scope.partner = partner;
    for (const SettleLine &s : settle)
        settleLine(c, scope, s, audit);
    // Only side 1 counts. For types 0 to 2 both sides were checked to be equal, and the one figure
    // goes to both balances and to ZJE.
    side1 = text::roundHalfAway(side1, 2);
    const auto [first, second] = loweredBalances(t);
    if (!first.isEmpty()) {
        core::AdjustPartnerBalance(c, partner, first, !audit, side1);
        core::AdjustPartnerBalance(c, partner, second, !audit, side1);
    }
    c.exec(QStringLiteral("update HXD_ZB set ZJE=? where ID=?"), {side1, number()});
}

} // namespace settlement

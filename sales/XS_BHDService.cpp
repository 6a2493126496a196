/*
 * Holds the rules of the replenishment bill: how a new one is filled, how amounts are computed and
 * what refuses a save. setOrder leaves an order waiting, and the next new header takes its
 * department and its shortfall as lines, then forgets it. Line amounts are computed first and the
 * header totals are summed from them. Before a write, the order's row is locked and a second bill
 * for the same order is refused.
 */
#include "XS_BHDService.h"

#include "business/DocumentKinds.h"
#include "core/NumberEntry.h"
#include "core/PartnerPosting.h"

namespace sales {

namespace {

// The order of these names must match the values array in fillNewHeader, which is copied by index.
const QStringList kCopied{QStringLiteral("SPTM"), QStringLiteral("SPMC"), QStringLiteral("SX01"),
                          QStringLiteral("SX02"), QStringLiteral("SX03"), QStringLiteral("SX04"),
                          QStringLiteral("JLDW")};

// Rounds to two digits; the total quantity ZSL passes through here too, not only amounts.
double money(const QString &caption, double v)
{
    return core::roundDigits(2, caption, v, true, false);
}

} // namespace

const business::DocumentKindInfo &replenishmentDef()
{
    // The pointer is dereferenced directly, so this kind has to be present in the table of
    // document kinds.
    return *business::documentKindInfo(QStringLiteral("TFormXS_BHD"));
}

std::vector<ShortfallLine> orderShortfall(db::Connection &c, const QString &orderNumber)
{
    std::vector<ShortfallLine> out;
    // Only lines that the recorded stock does not cover are read. An ordered 10 with 4 recorded
    // gives a shortfall of 6, an empty KCSL gives the full 10, and 10 against 10 gives no line.
    db::Rows r = c.query(QStringLiteral("select * from XDD_MX where ID=? and SL>COALESCE(KCSL,0) order by XH"),
                         {orderNumber});
    while (r.next()) {
        ShortfallLine l;
        l.SPBM = r.text(QStringLiteral("SPBM"));
        l.SPTM = r.text(QStringLiteral("SPTM"));
        l.SPMC = r.text(QStringLiteral("SPMC"));
        l.SX01 = r.text(QStringLiteral("SX01"));
        l.SX02 = r.text(QStringLiteral("SX02"));
        l.SX03 = r.text(QStringLiteral("SX03"));
        l.SX04 = r.text(QStringLiteral("SX04"));
        l.JLDW = r.text(QStringLiteral("JLDW"));
        l.SL = r.value(QStringLiteral("SL")).toDouble() - r.value(QStringLiteral("KCSL")).toDouble();
        l.DJ = r.value(QStringLiteral("DJ")).toDouble();
        out.push_back(std::move(l));
    }
    return out;
}

QString replenishmentOfOrder(db::Connection &c, const QString &orderNumber)
{
    if (orderNumber.isEmpty())
        return {};
    // If an order has several bills, the one with the lowest ID is returned.
    return c.scalar(QStringLiteral("select ID from BHD_ZB where ID_XDD=? order by ID"), {orderNumber}).toString();
}

QString orderAlreadyReplenished(const QString &orderNumber, const QString &billNumber)
{
    return QStringLiteral("销售订货单[%1]已生成补货单[%2]！").arg(orderNumber, billNumber);
}

ReplenishmentService::ReplenishmentService(business::DocumentSession &session)
    : business::DocumentService(replenishmentDef(), session)
{
}

void ReplenishmentService::setOrder(const QString &orderNumber, const QString &orderDept)
{
    m_order = orderNumber;
    m_orderDept = orderDept;
}

// The operator becomes the handler in both cases. With a waiting order, the department and lines
// come from that order; without one, the department is the operator's own and the bill gets one
// blank line.
void ReplenishmentService::fillNewHeader(int row)
{
    db::Dataset &h = header();
    db::Dataset &l = *lines();
    const core::LoginState &login = session().login;
    h.setValue(row, "JBRBM", login.OperatorCode);
    h.setValue(row, "JBRMC",
               connection().scalar(QStringLiteral("select MC from BM_YG where BM=?"), {login.OperatorCode}).toString());
    const QString dept = m_order.isEmpty() ? login.OperatorDept : m_orderDept;
    h.setValue(row, "BMBM", dept);
    h.setValue(row, "BMMC", connection().scalar(QStringLiteral("select MC from BM_BM where BM=?"), {dept}).toString());
    if (m_order.isEmpty()) {
        const int r = l.appendRow();
        l.setValue(r, "ID", number());
        l.setValue(r, "XH", 1);
        return;
    }
    // This link is what replenishmentOfOrder and the check in beforeWrite search by, so it has to
    // be stored with the bill.
    h.setValue(row, "ID_XDD", m_order);
    for (const ShortfallLine &s : orderShortfall(connection(), m_order)) {
        const int r = l.appendRow();
        l.setValue(r, "ID", number());
        l.setValue(r, "XH", r + 1);
        l.setValue(r, "SPBM", s.SPBM);
        const QString values[] = {s.SPTM, s.SPMC, s.SX01, s.SX02, s.SX03, s.SX04, s.JLDW};
        for (int i = 0; i < kCopied.size(); ++i)
            l.setValue(r, kCopied[i], values[i]);
        l.setValue(r, "SL", s.SL);
        l.setValue(r, "DJ", s.DJ);
        // SL and DJ must both be in the line by now, as the amount is computed from them.
        recalcLine(r);
    }
    recalcTotals();
    // Without this, the next new bill of the same service would take the order's lines again.
    m_order.clear();
}

void ReplenishmentService::recalcLine(int row)
{
    db::Dataset &l = *lines();
    // SL 3 at DJ 2.35 gives 7.05. The amount is written only when it differs from the stored one.
    const double je = money(QStringLiteral("金额"), l.value(row, "SL").toDouble() * l.value(row, "DJ").toDouble());
    if (!db::sameValue(l.value(row, "JE"), je))
        l.setValue(row, "JE", je);
}

void ReplenishmentService::recalcTotals()
{
    // The totals go to header row 0, which needs an open bill.
    if (!isOpen())
        return;
    db::Dataset &l = *lines();
    double sl = 0, je = 0;
    for (int r = 0; r < l.rowCount(); ++r) {
        // Sums the stored JE of the lines and does not multiply again, so an amount typed by hand
        // counts as typed.
        sl += l.value(r, "SL").toDouble();
        je += l.value(r, "JE").toDouble();
    }
    header().setValue(0, "ZSL", money(QStringLiteral("总数量"), sl));
    header().setValue(0, "ZJE", money(QStringLiteral("总金额"), je));
}

void ReplenishmentService::fillLine(int row, const db::Dataset &goods, int goodsRow)
{
    db::Dataset &l = *lines();
    l.setValue(row, "SPBM", goods.value(goodsRow, "BM"));
    l.setValue(row, "SPTM", goods.value(goodsRow, "TM"));
    l.setValue(row, "SPMC", goods.value(goodsRow, "MC"));
    for (const char *c : {"SX01", "SX02", "SX03", "SX04", "JLDW"})
        l.setValue(row, QString::fromLatin1(c), goods.value(goodsRow, QString::fromLatin1(c)));
    l.setValue(row, "SL", 1);
    l.setValue(row, "DJ", goods.value(goodsRow, "PRICE").toDouble());
    // Comes last because it needs the quantity and price set just above.
    recalcLine(row);
}

std::optional<business::Refusal> ReplenishmentService::checkHeader()
{
    // The first empty field refuses the save, the department before the handler; the field's name
    // goes along with the message. Blanks alone count as empty.
    for (const auto &[field, caption] : {std::pair{"BMBM", "部门"}, std::pair{"JBRBM", "经办人"}})
        if (header().value(0, QString::fromLatin1(field)).toString().trimmed().isEmpty())
            return business::Refusal{QStringLiteral("请先填写[%1]！").arg(QString::fromUtf8(caption)),
                                     QString::fromLatin1(field)};
    return std::nullopt;
}

void ReplenishmentService::beforeWrite()
{
    const QString order = header().value(0, "ID_XDD").toString().trimmed();
    // A bill without an order cannot duplicate another one, so it needs no lock and no search.
    if (order.isEmpty())
        return;
    // Two operators generating for one order at once: the order row is the
    // lock both take, so the second finds the first one's bill.
    connection().query(QStringLiteral("select ID from XDD_ZB where ID=?") + connection().dialect().forUpdate(), {order});
    // A new bill is not stored yet: any bill of the order is another one.
    const QString other =
        isNew() ? connection().scalar(QStringLiteral("select ID from BHD_ZB where ID_XDD=?"), {order}).toString()
                : connection()
                      .scalar(QStringLiteral("select ID from BHD_ZB where ID_XDD=? and ID<>?"), {order, number()})
                      .toString();
    // beforeWrite has no result to return, so the refusal leaves it as an exception.
    if (!other.isEmpty())
        throw core::PostingRefused(orderAlreadyReplenished(order, other));
}

} // namespace sales

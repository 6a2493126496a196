/*
 * Keeps the lines and header totals of a loss or overage document in step while it is edited.
 * m_loss, fixed at construction, decides the document kind, the stock side and where a unit value
 * comes from. A filled line gets its quantity and unit price, lineChanged derives the amount, and
 * recalcTotals adds the lines up into the header. For a loss, lastReason carries the reason from
 * one line to the next.
 */
#include "KC_BSDService.h"

#include "StockBills.h"
#include "platform/db/Dialect.h"

namespace stock {

const business::DocumentKindInfo &lossDef()
{
    return *business::documentKindInfo(QStringLiteral("TFormKC_BSD"));
}

const business::DocumentKindInfo &overageDef()
{
    return *business::documentKindInfo(QStringLiteral("TFormKC_BYD"));
}

namespace texts {
QString quantityAboveZero() { return QStringLiteral("当前行的[数量]必须大于零！"); }
} // namespace texts

LossOverageService::LossOverageService(business::DocumentSession &session, bool loss)
    : business::StockDocumentService(loss ? lossDef() : overageDef(), session,
                                     loss ? business::StockSide::Outbound : business::StockSide::Inbound),
      m_loss(loss)
{
}

// An overage leaves the department and the stock condition at their defaults, since goods may be
// put into stock that has none of them yet.
business::GoodsSearch LossOverageService::goodsSearch(const QString &text, business::GoodsEntry mode)
{
    business::GoodsSearch s;
    s.text = text;
    s.mode = mode;
    if (m_loss) {
        s.stockDept = stockDept();
        s.stock = session().options.AllowNegativeStock ? business::GoodsStock::Joined : business::GoodsStock::Positive;
    }
    return s;
}

// With negative stock allowed, a cost of 0 and a purchase price of 12.5 give 12.5, while a cost of
// 8 gives 8. With it not allowed, the cost of 0 stands.
double LossOverageService::entryValue(const QString &goodsCode, double purchasePrice)
{
    if (!m_loss)
        return purchasePrice;
    const double cost = connection()
                            .scalar(QStringLiteral("select CBJJ from KC_KCDTB where BMBM=? and SPBM=?"),
                                    {stockDept(), goodsCode})
                            .toDouble();
    // A cost of 0 stays 0 unless negative stock lets goods without stock in.
    return cost == 0 && session().options.AllowNegativeStock ? purchasePrice : cost;
}

// The quantity must be on the line before lineChanged runs for DJ, because the amount is price
// times quantity. A reason already on the line is kept; lastReason fills only an empty one.
void LossOverageService::fillLine(int row, const db::Dataset &goods, int goodsRow)
{
    db::Dataset &l = *lines();
    copyGoods(l, row, goods, goodsRow);
    put(l, row, QStringLiteral("SL"), 1);
    if (m_loss && l.value(row, QStringLiteral("BSYY")).toString().isEmpty() && !lastReason.isEmpty())
        l.setValue(row, QStringLiteral("BSYY"), lastReason);
    const double dj = entryValue(goods.value(goodsRow, QStringLiteral("BM")).toString(),
                                 goods.value(goodsRow, QStringLiteral("JHJ")).toDouble());
    put(l, row, QStringLiteral("DJ"), dj);
    lineChanged(row, QStringLiteral("DJ"));
}

// A quantity of 3 at 2.5 gives an amount of 7.5. A change of JE itself leaves DJ alone and only
// renews the totals; a change of BSYY touches no number.
void LossOverageService::lineChanged(int row, const QString &field)
{
    db::Dataset &l = *lines();
    if (field == QLatin1String("SL") || field == QLatin1String("DJ"))
        put(l, row, QStringLiteral("JE"),
            money(QStringLiteral("金额"), l.value(row, QStringLiteral("DJ")).toDouble() * l.value(row, QStringLiteral("SL")).toDouble()));
    if (field == QLatin1String("BSYY"))
        lastReason = l.value(row, QStringLiteral("BSYY")).toString();
    if (field == QLatin1String("SL") || field == QLatin1String("DJ") || field == QLatin1String("JE"))
        recalcTotals();
}

void LossOverageService::recalcTotals()
{
    if (!isOpen())
        return;
    const db::Dataset &l = *lines();
    double sl = 0, je = 0;
    for (int r = 0; r < l.rowCount(); ++r) {
        sl += l.value(r, QStringLiteral("SL")).toDouble();
        je += l.value(r, QStringLiteral("JE")).toDouble();
    }
    // Only the sums of an overage pass through money(); a loss puts them into the header as added
    // up.
    if (!m_loss) {
        sl = money(QStringLiteral("总数量"), sl);
        je = money(QStringLiteral("总金额"), je);
    }
    put(header(), 0, QStringLiteral("ZSL"), sl);
    put(header(), 0, QStringLiteral("ZJE"), je);
}

// The three placeholders are bound in order: the text itself for the code, then the same pattern
// for name and initials. A change to the where clause has to keep that order.
QStringList LossOverageService::matchingReasons(const QString &text)
{
    QStringList out;
    db::Connection &c = connection();
    const db::Dialect &d = c.dialect();
    const QString pattern = db::Dialect::containsPattern(text);
    db::Rows r = c.query(QStringLiteral("select MC from BM_BSYY where BM=? or %1 or %2 order by BM")
                             .arg(d.likeClause(QStringLiteral("MC")), d.likeClause(QStringLiteral("JP"))),
                         {text, pattern, pattern});
    while (r.next())
        out << r.text(QStringLiteral("MC"));
    return out;
}

void LossOverageService::fillNewHeader(int row)
{
    fillDepartment(*this, row);
    fillHandler(*this, row);
}

int LossOverageService::appendLine()
{
    const int r = business::StockDocumentService::appendLine();
    fillNewLine(r);
    return r;
}

void LossOverageService::fillNewLine(int row)
{
    if (m_loss && !lastReason.isEmpty())
        lines()->setValue(row, QStringLiteral("BSYY"), lastReason);
}

std::optional<business::Refusal> LossOverageService::checkHeader()
{
    return requireFields(header(), {{"BMBM", "部门"}, {"JBRBM", "经办人"}});
}

// The base class checks run first and their refusal wins. The refusal made here carries field and
// row, so it names the first negative line.
std::optional<business::Refusal> LossOverageService::checkLines()
{
    if (auto r = business::StockDocumentService::checkLines())
        return r;
    // A negative quantity would turn a loss into an overage past its right.
    const db::Dataset &l = *lines();
    for (int r = 0; r < l.rowCount(); ++r)
        if (l.value(r, QStringLiteral("SL")).toDouble() < 0)
            return business::Refusal{texts::quantityAboveZero(), QStringLiteral("SL"), r};
    return std::nullopt;
}

} // namespace stock

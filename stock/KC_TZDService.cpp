/*
 * Turns the value left on empty stock rows into bill lines and, on audit, into stock steps that
 * move value alone. listResiduals() fills the lines and the header total from KC_KCDTB,
 * checkLines() refuses an empty list, and stockSteps() builds the postings from the stored bill.
 * Stock may move between listing and audit, so each audit step carries a test of the stock row
 * against the listed value.
 */
#include "KC_TZDService.h"

#include "StockBills.h"
#include "platform/db/Dataset.h"

#include <cmath>

namespace stock {

const business::DocumentKindInfo &costAdjustmentDef()
{
    return *business::documentKindInfo(QStringLiteral("TFormKC_TZD"));
}

namespace texts {
QString noAdjustmentLines() { return QStringLiteral("还没有填商品明细呢！"); }
QString residualChanged()
{
    return QStringLiteral("当前行商品的库存数量或库存金额已发生变化，请重新选择部门生成明细！");
}
} // namespace texts

CostAdjustmentService::CostAdjustmentService(business::DocumentSession &session)
    : business::DocumentService(costAdjustmentDef(), session)
{
}

void CostAdjustmentService::listResiduals()
{
    db::Dataset &l = *lines();
    db::Connection &c = connection();
    db::Dataset::Bulk bulk(l);
    // Backwards, so that a removal does not shift the rows still to be removed.
    for (int r = l.rowCount() - 1; r >= 0; --r)
        l.removeRow(r);
    db::Rows rows = c.query(QStringLiteral("select S.BM,S.TM,S.MC,S.SX01,S.SX02,S.SX03,S.SX04,S.JLDW,K.KCJE "
                                           "from KC_KCDTB K join BM_SP S on S.BM=K.SPBM "
                                           "where K.BMBM=? and K.KCSL=0 and K.KCJE<>0 order by S.LB,S.BM"),
                            {stockDept()});
    // In the order of the query's first eight columns; KCJE follows as column 8, so a change to
    // the select list must be made here too.
    static const char *copied[] = {"SPBM", "SPTM", "SPMC", "SX01", "SX02", "SX03", "SX04", "JLDW"};
    double sum = 0;
    while (rows.next()) {
        const int r = l.appendRow();
        l.setValue(r, "ID", number());
        l.setValue(r, "XH", r + 1);
        for (int i = 0; i < 8; ++i)
            l.setValue(r, QString::fromLatin1(copied[i]), rows.value(i));
        const double je = rows.value(8).toDouble();
        l.setValue(r, "JE", je);
        sum += je;
    }
    if (l.rowCount() > 0)
        setSummary(l.value(0, "SPMC").toString());
    // Written for an empty list too, which sets the total to 0.
    put(header(), 0, QStringLiteral("ZJE"), money(QStringLiteral("总金额"), sum));
}

void CostAdjustmentService::fillNewHeader(int row)
{
    fillDepartment(*this, row);
    fillHandler(*this, row);
}

std::optional<business::Refusal> CostAdjustmentService::checkHeader()
{
    return requireFields(header(), {{"BMBM", "部门"}, {"JBRBM", "经办人"}});
}

std::optional<business::Refusal> CostAdjustmentService::checkLines()
{
    // Saved as listed: no renumbering, no summary of its own.
    if (lines()->rowCount() == 0)
        return business::Refusal{texts::noAdjustmentLines(), QStringLiteral("SPBM")};
    return std::nullopt;
}

std::vector<business::StockStep> CostAdjustmentService::stockSteps(const business::StoredBill &bill, bool audit)
{
    // The unaudit builds the same steps but without the test of the stock row.
    std::vector<business::StockStep> steps =
        lineSteps(bill, stockDept(bill), business::StockSide::Outbound, QStringLiteral("JE"));
    // With a listed value of 12.34 the stock row must still hold 12.34 to within 0.00005: 12.34003
    // passes, 12.35 refuses the audit.
    for (business::StockStep &s : steps) {
        s.valueOnly = true;
        s.testNegative = false;
        s.quantity = 0;
        // Cleared only while the row still holds exactly the listed residual:
        // a row sold or received since would keep a wrong value.
        if (audit)
            s.expect = [je = s.value](const business::StockRow &row) {
                // Both sides hold the column's four places.
                return std::abs(row.KCSL) < 5e-5 && std::abs(row.KCJE - je) < 5e-5 ? QString() : texts::residualChanged();
            };
    }
    return steps;
}

} // namespace stock

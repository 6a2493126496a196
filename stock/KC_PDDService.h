// The stocktake (盘点单): per goods item the book quantity, the count and
// the difference with its value; the audit adds the differences to the
// department's stock. Lines come from the preparation sheet (way one: only
// goods whose count differs) or from the stock rows (way two: every row,
// unselected until a count is typed). Only selected lines (FLAG 'T') are
// audited, printed and exported; only the audit drops the others.
#pragma once

#include "business/DocumentGoods.h"
#include "business/DocumentService.h"

namespace stock {

const business::DocumentKindInfo &stocktakeDef();

namespace texts {
QString noStocktakeLines();   // "还没有填写盘点商品明细呢！"
QString allCountsEqual();     // "盘点准备表中所有商品的实盘数量与帐面数量相同，恭喜你，盘点顺利完成！"
QString confirmRegenerate();  // "您确信要重新生成该盘点单明细吗?"
QString saveFirst();          // "该先保存盘点单！"
QString companyDataMissing(); // "请先在[系统维护->帐套选项->常规]中设置本单位的全称、简称、地址及电话！"
// The audit's refusal of a line whose book quantity moved since.
QString bookChanged(const QString &currentQuantity);
} // namespace texts

// Way two's filters.
struct StockRowFilter {
    QString category = QStringLiteral("%");
    bool withNegative = false; // 含负库存商品: rows of any quantity
    QString location;          // 货位编号 prefix
};

class StocktakeService : public business::DocumentService {
public:
    explicit StocktakeService(business::DocumentSession &session);

    // [审核通过]时先验证[帐面数量]是否变化
    bool verifyBook = true;

    business::GoodsSearch goodsSearch(const QString &text, business::GoodsEntry mode);
    // A goods item entered by hand: selected, the stock row's quantity as
    // book and count (empty without a row), its value and cost.
    void fillLine(int row, const db::Dataset &goods, int goodsRow);
    // A new line at the end: NB its position, XH one above the greatest.
    int appendLine() override;
    void lineChanged(int row, const QString &field);
    // The selected lines' SL and JE.
    std::pair<double, double> selectedTotals() const;
    // 全选 / 全撤.
    void selectAll(bool on);
    void clearLines();

    // Way one from the department's sheet: the counts of each goods item
    // added up (first sheet row's order), a line where the sum differs from
    // the book. The number of lines made.
    int generateFromSheet();
    // Way two: one unselected line per stock row.
    int generateFromStock(const StockRowFilter &filter);

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    std::optional<business::Refusal> checkLines() override;
    std::vector<business::StockStep> stockSteps(const business::StoredBill &bill, bool audit) override;
    bool postLeavesBillRows() const override { return true; }
};

// The missed goods (漏盘商品): stock rows of the department (any quantity)
// whose goods are not on the sheet (mode 1) or not in the saved stocktake
// (mode 0), by location prefix and category; by category, then code.
void ListMissedGoods(db::Connection &c, db::Dataset &into, int mode, const QString &stockDept,
                     const QString &stocktake, const QString &location, const QString &category,
                     bool columnsOnly = false);

} // namespace stock

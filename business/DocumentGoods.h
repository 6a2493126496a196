// Goods entered into a stock or purchase document: found among the enabled
// goods by an exact code (picked from a picker) or, for text typed into the
// goods-code cell or the barcode field, by barcode or code equal to it or
// pinyin initials containing it; ordered by category and code. Documents
// that take goods out of a department see only goods with stock there
// unless negative stock is allowed.
#pragma once

#include <QString>

namespace db {
class Connection;
class Dataset;
}

namespace business {

enum class GoodsEntry { Picked, Typed, Scanned };

// Whether and how the stock department's row is joined.
enum class GoodsStock {
    None,     // no stock columns
    Joined,   // every goods item, with its row's quantity and cost (0 without one)
    Positive, // only goods whose row in the department holds a quantity above 0
};

struct GoodsSearch {
    QString text;
    GoodsEntry mode = GoodsEntry::Typed;
    QString stockDept;
    GoodsStock stock = GoodsStock::None;
};

// Loads the matches: every BM_SP column, plus KC_KCSL and KC_CBJJ of the
// stock row when the stock is joined. An empty text finds nothing.
void LoadDocumentGoods(db::Connection &c, const GoodsSearch &s, db::Dataset &into);

// What to say when a search found nothing: "无符合条件的商品！", or, when
// the goods exist but the stock department holds none of them, that cause:
// "[铅笔]在部门[总店]中没有库存！".
QString NoGoodsText(db::Connection &c, const GoodsSearch &s);
// "[铅笔]在部门[总店]中没有库存！" for goods found but not in stock there
// (the department named by its name, its code when it has none).
QString NotInStockText(db::Connection &c, const QString &goodsName, const QString &dept);

} // namespace business

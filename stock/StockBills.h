// What the stock documents (loss, overage, pack split, price adjustment,
// transfer, stocktake, cost adjustment) share of their rules: the header's
// department and handler, the required fields in order, the goods columns a
// line copies, and money rounding.
#pragma once

#include "business/DocumentService.h"

#include <initializer_list>
#include <optional>
#include <utility>

namespace stock {

namespace texts {
QString noGoods();                             // "无符合条件的商品！" (with the purchase documents)
QString fillFirst(const QString &caption);     // "请先填写[" caption "]！"
} // namespace texts

// Two places, half away from zero; a value too long for its field is
// reported with the caption and becomes 0.
double money(const QString &caption, double v);
// n places, the same way.
double roundTo(int decimals, const QString &caption, double v);

QString deptName(db::Connection &c, const QString &code);
QString staffName(db::Connection &c, const QString &code);

// A new header's department (the operator's) with its name, then the
// handler (the operator) with his name; the columns by their prefix
// ("BMBM"/"BMMC", "DCBMBM"/"DCBMMC").
void fillDepartment(business::DocumentService &s, int row, const QString &codeColumn = QStringLiteral("BMBM"),
                    const QString &nameColumn = QStringLiteral("BMMC"));
void fillHandler(business::DocumentService &s, int row);

// The first empty field of the list (column, caption) in order.
std::optional<business::Refusal> requireFields(const db::Dataset &header,
                                               std::initializer_list<std::pair<const char *, const char *>> fields);

// The goods row onto a line: SPBM, SPTM, SPMC, SX01-SX04, JLDW (and HWBH
// where the line has it).
void copyGoods(db::Dataset &lines, int row, const db::Dataset &goods, int goodsRow);
// A new line at the end numbered by position (XH) for the bill.
int appendLine(business::DocumentService &s);

// " and <column> like '<code>%'" for a code prefix (departments and
// categories below one), bound; nothing for "%" or an empty code.
QString prefixCondition(db::Connection &c, const QString &column, const QString &code, QVariantList &params);

// Sets the value unless it is there already, so an unchanged bill stays unchanged.
void put(db::Dataset &ds, int row, const QString &column, const QVariant &v);

} // namespace stock

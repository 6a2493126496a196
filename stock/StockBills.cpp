/*
 * Holds the small rules that stock bills apply to their header and lines: default department and
 * handler, required fields, copying goods, and rounding. The functions keep no state and work on
 * the service, dataset or connection they are given. New headers are filled with plain setValue,
 * whereas copyGoods goes through put, which skips values already there.
 */
#include "StockBills.h"

#include "core/NumberEntry.h"
#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"

namespace stock {

namespace texts {
QString fillFirst(const QString &caption) { return QStringLiteral("请先填写[") + caption + QStringLiteral("]！"); }
} // namespace texts

double money(const QString &caption, double v)
{
    return core::roundDigits(2, caption, v, true, false);
}

double roundTo(int decimals, const QString &caption, double v)
{
    return core::roundDigits(decimals, caption, v, true, false);
}

QString deptName(db::Connection &c, const QString &code)
{
    // An empty code gives an empty name without a query.
    return code.isEmpty() ? QString() : c.scalar(QStringLiteral("select MC from BM_BM where BM=?"), {code}).toString();
}

QString staffName(db::Connection &c, const QString &code)
{
    return code.isEmpty() ? QString() : c.scalar(QStringLiteral("select MC from BM_YG where BM=?"), {code}).toString();
}

void fillDepartment(business::DocumentService &s, int row, const QString &codeColumn, const QString &nameColumn)
{
    const QString dept = s.session().login.OperatorDept;
    // The header row must already exist. An operator without a department leaves both columns
    // empty.
    s.header().setValue(row, codeColumn, dept);
    s.header().setValue(row, nameColumn, deptName(s.connection(), dept));
}

void fillHandler(business::DocumentService &s, int row)
{
    const QString code = s.session().login.OperatorCode;
    s.header().setValue(row, QStringLiteral("JBRBM"), code);
    s.header().setValue(row, QStringLiteral("JBRMC"), staffName(s.connection(), code));
}

std::optional<business::Refusal> requireFields(const db::Dataset &header,
                                               std::initializer_list<std::pair<const char *, const char *>> fields)
{
    // Stops at the first gap, so the order of the list decides what is reported. Blanks count as
    // empty: with BMBM holding two spaces, BMBM is refused and later fields are not looked at. A
    // header without rows fails on the first entry.
    for (const auto &[column, caption] : fields)
        if (header.rowCount() == 0 || header.value(0, QString::fromLatin1(column)).toString().trimmed().isEmpty())
            return business::Refusal{texts::fillFirst(QString::fromUtf8(caption)), QString::fromLatin1(column)};
    return std::nullopt;
}

void copyGoods(db::Dataset &lines, int row, const db::Dataset &goods, int goodsRow)
{
    // SPBM and SPMC are written unconditionally, so each line dataset needs both; SPTM is
    // optional.
    put(lines, row, QStringLiteral("SPBM"), goods.value(goodsRow, QStringLiteral("BM")));
    if (lines.columnIndex(QStringLiteral("SPTM")) >= 0)
        put(lines, row, QStringLiteral("SPTM"), goods.value(goodsRow, QStringLiteral("TM")));
    put(lines, row, QStringLiteral("SPMC"), goods.value(goodsRow, QStringLiteral("MC")));
    // These columns have the same name on both sides and are copied only where both datasets have
    // them.
    for (const char *c : {"SX01", "SX02", "SX03", "SX04", "JLDW", "HWBH"}) {
        const QString column = QString::fromLatin1(c);
        if (lines.columnIndex(column) >= 0 && goods.columnIndex(column) >= 0)
            put(lines, row, column, goods.value(goodsRow, column));
    }
}

int appendLine(business::DocumentService &s)
{
    return s.appendLine();
}

QString prefixCondition(db::Connection &c, const QString &column, const QString &code, QVariantList &params)
{
    if (code.isEmpty() || code == QLatin1String("%"))
        return {};
    // Escaping comes before the wildcard is added, so a "%" or "_" inside the code matches
    // literally. Code "01" binds "01%". The value goes to the end of `params`, so the condition
    // has to be placed in the SQL in the same order.
    params << db::Dialect::escapeLike(code) + QLatin1Char('%');
    return QStringLiteral(" and ") + c.dialect().likeClause(column);
}

void put(db::Dataset &ds, int row, const QString &column, const QVariant &v)
{
    const QVariant old = ds.value(row, column);
    // A change between null and a value counts on its own: null to 0 is written whatever sameValue
    // says about the pair.
    if (old.isNull() != v.isNull() || !db::sameValue(old, v))
        ds.setValue(row, column, v);
}

} // namespace stock

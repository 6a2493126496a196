/*
 * Turns a template's variable name and a line row into the text to print. value() parses each name
 * once into a kind and dispatches on it. Header fields come from the header's first row, while
 * goods data first reduces the lines to a list of distinct codes and then reads the database for
 * that whole list. What is read from the database is kept for the object's life, so a value
 * already printed does not change if the table does. The header and line sources are held by
 * reference and must outlive the object.
 */
#include "PrintVariables.h"

#include "DMForm.h"
#include "LineMaths.h"
#include "platform/text/Decimal.h"

#include <QDateTime>
#include <cmath>

namespace core {

namespace {

QString text(const QVariant &v)
{
    return report::displayText(v);
}

// Text that is no number, and a null, count as 0, so the sums below need no null checks.
double number(const QVariant &v)
{
    // Quantities mostly arrive as doubles already; skip the general conversion.
    return v.typeId() == QMetaType::Double ? *static_cast<const double *>(v.constData()) : v.toDouble();
}

// The rounding comes before the zero test, so 0.004 also prints as nothing, while 12.5 prints as
// "12.50".
QString moneyText(double v)
{
    // A zero amount prints as nothing, as the number formatter does unforced.
    const double r = text::roundHalfAway(v, 2);
    return r == 0 ? QString() : QString::number(r, 'f', 2);
}

} // namespace

// Below 1e15 a whole double is exact and fits qint64, so the cast loses nothing; NaN and infinity
// fail the first test and take the general path.
QString variableNumber(double v)
{
    // Whole numbers (most pack counts) need no rounding nor shortest-digit search.
    if (std::abs(v) < 1e15 && v == std::trunc(v))
        return QString::number(qint64(v));
    // Eight decimals are enough to drop the noise of a sum: 0.1 + 0.2 is held as
    // 0.30000000000000004 and becomes 0.3.
    return report::displayText(text::roundHalfAway(v, 8));
}

PrintVariables::PrintVariables(TFormDM &dm, const report::DataSource &header, const report::DataSource &lines,
                               double amount, QString extra)
    : m_dm(dm), m_header(header), m_lines(lines), m_amount(amount), m_extra(std::move(extra))
{
    // Column positions are looked up once because value() runs for line after line. A column the
    // lines lack leaves a negative index, which each user of these members tests before reading.
    m_lineSPBM = lines.fieldIndex(QStringLiteral("SPBM"));
    m_lineSL = lines.fieldIndex(QStringLiteral("SL"));
    m_lineSPMC = lines.fieldIndex(QStringLiteral("SPMC"));
    m_lineSX01 = lines.fieldIndex(QStringLiteral("SX01"));
    m_lineJLDW = lines.fieldIndex(QStringLiteral("JLDW"));
    m_partner = headerValue(QStringLiteral("DWBM")).toString();
}

// Row -1, a row past the end and an absent column all give an empty variant, so callers can pass
// on whatever row and index they hold.
QVariant PrintVariables::lineAt(int row, int field) const
{
    return field < 0 || row < 0 || row >= m_lines.rowCount() ? QVariant() : m_lines.value(row, field);
}

// Lines with codes A, B, A give m_goodsCodes [A, B] and m_rowGoods [0, 1, 0]. Every per-goods
// vector is indexed by that place, not by the line row, so the order of m_goodsCodes must not
// change once it is filled.
void PrintVariables::readLineGoods()
{
    if (m_lineGoodsRead)
        return;
    // Set before the column check, so lines without goods codes are not examined again; m_rowGoods
    // then stays empty and goodsOf() answers -1.
    m_lineGoodsRead = true;
    if (m_lineSPBM < 0)
        return;
    const int n = m_lines.rowCount();
    m_rowGoods.resize(n);
    QHash<QString, int> place;
    place.reserve(n);
    for (int r = 0; r < n; ++r) {
        const QString code = m_lines.value(r, m_lineSPBM).toString();
        auto it = place.constFind(code);
        if (it == place.cend()) {
            // The size is taken before the code is appended, so it is the index the code is about
            // to get.
            it = place.insert(code, int(m_goodsCodes.size()));
            m_goodsCodes << code;
        }
        m_rowGoods[r] = *it;
    }
}

int PrintVariables::goodsOf(int row)
{
    readLineGoods();
    return row >= 0 && row < int(m_rowGoods.size()) ? m_rowGoods[row] : -1;
}

report::VariableFn PrintVariables::function()
{
    return [this](const QString &name, int row) { return value(name, row); };
}

// Only the first header row counts; a missing field or an empty header gives an empty variant.
QVariant PrintVariables::headerValue(const QString &field) const
{
    const int f = m_header.fieldIndex(field);
    return f < 0 || m_header.rowCount() == 0 ? QVariant() : m_header.value(0, f);
}

QVariant PrintVariables::lineValue(int row, const QString &field) const
{
    const int f = m_lines.fieldIndex(field);
    return f < 0 || row < 0 || row >= m_lines.rowCount() ? QVariant() : m_lines.value(row, f);
}

// The reference points into a QHash, where a later insert can move the entries, so a caller must
// take what it needs before asking for another row.
const QSqlRecord &PrintVariables::keyedRow(const QString &table, const QString &key)
{
    // The separator keeps table and key apart, so two different pairs cannot join into the same
    // cache key.
    const QString cacheKey = table + QLatin1Char('\x1f') + key;
    auto it = m_rows.find(cacheKey);
    if (it != m_rows.end())
        return *it;
    QSqlRecord rec;
    // The table name is one of ours, never template text.
    db::Rows r = table == QLatin1String("GG_XTBL") ? m_dm.MainConnection.query(QStringLiteral("select * from GG_XTBL"))
                                                   : m_dm.MainConnection.query(QStringLiteral("select * from %1 where BM=?").arg(table), {key});
    if (r.next())
        rec = r.query().record();
    // A key without a row is stored as an empty record, so a missing partner or department is
    // queried once, not once per line.
    return *m_rows.insert(cacheKey, rec);
}

// The cache key alone identifies the result and the parameters are not part of it. This holds
// because the callers pass m_partner, which is set only in the constructor; a query with a varying
// parameter needs that parameter in its key.
QString PrintVariables::scalarOnce(const QString &cacheKey, const QString &sql, const QVariantList &params)
{
    auto it = m_scalars.find(cacheKey);
    if (it == m_scalars.end())
        it = m_scalars.insert(cacheKey, text(m_dm.MainConnection.scalar(sql, params)));
    return *it;
}

const std::vector<QVariant> &PrintVariables::goodsColumn(const QString &field)
{
    // The upper-case key lets differently cased spellings of a column share one entry. MJSL and
    // HWBH are filled by the common lookup query, so they are then found in the map without a
    // query of their own.
    const QString key = field.toUpper();
    if (key == QLatin1String("MJSL") || key == QLatin1String("HWBH"))
        readLineLookups();
    auto it = m_goods.find(key);
    if (it != m_goods.end())
        return it->second;
    // The entry is made before the checks below, so a name that is no column keeps an empty vector
    // and is not tried again. A std::map leaves its entries in place on insert, which the pointer
    // kept in Name::goods relies on.
    it = m_goods.emplace(key, std::vector<QVariant>()).first;
    db::Connection &c = m_dm.MainConnection;
    if (m_goodsColumns.isEmpty())
        m_goodsColumns = c.columnNames(QStringLiteral("BM_SP"));
    QString column;
    for (const QString &name : std::as_const(m_goodsColumns))
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            column = name;
    readLineGoods();
    // Only a real column of the table reaches the statement, quoted.
    if (column.isEmpty() || m_goodsCodes.isEmpty())
        return it->second;
    std::vector<QVariant> &values = it->second;
    values.resize(m_goodsCodes.size());
    // PostgreSQL folds unquoted names to lower case but takes quoted ones literally, hence the
    // lower-casing there; elsewhere the name keeps the spelling the table reports.
    const QString quoted = QLatin1Char('"') + (c.kind() == db::Kind::PostgreSQL ? column.toLower() : column) + QLatin1Char('"');
    db::Rows r = c.query(QStringLiteral("select L.pos,S.%1 from %2 join BM_SP S on S.BM=L.value")
                             .arg(quoted, c.dialect().textList(QStringLiteral("L"))),
                         {c.dialect().textListParam(m_goodsCodes)});
    while (r.next()) {
        // L.pos is used as the zero-based place in m_goodsCodes. Codes not found in BM_SP return
        // no row and keep their empty variant.
        const qsizetype at = r.value(0).toLongLong();
        if (at >= 0 && at < qsizetype(values.size()))
            values[at] = r.value(1);
    }
    return values;
}

// The per-line lookups most formats use, read for every line's goods in one
// statement: units per pack, shelf number, stock in the header's
// department and the customer's own goods code.
void PrintVariables::readLineLookups()
{
    if (m_lineLookupsRead)
        return;
    m_lineLookupsRead = true;
    readLineGoods();
    const size_t n = size_t(m_goodsCodes.size());
    // Both entries are filled even when there are no goods, so goodsColumn() finds them and does
    // not query. Creating the second does not disturb the reference to the first.
    std::vector<QVariant> &packs = m_goods[QStringLiteral("MJSL")];
    std::vector<QVariant> &shelves = m_goods[QStringLiteral("HWBH")];
    packs.assign(n, QVariant());
    shelves.assign(n, QVariant());
    m_packs.assign(n, 0.0);
    m_stock.assign(n, QString());
    m_customerCodes.assign(n, QString());
    if (n == 0)
        return;
    const QString dept = headerValue(QStringLiteral("BMBM")).toString();
    // The left joins keep goods that have no stock row or no customer code; those texts stay
    // empty. The bound values follow the order of the placeholders: the code list, then the
    // department, then the partner.
    db::Connection &c = m_dm.MainConnection;
    // The codes are bound as one list; each row names its place in it.
    db::Rows r = c.query(QStringLiteral("select L.pos,S.MJSL,S.HWBH,K.KCSL,C.KHSPBM from %1 join BM_SP S on S.BM=L.value "
                                        "left join KC_KCDTB K on K.BMBM=? and K.SPBM=S.BM "
                                        "left join SP_KHSPBM C on C.KHBM=? and C.SPBM=S.BM")
                             .arg(c.dialect().textList(QStringLiteral("L"))),
                         {c.dialect().textListParam(m_goodsCodes), dept, m_partner});
    while (r.next()) {
        const qsizetype at = r.value(0).toLongLong();
        if (at < 0 || at >= qsizetype(n))
            continue;
        packs[at] = r.value(1);
        // Goods without a pack size get 0 here, and split() hands that 0 to SplitPackQty.
        m_packs[at] = number(packs[at]);
        shelves[at] = r.value(2);
        const QVariant stock = r.value(3), own = r.value(4);
        if (!stock.isNull())
            m_stock[at] = text(stock);
        if (!own.isNull())
            m_customerCodes[at] = text(own);
    }
}

QString PrintVariables::goodsText(const std::vector<QVariant> &values, int goods)
{
    // The size check also covers the empty vector that goodsColumn() returns for an unknown
    // column.
    return goods >= 0 && goods < int(values.size()) ? text(values[size_t(goods)]) : QString();
}

QString PrintVariables::lineLookup(const std::vector<QString> PrintVariables::*values, int row)
{
    readLineLookups();
    const int g = goodsOf(row);
    const std::vector<QString> &v = this->*values;
    return g >= 0 && g < int(v.size()) ? v[size_t(g)] : QString();
}

// TABLE."FIELD": the field is looked up among the columns of the row read,
// so template text never becomes part of a statement.
QString PrintVariables::fieldReference(const QString &table, const QString &field, int row)
{
    // BM_DCBM and BM_DRBM are aliases, not tables: both read BM_BM, keyed by the header's DCBMBM
    // or DRBMBM. They share its cached rows, so a department that appears in two roles is read
    // once.
    const QSqlRecord *rec = nullptr;
    if (table == QLatin1String("BM_WLDW"))
        rec = &keyedRow(table, headerValue(QStringLiteral("DWBM")).toString());
    else if (table == QLatin1String("BM_BM"))
        rec = &keyedRow(QStringLiteral("BM_BM"), headerValue(QStringLiteral("BMBM")).toString());
    else if (table == QLatin1String("BM_DCBM"))
        rec = &keyedRow(QStringLiteral("BM_BM"), headerValue(QStringLiteral("DCBMBM")).toString());
    else if (table == QLatin1String("BM_DRBM"))
        rec = &keyedRow(QStringLiteral("BM_BM"), headerValue(QStringLiteral("DRBMBM")).toString());
    else if (table == QLatin1String("BM_SP"))
        return goodsText(goodsColumn(field), goodsOf(row));
    else if (table == QLatin1String("GG_XTBL"))
        rec = &keyedRow(table, QString());
    if (!rec)
        return {};
    const int i = rec->indexOf(field);
    return i < 0 ? QString() : text(rec->value(i));
}

PrintVariables::Name PrintVariables::parse(const QString &rawName) const
{
    Name n;
    const QString name = rawName.trimmed().toUpper();
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        // The table part is compared in upper case, but the field is cut from the name as written.
        // Its first and last characters are dropped as the quotes: BM_SP."MC" gives table BM_SP
        // and field MC.
        n.table = name.left(dot);
        const QString quoted = rawName.trimmed().mid(dot + 1);
        n.field = quoted.size() >= 2 ? quoted.mid(1, quoted.size() - 2) : QString();
        static const QStringList ours{QStringLiteral("BM_WLDW"), QStringLiteral("BM_BM"), QStringLiteral("BM_DCBM"),
                                      QStringLiteral("BM_DRBM"), QStringLiteral("BM_SP"), QStringLiteral("GG_XTBL")};
        n.var = n.table == QLatin1String("SQL_ZB") ? Var::Header : ours.contains(n.table) ? Var::Reference : Var::Unknown;
        return n;
    }
    static const QHash<QString, Var> plain{
        {QStringLiteral("TITLE"), Var::Title},         {QStringLiteral("DXJE"), Var::Dxje},
        {QStringLiteral("DX"), Var::Dx},               {QStringLiteral("JQH"), Var::Jqh},
        {QStringLiteral("NOW"), Var::Now},             {QStringLiteral("CZYBM"), Var::Czybm},
        {QStringLiteral("RECORDCOUNT"), Var::RecordCount}, {QStringLiteral("PMGG"), Var::Pmgg},
        {QStringLiteral("ZK_ADD_TJ"), Var::ZkAddTj},   {QStringLiteral("QZ_ALL"), Var::QzAll},
        {QStringLiteral("QZ_PRIOR"), Var::QzPrior},    {QStringLiteral("CZ_ALL"), Var::CzAll},
        {QStringLiteral("CZ_PRIOR"), Var::CzPrior},    {QStringLiteral("HYKH"), Var::Hykh},
        {QStringLiteral("DWLB"), Var::Dwlb},           {QStringLiteral("HYJB"), Var::Hyjb},
        {QStringLiteral("KCSL"), Var::Kcsl},           {QStringLiteral("KHSPBM"), Var::Khspbm},
        {QStringLiteral("BZSL_JS"), Var::BzslJs},      {QStringLiteral("BZSL_SS"), Var::BzslSs},
        {QStringLiteral("BZSL_DW"), Var::BzslDw},      {QStringLiteral("BZSLHJ"), Var::Bzslhj},
    };
    n.var = plain.value(name, Var::Unknown);
    return n;
}

std::optional<QString> PrintVariables::value(const QString &rawName, int row)
{
    // An empty optional means the name is not handled here; a known name without data gives an
    // empty string instead. Unknown names are cached too.
    auto cached = m_names.find(rawName);
    if (cached == m_names.end())
        cached = m_names.insert(rawName, parse(rawName));
    // A reference, not a copy, because the BM_SP branch stores its column pointer in the cached
    // entry for the following lines.
    Name &n = *cached;
    const QString &partner = m_partner;
    const auto split = [&](int r) {
        readLineLookups();
        const int g = goodsOf(r);
        // A row without goods, or lines without an SL column, count as quantity 0, so the totals
        // can run over every row.
        const double qty = g >= 0 && m_lineSL >= 0 ? number(m_lines.value(r, m_lineSL)) : 0.0;
        return SplitPackQty(qty, g >= 0 ? m_packs[size_t(g)] : 0.0);
    };
    const auto balance = [&](bool debt) {
        return keyedRow(QStringLiteral("BM_WLDW"), partner).value(debt ? QStringLiteral("WLYE") : QStringLiteral("CARD_YE"));
    };
    switch (n.var) {
    case Var::Unknown:
        return std::nullopt;
    case Var::Header:
        return text(headerValue(n.field));
    case Var::Reference:
        if (n.table == QLatin1String("BM_SP")) {
            // The column's values stay put once read; later lines skip the name lookups.
            if (!n.goods)
                n.goods = &goodsColumn(n.field);
            return goodsText(*n.goods, goodsOf(row));
        }
        return fieldReference(n.table, n.field, row);
    case Var::Title:
        return m_dm.Options.CompanyShortName + m_extra;
    case Var::Dxje:
        // For a zero amount moneyText() is empty and the text ends at the currency sign.
        return QStringLiteral("合计：") + AmountInWords(m_amount) + QStringLiteral(" ￥") + moneyText(m_amount);
    case Var::Dx:
        return AmountInWords(m_amount);
    case Var::Jqh:
        return m_dm.Host.MachineName;
    case Var::Now:
        // Read afresh on each call, so two places in one print can show different seconds.
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Var::Czybm:
        return m_dm.Login.OperatorCode;
    case Var::RecordCount:
        return QString::number(m_lines.rowCount());
    case Var::Pmgg:
        return text(lineAt(row, m_lineSPMC)) + text(lineAt(row, m_lineSX01));
    case Var::ZkAddTj:
        return variableNumber(number(headerValue(QStringLiteral("ZZK"))) + number(headerValue(QStringLiteral("TJE"))));
    case Var::QzAll:
        return text(balance(true));
    case Var::CzAll:
        return text(balance(false));
    case Var::QzPrior:
        // A balance of 500 with WJS 120 prints 380. A partner without a row counts as balance 0,
        // so the same header prints -120.
        return variableNumber(number(balance(true)) - number(headerValue(QStringLiteral("WJS"))));
    case Var::CzPrior:
        return variableNumber(number(balance(false)) - number(headerValue(QStringLiteral("HJ"))));
    case Var::Hykh:
        return scalarOnce(QStringLiteral("HYKH"), QStringLiteral("select CARD from HY_CARD where KHBM=?"), {partner});
    case Var::Dwlb:
        return scalarOnce(QStringLiteral("DWLB"), QStringLiteral("select L.MC from BM_WLDW W,BM_DWLB L where W.LB=L.BM and W.BM=?"), {partner});
    case Var::Hyjb:
        return scalarOnce(QStringLiteral("HYJB"), QStringLiteral("select J.MC from BM_WLDW W,BM_HYJB J where W.HYJB=J.BM and W.BM=?"), {partner});
    case Var::Kcsl:
        return lineLookup(&PrintVariables::m_stock, row);
    case Var::Khspbm:
        return lineLookup(&PrintVariables::m_customerCodes, row);
    case Var::BzslJs:
        return variableNumber(split(row).packs);
    case Var::BzslSs:
        return variableNumber(split(row).loose);
    case Var::BzslDw: {
        // With 2 packs, 3 loose and the unit 瓶 the result is "2件3瓶"; both numbers are printed even
        // when one is 0.
        const PackSplit s = split(row);
        QString out = variableNumber(s.packs);
        out.reserve(out.size() + 16);
        out += QStringLiteral("件");
        out += variableNumber(s.loose);
        out += text(lineAt(row, m_lineJLDW));
        return out;
    }
    case Var::Bzslhj: {
        // Each line is split on its own and the parts are added, since pack sizes differ between
        // goods. Lines of 2 packs and 5 loose, and 1 pack and 7 loose, total 3 packs and 12 loose;
        // the loose units are not gathered into further packs.
        double packs = 0, loose = 0;
        for (int r = 0; r < m_lines.rowCount(); ++r) {
            const PackSplit s = split(r);
            packs += s.packs;
            loose += s.loose;
        }
        return QStringLiteral("整件数合计:") + variableNumber(packs) + QStringLiteral("  散装数合计:") + variableNumber(loose);
    }
    }
    return std::nullopt;
}

} // namespace core

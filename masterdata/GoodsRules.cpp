/*
 * Keeps a goods row consistent while it is edited, by listening to the goods dataset and writing
 * the columns that depend on the one changed. A change reaches changed, which finds the column's
 * role in a cached layout and derives initials, barcode or ISBN, or the other half of a price and
 * discount pair. Those writes raise the same signal, so m_guard and m_filling stop a derived value
 * from deriving again. Typed input goes first through typeValue or typeSellingValue, which may
 * refuse it or store a value themselves. Finally save checks for stale prices, writes in one
 * transaction and renumbers new rows whose code is taken.
 */
#include "GoodsRules.h"

#include "GoodsList.h"
#include "platform/ui/CellEditors.h"
#include "core/BLL_1.h"
#include "core/WindowRegistry.h"
#include "platform/ini/IniFile.h"
#include "core/DMForm.h"
#include "core/LineMaths.h"
#include "core/NumberEntry.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

namespace masterdata {

namespace {

// The order matters: the index is the kind stored in ColumnRole and Columns. Index 0 is the
// purchase price, which is rounded by its own rules, and loops that start at 1 cover just the
// selling kinds.
const PriceKind kKinds[4] = {{"ZK_JH", "JHJ", "进货价", "进货折扣"},
                             {"ZK_PF", "PFJ", "批发价", "批发折扣"},
                             {"ZK_LS", "LSJ", "零售价", "零售折扣"},
                             {"ZK_HY", "HYJ", "会员价", "会员折扣"}};

// Runs parallel to m_remembered: entry i there holds the value of column i here.
const char *const kRemembered[4] = {"JLDW", "SX01", "SX02", "SX03"};

// A null or blank cell comes back as an empty string, so callers can test for a missing value with
// isEmpty alone.
QString text(const db::Dataset &ds, int row, const char *column)
{
    return ds.value(row, QLatin1String(column)).toString().trimmed();
}

// Raises a flag for the scope of one fill, so the fill does not run back.
struct FlagUp {
    explicit FlagUp(bool &f) : flag(f), was(f) { flag = true; }
    // Puts back the earlier value, not false, so a nested use leaves the outer flag raised.
    ~FlagUp() { flag = was; }
    bool &flag;
    bool was;
};

// Codes compare by length first, as the serials do.
bool codeBefore(const QString &a, const QString &b)
{
    // Plain text order would put "1000" before "999"; by length first, "999" comes before "1000".
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Lowers m_guard while a derived price or discount is written, so that changed does not work the
// source out again from the rounded result. With list price 9.99 and discount 33 the price rounds
// to 3.30, and going back would turn the discount into 33.03. The destructor sets true whatever
// the value was before, so do not nest two of these.
struct GuardOff {
    explicit GuardOff(bool &g) : guard(g) { guard = false; }
    ~GuardOff() { guard = true; }
    bool &guard;
};

} // namespace

const PriceKind (&priceKinds())[4]
{
    return kKinds;
}

GoodsRules::GoodsRules(db::Connection &c, db::Dataset &goods, PricePlaces places, QObject *parent)
    : QObject(parent), m_c(c), m_goods(goods), m_places(places)
{
    connect(&goods, &db::Dataset::valueChanged, this, &GoodsRules::changed);
    // columns() notices a new layout only by its column count; dropping the cache on reset also
    // covers a layout with the same count but other columns.
    connect(&goods, &db::Dataset::reset, this, [this] { m_columns = {}; });
}

// The datum "%" stands for no particular category and is refused first; a category that has
// children is refused next, so goods are added at the lowest level only.
QString GoodsRules::insertRefusal(const QString &categoryDatum, const QString &nodeCaption, bool hasChildren)
{
    if (categoryDatum == QLatin1String("%"))
        return QStringLiteral("请先在左侧窗口中选择具体的[%1]！").arg(nodeCaption);
    if (hasChildren)
        return QStringLiteral("请先在左侧窗口中选择[%1]的最下一级类别！").arg(nodeCaption);
    return {};
}

void GoodsRules::rememberRow(int row)
{
    // An index outside the list leaves the code and attributes remembered earlier as they are.
    if (row < 0 || row >= m_goods.rowCount())
        return;
    m_lastCode = text(m_goods, row, "BM");
    for (int i = 0; i < 4; ++i)
        m_remembered[i] = m_goods.value(row, QLatin1String(kRemembered[i])).toString();
}

// lastCode is taken by value, so the strings that fillNewRow and save pass in stay unchanged.
QString GoodsRules::nextGoodsCode(db::Connection &c, QString lastCode, const QString &category)
{
    return BLL_1::NextCode(c, lastCode, category, QStringLiteral("0001"), QStringLiteral("lb"), QStringLiteral("BM_SP"));
}

void GoodsRules::fillNewRow(int row, const QString &category)
{
    if (m_import) {
        // "%" is no real category, so LB is left unset and checkRows will report the row unless
        // the import supplies one.
        if (category != QLatin1String("%"))
            m_goods.setValue(row, QStringLiteral("LB"), category);
        m_goods.setValue(row, QStringLiteral("QY_FLAG"), QStringLiteral("T"));
        return;
    }
    // The last row of the list gives the serial to follow; an empty list
    // has nothing to follow, whatever row of another list was seen last.
    if (m_goods.rowCount() > 1) {
        // The new row is already in the dataset, so it must not be its own model. With five rows,
        // a new row at index 4 reads row 3, while one inserted at index 2 reads row 4.
        rememberRow(row == m_goods.rowCount() - 1 ? row - 1 : m_goods.rowCount() - 1);
    } else {
        m_lastCode.clear();
        for (QString &value : m_remembered)
            value.clear();
    }
    m_goods.setValue(row, QStringLiteral("BM"), nextGoodsCode(m_c, m_lastCode, category));
    m_goods.setValue(row, QStringLiteral("LB"), category);
    for (int i = 0; i < 4; ++i)
        if (!m_remembered[i].isEmpty())
            m_goods.setValue(row, QLatin1String(kRemembered[i]), m_remembered[i]);
    m_goods.setValue(row, QStringLiteral("ZP_FLAG"), QStringLiteral("F"));
    for (const char *flag : {"DZ_FLAG", "JF_FLAG", "QY_FLAG"})
        m_goods.setValue(row, QLatin1String(flag), QStringLiteral("T"));
}

void GoodsRules::setRounded(int row, const char *column, int places, const char *caption, double value)
{
    m_goods.setValue(row, QLatin1String(column), DM().RoundDigits(places, QString::fromUtf8(caption), value));
}

// Maps each column index to its role, so that changed needs no name comparison per value. The
// table is rebuilt when its size differs from the column count, which is also the case after a
// reset has emptied it.
const GoodsRules::Columns &GoodsRules::columns()
{
    // Every value an import sets runs through here: names are compared once per layout.
    if (m_columns.roles.size() != std::size_t(m_goods.columnCount())) {
        m_columns = {};
        m_columns.roles.assign(std::size_t(m_goods.columnCount()), {});
        for (int c = 0; c < m_goods.columnCount(); ++c) {
            const QString name = m_goods.columnName(c);
            const auto is = [&name](const char *column) { return name.compare(QLatin1String(column), Qt::CaseInsensitive) == 0; };
            ColumnRole &r = m_columns.roles[std::size_t(c)];
            if (is("MC"))
                r.role = Role::Name;
            else if (is("TM"))
                r.role = Role::Barcode;
            else if (is("SX04"))
                r.role = Role::Isbn;
            else if (is("PRICE"))
                r.role = Role::ListPrice;
            else if (is("DZ_FLAG"))
                r.role = Role::DiscountFlag;
            for (int k = 0; k < 4; ++k) {
                if (is(kKinds[k].discount))
                    r = {Role::Discount, k};
                else if (is(kKinds[k].price))
                    r = {Role::Price, k};
            }
            // If a name occurs twice, the first column is the one read for the list price, and
            // likewise for each discount below.
            if (r.role == Role::ListPrice && m_columns.listPrice < 0)
                m_columns.listPrice = c;
            if (r.role == Role::Discount && m_columns.discount[r.kind] < 0)
                m_columns.discount[r.kind] = c;
        }
    }
    return m_columns;
}

// Recomputes the prices that have a positive discount: list price 50 and discount 80 give 50 * 80
// / 100 = 40. A kind whose discount is missing, empty or 0 keeps its price. The guard is down
// throughout, so the prices written here do not alter their discounts.
void GoodsRules::linkFromListPrice(int row)
{
    GuardOff off(m_guard);
    const Columns &cols = columns();
    const double price = cols.listPrice < 0 ? 0 : m_goods.value(row, cols.listPrice).toDouble();
    for (int k = 0; k < 4; ++k) {
        const double discount = cols.discount[k] < 0 ? 0 : m_goods.value(row, cols.discount[k]).toDouble();
        if (discount <= 0)
            continue;
        setRounded(row, kKinds[k].price, k == 0 ? m_places.price : m_places.amount, kKinds[k].priceCaption,
                   price * discount / 100.0);
    }
}

// Runs after each value change in the dataset, including the changes it makes itself. Name,
// barcode, list price and flag are handled before the m_guard test; only the discount and price
// pairs depend on it.
void GoodsRules::changed(int row, int col)
{
    const ColumnRole role = columns().roles.at(std::size_t(col));
    if (role.role == Role::Name) {
        m_goods.setValue(row, QStringLiteral("JP"), BLL_1::PinyinInitials(m_c, m_goods.value(row, col).toString()));
        return;
    }
    if (role.role == Role::Barcode || role.role == Role::Isbn) {
        if (m_import || m_filling)
            return;
        const bool fromBarcode = role.role == Role::Barcode;
        const QString source = text(m_goods, row, fromBarcode ? "TM" : "SX04");
        const char *target = fromBarcode ? "SX04" : "TM";
        // Only an empty counterpart is filled; a barcode or ISBN already present is not
        // overwritten.
        if (source.isEmpty() || !text(m_goods, row, target).isEmpty())
            return;
        const QString filled = fromBarcode ? core::Isbn13To10(source) : core::Isbn10To13(source);
        if (!filled.isEmpty()) {
            FlagUp up(m_filling);
            m_goods.setValue(row, QLatin1String(target), filled);
        }
        return;
    }
    if (role.role == Role::ListPrice) {
        linkFromListPrice(row);
        return;
    }
    if (role.role == Role::DiscountFlag) {
        // The guard is still up here, so each discount set to 100 comes back through changed and
        // brings its selling price to the list price. The purchase discount at index 0 is not
        // touched.
        if (!isTrueFlag(m_goods.value(row, col)))
            for (int k = 1; k < 4; ++k)
                m_goods.setValue(row, QLatin1String(kKinds[k].discount), 100);
        return;
    }
    // Down while a derived price or discount is being written; going on would recompute the value
    // it came from.
    if (!m_guard)
        return;
    const double listPrice = m_goods.value(row, QStringLiteral("PRICE")).toDouble();
    for (int k = 0; k < 4; ++k) {
        if (role.role == Role::Discount && role.kind == k) {
            GuardOff off(m_guard);
            const double value = listPrice * m_goods.value(row, col).toDouble() / 100.0;
            // A purchase price can be rounded as money on request; the other prices set through a
            // discount use the price places, not the amount places that linkFromListPrice uses for
            // them.
            if (k == 0 && m_places.purchaseAsMoney)
                m_goods.setValue(row, QLatin1String(kKinds[k].price), DM().RoundMoney(QString::fromUtf8(kKinds[k].priceCaption), value));
            else
                setRounded(row, kKinds[k].price, m_places.price, kKinds[k].priceCaption, value);
            return;
        }
        if (role.role == Role::Price && role.kind == k) {
            // Without a positive list price there is nothing to divide by, so the discount stays.
            // Otherwise a price of 40 on a list price of 50 gives 40 / 50 * 100 = 80.
            if (listPrice <= 0)
                return;
            GuardOff off(m_guard);
            setRounded(row, kKinds[k].discount, m_places.discount, kKinds[k].discountCaption,
                       m_goods.value(row, col).toDouble() / listPrice * 100.0);
            return;
        }
    }
}

// Columns outside the selling kinds, the purchase discount among them, are stored without the flag
// check. A selling value is parsed first and then needs DZ_FLAG; storing it makes changed update
// the other half of its pair.
bool GoodsRules::typeSellingValue(QWidget *window, int row, const QString &column, const QString &typed, bool pricesToo)
{
    const QString col = column.toUpper();
    bool selling = false;
    for (int k = 1; k < 4; ++k)
        if (col == QLatin1String(kKinds[k].discount) || (pricesToo && col == QLatin1String(kKinds[k].price)))
            selling = true;
    if (!selling) {
        m_goods.setValue(row, column, typed.trimmed().isEmpty() ? QVariant() : QVariant(typed.trimmed().toDouble()));
        return true;
    }
    double value = 0;
    // A true result from ParseNumber means the text was not accepted, so nothing is stored.
    if (core::ParseNumber(core::NumberField{&m_goods, row, column, 2, {}}, typed, {}, value))
        return false;
    if (!isTrueFlag(m_goods.value(row, QStringLiteral("DZ_FLAG")))) {
        ui::showWarning(window, QStringLiteral("该商品不允许打折！"));
        return false;
    }
    // Blank text clears the cell to null instead of storing 0.
    m_goods.setValue(row, column, typed.trimmed().isEmpty() ? QVariant() : QVariant(value));
    return true;
}

// Matches the code exactly, or the name or initials by containment. One match is returned without
// asking, several open the picker. When the picker is cancelled, found is true but the result is
// false, which lets typeValue tell a cancel from an unknown text.
bool GoodsRules::lookupCodeName(db::Connection &c, const QString &table, const QString &captionWord,
                                const QString &text, QString &out, bool &found)
{
    const db::Dialect &d = c.dialect();
    const QString pattern = db::Dialect::containsPattern(text);
    db::Rows r = c.query(QStringLiteral("select MC from %1 where BM=? or %2 or %3")
                             .arg(table, d.likeClause(QStringLiteral("MC")), d.likeClause(QStringLiteral("JP"))),
                         {text, pattern, pattern});
    QStringList names;
    // Two names are enough to tell a single match from several, so the rest are not read.
    while (r.next() && names.size() < 2)
        names << r.value(0).toString();
    found = !names.isEmpty();
    out.clear();
    if (names.size() == 1) {
        out = names.first();
        return true;
    }
    if (names.isEmpty())
        return false;
    const core::Picked p = core::entryPoints().chooseCode(captionWord, text, table);
    if (p.ok())
        out = p.name;
    return p.ok();
}

namespace {

// The code table and the picker's caption word of an attribute or the unit;
// an empty table for any other field.
std::pair<QString, QString> codeTableOf(const QString &column)
{
    if (column == QLatin1String("JLDW"))
        return {QStringLiteral("BM_JLDW"), QStringLiteral("计量单位")};
    for (int i = 0; i < 3; ++i)
        if (column == QStringLiteral("SX0%1").arg(i + 1))
            return {QStringLiteral("BM_") + column, attrCaptions()[i]};
    return {};
}

} // namespace

// The length is counted in GBK bytes, where a Chinese character takes two: a unit of three such
// characters needs 6 and fails a limit of 5.
bool GoodsRules::unitFits(QWidget *window, const QString &name) const
{
    if (m_unitBytes <= 0 || ui::gbkBytes(name) <= m_unitBytes)
        return true;
    ui::showWarning(window, QStringLiteral("[单位]的值[%1]超过%2个字节！").arg(name).arg(m_unitBytes));
    return false;
}

bool GoodsRules::setCodeName(QWidget *window, int row, const QString &column, const QString &name)
{
    if (column == QLatin1String("JLDW") && !unitFits(window, name))
        return false;
    m_goods.setValue(row, column, name);
    return true;
}

void GoodsRules::pickCodeName(QWidget *window, int row, const QString &field)
{
    const QString column = field.toUpper();
    const auto [table, caption] = codeTableOf(column);
    if (table.isEmpty() || row < 0 || row >= m_goods.rowCount())
        return;
    const core::Picked p = core::entryPoints().chooseCode(caption, {}, table);
    if (p.ok())
        setCodeName(window, row, column, p.name);
}

// True tells the caller to store the typed value itself; false tells it not to, because the value
// was refused or the row was already set here.
bool GoodsRules::typeValue(QWidget *window, int row, const QString &field, const QVariant &typed)
{
    const QString f = field.toUpper();
    const QString text = typed.toString().trimmed();
    if (f == QLatin1String("BM"))
        return !text.isEmpty() && !DM().CodeExists(window, QStringLiteral("BM_SP"), text);
    if (f == QLatin1String("TM")) {
        if (text.isEmpty())
            return true;
        // Stands in when DM() has no DefaultIni, so that the lookup can take a reference in either
        // case.
        const ini::IniFile none(DM().programPath(QStringLiteral("Default.ini")));
        const ini::IniFile &settings = DM().DefaultIni ? *DM().DefaultIni : none;
        return !BLL_1::LookupBarcode(m_c, m_goods, row, QStringLiteral("BM_SP"), text, settings, DM().programFolder(),
                                     window);
    }
    if (f == QLatin1String("ZK_PF") || f == QLatin1String("ZK_LS") || f == QLatin1String("ZK_HY")) {
        // The result is not needed: the value has either been stored or been refused, and the
        // caller must not store it again.
        typeSellingValue(window, row, f, typed.toString());
        return false;
    }
    const auto [table, caption] = codeTableOf(f);
    if (table.isEmpty() || text.isEmpty())
        return true;
    const bool unit = f == QLatin1String("JLDW");
    // Tests the typed text before any lookup; setCodeName tests the name found, which may be
    // longer.
    if (unit && !unitFits(window, text))
        return false;
    QString name;
    bool found = false;
    if (lookupCodeName(m_c, table, caption, text, name, found)) {
        setCodeName(window, row, f, name);
        return false;
    }
    // An attribute no table knows is kept as typed; a unit never is.
    if (found)
        return false;
    if (unit) {
        const core::Picked p = core::entryPoints().chooseCode(caption, text, table);
        if (p.ok())
            setCodeName(window, row, f, p.name);
        return false;
    }
    return true;
}

// Stops at the first row with a gap. The code is tested second and replaces the name set for the
// category, so a row lacking both is reported for its code.
GoodsRules::RowProblem GoodsRules::checkRows(const db::Dataset &goods)
{
    for (int row = 0; row < goods.rowCount(); ++row) {
        QString name;
        if (text(goods, row, "LB").isEmpty())
            name = QStringLiteral("类别");
        if (text(goods, row, "BM").isEmpty())
            name = QStringLiteral("商品编码");
        if (!name.isEmpty())
            return {row, QStringLiteral("当前行的[%1]还没有填呢！").arg(name)};
    }
    return {};
}

QString goodsPriceChanged(const QString &name, const QString &code)
{
    return QStringLiteral("商品[%1(%2)]的价格已被他人修改，请刷新后重新修改！").arg(name, code);
}

void GoodsRules::refuseStalePrices()
{
    // A price and its discount are worked out from each other and from the
    // list price: a row whose pair changed here is written only over the
    // list price, the discount flag and the pair as they were read.
    auto at = [&](const QString &col) { return m_goods.columnIndex(col); };
    // A dataset may lack some price columns; the index is then negative and counts as unchanged.
    auto changed = [&](int row, int col) { return col >= 0 && m_goods.isColumnChanged(row, col); };
    for (int row = 0; row < m_goods.rowCount(); ++row) {
        if (m_goods.rowState(row) != db::Dataset::RowState::Modified)
            continue;
        QStringList read;
        // Changing only ZK_LS, for example, puts ZK_LS and LSJ in the list, and PRICE and DZ_FLAG
        // are added below.
        for (const PriceKind &k : kKinds)
            if (changed(row, at(QLatin1String(k.discount))) || changed(row, at(QLatin1String(k.price))))
                read << QLatin1String(k.discount) << QLatin1String(k.price);
        if (read.isEmpty() && !changed(row, at(QStringLiteral("PRICE"))))
            continue;
        read << QStringLiteral("PRICE") << QStringLiteral("DZ_FLAG");
        // Columns absent from this dataset were not loaded and have nothing to compare.
        read.removeIf([&](const QString &col) { return at(col) < 0; });
        if (!m_goods.storedAsLoaded(row, read))
            throw db::ApplyError(row, db::ConflictError(goodsPriceChanged(text(m_goods, row, "MC"), text(m_goods, row, "BM"))));
    }
}

void GoodsRules::save()
{
    // New codes are proposals: one that another session stored meanwhile
    // makes the insert fail, and that row moves on to the next free serial
    // of its category before the unit runs again.
    for (int attempt = 1;; ++attempt) {
        try {
            db::runInTransaction(m_c, [&] {
                // Shares the transaction with the write, and runs again on each attempt.
                refuseStalePrices();
                m_goods.write();
            });
            return;
        } catch (const db::ApplyError &e) {
            const int row = e.row();
            // Only an inserted row can be cured by a new code. A stale price is raised for a
            // modified row and so goes straight to the caller, as does the tenth failure, which
            // leaves at most nine renumberings per save.
            if (attempt >= 10 || row < 0 || m_goods.rowState(row) != db::Dataset::RowState::Inserted)
                throw;
            const QString code = text(m_goods, row, "BM");
            // If the code is not in BM_SP the write failed for another reason, and a new serial
            // would not help.
            if (!m_c.scalar(m_c.dialect().limit(QStringLiteral("select 1 from BM_SP where BM=?"), 1), {code}).isValid())
                throw;
            const QString category = text(m_goods, row, "LB");
            // Starts after the highest code among the unsaved rows of this category too. If serial
            // 0007 was taken and another new row holds 0008, the search continues after 0008 and
            // the two rows do not collide.
            QString last = code;
            for (int other = 0; other < m_goods.rowCount(); ++other) {
                const QString bm = text(m_goods, other, "BM");
                if (m_goods.rowState(other) == db::Dataset::RowState::Inserted && text(m_goods, other, "LB") == category
                    && codeBefore(last, bm))
                    last = bm;
            }
            const QString next = nextGoodsCode(m_c, last, category);
            if (next.isEmpty())
                throw;
            m_goods.setValue(row, QStringLiteral("BM"), next);
        }
    }
}

} // namespace masterdata

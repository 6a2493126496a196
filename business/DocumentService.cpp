/*
 * Carries a bill through opening, saving, auditing, unauditing and deletion. Its header, lines,
 * settlement and added line sets live in datasets, and m_stamp holds a digest of the rows as read:
 * openHeader() begins it and openRest() completes it, so they run in that order. Before a stored
 * bill is saved, posted or deleted, its header row is claimed through the SH mark and a fresh
 * digest is compared with m_stamp; a difference ends in a ConflictError. Only the live columns of
 * an audited bill are written without that comparison. Stock steps and further effects share the
 * transaction that changes SH.
 */
#include "DocumentService.h"

#include "core/DMForm.h"
#include "core/PrintFormats.h"
#include "core/RightsCheck.h"
#include "platform/db/Transaction.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace business {

namespace texts {
QString auditedNoDelete() { return QStringLiteral("该单已审核通过，不能删除！"); }
QString confirmDelete() { return QStringLiteral("您确信要删除该单吗?"); }
QString unsavedClose() { return QStringLiteral("数据还没有保存，您确信要退出吗？"); }
QString bookedNoUnaudit() { return QStringLiteral("该单已记帐，取消审核前，请先反记帐(编制)！"); }
QString laterSettlement() { return QStringLiteral("该单已有其它相关结算记录，不能取消审核！"); }
QString missingQuantity(const QString &caption)
{
    return QStringLiteral("当前行的[") + caption + QStringLiteral("]还没有填写呢！");
}
QString noLines() { return QStringLiteral("还没有填写商品明细呢！"); }
QString renumbered(const QString &from, const QString &to)
{
    return QStringLiteral("单号[") + from + QStringLiteral("]已被其他用户使用，本单已改存为[") + to +
           QStringLiteral("]！");
}
} // namespace texts

QVariant StoredBill::headerValue(const QString &column) const
{
    // A bill that was not found leaves the header without rows; the caller then gets an invalid
    // value instead of a read past the end.
    if (!header || header->rowCount() == 0)
        return {};
    return header->value(0, column);
}

namespace {

// The audit marks and the print mark change without the bill changing.
bool outsideStamp(const QString &column)
{
    // post() changes SH and SHR before it reads the bill back for comparison, so if they were
    // hashed, an audit would conflict with its own update.
    return column.compare(QLatin1String("SH"), Qt::CaseInsensitive) == 0
           || column.compare(QLatin1String("SHR"), Qt::CaseInsensitive) == 0
           || column.compare(QLatin1String("DY"), Qt::CaseInsensitive) == 0;
}

// One value's bytes onto its row's (a row is hashed at once: many small
// additions cost more than the hashing).
void addValue(std::string &row, const QVariant &v)
{
    // Numbers by their value and texts by their characters, without
    // formatting each one (a stocktake holds tens of thousands).
    switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
    case QMetaType::UnknownType:
        // A null gets a mark of its own, so it differs from an empty text, which adds nothing but
        // the separator.
        row.append("\x01N", 2);
        break;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: {
        // Integers are widened to double as well, so a quantity written as the integer 5 and read
        // back as 5.0 gives the same eight bytes.
        const double d = db::cellNumber(v) + 0.0; // -0 reads as 0
        row.push_back('\x02');
        row.append(reinterpret_cast<const char *>(&d), sizeof d);
        break;
    }
    case QMetaType::QString: {
        // Takes the UTF-16 data in place, without a copy or a conversion.
        const QString &t = *static_cast<const QString *>(v.constData());
        row.append(reinterpret_cast<const char *>(t.constData()), std::size_t(t.size()) * sizeof(char16_t));
        break;
    }
    default: {
        // Other types, dates among them, are hashed by their text form.
        const QByteArray text = v.toString().toUtf8();
        row.append(text.constData(), std::size_t(text.size()));
        break;
    }
    }
    // Ends the value, so that the cells "ab","c" and "a","bc" do not run together into the same
    // bytes.
    row.push_back('\x1f');
}

template <class NameOf>
std::vector<bool> skipped(int columns, NameOf name, bool header, const QStringList &leftOut)
{
    // Worked out once for a set of columns, so the name comparisons are not repeated for each
    // cell.
    std::vector<bool> skip;
    for (int col = 0; col < columns; ++col)
        skip.push_back((header && outsideStamp(name(col))) || leftOut.contains(name(col), Qt::CaseInsensitive));
    return skip;
}

// A digest of the rows as loaded (both sides of a comparison are read the
// same way, so equal stored rows give equal digests), without the columns
// left out.
QByteArray stampOf(const db::Dataset *ds, bool header, const QStringList &leftOut = {})
{
    // A missing dataset adds nothing to a stamp, whereas one without rows adds the digest of no
    // data. storedStamp() keeps to this by skipping the tables a kind does not have.
    if (!ds)
        return {};
    QCryptographicHash h(QCryptographicHash::Sha1);
    const std::vector<bool> skip =
        skipped(ds->columnCount(), [&](int col) { return ds->columnName(col); }, header, leftOut);
    std::string row;
    for (int r = 0; r < ds->rowCount(); ++r) {
        row.clear();
        for (int col = 0; col < ds->columnCount(); ++col)
            if (!skip[size_t(col)])
                addValue(row, ds->cell(r, col));
        row.push_back('\x1e');
        h.addData(QByteArrayView(row.data(), qsizetype(row.size())));
    }
    return h.result();
}

// The same digest of the rows a select reads, taken while reading.
QByteArray stampOf(db::Connection &c, const QString &sql, const QVariantList &params, bool header, const QStringList &leftOut = {})
{
    // Has to feed the hash exactly the bytes the dataset overload does, with the same skipped
    // columns and the same value and row marks, because digests from the two are compared with
    // each other.
    QCryptographicHash h(QCryptographicHash::Sha1);
    std::vector<bool> skip;
    std::string row;
    c.forEachRow(sql, params, [&](const QStringList &names, const std::vector<QVariant> &values) {
        // The column names arrive with the first row. Without rows no mask is needed, and the
        // result equals that of an empty dataset.
        if (skip.empty())
            skip = skipped(int(names.size()), [&](int col) { return names[col]; }, header, leftOut);
        row.clear();
        for (std::size_t col = 0; col < values.size(); ++col)
            if (!skip[col])
                addValue(row, values[col]);
        row.push_back('\x1e');
        h.addData(QByteArrayView(row.data(), qsizetype(row.size())));
    });
    return h.result();
}

// Whether the database hands the written value back as it is: a text in
// a text column, a number in a number column (written at its places), a
// null. Any other value (a date-time, a number in a text column) reads
// back as another kind.
bool readsBackAsWritten(const std::optional<db::ColumnSpec> &spec, const QVariant &v)
{
    // A null is hashed by its mark alone, so the column's type does not matter.
    if (!v.isValid() || v.isNull())
        return true;
    if (!spec)
        return false;
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString &t = *static_cast<const QString *>(v.constData());
        // In Qt 6 a variant holding a null QString is not itself null and gets past the first
        // test. It is turned away here, as it could come back as a database null; broken UTF-16
        // might be altered on the way.
        return spec->type == db::ColumnSpec::Type::Text && !t.isNull() && QStringView(t).isValidUtf16();
    }
    case QMetaType::Int: case QMetaType::LongLong:
        return spec->type == db::ColumnSpec::Type::Integer || spec->type == db::ColumnSpec::Type::Decimal;
    case QMetaType::Double:
        // NaN and the infinities are excluded, since a decimal column may not return them.
        return spec->type == db::ColumnSpec::Type::Decimal && std::isfinite(*static_cast<const double *>(v.constData()));
    default:
        return false;
    }
}

// The digest a read of the bill's lines ("select * ... order by XH") gives,
// taken from the rows as the open unit wrote them: the stored lines are
// exactly these (a write replaces every line of the bill), in the columns
// of the table as "select *" laid the dataset out. Nothing when a value may
// read back otherwise: then the lines are read.
std::optional<QByteArray> writtenLinesStamp(db::Dataset &ds, const QString &number, const QStringList &leftOut)
{
    std::vector<std::optional<db::ColumnSpec>> specs;
    for (int col = 0; col < ds.columnCount(); ++col) {
        specs.push_back(ds.columnSpec(ds.columnName(col)));
        // Without a known column type nothing can be said about how its values read back, so the
        // shortcut is given up.
        if (!specs.back())
            return std::nullopt;
    }
    const int id = ds.columnIndex(QStringLiteral("ID")), xh = ds.columnIndex(QStringLiteral("XH"));
    // ID proves that a row belongs to the bill and XH gives the reading order, so both columns are
    // needed.
    if (id < 0 || xh < 0)
        return std::nullopt;
    std::vector<std::pair<qint64, int>> order; // XH, row
    order.reserve(std::size_t(ds.rowCount()));
    for (int r = 0; r < ds.rowCount(); ++r) {
        const std::vector<QVariant> &w = ds.writtenRow(r);
        const QVariant &key = w[std::size_t(xh)];
        // Such a row would not be returned for this number, or not in the order worked out here.
        if (w[std::size_t(id)].typeId() != QMetaType::QString || w[std::size_t(id)].toString() != number
            || (key.typeId() != QMetaType::Int && key.typeId() != QMetaType::LongLong))
            return std::nullopt;
        order.emplace_back(key.toLongLong(), r);
    }
    // The rows may stand in another order than the select returns them: with XH 2 in row 0 and XH
    // 1 in row 1, row 1 is hashed first.
    std::sort(order.begin(), order.end());
    // Rows with equal XH may be read back in either order, so their digest cannot be foretold.
    for (std::size_t i = 1; i < order.size(); ++i)
        if (order[i].first == order[i - 1].first)
            return std::nullopt;
    const std::vector<bool> skip = skipped(ds.columnCount(), [&](int col) { return ds.columnName(col); }, false, leftOut);
    QCryptographicHash h(QCryptographicHash::Sha1);
    std::string row;
    for (const auto &[key, r] : order) {
        const std::vector<QVariant> &w = ds.writtenRow(r);
        row.clear();
        for (int col = 0; col < ds.columnCount(); ++col) {
            if (skip[size_t(col)])
                continue;
            // Asked only for the columns that are hashed; what a left-out column holds cannot
            // spoil the result.
            if (!readsBackAsWritten(specs[size_t(col)], w[size_t(col)]))
                return std::nullopt;
            addValue(row, w[size_t(col)]);
        }
        row.push_back('\x1e');
        h.addData(QByteArrayView(row.data(), qsizetype(row.size())));
    }
    return h.result();
}

} // namespace

DocumentSession DocumentSession::fromDataModule(TFormDM &dm)
{
    DocumentSession s;
    // The connection and the settings object are held by pointer, so the data module must outlive
    // the session.
    s.connection = &dm.MainConnection;
    s.login = dm.Login;
    s.rights = dm.Rights;
    s.options = dm.Options;
    s.defaultIni = dm.DefaultIni.get();
    return s;
}

core::BillNoContext DocumentSession::numbering()
{
    core::BillNoContext ctx;
    ctx.connection = connection;
    ctx.operatorCode = login.OperatorCode;
    // Points into this session's own login, so a context must not outlive the session; the methods
    // here build a fresh one for each use.
    ctx.operatorID = &login.OperatorID;
    ctx.ztNo = login.ZTNo;
    // Without a valid server date the workstation's date is used.
    ctx.day = login.ServerDate.isValid() ? login.ServerDate : QDate::currentDate();
    ctx.loginName = login.LoginName;
    ctx.operatorName = login.OperatorName;
    ctx.otherRights = rights.OtherRights;
    ctx.deptRights = rights.DeptRights;
    return ctx;
}

bool DocumentSession::seesAllBills() const
{
    return rights.hasOther(login.LoginName, QStringLiteral("SEE_ALL_DJ"));
}

DocumentService::DocumentService(const DocumentKindInfo &def, DocumentSession &session)
    : m_def(def), m_session(session)
{
    // The datasets have no columns until their first load, which is why several methods test
    // columnCount() before they empty one.
    makeDatasets();
}

DocumentService::~DocumentService() = default;

void DocumentService::makeDatasets()
{
    db::Connection &c = connection();
    m_header = std::make_unique<db::Dataset>(c, m_def.headerTable(), QStringList{QStringLiteral("ID")});
    // A header write must still find the bill unaudited.
    m_header->setGuardColumns({QStringLiteral("SH")});
    auto lineSet = [&](const QString &table) {
        auto ds = std::make_unique<db::Dataset>(c, table, QStringList{QStringLiteral("ID"), QStringLiteral("XH")});
        ds->setReplaceByParent({QStringLiteral("ID")});
        return ds;
    };
    if (m_def.hasLines)
        m_lines = lineSet(m_def.lineTable());
    if (m_def.hasSettlement)
        m_settlement = lineSet(m_def.settlementTable());
}

QString DocumentService::LineSet::select() const
{
    // The placeholder of ID comes first and those of the columns follow, so callers pass the
    // number and then the values in the same order. With the column POS this gives "where ID=? and
    // POS=? order by XH".
    QString sql = QStringLiteral("select * from %1 where ID=?").arg(table);
    for (const QString &c : columns)
        sql += QStringLiteral(" and %1=?").arg(c);
    return sql + QStringLiteral(" order by XH");
}

db::Dataset &DocumentService::addLineSet(const QString &table, const QStringList &columns, const QVariantList &values)
{
    // Columns and values must pair up by position, as select() writes one placeholder for each
    // column.
    LineSet set;
    set.table = table;
    set.columns = columns;
    set.values = values;
    set.ds = std::make_unique<db::Dataset>(connection(), table, QStringList{QStringLiteral("ID"), QStringLiteral("XH")} + columns);
    // A write replaces the stored lines of this list only.
    set.ds->setReplaceByParent(QStringList{QStringLiteral("ID")} + columns);
    m_lineSets.push_back(std::move(set));
    // The dataset is owned through a pointer, so the reference stays good when further sets make
    // the vector move its elements.
    return *m_lineSets.back().ds;
}

bool DocumentService::isAudited() const
{
    // Answers from the window's copy, which may be out of date; the conditions on SH in the
    // updates decide whether a change is still allowed.
    return m_open && m_header->rowCount() > 0 && m_header->value(0, QStringLiteral("SH")).toString() == QLatin1String("T");
}

QVariant DocumentService::headerValue(const QString &column) const
{
    if (!m_open || m_header->rowCount() == 0)
        return {};
    return m_header->value(0, column);
}

bool DocumentService::openHeader(const QString &number)
{
    m_number = number;
    // A number just drawn by newNumber() has no stored bill to read, so one select is saved. It
    // needs columns laid out by an earlier load and works once, as m_issued is cleared right
    // after.
    const bool issued = !m_issued.isEmpty() && number == m_issued && m_header->columnCount() > 0;
    m_issued.clear();
    // Setting a dataset's own columns again empties it but keeps its layout, the way this class
    // drops rows throughout.
    if (issued)
        m_header->setColumns(m_header->columns());
    else
        m_header->load(QStringLiteral("select * from %1 where ID=?").arg(m_def.headerTable()), {number});
    m_open = m_header->rowCount() > 0;
    m_new = false;
    m_headerStamp = stampOf(m_header.get(), true, m_unstampedHeader);
    // Stays empty until openRest() has added the other parts; an empty stamp matches no stored
    // bill.
    m_stamp.clear();
    return m_open;
}

void DocumentService::openRest()
{
    // A number no header holds has no rows to read: datasets laid out once
    // are only emptied (a new bill starts empty in any case).
    auto load = [&](db::Dataset *ds, const QString &select, const QVariantList &params) {
        if (!ds)
            return;
        if (!m_open && ds->columnCount() > 0)
            ds->setColumns(ds->columns());
        else
            ds->load(select, params);
    };
    for (db::Dataset *ds : {m_lines.get(), m_settlement.get()})
        if (ds)
            load(ds, QStringLiteral("select * from %1 where ID=? order by XH").arg(ds->table()), {m_number});
    // Header, lines, settlement, then the line sets in the order they were added: readStored() and
    // storedStamp() join their parts in the same order, or the comparison would fail for an
    // unchanged bill.
    m_stamp = m_headerStamp + stampOf(m_lines.get(), false, m_unstampedLines) + stampOf(m_settlement.get(), false);
    for (LineSet &set : m_lineSets) {
        load(set.ds.get(), set.select(), QVariantList{m_number} + set.values);
        m_stamp += stampOf(set.ds.get(), false);
    }
    if (m_open && !m_new)
        afterLoad();
}

void DocumentService::startNew(const QString &number)
{
    m_number = number;
    m_issued.clear(); // a number drawn is opened unread once, before its bill starts
    m_stamp.clear();
    // Must come first: the rows below can only be filled once the columns are known.
    layOutDatasets();
    // A new bill starts empty, also when the number was opened after another
    // counter stored it: rows read then are dropped unlogged, never saved
    // under the number the save takes.
    m_header->setColumns(m_header->columns());
    for (db::Dataset *ds : {m_lines.get(), m_settlement.get()})
        if (ds)
            ds->setColumns(ds->columns());
    for (LineSet &set : m_lineSets)
        set.ds->setColumns(set.ds->columns());
    const int r = m_header->appendRow();
    m_header->setValue(r, QStringLiteral("ID"), number);
    m_header->setValue(r, QStringLiteral("ZDR"), m_session.login.OperatorName);
    m_header->setValue(r, QStringLiteral("SH"), QStringLiteral("F"));
    // Not every header table has these two columns; where they exist they start as empty text.
    for (const QString &text : {QStringLiteral("ZY"), QStringLiteral("BZ")})
        if (m_header->columnIndex(text) >= 0)
            m_header->setValue(r, text, QString());
    // Set before the fill hooks run, because headerValue() and with it stockDept() give nothing
    // while the bill is not open.
    m_open = true;
    m_new = true;
    fillNewHeader(r);
    if (m_lines && m_def.firstEmptyLine) {
        const int l = m_lines->appendRow();
        m_lines->setValue(l, QStringLiteral("ID"), number);
        m_lines->setValue(l, QStringLiteral("XH"), 1);
        fillNewLine(l);
    }
}

int DocumentService::appendLine()
{
    db::Dataset &l = *m_lines;
    const int r = l.appendRow();
    l.setValue(r, QStringLiteral("ID"), m_number);
    // rowCount() already includes the new row, so the third line gets XH 3. The caller must have a
    // kind with lines, as m_lines is used unchecked.
    l.setValue(r, QStringLiteral("XH"), l.rowCount());
    return r;
}

void DocumentService::layOutDatasets()
{
    // The select is run for its column list; startNew() empties the datasets afterwards whatever
    // was read.
    for (db::Dataset *ds : {m_header.get(), m_lines.get(), m_settlement.get()})
        if (ds && ds->columnCount() == 0)
            ds->load(QStringLiteral("select * from %1 where ID=?").arg(ds->table()), {QString()});
    for (LineSet &set : m_lineSets)
        if (set.ds->columnCount() == 0)
            set.ds->load(QStringLiteral("select * from %1 where ID=?").arg(set.table), {QString()});
}

void DocumentService::close()
{
    for (db::Dataset *ds : {m_header.get(), m_lines.get(), m_settlement.get()})
        if (ds)
            ds->setColumns(ds->columns());
    for (LineSet &set : m_lineSets)
        set.ds->setColumns(set.ds->columns());
    m_open = false;
    m_new = false;
    m_number.clear();
    m_stamp.clear();
}

bool DocumentService::hasPendingChanges() const
{
    // The settlement is not covered here; save() asks it separately.
    if (m_header->hasChanges() || (m_lines && m_lines->hasChanges()))
        return true;
    for (const LineSet &set : m_lineSets)
        if (set.ds->hasChanges())
            return true;
    return false;
}

void DocumentService::setSummary(const QString &goodsName)
{
    putSummary(m_def.kind, goodsName);
}

std::optional<Refusal> DocumentService::checkLines()
{
    // Only goods lines have the columns tested below, so other kinds pass without a check.
    if (!m_lines || !m_def.goodsLines)
        return std::nullopt;
    db::Dataset &l = *m_lines;
    int pos = 0;
    while (pos < l.rowCount()) {
        if (l.value(pos, QStringLiteral("SPBM")).toString().trimmed().isEmpty()) {
            // The next line moves up into this position, so pos stays. With lines A, blank, B the
            // blank goes, B moves to index 1 and its XH changes from 3 to 2.
            l.removeRow(pos);
            continue;
        }
        // An empty or unreadable quantity converts to 0 and is refused as well; a negative one
        // passes. Blank lines removed before this point stay removed.
        if (l.value(pos, m_def.quantityColumn).toDouble() == 0)
            return Refusal{texts::missingQuantity(m_def.quantityCaption), m_def.quantityColumn, pos};
        // Set only when it differs, so that correct lines are not marked as changed and an
        // untouched bill stays without pending changes.
        if (l.value(pos, QStringLiteral("XH")).toInt() != pos + 1)
            l.setValue(pos, QStringLiteral("XH"), pos + 1);
        if (l.value(pos, QStringLiteral("ID")).toString() != m_number)
            l.setValue(pos, QStringLiteral("ID"), m_number);
        if (pos == 0)
            setSummary(l.value(0, QStringLiteral("SPMC")).toString());
        ++pos;
    }
    // Also reached when every line was blank and has been removed; -1 says that there is no row to
    // point at.
    if (l.rowCount() == 0)
        return Refusal{texts::noLines(), QStringLiteral("SPBM"), -1};
    return std::nullopt;
}

std::optional<Refusal> DocumentService::check()
{
    if (!m_open)
        return Refusal{};
    if (auto r = checkHeader())
        return r;
    return checkLines();
}

void DocumentService::claimUnaudited()
{
    // SH keeps its value. The update serves to hold the header row for the rest of the
    // transaction, and to end in a conflict when the bill has been audited or deleted meanwhile.
    db::execOne(connection(),
                QStringLiteral("update %1 set SH='F' where ID=? and SH='F'").arg(m_def.headerTable()), {m_number});
}

void DocumentService::makeStoredDatasets()
{
    db::Connection &c = connection();
    if (!m_stored.header) {
        m_stored.header = std::make_unique<db::Dataset>(c, m_def.headerTable(), QStringList{QStringLiteral("ID")});
        const QStringList keys{QStringLiteral("ID"), QStringLiteral("XH")};
        if (m_def.hasLines)
            m_stored.lines = std::make_unique<db::Dataset>(c, m_def.lineTable(), keys);
        if (m_def.hasSettlement)
            m_stored.settlement = std::make_unique<db::Dataset>(c, m_def.settlementTable(), keys);
    }
    // Line sets can be added after the first call, so the missing ones are made here, at the same
    // index as in m_lineSets.
    while (m_stored.lineSets.size() < m_lineSets.size())
        m_stored.lineSets.push_back(std::make_unique<db::Dataset>(c, m_lineSets[m_stored.lineSets.size()].table,
                                                                  QStringList{QStringLiteral("ID"), QStringLiteral("XH")}));
}

const StoredBill &DocumentService::writtenBill()
{
    makeStoredDatasets();
    auto copy = [](const db::Dataset *from, db::Dataset *to) {
        if (!from || !to)
            return;
        // Takes over the rows as they were written, which saves reading them back, so this may
        // only be called after writeDatasets(). The lines keep the window's order.
        to->setColumns(from->columns());
        for (int r = 0; r < from->rowCount(); ++r)
            to->appendRow(from->writtenRow(r));
    };
    copy(m_header.get(), m_stored.header.get());
    copy(m_lines.get(), m_stored.lines.get());
    copy(m_settlement.get(), m_stored.settlement.get());
    for (std::size_t i = 0; i < m_lineSets.size(); ++i)
        copy(m_lineSets[i].ds.get(), m_stored.lineSets[i].get());
    return m_stored;
}

// The result is the shared m_stored, which the next call of this method or of writtenBill()
// overwrites.
const StoredBill &DocumentService::readStored(QByteArray *stamp)
{
    makeStoredDatasets();
    m_stored.header->load(QStringLiteral("select * from %1 where ID=?").arg(m_def.headerTable()), {m_number});
    for (db::Dataset *ds : {m_stored.lines.get(), m_stored.settlement.get()})
        if (ds)
            ds->load(QStringLiteral("select * from %1 where ID=? order by XH").arg(ds->table()), {m_number});
    for (std::size_t i = 0; i < m_lineSets.size(); ++i)
        m_stored.lineSets[i]->load(m_lineSets[i].select(), QVariantList{m_number} + m_lineSets[i].values);
    if (stamp) {
        *stamp = stampOf(m_stored.header.get(), true, m_unstampedHeader)
                 + stampOf(m_stored.lines.get(), false, m_unstampedLines) + stampOf(m_stored.settlement.get(), false);
        for (const auto &ds : m_stored.lineSets)
            *stamp += stampOf(ds.get(), false);
    }
    return m_stored;
}

QByteArray DocumentService::storedStamp(bool afterWrite)
{
    db::Connection &c = connection();
    auto of = [&](const QString &sql, const QVariantList &params, bool header, const QStringList &leftOut) {
        return stampOf(c, sql, params, header, leftOut);
    };
    // Called before a write to compare with m_stamp, and after it to get the new one, both times
    // inside the caller's transaction.
    QByteArray stamp = of(QStringLiteral("select * from %1 where ID=?").arg(m_def.headerTable()), {m_number}, true,
                          m_unstampedHeader);
    if (m_def.hasLines) {
        // The lines this unit has just written need no reading back.
        std::optional<QByteArray> lines;
        if (afterWrite)
            lines = writtenLinesStamp(*m_lines, m_number, m_unstampedLines);
        // Falls back to reading the lines when their written values might come back in another
        // form.
        stamp += lines ? *lines
                       : of(QStringLiteral("select * from %1 where ID=? order by XH").arg(m_def.lineTable()), {m_number}, false,
                            m_unstampedLines);
    }
    if (m_def.hasSettlement)
        stamp += of(QStringLiteral("select * from %1 where ID=? order by XH").arg(m_def.settlementTable()), {m_number},
                    false, {});
    for (const LineSet &set : m_lineSets)
        stamp += of(set.select(), QVariantList{m_number} + set.values, false, {});
    return stamp;
}

void DocumentService::requireUnchanged(const QByteArray &stored) const
{
    if (stored != m_stamp)
        throw db::ConflictError(db::conflictText());
}

QString DocumentService::takeNumber()
{
    core::BillNoContext ctx = m_session.numbering();
    // The number returned may differ from m_number; the caller then has to renumber the bill.
    return core::saveBillSerial(ctx, m_def.kind, m_number);
}

void DocumentService::insertNewHeader()
{
    // A number saved under another series (typed, or of another day) takes
    // no serial; a number that exists already steps on to the next free one.
    core::BillNoContext ctx = m_session.numbering();
    // If the proposed number is taken, the next one is fetched, the whole bill is renumbered and
    // the insert tried again, at most 50 times.
    for (int i = 0; i < 50; ++i) {
        if (m_header->insertUnlessKeyStored())
            return;
        const QString next = core::saveBillSerial(ctx, m_def.kind, m_number);
        // The same number again means that further tries would meet the same stored bill.
        if (next == m_number)
            break;
        renumber(next);
    }
    throw db::ConflictError(QStringLiteral("单号[") + m_number + QStringLiteral("]已存在！"));
}

void DocumentService::renumber(const QString &number)
{
    m_number = number;
    m_header->setValue(0, QStringLiteral("ID"), number);
    // The rows carry the number in their own ID column, so they have to follow the header or they
    // would be written under another bill.
    for (db::Dataset *ds : {m_lines.get(), m_settlement.get()})
        if (ds)
            for (int r = 0; r < ds->rowCount(); ++r)
                ds->setValue(r, QStringLiteral("ID"), number);
    for (LineSet &set : m_lineSets)
        for (int r = 0; r < set.ds->rowCount(); ++r)
            set.ds->setValue(r, QStringLiteral("ID"), number);
}

DocumentService::SaveResult DocumentService::save(SaveFor purpose)
{
    m_purpose = purpose;
    SaveResult result;
    // An audited bill is never written but for its live columns.
    if (!m_new && isAudited()) {
        saveLiveColumns();
        return result;
    }
    if (auto r = check()) {
        result.refusal = r;
        return result;
    }
    // Kept so that a failed save can give the bill its old number back, and a successful one can
    // report the change.
    const QString proposed = m_number;
    QByteArray written;
    try {
        db::runInTransaction(connection(), [&] {
            // Asked before anything is written, since writing may clear the change marks.
            const bool changes = m_new || hasPendingChanges() || (m_settlement && m_settlement->hasChanges());
            claimForWrite();
            writeDatasets();
            // Without changes the old stamp still holds, as claimForWrite() has just found the
            // stored bill equal to it.
            written = changes || m_new ? storedStamp(true) : m_stamp;
        });
    } catch (...) {
        if (m_number != proposed)
            renumber(proposed);
        throw;
    }
    if (m_number != proposed)
        result.renumberedFrom = proposed;
    // Changed only after the transaction has succeeded; after a failure the bill is still new, or
    // still has its old stamp, and can be saved again.
    m_new = false;
    m_stamp = written;
    return result;
}

void DocumentService::claimForWrite()
{
    if (m_new) {
        const QString number = takeNumber();
        if (number != m_number)
            renumber(number);
    } else {
        // Claimed first and compared second: the other way round, another window could change the
        // bill between the comparison and the claim.
        claimUnaudited();
        requireUnchanged(storedStamp());
    }
    // Runs once the number is settled, so what it prepares can rely on m_number, except that
    // insertNewHeader() may still move a new bill on.
    beforeWrite();
}

void DocumentService::writeDatasets()
{
    if (m_new) {
        // The header's insert finds whether the number is free; the lines of
        // a bill just inserted replace none.
        insertNewHeader();
        for (db::Dataset *ds : {m_lines.get(), m_settlement.get()})
            if (ds)
                ds->writeNewParent();
        for (LineSet &set : m_lineSets)
            set.ds->writeNewParent();
        return;
    }
    // The header goes first; its guard on SH stops the write before any line is replaced.
    m_header->write();
    if (m_lines)
        m_lines->write();
    if (m_settlement)
        m_settlement->write();
    for (LineSet &set : m_lineSets)
        set.ds->write();
}

DocumentService::SaveResult DocumentService::saveAndAudit()
{
    m_purpose = SaveFor::Audit;
    SaveResult result;
    // Unlike save(), which still writes the live columns, this ends in a conflict for a bill
    // already audited.
    if (!m_new && isAudited())
        throw db::ConflictError(db::conflictText());
    if (auto r = checkBeforePosting()) {
        result.refusal = r;
        return result;
    }
    const QString proposed = m_number;
    const int shr = m_header->columnIndex(QStringLiteral("SHR"));
    // Kept for the failure case: if SH stayed 'T' in the window, isAudited() would be true and the
    // next save would write live columns only.
    const QVariant shBefore = m_header->value(0, QStringLiteral("SH")), shrBefore = shr >= 0 ? m_header->value(0, shr) : QVariant();
    try {
        db::runInTransaction(connection(), [&] {
            claimForWrite();
            // Written audited: a new bill's insert, or the update guarded by
            // the stored SH 'F', claims the audit as the audit's own update does.
            m_header->setValue(0, QStringLiteral("SH"), QStringLiteral("T"));
            if (shr >= 0)
                m_header->setValue(0, shr, m_session.login.OperatorName);
            writeDatasets();
            // Stock is posted from the rows just written, and postEffects() follows it; an
            // exception in either undoes the save and the audit together.
            const StoredBill &bill = writtenBill();
            PostStock(connection(), stockContext(true), stockSteps(bill, true));
            postEffects(bill, true);
        });
    } catch (...) {
        if (m_number != proposed)
            renumber(proposed);
        m_header->setValue(0, QStringLiteral("SH"), shBefore);
        if (shr >= 0)
            m_header->setValue(0, shr, shrBefore);
        throw;
    }
    if (m_number != proposed)
        result.renumberedFrom = proposed;
    // The bill counts as stored from here, but it has to be reloaded before unaudit() can find it
    // unchanged.
    m_new = false;
    m_stamp.clear(); // matches no stored bill: it was not read back
    m_headerStamp.clear();
    return result;
}

void DocumentService::saveLiveColumns()
{
    QStringList set;
    QVariantList params;
    for (const QString &column : m_def.liveColumns) {
        const int col = m_header->columnIndex(column);
        // Other edits to an audited header are left out of the update, even if the window holds
        // some.
        if (col >= 0 && m_header->isColumnChanged(0, col)) {
            set << column + QStringLiteral("=?");
            params << m_header->value(0, col);
        }
    }
    if (set.isEmpty())
        return;
    // The number comes last because its placeholder follows those of the set list, as in "set ZZ=?
    // where ID=? and SH='T'".
    params << m_number;
    db::runInTransaction(connection(), [&] {
        db::execOne(connection(),
                    QStringLiteral("update %1 set %2 where ID=? and SH='T'").arg(m_def.headerTable(), set.join(QLatin1Char(','))),
                    params);
    });
    // Takes a fresh stamp and drops edits in the window that were not written.
    reload();
}

void DocumentService::audit()
{
    post(true);
}

void DocumentService::unaudit()
{
    post(false);
}

void DocumentService::post(bool audit)
{
    const QString auditor = m_session.login.OperatorName;
    // The stored bill's departments are read in its unit.
    m_depts.clear();
    db::runInTransaction(connection(), [&] {
        // SHR receives the operator in both directions, so after an unaudit it names the one who
        // undid the audit.
        QVariantList p{auditor, m_number};
        QString sql = audit ? QStringLiteral("update %1 set SH='T',SHR=? where ID=? and SH='F'")
                            : QStringLiteral("update %1 set SH='F',SHR=? where ID=? and SH='T'");
        sql = sql.arg(m_def.headerTable());
        // The test sits in the update itself, so a voucher number set a moment earlier by another
        // window still stops it. Tables without a PZH column are spared the condition.
        if (!audit && m_def.voucherGuard && m_header->columnIndex(QStringLiteral("PZH")) >= 0)
            sql += QStringLiteral(" and (PZH is null or PZH='')");
        sql += audit ? auditCondition(p) : unauditCondition(p);
        try {
            db::execOne(connection(), sql, p);
        } catch (const db::ConflictError &) {
            // The failed update does not say which condition was broken; the refusal methods look
            // for the exact cause, and without one the general conflict goes on.
            if (const auto why = audit ? auditRefusal() : unauditRefusal())
                throw core::PostingRefused(*why);
            throw;
        }
        QByteArray stamp;
        const StoredBill &bill = readStored(&stamp);
        // The digest leaves SH and SHR out, so the update above does not disturb it. Stock is then
        // posted from the stored rows, not from unsaved edits in the window.
        requireUnchanged(stamp);
        PostStock(connection(), stockContext(audit), stockSteps(bill, audit));
        postEffects(bill, audit);
    });
    if (!postLeavesBillRows()) {
        reload();
        return;
    }
    // The stored lines were found to be the window's: only the header moved.
    const QByteArray rest = m_stamp.mid(QCryptographicHash::hashLength(QCryptographicHash::Sha1));
    openHeader(m_number);
    m_stamp = m_headerStamp + rest;
    // openRest() is not run on this path, so its closing step is called here.
    afterLoad();
}

std::optional<QString> DocumentService::settledRefusal(const QString &settled, const QString &startedFrom)
{
    db::Rows h = connection().query(QStringLiteral("select SH,PZH,%1,%2 from %3 where ID=?")
                                        .arg(settled, startedFrom, m_def.headerTable()),
                                    {m_number});
    // If the bill is gone or not audited, settlement was not the obstacle, and post() reports the
    // general conflict.
    if (!h.next() || h.text(QStringLiteral("SH")) != QLatin1String("T"))
        return std::nullopt;
    if (!h.text(QStringLiteral("PZH")).trimmed().isEmpty())
        return texts::bookedNoUnaudit();
    // Columns 2 and 3 are the two amounts asked for: 150 settled against a start of 100 means a
    // later settlement and is refused, 100 against 100 is not.
    if (!db::sameValue(h.value(2).toDouble(), h.value(3).toDouble()))
        return texts::laterSettlement();
    return std::nullopt;
}

void DocumentService::remove()
{
    // A new bill has no stored rows yet, so dropping the window's copy is enough.
    if (m_new) {
        close();
        return;
    }
    db::runInTransaction(connection(), [&] {
        claimUnaudited();
        requireUnchanged(storedStamp());
        QStringList tables{m_def.settlementTable(), m_def.lineTable()};
        // Several line sets may share a table; deleting by ID clears all of them at once, so each
        // table is listed once.
        for (const LineSet &set : m_lineSets)
            if (!tables.contains(set.table))
                tables << set.table;
        // The header goes last, after the rows that refer to it by ID.
        tables << m_def.headerTable();
        // Kinds without lines or settlement give an empty table name, which is passed over.
        for (const QString &table : tables)
            if (!table.isEmpty())
                connection().exec(QStringLiteral("delete from %1 where ID=?").arg(table), {m_number});
    });
    close();
}

void DocumentService::reload()
{
    const QString number = m_number;
    openHeader(number);
    openRest();
}

QString DocumentService::newNumber()
{
    core::BillNoContext ctx = m_session.numbering();
    // Remembered so that opening this number next can skip the read.
    m_issued = core::newBillNo(ctx, m_def.kind);
    return m_issued;
}

QString DocumentService::adjacentNumber(const QString &direction, bool *noPrior)
{
    core::BillNoContext ctx = m_session.numbering();
    return core::adjacentBillNo(ctx, m_def.kind, m_number, direction, noPrior);
}

QString DocumentService::stockDept()
{
    return costDeptOf(headerValue(QStringLiteral("BMBM")).toString());
}

QString DocumentService::stockDept(const StoredBill &bill)
{
    // Posting works from the stored bill, so its department is taken from there and not from the
    // window's header.
    return costDeptOf(bill.headerValue(QStringLiteral("BMBM")).toString());
}

QString DocumentService::costDeptOf(const QString &dept)
{
    return heldDept(dept).stockDept;
}

const DocumentService::HeldDept &DocumentService::heldDept(const QString &code)
{
    auto it = m_depts.find(code);
    if (it == m_depts.end()) {
        HeldDept d{code, {}};
        db::Rows r = connection().query(QStringLiteral("select BM,FL,LX,MC from BM_BM where BM=?"), {code});
        if (r.next()) {
            d.stockDept = CostDeptOfRow(r.value(0).toString(), r.value(1).toString(), r.value(2).toString());
            d.name = r.value(3).toString();
        }
        // A code without a row is cached too, with its starting values, so it is not queried again
        // until the cache is cleared.
        it = m_depts.emplace(code, d).first;
    }
    return it->second;
}

QString DocumentService::heldDeptName(const QString &code)
{
    return heldDept(code).name;
}

void DocumentService::putSummary(const QString &kind, const QString &extra)
{
    auto it = m_kindNames.find(kind);
    if (it == m_kindNames.end())
        it = m_kindNames.emplace(kind, core::BillKindFullName(connection(), kind)).first;
    // A kind without a name leaves the summary as it is; that result is cached as well.
    if (it->second)
        core::PutBillSummary(*m_header, *it->second, extra);
}

StockPostingContext DocumentService::stockContext(bool audit) const
{
    StockPostingContext ctx;
    ctx.audit = audit;
    ctx.actionWord = m_def.actionWord(audit);
    ctx.allowNegativeStock = m_session.options.AllowNegativeStock;
    ctx.priceDecimals = m_session.options.PriceDecimals;
    return ctx;
}

std::vector<StockStep> DocumentService::lineSteps(const StoredBill &bill, const QString &dept, StockSide side,
                                                  const QString &valueColumn, const QString &variant)
{
    std::vector<StockStep> out;
    const db::Dataset *l = bill.lines.get();
    if (!l)
        return out;
    // A missing column gives -1, which counts as 0 for quantity and value below; the goods code
    // has no such fallback, so the lines must have SPBM.
    const int goods = l->columnIndex(QStringLiteral("SPBM")), qty = l->columnIndex(m_def.quantityColumn),
              value = l->columnIndex(valueColumn);
    out.reserve(std::size_t(l->rowCount()));
    // Steps are made from the last line to the first: three lines give the rows 2, 1, 0.
    for (int r = l->rowCount() - 1; r >= 0; --r) {
        StockStep s;
        s.dept = dept;
        s.goods = l->cell(r, goods).toString();
        s.side = side;
        s.quantity = qty < 0 ? 0 : db::cellNumber(l->cell(r, qty));
        s.value = value < 0 ? 0 : db::cellNumber(l->cell(r, value));
        s.variant = variant;
        out.push_back(std::move(s));
    }
    return out;
}

} // namespace business

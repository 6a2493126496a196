/*
 * Copies audited documents from a source database to a target, one transaction per batch.
 * replayTable() reads the headers and cuts them into units; in each unit lookUpBatch() finds what
 * the target already holds, receiveDocument() takes or skips each header, and flushBatch() writes
 * the result. In between, apply() only queues rows, stock steps and partner effects in the pending
 * members, though a line that settles something forces an early flush(). The pending, prefetched
 * and looked-up members belong to one unit, so a failed or repeated unit has to pass through
 * discardBatch() before anything else is queued.
 */
#include "Replay.h"

#include "business/AssignJEForm.h"
#include "business/StockPosting.h"
#include "core/PartnerPosting.h"
#include "platform/db/Transaction.h"

#include <QCryptographicHash>
#include <algorithm>
#include <QRegularExpression>
#include <QSet>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace zt {

// The base class is initialised before the members, so reason is still whole when its text is
// copied for what() and is moved only afterwards.
ReplayFailed::ReplayFailed(QString displayName, QString id, QString reason)
    : std::runtime_error(reason.toStdString()), m_display(std::move(displayName)), m_id(std::move(id)), m_reason(std::move(reason))
{
}

QString ReplayFailed::message() const
{
    // Without a number the brackets go too, as for the failures of copyNew(), which concern a
    // whole table.
    return QStringLiteral("上传") + m_display + (m_id.isEmpty() ? QString() : QStringLiteral("[") + m_id + QStringLiteral("]"))
        + QStringLiteral("失败！原因：") + m_reason;
}

namespace {

// The two exception types with a QString message of their own are tried first; anything else falls
// back to what(), read as UTF-8.
QString reasonOf(const std::exception &e)
{
    if (auto *d = dynamic_cast<const db::DbError *>(&e))
        return d->message();
    if (auto *p = dynamic_cast<const core::PostingRefused *>(&e))
        return p->message();
    return QString::fromStdString(e.what());
}

} // namespace

namespace {

// A value as text the same from either kind of database and from a file.
QString canonical(const QVariant &v)
{
    // Null, invalid and empty text all become the empty text, so a source that stores '' and one
    // that stores null give the same digest.
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        // Six fixed places, then the zeros cut from the right: 12.5 goes from "12.500000" to
        // "12.5". The point is always there to stop the loop, so 100 becomes "100." and then
        // "100", not "1".
        QString t = QString::number(v.toDouble(), 'f', 6);
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
        // A tiny negative such as -0.0000001 rounds to "-0.000000" and is cut to "-0"; it has to
        // read the same as zero.
        return t == QLatin1String("-0") ? QStringLiteral("0") : t;
    }
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        // A plain date gets midnight added, so it matches the same day read from a date-and-time
        // column.
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    default:
        break;
    }
    QString t = v.toString();
    // Only a text that starts as a date can be one.
    if (t.size() < 10 || t.at(4) != QLatin1Char('-') || !t.at(0).isDigit())
        return t;
    // Accepts a date alone or with a time, after a blank or a T, and drops fractions of a second:
    // "2024-03-05T08:30:00.000" becomes "2024-03-05 08:30:00" and "2024-03-05" becomes "2024-03-05
    // 00:00:00". A text with anything else behind it stays as it is.
    static const QRegularExpression stamp(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d)(?:[ T](\\d\\d:\\d\\d:\\d\\d))?(?:\\.\\d*)?$"));
    if (const auto m = stamp.match(t); m.hasMatch())
        return m.captured(1) + QLatin1Char(' ') + (m.captured(2).isEmpty() ? QStringLiteral("00:00:00") : m.captured(2));
    return t;
}

// A text's UTF-8 bytes onto a buffer without a copy of its own.
void appendUtf8(std::string &out, QStringView t)
{
    for (qsizetype i = 0; i < t.size(); ++i) {
        char32_t c = t[i].unicode();
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        // A surrogate pair is joined into one code point, and ++i steps over its second half; the
        // result then takes the four-byte branch below.
        if (QChar::isHighSurrogate(c) && i + 1 < t.size() && t[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), t[++i].unicode());
        else if (QChar::isSurrogate(c)) {
            out += t.sliced(i, 1).toUtf8().toStdString(); // as Qt writes a lone half
            continue;
        }
        // Each branch writes the lead byte and the middle bytes; the last six bits are common to
        // all three and follow after them. U+5E97, for example, gives E5 BA in the second branch
        // and 97 at the end.
        if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
        }
        out += char(0x80 | (c & 0x3F));
    }
}

// The canonical text of a value onto a row's bytes. A number whose
// shortest text has at most six places is that text (what six fixed places
// with the zeros cut leave); any other takes the general way.
void appendCanonical(std::string &out, const QVariant &v)
{
    // A shortcut past canonical() that must give exactly its bytes, since a digest may be compared
    // with one logged earlier. Null is mapped to UnknownType and adds nothing, like canonical()'s
    // empty text.
    switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
    case QMetaType::UnknownType:
        return;
    case QMetaType::Double: case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong: {
        const double d = v.toDouble();
        // Below 1e9 a number with six places has at most 15 significant digits, which a double
        // keeps, so its shortest text and its six-place text agree.
        if (std::fabs(d) < 1e9) {
            char buf[64];
            // Writes the fewest digits that read back as the same double: 0.1 gives "0.1". A value
            // with more than six places, such as 1.0/3, leaves the switch and is rounded by
            // canonical().
            const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
            const char *dot = static_cast<const char *>(std::memchr(buf, '.', size_t(r.ptr - buf)));
            if (!dot || r.ptr - dot - 1 <= 6) {
                if (r.ptr - buf == 2 && buf[0] == '-' && buf[1] == '0')
                    out += '0';
                else
                    out.append(buf, size_t(r.ptr - buf));
                return;
            }
        }
        break;
    }
    case QMetaType::QString: {
        // The text is read in place, without a copy. The test for a possible date has to stay the
        // same as the one in canonical(), or a date text would skip its normal form.
        const QString &t = *static_cast<const QString *>(v.constData());
        if (t.size() < 10 || t.at(4) != QLatin1Char('-') || !t.at(0).isDigit()) {
            appendUtf8(out, t);
            return;
        }
        break;
    }
    default:
        break;
    }
    out += canonical(v).toUtf8().toStdString();
}

// Adds one row as name=value pairs, each closed by 0x1F, with 0x1E after the row, so that text
// moved from one column or row to another changes the digest. A null column still writes its name.
// The skipped names are compared exactly, so the row's names have to be in upper case.
void addRow(QCryptographicHash &h, const QVariantMap &row)
{
    // What the store moves on its own documents after the audit.
    static const QSet<QString> later{QStringLiteral("EJS"), QStringLiteral("WJS"), QStringLiteral("ETX"), QStringLiteral("WTX"),
                                     QStringLiteral("PZH"), QStringLiteral("DY"),  QStringLiteral("ID_JBD")};
    std::string bytes;
    bytes.reserve(2048);
    for (auto it = row.begin(); it != row.end(); ++it) { // QVariantMap: names in order
        if (later.contains(it.key()))
            continue;
        appendUtf8(bytes, it.key());
        bytes += '=';
        appendCanonical(bytes, it.value());
        bytes += '\x1f';
    }
    bytes += '\x1e';
    h.addData(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

} // namespace

// Hashes the header, then the lines, then the settlement rows. The 0x1D before each group is
// written even when the group is empty, so a row that changes groups changes the digest. The order
// of the rows counts as well, which is why the source is read by XH where it has one. Any change
// to these bytes would make documents already in the receipt log look modified when they are sent
// again.
QString documentDigest(const SourceDocument &d)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    addRow(h, d.header);
    for (const auto *rows : {&d.lines, &d.settlement}) {
        h.addData(QByteArrayView("\x1d", 1));
        for (const QVariantMap &r : *rows)
            addRow(h, r);
    }
    return QString::fromLatin1(h.result().toHex());
}

QString ChangedDocument::message() const
{
    return displayName + QStringLiteral("[") + id + QStringLiteral("]上传后已被修改，总店保留已接收的单据！");
}

// Both connections are kept as references and have to outlive this object.
Replay::Replay(db::Connection &source, db::Connection &target, ReplayOptions options)
    : m_source(source), m_target(target), m_options(std::move(options))
{
}

// The answer is kept for the life of the object, so the source's tables must not change shape
// during a run. References into a std::map stay valid when entries are added, so callers may hold
// the result.
const Replay::SourceTable &Replay::sourceTable(const QString &table)
{
    auto it = m_sourceTables.find(table);
    if (it == m_sourceTables.end()) {
        SourceTable t;
        t.exists = m_source.tableExists(table);
        t.numbered = t.exists && m_source.columnNames(table).contains(QStringLiteral("XH"), Qt::CaseInsensitive);
        it = m_sourceTables.emplace(table, t).first;
    }
    return it->second;
}

// Once a table has been fetched for the batch, an ID without an entry means the document has no
// rows there, and no query is sent. Only a table that was not fetched, as under replayDocument(),
// is read document by document.
std::vector<QVariantMap> Replay::sourceRows(const QString &table, const QString &id)
{
    const auto fetched = m_fetched.find(table);
    if (fetched != m_fetched.end()) {
        const auto rows = fetched->second.find(id);
        return rows == fetched->second.end() ? std::vector<QVariantMap>{} : rows->second;
    }
    const SourceTable &t = sourceTable(table);
    if (!t.exists)
        return {};
    QString sql = QStringLiteral("select * from ") + table + QStringLiteral(" where ID=?");
    if (t.numbered)
        sql += QStringLiteral(" order by XH");
    return readRows(m_source, sql, {id});
}

void Replay::fetchBatchRows(const ExchangedTable &t, const QVariantList &ids)
{
    m_fetched.clear();
    QStringList tables;
    if (t.lines)
        tables << t.linesTable();
    if (t.settlement)
        tables << t.settlementTable();
    for (const QString &table : tables) {
        const SourceTable &src = sourceTable(table);
        // The entry is made before the checks below, so a missing table also counts as fetched and
        // sourceRows() answers from memory.
        auto &byId = m_fetched[table];
        if (!src.exists || ids.isEmpty())
            continue;
        // The IDs go out in slices, which bounds the number of parameters in one statement: 1200
        // IDs make queries of 500, 500 and 200.
        for (qsizetype from = 0; from < ids.size(); from += 500) {
            const QVariantList part = ids.mid(from, 500);
            QString sql = QStringLiteral("select * from %1 where ID in (%2)")
                              .arg(table, QStringList(part.size(), QStringLiteral("?")).join(QLatin1Char(',')));
            // The order runs across all documents of the slice, but each document's rows are
            // appended in that order and so end up sorted by XH.
            if (src.numbered)
                sql += QStringLiteral(" order by XH");
            for (QVariantMap &row : readRows(m_source, sql, part))
                byId[row.value(QStringLiteral("ID")).toString()].push_back(std::move(row));
        }
    }
}

const QStringList &Replay::targetColumns(const QString &table)
{
    auto it = m_targetColumns.find(table);
    if (it == m_targetColumns.end()) {
        // A table the target lacks would drop every row without a word.
        if (!m_target.tableExists(table))
            throw db::DbError(QStringLiteral("数据表[") + table + QStringLiteral("]不存在"));
        it = m_targetColumns.emplace(table, m_target.columnNames(table)).first;
    }
    return it->second;
}

// Only collects effects in m_partners; flush() posts them. A document without a partner code moves
// neither partner nor member amounts.
void Replay::postPartner(const QString &table, const QVariantMap &h)
{
    const QString partner = str(h, "DWBM");
    if (partner.isEmpty())
        return;
    // Posted with the batch's stock, after it (the audits' lock order); a
    // partner the head office lacks gets no effect.
    for (const PartnerEffect &e : partnerEffects(table, h)) {
        // A balance change is passed as a direction and a positive amount: -30 becomes false and
        // 30.
        if (e.way == PartnerWay::Balance)
            m_partners.adjustBalance(partner, e.column, e.delta > 0, std::fabs(e.delta));
        else
            m_partners.addToColumn(partner, e.column, e.delta); // the column comes from the rules' own fixed list
    }
    const int mode = memberPostingMode(table);
    // A negative mode means that the table posts nothing on a member. Mode 1 is handed on as 2,
    // any other as 0.
    if (mode >= 0) {
        core::MemberDocument d{num(h, "YJS"), num(h, "BCJF"), num(h, "DXJF"), num(h, "CZJE")};
        // A copy is not audited again: the card balance is not tested (mode 2).
        m_partners.postMember(partner, d, mode == 1 ? 2 : 0, m_options.serverDate);
    }
}

// Moves the line's XJS from the open amount WJS to the settled amount EJS, either on an opening
// item in QCWLD_MX or on the header of the document the line names. With EJS null, WJS 100 and XJS
// 30 the row ends at 30 and 70. The target must already hold the row, so apply() flushes first.
void Replay::settleOpenItem(const QVariantMap &l, const QString &partner, const QString &kind)
{
    const double xjs = num(l, "XJS");
    const QString djid = str(l, "DJID");
    if (settlesOpening(l)) {
        db::Rows r = m_target.query(QStringLiteral("select ID,XH from QCWLD_MX where DJID=? and DWBM=? and KXLX=? order by ID desc")
                                        + m_target.dialect().forUpdate(),
                                    {djid, partner, kind});
        // Only the first row, the one with the highest ID, is settled; without a match the line
        // has no effect here.
        if (!r.next())
            return;
        const QVariant id = r.value(0), xh = r.value(1);
        m_target.exec(QStringLiteral("update QCWLD_MX set EJS=coalesce(EJS,0)+?,WJS=coalesce(WJS,0)-? where ID=? and XH=?"), {xjs, xjs, id, xh});
        return;
    }
    // Only a kind of the exchanged list names a table.
    const ExchangedTable *t = findExchanged(m_options.exchanged, str(l, "DJLX") + QStringLiteral("_ZB"));
    if (!t)
        return;
    m_target.exec(QStringLiteral("update ") + t->table + QStringLiteral(" set EJS=coalesce(EJS,0)+?,WJS=coalesce(WJS,0)-? where ID=?"),
                  {xjs, xjs, djid});
}

// Charges the line's XTX to one row of FSD_MX: the lowest XH of the named document that has the
// same accounts and an open rest. No such row means no change.
void Replay::amortisePrepaidLine(const QVariantMap &l)
{
    QString sql = QStringLiteral("select ID,XH,ETX,WTX,DTX from FSD_MX where ID=? and KM1BM=?");
    QVariantList p{str(l, "DJID"), str(l, "KM1BM")};
    // KM2BM and KM3BM narrow the search only when the line fills them; an empty one matches
    // whatever the row holds.
    for (const char *k : {"KM2BM", "KM3BM"}) {
        if (!str(l, k).isEmpty()) {
            sql += QStringLiteral(" and ") + QLatin1String(k) + QStringLiteral("=?");
            p << str(l, k);
        }
    }
    // The new ETX and WTX are worked out here from the values read and written back whole, so the
    // row stays locked in between; otherwise a change made by another transaction meanwhile would
    // be overwritten.
    sql += QStringLiteral(" and WTX>0 order by XH") + m_target.dialect().forUpdate();
    db::Rows r = m_target.query(sql, p);
    if (!r.next())
        return;
    const QVariant id = r.value(0), xh = r.value(1);
    const Amortised a = amortise(r.value(2).toDouble(), r.value(3).toDouble(), r.value(4).toDouble(), num(l, "XTX"));
    m_target.exec(QStringLiteral("update FSD_MX set ETX=?,WTX=? where ID=? and XH=?"),
                  {m_target.roundToColumn(QStringLiteral("FSD_MX"), QStringLiteral("ETX"), a.ETX),
                   m_target.roundToColumn(QStringLiteral("FSD_MX"), QStringLiteral("WTX"), a.WTX), id, xh});
}

SourceDocument Replay::readDocument(const ExchangedTable &t, const QVariantMap &header)
{
    SourceDocument d;
    d.header = header;
    const QString id = str(header, "ID");
    if (t.lines)
        d.lines = sourceRows(t.linesTable(), id);
    if (t.settlement)
        d.settlement = sourceRows(t.settlementTable(), id);
    return d;
}

// Goes round the receipt log and the check for a number already held, so the caller has to know
// that the target lacks the document.
void Replay::replayDocument(const ExchangedTable &t, const QVariantMap &header)
{
    apply(t, readDocument(t, header));
    flush();
}

// Gathers rows by table in a list that keeps the order of first use, so flush() writes a header's
// table before its lines' table. A table without rows gets no entry, and the target is then not
// asked for its columns.
void Replay::defer(const QString &table, const std::vector<QVariantMap> &rows)
{
    if (rows.empty())
        return;
    // A value that does not fit fails the batch's writing, and the batch run
    // again one document at a time names the document.
    auto it = std::find_if(m_pendingRows.begin(), m_pendingRows.end(), [&](const auto &p) { return p.first == table; });
    if (it == m_pendingRows.end()) {
        m_pendingRows.emplace_back(table, rows);
    } else {
        it->second.insert(it->second.end(), rows.begin(), rows.end());
    }
}

// Has to run after a failure too: rows left from a rolled-back unit would be written with the next
// one.
void Replay::discardPending()
{
    m_pendingRows.clear();
    m_pendingSteps.clear();
    m_partners.clear();
}

// Writes the queued rows, then posts stock, then partners. apply() also calls it in the middle of
// a document, when rows of earlier documents may still be waiting.
void Replay::flush()
{
    // What fails here may be any pending document's (a partner's refusal).
    m_flushing = true;
    for (const auto &[table, rows] : m_pendingRows)
        insertRowsByName(m_target, table, rows, targetColumns(table));
    if (!m_pendingSteps.empty()) {
        // All the batch's stock rows locked at once, in key order.
        business::StockPostingContext ctx;
        ctx.actionWord = QStringLiteral("接收");
        ctx.allowNegativeStock = true;
        ctx.priceDecimals = m_options.priceDecimals;
        business::PostStock(m_target, ctx, m_pendingSteps);
    }
    m_partners.post(m_target, m_options.pointsDecimals, core::PartnerPostings::Missing::Skip);
    discardPending();
    // Reached only when all the writing succeeded. After an exception the flag stays set, and
    // replayTable() reads it to tell a shared failure from one document's own.
    m_flushing = false;
}

// Each department is looked up once, and the answer is kept across batches.
QString Replay::costDept(const QString &dept)
{
    auto it = m_costDept.find(dept);
    if (it == m_costDept.end())
        it = m_costDept.emplace(dept, business::CostDept(m_target, dept)).first;
    return it->second;
}

// Queues a document's rows and effects for flush(). Settlements, amortisation and used coupons are
// the exception: they reach the target at once, within the caller's transaction.
void Replay::apply(const ExchangedTable &t, const SourceDocument &d)
{
    const QString table = t.table;
    QVariantMap h = d.header;
    // Works on a copy of the header. The store's own EJS already contains its settlements, and
    // replaying the settling lines adds them again: a document that arrived with 30 settled would
    // end at 60. So the amounts go back to the start where the rules give one.
    if (const auto open = resetOpenAmounts(table, h)) {
        h.insert(QStringLiteral("EJS"), open->EJS);
        h.insert(QStringLiteral("WJS"), open->WJS);
    }
    defer(table, {h});
    if (h.contains(QStringLiteral("DWBM")))
        postPartner(table, h);

    auto stockStep = [&](const StockEffect &e, const QVariantMap &l) {
        business::StockStep s;
        s.dept = costDept(e.dept);
        s.goods = str(l, "SPBM");
        s.side = e.side;
        s.value = num(l, e.amountColumn.toLatin1().constData());
        // A value-only effect moves the amount and leaves the quantity alone, even when the row
        // has an SL.
        s.quantity = e.valueOnly ? 0 : num(l, "SL");
        s.valueOnly = e.valueOnly;
        s.testNegative = false;
        m_pendingSteps.push_back(std::move(s));
    };
    for (const StockEffect &e : headerStockEffects(table, h))
        stockStep(e, h);

    if (t.lines) {
        // The effects depend on the table and the header alone, so one list serves all the lines.
        const std::vector<StockEffect> effects = lineStockEffects(table, h);
        for (const QVariantMap &l : d.lines) {
            for (const StockEffect &e : effects)
                stockStep(e, l);
            const QString kind = settledKind(table, h, l);
            if (!kind.isEmpty() || amortisesPrepaid(table))
                flush(); // what a line settles may be waiting to be written
            if (!kind.isEmpty())
                settleOpenItem(l, str(h, "DWBM"), kind);
            else if (amortisesPrepaid(table))
                amortisePrepaidLine(l);
        }
        // The lines are queued after the loop, so a flush inside it writes this document's header
        // but not yet its lines.
        defer(t.linesTable(), d.lines);
    }
    if (t.settlement)
        defer(t.settlementTable(), d.settlement);
    // A coupon the store took is used here too; one used here already stays
    // as it is (a copy is not audited again).
    for (const QVariantMap &s : d.settlement)
        for (const QString &n : usedCoupons(table, s))
            business::UseCoupon(m_target, n, str(h, "ID"));
}

// The batch's own log rows are searched first, because they reach JK_JSRZ only in flushBatch(),
// and a line may refer to a document received a moment earlier. The result is empty when the
// store's document was never logged.
QString Replay::receivedNumber(const QString &table, const QString &storeNumber)
{
    for (const QVariantMap &r : m_pendingLog)
        if (r.value(QStringLiteral("TABLENAME")).toString() == table && r.value(QStringLiteral("YDJID")).toString() == storeNumber)
            return r.value(QStringLiteral("DJID")).toString();
    return m_target
        .scalar(QStringLiteral("select DJID from JK_JSRZ where MDBM=? and TableName=? and YDJID=?"), {m_options.store, table, storeNumber})
        .toString();
}

QString Replay::referencedTable(const QString &table, const QVariantMap &line) const
{
    // Turns the line's kind into a header table: " fsd" gives "FSD_ZB". A line without a kind
    // refers to FSD_ZB in an amortising table and to nothing elsewhere.
    const QString kind = str(line, "DJLX").trimmed().toUpper();
    if (!kind.isEmpty())
        return kind + QStringLiteral("_ZB");
    return amortisesPrepaid(table) ? QStringLiteral("FSD_ZB") : QString();
}

int Replay::receiveDocument(const ExchangedTable &t, const QVariantMap &header)
{
    const QString storeNumber = str(header, "ID");
    // Outside replayTable() the lookup covers this one document only and stays in force until
    // flushBatch(), so a direct caller has to call flushBatch() before the next document.
    if (!m_batchLooked)
        lookUpBatch(t, {header});
    const bool held = m_held.contains(storeNumber);
    if (m_options.store.isEmpty()) {
        if (held)
            return 0; // received before
        apply(t, readDocument(t, header));
        return 1;
    }
    SourceDocument d = readDocument(t, header);
    // Taken before the number and the references are rewritten, so it describes the document as
    // the store holds it and matches when the same document is sent again.
    const QString digest = documentDigest(d);
    if (const auto logged = m_logged.find(storeNumber); logged != m_logged.end()) {
        // Only what this store sent is skipped; a later change is reported, not taken.
        if (logged->second != digest)
            m_batchChanged.push_back({t.displayName, storeNumber});
        return 0;
    }
    // A number another origin holds here gets the store's code.
    const QString number = held ? storeNumber + QLatin1Char('-') + m_options.store : storeNumber;
    // The lines and settlement rows belong to the header by ID, so all three change together. When
    // "0012" is held here, the document of store "S3" becomes "0012-S3".
    if (number != storeNumber) {
        const QString id = QStringLiteral("ID");
        d.header.insert(id, number);
        for (auto *rows : {&d.lines, &d.settlement})
            for (QVariantMap &r : *rows)
                r.insert(id, number);
    }
    // The store's references to its own documents follow them to their numbers here.
    for (QVariantMap &l : d.lines) {
        const QString ref = str(l, "DJID");
        if (ref.isEmpty())
            continue;
        const QString refTable = referencedTable(t.table, l);
        if (refTable.isEmpty())
            continue;
        // A line that settles the store's "0012" has to reach "0012-S3" here and not another
        // origin's "0012". A reference the log does not know stays as it is.
        const QString here = receivedNumber(refTable, ref);
        if (!here.isEmpty())
            l.insert(QStringLiteral("DJID"), here);
    }
    apply(t, d);
    // Queued only after apply() went through, and written in the same transaction as the document,
    // so neither is stored without the other.
    m_pendingLog.push_back({{QStringLiteral("MDBM"), m_options.store}, {QStringLiteral("TABLENAME"), t.table},
                            {QStringLiteral("YDJID"), storeNumber}, {QStringLiteral("DJID"), number}, {QStringLiteral("ZY"), digest},
                            {QStringLiteral("JSSJ"), m_batchTime}});
    return 1;
}

// Prepares a unit: the lines and settlement rows from the source, the numbers the target holds
// and, with a store, the digests logged for it. The sets of the previous unit are dropped first.
void Replay::lookUpBatch(const ExchangedTable &t, const std::vector<QVariantMap> &headers)
{
    m_batchTime = m_target.toDb(QDateTime::currentDateTime()); // the batch is received at once
    m_held.clear();
    m_logged.clear();
    QStringList marks;
    QVariantList ids;
    for (const QVariantMap &h : headers) {
        marks << QStringLiteral("?");
        ids << str(h, "ID");
    }
    fetchBatchRows(t, ids);
    // An empty list would produce "in ()", which is not valid SQL.
    if (!ids.isEmpty()) {
        const QString in = QStringLiteral(" in (") + marks.join(QLatin1Char(',')) + QStringLiteral(")");
        db::Rows r = m_target.query(QStringLiteral("select ID from ") + t.table + QStringLiteral(" where ID") + in, ids);
        while (r.next())
            m_held.insert(r.value(0).toString());
        if (!m_options.store.isEmpty()) {
            // The parameters follow the question marks in order: the store, the table, then the
            // IDs.
            QVariantList p{m_options.store, t.table};
            p += ids;
            db::Rows l = m_target.query(QStringLiteral("select YDJID,ZY from JK_JSRZ where MDBM=? and TableName=? and YDJID") + in, p);
            while (l.next())
                m_logged.emplace(l.value(0).toString(), l.value(1).toString());
        }
    }
    m_batchLooked = true;
}

// Writes the documents before their log rows. The log table is touched only when there are log
// rows, so a run without a store works on a target that has no JK_JSRZ.
void Replay::flushBatch()
{
    m_fetched.clear();
    flush();
    if (!m_pendingLog.empty())
        insertRowsByName(m_target, QLatin1String(ReceiptLogTable), m_pendingLog, targetColumns(QLatin1String(ReceiptLogTable)));
    m_pendingLog.clear();
    m_batchLooked = false;
}

// The held and logged numbers may stay: with m_batchLooked false, the next lookup replaces them
// before they are used.
void Replay::discardBatch()
{
    discardPending();
    m_pendingLog.clear();
    m_fetched.clear();
    m_batchLooked = false;
}

int Replay::replayTable(const ExchangedTable &t)
{
    if (!m_source.tableExists(t.table))
        return 0;
    // A table without RQ cannot be limited to days, so all its audited documents are offered, in
    // ID order.
    const bool dated = m_source.columnNames(t.table).contains(QStringLiteral("RQ"), Qt::CaseInsensitive);
    QString sql = QStringLiteral("select * from ") + t.table + QStringLiteral(" where SH='T'");
    QVariantList params;
    if (dated && m_options.from.isValid() && m_options.to.isValid()) {
        sql += QStringLiteral(" and RQ between ? and ?");
        params = dayBounds(m_source, m_options.from, m_options.to);
    }
    sql += QStringLiteral(" order by ") + (dated ? QStringLiteral("RQ,ID") : QStringLiteral("ID"));
    const std::vector<QVariantMap> headers = readRows(m_source, sql, params);
    int count = 0;
    // The number of the document in hand, empty during the writing of a batch of several; the
    // handler below uses it to name the failure.
    QString current;
    // One unit of documents [from, to): committed whole or not at all.
    auto runUnit = [&](size_t from, size_t to) {
        const int n = db::runInTransaction(m_target, [&] {
            // An earlier attempt that failed while writing leaves the flag set.
            m_flushing = false;
            m_batchChanged.clear();
            discardBatch(); // a unit run again starts afresh
            // Stores sending the same table at once take their numbers in turn.
            if (m_target.kind() == db::Kind::PostgreSQL)
                m_target.scalar(QStringLiteral("select pg_advisory_xact_lock(hashtext(?))"), {QStringLiteral("JK_JSRZ.") + t.table});
            // Has to follow the lock: looked up before it, a number that another store is just
            // taking could be missed. The lock ends with the transaction.
            lookUpBatch(t, std::vector<QVariantMap>(headers.begin() + qsizetype(from), headers.begin() + qsizetype(to)));
            int received = 0;
            for (size_t i = from; i < to; ++i) {
                current = str(headers[i], "ID");
                received += receiveDocument(t, headers[i]);
            }
            // What fails now is the batch's common writing.
            current = to - from == 1 ? str(headers[from], "ID") : QString();
            flushBatch();
            return received;
        });
        // Joined to the run's list only after the commit, so a unit that is run again does not
        // report the same document twice.
        m_changed.insert(m_changed.end(), m_batchChanged.begin(), m_batchChanged.end());
        m_batchChanged.clear();
        if (m_options.progress)
            m_options.progress(t.table, int(to), int(headers.size()));
        return n;
    };
    // With 450 headers and a batch size of 200 the units are [0,200), [200,400) and [400,450). The
    // batch size has to be at least 1, or from would not advance.
    for (size_t from = 0; from < headers.size(); from += size_t(m_options.batchSize)) {
        const size_t to = std::min(headers.size(), from + size_t(m_options.batchSize));
        try {
            count += runUnit(from, to);
        } catch (const std::exception &e) {
            discardBatch();
            // An error while reading or applying a document is that document's own and stops the
            // run with its number. The flag is needed as well, because a flush in the middle of a
            // document can fail on rows of an earlier one.
            if (!current.isEmpty() && !m_flushing)
                throw ReplayFailed(t.displayName, current, reasonOf(e));
            // The batch's common writing failed: one document at a time finds
            // the one to name, the ones before it received.
            for (size_t i = from; i < to; ++i) {
                try {
                    // Each document now commits by itself. If all of them pass alone, the run
                    // simply goes on with the next batch.
                    count += runUnit(i, i + 1);
                } catch (const std::exception &one) {
                    discardBatch();
                    throw ReplayFailed(t.displayName, str(headers[i], "ID"), reasonOf(one));
                }
            }
        }
    }
    return count;
}

// Compares the key of each source row with the target and inserts the missing rows in one
// transaction; rows already there are left unchanged. The table and column names become part of
// the SQL text and only values are bound, so callers have to pass fixed names.
int Replay::copyNew(const QString &table, const QString &keyColumn, const QString &displayName, const QString &dateColumn)
{
    if (!m_source.tableExists(table))
        return 0;
    std::vector<QVariantMap> fresh;
    try {
        return db::runInTransaction(m_target, [&] {
            // The transaction body may run more than once, and rows from a failed attempt would be
            // inserted twice.
            fresh.clear();
            const QString exists = QStringLiteral("select 1 from ") + table + QStringLiteral(" where ") + keyColumn + QStringLiteral("=?");
            QString sql = QStringLiteral("select * from ") + table;
            QVariantList params;
            if (!dateColumn.isEmpty() && m_options.from.isValid() && m_options.to.isValid()) {
                sql += QStringLiteral(" where ") + dateColumn + QStringLiteral(" between ? and ?");
                params = dayBounds(m_source, m_options.from, m_options.to);
            }
            db::Rows r = m_source.query(sql + QStringLiteral(" order by ") + keyColumn, params);
            while (r.next()) {
                QVariantMap row = upperRow(r);
                // An invalid result means that the target has no row with this key. The row's
                // names are in upper case, so the key's name is raised to match.
                if (!m_target.scalar(exists, {row.value(keyColumn.toUpper())}).isValid())
                    fresh.push_back(std::move(row));
            }
            insertRowsByName(m_target, table, fresh);
            return int(fresh.size());
        });
    } catch (const std::exception &e) {
        throw ReplayFailed(displayName, {}, reasonOf(e));
    }
}

} // namespace zt

/*
 * Holds one department's counted goods as an editable row set, fills it from scans or a terminal
 * workbook and replaces the stored rows in one transaction. load keeps a hash of the stored rows,
 * and save compares it with a fresh one under a lock, then keeps the hash of what it wrote. load
 * has to run before save: without it the stamp is empty and no stored state matches it.
 */
#include "KC_PdzbbService.h"

#include "StockBills.h"
#include "core/NumberEntry.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/excel/SheetReader.h"

#include <QCryptographicHash>

namespace stock {

namespace texts {
QString sheetChanged() { return QStringLiteral("盘点准备表已被他人修改，请重新打开！"); }
QString unknownBarcode(const QString &code)
{
    return QStringLiteral("该条码(") + code + QStringLiteral(")无符合条件的商品与之对应！");
}
QString badCount(const QString &text) { return QStringLiteral("[数量]的值[") + text + QStringLiteral("]不是合法的数字！"); }
QString confirmClearSheet() { return QStringLiteral("您确信要清空盘点准备表吗?"); }
} // namespace texts

namespace {

bool isNumberCell(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::LongLong:
    case QMetaType::UInt: case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A null gets a mark of its own, unlike an empty text, and separators end each value and row, so
// that "ab","c" and "a","bc" hash differently. The row order counts too, which is why load and
// storedStamp must use the same query.
QByteArray stampOf(const db::Dataset &ds)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (int r = 0; r < ds.rowCount(); ++r) {
        for (int c = 0; c < ds.columnCount(); ++c) {
            const QVariant v = ds.value(r, c);
            h.addData(v.isNull() ? QByteArray("\x01N", 2) : v.toString().toUtf8());
            h.addData(QByteArray("\x1f", 1));
        }
        h.addData(QByteArray("\x1e", 1));
    }
    return h.result();
}

} // namespace

// Leading zeros survive only in a text cell: the text 007 stays 007, the number 7 gives 7.
QString TerminalText(const QVariant &cell)
{
    if (!cell.isValid() || cell.isNull())
        return {};
    if (isNumberCell(cell))
        return business::generalNumber(cell.toDouble());
    return cell.toString().trimmed();
}

bool TerminalCount(const QVariant &cell, double &count)
{
    if (isNumberCell(cell)) {
        count = cell.toDouble();
        return true;
    }
    const QString text = TerminalText(cell);
    if (text.isEmpty()) {
        count = 1;
        return true;
    }
    return core::parsePlainDecimal(text, &count);
}

StocktakeSheet::StocktakeSheet(business::DocumentSession &session, QString stockDept)
    : m_session(session), m_dept(std::move(stockDept))
{
    m_rows = std::make_unique<db::Dataset>(*session.connection, QStringLiteral("PDD_FB"),
                                           QStringList{QStringLiteral("BMBM"), QStringLiteral("XH")});
    // Rows are renumbered on every save: the department's sheet is replaced.
    m_rows->setReplaceByParent({QStringLiteral("BMBM")});
}

StocktakeSheet::~StocktakeSheet() = default;

void StocktakeSheet::load()
{
    m_rows->load(QStringLiteral("select * from PDD_FB where BMBM=? order by XH"), {m_dept});
    m_stamp = stampOf(*m_rows);
}

QByteArray StocktakeSheet::storedStamp()
{
    db::Dataset stored(*m_session.connection, QStringLiteral("PDD_FB"), {QStringLiteral("BMBM"), QStringLiteral("XH")});
    stored.load(QStringLiteral("select * from PDD_FB where BMBM=? order by XH"), {m_dept});
    return stampOf(stored);
}

bool StocktakeSheet::hasChanges() const
{
    return m_rows->hasChanges();
}

int StocktakeSheet::appendRow()
{
    const int r = m_rows->appendRow();
    m_rows->setValue(r, "BMBM", m_dept);
    // Counted after the append, so the first row gets 1. The number is provisional, as save
    // renumbers.
    m_rows->setValue(r, "XH", m_rows->rowCount());
    return r;
}

int StocktakeSheet::rowForScan(const QString &goodsCode)
{
    db::Dataset &s = *m_rows;
    // Repeated scans always add up.
    for (int r = 0; r < s.rowCount(); ++r)
        if (s.value(r, "SPBM").toString() == goodsCode) {
            // An empty count reads as 0, so the first scan makes it 1.
            s.setValue(r, "SPSL", s.value(r, "SPSL").toDouble() + 1);
            return -1;
        }
    const int last = s.rowCount() - 1;
    if (last >= 0 && s.value(last, "SPBM").toString().trimmed().isEmpty())
        return last;
    return appendRow();
}

void StocktakeSheet::fillRow(int row, const db::Dataset &goods, int goodsRow)
{
    copyGoods(*m_rows, row, goods, goodsRow);
}

void StocktakeSheet::clear()
{
    m_rows->removeRowsIf([](int) { return true; });
}

QString StocktakeSheet::importTerminal(const QString &fileName)
{
    const excel::SheetReader reader(fileName);
    const QStringList names = reader.sheetNames();
    const excel::SheetData data =
        reader.read(names.contains(QStringLiteral("Sheet1")) ? QStringLiteral("Sheet1") : QString());
    // Emptied only now that the workbook has been read, so a read error leaves the rows alone.
    clear();
    db::Connection &c = *m_session.connection;
    db::Dataset one(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    db::Dataset::Bulk bulk(*m_rows);
    for (const QVariantList &cells : data.rows) {
        const QString barcode = TerminalText(cells.value(0));
        if (barcode.isEmpty())
            continue;
        double count = 1;
        if (!TerminalCount(cells.value(1), count))
            return texts::badCount(TerminalText(cells.value(1)));
        // Several goods may share a barcode; the one with the lowest code is taken without asking.
        one.load(QStringLiteral("select * from BM_SP where TM=? order by BM"), {barcode});
        if (one.rowCount() == 0)
            return texts::unknownBarcode(barcode);
        // The same barcode twice gives two rows, not one sum.
        const int r = appendRow();
        fillRow(r, one, 0);
        m_rows->setValue(r, "SPSL", count);
    }
    return {};
}

void StocktakeSheet::save()
{
    db::Dataset &s = *m_rows;
    {
        db::Dataset::Bulk bulk(s);
        // Blank rows go before the numbering, so rows A, blank, B become 1 and 2 without a gap.
        s.removeRowsIf([&](int r) { return s.value(r, "SPBM").toString().trimmed().isEmpty(); });
        for (int r = 0; r < s.rowCount(); ++r) {
            put(s, r, QStringLiteral("XH"), r + 1);
            put(s, r, QStringLiteral("BMBM"), m_dept);
        }
    }
    db::Connection &c = *m_session.connection;
    QByteArray written;
    db::runInTransaction(c, [&] {
        // The department's row is the lock two sheet windows of it take.
        c.query(QStringLiteral("select BM from BM_BM where BM=?") + c.dialect().forUpdate(), {m_dept});
        // Compared after the lock and inside the transaction; earlier, another window could save
        // between the check and the write.
        if (storedStamp() != m_stamp)
            throw core::PostingRefused(texts::sheetChanged());
        s.write();
        // Read back from the table, since stored values may read differently as text from those in
        // memory, for example in their decimals.
        written = storedStamp();
    });
    // Taken over only after the transaction succeeded, so a failed save keeps the stamp of the
    // rows loaded.
    m_stamp = written;
}

} // namespace stock

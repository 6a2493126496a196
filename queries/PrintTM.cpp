/*
 * Keeps an operator's list of barcode labels, fills it from goods records, stock or a receipt, and
 * turns it into the rows to print. LabelList holds the list in one dataset on SP_TMDY, keyed by
 * operator (ID) and position (XH); appended rows stay in memory until save() or generate() writes
 * them. generate() also assigns in-store barcodes, built by the free functions at the top, and
 * records them with the goods in BM_SP. printRows() finally repeats each row as often as its
 * quantity SL says.
 */
#include "PrintTM.h"

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "core/NumberEntry.h"
#include "platform/db/Transaction.h"
#include "platform/text/Decimal.h"

#include <algorithm>

namespace queries {

namespace {

// The order matters: appendGoodsRows takes entries 0 to 4 from result columns 3 to 7 and entries 5
// to 8 from columns 9 to 12. A change here needs the same change in both selects that feed it.
const QStringList &goodsFields()
{
    static const QStringList f{QStringLiteral("SX01"), QStringLiteral("SX02"), QStringLiteral("SX03"), QStringLiteral("SX04"),
                               QStringLiteral("JLDW"), QStringLiteral("PRICE"), QStringLiteral("PFJ"), QStringLiteral("LSJ"),
                               QStringLiteral("HYJ")};
    return f;
}

QString T(const char *s)
{
    return QString::fromLatin1(s);
}

} // namespace

// Digits at even indexes count once, those at odd indexes three times, and the result fills the
// sum up to the next ten. For 201234500000 the sums are 11 and 6, so 11 + 18 = 29 and the digit is
// 1. The outer % 10 turns a 10 into 0 when the sum already ends in 0.
int ean13CheckDigit(const QString &twelve)
{
    int odd = 0, even = 0;
    for (int i = 0; i < 12 && i < twelve.size(); ++i) {
        const int d = twelve.at(i).digitValue();
        (i % 2 == 0 ? odd : even) += d;
    }
    return (10 - (odd + 3 * even) % 10) % 10;
}

// The goods code is padded with zeros on the right or cut to ten characters: "12345" becomes
// 201234500000 and, with its check digit, 2012345000001. Different goods can therefore get the
// same number, as "12" and "120" do, which is why generate() looks for another holder first. A
// code with a letter among those characters is returned unchanged as its own barcode.
QString instoreBarcode(const QString &goodsCode)
{
    const QString twelve = QStringLiteral("20") + (goodsCode + QStringLiteral("0000000000")).left(10);
    for (QChar ch : twelve)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return goodsCode;
    return twelve + QString::number(ean13CheckDigit(twelve));
}

// Decides what generate() may overwrite: an empty barcode or one starting with 20. A barcode such
// as 6901234567892 is kept.
bool generatedBarcode(const QString &barcode)
{
    const QString b = barcode.trimmed();
    return b.isEmpty() || b.startsWith(QLatin1String("20"));
}

QString barcodeTakenText(const QString &name, const QString &code)
{
    return QStringLiteral("该条码已被[") + name + QLatin1Char('(') + code + QStringLiteral(")]使用，您确信输入正确吗?");
}

QString unprintableText(const QStringList &goods)
{
    return QStringLiteral("以下商品的条码不能打印：\n") + goods.join(QLatin1Char('\n'));
}

LabelList::LabelList(db::Connection &c, QString operatorCode)
    : m_c(c), m_operator(std::move(operatorCode)),
      m_rows(std::make_unique<db::Dataset>(c, QStringLiteral("SP_TMDY"), QStringList{QStringLiteral("ID"), QStringLiteral("XH")}))
{
    // The columns are set at once, so rows can be appended to the list before load() has run.
    m_rows->setColumns({T("ID"), T("XH"), T("SPBM"), T("SPTM"), T("SPMC"), T("SX01"), T("SX02"), T("SX03"), T("SX04"), T("JLDW"),
                        T("SL"), T("PRICE"), T("PFJ"), T("LSJ"), T("HYJ")});
}

LabelList::~LabelList() = default;

void LabelList::load()
{
    m_rows->load(QStringLiteral("select * from SP_TMDY where ID=? order by XH"), {m_operator});
}

// The count already includes the new row, so the first one gets XH 1. The number is provisional,
// since prepareSave() numbers the whole list again.
int LabelList::appendRow()
{
    const int r = m_rows->appendRow();
    m_rows->setValue(r, T("ID"), m_operator);
    m_rows->setValue(r, T("XH"), m_rows->rowCount());
    return r;
}

// An unknown goods code leaves the row as it is.
void LabelList::fillRow(int row, const QString &goodsCode, const QString &dept)
{
    db::Rows g = m_c.query(QStringLiteral("select * from BM_SP where BM=?"), {goodsCode});
    if (!g.next())
        return;
    m_rows->setValue(row, T("SPBM"), g.value(T("BM")));
    m_rows->setValue(row, T("SPTM"), g.value(T("TM")));
    m_rows->setValue(row, T("SPMC"), g.value(T("MC")));
    for (const QString &f : goodsFields())
        m_rows->setValue(row, f, g.value(f));
    const double stock =
        m_c.scalar(QStringLiteral("select sum(KCSL) from KC_KCDTB where BMBM=? and SPBM=?"), {dept, goodsCode}).toDouble();
    // Proposes one label per whole unit in stock, but at least one: 3.7 gives 3, while 0.4 or no
    // stock record gives 1.
    m_rows->setValue(row, T("SL"), std::max(1LL, text::Decimal::of(stock, core::kColumnScale).floored()));
}

int LabelList::appendFromStock(const QString &dept, const QString &category, bool limited)
{
    QString sql = QStringLiteral("select S.BM,S.TM,S.MC,S.SX01,S.SX02,S.SX03,S.SX04,S.JLDW,K.SL,S.PRICE,S.PFJ,S.LSJ,S.HYJ from BM_SP S "
                                 "inner join (select SPBM,sum(KCSL) as SL from KC_KCDTB where BMBM=? group by SPBM) K on S.BM=K.SPBM "
                                 "where S.QY_FLAG='T' and K.SL>0");
    QVariantList p{dept};
    // The same goods that generatedBarcode() accepts: those without a barcode or with one starting
    // with 20.
    if (limited)
        sql += QStringLiteral(" and (S.TM is null or S.TM='' or S.TM like '20%')");
    // An empty category or "%" means all of them. Otherwise the match is by prefix, with wildcards
    // in the category itself escaped. Its value is added after the department because the
    // placeholders are filled in order.
    if (!category.isEmpty() && category != QLatin1String("%")) {
        sql += QStringLiteral(" and ") + m_c.dialect().likeClause(QStringLiteral("S.LB"));
        p << db::Dialect::escapeLike(category) + QLatin1Char('%');
    }
    db::Rows r = m_c.query(sql + QStringLiteral(" order by S.LB,S.BM"), p);
    return appendGoodsRows(r);
}

// The quantity comes from the receipt line and not from stock, and the rows keep the receipt's
// order.
int LabelList::appendFromReceipt(const QString &number)
{
    db::Rows r = m_c.query(QStringLiteral("select S.BM,S.TM,S.MC,S.SX01,S.SX02,S.SX03,S.SX04,S.JLDW,M.SL,S.PRICE,S.PFJ,S.LSJ,S.HYJ "
                                          "from RKD_MX M,BM_SP S where M.SPBM=S.BM and M.ID=? and M.FLAG='T' order by M.XH"),
                           {number});
    return appendGoodsRows(r);
}

int LabelList::appendGoodsRows(db::Rows &r)
{
    // BM,TM,MC, the four attributes and JLDW, the quantity, the four prices.
    int n = 0;
    db::Dataset::Bulk bulk(*m_rows);
    while (r.next()) {
        const int row = appendRow();
        m_rows->setValue(row, T("SPBM"), r.value(0));
        m_rows->setValue(row, T("SPTM"), r.value(1));
        m_rows->setValue(row, T("SPMC"), r.value(2));
        for (int i = 0; i < 5; ++i)
            m_rows->setValue(row, goodsFields().at(i), r.value(3 + i));
        // Rounded down without the minimum of one that fillRow() applies: 2.9 gives 2 and 0.4
        // gives 0, a row that stays in the list but prints no label.
        m_rows->setValue(row, T("SL"), text::Decimal::of(r.value(8).toDouble(), core::kColumnScale).floored());
        for (int i = 0; i < 4; ++i)
            m_rows->setValue(row, goodsFields().at(5 + i), r.value(9 + i));
        ++n;
    }
    return n;
}

// Returns code and name of another goods item that has this barcode, the lowest code if there are
// several, or an empty list. The item itself is excluded, so keeping its own barcode is no
// conflict.
QStringList LabelList::barcodeHolder(const QString &barcode, const QString &exceptGoods)
{
    db::Rows r = m_c.query(m_c.dialect().limit(QStringLiteral("select BM,MC from BM_SP where TM=? and BM<>? order by BM"), 1),
                           {barcode, exceptGoods});
    if (!r.next())
        return {};
    return {r.text(T("BM")), r.text(T("MC"))};
}

// The goods record is changed at once, while the list row reaches the database only with the next
// save. The update comes first, so if it throws the row keeps its old barcode.
void LabelList::writeBarcode(int row, const QString &barcode)
{
    m_c.exec(QStringLiteral("update BM_SP set TM=? where BM=?"), {barcode, m_rows->value(row, T("SPBM"))});
    m_rows->setValue(row, T("SPTM"), barcode);
}

// Closes the gaps that removed rows leave: XH 1, 3, 4 becomes 1, 2, 3. It has to run before
// write(), because XH is part of the key.
void LabelList::prepareSave()
{
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        if (m_rows->value(r, T("ID")).toString() != m_operator)
            m_rows->setValue(r, T("ID"), m_operator);
        if (m_rows->value(r, T("XH")).toInt() != r + 1)
            m_rows->setValue(r, T("XH"), r + 1);
    }
}

QStringList LabelList::generate()
{
    QStringList taken;
    db::runInTransaction(m_c, [&] {
        // The unit can run more than once, so results of an earlier attempt are dropped here.
        taken.clear();
        std::vector<std::pair<int, QString>> written;
        // Runs from the last row to the first while names are prepended, so the returned list
        // reads from top to bottom.
        for (int r = m_rows->rowCount() - 1; r >= 0; --r) {
            const QString goods = m_rows->value(r, T("SPBM")).toString().trimmed();
            if (goods.isEmpty() || !generatedBarcode(m_rows->value(r, T("SPTM")).toString()))
                continue;
            const QString code = instoreBarcode(goods);
            const QStringList holder = barcodeHolder(code, goods);
            if (!holder.isEmpty()) {
                const QString name = m_rows->value(r, T("SPMC")).toString() + QLatin1Char('(') + goods + QLatin1Char(')');
                if (!taken.contains(name))
                    taken.prepend(name);
                continue;
            }
            // Written inside the loop so that the holder check of the following rows sees it. If
            // "12" and "120" are both listed, the lower row gets the barcode and the upper one is
            // reported as taken.
            m_c.exec(QStringLiteral("update BM_SP set TM=? where BM=?"), {code, goods});
            written.emplace_back(r, code);
        }
        // The same codes come out again when the unit is run once more.
        for (const auto &[r, code] : written)
            m_rows->setValue(r, T("SPTM"), code);
        // The whole list is saved here, including rows that were skipped or reported, so no
        // separate save() is needed.
        prepareSave();
        m_rows->write();
    });
    return taken;
}

void LabelList::save()
{
    prepareSave();
    db::runInTransaction(m_c, [&] { m_rows->write(); });
}

// Removes the operator's stored rows and reloads, which also discards rows that were appended but
// not saved.
void LabelList::deleteAll()
{
    db::runInTransaction(m_c, [&] {
        m_c.exec(QStringLiteral("delete from SP_TMDY where ID=?"), {m_operator});
    });
    load();
}

QStringList LabelList::goodsWithBarcodes(const QStringList &codes) const
{
    QStringList out;
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        const QString barcode = m_rows->value(r, T("SPTM")).toString().trimmed();
        // Rows with no positive quantity are left out, as printRows() makes no label for them.
        if (!codes.contains(barcode) || m_rows->value(r, T("SL")).toInt() <= 0)
            continue;
        const QString goods = m_rows->value(r, T("SPMC")).toString() + QLatin1Char('(') + m_rows->value(r, T("SPBM")).toString()
                              + QStringLiteral(")：") + barcode;
        if (!out.contains(goods))
            out << goods;
    }
    return out;
}

// Builds a separate dataset with no table or key, so the stored list is untouched. A row with SL 3
// appears three times and one with SL 0 not at all. Values are copied by index, which works
// because the columns were taken over in the same order.
std::unique_ptr<db::Dataset> LabelList::printRows()
{
    auto out = std::make_unique<db::Dataset>(m_c, QString(), QStringList{});
    out->setColumns(m_rows->columns());
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        const int copies = m_rows->value(r, T("SL")).toInt();
        for (int i = 0; i < copies; ++i) {
            std::vector<QVariant> values;
            for (int col = 0; col < m_rows->columnCount(); ++col)
                values.push_back(m_rows->value(r, col));
            out->appendRow(std::move(values));
        }
    }
    return out;
}

} // namespace queries

/*
 * Keeps the rules of a stocktake: how its lines are made, what a typed count does to them, and
 * what is checked and posted to stock. A line holds the book quantity ZMSL, the counted SPSL,
 * their difference SL and its value JE, and FLAG "T" marks it as counted. The two generations
 * replace all lines, while appendLine and fillLine add a single goods item and lineChanged keeps
 * its figures in step. Totals, summary and audit look only at counted lines. ListMissedGoods
 * stands apart from the bill and fills a dataset for the list of missed goods.
 */
#include "KC_PDDService.h"

#include "StockBills.h"
#include "platform/db/Dataset.h"
#include "platform/text/Decimal.h"

#include <cmath>

#include <map>

namespace stock {

const business::DocumentKindInfo &stocktakeDef()
{
    return *business::documentKindInfo(QStringLiteral("TFormKC_PDD"));
}

namespace texts {
QString noStocktakeLines() { return QStringLiteral("还没有填写盘点商品明细呢！"); }
QString allCountsEqual()
{
    return QStringLiteral("盘点准备表中所有商品的实盘数量与帐面数量相同，恭喜你，盘点顺利完成！");
}
QString confirmRegenerate() { return QStringLiteral("您确信要重新生成该盘点单明细吗?"); }
QString saveFirst() { return QStringLiteral("该先保存盘点单！"); }
QString companyDataMissing()
{
    return QStringLiteral("请先在[系统维护->帐套选项->常规]中设置本单位的全称、简称、地址及电话！");
}
QString bookChanged(const QString &currentQuantity)
{
    return QStringLiteral("当前行商品的[帐面数量]发生变化，其值(即当前库存数量)为") + currentQuantity
           + QStringLiteral("。\r\r建议在该盘点单中取消选择该商品或重新生成盘点单。");
}
} // namespace texts

namespace {

// Only the string "T" selects. An empty cell or "F" does not, and a value of another type is
// turned down before any conversion.
bool isSelected(const QVariant &flag)
{
    return flag.typeId() == QMetaType::QString && flag.toString() == QLatin1String("T");
}

} // namespace

StocktakeService::StocktakeService(business::DocumentSession &session)
    : business::DocumentService(stocktakeDef(), session)
{
}

business::GoodsSearch StocktakeService::goodsSearch(const QString &text, business::GoodsEntry mode)
{
    business::GoodsSearch s;
    s.text = text;
    s.mode = mode;
    return s;
}

// NB is the place in the list, XH the key. With keys 1, 2 and 5 left in the bill, the new line
// gets NB 4 and XH 6.
int StocktakeService::appendLine()
{
    db::Dataset &l = *lines();
    // The key is never renumbered: one above the greatest stays unique
    // however often lines are made again.
    int top = 0;
    for (int r = 0; r < l.rowCount(); ++r)
        top = std::max(top, l.value(r, QStringLiteral("XH")).toInt());
    const int r = l.appendRow();
    l.setValue(r, "ID", number());
    l.setValue(r, "NB", l.rowCount());
    l.setValue(r, "XH", top + 1);
    return r;
}

// Starts a line from the goods and their stock row in the bill's department, with the count preset
// to the book quantity. Goods without a stock row get empty quantities and price 0. The line is
// ticked at once.
void StocktakeService::fillLine(int row, const db::Dataset &goods, int goodsRow)
{
    db::Dataset &l = *lines();
    copyGoods(l, row, goods, goodsRow);
    l.setValue(row, "FLAG", QStringLiteral("T"));
    db::Rows k = connection().query(QStringLiteral("select KCSL,KCJE,CBJJ from KC_KCDTB where BMBM=? and SPBM=?"),
                                    {stockDept(), goods.value(goodsRow, QStringLiteral("BM"))});
    const bool found = k.next();
    l.setValue(row, "ZMSL", found ? k.value(0) : QVariant());
    l.setValue(row, "SPSL", found ? k.value(0) : QVariant());
    // Left empty until a count is typed. It reads as 0, so the lineChanged call below gives JE 0
    // whatever the price is.
    l.setValue(row, "SL", QVariant());
    l.setValue(row, "KCJE", found ? k.value(1) : QVariant());
    l.setValue(row, "DJ", found ? k.value(2).toDouble() : 0.0);
    lineChanged(row, QStringLiteral("DJ"));
}

// A new count gives SL and JE, a new price only JE. With ZMSL 10, DJ 5 and a typed SPSL of 8, SL
// becomes -2 and JE -10. Typing a count also ticks the line. Other fields change nothing, so a JE
// typed by hand lasts until the next count or price.
void StocktakeService::lineChanged(int row, const QString &field)
{
    db::Dataset &l = *lines();
    if (field == QLatin1String("SPSL")) {
        l.setValue(row, "FLAG", QStringLiteral("T"));
        // An empty book quantity reads as 0, so the whole count is then a surplus.
        l.setValue(row, "SL", l.value(row, "SPSL").toDouble() - l.value(row, "ZMSL").toDouble());
    }
    if (field == QLatin1String("SPSL") || field == QLatin1String("DJ"))
        l.setValue(row, "JE",
                   money(QStringLiteral("盈亏金额"), l.value(row, "DJ").toDouble() * l.value(row, "SL").toDouble()));
}

// Adds up SL and JE of the ticked lines. Shortages are negative, so a surplus of 3 and a shortage
// of 5 give -2.
std::pair<double, double> StocktakeService::selectedTotals() const
{
    const db::Dataset &l = *const_cast<StocktakeService *>(this)->lines();
    double sl = 0, je = 0;
    const int flag = l.columnIndex(QStringLiteral("FLAG")), slc = l.columnIndex(QStringLiteral("SL")),
              jec = l.columnIndex(QStringLiteral("JE"));
    for (int r = 0; r < l.rowCount(); ++r)
        if (isSelected(l.cell(r, flag))) {
            sl += db::cellNumber(l.cell(r, slc));
            je += db::cellNumber(l.cell(r, jec));
        }
    return {sl, je};
}

void StocktakeService::selectAll(bool on)
{
    db::Dataset &l = *lines();
    db::Dataset::Bulk bulk(l);
    for (int r = 0; r < l.rowCount(); ++r)
        l.setValue(r, "FLAG", on ? QStringLiteral("T") : QStringLiteral("F"));
}

void StocktakeService::clearLines()
{
    lines()->removeRowsIf([](int) { return true; });
}

// Makes lines only for goods whose count differs from the book. Two sheet rows of 3 and 4 for one
// item with 10 in stock at cost 2.5 give a single line with SPSL 7, SL -3 and JE -7.5. Stock goods
// that the sheet doesn't name get no line.
int StocktakeService::generateFromSheet()
{
    db::Connection &c = connection();
    const QString dept = stockDept();
    // A goods item on two sheet rows is counted once, with both counts.
    struct Counted {
        // The order is fixed by three places that must agree: the select below, this vector and
        // the copied field names.
        std::vector<QVariant> goods; // SPBM SPTM SPMC SX01-SX04 JLDW HWBH
        double count = 0;
    };
    std::vector<Counted> counted;
    // Maps a goods code to its index in counted. Indexes stay valid while the vector grows, and
    // the vector keeps the sheet's XH order, which the map would lose.
    std::map<QString, size_t> at;
    db::Rows sheet = c.query(QStringLiteral("select SPBM,SPTM,SPMC,SX01,SX02,SX03,SX04,JLDW,HWBH,SPSL from PDD_FB "
                                            "where BMBM=? order by XH"),
                             {dept});
    while (sheet.next()) {
        const QString code = sheet.value(0).toString();
        if (code.trimmed().isEmpty())
            continue;
        auto it = at.find(code);
        if (it == at.end()) {
            Counted k;
            for (int i = 0; i < 9; ++i)
                k.goods.push_back(sheet.value(i));
            // The size is taken before the push below, so it is the index the new item is about to
            // get.
            it = at.emplace(code, counted.size()).first;
            counted.push_back(std::move(k));
        }
        counted[it->second].count += sheet.value(9).toDouble();
    }
    // The department's book is read in one go, which saves a query for each counted item.
    std::map<QString, std::tuple<double, double, double>> book; // KCSL, KCJE, CBJJ
    {
        db::Rows k = c.query(QStringLiteral("select SPBM,KCSL,KCJE,CBJJ from KC_KCDTB where BMBM=?"), {dept});
        while (k.next())
            book[k.value(0).toString()] = {k.value(1).toDouble(), k.value(2).toDouble(), k.value(3).toDouble()};
    }
    db::Dataset &l = *lines();
    db::Dataset::Bulk bulk(l);
    // The old lines go only after the sheet and the book have been read, so a query that fails
    // before this leaves the bill as it was.
    clearLines();
    static const char *copied[] = {"SPBM", "SPTM", "SPMC", "SX01", "SX02", "SX03", "SX04", "JLDW", "HWBH"};
    int made = 0;
    for (const Counted &k : counted) {
        const auto b = book.find(k.goods[0].toString());
        const double kcsl = b == book.end() ? 0 : std::get<0>(b->second);
        // Adding counts as doubles leaves tiny remainders: 0.1 + 0.2 is not exactly 0.3. Rounded
        // to four places, the sum can be compared with the book by plain equality.
        const double count = text::roundHalfAway(k.count, 4);
        // Goods counted as 0 that have no stock row also count as equal and make no line.
        if (count == kcsl)
            continue;
        const int r = l.appendRow();
        ++made;
        l.setValue(r, "ID", number());
        l.setValue(r, "NB", made);
        l.setValue(r, "XH", made);
        for (int i = 0; i < 9; ++i)
            l.setValue(r, QString::fromLatin1(copied[i]), k.goods[size_t(i)]);
        l.setValue(r, "FLAG", QStringLiteral("T"));
        // Without a stock row there is no average cost, so the line shows its surplus quantity
        // with a value of 0.
        const double dj = b == book.end() ? 0 : std::get<2>(b->second);
        l.setValue(r, "DJ", dj);
        l.setValue(r, "SPSL", count);
        l.setValue(r, "SL", count - kcsl);
        l.setValue(r, "JE", money(QStringLiteral("盈亏金额"), dj * (count - kcsl)));
        // A zero or missing book leaves both fields empty. The iterator may be used here because a
        // non-zero kcsl can only have come from a row that was found.
        if (kcsl != 0) {
            l.setValue(r, "ZMSL", kcsl);
            l.setValue(r, "KCJE", std::get<1>(b->second));
        }
    }
    return made;
}

// Makes a line for every stock row the filter lets through, equal to the book or not. The lines
// start unticked and without a difference; a typed count or a tick is what selects them.
int StocktakeService::generateFromStock(const StockRowFilter &filter)
{
    db::Connection &c = connection();
    QString sql = QStringLiteral("select S.BM,S.TM,S.MC,S.SX01,S.SX02,S.SX03,S.SX04,S.JLDW,S.HWBH,K.CBJJ,K.KCSL,K.KCJE "
                                 "from KC_KCDTB K join BM_SP S on S.BM=K.SPBM where K.BMBM=?");
    QVariantList p{stockDept()};
    // Leaves out zero stock as well as negative stock, so withNegative brings back both.
    if (!filter.withNegative)
        sql += QStringLiteral(" and K.KCSL>0");
    // The parameters are bound by position: department, then location, then category, in the order
    // the conditions join the text.
    if (!filter.location.trimmed().isEmpty())
        sql += prefixCondition(c, QStringLiteral("S.HWBH"), filter.location.trimmed(), p);
    sql += prefixCondition(c, QStringLiteral("S.LB"), filter.category, p);
    sql += QStringLiteral(" order by S.LB,S.BM");
    db::Dataset &l = *lines();
    db::Dataset::Bulk bulk(l);
    clearLines();
    const QString id = number(), no = QStringLiteral("F");
    // Column positions are looked up once, before the loop, because the callback runs for each
    // stock row.
    const int cID = l.columnIndex(QStringLiteral("ID")), cNB = l.columnIndex(QStringLiteral("NB")),
              cXH = l.columnIndex(QStringLiteral("XH")), cFLAG = l.columnIndex(QStringLiteral("FLAG")),
              cDJ = l.columnIndex(QStringLiteral("DJ")), cZMSL = l.columnIndex(QStringLiteral("ZMSL")),
              cSPSL = l.columnIndex(QStringLiteral("SPSL")), cKCJE = l.columnIndex(QStringLiteral("KCJE"));
    int goodsCols[9];
    static const char *copied[] = {"SPBM", "SPTM", "SPMC", "SX01", "SX02", "SX03", "SX04", "JLDW", "HWBH"};
    for (int i = 0; i < 9; ++i)
        goodsCols[i] = l.columnIndex(QString::fromLatin1(copied[i]));
    int made = 0;
    const QVariant idValue(id), noValue(no);
    c.forEachRow(sql, p, [&](const QStringList &, const std::vector<QVariant> &r) {
        // Starts as a full row of empty values. SL and JE are not filled below and so stay empty.
        std::vector<QVariant> v(size_t(l.columnCount()));
        ++made;
        v[size_t(cID)] = idValue;
        v[size_t(cNB)] = made;
        v[size_t(cXH)] = made;
        for (int i = 0; i < 9; ++i)
            v[size_t(goodsCols[i])] = r[size_t(i)];
        v[size_t(cDJ)] = r[9];
        // The count starts as the book quantity, so a line that is ticked without a typed count
        // carries no difference.
        v[size_t(cZMSL)] = v[size_t(cSPSL)] = r[10];
        v[size_t(cKCJE)] = r[11];
        v[size_t(cFLAG)] = noValue;
        l.appendRow(std::move(v));
    });
    return made;
}

void StocktakeService::fillNewHeader(int row)
{
    fillDepartment(*this, row);
    fillHandler(*this, row);
}

// Writes the totals of the ticked lines into the header before the required fields are checked, so
// they are up to date even when the save is refused.
std::optional<business::Refusal> StocktakeService::checkHeader()
{
    const auto [sl, je] = selectedTotals();
    put(header(), 0, QStringLiteral("ZSL"), money(QStringLiteral("总数量"), sl));
    put(header(), 0, QStringLiteral("ZJE"), money(QStringLiteral("总金额"), je));
    return requireFields(header(), {{"BMBM", "部门"}, {"JBRBM", "经办人"}});
}

// How strict the check is depends on the purpose of the save. A save by button passes without any
// counted line, other purposes need at least one, and only the audit removes the uncounted lines.
std::optional<business::Refusal> StocktakeService::checkLines()
{
    db::Dataset &l = *lines();
    const int cSPBM = l.columnIndex(QStringLiteral("SPBM")), cNB = l.columnIndex(QStringLiteral("NB")),
              cFLAG = l.columnIndex(QStringLiteral("FLAG"));
    // A tick alone is not enough: a line without a goods code is not counted.
    const auto counted = [&](int r) {
        return isSelected(l.cell(r, cFLAG)) && !l.cell(r, cSPBM).toString().trimmed().isEmpty();
    };
    const business::SaveFor purpose = savePurpose();
    if (purpose == business::SaveFor::Audit)
        // Only the audit drops what is not counted.
        l.removeRowsIf([&](int r) { return !counted(r); });
    bool any = false;
    int first = -1;
    {
        db::Dataset::Bulk bulk(l);
        for (int r = 0; r < l.rowCount(); ++r) {
            // Closes the gaps left by removed lines: NB 1, 3, 4 becomes 1, 2, 3. XH is a key and
            // stays as it is.
            if (l.cell(r, cNB).toInt() != r + 1)
                l.setValue(r, cNB, r + 1);
            if (first < 0 && counted(r))
                first = r;
        }
        any = first >= 0;
    }
    if (purpose == business::SaveFor::Button)
        return std::nullopt;
    if (!any)
        return business::Refusal{texts::noStocktakeLines(), QStringLiteral("SPBM")};
    // The first counted line gives the summary, not row 0, which may be unticked when the save is
    // not an audit.
    setSummary(l.value(first, QStringLiteral("SPMC")).toString());
    return std::nullopt;
}

// Surplus and shortage both go through the inbound side and differ by the sign of their figures.
// The check of the book quantity is added only for an audit with verifyBook on; undoing one posts
// without it.
std::vector<business::StockStep> StocktakeService::stockSteps(const business::StoredBill &bill, bool audit)
{
    std::vector<business::StockStep> steps =
        lineSteps(bill, stockDept(bill), business::StockSide::Inbound, QStringLiteral("JE"));
    if (!audit || !verifyBook)
        return steps;
    const db::Dataset &l = *bill.lines;
    const int zmsl = l.columnIndex(QStringLiteral("ZMSL"));
    // lineSteps walks the lines from the last to the first.
    for (size_t i = 0; i < steps.size(); ++i) {
        const double book = db::cellNumber(l.cell(l.rowCount() - 1 - int(i), zmsl));
        // The book quantity is captured by value, since the check runs later, against the stock
        // row as it is then.
        steps[i].expect = [book](const business::StockRow &row) {
            // The tolerance is half a unit of the fourth decimal: with a book of 10, a stock of
            // 10.00004 passes and 10.0001 is reported as changed.
            return std::abs(row.KCSL - book) < 5e-5 ? QString() : texts::bookChanged(business::generalNumber(row.KCSL));
        };
    }
    return steps;
}

// Loads the department's stock rows that have no partner in the preparation sheet (mode 1) or in
// the stored stocktake (other modes). Location narrows the list only when it isn't blank.
void ListMissedGoods(db::Connection &c, db::Dataset &into, int mode, const QString &stockDept,
                     const QString &stocktake, const QString &location, const QString &category, bool columnsOnly)
{
    QString sql = QStringLiteral("select S.BM,S.TM,S.MC,S.SX01,S.SX02,S.SX03,S.SX04,S.JLDW,K.KCSL,K.CBJJ,K.KCJE,S.HWBH "
                                 "from KC_KCDTB K join BM_SP S on S.BM=K.SPBM where K.BMBM=?");
    QVariantList p{stockDept};
    if (!location.trimmed().isEmpty())
        sql += prefixCondition(c, QStringLiteral("S.HWBH"), location.trimmed(), p);
    sql += prefixCondition(c, QStringLiteral("S.LB"), category, p);
    if (mode == 1) {
        sql += QStringLiteral(" and not exists(select 1 from PDD_FB F where F.BMBM=K.BMBM and F.SPBM=K.SPBM)");
    } else {
        // Looks for the goods on the stored bill without regard to FLAG, so an unticked line there
        // still counts as not missed. Its parameter is added last because its question mark comes
        // last.
        sql += QStringLiteral(" and not exists(select 1 from PDD_MX M where M.ID=? and M.SPBM=K.SPBM)");
        p << stocktake;
    }
    // A condition that is never true: the query gives the field layout and no rows.
    if (columnsOnly)
        sql += QStringLiteral(" and 1=0");
    sql += QStringLiteral(" order by S.LB,S.BM");
    into.load(sql, p);
}

} // namespace stock

/*
 * Holds the rules of the purchase receipt, from new lines to the effects of its audit. Lines
 * arrive by goods choice, by copying an order or receipt, or by import, and are completed with
 * goods data and amounts. checkHeader() derives the due date and beforeWrite() verifies the
 * referenced order. On audit, stockSteps() describes the inbound stock and postEffects() updates
 * goods prices, the order's arrived quantities and the supplier's balance; unaudit reverses the
 * last two. ID_DHD ties a receipt to its order, and salesDiscountsTyped decides whose sales
 * discounts count.
 */
#include "CG_RKDService.h"

#include "core/LineMaths.h"
#include "core/NumberEntry.h"
#include "core/PartnerPosting.h"
#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"
#include "platform/text/Decimal.h"

#include <map>

namespace stock {

namespace {

// Columns named alike in order and receipt lines. SL is left out because its source column
// differs, and copyFrom() recalculates the amounts from it.
const char *const kCopied[] = {"SPBM", "SPTM", "SPMC", "SX01", "SX02", "SX03", "SX04", "JLDW", "PRICE", "ZK", "DJ"};

QString latin(const char *s)
{
    return QString::fromLatin1(s);
}

} // namespace

const business::DocumentKindInfo &purchaseReceiptDef()
{
    return *business::documentKindInfo(QStringLiteral("TFormCG_RKD"));
}

QString defaultSupplierCode()
{
    return QStringLiteral("10001");
}

// Adds the term in days to RQ and stores midnight of that day: 10 March with 30 days gives 9
// April. An empty term counts as 0, the bill date itself. Without a valid RQ the due column stays
// as it was.
void SetDueDate(db::Dataset &header, const QString &termColumn, const QString &dueColumn)
{
    const QDateTime rq = db::toDateTime(header.value(0, QStringLiteral("RQ")));
    if (!rq.isValid())
        return;
    putValue(header, 0, dueColumn, QDateTime(rq.date().addDays(header.value(0, termColumn).toInt()), QTime(0, 0)));
}

PurchaseReceiptService::PurchaseReceiptService(business::DocumentSession &session)
    : PurchaseBillService(purchaseReceiptDef(), session)
{
}

void PurchaseReceiptService::fillNewHeader(int row)
{
    header().setValue(row, QStringLiteral("ZDZK"), 100);
    headerDiscount = 100;
    salesDiscountsTyped = false;
    setMethod(defaultMethod());
}

// The flag is not stored with the bill, so a loaded receipt starts with it off, and an audit then
// goes by the discounts in the goods record unless one is typed again.
void PurchaseReceiptService::afterLoad()
{
    PurchaseBillService::afterLoad();
    salesDiscountsTyped = false;
}

// Sales discounts start from the goods record. Return days and deadline are cleared, so a row
// whose goods are replaced does not keep those of the former item.
void PurchaseReceiptService::fillKindColumns(int row, const db::Dataset &goods, int goodsRow)
{
    db::Dataset &l = *lines();
    for (const char *c : {"ZK_PF", "ZK_LS", "ZK_HY"})
        l.setValue(row, latin(c), goods.value(goodsRow, latin(c)));
    l.setValue(row, QStringLiteral("THTS"), QVariant());
    l.setValue(row, QStringLiteral("THQZ"), QVariant());
}

// The term is a fixed 30 days; the supplier record passed in is ignored.
void PurchaseReceiptService::takeTerm(const db::Dataset *, int)
{
    put("FKQX", 30);
}

// Takes the first active supplier by code, or creates one with the default code. It either returns
// true with a row loaded or throws.
bool PurchaseReceiptService::fallbackSupplier(db::Dataset &into)
{
    db::Connection &c = connection();
    into.load(c.dialect().limit(QStringLiteral("select * from BM_WLDW where DWLX=1 and QY_FLAG='T' order by BM"), 1));
    if (into.rowCount() > 0)
        return true;
    // The code may already exist, inserted by another session or held by a record the first query
    // passed over as inactive. The conflict clause then keeps that record, and the query below
    // reads it by code alone.
    c.exec(QStringLiteral("insert into BM_WLDW(BM,MC,JP,DWLX,QY_FLAG) values(?,?,?,1,'T') on conflict do nothing"),
           {defaultSupplierCode(), QStringLiteral("我的供货商"), QStringLiteral("WDGHS")});
    into.load(QStringLiteral("select * from BM_WLDW where BM=?"), {defaultSupplierCode()});
    if (into.rowCount() == 0)
        throw db::DbError(QStringLiteral("往来单位[") + defaultSupplierCode() + QStringLiteral("]无法建立！"));
    return true;
}

// Reads the source lines in XH order, taking SL from quantityColumn, and leaves placing them to
// copyLines(). The table name goes into the SQL text, so it must be a constant, as both callers
// pass; the number is bound.
std::vector<int> PurchaseReceiptService::copyFrom(const QString &table, const QString &number, const QString &quantityColumn,
                                                  int currentRow)
{
    std::vector<CopiedLine> out;
    db::Rows r = connection().query(QStringLiteral("select * from %1 where ID=? order by XH").arg(table), {number});
    while (r.next()) {
        CopiedLine l;
        for (const char *c : kCopied)
            l.emplace_back(latin(c), r.value(latin(c)));
        l.emplace_back(QStringLiteral("SL"), r.value(quantityColumn));
        out.push_back(std::move(l));
    }
    // Amounts are recalculated for the copied quantity, as the source's amounts may belong to
    // another one: DJ 8, PRICE 10 and SL 5 give JE 40 and HJ 50.
    return copyLines(out, currentRow, [this](int row) {
        db::Dataset &l = *lines();
        const double sl = l.value(row, QStringLiteral("SL")).toDouble();
        l.setValue(row, QStringLiteral("JE"), money(QStringLiteral("实洋"), l.value(row, QStringLiteral("DJ")).toDouble() * sl));
        l.setValue(row, QStringLiteral("HJ"), money(QStringLiteral("码洋"), l.value(row, QStringLiteral("PRICE")).toDouble() * sl));
    });
}

// Copies what is still outstanding: of 100 ordered with 60 arrived, 40. Setting ID_DHD makes
// saving check the order and the audit count the arrivals into it.
std::vector<int> PurchaseReceiptService::copyFromOrder(const QString &orderNumber, int currentRow)
{
    put("ID_DHD", orderNumber);
    return copyFrom(QStringLiteral("DHD_MX"), orderNumber, QStringLiteral("WDSL"), currentRow);
}

// Clears the order reference, so a receipt copied from another does not count its quantities into
// an order.
std::vector<int> PurchaseReceiptService::copyFromReceipt(const QString &receiptNumber, int currentRow)
{
    put("ID_DHD", QVariant());
    return copyFrom(QStringLiteral("RKD_MX"), receiptNumber, QStringLiteral("SL"), currentRow);
}

// Fills in lines that an import left with little more than a code or barcode. Lines with neither,
// or with goods not found, stay as they are.
void PurchaseReceiptService::completeImportedLines()
{
    db::Dataset &l = *lines();
    const bool was = recalc;
    recalc = false;
    for (int r = 0; r < l.rowCount(); ++r) {
        const QString code = l.value(r, QStringLiteral("SPBM")).toString().trimmed();
        const QString barcode = l.value(r, QStringLiteral("SPTM")).toString().trimmed();
        if (code.isEmpty() && barcode.isEmpty())
            continue;
        // The code wins over the barcode. If several goods share the barcode, the one with the
        // lowest code is taken.
        db::Rows g = code.isEmpty()
                         ? connection().query(QStringLiteral("select * from BM_SP where TM=? order by BM"), {barcode})
                         : connection().query(QStringLiteral("select * from BM_SP where BM=?"), {code});
        if (!g.next())
            continue;
        // Fills blank cells and keeps imported text, so a line found by barcode gets its code
        // here.
        for (const auto &[to, from] : {std::pair{"SPBM", "BM"}, std::pair{"SPTM", "TM"}, std::pair{"SPMC", "MC"},
                                       std::pair{"SX01", "SX01"}, std::pair{"SX02", "SX02"}, std::pair{"SX03", "SX03"},
                                       std::pair{"SX04", "SX04"}, std::pair{"JLDW", "JLDW"}})
            if (l.value(r, latin(to)).toString().trimmed().isEmpty())
                l.setValue(r, latin(to), g.value(latin(from)));
        // A missing or zero DJ takes price, discount and purchase price together from the goods
        // record, replacing an imported PRICE or ZK. The line is read after these are set, so the
        // calculation works on the new figures.
        if (l.value(r, QStringLiteral("DJ")).toDouble() == 0) {
            l.setValue(r, QStringLiteral("PRICE"), g.value(QStringLiteral("PRICE")));
            l.setValue(r, QStringLiteral("ZK"), g.value(QStringLiteral("ZK_JH")));
            l.setValue(r, QStringLiteral("DJ"), g.value(QStringLiteral("JHJ")));
            core::DocLine line = core::readLine(l, r);
            core::CalcLineFromDiscount(line, true, 0, decimals());
            core::writeLine(l, r, line);
        }
    }
    recalc = was;
    recalcTotals();
}

// Counts the days from the given bill date; zero, negative or empty days clear the deadline.
void PurchaseReceiptService::setReturnDays(int row, const QDate &billDate)
{
    db::Dataset &l = *lines();
    const int days = l.value(row, QStringLiteral("THTS")).toInt();
    putValue(l, row, QStringLiteral("THQZ"), days > 0 ? QVariant(QDateTime(billDate.addDays(days), QTime(0, 0))) : QVariant());
}

// The due date is derived before the required fields are checked, so it follows the current bill
// date and term even if the check then refuses.
std::optional<business::Refusal> PurchaseReceiptService::checkHeader()
{
    SetDueDate(header(), QStringLiteral("FKQX"), QStringLiteral("FKQZ"));
    return requireHeader({{"DWBM", "供货商"}, {"BMBM", "部门"}, {"JBRBM", "经办人"}, {"JSFSBM", "结算方式"}});
}

void PurchaseReceiptService::beforeWrite()
{
    const QString order = headerValue(QStringLiteral("ID_DHD")).toString().trimmed();
    if (order.isEmpty())
        return;
    // The order's unaudit holds this row while it looks for receipts: a
    // receipt saved after it finds the order unaudited.
    db::Rows r = connection().query(QStringLiteral("select SH from DHD_ZB where ID=?") + connection().dialect().forUpdate(),
                                    {order});
    // An order that no longer exists is refused in the same way as one not audited. Throwing stops
    // the save.
    if (!r.next() || r.text(QStringLiteral("SH")) != QLatin1String("T"))
        throw core::PostingRefused(texts::orderNotAudited(order));
}

// The steps do not depend on the audit direction, so that parameter is unnamed. Supplier and date
// are shared, while the return terms come from the line.
std::vector<business::StockStep> PurchaseReceiptService::stockSteps(const business::StoredBill &bill, bool)
{
    std::vector<business::StockStep> out;
    const db::Dataset &l = *bill.lines;
    const QString dept = stockDept(bill);
    business::ReceiptStamp stamp;
    stamp.supplierCode = bill.headerValue(QStringLiteral("DWBM")).toString();
    stamp.supplierName = bill.headerValue(QStringLiteral("DWMC")).toString();
    stamp.receiptDate = bill.headerValue(QStringLiteral("RQ"));
    // Runs from the last line to the first without merging: goods on two lines give two steps, the
    // first line's coming later in the list.
    for (int r = l.rowCount() - 1; r >= 0; --r) {
        business::StockStep s;
        s.dept = dept;
        s.goods = l.value(r, QStringLiteral("SPBM")).toString();
        s.side = business::StockSide::Inbound;
        s.quantity = l.value(r, QStringLiteral("SL")).toDouble();
        s.value = l.value(r, QStringLiteral("JE")).toDouble();
        s.stamp = true;
        s.receipt = stamp;
        s.receipt.returnDays = l.value(r, QStringLiteral("THTS"));
        s.receipt.returnDeadline = l.value(r, QStringLiteral("THQZ"));
        out.push_back(std::move(s));
    }
    return out;
}

// Writes the receipt's purchase price, discount and supplier to the goods, plus sales discounts
// and sale prices where they apply.
void PurchaseReceiptService::updateGoodsPrices(const business::StoredBill &bill)
{
    const db::Dataset &l = *bill.lines;
    // One update per goods item from its first line, in goods-code order, so
    // two receipts lock the goods rows alike.
    std::map<QString, int> firstLine;
    // Going backwards, an earlier line overwrites a later one: goods on rows 1 and 4 end up with
    // row 1. The map then iterates in code order.
    for (int r = l.rowCount() - 1; r >= 0; --r)
        firstLine[l.value(r, QStringLiteral("SPBM")).toString()] = r;
    const QString supplier = bill.headerValue(QStringLiteral("DWBM")).toString();
    const QString supplierName = bill.headerValue(QStringLiteral("DWMC")).toString();
    const auto &o = session().options;
    db::Connection &c = connection();
    for (const auto &[goods, r] : firstLine) {
        // Locks the goods row before its update. The selected columns must keep the order of
        // discountColumns, because they are read by index below.
        db::Rows g = c.query(QStringLiteral("select ZK_PF,ZK_LS,ZK_HY from BM_SP where BM=?") + c.dialect().forUpdate(), {goods});
        if (!g.next())
            continue;
        const double price = l.value(r, QStringLiteral("PRICE")).toDouble();
        QString sql = QStringLiteral("update BM_SP set PRICE=?,JHJ=?,ZK_JH=?,GHSBM=?,GHSMC=?");
        QVariantList p{l.value(r, QStringLiteral("PRICE")), l.value(r, QStringLiteral("DJ")), l.value(r, QStringLiteral("ZK")),
                       supplier, supplierName};
        double discounts[3];
        const char *discountColumns[] = {"ZK_PF", "ZK_LS", "ZK_HY"};
        const char *priceColumns[] = {"PFJ", "LSJ", "HYJ"};
        for (int i = 0; i < 3; ++i) {
            const QVariant typed = l.value(r, latin(discountColumns[i]));
            discounts[i] = salesDiscountsTyped ? typed.toDouble() : g.value(i).toDouble();
            if (salesDiscountsTyped) {
                sql += QStringLiteral(",%1=?").arg(latin(discountColumns[i]));
                p << typed;
            }
        }
        // Sale prices follow the new PRICE if the option is on or discounts were typed. A discount
        // of 0 leaves the sale price alone, since it would otherwise become 0.
        if (o.AutoSalePrices || salesDiscountsTyped)
            for (int i = 0; i < 3; ++i)
                if (discounts[i] != 0) {
                    sql += QStringLiteral(",%1=?").arg(latin(priceColumns[i]));
                    // PRICE 50 with a discount of 80 gives 40. Rounding to 9 places first removes
                    // binary residue that could tip the final rounding.
                    p << core::roundDigits(o.PriceDecimals, {}, text::roundHalfAway(discounts[i] * price / 100, 9), false, true);
                }
        // Columns and bound values are appended in pairs, so the goods code must be bound last.
        sql += QStringLiteral(" where BM=?");
        p << goods;
        c.exec(sql, p);
    }
}

// Counts the receipt's quantities into the order's lines. Goods the order does not hold are
// skipped, and a receipt without an order changes nothing.
void PurchaseReceiptService::moveArrivals(const business::StoredBill &bill, bool audit)
{
    const QString order = bill.headerValue(QStringLiteral("ID_DHD")).toString().trimmed();
    if (order.isEmpty())
        return;
    db::Connection &c = connection();
    // The order's first line of each goods item takes the arrivals.
    std::map<QString, int> lineOfGoods;
    {
        db::Rows r = c.query(QStringLiteral("select XH,SPBM from DHD_MX where ID=? order by XH"), {order});
        while (r.next())
            lineOfGoods.emplace(r.value(1).toString(), r.value(0).toInt());
    }
    // Summed first, so two receipt lines of the same goods make one update. Updating by ascending
    // XH lets concurrent postings take the rows in the same order.
    std::map<int, double> arrived; // by order line, updated in line order
    const db::Dataset &l = *bill.lines;
    for (int r = 0; r < l.rowCount(); ++r) {
        const auto it = lineOfGoods.find(l.value(r, QStringLiteral("SPBM")).toString());
        if (it != lineOfGoods.end())
            arrived[it->second] += l.value(r, QStringLiteral("SL")).toDouble();
    }
    for (const auto &[xh, quantity] : arrived) {
        // One signed quantity moves both columns. An order line of 10 goes from YDSL 0 and WDSL 10
        // to 7 and 3 when 7 arrive, and back on unaudit. WDSL has no floor, so over-delivery makes
        // it negative.
        const double q = text::roundHalfAway(audit ? quantity : -quantity, 4);
        c.exec(QStringLiteral("update DHD_MX set YDSL=ROUND(COALESCE(YDSL,0)+?,4),WDSL=ROUND(COALESCE(WDSL,0)-?,4) "
                              "where ID=? and XH=?"),
               {q, q, order, xh});
    }
}

// Goods prices are written on audit alone; unaudit leaves them, as the former values are not kept
// here. Arrivals and the supplier's YINFYE move in both directions, the latter by the unsettled
// amount WJS.
void PurchaseReceiptService::postEffects(const business::StoredBill &bill, bool audit)
{
    if (audit)
        updateGoodsPrices(bill);
    moveArrivals(bill, audit);
    core::AdjustPartnerBalance(connection(), bill.headerValue(QStringLiteral("DWBM")).toString(), QStringLiteral("YINFYE"),
                               audit, bill.headerNumber(QStringLiteral("WJS")));
}

} // namespace stock

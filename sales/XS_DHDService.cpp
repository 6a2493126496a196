/*
 * Keeps the header, lines and advance row of a sales order consistent while it is edited, and
 * adjusts the customer's balance when it is audited. A change of customer settles the discount cap
 * and customer row first, then the price column, then the line prices, and last the header totals,
 * since each step reads what the one before it left. The pricing state lives in the service
 * between calls, so filling or repricing a line uses whatever column and cap were set last. The
 * advance is held twice, in the header and in the settlement row, and both setters keep the two
 * equal.
 */
#include "XS_DHDService.h"

#include "business/DocumentKinds.h"
#include "core/NumberEntry.h"
#include "core/PartnerPosting.h"
#include "platform/db/Dialect.h"
#include "platform/ini/IniFile.h"

namespace sales {

namespace {

// Rounds to two decimals. The caption passes the name of the amount to roundDigits, and the
// quantity total goes through here too.
double money(const QString &caption, double v)
{
    return core::roundDigits(2, caption, v, true, false);
}

// Columns that copyLinesFrom carries over unchanged. ID, XH and KCSL are left out because they
// belong to the receiving order and are set there; adding them here would bring in the source
// order's values.
const char *const kCopiedLineColumns[] = {"SPBM", "SPTM", "SPMC", "SX01", "SX02", "SX03", "SX04", "JLDW", "JFGZ",
                                          "SL",   "PRICE", "ZK", "DJ",   "JE",   "HJ",   "ZP",   "DZ",   "JF"};

} // namespace

const business::DocumentKindInfo &salesOrderDef()
{
    return *business::documentKindInfo(QStringLiteral("TFormXS_DHD"));
}

// A SUM over no rows yields one row holding NULL, so COALESCE is what turns a missing stock row
// into 0. Several rows for the same department and goods are added together.
double orderStock(db::Connection &c, const QString &stockDept, const QString &goodsCode)
{
    return c.scalar(QStringLiteral("select COALESCE(SUM(KCSL),0) from KC_KCDTB where BMBM=? and SPBM=?"),
                    {stockDept, goodsCode})
        .toDouble();
}

// The limit is applied through the dialect, around a query that is already ordered, so the ten
// rows kept are the newest. Tickets of the same date are ordered by ID, highest first.
void loadSalesRecord(db::Connection &c, const QString &customerCode, const QString &goodsCode, db::Dataset &into)
{
    into.load(c.dialect().limit(QStringLiteral("select Z.RQ,Z.ID,M.SL,M.DJ,M.JE,Z.JBRMC,Z.BZ from XSD_ZB Z,XSD_MX M "
                                               "where Z.ID=M.ID and Z.DWBM=? and M.SPBM=? order by Z.RQ desc,M.ID desc"),
                                10),
              {customerCode, goodsCode});
}

QString advanceAboveTotal()
{
    return QStringLiteral("[预收]不能大于[总合计]！");
}

SalesOrderService::SalesOrderService(business::DocumentSession &session)
    : business::DocumentService(salesOrderDef(), session)
{
}

// Only price and discount decimals follow the session options; the other members keep the defaults
// of LineDecimals.
core::LineDecimals SalesOrderService::decimals()
{
    core::LineDecimals d;
    d.price = session().options.PriceDecimals;
    d.discount = session().options.DiscountDecimals;
    return d;
}

// ZDZK 100 is the value for no whole-order discount. Without an ini file, or without the entry,
// the settlement code is empty and setSettlementMethod stops before it creates a settlement row.
void SalesOrderService::fillNewHeader(int row)
{
    db::Dataset &h = header();
    h.setValue(row, "ZDZK", 100);
    h.setValue(row, "LX", salesType);
    const ini::IniFile *ini = session().defaultIni;
    setSettlementMethod(ini ? ini->readString(QStringLiteral("Public"), QStringLiteral("JSFS")) : QString());
}

// A change of ZP is calculated as if SL had changed, so the amounts are worked out again from the
// quantity. With recalc off the line itself is still calculated; whoever switched it off must call
// recalcTotals afterwards.
void SalesOrderService::recalcLine(const QString &changedField, int row)
{
    bool guard = true;
    core::RecalcLine(changedField == QLatin1String("ZP") ? QStringLiteral("SL") : changedField, *lines(), row, guard,
                     false, decimals());
    if (recalc)
        recalcTotals();
}

// Sums the line values as they stand and rounds once at the end, so rounding does not build up
// from line to line. Lines of SL 2 and 3 give ZSL 5; an empty line adds 0, and an order without
// lines gets zero totals.
void SalesOrderService::recalcTotals()
{
    if (!isOpen())
        return;
    const db::Dataset &l = *lines();
    double sl = 0, je = 0, hj = 0;
    for (int r = 0; r < l.rowCount(); ++r) {
        sl += l.value(r, "SL").toDouble();
        je += l.value(r, "JE").toDouble();
        hj += l.value(r, "HJ").toDouble();
    }
    header().setValue(0, "ZSL", money(QStringLiteral("总数量"), sl));
    header().setValue(0, "ZJE", money(QStringLiteral("总金额"), je));
    header().setValue(0, "ZHJ", money(QStringLiteral("总码洋"), hj));
}

void SalesOrderService::setSettlementMethod(const QString &code)
{
    if (!isOpen() || isAudited())
        return;
    db::Dataset &h = header();
    // The code is written only when it differs, so choosing the same method again does not touch
    // the header field.
    if (h.value(0, "JSFSBM").toString() != code)
        h.setValue(0, "JSFSBM", code);
    if (code.trimmed().isEmpty())
        return;
    // The names serve both as the columns read from BM_JSFS and as the fields written to the
    // settlement row. MC must stay second, because JSFSMC is taken from position 1.
    const QStringList copied{QStringLiteral("BM"),    QStringLiteral("MC"),   QStringLiteral("KM1BM"),
                             QStringLiteral("KM2BM"), QStringLiteral("KM3BM"), QStringLiteral("KMBM"),
                             QStringLiteral("KMQC")};
    // The values are taken out inside a block of their own, so the result set is gone before the
    // datasets are written. An unknown code returns here, with JSFSBM already set but the name and
    // settlement row untouched.
    QVariantList values;
    {
        db::Rows m = connection().query(QStringLiteral("select * from BM_JSFS where BM=?"), {code});
        if (!m.next())
            return;
        for (const QString &c : copied)
            values << m.value(c);
    }
    h.setValue(0, "JSFSMC", values.at(1));
    db::Dataset &js = *settlement();
    int r = 0;
    // There is one settlement row per order: the first call appends it with XH 1, later calls
    // overwrite row 0.
    if (js.rowCount() == 0) {
        r = js.appendRow();
        js.setValue(r, "ID", number());
        js.setValue(r, "XH", 1);
    }
    for (int i = 0; i < copied.size(); ++i)
        js.setValue(r, copied[i], values.at(i));
    // The advance may have been entered before the method was chosen, when there was no row to
    // hold it, so it is fetched from the header here.
    js.setValue(r, "JSJE", h.value(0, "YJS").toDouble());
}

// Header and settlement row receive the same rounded value. If no settlement row exists yet, only
// the header is set, and setSettlementMethod copies YJS over when it creates the row.
void SalesOrderService::setAdvance(double yjs)
{
    if (!isOpen())
        return;
    const double v = money(QStringLiteral("预收"), yjs);
    header().setValue(0, "YJS", v);
    if (settlement()->rowCount() > 0)
        settlement()->setValue(0, "JSJE", v);
}

int SalesOrderService::copyLinesFrom(const QString &orderNumber, const QString &stockDept)
{
    db::Dataset &l = *lines();
    db::Dataset src(connection(), QStringLiteral("XDD_MX"), {QStringLiteral("ID"), QStringLiteral("XH")});
    src.load(QStringLiteral("select * from XDD_MX where ID=? order by XH"), {orderNumber});
    for (int i = 0; i < src.rowCount(); ++i) {
        // Only the last line is tested for being empty. With three lines, the third empty, the
        // first copied line fills index 2; the next finds that line taken and is appended at index
        // 3 with XH 4.
        int r = l.rowCount() - 1;
        if (r < 0 || !l.value(r, "SPBM").toString().trimmed().isEmpty()) {
            r = l.appendRow();
            l.setValue(r, "ID", number());
            l.setValue(r, "XH", r + 1);
        }
        for (const char *c : kCopiedLineColumns)
            l.setValue(r, QString::fromLatin1(c), src.value(i, QString::fromLatin1(c)));
        l.setValue(r, "KCSL", orderStock(connection(), stockDept, src.value(i, "SPBM").toString()));
    }
    // Totals are worked out once after all lines are in, whatever the recalc switch says. The
    // count returned is that of the source lines.
    recalcTotals();
    return src.rowCount();
}

// The current cap goes into the choice and the returned choice replaces pricing as a whole, so
// callers must set the cap before this runs. The type comes from the order's LX, or from salesType
// when no order is open or LX is empty.
void SalesOrderService::selectPriceColumn()
{
    const QString type = isOpen() ? header().value(0, "LX").toString() : salesType;
    pricing = SelectPriceColumn(customer ? &*customer : nullptr, type.isEmpty() ? salesType : type, pricing.cap);
}

PricingContext SalesOrderService::pricingContext(const QString &stockDept, const QDate &date) const
{
    PricingContext ctx;
    ctx.priceColumn = pricing.column;
    ctx.cap = pricing.cap;
    // The order knows no promotion period, no last price and no cap on a column price.
    ctx.periodDiscount = 100;
    ctx.capColumnPrice = false;
    ctx.useLastPrice = false;
    ctx.stockDept = stockDept;
    ctx.date = date;
    // The options are reached through a non-const session(), hence the cast; nothing is modified
    // through it.
    ctx.priceDecimals = const_cast<SalesOrderService *>(this)->session().options.PriceDecimals;
    return ctx;
}

void SalesOrderService::takeCustomer(const db::Dataset *partners, int row, const QString &stockDept, const QDate &date)
{
    db::Dataset &h = header();
    const core::LoginState &login = session().login;
    // A null dataset or a row outside it counts as no partner: every partner value then reads as
    // empty, which clears DWBM and DWMC and makes department and handler fall back to the
    // operator.
    const bool found = partners && row >= 0 && row < partners->rowCount();
    const auto partner = [&](const char *c) { return found ? partners->value(row, QString::fromLatin1(c)).toString() : QString(); };
    // The cap of the previous customer must go before selectPriceColumn runs, as that passes the
    // existing cap on.
    pricing.cap = 100;
    h.setValue(0, "DWBM", partner("BM"));
    h.setValue(0, "DWMC", partner("MC"));
    const QString dept = partner("LLBM").trimmed().isEmpty() ? login.OperatorDept : partner("LLBM");
    const QString handler = partner("LLR").trimmed().isEmpty() ? login.OperatorCode : partner("LLR");
    h.setValue(0, "BMBM", dept);
    h.setValue(0, "BMMC", connection().scalar(QStringLiteral("select MC from BM_BM where BM=?"), {dept}).toString());
    h.setValue(0, "JBRBM", handler);
    h.setValue(0, "JBRMC", connection().scalar(QStringLiteral("select MC from BM_YG where BM=?"), {handler}).toString());
    customer = found ? PricingCustomer::read(connection(), partner("BM")) : std::nullopt;
    selectPriceColumn();
    // Repricing comes last because it uses the column and cap just chosen. Without a stock
    // department given, the cost department of the order's new department takes its place.
    repriceLines(stockDept.isEmpty() ? business::CostDept(connection(), dept) : stockDept, date);
}

// Unlike takeCustomer, this neither resets the cap nor reprices, so an opened order keeps its
// stored line prices.
void SalesOrderService::readCustomer()
{
    const QString code = header().value(0, "DWBM").toString();
    customer = code.isEmpty() ? std::nullopt : PricingCustomer::read(connection(), code);
    selectPriceColumn();
}

void SalesOrderService::fillLine(int row, const SaleGoods &g, const QString &stockDept, const QDate &date)
{
    db::Dataset &l = *lines();
    const auto flag = [](bool b) { return b ? QStringLiteral("T") : QStringLiteral("F"); };
    l.setValue(row, "SPBM", g.BM);
    l.setValue(row, "SPTM", g.TM);
    l.setValue(row, "SPMC", g.MC);
    l.setValue(row, "SX01", g.SX01);
    l.setValue(row, "SX02", g.SX02);
    l.setValue(row, "SX03", g.SX03);
    l.setValue(row, "SX04", g.SX04);
    l.setValue(row, "JLDW", g.JLDW);
    l.setValue(row, "JFGZ", g.JFGZ);
    l.setValue(row, "PRICE", g.PRICE);
    l.setValue(row, "JF", flag(g.JF));
    l.setValue(row, "ZP", flag(g.ZP));
    l.setValue(row, "DZ", flag(g.DZ));
    // Goods values and quantity must be in the dataset before readLine, since the price is applied
    // to the line read back from it. Writing them later would leave the calculated amounts based
    // on the old row.
    l.setValue(row, "SL", 1);
    l.setValue(row, "KCSL", orderStock(connection(), stockDept, g.BM));
    SalesPricing p(connection());
    core::DocLine line = core::readLine(l, row);
    SalesPricing::apply(line, p.priceOf(pricingContext(stockDept, date), g), false, decimals());
    core::writeLine(l, row, line);
    if (recalc)
        recalcTotals();
}

// Lines without a goods code are skipped. The DZ flag and PRICE are taken from the line itself
// rather than from the goods record, and the context is built once because it is the same for all
// lines.
void SalesOrderService::repriceLines(const QString &stockDept, const QDate &date)
{
    db::Dataset &l = *lines();
    if (l.rowCount() == 0)
        return;
    const PricingContext ctx = pricingContext(stockDept, date);
    SalesPricing p(connection());
    for (int r = 0; r < l.rowCount(); ++r) {
        const QString goods = l.value(r, "SPBM").toString();
        if (goods.trimmed().isEmpty())
            continue;
        core::DocLine line = core::readLine(l, r);
        SalesPricing::apply(line,
                            p.repriceOf(ctx, goods, l.value(r, "DZ").toString() == QLatin1String("T"), line.PRICE),
                            true, decimals());
        core::writeLine(l, r, line);
    }
    recalcTotals();
}

// The cap is stored even when there are no lines, so goods added later are priced under it. Lines
// whose DZ is not T keep their discount: at 90, a T line gets ZK 90 and its amounts follow from
// that, while an F line stays as it was.
void SalesOrderService::applyWholeDiscount(double zdzk)
{
    pricing.cap = zdzk;
    db::Dataset &l = *lines();
    if (l.rowCount() == 0)
        return;
    for (int r = 0; r < l.rowCount(); ++r) {
        if (l.value(r, "DZ").toString() != QLatin1String("T"))
            continue;
        core::DocLine line = core::readLine(l, r);
        line.ZK = zdzk;
        core::CalcLineFromDiscount(line, false, zdzk, decimals());
        core::writeLine(l, r, line);
    }
    recalcTotals();
}

std::optional<business::Refusal> SalesOrderService::checkHeader()
{
    const std::pair<const char *, const char *> required[] = {
        {"DWBM", "客户"}, {"BMBM", "部门"}, {"JBRBM", "经办人"}, {"JSFSBM", "结算方式"}};
    // The first empty field in this order is reported, together with its name. With DWBM filled
    // and BMBM blank, the refusal is 请先填写[部门]！ for BMBM; blanks alone count as empty.
    for (const auto &[field, caption] : required)
        if (header().value(0, QString::fromLatin1(field)).toString().trimmed().isEmpty())
            return business::Refusal{QStringLiteral("请先填写[%1]！").arg(QString::fromUtf8(caption)),
                                     QString::fromLatin1(field)};
    if (header().value(0, "WJS").toDouble() < 0)
        return business::Refusal{advanceAboveTotal(), QStringLiteral("YJS")};
    return std::nullopt;
}

// WJS starts out equal to the advance, or null when there is none. The customer and the amount
// come from the stored bill, not from the window's datasets, and the audit flag tells
// AdjustPartnerBalance which way to book. An order without an advance leaves the balance alone.
void SalesOrderService::postEffects(const business::StoredBill &bill, bool audit)
{
    const QString customer = bill.headerValue(QStringLiteral("DWBM")).toString();
    const double yjs = bill.headerNumber(QStringLiteral("YJS"));
    connection().exec(QStringLiteral("update XDD_ZB set WJS=case when COALESCE(YJS,0)>0 then YJS else null end where ID=?"),
                      {number()});
    if (yjs > 0)
        core::AdjustPartnerBalance(connection(), customer, QStringLiteral("YUSYE"), audit, yjs);
}

// Nulls count as 0, so an order without an advance, whose WJS is null, still passes as 0=0. With
// YJS 500 and WJS down to 300 the condition fails.
QString SalesOrderService::unauditCondition(QVariantList &) const
{
    // Part of the advance settled: the order stays audited.
    return QStringLiteral(" and COALESCE(WJS,0)=COALESCE(YJS,0)");
}

// Uses the same two columns as unauditCondition; a change to one must be made in the other as
// well.
std::optional<QString> SalesOrderService::unauditRefusal()
{
    return settledRefusal(QStringLiteral("WJS"), QStringLiteral("YJS"));
}

} // namespace sales

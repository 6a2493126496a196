/*
 * Changes an open purchase bill: its supplier, goods lines, discount and settlement, with the sums
 * that follow from them. An edited line is recalculated by lineChanged, recalcTotals adds the
 * lines up into the header, and its closing totalsChanged call lets a subclass move the open
 * amounts. While recalc is off lineChanged does not sum, so whoever turns it off must see to the
 * totals afterwards. useLastPrice, addUp and headerDiscount steer how lines are priced or merged.
 * Header values are written through put, which leaves equal values alone.
 */
#include "PurchaseBillService.h"

#include "business/PartnerLookup.h"
#include "core/BusinessLookups.h"
#include "core/NumberEntry.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"

namespace stock {

namespace texts {
QString noSupplier() { return QStringLiteral("无符合条件的供货商！"); }
QString noGoods() { return QStringLiteral("无符合条件的商品！"); }
QString addGoodsNow() { return QStringLiteral("无符合条件的商品,您打算现在添加吗?"); }
QString prepaymentAboveTotal() { return QStringLiteral("[预付]不能大于[总合计]！"); }
QString referencedByReceipt(const QString &receipt)
{
    return QStringLiteral("该单已被采购入库单(") + receipt + QStringLiteral(")引用，不能取消审核！");
}
QString orderNotAudited(const QString &order)
{
    return QStringLiteral("采购订货单(") + order + QStringLiteral(")未审核，不能引用！");
}
QString defaultSupplierFailed() { return QStringLiteral("建立默认供货商失败！"); }
} // namespace texts

double WholeDiscountFromText(const QString &text)
{
    double v = 0;
    // 100 stands for full price. It is also where headerDiscount starts and what afterLoad puts in
    // place of a null ZDZK.
    if (!core::parsePlainDecimal(text, &v))
        return 100;
    return core::roundDigits(2, QStringLiteral("整单折扣"), v, true, false);
}

// A column the dataset does not have is skipped silently, so shared code can write columns that
// only some kinds of bill carry.
void putValue(db::Dataset &ds, int row, const QString &column, const QVariant &v)
{
    const int col = ds.columnIndex(column);
    if (col >= 0 && !db::sameValue(ds.value(row, col), v))
        ds.setValue(row, col, v);
}

namespace {

// Each pair is the line's column first and the goods row's column second; fillLine unpacks them in
// that order.
const char *const kGoodsColumns[][2] = {{"SPBM", "BM"}, {"SPTM", "TM"}, {"SPMC", "MC"}, {"SX01", "SX01"},
                                        {"SX02", "SX02"}, {"SX03", "SX03"}, {"SX04", "SX04"}, {"JLDW", "JLDW"},
                                        {"PRICE", "PRICE"}};

QString latin(const char *s)
{
    return QString::fromLatin1(s);
}

} // namespace

PurchaseBillService::PurchaseBillService(const business::DocumentKindInfo &def, business::DocumentSession &session)
    : business::DocumentService(def, session)
{
    // The order's prepayment is cash or bank; receipts and returns may split.
    m_methods = business::LoadPayMethods(connection(), def.kind == QLatin1String("DHD") ? QStringLiteral("0,1")
                                                                                         : QStringLiteral("0,1,9"));
}

core::LineDecimals PurchaseBillService::decimals() const
{
    core::LineDecimals d;
    // session() is not const, hence the cast; the options are only read.
    const auto &o = const_cast<PurchaseBillService *>(this)->session().options;
    d.price = o.PriceDecimals;
    d.discount = o.DiscountDecimals;
    return d;
}

// The result can be null, as when the bill has no method yet, so callers must check it.
const business::PayMethod *PurchaseBillService::currentMethod() const
{
    return business::FindPayMethod(m_methods, headerValue(QStringLiteral("JSFSBM")).toString());
}

// A value that is empty or not a number counts as 0.
double PurchaseBillService::num(const char *column) const
{
    return headerValue(latin(column)).toDouble();
}

void PurchaseBillService::put(const char *column, const QVariant &v)
{
    putValue(header(), 0, latin(column), v);
}

double PurchaseBillService::money(const QString &caption, double v) const
{
    return core::roundDigits(2, caption, v, true, false);
}

QString PurchaseBillService::operatorName(const char *table, const QString &code)
{
    if (code.isEmpty())
        return {};
    // A table name cannot be a bound parameter, so it is put into the text and must be a fixed
    // name from the code, never input. The code itself is bound.
    return connection().scalar(QStringLiteral("select MC from %1 where BM=?").arg(latin(table)), {code}).toString();
}

void PurchaseBillService::afterLoad()
{
    const QVariant zdzk = headerValue(QStringLiteral("ZDZK"));
    headerDiscount = zdzk.isNull() ? 100 : zdzk.toDouble();
}

std::optional<business::Refusal>
PurchaseBillService::requireHeader(const std::vector<std::pair<const char *, const char *>> &fields)
{
    // The first empty field in the order given is the one reported, so the caller's order decides
    // what the user is asked for first. Blanks alone count as empty.
    for (const auto &[field, caption] : fields)
        if (headerValue(latin(field)).toString().trimmed().isEmpty())
            return business::Refusal{QStringLiteral("请先填写[%1]！").arg(QString::fromUtf8(caption)), latin(field)};
    return std::nullopt;
}

std::optional<business::Refusal> PurchaseBillService::checkLines()
{
    if (auto r = business::DocumentService::checkLines())
        return r;
    // The totals (and amounts to settle) follow the lines that are saved.
    recalcTotals();
    return std::nullopt;
}

QString PurchaseBillService::unauditCondition(QVariantList &) const
{
    // The text continues an existing where clause, hence the leading "and". COALESCE is needed
    // because in SQL null does not equal null. With XJS 200 and EJS 200 the bill may be unaudited;
    // once EJS has grown to 500 it may not.
    return QStringLiteral(" and COALESCE(EJS,0)=COALESCE(XJS,0)");
}

std::optional<QString> PurchaseBillService::unauditRefusal()
{
    return settledRefusal(QStringLiteral("EJS"), QStringLiteral("XJS"));
}

// ---- Supplier ----

void PurchaseBillService::findSuppliers(const QString &text, bool typed, db::Dataset &into)
{
    business::PartnerSearch s;
    s.text = text;
    s.typed = typed;
    s.loginName = session().login.LoginName;
    s.otherRights = session().rights.OtherRights;
    business::LoadPartners(connection(), s, into);
}

// Without a valid row the supplier is cleared: code and name become empty, department and handler
// fall back to the operator's, and takeTerm is given null.
void PurchaseBillService::takeSupplier(const db::Dataset *rows, int row)
{
    if (!isOpen())
        return;
    const bool found = rows && row >= 0 && row < rows->rowCount();
    const auto partner = [&](const char *c) { return found ? rows->value(row, latin(c)).toString() : QString(); };
    const core::LoginState &login = session().login;
    put("DWBM", partner("BM"));
    put("DWMC", partner("MC"));
    const QString dept = partner("LLBM").trimmed().isEmpty() ? login.OperatorDept : partner("LLBM");
    const QString handler = partner("LLR").trimmed().isEmpty() ? login.OperatorCode : partner("LLR");
    put("BMBM", dept);
    put("BMMC", operatorName("BM_BM", dept));
    put("JBRBM", handler);
    put("JBRMC", operatorName("BM_YG", handler));
    takeTerm(found ? rows : nullptr, row);
    // This must come after DWBM is written, because repriceLines reads the supplier from the
    // header.
    if (useLastPrice && lines() && lines()->rowCount() > 0)
        repriceLines();
}

// ---- Goods ----

business::GoodsSearch PurchaseBillService::goodsSearch(const QString &text, business::GoodsEntry mode)
{
    business::GoodsSearch s;
    s.text = text;
    s.mode = mode;
    s.stock = goodsStock();
    // The department matters only to kinds whose search looks at stock; for the others it stays
    // empty.
    if (s.stock != business::GoodsStock::None)
        s.stockDept = stockDept();
    return s;
}

// Appends a line if it has to, but leaves the goods for the caller to fill in. On -1 the scan is
// finished and the caller must not fill anything.
int PurchaseBillService::lineForScan(const QString &goodsCode, int currentRow)
{
    db::Dataset &l = *lines();
    if (addUp) {
        // Only the first line with the goods is raised, for example SL 2 to 3; further lines with
        // the same goods stay as they are.
        for (int r = 0; r < l.rowCount(); ++r)
            if (l.value(r, QStringLiteral("SPBM")).toString() == goodsCode) {
                l.setValue(r, QStringLiteral("SL"), l.value(r, QStringLiteral("SL")).toDouble() + 1);
                lineChanged(r, QStringLiteral("SL"));
                return -1;
            }
        // When adding up, the current line is ignored in favour of the last one. With no lines
        // this gives -1, and the range check below leads to a new line.
        currentRow = l.rowCount() - 1;
    }
    if (currentRow >= 0 && currentRow < l.rowCount()
        && l.value(currentRow, QStringLiteral("SPBM")).toString().trimmed().isEmpty())
        return currentRow;
    const int r = l.appendRow();
    l.setValue(r, QStringLiteral("ID"), number());
    l.setValue(r, QStringLiteral("XH"), r + 1);
    return r;
}

// Tries the supplier's last price if that is switched on, then the goods' JHJ. A price that is
// zero or negative is passed over, and a result of 0 tells fillLine to work from the discount
// instead.
double PurchaseBillService::entryPrice(int /*row*/, const db::Dataset &goods, int goodsRow)
{
    const QString code = goods.value(goodsRow, QStringLiteral("BM")).toString();
    if (useLastPrice) {
        const double last = BLL_2::LastPurchasePrice(connection(), headerValue(QStringLiteral("DWBM")).toString(), code);
        if (last > 0)
            return last;
    }
    const double jhj = goods.value(goodsRow, QStringLiteral("JHJ")).toDouble();
    return jhj > 0 ? jhj : 0;
}

void PurchaseBillService::fillLine(int row, const db::Dataset &goods, int goodsRow)
{
    db::Dataset &l = *lines();
    // The earlier state is saved and put back, so a caller that has already turned recalc off
    // keeps it off. It is restored before lineChanged so that the finished line is summed there.
    const bool was = recalc;
    recalc = false;
    for (const auto &[to, from] : kGoodsColumns)
        l.setValue(row, latin(to), goods.value(goodsRow, latin(from)));
    l.setValue(row, QStringLiteral("SL"), 1);
    fillKindColumns(row, goods, goodsRow);
    recalc = was;
    const double price = entryPrice(row, goods, goodsRow);
    // A known price is entered as DJ; otherwise the bill's discount is entered as ZK. Either way
    // lineChanged works out the rest, which needs PRICE and SL to be on the line already.
    if (price > 0) {
        l.setValue(row, QStringLiteral("DJ"), price);
        lineChanged(row, QStringLiteral("DJ"));
    } else {
        l.setValue(row, QStringLiteral("ZK"), headerDiscount);
        lineChanged(row, QStringLiteral("ZK"));
    }
}

// Names are matched in exact upper case, and columns outside the list change no figures.
void PurchaseBillService::lineChanged(int row, const QString &field)
{
    static const QStringList arithmetic{QStringLiteral("SL"), QStringLiteral("PRICE"), QStringLiteral("ZK"),
                                        QStringLiteral("DJ"), QStringLiteral("JE")};
    if (!arithmetic.contains(field))
        return;
    bool guard = true;
    // A changed quantity goes through quantityMode() so that a subclass can choose another
    // calculation; the other fields name their own mode.
    core::RecalcLine(field == QLatin1String("SL") ? quantityMode() : field, *lines(), row, guard, true, decimals());
    if (recalc)
        recalcTotals();
}

void PurchaseBillService::recalcTotals()
{
    // An audited bill keeps its stored totals, even if this is called while it is merely being
    // shown.
    if (!isOpen() || isAudited() || !lines())
        return;
    db::Dataset &l = *lines();
    const bool discounts = l.columnIndex(QStringLiteral("ZKJE")) >= 0;
    double sl = 0, je = 0, hj = 0, zk = 0;
    for (int r = 0; r < l.rowCount(); ++r) {
        const double lineJe = l.value(r, QStringLiteral("JE")).toDouble();
        const double lineHj = l.value(r, QStringLiteral("HJ")).toDouble();
        sl += l.value(r, QStringLiteral("SL")).toDouble();
        je += lineJe;
        hj += lineHj;
        if (discounts) {
            // The discount is rounded on each line before it is added, so ZZK is the sum of the
            // ZKJE values on the lines. HJ 100 with JE 85 gives 15, a second line with HJ 50 and
            // JE 50 gives 0, and ZZK becomes 15.
            const double zkje = core::roundDigits(2, {}, lineHj - lineJe, false, false);
            putValue(l, r, QStringLiteral("ZKJE"), zkje);
            zk += zkje;
        }
    }
    put("ZSL", money(QStringLiteral("总数量"), sl));
    put("ZJE", money(QStringLiteral("总实洋"), je));
    put("ZHJ", money(QStringLiteral("总码洋"), hj));
    if (discounts)
        put("ZZK", money(QStringLiteral("总折扣"), zk));
    // Comes last because the open amounts are worked out from the ZJE just written.
    totalsChanged();
}

// Needs the lines to exist, which takeSupplier checks before calling.
void PurchaseBillService::repriceLines()
{
    db::Dataset &l = *lines();
    const QString supplier = headerValue(QStringLiteral("DWBM")).toString();
    for (int r = 0; r < l.rowCount(); ++r) {
        const QString goods = l.value(r, QStringLiteral("SPBM")).toString();
        if (goods.trimmed().isEmpty())
            continue;
        double price = BLL_2::LastPurchasePrice(connection(), supplier, goods);
        // A last price of 0 counts as none, so the goods' own price is looked up instead.
        if (price == 0)
            price = BLL_2::GoodsPrice(connection(), QStringLiteral("JHJ"), goods);
        core::DocLine line = core::readLine(l, r);
        line.DJ = price;
        // The new DJ is the fixed figure here and the discount is fitted to it, the reverse of
        // setWholeDiscount. Lines are written directly, without lineChanged, so the totals are
        // summed once after the loop.
        core::CalcDiscountFromPrice(line, true, decimals());
        core::writeLine(l, r, line);
    }
    recalcTotals();
}

void PurchaseBillService::setWholeDiscount(double zdzk)
{
    put("ZDZK", zdzk);
    // Kept as well as stored, so that goods added later without a price of their own start from
    // the same discount.
    headerDiscount = zdzk;
    db::Dataset &l = *lines();
    for (int r = 0; r < l.rowCount(); ++r) {
        core::DocLine line = core::readLine(l, r);
        line.ZK = zdzk;
        core::CalcLineFromDiscount(line, true, zdzk, decimals());
        core::writeLine(l, r, line);
    }
    recalcTotals();
}

// With three rows, row 2 empty and current, three copied lines land on rows 2, 3 and 4.
std::vector<int> PurchaseBillService::copyLines(const std::vector<CopiedLine> &source, int currentRow,
                                                const std::function<void(int row)> &after)
{
    db::Dataset &l = *lines();
    std::vector<int> written;
    const bool was = recalc;
    // Off during the loop so that an `after` which calls lineChanged does not sum the whole bill
    // for each row.
    recalc = false;
    int current = currentRow;
    for (const CopiedLine &line : source) {
        int r = current;
        // From the second line on, current is the row just written. Its SPBM is what sends the
        // next line to a new row, so each copied line needs its goods code by then.
        if (r < 0 || r >= l.rowCount() || !l.value(r, QStringLiteral("SPBM")).toString().trimmed().isEmpty()) {
            r = l.appendRow();
            l.setValue(r, QStringLiteral("ID"), number());
            l.setValue(r, QStringLiteral("XH"), r + 1);
        }
        current = r;
        // Columns this bill does not have are left out, so the source may be another kind of
        // document.
        for (const auto &[column, value] : line)
            if (l.columnIndex(column) >= 0)
                l.setValue(r, column, value);
        if (after)
            after(r);
        written.push_back(r);
    }
    recalc = was;
    // Sums once for all copied lines, even when the caller had recalc off.
    recalcTotals();
    return written;
}

// ---- Settlement ----

void PurchaseBillService::setMethod(const QString &code)
{
    if (!isOpen() || isAudited())
        return;
    const business::PayMethod *m = business::FindPayMethod(m_methods, code);
    // No method is stored as null, not as an empty text.
    put("JSFSBM", code.isEmpty() ? QVariant() : QVariant(code));
    put("JSFSMC", m ? m->MC : QString());
    // Some bills have no settlement rows. Where they exist they are rebuilt from the chosen
    // method, so this follows the header change.
    if (settlement())
        business::RebuildSettlementRows(*settlement(), number(), m, m_methods, settledNow());
}

void PurchaseBillService::setPaidNow(double xjs)
{
    if (!isOpen() || isAudited())
        return;
    put("XJS", money(def().kind == QLatin1String("THD") ? QStringLiteral("本次现收") : QStringLiteral("本次现付"), xjs));
    // The amount is read back from the header so that the first row carries the rounded figure,
    // not the one passed in.
    if (settlement())
        business::PutAmountOnFirstRow(*settlement(), num("XJS"));
    amountsChanged();
}

void PurchaseBillService::setReduction(double tje)
{
    if (!isOpen() || isAudited())
        return;
    put("TJE", money(QStringLiteral("调减"), tje));
    amountsChanged();
}

// With ZJE 1000, TJE 50 and XJS 300, YJS becomes 950, WJS 650 and EJS 300. Setting EJS equal to
// XJS is what unauditCondition later relies on.
void PurchaseBillService::amountsChanged()
{
    if (!isOpen() || isAudited())
        return;
    const double yjs = money(QStringLiteral("应结算金额"), num("ZJE") - num("TJE"));
    put("YJS", yjs);
    put("WJS", money(QStringLiteral("未结算金额"), yjs - num("XJS")));
    put("EJS", num("XJS"));
}

QString PurchaseBillService::defaultMethod() const
{
    const ini::IniFile *ini = const_cast<PurchaseBillService *>(this)->session().defaultIni;
    // Without an ini file there is no default and the result is empty.
    return ini ? ini->readString(QStringLiteral("Public"), QStringLiteral("JSFS")) : QString();
}

} // namespace stock

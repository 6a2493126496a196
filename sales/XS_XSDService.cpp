/*
 * Keeps the rules of sales tickets and sales returns, for the desk and for the counter; m_return
 * and m_counter choose between them. prepare reads the payment methods and the promotions in
 * force, the customer then fixes the price column and the discount cap in m_ctx, and goods are
 * filled in, priced and promoted line by line. Line changes end in recalcTotals, which hands new
 * sums to amountsChanged for the settlement fields. checkSettlement derives the card money,
 * coupons and points that postEffects later books, so it has to run before the bill is posted.
 */
#include "XS_XSDService.h"

#include "business/AssignJEForm.h"
#include "business/DocumentGoods.h"
#include "business/DocumentKinds.h"
#include "business/StockPosting.h"
#include "core/BusinessLookups.h"
#include "core/NumberEntry.h"
#include "core/PartnerPosting.h"
#include "core/PrintFormats.h"
#include "core/RightsCheck.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Decimal.h"

#include <cmath>
#include <stdexcept>

namespace sales {

namespace texts {
QString noCustomer() { return QStringLiteral("无符合条件的客户！"); }
QString noGoods() { return QStringLiteral("无符合条件的商品！"); }
QString ordinaryWithCard() { return QStringLiteral("普通客户不能使用[储值卡]结算方式！"); }
QString ordinaryWithPoints() { return QStringLiteral("普通客户不能使用[积分兑现金]结算方式！"); }
QString noPointsRate()
{
    return QStringLiteral("系统中没有设置积分兑现金的比例，不能使用[积分兑现金]结算方式！");
}
QString tenderWithSeveral()
{
    return QStringLiteral("使用当前结算方式时,不能直接输入[收款金额],应在[结算金额分配]中操作！");
}
QString tenderAboveAmount() { return QStringLiteral("使用当前结算方式时,[收款金额]不能大于[应收金额]！"); }
QString returnPaidAbove() { return QStringLiteral("[本次现付]不能大于[应付]！"); }
QString referenceCustomerGone() { return QStringLiteral("参考单据中的客户不存在！"); }
QString noCardInUse() { return QStringLiteral("该会员没有在用的会员卡，不能使用[储值卡]结算！"); }
QString couponNotFree(const QString &number)
{
    return QStringLiteral("代金券[") + number + QStringLiteral("]不存在或已使用！");
}
QString droppedLineWithAmount(int line)
{
    return QStringLiteral("第%1行的[商品编码]还没有填写呢！").arg(line);
}
} // namespace texts

namespace {

// makeCounterDef starts from this description for the counter return, so a change here reaches
// that window too unless it is overridden there.
business::DocumentKindInfo makeReturnDef()
{
    business::DocumentKindInfo s;
    s.kind = QStringLiteral("XTD");
    s.caption = QStringLiteral("销售退货单");
    s.windowClass = QStringLiteral("TFormXS_THD");
    s.menuRight = QStringLiteral("XS_THD");
    s.layoutKey = s.kind;
    s.hasSettlement = true, s.firstEmptyLine = true, s.barcodeField = true;
    s.history = business::HistoryButton::Settlement;
    s.iniSection = s.kind;
    s.iniKeys = QStringList{QStringLiteral("PJLX"), QStringLiteral("AddUp"), QStringLiteral("LX"), QStringLiteral("DJ")};
    s.printAmountColumn = QStringLiteral("YJS");
    return s;
}

// A null or missing flag reads as an empty text and so as false; blanks and lower case are
// accepted.
bool isT(const QVariant &v)
{
    return v.toString().trimmed().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
}

// Rounds to two digits, so that a difference of doubles such as 0.3 - 0.1 = 0.19999999999999998 is
// stored as 0.20.
double money(double v, const char *caption = "")
{
    return core::roundDigits(2, QString::fromUtf8(caption), v, true, false);
}

// A column the table lacks is passed over, which lets tickets and returns share code. An equal
// value is not written, so the dataset sees no needless change.
void put(db::Dataset &ds, int row, const char *column, const QVariant &v)
{
    const int col = ds.columnIndex(QLatin1String(column));
    if (col >= 0 && !db::sameValue(ds.value(row, col), v))
        ds.setValue(row, col, v);
}

business::Refusal required(const char *caption, const char *field)
{
    return {QStringLiteral("请先填写[") + QString::fromUtf8(caption) + QStringLiteral("]！"), QString::fromLatin1(field)};
}

} // namespace

const business::DocumentKindInfo &ticketDef()
{
    return *business::documentKindInfo(QStringLiteral("TFormXS_XSD"));
}

// Built on the first call and kept for the whole run, so the reference stays valid for services
// that hold it.
const business::DocumentKindInfo &returnDef()
{
    static const business::DocumentKindInfo s = makeReturnDef();
    return s;
}

namespace {

// Copies the desk description and overrides what differs. The kind is left alone, so counter bills
// remain ordinary tickets or returns, while layout, hot keys, print format and ini section get
// their own _POS key.
business::DocumentKindInfo makeCounterDef(bool isReturn)
{
    business::DocumentKindInfo s = isReturn ? makeReturnDef() : *business::documentKindInfo(QStringLiteral("TFormXS_XSD"));
    const QString key = isReturn ? QStringLiteral("XTD_POS") : QStringLiteral("XSD_POS");
    s.windowClass = isReturn ? QStringLiteral("TFormXS_THD_POS") : QStringLiteral("TFormXS_XSD_POS");
    s.caption = isReturn ? QStringLiteral("前台退货") : QStringLiteral("前台销售");
    s.mode = core::OpenMode::Modal;
    s.menuRight = isReturn ? QStringLiteral("FZ_TH") : QStringLiteral("FZ_XS");
    s.layoutKey = key;
    s.hotKeyKey = key;
    s.printKind = key;
    s.iniSection = key;
    s.iniKeys = isReturn ? QStringList{QStringLiteral("LX"), QStringLiteral("DJ"), QStringLiteral("PrintDJ")}
                         : QStringList{QStringLiteral("LX"), QStringLiteral("DJ"), QStringLiteral("Sound"),
                                       QStringLiteral("SearchFast")};
    s.history = business::HistoryButton::None;
    s.voucherButton = false;
    s.exportButton = false;
    // The counter prints without the company data; the sale asks for it in its own print.
    s.companyDataToPrint = false;
    s.escCloses = false;
    if (!isReturn)
        s.auditWord = QStringLiteral("落单");
    return s;
}

} // namespace

const business::DocumentKindInfo &counterSaleDef()
{
    static const business::DocumentKindInfo s = makeCounterDef(false);
    return s;
}

const business::DocumentKindInfo &counterReturnDef()
{
    static const business::DocumentKindInfo s = makeCounterDef(true);
    return s;
}

// m_promotions is built with m_pricing, and members are initialised in the order of their
// declaration, so m_pricing has to stay declared before it.
SalesBillService::SalesBillService(business::DocumentSession &session, bool isReturn, bool counter)
    : business::DocumentService(counter ? (isReturn ? counterReturnDef() : counterSaleDef())
                                        : (isReturn ? returnDef() : ticketDef()),
                                session),
      m_return(isReturn), m_counter(counter), m_pricing(*session.connection), m_promotions(*session.connection, m_pricing)
{
}

double SalesBillService::num(const char *column) const
{
    return headerValue(QLatin1String(column)).toDouble();
}

void SalesBillService::setNum(const char *column, double v)
{
    put(header(), 0, column, v);
}

// Runs for a new bill and after a load. The payment methods are read once, while the date, the
// promotions and the pricing options are taken afresh for each bill.
void SalesBillService::prepare()
{
    // The settlement methods are a list the window holds from its opening.
    if (!m_methodsRead) {
        // Removes what a read that threw halfway may have left. m_methodsRead is set after the
        // whole list is in, so such a read is tried again.
        m_methods.clear();
        db::Rows r = connection().query(QStringLiteral("select * from BM_JSFS where QY_FLAG='T' order by BM"));
        while (r.next()) {
            business::PayMethod m;
            m.BM = r.text(QStringLiteral("BM")), m.MC = r.text(QStringLiteral("MC"));
            m.LX = r.value(QStringLiteral("LX")).toInt();
            m.KM1BM = r.text(QStringLiteral("KM1BM")), m.KM2BM = r.text(QStringLiteral("KM2BM"));
            m.KM3BM = r.text(QStringLiteral("KM3BM")), m.KMBM = r.text(QStringLiteral("KMBM"));
            m.KMQC = r.text(QStringLiteral("KMQC"));
            m_methods.push_back(m);
        }
        m_methodsRead = true;
    }
    // The return has no promotion period and no schemes; a bill sees the
    // period, the schemes and whether any price adjustment holds (else no
    // line asks for one) when it starts.
    m_ctx.date = session().login.ServerDate.isValid() ? session().login.ServerDate : QDate::currentDate();
    PromotionsNow now;
    if (!m_return)
        now = PromotionsInForce(connection(), m_ctx.date);
    // True only when a sale has looked and found no adjustment. A return has not looked, so the
    // flag stays false for it.
    m_ctx.noAdjustments = !m_return && !now.adjustments;
    m_ctx.periodDiscount = now.periodDiscount;
    m_ctx.priceDecimals = session().options.PriceDecimals;
    m_ctx.capColumnPrice = true;
    // The coupons of the bill before must not carry over to this one.
    m_coupons.clear();
    m_promotions.setSchemes(std::move(now.schemes));
}

// Besides building the context, this brings m_ctx up to date with the header's customer and the
// last-price choice. Both have to be set before m_ctx is copied into p.pricing.
PromotionContext SalesBillService::promotionContext()
{
    PromotionContext p;
    p.number = number();
    p.stockDept = m_ctx.stockDept;
    p.allowNegativeStock = session().options.AllowNegativeStock;
    p.qtyDecimals = session().options.QtyDecimals;
    p.line = core::LineDecimals{session().options.PriceDecimals, session().options.DiscountDecimals, 2};
    m_ctx.useLastPrice = useLastPrice;
    m_ctx.customerCode = headerValue(QStringLiteral("DWBM")).toString();
    p.pricing = m_ctx;
    return p;
}

// Without schemes there is normally nothing to do, but a line whose KB flag is set still goes
// through.
void SalesBillService::promote(int row)
{
    if (m_return || !isOpen() || !lines() || (m_promotions.schemes().empty() && !isT(lines()->value(row, "KB"))))
        return;
    m_promotions.applyAfterChange(*lines(), row, header(), promotionContext());
}

// Names are cached by code for the life of the service. An unknown code is cached as an empty name
// as well, so it is not queried again.
QString SalesBillService::staffName(const QString &code)
{
    auto it = m_staffNames.constFind(code);
    if (it == m_staffNames.cend())
        it = m_staffNames.insert(code, connection().scalar(QStringLiteral("select MC from BM_YG where BM=?"), {code}).toString());
    return *it;
}

// The goods search and the promotions use this cached department, so it has to be refreshed
// whenever the header's department may have changed.
void SalesBillService::refreshStockDept()
{
    m_ctx.stockDept = isOpen() ? stockDept() : QString();
}

// The pointer leads into m_methods and is valid until that list is refilled. An unknown or empty
// code gives null, which callers have to test.
const business::PayMethod *SalesBillService::method(const QString &code) const
{
    for (const business::PayMethod &m : m_methods)
        if (m.BM == code)
            return &m;
    return nullptr;
}

const business::PayMethod *SalesBillService::currentMethod() const
{
    return method(headerValue(QStringLiteral("JSFSBM")).toString());
}

// Sets the defaults of a new bill and drops the customer, card and price column of the previous
// one, so that none of them affects its first line.
void SalesBillService::fillNewHeader(int row)
{
    prepare();
    db::Dataset &h = header();
    h.setValue(row, "ZDZK", 100);
    h.setValue(row, "JQH", core::HostInfo::local().MachineName);
    h.setValue(row, "LX", m_salesType);
    if (!m_return)
        h.setValue(row, "DY", QStringLiteral("F"));
    m_customer.reset();
    cardNumber.clear();
    m_ctx.cap = 100;
    m_ctx.customerCode.clear();
    selectPriceColumn();
    const QString method =
        session().defaultIni ? session().defaultIni->readString(QStringLiteral("Public"), QStringLiteral("JSFS")) : QString();
    // A desk bill gets its settlement rows at once through setMethod; the rest of the method is
    // for the counter.
    if (!m_counter) {
        setMethod(method);
        return;
    }
    // The counter splits every payment in the dialog, which lists one row per
    // method while the bill has none: the method is named, no row is built.
    const business::PayMethod *m = this->method(method);
    // A default method that is no longer in use leaves both fields null instead of storing a code
    // without a name.
    h.setValue(row, "JSFSBM", m ? QVariant(method) : QVariant());
    h.setValue(row, "JSFSMC", m ? QVariant(m->MC) : QVariant());
    const QString dept = counterDept.isEmpty() ? session().login.OperatorDept : counterDept;
    h.setValue(row, "BMBM", dept);
    h.setValue(row, "BMMC", heldDeptName(dept));
    if (!counterSalesperson.isEmpty()) {
        h.setValue(row, "JBRBM", counterSalesperson);
        h.setValue(row, "JBRMC", staffName(counterSalesperson));
    }
    // Has to follow the writing of BMBM, from which the stock department is refreshed.
    refreshStockDept();
}

// Rebuilds the working state that is not stored with the bill: methods, promotions, stock
// department and customer.
void SalesBillService::afterLoad()
{
    prepare();
    m_ctx.cap = num("ZDZK") == 0 ? 100 : num("ZDZK");
    // A bill's own LX wins over the current one, and an empty LX keeps it. This must precede
    // reloadCustomer, which chooses the price column by m_salesType.
    m_salesType = headerValue(QStringLiteral("LX")).toString().isEmpty() ? m_salesType
                                                                        : headerValue(QStringLiteral("LX")).toString();
    refreshStockDept();
    reloadCustomer();
    // An open bill stored without settlement rows gets them for its method; true leaves the stored
    // amounts untouched.
    if (settlement() && settlement()->rowCount() == 0 && !isAudited())
        setMethod(headerValue(QStringLiteral("JSFSBM")).toString(), true);
}

// The code must match exactly. Typed text is also looked for inside JP, DH and SJ, so a part of
// one of them may return several customers. Blank text returns none, instead of the whole table.
std::vector<TicketCustomer> SalesBillService::findCustomers(const QString &text, bool typed)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // The bracket opened here holds all the alternatives, so the OR terms cannot get round the
    // QY_FLAG condition or the partner filter added at the end.
    QString sql = QStringLiteral("select * from BM_WLDW where QY_FLAG='T' and (BM=?");
    QVariantList p{t};
    if (typed) {
        const db::Dialect &d = connection().dialect();
        // Escaping makes a typed percent sign or underscore an ordinary character instead of a
        // wildcard.
        const QString like = QLatin1Char('%') + db::Dialect::escapeLike(t) + QLatin1Char('%');
        for (const char *col : {"JP", "DH", "SJ"}) {
            sql += QStringLiteral(" or ") + d.likeClause(QLatin1String(col));
            p << like;
        }
    }
    sql += QLatin1Char(')') + core::partnerKindFilter(QStringLiteral("DWLX"), session().login.LoginName,
                                                      session().rights.OtherRights) +
           QStringLiteral(" order by BM");
    return customerRows(sql, p);
}

// Columns are read by name, so the statement has to select the whole BM_WLDW row, as both callers
// do.
std::vector<TicketCustomer> SalesBillService::customerRows(const QString &sql, const QVariantList &p)
{
    std::vector<TicketCustomer> out;
    db::Rows r = connection().query(sql, p);
    while (r.next()) {
        TicketCustomer c;
        c.pricing.code = r.text(QStringLiteral("BM"));
        c.pricing.DWLX = r.value(QStringLiteral("DWLX")).toInt();
        c.pricing.SYZK = r.value(QStringLiteral("SYZK")).toDouble();
        c.pricing.SYJG = r.text(QStringLiteral("SYJG"));
        c.pricing.doublePoints = isT(r.value(QStringLiteral("SB_FLAG")));
        c.MC = r.text(QStringLiteral("MC"));
        c.LLBM = r.text(QStringLiteral("LLBM"));
        c.LLR = r.text(QStringLiteral("LLR"));
        c.XYTS = r.value(QStringLiteral("XYTS")).toInt();
        c.YUSYE = r.value(QStringLiteral("YUSYE")).toDouble();
        c.YINSYE = r.value(QStringLiteral("YINSYE")).toDouble();
        c.YINFYE = r.value(QStringLiteral("YINFYE")).toDouble();
        c.SYJF = r.value(QStringLiteral("SYJF")).toDouble();
        c.LJJF = r.value(QStringLiteral("LJJF")).toDouble();
        out.push_back(c);
    }
    return out;
}

// Without a customer code, or when its row is gone, m_customer becomes empty; takeTicketHeader
// relies on that for its result.
void SalesBillService::reloadCustomer()
{
    std::optional<TicketCustomer> row;
    const QString code = headerValue(QStringLiteral("DWBM")).toString();
    if (!code.isEmpty()) {
        // A disabled partner stays the customer of its old bills.
        auto rows = customerRows(QStringLiteral("select * from BM_WLDW where BM=?"), {code});
        if (!rows.empty())
            row = rows.front();
    }
    useCustomer(row);
}

// The customer code is taken from the header and not from the row, so DWBM has to be written
// before this call, as takeCustomer does.
void SalesBillService::useCustomer(const std::optional<TicketCustomer> &row)
{
    m_customer = row;
    m_ctx.customerCode = headerValue(QStringLiteral("DWBM")).toString();
    selectPriceColumn();
    // A member with money on account pays from the stored-value card by
    // default (the counter's split dialog offers every method); a member
    // without keeps the method the ticket holds, its tender with it.
    if (!m_return && !m_counter && m_customer && m_customer->isMember() && !isAudited()
        && core::roundChecked(m_customer->YUSYE, 2).value != 0) {
        for (const business::PayMethod &m : m_methods)
            if (m.LX == business::KindCard) {
                // setMethod would empty and rebuild the settlement rows, so it is left out when
                // the card is already the method.
                if (headerValue(QStringLiteral("JSFSBM")).toString() != m.BM)
                    setMethod(m.BM);
                break;
            }
    }
}

// Without a customer the choice rests on the sales type alone. The column and the cap found here
// apply to prices worked out afterwards; lines already priced change when repriceAll runs.
void SalesBillService::selectPriceColumn()
{
    const PriceColumnChoice choice =
        SelectPriceColumn(m_customer ? &m_customer->pricing : nullptr, m_salesType, 100);
    m_ctx.priceColumn = choice.column;
    m_ctx.cap = choice.cap;
}

// Writes the customer and what follows from it, then prices the goods again. Code, department and
// card are settled before useCustomer and repriceAll, because both work from them.
void SalesBillService::takeCustomer(const TicketCustomer &c)
{
    db::Dataset &h = header();
    const business::DocumentSession &s = session();
    put(h, 0, "DWBM", c.pricing.code);
    put(h, 0, "DWMC", c.MC);
    // The counter keeps its own department and salesperson.
    if (!m_counter) {
        // The customer's own department and handler come first; the operator's fill in where the
        // customer has none.
        const QString dept = c.LLBM.isEmpty() ? s.login.OperatorDept : c.LLBM;
        const QString handler = c.LLR.isEmpty() ? s.login.OperatorCode : c.LLR;
        put(h, 0, "BMBM", dept);
        put(h, 0, "BMMC", heldDeptName(dept));
        put(h, 0, "JBRBM", handler);
        put(h, 0, "JBRMC", staffName(handler));
    }
    // The term in days, from which checkHeader works out the due date: 1 or 30 for a return, the
    // customer's XYTS for a sale.
    if (m_return)
        put(h, 0, "FKQX", m_counter ? 1 : 30);
    else
        put(h, 0, "SKQX", c.XYTS);
    // The card belonged to the previous customer. A caller that found the customer by card has to
    // set cardNumber after this call.
    cardNumber.clear();
    refreshStockDept();
    // The row the lookup found is the ticket's customer row.
    useCustomer(c);
    bool hasGoods = false;
    if (lines())
        for (int r = 0; r < lines()->rowCount(); ++r)
            hasGoods = hasGoods || !lines()->value(r, "SPBM").toString().isEmpty();
    // repriceAll ends in recalcTotals itself, so just one of the two is called.
    if (hasGoods)
        repriceAll();
    else
        recalcTotals();
}

// Shared by findGoods and noGoodsText, so that the explanation of an empty result rests on the
// same rules as the search. A return does not ask for stock.
GoodsQuery SalesBillService::goodsQuery(const QString &text, GoodsMode mode)
{
    GoodsQuery q;
    q.text = text;
    q.mode = mode;
    q.stockDept = m_ctx.stockDept;
    q.requireStock = !m_return;
    q.allowNegativeStock = session().options.AllowNegativeStock;
    // The counter return finds goods by the end of their barcode as well.
    q.barcodeEndsWith = !m_return || m_counter;
    q.attribute4Ending = !m_return;
    q.exactOnly = m_counter && !m_return && searchFast;
    return q;
}

std::vector<SaleGoods> SalesBillService::findGoods(const QString &text, GoodsMode mode)
{
    return FindSaleGoods(connection(), goodsQuery(text, mode));
}

// Searches a second time without the stock condition, to tell unknown goods from goods the
// department does not hold. If the first search did not depend on stock, a second one could find
// nothing new.
QString SalesBillService::noGoodsText(const QString &text, GoodsMode mode)
{
    GoodsQuery q = goodsQuery(text, mode);
    if (!q.requireStock || q.allowNegativeStock)
        return texts::noGoods();
    q.requireStock = false;
    const std::vector<SaleGoods> found = FindSaleGoods(connection(), q);
    return found.empty() ? texts::noGoods() : business::NotInStockText(connection(), found.front().MC, q.stockDept);
}

// Returns the row that received the goods, which may differ from currentRow. A scan does not
// overwrite a line that holds goods; in the other modes a valid current row is filled anew.
int SalesBillService::addGoods(const SaleGoods &g, GoodsMode mode, int currentRow)
{
    db::Dataset &l = *lines();
    int row = currentRow;
    if (mode == GoodsMode::Barcode) {
        // With addUp a second scan of the same goods raises a line from 1 to 2 instead of adding
        // another. Gift lines are passed over, so paid goods are not counted as gifts.
        if (addUp) {
            for (int r = 0; r < l.rowCount(); ++r)
                if (l.value(r, "SPBM").toString() == g.BM && !isT(l.value(r, "ZP"))) {
                    l.setValue(r, "SL", l.value(r, "SL").toDouble() + 1);
                    lineChanged(r, QStringLiteral("SL"));
                    return r;
                }
            // No line holds the goods yet: the last row is tried, and the next test appends a new
            // one unless that row is empty.
            row = l.rowCount() - 1;
        }
        if (row < 0 || row >= l.rowCount() || !l.value(row, "SPBM").toString().isEmpty()) {
            row = l.appendRow();
            l.setValue(row, "ID", number());
            l.setValue(row, "XH", row + 1);
        }
    } else if (row < 0 || row >= l.rowCount()) {
        row = l.appendRow();
        l.setValue(row, "ID", number());
        l.setValue(row, "XH", row + 1);
    }
    // The order is needed: priceLine reads the row that fillLine has filled, promotions work on
    // the priced line, and the totals take in what they changed.
    fillLine(row, g);
    priceLine(row, g);
    promote(row);
    recalcTotals();
    return row;
}

void SalesBillService::fillLine(int row, const SaleGoods &g)
{
    db::Dataset &l = *lines();
    auto yn = [](bool b) { return b ? QStringLiteral("T") : QStringLiteral("F"); };
    PutGoodsOnLine(l, row, g);
    put(l, row, "JF", yn(g.JF));
    put(l, row, "ZP", yn(g.ZP));
    put(l, row, "DZ", yn(g.DZ));
    if (!m_return) {
        put(l, row, "HWBH", g.HWBH);
        put(l, row, "ZPCX", g.ZPCX);
        put(l, row, "KB", yn(g.KB));
    }
    put(l, row, "SL", 1);
    // A return starts from the goods' JHJ; a sale goes through EntryCost, which takes into account
    // whether negative stock is allowed.
    put(l, row, "CBJJ", m_return ? g.JHJ : EntryCost(g, session().options.AllowNegativeStock));
    if (m_counter && !m_return)
        put(l, row, "KCSL", g.KCSL);
}

// Prices a line from the goods row just found. The line is read, changed and written back as one
// DocLine, so that its price, discount and amounts agree.
void SalesBillService::priceLine(int row, const SaleGoods &g)
{
    db::Dataset &l = *lines();
    m_ctx.useLastPrice = useLastPrice;
    m_ctx.customerCode = headerValue(QStringLiteral("DWBM")).toString();
    const LinePrice p = m_pricing.priceOf(m_ctx, g, false);
    core::DocLine line = core::readLine(l, row);
    SalesPricing::apply(line, p, false, core::LineDecimals{session().options.PriceDecimals,
                                                           session().options.DiscountDecimals, 2});
    core::writeLine(l, row, line);
}

// Used when the customer or another price rule changes. The goods have only their code on the line
// here, so repriceOf is given that code, the DZ flag and the old price.
void SalesBillService::repriceAll()
{
    db::Dataset &l = *lines();
    m_ctx.useLastPrice = useLastPrice;
    m_ctx.customerCode = headerValue(QStringLiteral("DWBM")).toString();
    const core::LineDecimals d{session().options.PriceDecimals, session().options.DiscountDecimals, 2};
    for (int r = 0; r < l.rowCount(); ++r) {
        const QString goods = l.value(r, "SPBM").toString();
        if (goods.isEmpty())
            continue;
        core::DocLine line = core::readLine(l, r);
        const LinePrice p = m_pricing.repriceOf(m_ctx, goods, isT(l.value(r, "DZ")), line.PRICE);
        SalesPricing::apply(line, p, true, d);
        core::writeLine(l, r, line);
    }
    // The gift rules of each goods once its lines all have their new prices.
    if (!m_return && !m_promotions.schemes().empty()) {
        const PromotionContext pc = promotionContext();
        // The gift rules look at goods and not at lines: with lines A, B, A they run once for A
        // and once for B. A second run for A would apply them twice.
        QStringList done;
        // rowCount is read on each turn, because the gift rules may change the number of lines
        // during the loop.
        for (int r = 0; r < l.rowCount(); ++r) {
            const QString goods = l.value(r, "SPBM").toString();
            if (goods.isEmpty() || isT(l.value(r, "ZP")) || done.contains(goods))
                continue;
            done << goods;
            m_promotions.applyGiftRules(l, r, pc);
        }
    }
    recalcTotals();
}

// To be called after the new value is in the row; column says which one was typed, so that the
// other figures follow from it.
void SalesBillService::lineChanged(int row, const QString &column)
{
    db::Dataset &l = *lines();
    // On a return a change of ZP is worked out as if the quantity had been typed again.
    const QString field = m_return && column == QLatin1String("ZP") ? QStringLiteral("SL") : column;
    // JF changes no price or amount, so the line is left as it is, but promotions and totals still
    // run.
    if (field != QLatin1String("JF")) {
        core::DocLine line = core::readLine(l, row);
        core::RecalcLine(field, line, false,
                         core::LineDecimals{session().options.PriceDecimals, session().options.DiscountDecimals, 2});
        core::writeLine(l, row, line);
    }
    promote(row);
    recalcTotals();
}

// Returns the row to select next, or -1 when none is left or the row was invalid.
int SalesBillService::deleteLine(int row)
{
    db::Dataset &l = *lines();
    if (row < 0 || row >= l.rowCount())
        return -1;
    int next = -1;
    if (m_return) {
        l.removeRow(row);
        // The row that moves up is selected, or the new last one: removing row 2 of rows 0 to 2
        // leaves two rows, and min(2, 1) gives 1.
        next = l.rowCount() == 0 ? -1 : std::min(row, l.rowCount() - 1);
    } else {
        // On a sale the promotions remove the line themselves, since other lines may depend on it.
        next = m_promotions.deleteLine(l, row, promotionContext());
    }
    recalcTotals();
    return next;
}

// Sets the discount on lines whose DZ flag is set and leaves the others alone. The cap changes
// with it, so lines priced later are held to the same figure.
void SalesBillService::setWholeDiscount(double zdzk)
{
    setNum("ZDZK", zdzk);
    m_ctx.cap = zdzk;
    db::Dataset &l = *lines();
    const core::LineDecimals d{session().options.PriceDecimals, session().options.DiscountDecimals, 2};
    for (int r = 0; r < l.rowCount(); ++r) {
        if (!isT(l.value(r, "DZ")))
            continue;
        core::DocLine line = core::readLine(l, r);
        line.ZK = zdzk;
        core::CalcLineFromDiscount(line, false, zdzk, d);
        core::writeLine(l, r, line);
    }
    recalcTotals();
}

// Appends the goods of another document at their stored prices and returns how many lines it read.
// No price lookup or promotion runs on them. An unsupported kind throws, and since kind becomes
// part of the table name, that test has to stay ahead of the query.
int SalesBillService::copyLinesFrom(const QString &kind, const QString &source, int currentRow)
{
    static const char *const copied[] = {"SPBM", "SPTM", "SPMC", "SX01", "SX02", "SX03", "SX04", "JLDW", "JFGZ",
                                         "SL",   "PRICE", "ZK", "DJ",   "JE",   "HJ",   "ZP",   "DZ",   "JF"};
    // A return copies from tickets only.
    if (kind != QLatin1String("XSD") && (m_return || kind != QLatin1String("XDD")))
        throw std::invalid_argument("copyLinesFrom: " + kind.toStdString());
    db::Dataset src(connection(), kind + QStringLiteral("_MX"), {QStringLiteral("ID"), QStringLiteral("XH")});
    src.load(QStringLiteral("select * from %1_MX where ID=? order by XH").arg(kind), {source});
    db::Dataset &l = *lines();
    const QString dept = stockDept();
    int row = currentRow;
    for (int i = 0; i < src.rowCount(); ++i) {
        // The first copied line may use the empty current row. That row then holds goods, so the
        // following line finds it taken and is appended.
        if (row < 0 || row >= l.rowCount() || !l.value(row, "SPBM").toString().trimmed().isEmpty()) {
            row = l.appendRow();
            l.setValue(row, "ID", number());
            l.setValue(row, "XH", row + 1);
        }
        for (const char *c : copied)
            put(l, row, c, src.value(i, QString::fromLatin1(c)));
        if (m_return) {
            // Goods come back at what they cost when they were sold.
            put(l, row, "CBJJ", src.value(i, "CBJJ"));
            continue;
        }
        const QString goods = src.value(i, "SPBM").toString();
        put(l, row, "HWBH", connection().scalar(QStringLiteral("select HWBH from BM_SP where BM=?"), {goods}));
        // A sale costs its goods at the department's present stock cost and not at the source's.
        // With no stock row the result is 0, and where negative stock is allowed the goods' JHJ
        // takes its place.
        double cost = connection()
                          .scalar(QStringLiteral("select CBJJ from KC_KCDTB where BMBM=? and SPBM=?"), {dept, goods})
                          .toDouble();
        if (cost == 0 && session().options.AllowNegativeStock)
            cost = BLL_2::GoodsPrice(connection(), QStringLiteral("JHJ"), goods);
        put(l, row, "CBJJ", cost);
    }
    recalcTotals();
    return src.rowCount();
}

// Returns whether the bill has a known customer afterwards. If the ticket is not found, the header
// stays as it was and the answer concerns the customer already there.
bool SalesBillService::takeTicketHeader(const QString &ticket)
{
    QVariant customer, name, dept, handler;
    // The values are copied out and the query is closed at the end of the inner block, before the
    // name lookups use the connection again.
    bool found = false;
    {
        db::Rows r = connection().query(QStringLiteral("select DWBM,DWMC,BMBM,JBRBM from XSD_ZB where ID=?"), {ticket});
        if ((found = r.next())) {
            customer = r.value(QStringLiteral("DWBM")), name = r.value(QStringLiteral("DWMC"));
            dept = r.value(QStringLiteral("BMBM")), handler = r.value(QStringLiteral("JBRBM"));
        }
    }
    if (found) {
        db::Dataset &h = header();
        put(h, 0, "DWBM", customer);
        put(h, 0, "DWMC", name);
        put(h, 0, "BMBM", dept);
        put(h, 0, "BMMC", connection().scalar(QStringLiteral("select MC from BM_BM where BM=?"), {dept}));
        put(h, 0, "JBRBM", handler);
        put(h, 0, "JBRMC", connection().scalar(QStringLiteral("select MC from BM_YG where BM=?"), {handler}));
    }
    cardNumber.clear();
    refreshStockDept();
    reloadCustomer();
    return m_customer.has_value();
}

// The current line is reused if it is empty or already holds the pack; a line with other goods is
// left alone and a new one is appended.
int SalesBillService::lineForSplit(const QString &packCode, int currentRow)
{
    db::Dataset &l = *lines();
    if (currentRow >= 0 && currentRow < l.rowCount()) {
        const QString goods = l.value(currentRow, "SPBM").toString().trimmed();
        if (goods.isEmpty() || goods == packCode)
            return currentRow;
    }
    const int row = l.appendRow();
    l.setValue(row, "ID", number());
    l.setValue(row, "XH", row + 1);
    return row;
}

// Sums the lines into the header and keeps the result in m_totals, from which checkSettlement
// works out the points.
void SalesBillService::recalcTotals()
{
    if (!isOpen() || !lines())
        return;
    // The old sums are noted because RecalcTicketTotals overwrites them. At the counter a change
    // that leaves both sums alone then keeps the split; a new sum or an empty YJS starts it
    // afresh.
    const double zje = num("ZJE"), tje = num("TJE");
    m_totals = RecalcTicketTotals(*lines(), &header(), session().options.PointsDecimals, !m_return);
    // The counter's split stands while the amounts it split stand.
    if (!m_counter || zje != num("ZJE") || tje != num("TJE") || headerValue(QStringLiteral("YJS")).isNull())
        amountsChanged();
}

// Derives the amounts to settle from the line sums. For a return with ZJE 120, TJE 20 and XJS 30,
// YJS becomes 100, EJS 30 and WJS 70. An audited bill is left as it was posted.
void SalesBillService::amountsChanged()
{
    if (!isOpen() || isAudited())
        return;
    const double yjs = money(num("ZJE") - num("TJE"), "应收");
    if (m_return) {
        setNum("YJS", yjs);
        setNum("EJS", num("XJS"));
        setNum("WJS", money(yjs - num("XJS")));
        return;
    }
    if (m_counter) {
        // The counter has no tender field: the split dialog pays it.
        setNum("YJS", yjs);
        setNum("XJS", 0);
        setNum("EJS", 0);
        setNum("WJS", yjs);
        return;
    }
    // The same amount keeps the tender already typed. An empty YJS does not count as the same, so
    // a new bill gets its fields filled even when the amount is 0.
    if (db::sameValue(headerValue(QStringLiteral("YJS")), yjs) && !headerValue(QStringLiteral("YJS")).isNull())
        return;
    setNum("YJS", yjs);
    // A tender typed for the old amount no longer fits. setTendered(0) clears it in the header and
    // in the settlement rows together.
    if (num("SK") != 0) {
        setTendered(0);
    } else {
        setNum("XJS", 0);
        setNum("EJS", 0);
        setNum("WJS", yjs);
    }
}

// The difference goes into TJE: with ZJE 100, a typed 95 gives TJE 5. The tender is then spread
// again over the new amount.
void SalesBillService::yjsTyped(double yjs)
{
    setNum("YJS", yjs);
    setNum("TJE", money(num("ZJE") - yjs));
    setTendered(m_return ? num("XJS") : num("SK"));
}

// An empty result means the amount was taken; otherwise the text says why and nothing was changed.
// Only cash may exceed the amount due, as it alone gives change. A return has no upper limit here;
// checkHeader refuses one paid back above its amount.
QString SalesBillService::tenderText(double sk)
{
    const business::PayMethod *m = currentMethod();
    if (!m_return) {
        if (m && m->LX == business::KindSeveral)
            return texts::tenderWithSeveral();
        if ((!m || m->LX != business::KindCash) && sk > num("YJS"))
            return texts::tenderAboveAmount();
    }
    setTendered(sk);
    return {};
}

// Spreads one amount over the header and the settlement rows. For a sale with YJS 80, SK 100 gives
// ZL 20, XJS and EJS 80 and WJS 0, while SK 50 gives ZL 0, XJS and EJS 50 and WJS 30.
void SalesBillService::setTendered(double sk)
{
    db::Dataset *rows = settlement();
    if (m_return) {
        setNum("XJS", sk);
        if (rows) {
            // All rows are emptied before the first one takes the whole amount, or an earlier
            // split would be added to it.
            for (int r = rows->rowCount() - 1; r >= 0; --r) {
                put(*rows, r, "DXJF", QVariant());
                put(*rows, r, "JSJE", QVariant());
                put(*rows, r, "PH", QVariant());
            }
            if (rows->rowCount() > 0)
                put(*rows, 0, "JSJE", sk);
        }
        const double yjs = money(num("ZJE") - num("TJE"));
        setNum("YJS", yjs);
        setNum("EJS", sk);
        setNum("WJS", money(yjs - sk));
        return;
    }
    const double yjs = num("YJS");
    setNum("SK", sk);
    const double over = std::max(0.0, money(sk - yjs));
    if (sk > 0 && over > 0) {
        setNum("XJS", yjs), setNum("EJS", yjs), setNum("ZL", over), setNum("WJS", 0);
    } else {
        setNum("XJS", sk), setNum("EJS", sk), setNum("WJS", money(yjs - sk)), setNum("ZL", 0);
    }
    if (!rows)
        return;
    // Old amounts, coupon numbers and points go from all rows first, so that the rows add up to
    // the new tender alone.
    for (int r = rows->rowCount() - 1; r >= 0; --r)
        for (const char *c : {"PH", "SK", "ZL", "JSJE", "DXJF"})
            put(*rows, r, c, QVariant());
    if (rows->rowCount() > 0) {
        put(*rows, 0, "SK", sk);
        put(*rows, 0, "ZL", over);
        // The row carries what pays the bill, without the change: SK 100 less 20 over gives 80.
        put(*rows, 0, "JSJE", money(sk - over));
    }
}

// Stores the method and builds its settlement rows from nothing, so amounts held in the old rows
// are lost. An unknown code is kept in the header with an empty name and gets no rows.
void SalesBillService::setMethod(const QString &code, bool rebuildOnly)
{
    if (!isOpen())
        return;
    const business::PayMethod *m = method(code);
    put(header(), 0, "JSFSBM", code.isEmpty() ? QVariant() : QVariant(code));
    put(header(), 0, "JSFSMC", m ? m->MC : QString());
    db::Dataset *rows = settlement();
    if (!rows)
        return;
    while (rows->rowCount() > 0)
        rows->removeRow(rows->rowCount() - 1);
    std::vector<business::PayMethod> chosen;
    // A method of kind KindSeveral stands for a split: it gets one row for each other method and
    // no row of its own.
    if (m && m->LX == business::KindSeveral) {
        for (const business::PayMethod &each : m_methods)
            if (each.LX != business::KindSeveral)
                chosen.push_back(each);
    } else if (m) {
        chosen.push_back(*m);
    }
    for (const business::PayMethod &each : chosen) {
        const int r = rows->appendRow();
        rows->setValue(r, "ID", number());
        rows->setValue(r, "XH", r + 1);
        rows->setValue(r, "BM", each.BM);
        rows->setValue(r, "MC", each.MC);
        rows->setValue(r, "KM1BM", each.KM1BM);
        rows->setValue(r, "KM2BM", each.KM2BM);
        rows->setValue(r, "KM3BM", each.KM3BM);
        rows->setValue(r, "KMBM", each.KMBM);
        rows->setValue(r, "KMQC", each.KMQC);
        rows->setValue(r, "LX", each.LX);
    }
    // For a loaded bill the header amounts are already right, and spreading the tender again could
    // change them.
    if (rebuildOnly)
        return;
    if (m_return) {
        if (rows->rowCount() > 0)
            put(*rows, 0, "JSJE", num("XJS"));
        return;
    }
    double sk = num("SK");
    // Just cash can give change, so a switch from cash to another method cuts the tender: SK 100
    // on YJS 80 becomes 80.
    if ((!m || m->LX != business::KindCash) && sk > num("YJS"))
        sk = num("YJS");
    setTendered(sk);
}

// Fills in the due date and then returns the first missing field. The counter does not ask for a
// payment method, because its split dialog settles the bill.
std::optional<business::Refusal> SalesBillService::checkHeader()
{
    db::Dataset &h = header();
    if (m_counter) {
        // Every save stamps the bill with the server's time; the due date
        // counts from the business date.
        const QDateTime now = db::toDateTime(connection().scalar(QStringLiteral("select ") + connection().dialect().now()));
        // If the server gives no valid time, RQ and the login's date stay as they are.
        if (now.isValid()) {
            session().login.ServerDate = now.date();
            put(h, 0, "RQ", now);
        }
        const QDate today = session().login.ServerDate.isValid() ? session().login.ServerDate : QDate::currentDate();
        // With today on the 1st and a term of 10 days the bill falls due on the 11th; an empty
        // term counts as 0.
        const QDate due = today.addDays(h.value(0, m_return ? "FKQX" : "SKQX").toInt());
        put(h, 0, m_return ? "FKQZ" : "SKQZ", QDateTime(due, QTime(0, 0)));
        put(h, 0, "PJLX", QStringLiteral("0"));
        auto blank = [&](const char *c) { return h.value(0, c).toString().trimmed().isEmpty(); };
        if (blank("DWBM"))
            return required("客户", "DWBM");
        if (blank("BMBM"))
            return required("部门", "BMBM");
        if (blank("JBRBM"))
            return required("营业员", "JBRBM");
        return std::nullopt;
    }
    const QDateTime rq = db::toDateTime(h.value(0, "RQ"));
    const char *term = m_return ? "FKQX" : "SKQX";
    const char *due = m_return ? "FKQZ" : "SKQZ";
    if (rq.isValid()) {
        const QDate d = rq.date().addDays(h.value(0, term).toInt());
        // A return's due date keeps the time of RQ, while a ticket's falls at midnight.
        put(h, 0, due, m_return ? QDateTime(d, rq.time()) : QDateTime(d, QTime(0, 0)));
    }
    auto empty = [&](const char *c) { return h.value(0, c).toString().trimmed().isEmpty(); };
    if (empty("DWBM"))
        return required("客户", "DWBM");
    if (empty("BMBM"))
        return required("部门", "BMBM");
    if (empty("JBRBM"))
        return required("经办人", "JBRBM");
    if (empty("JSFSBM"))
        return required("结算方式", "JSFSBM");
    const business::PayMethod *m = currentMethod();
    if (!m_return && m && m->LX == business::KindCard && !(m_customer && m_customer->isMember()))
        return business::Refusal{texts::ordinaryWithCard(), QStringLiteral("JSFSBM")};
    // WJS is YJS less XJS: 120 paid back on 100 leaves -20 and is refused.
    if (m_return && num("WJS") < 0)
        return business::Refusal{texts::returnPaidAbove(), QStringLiteral("XJS")};
    return std::nullopt;
}

std::optional<business::Refusal> SalesBillService::checkLines()
{
    // A line without goods is dropped by the save; one that still carries a
    // quantity or an amount (its code typed over with an unknown one) would
    // leave that amount in the settlement: the operator decides.
    db::Dataset &l = *lines();
    for (int r = 0; r < l.rowCount(); ++r)
        if (l.value(r, "SPBM").toString().trimmed().isEmpty()
            && (l.value(r, "SL").toDouble() != 0 || l.value(r, "JE").toDouble() != 0))
            return business::Refusal{texts::droppedLineWithAmount(r + 1), QStringLiteral("SPBM"), r};
    if (auto r = business::DocumentService::checkLines())
        return r;
    // The kept lines' sums, and the amounts to settle follow them.
    recalcTotals();
    // Comes last because the points rest on the m_totals that recalcTotals has just renewed.
    return checkSettlement();
}

// The counter looks at the settlement alone, which also renews m_coupons and the card and points
// fields. A desk bill goes through the whole check.
std::optional<business::Refusal> SalesBillService::checkBeforePosting()
{
    return m_counter ? checkSettlement() : check();
}

// Tests the split against the customer and writes CZJE, DXJF and BCJF for the posting. A refusal
// returns before these fields and m_coupons are written, so they keep their earlier values.
std::optional<business::Refusal> SalesBillService::checkSettlement()
{
    const bool member = m_customer && m_customer->isMember();
    const auto &o = session().options;
    // The sums are kept as decimals at the scale of the columns, so adding many rows brings in no
    // rounding noise from doubles.
    text::DecimalSum card(core::kColumnScale), coupon(core::kColumnScale), pointsCash(core::kColumnScale),
        redeemed(core::kColumnScale);
    QStringList coupons;
    db::Dataset &rows = *settlement();
    for (int r = 0; r < rows.rowCount(); ++r) {
        const double jsje = rows.value(r, "JSJE").toDouble();
        // A split has a row for each method; those without an amount take no part and cannot cause
        // a refusal.
        if (jsje == 0)
            continue;
        const int kind = rows.value(r, "LX").toInt();
        if (kind == business::KindCard) {
            card.add(jsje);
            if (!member)
                return business::Refusal{texts::ordinaryWithCard(), QStringLiteral("JSFSBM")};
        } else if (kind == business::KindCoupon) {
            // Coupon money is collected just when coupons earn no points, and is then handed to
            // EarnedPoints.
            if (!o.VoucherEarnsPoints)
                coupon.add(jsje);
            if (!m_return)
                for (const QString &n : rows.value(r, "PH").toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
                    if (!coupons.contains(n.trimmed()))
                        coupons << n.trimmed();
        } else if (kind == business::KindPoints) {
            if (!member)
                return business::Refusal{texts::ordinaryWithPoints(), QStringLiteral("JSFSBM")};
            if (!(o.PointsPerCashUnit > 0))
                return business::Refusal{texts::noPointsRate(), QStringLiteral("JSFSBM")};
            // Points entered in the split are kept. Where there are none, they are worked out from
            // the amount and the points per cash unit.
            if (rows.value(r, "DXJF").toDouble() == 0)
                rows.setValue(r, "DXJF", double(text::truncProduct(jsje, core::kColumnScale, o.PointsPerCashUnit,
                                                                   core::kColumnScale)));
            pointsCash.add(jsje);
            redeemed.add(rows.value(r, "DXJF").toDouble());
        }
    }
    m_coupons = coupons;
    setNum("CZJE", card.toDouble());
    setNum("DXJF", redeemed.toDouble());
    // Cleared first, so that a bill whose customer is no longer a member, or that now earns
    // nothing, keeps no points from an earlier check.
    put(header(), 0, "BCJF", QVariant());
    if (member) {
        const double points = EarnedPoints(m_totals, pointsCash.toDouble(), coupon.toDouble(), o.AmountPerPoint,
                                           m_customer->pricing.doublePoints, o.PointsDecimals);
        // A return takes back what it earned, never a negative amount.
        if (m_return)
            setNum("BCJF", std::max(0.0, points));
        else if (points > 0)
            setNum("BCJF", points);
    }
    return std::nullopt;
}

// A card is needed when card money pays, and also when one was read without paying, so that its
// state is checked too.
bool SalesBillService::needsCard() const
{
    return num("CZJE") > 0 || !cardNumber.isEmpty();
}

// An empty refusal means no objection, but card may still be empty: no card was needed, or the
// number read was not found and no card money is due.
CardCheck SalesBillService::cardForAudit()
{
    CardCheck out;
    if (!needsCard())
        return out;
    // Without a number read, the customer's first card in use serves, by card number. A number
    // that was read is looked up in whatever state it is, so that the reason for a refusal can be
    // named.
    db::Rows r = cardNumber.isEmpty()
                     ? connection().query(QStringLiteral("select CARD,YXQZ,STATE,MM from HY_CARD where KHBM=? and STATE=? "
                                                         "order by CARD"),
                                          {headerValue(QStringLiteral("DWBM")).toString(), QStringLiteral("在用")})
                     : connection().query(QStringLiteral("select CARD,YXQZ,STATE,MM from HY_CARD where CARD=?"),
                                          {cardNumber});
    if (!r.next()) {
        // Card money needs a card; a card number read but not found pays nothing.
        if (num("CZJE") > 0)
            out.refusal = texts::noCardInUse();
        return out;
    }
    out.card = r.text(QStringLiteral("CARD"));
    const QDateTime until = db::toDateTime(r.value(QStringLiteral("YXQZ")));
    const QDate today = session().login.ServerDate.isValid() ? session().login.ServerDate : QDate::currentDate();
    const QString state = r.text(QStringLiteral("STATE"));
    // The last valid day still counts: a card that expires today passes. A card without an expiry
    // date is not tested for it.
    if (until.isValid() && until.date() < today)
        out.refusal = QStringLiteral("该会员卡号已过期！\n\n有效期至：") + until.date().toString(QStringLiteral("yyyy-MM-dd"));
    else if (state != QStringLiteral("在用"))
        out.refusal = QStringLiteral("该会员卡号已") + state + QStringLiteral("！");
    // Filled in beside a refusal as well, so the caller has to look at refusal before using the
    // card.
    out.password = r.text(QStringLiteral("MM"));
    return out;
}

// Goods go out for a sale and come in for a return. Auditing a sale also attaches a cost test to
// each step, which is run when the stock row has been read.
std::vector<business::StockStep> SalesBillService::stockSteps(const business::StoredBill &bill, bool audit)
{
    const QString dept = stockDept(bill);
    auto steps = lineSteps(bill, dept, m_return ? business::StockSide::Inbound : business::StockSide::Outbound,
                           QStringLiteral("XSCB"));
    // The counter return takes goods back whatever the department holds.
    if (m_return && m_counter && audit)
        for (business::StockStep &st : steps)
            st.testNegative = false;
    // Returns and reversals end here: the card and the cost are tested just when a sale is
    // audited.
    if (m_return || !audit)
        return steps;
    // The caller has to verify the card and set cardVerified before posting a ticket paid with
    // card money; the exception stops the posting.
    if (bill.headerNumber(QStringLiteral("CZJE")) > 0 && !cardVerified)
        throw core::PostingRefused(texts::noCardInUse());
    // Each line against the cost of its row as read under the row's lock.
    const bool canLow = session().rights.hasOther(session().login.LoginName, QStringLiteral("CanLowPrice"));
    const bool warn = session().options.WarnBelowCost;
    const db::Dataset &l = *bill.lines;
    // Steps and lines run in opposite directions: with three lines, step 0 belongs to row 2 and
    // step 2 to row 0. A change in the order of lineSteps would test lines against the wrong
    // goods.
    for (size_t i = 0; i < steps.size(); ++i) {
        const int r = l.rowCount() - 1 - int(i); // the steps run from the last line
        const double price = l.value(r, "DJ").toDouble();
        const bool gift = isT(l.value(r, "ZP"));
        // Only a line the operator let go below cost may post so; one that
        // fell below cost since the question fails.
        const bool accepted = belowCostAccepted.contains(l.value(r, "XH").toInt());
        // Captures by value, since the test runs after this loop's variables are gone. An empty
        // text lets the step go on.
        steps[i].expect = [=](const business::StockRow &row) {
            const BelowCost b = CheckBelowCost(row.CBJJ, price, gift, canLow, warn);
            return (b == BelowCost::Refuse || (b == BelowCost::Ask && !accepted)) ? belowCostText() : QString();
        };
    }
    return steps;
}

// Books what the bill means for the customer and, for a sale, its coupons. It uses the stored
// bill's figures, and audit false takes the same amounts back.
void SalesBillService::postEffects(const business::StoredBill &bill, bool audit)
{
    const QString customer = bill.headerValue(QStringLiteral("DWBM")).toString();
    // The receivable (payable) and the member totals on the customer's row at once.
    core::PartnerPostings partner;
    // The unpaid rest goes to what the customer owes on a sale, and to what is owed to the
    // customer on a return.
    partner.adjustBalance(customer, m_return ? QStringLiteral("YINFYE") : QStringLiteral("YINSYE"), audit,
                          bill.headerNumber(QStringLiteral("WJS")));
    core::MemberDocument doc;
    doc.YJS = bill.headerNumber(QStringLiteral("YJS")), doc.BCJF = bill.headerNumber(QStringLiteral("BCJF"));
    doc.DXJF = bill.headerNumber(QStringLiteral("DXJF")), doc.CZJE = bill.headerNumber(QStringLiteral("CZJE"));
    // A sale adds to the member's totals, a return takes them back.
    const int mode = (audit != m_return) ? 1 : 0;
    const QDate today = session().login.ServerDate.isValid() ? session().login.ServerDate : QDate::currentDate();
    partner.postMember(customer, doc, mode, today);
    partner.post(connection(), session().options.PointsDecimals);
    if (!m_return)
        markCoupons(bill, audit);
}

// Collects each coupon number once from rows that paid something. A number listed twice would
// otherwise be claimed again after the first claim had used it, and the audit would be refused.
void SalesBillService::markCoupons(const business::StoredBill &bill, bool audit)
{
    QStringList numbers;
    if (const db::Dataset *rows = bill.settlement.get())
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->value(r, "LX").toInt() == business::KindCoupon && rows->value(r, "JSJE").toDouble() != 0)
                for (const QString &n : rows->value(r, "PH").toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
                    if (!numbers.contains(n.trimmed()))
                        numbers << n.trimmed();
    for (const QString &n : numbers) {
        if (audit) {
            // One coupon pays once: the row the split chose must still be free.
            if (!business::UseCoupon(connection(), n, number()))
                throw core::PostingRefused(texts::couponNotFree(n));
        } else {
            // Frees a coupon only while it is still marked as used by this very bill, so one held
            // by another bill is not touched.
            connection().exec(QStringLiteral("update DJQ_MX set ID=NULL,ZT=0 where HM=? and ID=? and ZT=1"),
                              {n, number()});
        }
    }
}

void SalesBillService::setSummary(const QString &goodsName)
{
    putSummary(def().printKindCode(), goodsName);
}

// The settlement code here sets EJS and XJS to the same amount, so a difference shows that EJS has
// moved since, and the bill may not be reversed. coalesce makes two empty fields count as equal,
// which a plain SQL comparison would not.
QString SalesBillService::unauditCondition(QVariantList &) const
{
    return QStringLiteral(" and coalesce(EJS,0)=coalesce(XJS,0)");
}

// Compares the same pair of fields as unauditCondition, here to give the operator a reason; the
// two have to be changed together.
std::optional<QString> SalesBillService::unauditRefusal()
{
    return settledRefusal(QStringLiteral("EJS"), QStringLiteral("XJS"));
}

} // namespace sales

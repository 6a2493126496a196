// The service of the sales ticket (XSD) and the sales return (XTD): the
// customer, line entry and pricing, the totals and amounts to settle, the
// settlement rows, the checks, and the audit posting stock, the customer's
// receivable (payable), the member totals and the coupons in one unit.
#pragma once

#include "Promotions.h"
#include "SalesPricing.h"
#include "business/DocumentService.h"
#include "business/SettlementSplit.h"

#include <QHash>
#include <QStringList>
#include <optional>
#include <vector>

namespace sales {

const business::DocumentKindInfo &ticketDef();
const business::DocumentKindInfo &returnDef();
// The counter sale and return: tickets and returns of the kinds XSD and XTD
// that key their hot keys, layout, print format and settings as "XSD_POS"
// and "XTD_POS"; the counter sale's audit is its posting (落单).
const business::DocumentKindInfo &counterSaleDef();
const business::DocumentKindInfo &counterReturnDef();

// The customer row as the ticket shows and posts it.
struct TicketCustomer {
    PricingCustomer pricing;
    QString MC, LLBM, LLR;
    int XYTS = 0;
    double YUSYE = 0, YINSYE = 0, YINFYE = 0, SYJF = 0, LJJF = 0;
    bool isMember() const { return pricing.isMember(); }
};

// A member card found for the audit.
struct CardCheck {
    QString refusal;      // the card cannot pay (expired, not in use, none)
    QString card;
    QString password;     // stored form; empty: the card has none
};

namespace texts {
QString noCustomer();          // "无符合条件的客户！"
QString noGoods();             // "无符合条件的商品！"
QString ordinaryWithCard();    // "普通客户不能使用[储值卡]结算方式！"
QString ordinaryWithPoints();  // "普通客户不能使用[积分兑现金]结算方式！"
QString noPointsRate();
QString tenderWithSeveral();
QString tenderAboveAmount();
QString returnPaidAbove();     // "[本次现付]不能大于[应付]！"
QString referenceCustomerGone(); // "参考单据中的客户不存在！"
QString noCardInUse();
QString couponNotFree(const QString &number);
QString droppedLineWithAmount(int line); // a line without goods still carries an amount
} // namespace texts

class SalesBillService : public business::DocumentService {
public:
    SalesBillService(business::DocumentSession &session, bool isReturn, bool counter = false);

    bool isReturn() const { return m_return; }
    bool isCounter() const { return m_counter; }
    SalesPricing &pricing() { return m_pricing; }
    PricingContext &pricingContext() { return m_ctx; }
    const std::vector<business::PayMethod> &methods() const { return m_methods; }
    const std::optional<TicketCustomer> &customer() const { return m_customer; }
    const LineTotals &totals() const { return m_totals; }
    QString salesType() const { return m_salesType; }
    void setSalesType(const QString &type) { m_salesType = type; }

    // The window's choices.
    bool useLastPrice = false;
    bool addUp = false;
    bool searchFast = false; // the counter's 检索加速
    QString cardNumber;     // read with hot key 408
    // Lines (their XH) the operator let go below cost before the audit.
    QList<int> belowCostAccepted;
    // The counter's new bills: the department last chosen in the window
    // and the salesperson (none: empty).
    QString counterDept;
    QString counterSalesperson;
    bool cardVerified = false;      // the card check passed before the audit

    // Reads the settlement methods, the promotion-period discount and the
    // stock department; called when a bill is opened.
    void prepare();
    void refreshStockDept();

    // Customer lookup: enabled partners by code, and for typed text by
    // initials, telephone or mobile.
    std::vector<TicketCustomer> findCustomers(const QString &text, bool typed);
    // Takes the partner: header fields, balances, price column and repricing.
    void takeCustomer(const TicketCustomer &c);
    // Reads the ticket's customer again (balances, member flags).
    void reloadCustomer();
    // The customer row the ticket shows and prices by (none: no row).
    void useCustomer(const std::optional<TicketCustomer> &row);
    void selectPriceColumn();

    // Goods of a text for a line.
    std::vector<SaleGoods> findGoods(const QString &text, GoodsMode mode);
    // What a search that found nothing says: the goods found but not in
    // stock in the stock department name that cause.
    QString noGoodsText(const QString &text, GoodsMode mode);
    GoodsQuery goodsQuery(const QString &text, GoodsMode mode);
    // Puts the goods on a line (barcode mode: the adding-up, append or the
    // empty current line) and prices it; the row it landed on.
    int addGoods(const SaleGoods &g, GoodsMode mode, int currentRow);
    void fillLine(int row, const SaleGoods &g);
    void priceLine(int row, const SaleGoods &g);
    void repriceAll();
    // A field of a line was edited: the line arithmetic, the promotions
    // for the line (ticket) and the totals.
    void lineChanged(int row, const QString &column);
    // Deletes a line: on a ticket a line of goods with a scheme takes its
    // gift lines along and the goods' rules run again on what is left.
    // Returns the row the cursor goes to (-1: no line left).
    int deleteLine(int row);
    // The ticket's promotions (none on a return).
    Promotions &promotions() { return m_promotions; }
    PromotionContext promotionContext();
    // The whole-bill discount onto every discountable line.
    void setWholeDiscount(double zdzk);
    // Copies every line of a sales order ("XDD") or ticket ("XSD") at its
    // prices, from the current line on (appending after lines with goods);
    // the number of lines copied. A return copies tickets only, each line
    // with the cost it was sold at.
    int copyLinesFrom(const QString &kind, const QString &source, int currentRow);
    // 参考 (return): the ticket's customer, department and handler onto the
    // header; false when that customer no longer exists (the header keeps
    // them, and no lines are to be copied).
    bool takeTicketHeader(const QString &ticket);
    // The line a split pack's part goes on: the current line when it holds
    // the pack or nothing, else a new one.
    int lineForSplit(const QString &packCode, int currentRow);

    // Line sums into the header, then the amounts to settle.
    void recalcTotals();
    // ZJE or TJE changed; YJS typed (TJE follows).
    void amountsChanged();
    void yjsTyped(double yjs);
    // The tendered amount (ticket) or paid back now (return): the refusal, or
    // empty when it was taken.
    QString tenderText(double sk);
    void setTendered(double sk);
    // The settlement method: its name and the rebuilt settlement rows.
    void setMethod(const QString &code, bool rebuildOnly = false);
    const business::PayMethod *method(const QString &code) const;
    const business::PayMethod *currentMethod() const;

    // The card the audit must see; empty card when none is needed.
    CardCheck cardForAudit();
    bool needsCard() const;

    QStringList couponNumbers() const { return m_coupons; }

    // The counter's quick form: the settlement check alone (card, points,
    // coupons), the header and line checks having run before the split.
    std::optional<business::Refusal> checkBeforePosting() override;

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    std::optional<business::Refusal> checkLines() override;
    std::vector<business::StockStep> stockSteps(const business::StoredBill &bill, bool audit) override;
    void postEffects(const business::StoredBill &bill, bool audit) override;
    void setSummary(const QString &goodsName) override;
    QString unauditCondition(QVariantList &params) const override;
    std::optional<QString> unauditRefusal() override;
    void afterLoad() override;

private:
    std::optional<business::Refusal> checkSettlement();
    // The promotion steps after a change of the line at row (ticket only).
    void promote(int row);
    std::vector<TicketCustomer> customerRows(const QString &sql, const QVariantList &params);
    // A staff member's name, as the window's staff list held from its first
    // reading gives it.
    QString staffName(const QString &code);
    void markCoupons(const business::StoredBill &bill, bool audit);
    double num(const char *column) const;
    void setNum(const char *column, double v);

    bool m_return;
    bool m_counter;
    SalesPricing m_pricing;
    Promotions m_promotions;
    PricingContext m_ctx;
    std::vector<business::PayMethod> m_methods;
    bool m_methodsRead = false;
    QHash<QString, QString> m_staffNames;
    std::optional<TicketCustomer> m_customer;
    LineTotals m_totals;
    QString m_salesType = QStringLiteral("零售");
    QStringList m_coupons;
};

} // namespace sales

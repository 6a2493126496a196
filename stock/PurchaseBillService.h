// What the purchase order, receipt and return share: the supplier step,
// goods entry in its three modes, the line arithmetic of the purchase side
// and the totals, the settlement method with its rows, repricing by the
// supplier's last price, the whole-bill discount and lines copied from
// another document. Each kind's own rules (defaults, checks, audit
// effects) live in its subclass.
#pragma once

#include "business/DocumentGoods.h"
#include "business/DocumentService.h"
#include "business/SettlementRows.h"
#include "core/LineMaths.h"

#include <QVariant>
#include <map>
#include <vector>

namespace stock {

namespace texts {
QString noSupplier();                // "无符合条件的供货商！"
QString noGoods();                   // "无符合条件的商品！"
QString addGoodsNow();               // "无符合条件的商品,您打算现在添加吗?"
QString prepaymentAboveTotal();      // "[预付]不能大于[总合计]！"
QString referencedByReceipt(const QString &receipt);
QString orderNotAudited(const QString &order);
QString defaultSupplierFailed();     // the default supplier could not be made
} // namespace texts

// The whole-bill discount typed into its input box: the rounded number, or
// 100 for a text that is not one.
double WholeDiscountFromText(const QString &text);

// One line of another document to copy: its columns and values.
using CopiedLine = std::vector<std::pair<QString, QVariant>>;

class PurchaseBillService : public business::DocumentService {
public:
    PurchaseBillService(const business::DocumentKindInfo &def, business::DocumentSession &session);

    core::LineDecimals decimals() const;
    const std::vector<business::PayMethod> &methods() const { return m_methods; }
    const business::PayMethod *currentMethod() const;

    // The window's switches and held values.
    bool recalc = true;           // off while many lines change at once
    bool useLastPrice = false;    // 使用当前供货商最近一次供货价格
    bool addUp = false;           // 相同商品自动累加
    double headerDiscount = 100;  // the bill's ZDZK

    // ---- Supplier ----
    // Enabled partners of the code, or of typed text by initials, telephone
    // or mobile.
    void findSuppliers(const QString &text, bool typed, db::Dataset &into);
    // The fallback when a code that was not typed found nothing; false for
    // none (the kind has none, or nothing could be found).
    virtual bool fallbackSupplier(db::Dataset & /*into*/) { return false; }
    // The partner of the row (or none) into the header: code and name, its
    // contact department and person (the operator's when empty) and the
    // kind's term; the lines repriced when useLastPrice is on.
    void takeSupplier(const db::Dataset *rows, int row);

    // ---- Goods ----
    business::GoodsSearch goodsSearch(const QString &text, business::GoodsEntry mode);
    // The line scanned goods go on: -1 when the adding-up found the goods on
    // a line (its SL grew by 1); the current line when it has no goods yet
    // (the last line when adding up); else a new line.
    int lineForScan(const QString &goodsCode, int currentRow);
    // The goods row onto the line, SL 1, and its price.
    void fillLine(int row, const db::Dataset &goods, int goodsRow);
    // A field of the line was edited.
    void lineChanged(int row, const QString &field);
    // Sums of the lines into the header (and the open amounts).
    virtual void recalcTotals();
    // Every line with goods at the supplier's last price, else the goods'
    // purchase (or list) price.
    void repriceLines();
    // A new whole-bill discount onto every line.
    void setWholeDiscount(double zdzk);
    // Copies lines in order: the first onto the current line when it holds
    // no goods, the rest onto new lines; `after` finishes each copied row.
    // The rows written.
    std::vector<int> copyLines(const std::vector<CopiedLine> &lines, int currentRow,
                               const std::function<void(int row)> &after = {});

    // ---- Settlement ----
    // The method's name and the rebuilt rows.
    void setMethod(const QString &code);
    // Receipt and return: paid (received) now, its whole amount on the first
    // row, and the reduction; then the open amounts YJS = ZJE - TJE,
    // WJS = YJS - XJS, EJS = XJS.
    void setPaidNow(double xjs);
    void setReduction(double tje);
    void amountsChanged();

    // The default settlement method of new bills ([Public] JSFS).
    QString defaultMethod() const;

    // The stored state that refuses an unaudit now (the window asks before
    // the unit; the unit's own condition decides).
    std::optional<QString> unauditGuard() { return unauditRefusal(); }

protected:
    // The amount the first settlement row carries (XJS, or the order's YJS).
    virtual double settledNow() const = 0;
    // The kind's share of a new line from the goods row.
    virtual void fillKindColumns(int /*row*/, const db::Dataset & /*goods*/, int /*goodsRow*/) {}
    // The unit price of a new line, or 0 to take the header discount.
    virtual double entryPrice(int row, const db::Dataset &goods, int goodsRow);
    virtual business::GoodsStock goodsStock() const { return business::GoodsStock::None; }
    // The kind's term from the supplier row (FKQX 30, SKQX its XYTS).
    virtual void takeTerm(const db::Dataset * /*rows*/, int /*row*/) {}
    // After the totals: RKD and THD move their open amounts.
    virtual void totalsChanged() {}
    // The line recalculation mode of a changed SL ("SL", the order's "SL_DH").
    virtual QString quantityMode() const { return QStringLiteral("SL"); }

    void afterLoad() override;
    std::optional<business::Refusal> checkLines() override;
    // Receipt and return: unaudited only while nothing of them was settled
    // by a later payment, receipt or offset (EJS still equals XJS).
    QString unauditCondition(QVariantList &params) const override;
    std::optional<QString> unauditRefusal() override;
    std::optional<business::Refusal> requireHeader(const std::vector<std::pair<const char *, const char *>> &fields);

    double num(const char *column) const;
    void put(const char *column, const QVariant &v);
    double money(const QString &caption, double v) const;
    QString operatorName(const char *table, const QString &code);

    std::vector<business::PayMethod> m_methods;
};

// Sets the value unless it is already there, so an unchanged bill stays unchanged.
void putValue(db::Dataset &ds, int row, const QString &column, const QVariant &v);

} // namespace stock

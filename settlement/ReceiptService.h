// The receipt (收款单, SKD) and its mirror the payment (付款单, FKD): money
// from or to one partner that settles the partner's open items line by line,
// or, as an advance (BJ 'T'), has no lines, raises the advance balance and
// stays an open item itself.
#pragma once

#include "OpenItems.h"
#include "business/DocumentService.h"

namespace settlement {

// The names of one of the two mirrors.
struct ReceiptWords {
    QString amount;    // 实收金额 / 实付金额
    QString total;     // 收款合计 / 付款合计
    QString line;      // 本次收款 / 本次付款
    QString summary;   // 收款： / 付款：
    QString advanceSummary; // 预收： / 预付：
    QString advanceZY, ordinaryZY; // 预收货款, 收货款 / 预付货款, 付货款
    QString partnerKind; // picker filter: KH / GHS
};

class ReceiptService : public business::DocumentService {
public:
    // kind "SKD" or "FKD".
    ReceiptService(const QString &kind, business::DocumentSession &session);

    bool payment() const { return m_payment; }
    const ReceiptWords &words() const { return m_words; }
    bool isAdvance() const;
    // The operator may enter a reduction (other right JETJ).
    bool mayAdjust() const;

    // 本款是代收款 / 本款是代付款: the list and the opening-balance lookup
    // take every department.
    bool otherDepartments = false;
    // The state of 本款是预收款 a new document takes.
    bool advanceDefault = false;

    // The line parts (receipt: YSE receivable, YFE advance paid; payment:
    // YFE payable, YSE advance received) and their total, unrounded.
    struct Totals {
        double yse = 0, yfe = 0;
        double total() const { return yse + yfe; }
    };
    Totals totals() const;
    // YSE and YFE from the lines; after an edit of an unaudited document also
    // ZJE = the total and TJE cleared (reopening keeps what was stored).
    void recalcTotals(bool edited = true);
    // 实收金额 typed: the reduction follows for an operator with JETJ.
    void editAmount(double zje);
    // 调减 typed: the amount follows.
    void editReduction(double tje);
    // 自动分配: the walk of ZJE over the lines, then the totals.
    void allocate();
    // The open-item list rebuilt for the year of the date.
    void rebuildList(const QDate &date);
    // 本款是预收款 toggled on an unaudited document.
    void setAdvance(bool on, const QDate &date);
    // Partner from a found row (or none), department and handler, method.
    void takePartner(const db::Dataset *rows, int row, const QDate &date);
    void setDepartment(const QString &code, const QDate &date);
    void setHandler(const QString &code);
    void setSettlementMethod(const QString &code);

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    std::optional<business::Refusal> checkLines() override;
    void postEffects(const business::StoredBill &bill, bool audit) override;
    QString unauditCondition(QVariantList &params) const override;
    std::optional<QString> unauditRefusal() override;
    void afterLoad() override;

private:
    // The part column of a line's kind.
    QString partOf(const QString &djlx) const;
    void followAmount();

    bool m_payment;
    ReceiptWords m_words;
};

} // namespace settlement

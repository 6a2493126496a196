// The prepaid expense (待摊费用发生单, FSD): money paid now for expenses
// charged later, one line per prepaid-expense account with the amount still
// to charge; and the amortisation (待摊费用摊销单, TXD) that charges part of
// a department's open prepaid lines to one expense account.
//
// An amortisation's audit draws each line from its prepaid line by one
// conditional statement (its document audited and locked, the line found by
// all three level codes, enough left), so amortisations audited together
// never draw more than a line holds, and a prepaid document is unaudited
// only while nothing is drawn from it.
#pragma once

#include "SettlementParts.h"
#include "business/DocumentService.h"

namespace settlement {

class PrepaidService : public business::DocumentService {
public:
    explicit PrepaidService(business::DocumentSession &session);

    // The prepaid-expense accounts (role 待摊费用).
    const std::vector<AccountChoice> &accounts() const { return m_accounts; }

    // A line's account chosen: its full name and level codes.
    void setLineAccount(int row, const QString &code);
    // A line's amount edited: WTX follows DTX, and the totals.
    void setLineAmount(int row, double dtx);
    struct Sums {
        double dtx = 0, etx = 0, wtx = 0;
    };
    Sums sums() const;
    // ZJE from the lines' DTX, and the settlement row's JSJE.
    void recalcTotals();
    void setDepartment(const QString &code);
    void setHandler(const QString &code);
    void setSettlementMethod(const QString &code);

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    std::optional<business::Refusal> checkLines() override;
    void postEffects(const business::StoredBill &bill, bool audit) override;

private:
    std::vector<AccountChoice> m_accounts;
};

class AmortisationService : public business::DocumentService {
public:
    explicit AmortisationService(business::DocumentSession &session);

    // The expense accounts (roles 营业费用, 管理费用, 财务费用).
    const std::vector<AccountChoice> &accounts() const { return m_accounts; }

    // 摊销帐户 chosen.
    void setAccount(const QString &code);
    // The department chosen (an unaudited document lists its lines anew).
    void setDepartment(const QString &code);
    void setHandler(const QString &code);
    // Every line replaced by the open prepaid lines of the department.
    void listLines();
    // ZJE from the lines' XTX.
    void recalcTotals();

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    std::optional<business::Refusal> checkLines() override;
    void postEffects(const business::StoredBill &bill, bool audit) override;

private:
    std::optional<business::Refusal> auditLinePass();

    std::vector<AccountChoice> m_accounts;
};

// Refusal texts.
QString amortisedText();           // 该单已有其它相关摊销记录，不能取消审核！
QString prepaidNotOpenText(int lineNo, const QString &djid);
QString prepaidLineShortText(int lineNo, const QString &djid);

} // namespace settlement

// Income (收入单, SRD) and expense (支出单, ZCD): amounts per account,
// the part received or paid at once (XJS) and, with a partner, the rest as
// a receivable or payable that stays open for the receipt or payment. And
// the transfer (转账单, ZZD) between two of the company's money accounts,
// which only marks itself audited.
#pragma once

#include "SettlementParts.h"
#include "business/DocumentService.h"

namespace settlement {

class IncomeService : public business::DocumentService {
public:
    // kind "SRD" or "ZCD".
    IncomeService(const QString &kind, business::DocumentSession &session);

    bool expense() const { return m_expense; }
    const std::vector<AccountChoice> &accounts() const { return m_accounts; }
    // 应收金额 / 应付金额, 本次现收 / 本次现付.
    QString totalCaption() const;
    QString nowCaption() const;
    QString partnerKind() const { return m_expense ? QStringLiteral("GHS") : QStringLiteral("KH"); }

    void setLineAccount(int row, const QString &code);
    void setLineAmount(int row, double je);
    // ZJE from the lines; while unaudited XJS follows it.
    void recalcTotals();
    // 本次现收 typed.
    void setReceivedNow(double xjs);
    // The partner from a found row (none: empty, with the operator's
    // department and handler); clearPartner keeps department and handler.
    void takePartner(const db::Dataset *rows, int row);
    void clearPartner();
    void setDepartment(const QString &code);
    void setHandler(const QString &code);
    void setSettlementMethod(const QString &code);

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    std::optional<business::Refusal> checkLines() override;
    void postEffects(const business::StoredBill &bill, bool audit) override;
    QString unauditCondition(QVariantList &params) const override;
    std::optional<QString> unauditRefusal() override;

private:
    void followReceived();

    bool m_expense;
    std::vector<AccountChoice> m_accounts;
};

class TransferService : public business::DocumentService {
public:
    explicit TransferService(business::DocumentSession &session);

    // Cash and bank accounts (roles 现金, 银行存款).
    const std::vector<AccountChoice> &accounts() const { return m_accounts; }
    // prefix "ZC_" paying, "ZR_" receiving.
    void setAccount(const QString &prefix, const QString &code);
    void setDepartment(const QString &code);
    void setHandler(const QString &code);

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;

private:
    std::vector<AccountChoice> m_accounts;
};

} // namespace settlement

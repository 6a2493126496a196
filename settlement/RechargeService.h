// The member recharge (充值单, CZD): money a member pays onto the card,
// possibly with a bonus from the recharge type. Its audit credits the total
// HJ to the member's card and advance balance in one relative update; its
// unaudit takes it back only while the card still holds it.
#pragma once

#include "business/DocumentService.h"

namespace settlement {

class RechargeService : public business::DocumentService {
public:
    explicit RechargeService(business::DocumentSession &session);

    // The first enabled recharge type (default of new documents).
    const QString &firstType() const { return m_firstType; }

    // Field rules of an unaudited document.
    void setType(const QString &code);     // LXMC, JE, ZS from the type
    void setAmount(double je);             // JE, and JSJE of the settlement row
    void setDepartment(const QString &code);
    void setHandler(const QString &code);
    void setSettlementMethod(const QString &code);
    // The member from a found row (none: empty code and name).
    void takeMember(const db::Dataset *rows, int row);
    // The type gives a bonus: the amount is the type's and stays locked.
    bool amountLocked() const;

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    void postEffects(const business::StoredBill &bill, bool audit) override;

private:
    QString m_firstType;
};

// "会员卡余额不足！"
QString cardTooLowText();

} // namespace settlement

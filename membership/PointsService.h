// The points redemption 兑现积分单 (kind DFD, header only): a member gives
// points for what DXNR names. Its audit moves the points from the member's
// remaining points SYJF to the redeemed points DXJF and refuses when the
// stored remaining points no longer cover them (another counter may have
// spent them since); its unaudit moves them back. Both are relative updates
// of one row inside the frame's unit, which has already claimed the bill by
// its stored SH.
#pragma once

#include "business/DocumentService.h"

#include <QDateTime>
#include <vector>

namespace membership {

const business::DocumentKindInfo &pointsDef();
QString pointsAboveRemainingText(); // "[兑现积分]不能大于[剩余积分]！"

class PointsRedemptionService : public business::DocumentService {
public:
    explicit PointsRedemptionService(business::DocumentSession &session);

    // The member the document names (any partner may redeem).
    struct Member {
        bool found = false;
        QString code, name;
        double remaining = 0; // SYJF as stored
    };
    Member member() const { return m_member; }
    // Reads the partner of the code into the document (DWBM, DWMC).
    bool setMember(const QString &code);
    // Partners matching a typed text: the code itself or initials containing it.
    void findPartners(db::Dataset &into, const QString &text);
    // The typed points against the member's remaining points: the refusal, or none.
    std::optional<QString> pointsRefusal(double points) const;

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    void beforeWrite() override;
    void afterLoad() override;
    void postEffects(const business::StoredBill &bill, bool audit) override;

private:
    Member m_member;
};

// One row of a member's points history (兑现积分历程).
struct PointsHistoryRow {
    QDateTime RQ;
    QString LX, ID;
    double DXJF = 0;
    QString DXNR, JBRMC, BZ;
};
// Audited tickets and returns that paid with points and audited redemption
// documents, by date then number, and a last row "合  计" with the sum.
std::vector<PointsHistoryRow> pointsHistory(db::Connection &c, const QString &memberCode);

} // namespace membership

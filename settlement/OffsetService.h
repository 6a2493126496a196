// The offset document (核销单, HXD): open items of one partner settled
// against each other, side 1 against side 2, without money changing hands.
// The type names what each side lists and which two balances fall.
#pragma once

#include "OpenItems.h"
#include "business/DocumentService.h"

namespace settlement {

// The items of 核销类型 in type order (LX 0..4).
const QStringList &offsetTypeNames();

class OffsetService : public business::DocumentService {
public:
    explicit OffsetService(business::DocumentSession &session);

    // The lines of side 1 or 2.
    db::Dataset &side(int pos) { return lineSet(pos - 1); }
    // 分部门核销: both lists keep to the department.
    bool withinDept = true;
    // The type a new document takes (the current item of 核销类型).
    int defaultType = 0;

    int type() const;
    double sideSum(int pos);
    // A side rebuilt (lines of both sides on partner, department or type).
    void rebuildSide(int pos, const QDate &date);
    void rebuildBoth(const QDate &date);
    void setType(int type, const QDate &date);
    void takePartner(const db::Dataset *rows, int row, const QDate &date);
    void setDepartment(const QString &code, const QDate &date);
    void setHandler(const QString &code);
    // 自动分配 of a side against the other side's sum (then the other side
    // against this one when that was 0).
    void allocateSide(int pos);

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    std::optional<business::Refusal> checkLines() override;
    void postEffects(const business::StoredBill &bill, bool audit) override;

private:
    std::optional<business::Refusal> auditChecks();
};

} // namespace settlement

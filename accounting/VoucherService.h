// The voucher's service on the document frame: a new voucher's header, the
// header and line checks, the unaudit of hand-made vouchers only, and the
// closed-period test inside the audit's and the unaudit's unit.
#pragma once

#include "VoucherRules.h"
#include "business/DocumentService.h"

namespace accounting {

const business::DocumentKindInfo &voucherKind();

// The service keeps its own copy of the session, made before the frame's
// half that reads it.
struct OwnedSession {
    business::DocumentSession ownSession;
};

class VoucherService : private OwnedSession, public business::DocumentService {
public:
    // dialogTexts: the voucher dialog's own wording of the header check.
    explicit VoucherService(business::DocumentSession session, bool dialogTexts = false);

    Totals totals() { return lines() ? totalsOf(*lines()) : Totals{}; }
    // The template's lines replace the voucher's (each with the summary).
    void applyTemplate(const QString &templateCode, const QString &summary);

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    std::optional<business::Refusal> checkLines() override;
    QString unauditCondition(QVariantList &params) const override;
    std::optional<QString> unauditRefusal() override;
    void postEffects(const business::StoredBill &bill, bool audit) override;

private:
    bool m_dialogTexts;
};

} // namespace accounting

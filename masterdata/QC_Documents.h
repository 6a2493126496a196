// The opening stock document and the opening partner balances on the shared
// document window: the audit of the first posts its lines into stock, of the
// second adds each line to its partner's balances.
#pragma once

#include "business/DocumentForm.h"

namespace masterdata {

const business::DocumentKindSpec &openingStockSpec();
const business::DocumentKindSpec &openingBalanceSpec();

class OpeningStockService : public business::DocumentService {
public:
    explicit OpeningStockService(business::DocumentSession &session);

protected:
    void fillNewHeader(int row) override;
    std::optional<business::Refusal> checkHeader() override;
    void setSummary(const QString &goodsName) override;
    std::vector<business::StockStep> stockSteps(bool audit) override;
};

class OpeningBalanceService : public business::DocumentService {
public:
    explicit OpeningBalanceService(business::DocumentSession &session);

protected:
    void fillNewLine(int row) override;
    std::optional<business::Refusal> checkLines() override;
    void postEffects(bool audit) override;
    QString unauditCondition(QVariantList &params) const override;
};

// Owns the session its service reads before the frame is built.
struct DocumentSessionHolder {
    business::DocumentSession session = business::DocumentSession::fromDataModule(DM());
    static TFormDM &DM();
};

class TFormQC_KCD : private DocumentSessionHolder, public business::TFormDocument {
public:
    explicit TFormQC_KCD(QWidget *parent = nullptr);
};

class TFormQC_WLD : private DocumentSessionHolder, public business::TFormDocument {
public:
    explicit TFormQC_WLD(QWidget *parent = nullptr);
};

void registerOpeningDocuments();

} // namespace masterdata

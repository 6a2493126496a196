// The service of a document whose audit posts every line to stock on one
// side from the header's stock department (loss, overage, and the tests'
// sale): the quantity SL and a value column of the line.
#pragma once

#include "DocumentService.h"

namespace business {

class StockDocumentService : public DocumentService {
public:
    StockDocumentService(const DocumentKindInfo &def, DocumentSession &session, StockSide side,
                         QString valueColumn = QStringLiteral("JE"))
        : DocumentService(def, session), m_side(side), m_valueColumn(std::move(valueColumn))
    {
    }

protected:
    std::vector<StockStep> stockSteps(const StoredBill &bill, bool) override
    {
        return lineSteps(bill, stockDept(bill), m_side, m_valueColumn);
    }

private:
    StockSide m_side;
    QString m_valueColumn;
};

} // namespace business

// TFormKC_CLD_POS "拆零单" of a sale line: a pack split made, saved and
// audited from the counter, in the sale's stock department, for the goods
// of the sale line. An audit closes it and hands the pack's and the first
// part's codes back to the sale; closed any other way, or after an
// unaudit, it hands back nothing.
#pragma once

#include "KC_CLDForm.h"
#include "core/StockServices.h"

#include <QDialog>

namespace stock {

class TFormKC_CLD_POS : public PackSplitForm {
public:
    explicit TFormKC_CLD_POS(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);

    // Takes the sale: the pack is the current line's goods, the department
    // the stock department of the sale's; then a new bill for one pack.
    void CreateForSaleLine(const db::Dataset &saleLines, int currentLine, const db::Dataset &saleHeader);

    const core::SaleLineSplit &result() const { return m_result; }

protected:
    void afterAudit(bool audit) override;

private:
    core::SaleLineSplit m_result;
};

// The modal window on a sale line, owned by the caller; Esc and the close
// box ask the unsaved-data question first.
QDialog *counterSplitDialog(QWidget *owner, TFormKC_CLD_POS **form, business::DocumentSession *session = nullptr);

void registerCounterSplit();

} // namespace stock

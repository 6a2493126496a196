// 凭证查询: voucher headers of a date range by word and audit state; prints
// the listed vouchers one after another from the current row, exports the
// list, opens a listed voucher or its source document.
#pragma once

#include "business/ReportFrame.h"

namespace accounting {

class TFormZW_JzpzQuery : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormZW_JzpzQuery(QWidget *parent = nullptr);

    QComboBox *ComboBox_PZZ = nullptr;
    QRadioButton *RadioAll = nullptr, *RadioAudited = nullptr, *RadioOpen = nullptr;

public slots:
    // Batch print from the current row; returns how many were printed.
    int tbPrintBatch();
    void DBGridEh1Columns0EditButtonClick(int row);
    void DBGridEh1DblClick(int row);

protected:
    bool runReport() override;
};

} // namespace accounting

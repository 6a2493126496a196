// TFormJS108 "未结清业务单据清册": the documents and opening rows of one
// balance kind still open up to a cut-off date; a double click opens the
// listed document in its own window.
#pragma once

#include "UnsettledReport.h"
#include "business/ReportFrame.h"

#include <QCheckBox>
#include <QLineEdit>

namespace settlement {

class TFormJS108 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormJS108(QWidget *parent = nullptr);

    QLineEdit *Edit_WLDW = nullptr;
    QToolButton *btWLDW = nullptr;
    QLabel *stWLDW = nullptr;
    QGroupBox *RadioGroup_KX = nullptr; // 款项类型 (objectName RadioGroup1)
    QCheckBox *CheckBox1 = nullptr;      // 仅汇总已过结算期单据

    BalanceKind kind() const;
    void setKind(BalanceKind k);
    // The caption and the chosen kind: the title of print and export.
    QString outputTitle() const override;

public slots:
    void DBGridEh1DblClick();
    void Edit_WLDWExit();
    void btWLDWClick();

protected:
    bool runReport() override;

private:
    std::vector<QRadioButton *> m_kinds;
};

} // namespace settlement

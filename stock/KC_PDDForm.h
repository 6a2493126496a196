// TFormKC_PDD "盘点单": a department's book stock brought in line with the
// counts, from its preparation sheet (way one) or its stock rows (way two).
#pragma once

#include "KC_PDDService.h"
#include "StockBillForm.h"

#include <QPushButton>
#include <QToolButton>
#include <functional>

namespace stock {

class TFormKC_PDD : public StockBillForm {
public:
    explicit TFormKC_PDD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);
    StocktakeService &bill() { return static_cast<StocktakeService &>(service()); }

    QCheckBox *CheckBox_Veryfy = nullptr, *CheckBox_FKC = nullptr;
    QComboBox *DBLookupComboboxEh_LB = nullptr;
    QLineEdit *Edit_HWBH = nullptr;
    QPushButton *btPdzbb = nullptr, *btGenerate1 = nullptr, *btGenerate2 = nullptr, *BitBtn1 = nullptr,
                *BitBtn2 = nullptr;
    QToolButton *sbLPSP = nullptr;

    void btPdzbbClick();
    void btGenerate1Click();
    void btGenerate2Click();
    void Choice(bool on);
    void sbLPSPClick();

protected:
    business::GoodsSearch goodsSearch(const QString &text, business::GoodsEntry mode) override;
    void fillGoodsLine(int row, const db::Dataset &goods, int goodsRow) override;
    QString goodsDepartmentCaption() const override { return QStringLiteral("部门"); }
    void lineFieldChanged(int row, const QString &field) override;
    void departmentChosen() override;
    void afterOpen() override;
    bool beforeAudit(bool audit) override;
    int goodsSearchMode() const override;
    void afterGoodsSearch() override;
    std::optional<std::vector<int>> outputLines() override;
    bool kindHotKey(int action) override;

private:
    // The gate of the sheet and both generations; false stops (any message shown).
    bool generationGate();
    bool mayRegenerate();
    // Both ways: the gate, the question, the lines made; -1 when stopped.
    int generate(const std::function<int()> &make);
    bool m_recalc = true;
};

void registerStocktake();

} // namespace stock

// TFormKC_CLD "拆零单": packs of a goods item opened into their parts. The
// counter's split of a sale line (KC_CLD_POSForm.h) is the same window
// without department, handler and note.
#pragma once

#include "KC_CLDService.h"
#include "StockBillForm.h"

#include <QToolButton>

namespace stock {

class PackSplitForm : public StockBillForm {
public:
    PackSplitForm(QWidget *parent, business::DocumentSession *session, bool counter);
    PackSplitService &bill() { return static_cast<PackSplitService &>(service()); }

    QLineEdit *DBEdit_SPBM = nullptr; // 拆零商品
    QToolButton *btTS = nullptr;      // its picker
    QLabel *Label_SPMC = nullptr, *Label_JLDW = nullptr;
    QLabel *Label_SX[3] = {nullptr, nullptr, nullptr};
    QLineEdit *DBEdit_SL = nullptr;   // 拆零数量
    QToolButton *tbCL = nullptr;      // 定义[&C]

    // The pack goods from text typed into its field (mode 2) or a code
    // picked (mode 1); false when no lines were made.
    bool choosePack(const QString &text, int mode);
    void btTSClick();
    void tbCLClick();
    // The number of packs typed: refused (the field shows the former
    // number) unless it is a number above 0.
    void packsEntered();

protected:
    business::GoodsSearch goodsSearch(const QString &text, business::GoodsEntry mode) override;
    void fillGoodsLine(int, const db::Dataset &, int) override {}
    void lineFieldChanged(int row, const QString &field) override;
    void departmentChosen() override;
    void afterOpen() override;
    void setButtonsAndEditors() override;
    bool kindHotKey(int action) override;
    report::VariableFn printVariables(report::VariableFn general, int &rowsPerPage) override;

    void showPack();
};

class TFormKC_CLD : public PackSplitForm {
public:
    explicit TFormKC_CLD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr)
        : PackSplitForm(parent, session, false)
    {
    }
};

void registerPackSplit();

} // namespace stock

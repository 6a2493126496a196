// TFormKC_DBD "调拨单": goods from one department's stock to another's.
#pragma once

#include "KC_DBDService.h"
#include "StockBillForm.h"

#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace stock {

class TFormKC_DBD : public StockBillForm {
public:
    explicit TFormKC_DBD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);
    TransferService &bill() { return static_cast<TransferService &>(service()); }

    QComboBox *DBLookupComboboxEh_DCBM = nullptr, *DBLookupComboboxEh_DRBM = nullptr;
    QLabel *Label_DCBMMC = nullptr, *Label_DRBMMC = nullptr;
    QComboBox *DBComboBox_JG = nullptr; // 适用价格
    QLabel *lbMessage = nullptr;        // 【已确认调入】/【未确认调入】
    QComboBox *DBLookupComboboxEh_LB = nullptr;
    QPushButton *btALL = nullptr;       // 全部调拨(&V)
    QToolButton *btCK = nullptr;        // 参考[&K]
    QAction *PopupMenu1_RKD = nullptr, *PopupMenu1_DBD = nullptr;

    void btALLClick();
    void PopupMenu1_RKDClick();
    void PopupMenu1_DBDClick();
    // The basis picked in its selector: every line repriced.
    void DBComboBox_JGClick();

protected:
    business::GoodsSearch goodsSearch(const QString &text, business::GoodsEntry mode) override;
    void fillGoodsLine(int row, const db::Dataset &goods, int goodsRow) override;
    QString matchPriceColumns() const override;
    QString goodsDepartmentCaption() const override { return QStringLiteral("调出部门"); }
    QWidget *goodsDepartmentBox() const override { return DBLookupComboboxEh_DCBM; }
    std::optional<QStringList> stockPickerParameters() override;
    void lineFieldChanged(int row, const QString &field) override;
    void RecalcTotals() override;
    void afterOpen() override;
    void setButtonsAndEditors() override;
    bool unauditRefused() override;
    bool kindHotKey(int action) override;
    report::VariableFn printVariables(report::VariableFn general, int &rowsPerPage) override;

private:
    // 【已确认调入】 or 【未确认调入】 under the option, for an opened transfer.
    void showConfirmation(bool confirmed);
    void outChosen();
    void inChosen();
    // The header editors' values into the header (the fills need them).
    bool fillNeeds(bool inToo);
    bool m_mayChooseBasis = true;
};

void registerTransfer();

} // namespace stock

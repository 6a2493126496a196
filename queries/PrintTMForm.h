// 商品条码打印: the operator's label list, filled from stock, from a purchase
// receipt or by hand, given in-store barcodes and printed with the "SPTM" format.
#pragma once

#include "PrintTM.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;
class QToolButton;
namespace report {
struct Document;
}
namespace ui {
class DataGrid;
}

namespace queries {

class TFormPrintTM : public QWidget {
    Q_OBJECT
public:
    explicit TFormPrintTM(QWidget *parent = nullptr);
    ~TFormPrintTM() override;

    QToolButton *tbSave = nullptr, *tbDelete = nullptr, *tbPrint = nullptr, *tbFormat = nullptr, *tbCreate = nullptr,
                *tbBL = nullptr, *tbHotKey = nullptr, *tbExit = nullptr;
    QPushButton *btStock = nullptr, *btReceipt = nullptr;
    QComboBox *DBLookupComboboxEh_BM = nullptr, *DBLookupComboboxEh_LB = nullptr;
    QCheckBox *CheckBox_Limit = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    LabelList &list() { return *m_list; }
    // The labels as the format lays them out (the pages 打印 prints).
    report::Document labels();

public slots:
    bool tbSaveClick(bool quiet = false);
    void tbDeleteClick();
    void tbPrintClick();
    void tbFormatClick();
    void tbCreateClick();
    void btStockClick();
    void btReceiptClick();
    void chooseGoods();

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool goodsEntered(int row, const QString &text);
    bool barcodeEntered(int row, const QString &text);
    int currentRow() const;
    std::unique_ptr<LabelList> m_list;
};

} // namespace queries

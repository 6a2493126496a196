// TFormKC_Pdzbb "登记盘点准备表": the preparation sheet of one stock
// department, modal, made for one use by the stocktake window.
#pragma once

#include "KC_PdzbbService.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <memory>

namespace ui {
class CellEditors;
class DataGrid;
} // namespace ui

namespace stock {

class TFormKC_Pdzbb : public QDialog {
    Q_OBJECT
public:
    TFormKC_Pdzbb(QWidget *owner, const QString &deptName, const QString &stockDept,
                  business::DocumentSession *session = nullptr);
    ~TFormKC_Pdzbb() override;

    StocktakeSheet &sheet() { return *m_sheet; }
    QToolButton *tbSave = nullptr, *tbImport = nullptr, *tbDC = nullptr, *tbPrint = nullptr, *tbHotKey = nullptr,
                *tbExit = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr;
    QLineEdit *Edit_Codebar = nullptr, *Edit_SL = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;

    // Goods entry: 1 a picked code, 2 typed into the goods-code cell,
    // 3 scanned. False when nothing was taken.
    bool FillSP(const QString &code, int mode);
    void tbSaveClick();
    void tbImportClick();
    void tbDCClick();
    void tbPrintClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void chooseGoods();
    // The barcode field's Enter; the quantity field's entry and exit.
    void Edit_CodebarEnter();
    void Edit_SLEnter();
    // False when the typed quantity was refused (the field shows the old one).
    bool Edit_SLExit();
    bool FormCloseQuery();

    int currentRow() const;
    void setCurrentRow(int row, const QString &field = QStringLiteral("SPBM"));

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void reject() override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    std::unique_ptr<business::DocumentSession> m_owned;
    business::DocumentSession *m_session;
    std::unique_ptr<StocktakeSheet> m_sheet;
    ui::CellEditors *m_cells = nullptr;
    double m_slBefore = 0; // Edit_SL when it got the focus
    int m_scanRow = -1;    // the row the last scan went to
};

} // namespace stock

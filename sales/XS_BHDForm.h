// TFormXS_BHD "销售补货单": always modal, made for each use through
// CreateByOrder and freed by its caller, who reads the number it last opened.
#pragma once

#include "XS_BHDService.h"
#include "business/DocumentForm.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>

namespace sales {

class TFormXS_BHD : public business::TFormDocument {
public:
    explicit TFormXS_BHD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);

    // An order to make a new bill from (the bill number empty), or the bill
    // to open; then the number is opened at once.
    void CreateByOrder(const QString &orderNumber, const QString &billNumber);
    // The bill the window last opened (empty when none).
    const QString &lastNumber() const { return m_lastNumber; }
    ReplenishmentService &bill() { return static_cast<ReplenishmentService &>(service()); }

    // Mode 1 an exact code, 2 text typed into the goods-code cell, 3 text
    // of the barcode box. False when nothing was added.
    bool AddGoods(const QString &text, int mode);
    void chooseGoods();

    QComboBox *DBLookupComboboxEh_BM = nullptr, *DBLookupComboboxEh_JBR = nullptr;
    QLineEdit *DBEdit_BZ = nullptr;
    QLabel *Label_BMMC = nullptr, *Label_JBRMC = nullptr, *Label_ZDR = nullptr, *Label_SHR = nullptr,
           *Label_SPMC = nullptr;

protected:
    void afterOpen() override;
    void RecalcTotals() override;
    bool kindHotKey(int action) override;
    void lineEdited(int row, const QString &field) override;
    bool addScannedGoods(const QString &text) override { return AddGoods(text, 3); }

private:
    int currentLine() const;

    QString m_lastNumber;
};

// The dialog holding a new window (owned by the caller).
QDialog *replenishmentDialog(QWidget *owner, TFormXS_BHD **form, business::DocumentSession *session = nullptr);
// The registry's entry: an empty window, or one on a bill's number.
core::WindowEntry replenishmentEntry();

// The replenishment window of the ticket, the counter and the stock report:
// shown modally through the dialog layer and freed; the number it last opened.
QString showReplenishment(QWidget *owner, const QString &orderNumber, const QString &billNumber,
                          business::DocumentSession *session = nullptr);

} // namespace sales

// TFormXS_DHD "销售订货单": the sales order window, a child window held as
// the single instance of its kind. Customer, lines with their stock and the
// sales record beside them, the advance and its settlement method, and
// 生成补货单 for an audited order.
#pragma once

#include "XS_DHDService.h"
#include "business/PartnerBillForm.h"

#include <QComboBox>
#include <QLabel>

namespace ui {
class DataGrid;
}

namespace sales {

class TFormXS_DHD : public business::PartnerBillForm {
public:
    explicit TFormXS_DHD(QWidget *parent = nullptr, business::DocumentSession *session = nullptr);
    ~TFormXS_DHD() override;

    SalesOrderService &order() { return static_cast<SalesOrderService &>(service()); }

    // Mode 1 an exact code (picker), 2 text typed into the goods-code cell.
    bool AddGoods(const QString &text, int mode);
    void tbCKClick();
    void btGenerateClick();
    void chooseGoods();
    // Hot key 409.
    void wholeOrderDiscount();
    QString stockDept() override;

    QLineEdit *Edit_YJS = nullptr, *Edit_ZHJ = nullptr;
    QLineEdit *Edit_YUSYE = nullptr, *Edit_YINSYE = nullptr, *Edit_YINFYE = nullptr;
    QToolButton *btSPBM = nullptr;
    QComboBox *DBComboBox_LX = nullptr;
    QLabel *Label_BMMC = nullptr, *Label_JBRMC = nullptr, *Label_JSFSMC = nullptr;
    QPushButton *btGenerate = nullptr;
    ui::DataGrid *DBGridEh2 = nullptr; // the sales record

protected:
    void afterOpen() override;
    void RecalcTotals() override;
    bool kindHotKey(int action) override;
    void setButtonsAndEditors() override;
    bool unauditRefused() override;
    bool exportLines(const QString &title) override;
    void lineEdited(int row, const QString &field) override;
    void findPartners(const QString &text, bool typed, db::Dataset &rows) override;
    QString noPartnerText() const override;
    void takePartner(db::Dataset *rows, int row) override;
    void partnerTaken() override;
    void pickGoods() override { chooseGoods(); }
    std::vector<std::pair<int, QWidget *>> kindKeyBoxes() override { return {{171, DBComboBox_LX}, {316, Edit_YJS}}; }

private:
    void showHeader();
    void showBalances();
    void refreshSalesRecord();

    QString m_recordGoods;
    std::unique_ptr<db::Dataset> m_record;
};

} // namespace sales

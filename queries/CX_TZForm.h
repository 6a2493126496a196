// 商品进销存台帐: the ledger of one goods item over the report frame, with the
// goods list beside it and the two repairs 更新库存 and 重摊成本.
#pragma once

#include "StockLedger.h"
#include "business/ReportFrame.h"

#include <QLineEdit>
#include <QProgressBar>
#include <memory>

namespace queries {

class TFormCX_TZ : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormCX_TZ(QWidget *parent = nullptr);
    ~TFormCX_TZ() override;

    QToolButton *tbUpdateKC = nullptr, *tbUpdateCB = nullptr;
    QComboBox *ComboBox_FilterItems = nullptr;
    QLineEdit *Edit_FilterContent = nullptr;
    ui::DataGrid *DBGridEh_Goods = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    db::Dataset &goods() { return *m_goods; }
    // The ledger of the last summary.
    const Ledger &ledger() const { return m_ledger; }
    // Sets the goods search to a code and selects it (the stock reports' 台帐).
    void showGoods(const QString &code);

public slots:
    void tbUpdateKCClick();
    void tbUpdateCBClick();
    void DBGridEh2DblClick();
    void Edit_FilterContentChange();

protected:
    bool runReport() override;
    bool rowShown(int row) const override;
    QString pageHeader() const override;
    QString pageFooter() const override;
    QString extraCostColumns() const override;

private:
    int currentLedgerRow() const;
    std::unique_ptr<db::Dataset> m_goods;
    Ledger m_ledger;
    QString m_goodsCode, m_goodsName;
};

} // namespace queries

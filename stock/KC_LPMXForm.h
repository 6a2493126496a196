// TFormKC_LPMX "漏盘商品明细表": goods with a stock row in the department
// that the preparation sheet (mode 1) or a saved stocktake (mode 0) misses.
#pragma once

#include "business/DocumentService.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QToolButton>
#include <memory>

namespace ui {
class DataGrid;
}

namespace stock {

class TFormKC_LPMX : public QDialog {
    Q_OBJECT
public:
    TFormKC_LPMX(QWidget *owner, int mode, const QString &stockDept, const QString &stocktake,
                 business::DocumentSession *session = nullptr);
    ~TFormKC_LPMX() override;

    QToolButton *tbHZ = nullptr, *tbDC = nullptr, *tbPrint = nullptr, *tbExit = nullptr;
    QLineEdit *Edit_HWBH = nullptr;
    QComboBox *DBLookupComboboxEh_LB = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    db::Dataset &list() { return *m_list; }

    void tbHZClick();
    void tbDCClick();
    void tbPrintClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    std::unique_ptr<business::DocumentSession> m_owned;
    business::DocumentSession *m_session;
    int m_mode;
    QString m_dept, m_stocktake;
    std::unique_ptr<db::Dataset> m_list;
    bool m_built = false;
};

} // namespace stock

// 工资汇总表: the year's audited payroll per employee and month, or per month.
#pragma once

#include "PayrollSummary.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLineEdit;
class QRadioButton;
namespace db {
class Dataset;
}
namespace ui {
class DataGrid;
}

namespace membership {

class TFormGZ_HZB : public QWidget {
    Q_OBJECT
public:
    explicit TFormGZ_HZB(QWidget *parent = nullptr);
    ~TFormGZ_HZB() override;

    void tbRunClick();
    void tbDCClick();
    void tbPrintClick();
    ui::DataGrid *grid() const { return DBGridEh1; }
    db::Dataset *table() const { return m_table.get(); }

    QLineEdit *Edit_ND = nullptr;
    QRadioButton *rbByEmployee = nullptr;
    QRadioButton *rbByMonth = nullptr;

private:
    QString reportCaption() const;

    ui::DataGrid *DBGridEh1 = nullptr;
    std::unique_ptr<db::Dataset> m_table;
};

// The summary's table as rows of an in-memory dataset over the connection
// (never written).
std::unique_ptr<db::Dataset> summaryDataset(db::Connection &c, const SummaryTable &t);

} // namespace membership

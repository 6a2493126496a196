// TFormXS_TD "提单": the held counter sales (unaudited sales tickets) of a
// date range, by default only the operator's own and of the operator's
// department; the cashier filters the list and chooses the ticket to go on
// with. Without the right to see every bill both limits stay on.
#pragma once

#include "business/DocumentService.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QToolButton;

namespace db {
class Dataset;
}
namespace ui {
class DataGrid;
}

namespace sales {

// The held tickets' query: RQ from the first day to the day after the last,
// unaudited, of the operator and of the department when asked, by date and
// number (the later number first).
struct HeldBillsQuery {
    QString sql;
    QVariantList params;
};
HeldBillsQuery heldBillsQuery(const QDate &from, const QDate &to, bool ownOnly, const QString &operatorName,
                              bool deptOnly, const QString &operatorDept);
// Whether a listed ticket matches the filter text for the field (全部, 单号,
// 客户, 经办人, 总数量, 总金额).
bool heldBillMatches(const db::Dataset &list, int row, const QString &field, const QString &text);

class TFormXS_TD : public QDialog {
public:
    TFormXS_TD(const business::DocumentSession &session, QWidget *parent = nullptr);
    ~TFormXS_TD() override;

    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QComboBox *ComboBox_sd = nullptr, *ComboBox_Field = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
    QLineEdit *Edit_Filter = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;

    db::Dataset &list() { return *m_list; }
    // 汇总[&H].
    void tbHZClick();
    // 选中[&O]: the current row's number, and the dialog closes with OK.
    void tbOKClick();
    QString chosenNumber() const { return m_chosen; }
    int shownRows() const;

protected:
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void applyFilter();

    business::DocumentSession m_session;
    std::unique_ptr<db::Dataset> m_list;
    QString m_chosen;
};

} // namespace sales

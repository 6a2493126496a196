// The opening account balances: one line per account of the chart, amounts
// typed on leaf accounts and added up through the tree, a trial balance of
// assets against liabilities and equity, and an audit that only marks it.
// Its lines are keyed by the account path, so it keeps its own window.
#pragma once

#include "masterdata/OrgRules.h"
#include "platform/db/Dataset.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace db {
class DatasetModel;
}

namespace masterdata {

class TFormQC_KMD : public QWidget {
public:
    explicit TFormQC_KMD(QWidget *parent = nullptr);
    ~TFormQC_KMD() override;

    // A new document with a line per enabled account.
    void NewBill();
    void OpenBill(const QString &id);
    // One amount typed into a cell; false when refused (the cell keeps its value).
    bool EnterAmount(int row, const QString &column, const QString &text);
    // False when not saved (the reason was shown unless silent).
    bool Save(bool silent);
    // 审核通过 (audit) and 取消审核.
    bool Audit(bool audit);
    // The four boxes; with messages the outcome is shown.
    TrialBalance TestBalance(bool messages);
    int RowOf(const QString &path) const;

    db::Dataset &Header() { return *m_header; }
    db::Dataset &Lines() { return *m_lines; }
    QString BillNo() const { return m_id; }
    bool Audited() const;

private:
    void refreshState();

    QString m_id;
    bool m_isNew = false;
    std::unique_ptr<db::Dataset> m_header, m_lines;
    db::DatasetModel *m_model = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QTableView *m_grid = nullptr;
    QLineEdit *m_boxes[4] = {};
    QPushButton *btOK = nullptr, *btNotOK = nullptr;
};

void registerOpeningAccounts();

} // namespace masterdata

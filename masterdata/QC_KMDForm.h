// The opening account balances: one line per account of the chart, amounts
// typed on leaf accounts and added up through the tree, a trial balance of
// assets against liabilities and equity, and an audit that only marks it.
// Its lines are keyed by the account path, so it keeps its own window.
#pragma once

#include "core/HotKeys.h"
#include "masterdata/OrgRules.h"
#include "platform/db/Dataset.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {
class DataGrid;
}

namespace masterdata {

class TFormQC_KMD : public QWidget {
public:
    explicit TFormQC_KMD(QWidget *parent = nullptr);
    ~TFormQC_KMD() override;

    // 新增: a new number, opened as a new document with a line per enabled account.
    void NewBill();
    // Opens the number under the rights (a missing one starts a new document).
    void OpenBill(const QString &id);
    // One amount typed into a cell; false when refused (the cell keeps its value).
    bool EnterAmount(int row, const QString &column, const QString &text);
    // False when not saved (the reason was shown unless silent).
    bool Save(bool silent);
    // 审核通过 (audit) and 取消审核.
    bool Audit(bool audit);
    // 删除 of the whole document.
    bool DeleteBill();
    // The navigator's line delete: its amounts leave the parents first.
    bool DeleteLine(int row);
    // 导出 to the file chosen through the dialog layer.
    bool ExportLines();
    // The four boxes; with messages the outcome is shown.
    TrialBalance TestBalance(bool messages);
    int RowOf(const QString &path) const;
    // Line cursor; moving it shows or hides 提取数据.
    int CurrentLine() const;
    void SetCurrentLine(int row);
    // 提取数据 for the current line; false when nothing was run.
    bool btGetDataClick();
    // A node of the account tree chosen by its path: the line is found, or
    // added for an account the document does not list yet.
    bool LocateAccount(const QString &path);
    bool HandleHotKey(int action);

    db::Dataset &Header() { return *m_header; }
    db::Dataset &Lines() { return *m_lines; }
    QString BillNo() const { return m_id; }
    bool Audited() const;
    bool IsOpen() const { return m_header->rowCount() > 0; }
    QPushButton *GetDataButton() const { return btGetData; }
    ui::DataGrid *Grid() const { return DBGridEh1; }
    QTreeWidget *AccountTree() const { return tv_km; }

    // True when the window may close: unsaved changes of an unaudited
    // document ask first.
    bool FormCloseQuery();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void refreshState();
    void closeDocument();
    void lineMoved();
    void buildTree();
    void addChildren(QTreeWidgetItem *node);
    int insertLineSorted(const QString &path);
    bool leafAccount(int row) const;
    bool validAmount(int row, const QString &column, const QVariant &value);
    void amountEdited(int row, const QString &column);
    void extract(const QString &role);

    QString m_id;
    bool m_isNew = false;
    bool m_inEntry = false;
    bool m_buildingTree = false;
    QString m_treePath;
    std::unique_ptr<db::Dataset> m_header, m_lines;
    core::HotKeyQuery m_hotKeys;
    QComboBox *ComboBox1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;
    QLineEdit *Edit_BZ = nullptr;
    QLabel *m_maker = nullptr, *m_auditor = nullptr;
    ui::DataGrid *DBGridEh1 = nullptr;
    QTreeWidget *tv_km = nullptr;
    QLineEdit *m_boxes[4] = {};
    QPushButton *btOK = nullptr, *btNotOK = nullptr, *btTest = nullptr, *btGetData = nullptr;
};

void registerOpeningAccounts();

} // namespace masterdata

// The fixed-asset lists 固定资产清单 and 固定资产变动情况, the depreciation
// window 固定资产折旧 and the workload window 月工作量输入.
#pragma once

#include "FixedAssets.h"
#include "platform/ui/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <functional>

class QBoxLayout;


namespace accounting {

// Tool row, filter row, quick filter and the grid of one of these windows.
class AssetGridWindow {
public:
    virtual ~AssetGridWindow();
    ui::DataGrid *DBGridEh1 = nullptr;
    QLineEdit *Edit_Filter = nullptr;
    db::Dataset &rows() { return *m_rows; }
    QString layoutKey;

protected:
    // Names and titles the window and lays out its tool row and its filter
    // row; returns the window's layout, where the grid goes last.
    QBoxLayout *begin(QWidget *self, const char *name, const QString &title, const QString &layout);
    void buildGrid(QWidget *self, QBoxLayout *root, const QString &table, const QStringList &keys,
                   const std::vector<ui::DataGridColumn> &columns);
    QPushButton *tool(QWidget *self, const QString &caption, const char *name, std::function<void()> f);
    // 汇总, 增加, 减少, 修改 (also a double-click), 表栏, 导出, 打印, 退出 of the two lists.
    void listTools(QWidget *self, const QString &codeColumn, std::function<void()> run);
    // A box after its label in the filter row; the asset types (全部 first).
    QComboBox *filterCombo(QWidget *self, const QString &label, const char *name);
    QComboBox *typeBox(QWidget *self);
    QCheckBox *filterCheck(QWidget *self, const QString &caption, const char *name);
    // The quick filter after its label in the filter row.
    void filterBox(QWidget *self, const QString &label);
    // The list's quick filter, then its grid; typing in the quick filter
    // runs the list again once it shows rows.
    void finishList(QWidget *self, QBoxLayout *root, const QString &filterLabel, const QString &table, const QStringList &keys,
                    const std::vector<ui::DataGridColumn> &columns, std::function<void()> run);
    void exportRows(QWidget *self, const QString &title);
    void printRows(QWidget *self, const QString &title);
    // The base query with the quick filter's columns (each a bound pattern).
    void reload(const QString &select, QVariantList params, const QStringList &filterColumns, const QString &order);

    QBoxLayout *m_tools = nullptr, *m_filters = nullptr;
    std::function<void()> m_openCurrent;
    std::unique_ptr<db::Dataset> m_rows;
};

// The depreciation window and the workload window: one month's rows of
// FA_Depreciation.
class AssetMonthWindow : public AssetGridWindow {
public:
    QSpinBox *Edit_Year = nullptr, *Edit_Month = nullptr;
    QString period() const;

protected:
    // 年度 and 月份 from the business date and the quick filter "过滤(F1)："
    // (each change reloads), then the month's grid.
    void monthGrid(QWidget *self, QBoxLayout *root, bool workEditable, std::function<void()> reload);
    // "<year>年<month>月固定资产<what>记录", the title of export and print.
    QString monthTitle(const QString &what) const;
    // F1 goes to the quick filter.
    bool filterKey(QKeyEvent *e);
};

// 增加, 减少, 修改 of the lists open the card modally.
void openAssetCard(QWidget *owner, AssetCard::Mode mode, const QString &code);

class TFormFA_List : public QWidget, public AssetGridWindow {
    Q_OBJECT
public:
    explicit TFormFA_List(QWidget *parent = nullptr);
    QComboBox *ComboBox_Type = nullptr, *ComboBox_State = nullptr, *ComboBox_Dept = nullptr;
    QCheckBox *CheckBox_In = nullptr, *CheckBox_Out = nullptr;
public slots:
    void tbHZClick();
};

class TFormFA_Changes : public QWidget, public AssetGridWindow {
    Q_OBJECT
public:
    explicit TFormFA_Changes(QWidget *parent = nullptr);
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QComboBox *ComboBox_Period = nullptr, *ComboBox_Type = nullptr;
    QCheckBox *CheckBox_NoVoucher = nullptr;
public slots:
    void tbHZClick();
};

class TFormFA_Depreciation : public QWidget, public AssetMonthWindow {
    Q_OBJECT
public:
    explicit TFormFA_Depreciation(QWidget *parent = nullptr);
public slots:
    void btGenerateClick();
    void btDeleteAllClick();
    void btDeleteRowClick();
    void btOKClick();
    void btNotOKClick();
    void btVoucherClick();
    void LoadList();

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

class TFormFA_InputWork : public QDialog, public AssetMonthWindow {
    Q_OBJECT
public:
    explicit TFormFA_InputWork(QWidget *owner = nullptr);
public slots:
    bool tbSaveClick(bool silent = false);
    void LoadList();

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

} // namespace accounting

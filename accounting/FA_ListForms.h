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
    ui::DataGrid *DBGridEh1 = nullptr;
    QLineEdit *Edit_Filter = nullptr;
    db::Dataset &rows() { return *m_rows; }
    QString layoutKey;

protected:
    void buildGrid(QWidget *self, QBoxLayout *root, const QString &table, const QStringList &keys,
                   const std::vector<ui::DataGridColumn> &columns);
    QPushButton *tool(QWidget *self, const QString &caption, const char *name, std::function<void()> f);
    // 汇总, 增加, 减少, 修改 (also a double-click), 表栏, 导出, 打印, 退出 of the two lists.
    void listTools(QWidget *self, const QString &codeColumn, std::function<void()> run);
    // The quick filter after its label in the filter row.
    void filterBox(QWidget *self, QBoxLayout *row, const QString &label);
    // Typing in the quick filter runs the list again once it shows rows.
    void rerunOnFilter(QWidget *self, std::function<void()> run);
    // 年度 and 月份 from the business date and the quick filter "过滤(F1)：";
    // each change reloads.
    void monthFilters(QWidget *self, QBoxLayout *row, QSpinBox *&year, QSpinBox *&month, std::function<void()> reload);
    void exportRows(QWidget *self, const QString &title);
    void printRows(QWidget *self, const QString &title);
    // The base query with the quick filter's columns (each a bound pattern).
    void reload(const QString &select, QVariantList params, const QStringList &filterColumns, const QString &order);

    QBoxLayout *m_tools = nullptr;
    std::function<void()> m_openCurrent;
    std::unique_ptr<db::Dataset> m_rows;
};

// 增加, 减少, 修改 of the lists open the card modally.
void openAssetCard(QWidget *owner, AssetCard::Mode mode, const QString &code);

class TFormFA_List : public QWidget, public AssetGridWindow {
    Q_OBJECT
public:
    explicit TFormFA_List(QWidget *parent = nullptr);
    ~TFormFA_List() override;
    QComboBox *ComboBox_Type = nullptr, *ComboBox_State = nullptr, *ComboBox_Dept = nullptr;
    QCheckBox *CheckBox_In = nullptr, *CheckBox_Out = nullptr;
public slots:
    void tbHZClick();
};

class TFormFA_Changes : public QWidget, public AssetGridWindow {
    Q_OBJECT
public:
    explicit TFormFA_Changes(QWidget *parent = nullptr);
    ~TFormFA_Changes() override;
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QComboBox *ComboBox_Period = nullptr, *ComboBox_Type = nullptr;
    QCheckBox *CheckBox_NoVoucher = nullptr;
public slots:
    void tbHZClick();
};

class TFormFA_Depreciation : public QWidget, public AssetGridWindow {
    Q_OBJECT
public:
    explicit TFormFA_Depreciation(QWidget *parent = nullptr);
    ~TFormFA_Depreciation() override;
    QSpinBox *Edit_Year = nullptr, *Edit_Month = nullptr;
    QString period() const;
public slots:
    void LoadList();
    void btGenerateClick();
    void btDeleteAllClick();
    void btDeleteRowClick();
    void btOKClick();
    void btNotOKClick();
    void btVoucherClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

class TFormFA_InputWork : public QDialog, public AssetGridWindow {
    Q_OBJECT
public:
    explicit TFormFA_InputWork(QWidget *owner = nullptr);
    ~TFormFA_InputWork() override;
    QSpinBox *Edit_Year = nullptr, *Edit_Month = nullptr;
    QString period() const;
public slots:
    void LoadList();
    bool tbSaveClick(bool silent = false);

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

} // namespace accounting

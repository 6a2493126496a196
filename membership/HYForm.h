// TFormHY "VIP会员管理": the members (BM_WLDW, DWLX 3) page by page under
// their category tree, with search, birthday filter, the condition dialog's
// text, the totals footer, and the windows of the current member (card
// issue, card list, recharge, points redemption, consumption history).
// TFormHY_POS is the same window as the point of sale's modal one, with its
// own window name for its page size and column layout and a tree without
// the back office's group and command nodes.
#pragma once

#include "business/MasterWindow.h"
#include "core/BLL_1.h"
#include "core/PartnerRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidgetItem;

namespace ui {
class CellEditors;
}

class TFormHY : public business::MasterWindow {
    Q_OBJECT
public:
    explicit TFormHY(QWidget *parent = nullptr) : TFormHY(parent, false) {}

    // FormHY or FormHY_POS: the Default.ini section and the layout key.
    const QString &windowName() const { return m_windowName; }
    bool forCounter() const { return m_pos; }

    // 汇总: page 1 of the members the filters select (the right HY_SEE first).
    void tbHZClick();
    void loadPage(int page);
    void setPageSize(int size);
    int pageSize() const { return m_pageSize; }
    int page() const { return m_page; }
    int pageCount() const { return m_pages; }
    int recordCount() const { return m_records; }
    bool selectCategory(const QString &code);
    // The code of the current row; empty when none.
    QString currentMember() const;
    const BLL_1::Condition &conditionText() const { return m_condition; }

    void tbSaveClick();
    void tbCard_SaleClick();
    void tbCZClick();
    void tbDFClick();
    void tbCard_ListClick();
    void tbTJClick();
    void tbImportClick();
    void tbExcelClick();
    void tbPrintClick();
    void DBGridEh1DblClick();

    QComboBox *ComboBox_FilterItems = nullptr;
    QLineEdit *Edit_FilterContent = nullptr, *Edit_PageSize = nullptr, *Edit_Birthdy_Alert_Dates = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
    QLabel *lbPageTotal = nullptr;
    QPushButton *spFirst = nullptr, *spPrior = nullptr, *spNext = nullptr, *spLast = nullptr;

protected:
    TFormHY(QWidget *parent, bool pos);

    bool canInsert() override;
    void initRow(int row) override;
    bool canDelete(int row) override;
    QString rowError(int row) override;
    bool prepareSave() override;
    void writeFirst() override;
    void afterSave() override;
    void edited(int row, const QString &field) override;
    QString exportTitle() const override { return QStringLiteral("会员清单"); }
    void closeEvent(QCloseEvent *e) override;

private:
    void buildFilters();
    void buildFooter();
    void nodeChanged(QTreeWidgetItem *item);
    void nodeClicked(QTreeWidgetItem *item);
    bool totalTyped(int row, const QString &field, const QVariant &value);
    void showFooter();
    bool lacks(const char *right, bool silent = false);
    void fillTree();

    bool m_pos = false;
    QString m_windowName;
    QString m_category = QStringLiteral("%");
    QString m_nodeText;
    bool m_leaf = false;
    int m_page = 1, m_pages = 0, m_records = 0, m_pageSize = 0;
    BLL_1::Condition m_condition;
    BLL_1::MemberLevelDefaults m_level;
    QString m_lastSex, m_lastLevel;
    core::BalanceCorrections m_corrections;
    ui::CellEditors *m_cells = nullptr;
};

class TFormHY_POS : public TFormHY {
    Q_OBJECT
public:
    explicit TFormHY_POS(QWidget *parent = nullptr) : TFormHY(parent, true) {}
};

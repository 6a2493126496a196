// The goods list that the goods window and the goods picker share: the
// category tree, the search field and text, the grid over BM_SP with the
// price linkage attached, and the pager (keyset pages by BM).
#pragma once

#include "GoodsRules.h"
#include "ImportData.h"
#include "core/BLL_1.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/DataGrid.h"

#include <QWidget>
#include <functional>
#include <memory>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace db {
class Connection;
class Dataset;
class Dialect;
} // namespace db

namespace masterdata {

// The list condition: the category (with its sub-categories; "%" all, "??"
// without one, "@@" filed under "%"), enabled goods only, the last
// supplier, and the search field and text as bound patterns.
BLL_1::Condition goodsListCondition(const db::Dialect &d, const QString &category, bool enabledOnly,
                                    const QString &searchField, const QString &searchText,
                                    const QStringList &attrCaptions, const QString &supplier = {});

class GoodsList : public QWidget {
    Q_OBJECT
public:
    // withUnclassified: the tree also offers the goods without a category
    // and the nodes that add a category and refresh the tree.
    // columns: the grid's columns, the goods columns when empty.
    GoodsList(db::Connection &c, bool withUnclassified, QWidget *parent = nullptr,
              std::vector<ui::DataGridColumn> columns = {});
    ~GoodsList() override;

    db::Dataset &goods() { return *m_goods; }
    GoodsRules &rules() { return *m_rules; }
    ui::DataGrid *grid() const { return m_grid; }
    QLineEdit *searchText() const { return m_text; }
    QComboBox *searchField() const { return m_field; }
    QTreeWidget *tree() const { return m_tree; }
    QLabel *pagerLabel() const { return m_pager; }

    const QString &category() const { return m_category; }
    void setCategory(const QString &category);
    void setPageSize(int size);
    int pageSize() const { return m_pageSize; }
    int page() const { return m_page; }
    int recordCount() const { return m_records; }
    int pageCount() const { return m_pages; }
    void setEnabledOnly(bool on) { m_enabledOnly = on; }
    void setSupplier(const QString &code) { m_supplier = code; }
    // The most GBK bytes of a unit typed or chosen here (0: no limit).
    void setUnitMaxBytes(int bytes);
    // Reads a page in place of the goods table (dataset, list condition,
    // record count, page count, page, page size).
    using PageSource = std::function<void(db::Dataset &, const BLL_1::Condition &, int &, int &, int, int)>;
    void setPageSource(PageSource source) { m_source = std::move(source); }
    // Asked before a reload drops unsaved rows: true to go on.
    std::function<bool()> beforeReload;

    // Loads page `page` of the current condition.
    void load(int page = 1);
    void refillTree();
    // Inserts a new goods row after the checks; false after the refusal.
    bool insertRow();
    // Deletes the current row unless the goods item is in use.
    bool deleteRow();
    // 保存 of the windows that edit goods: the SPTZ right, the row checks
    // (the first failing row becomes current), one unit of work, the message.
    bool save();
    int currentRow() const;
    void setCurrentRow(int row);

private:
    void nodeSelected();
    // A cell whose button picks from its code table.
    void setPickCell(const QString &field, int maxBytes);

    db::Connection &m_c;
    std::unique_ptr<db::Dataset> m_goods;
    std::unique_ptr<GoodsRules> m_rules;
    QTreeWidget *m_tree = nullptr;
    QComboBox *m_field = nullptr;
    QLineEdit *m_text = nullptr;
    ui::DataGrid *m_grid = nullptr;
    ui::CellEditors *m_cells = nullptr;
    QPushButton *m_first = nullptr, *m_prior = nullptr, *m_next = nullptr, *m_last = nullptr;
    QLineEdit *m_size = nullptr;
    QLabel *m_pager = nullptr;
    QString m_category = QStringLiteral("%");
    QString m_supplier;
    PageSource m_source;
    bool m_enabledOnly = true;
    bool m_withUnclassified;
    int m_page = 1, m_pageSize = 0, m_records = 0, m_pages = 0;
};

// A tool-bar button of a master window: the caption with its hot key, the
// accessible name without the "&", added to the bar.
QPushButton *addToolButton(QBoxLayout *bar, const QString &text, QObject *receiver, std::function<void()> action);

// The captions of goods attributes 1 to 3 ("属性n" where the account set has none).
QStringList attrCaptions();
// The goods columns of the grids.
std::vector<GridField> goodsGridFields();
std::vector<ui::DataGridColumn> goodsGridColumns();
PricePlaces pricePlacesFromOptions();

} // namespace masterdata

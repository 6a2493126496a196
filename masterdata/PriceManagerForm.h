// TFormPriceManager "定价管理": the enabled goods of a category and price
// conditions, their prices and flags edited under the price linkage, one
// set of selling discounts applied to the list at once, saved together.
#pragma once

#include "GoodsRules.h"
#include "core/BLL_1.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QKeyEvent;
class QLayout;
class QLineEdit;
class QTreeWidget;

namespace db {
class Connection;
class Dataset;
class Dialect;
} // namespace db
namespace ui {
class DataGrid;
}

namespace masterdata {

// One "汇总条件" row: the price combo's index and the typed value.
struct PriceCondition {
    int column = 0;
    QString value;
};

// The list statement: the category and its sub-categories ("%" all), the
// conditions whose value is a number (equal, greater, less), enabled goods.
BLL_1::Condition priceListCondition(const db::Dialect &d, const QString &category,
                                    const std::array<PriceCondition, 3> &conditions);
// The price columns of the condition combos, in combo order.
const QStringList &priceConditionColumns();

// The "汇总条件：" box (three price conditions) and the "过滤(F1)：" row
// (search field and text) of a goods list window.
struct GoodsListControls {
    QGroupBox *conditions = nullptr;
    std::array<QComboBox *, 3> column{};
    std::array<QLineEdit *, 3> value{};
    QHBoxLayout *filterRow = nullptr;
    QComboBox *field = nullptr;
    QLineEdit *text = nullptr;
    std::array<PriceCondition, 3> priceConditions() const;
};
// Changing a condition's column or the search field empties the search text.
GoodsListControls makeGoodsListControls(const QStringList &attrCaptions);
// The number of rows the search filter still shows.
int shownGoodsRows(const ui::DataGrid &grid, const db::Dataset &goods);
// The "商品类别" tree of a goods list window ("TreeView1"): choosing a node
// calls `chosen` with its category; a clicked leaf opens its sub-categories.
QTreeWidget *makeGoodsCategoryTree(QWidget *window, std::function<void(const QString &category)> chosen);
// Fills the tree from the account set and chooses its top node.
void fillGoodsCategoryTree(db::Connection &c, QTreeWidget *tree);
// The tool bar over the tree and, beside it, the rest of the window.
void layOutGoodsList(QWidget *window, QLayout *bar, QTreeWidget *tree, QWidget *right);
// Reads the list statement into the goods under the wait cursor.
void loadGoodsList(db::Dataset &goods, const BLL_1::Condition &cond);
// F1 goes to the search text, Esc closes the window; true when the key was taken.
bool goodsListKey(QWidget *window, const GoodsListControls &list, QKeyEvent *e);

// "调价": the non-empty discount texts (wholesale, retail, member) put into
// every listed row that may be discounted; the prices follow through the
// linkage. Goods without the discount flag keep their selling discounts.
// Returns the refusal of a text that is no number (nothing changed), else empty.
QString applySellingDiscounts(db::Dataset &goods, const std::array<QString, 3> &discounts);

class TFormPriceManager : public QWidget {
    Q_OBJECT
public:
    explicit TFormPriceManager(QWidget *parent = nullptr);
    ~TFormPriceManager() override;

    db::Dataset &goods() { return *m_goods; }
    GoodsRules &rules() { return *m_rules; }
    ui::DataGrid *grid() const { return m_grid; }
    QTreeWidget *tree() const { return m_tree; }
    QComboBox *conditionColumn(int i) const { return m_list.column[size_t(i)]; }
    QLineEdit *conditionValue(int i) const { return m_list.value[size_t(i)]; }
    QLineEdit *discountText(int i) const { return m_discount[i]; }
    QComboBox *searchField() const { return m_list.field; }
    QLineEdit *searchText() const { return m_list.text; }

    // 汇总[&H], 调价[&T], 保存[&S].
    void listGoods();
    bool runDiscounts();
    bool save();
    // Rows shown after the search filter.
    int shownRows() const;

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void applyFilter();
    bool acceptTyped(int row, const QString &field);

    std::unique_ptr<db::Dataset> m_goods;
    std::unique_ptr<GoodsRules> m_rules;
    QTreeWidget *m_tree = nullptr;
    GoodsListControls m_list;
    std::array<QLineEdit *, 3> m_discount{};
    ui::DataGrid *m_grid = nullptr;
    QString m_category = QStringLiteral("%");
};

} // namespace masterdata

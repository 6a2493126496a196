/*
 * Lists enabled goods for pricing, lets the user edit prices or set selling discounts in bulk, and
 * saves them. Choosing a category or pressing 汇总 runs listGoods, which turns the category and
 * three price conditions into a query, loads the dataset and applies the text filter again. Typed
 * cells pass through acceptTyped, while bulk discounts go straight into the loaded rows; both stay
 * in the dataset until save() hands it to the GoodsRules object. The free functions hold the list
 * controls, tree, loading and keys, and get their window or dataset as arguments.
 */
#include "PriceManagerForm.h"

#include "GoodsList.h"
#include "GridColumns.h"
#include "core/DMForm.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace masterdata {

namespace {

const char *const kSection = "PriceManager";
// Each key is both a BM_SP column and an ini key. The captions below, the form's labels and the
// m_discount fields follow the same order, so index 1 is the retail discount in all of them.
const char *const kDiscountKeys[3] = {"ZK_PF", "ZK_LS", "ZK_HY"};
const char *const kDiscountCaptions[3] = {"批发折扣", "零售折扣", "会员折扣"};

// The purchase columns ZK_JH and JHJ and the list price PRICE are left out, so they can still be
// edited for goods that may not be discounted. Case is ignored.
bool sellingColumn(const QString &field)
{
    static const QStringList columns{QStringLiteral("ZK_PF"), QStringLiteral("PFJ"), QStringLiteral("ZK_LS"),
                                     QStringLiteral("LSJ"),   QStringLiteral("ZK_HY"), QStringLiteral("HYJ")};
    return columns.contains(field.toUpper());
}

} // namespace

std::array<PriceCondition, 3> GoodsListControls::priceConditions() const
{
    std::array<PriceCondition, 3> out;
    // A missing widget yields column 0 with an empty text, which priceListCondition skips, so a
    // partly filled struct still works.
    for (size_t i = 0; i < 3; ++i)
        out[i] = {column[i] ? column[i]->currentIndex() : 0, value[i] ? value[i]->text() : QString()};
    return out;
}

// The widgets and the row layout are created without a parent; the caller has to put them into its
// own layouts, which then take ownership.
GoodsListControls makeGoodsListControls(const QStringList &attrCaptions)
{
    GoodsListControls g;
    g.conditions = new QGroupBox(QStringLiteral("汇总条件："));
    auto *cl = new QGridLayout(g.conditions);
    const char *const words[3] = {"等于", "大于", "小于"};
    // The position of each caption is the index into priceConditionColumns(), so both lists must
    // change together: 批发价 is entry 2 here and PFJ is entry 2 there.
    const QStringList items{QStringLiteral("定  价"),   QStringLiteral("进货价"),   QStringLiteral("批发价"),
                            QStringLiteral("零售价"),   QStringLiteral("会员价"),   QStringLiteral("进货折扣"),
                            QStringLiteral("批发折扣"), QStringLiteral("零售折扣"), QStringLiteral("会员折扣")};
    g.field = new QComboBox;
    g.field->setObjectName(QStringLiteral("ComboBox_Field"));
    BLL_1::FillGoodsSearchFields(g.field, attrCaptions);
    g.text = new QLineEdit;
    g.text->setObjectName(QStringLiteral("Edit_Filter"));
    g.text->setAccessibleName(QStringLiteral("过滤(F1)："));
    // The handlers capture this plain pointer and not `g`, which is a local returned by value.
    QLineEdit *text = g.text;
    for (size_t i = 0; i < 3; ++i) {
        g.column[i] = new QComboBox;
        g.column[i]->addItems(items);
        g.column[i]->setCurrentIndex(0);
        g.value[i] = new QLineEdit;
        g.value[i]->setAccessibleName(QString::fromUtf8(words[i]));
        cl->addWidget(g.column[i], int(i), 0);
        cl->addWidget(new QLabel(QString::fromUtf8(words[i])), int(i), 1);
        cl->addWidget(g.value[i], int(i), 2);
        // Choosing another condition column empties the filter text; if there was any, its
        // textChanged signal shows the rows again.
        QObject::connect(g.column[i], &QComboBox::currentIndexChanged, text, [text] { text->clear(); });
    }
    g.filterRow = new QHBoxLayout;
    g.filterRow->addWidget(new QLabel(QStringLiteral("过滤(F1)：")));
    g.filterRow->addWidget(g.field);
    g.filterRow->addWidget(g.text, 1);
    QObject::connect(g.field, &QComboBox::currentIndexChanged, text, [text] { text->clear(); });
    return g;
}

// Counts dataset rows whose grid row is not hidden; viewRow translates, as the two numberings can
// differ.
int shownGoodsRows(const ui::DataGrid &grid, const db::Dataset &goods)
{
    int n = 0;
    for (int row = 0; row < goods.rowCount(); ++row)
        if (!grid.isRowHidden(grid.viewRow(row)))
            ++n;
    return n;
}

QTreeWidget *makeGoodsCategoryTree(QWidget *window, std::function<void(const QString &category)> chosen)
{
    auto *tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("TreeView1"));
    tree->setHeaderHidden(true);
    // The current item becomes null when the tree is emptied, and then `chosen` is not called.
    // `window` is the context object, so the connection ends with it.
    QObject::connect(tree, &QTreeWidget::currentItemChanged, window, [chosen = std::move(chosen)](QTreeWidgetItem *item) {
        if (item)
            chosen(BLL_1::nodeDatum(item));
    });
    return tree;
}

void fillGoodsCategoryTree(db::Connection &c, QTreeWidget *tree)
{
    BLL_1::FillGoodsCategoryTree(c, tree);
    // Making the first node current fires currentItemChanged and so runs the caller's `chosen`
    // callback; whatever that uses must exist before this function is called.
    if (tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
}

void layOutGoodsList(QWidget *window, QLayout *bar, QTreeWidget *tree, QWidget *right)
{
    auto *split = new QSplitter;
    split->addWidget(tree);
    split->addWidget(right);
    split->setStretchFactor(1, 4);
    auto *layout = new QVBoxLayout(window);
    layout->addLayout(bar);
    layout->addWidget(split, 1);
}

// The condition follows "where" directly, so cond.sql must not be empty; priceListCondition always
// supplies at least the QY_FLAG test.
void loadGoodsList(db::Dataset &goods, const BLL_1::Condition &cond)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        goods.load(QStringLiteral("select * from BM_SP where ") + cond.sql + QStringLiteral(" order by LB,BM"), cond.params);
    } catch (...) {
        // Override cursors stack up, so the one set above has to be taken off on the error path
        // too, or the wait cursor would remain. The exception then goes on to the caller.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

// True means the key was used up here; on false the caller passes it to its base class.
bool goodsListKey(QWidget *window, const GoodsListControls &list, QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        list.text->setFocus();
        return true;
    }
    if (e->key() == Qt::Key_Escape) {
        window->close();
        return true;
    }
    return false;
}

// Listed in the order of the captions in makeGoodsListControls, whose combo box index picks the
// column.
const QStringList &priceConditionColumns()
{
    static const QStringList columns{QStringLiteral("PRICE"), QStringLiteral("JHJ"),   QStringLiteral("PFJ"),
                                     QStringLiteral("LSJ"),   QStringLiteral("HYJ"),   QStringLiteral("ZK_JH"),
                                     QStringLiteral("ZK_PF"), QStringLiteral("ZK_LS"), QStringLiteral("ZK_HY")};
    return columns;
}

// Parts and parameters are added in step, because the placeholders are matched by position.
// Category 01 with "equal to 10" on entry 2 gives the like clause on LB with 01%, then PFJ=? with
// 10, then QY_FLAG=? with T.
BLL_1::Condition priceListCondition(const db::Dialect &d, const QString &category,
                                    const std::array<PriceCondition, 3> &conditions)
{
    BLL_1::Condition out;
    QStringList parts;
    // An empty category and a bare % both mean all categories and add no clause.
    if (!category.isEmpty() && category != QLatin1String("%")) {
        parts << d.likeClause(QStringLiteral("LB"));
        out.params << db::Dialect::escapeLike(category) + QLatin1Char('%');
    }
    const char *const operators[3] = {"=", ">", "<"};
    for (int i = 0; i < 3; ++i) {
        // An empty or non-numeric text drops its condition silently, as does an index outside the
        // list, for which value() returns an empty string. A typed 0 is a number and does filter.
        bool number = false;
        const double value = conditions[i].value.trimmed().toDouble(&number);
        const QString column = priceConditionColumns().value(conditions[i].column);
        if (!number || column.isEmpty())
            continue;
        // The column name comes from the fixed list and can be joined into the SQL; the typed
        // value goes in as a parameter.
        parts << column + QLatin1String(operators[i]) + QLatin1Char('?');
        out.params << value;
    }
    parts << QStringLiteral("QY_FLAG=?");
    out.params << QStringLiteral("T");
    out.sql = parts.join(QStringLiteral(" and "));
    return out;
}

// Returns an empty string on success, otherwise the message to show. All three texts are checked
// before the first row changes, so a refusal leaves the goods untouched.
QString applySellingDiscounts(db::Dataset &goods, const std::array<QString, 3> &discounts)
{
    std::array<QVariant, 3> values;
    for (int k = 0; k < 3; ++k) {
        const QString text = discounts[k].trimmed();
        // An empty text leaves its QVariant invalid, and the row loop skips that column: with only
        // 90 in the retail field, ZK_LS is set and the other two discounts stay.
        if (text.isEmpty())
            continue;
        bool number = false;
        values[k] = text.toDouble(&number);
        if (!number)
            return QStringLiteral("[%1]的值[%2]不是有效的数字！").arg(QString::fromUtf8(kDiscountCaptions[k]), text);
    }
    // Runs over the dataset and not the grid, so loaded rows the grid is hiding are changed as
    // well.
    for (int row = goods.rowCount() - 1; row >= 0; --row) {
        // Goods that may not be discounted keep their selling discounts at 100.
        if (!isTrueFlag(goods.value(row, QStringLiteral("DZ_FLAG"))))
            continue;
        for (int k = 0; k < 3; ++k)
            if (values[k].isValid())
                goods.setValue(row, QLatin1String(kDiscountKeys[k]), values[k]);
    }
    return {};
}

TFormPriceManager::TFormPriceManager(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormPriceManager"));
    setWindowTitle(QStringLiteral("定价管理"));
    db::Connection &c = DM().MainConnection;
    m_goods = std::make_unique<db::Dataset>(c, QStringLiteral("BM_SP"), QStringList{QStringLiteral("BM")});
    PricePlaces places = pricePlacesFromOptions();
    places.purchaseAsMoney = true;
    m_rules = std::make_unique<GoodsRules>(c, *m_goods, places);

    const QStringList captions = attrCaptions();
    // The first three attribute captions are used by index, so attrCaptions() has to return at
    // least three.
    std::vector<ui::DataGridColumn> columns{
        textColumn("BM", "商品编码", true), textColumn("TM", "商品条码"), textColumn("MC", "商品名称", true),
        textColumn("SX01", captions[0], true), textColumn("SX02", captions[1], true),
        textColumn("SX03", captions[2], true), textColumn("SX04", "ISBN", true), textColumn("JLDW", "单位", true),
        numberColumn("PRICE", "定价"), numberColumn("ZK_JH", "进货价|折扣(%)"), numberColumn("JHJ", "进货价|单价"),
        numberColumn("ZK_PF", "批发价|折扣(%)"), numberColumn("PFJ", "批发价|单价"),
        numberColumn("ZK_LS", "零售价|折扣(%)"), numberColumn("LSJ", "零售价|单价"),
        numberColumn("ZK_HY", "会员价|折扣(%)"), numberColumn("HYJ", "会员价|单价"), tickColumn("ZP_FLAG", "赠品"),
        tickColumn("DZ_FLAG", "打折"), tickColumn("JF_FLAG", "积分")};
    // Index 6 is the SX04 column; adding or removing a column before it means changing this
    // number.
    columns[6].visible = false;
    m_goods->setColumns(QStringList{});
    m_grid = new ui::DataGrid;
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setDataset(*m_goods, columns);
    m_grid->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &) {
        return acceptTyped(row, field);
    };

    m_tree = makeGoodsCategoryTree(this, [this](const QString &category) {
        // Stored first because listGoods() reads m_category for its query.
        m_category = category;
        listGoods();
    });

    m_list = makeGoodsListControls(captions);
    auto *discounts = new QGroupBox(QStringLiteral("销售折扣(%)"));
    auto *dl = new QGridLayout(discounts);
    const char *const labels[3] = {"批发折扣：", "零售折扣：", "会员折扣："};
    for (int i = 0; i < 3; ++i) {
        m_discount[i] = new QLineEdit;
        m_discount[i]->setAccessibleName(QString::fromUtf8(labels[i]));
        // These are the texts closeEvent wrote; without an ini file the fields start empty.
        if (DM().DefaultIni)
            m_discount[i]->setText(DM().DefaultIni->readString(QLatin1String(kSection), QLatin1String(kDiscountKeys[i])));
        dl->addWidget(new QLabel(QString::fromUtf8(labels[i])), i, 0);
        dl->addWidget(m_discount[i], i, 1);
    }

    auto *bar = new QHBoxLayout;
    addToolButton(bar, QStringLiteral("汇总[&H]"), this, [this] { listGoods(); });
    addToolButton(bar, QStringLiteral("调价[&T]"), this, [this] { runDiscounts(); });
    addToolButton(bar, QStringLiteral("保存[&S]"), this, [this] { save(); });
    addToolButton(bar, QStringLiteral("表栏[&B]"), this,
                  [this] { DM().ShowGridSetup(*m_grid, objectName()); });
    addToolButton(bar, QStringLiteral("退出[&E]"), this, [this] { close(); });
    bar->addStretch();

    // This also reacts when a changed search field or condition column clears the text.
    connect(m_list.text, &QLineEdit::textChanged, this, [this] { applyFilter(); });

    auto *top = new QHBoxLayout;
    top->addWidget(m_list.conditions);
    top->addWidget(discounts);
    top->addStretch();
    auto *right = new QWidget;
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addLayout(top);
    rl->addLayout(m_list.filterRow);
    rl->addWidget(m_grid, 1);
    layOutGoodsList(this, bar, m_tree, right);

    // The tree is filled only after this, as the last step: selecting its first node runs
    // listGoods(), which needs the grid, the condition controls and the filter field.
    DM().ApplyGridLayout(*m_grid, objectName());
    // Without an account set (a walk over the windows) the list stays empty.
    if (c.isOpen())
        fillGoodsCategoryTree(c, m_tree);
}

TFormPriceManager::~TFormPriceManager() = default;

void TFormPriceManager::listGoods()
{
    db::Connection &c = DM().MainConnection;
    if (!c.isOpen())
        return;
    // Called from the tree's signal: a failed read is shown and the list
    // stays as it was.
    try {
        loadGoodsList(*m_goods, priceListCondition(c.dialect(), m_category, m_list.priceConditions()));
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("汇总"), e.message());
        return;
    }
    // The filter text stays in its field across a reload, so it has to be applied to the newly
    // loaded rows.
    applyFilter();
}

void TFormPriceManager::applyFilter()
{
    BLL_1::OpenGoods(DM().MainConnection, *m_goods, attrCaptions(), m_list.field->currentText(), m_list.text->text(), 1, m_grid);
}

int TFormPriceManager::shownRows() const
{
    return shownGoodsRows(*m_grid, *m_goods);
}

// Returns false, after a warning, for a selling price or discount of goods whose DZ_FLAG is not
// set; every other column is accepted.
bool TFormPriceManager::acceptTyped(int row, const QString &field)
{
    if (sellingColumn(field) && !isTrueFlag(m_goods->value(row, QStringLiteral("DZ_FLAG")))) {
        ui::showWarning(this, QStringLiteral("该商品不允许打折！"));
        return false;
    }
    return true;
}

// Changes the loaded rows only; nothing reaches the database before save(). False means that one
// of the texts was no number.
bool TFormPriceManager::runDiscounts()
{
    std::array<QString, 3> texts;
    for (int i = 0; i < 3; ++i)
        texts[i] = m_discount[i]->text();
    const QString refusal = applySellingDiscounts(*m_goods, texts);
    if (!refusal.isEmpty()) {
        ui::showWarning(this, refusal);
        return false;
    }
    ui::showInfo(this, QStringLiteral("调价成功！"));
    return true;
}

// Returns true only if the rules object saved without throwing; an exception is shown and the
// window stays open.
bool TFormPriceManager::save()
{
    try {
        m_rules->save();
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("保存"), QString::fromUtf8(e.what()));
        return false;
    }
    ui::showInfo(this, QStringLiteral("保存成功！"));
    return true;
}

void TFormPriceManager::keyPressEvent(QKeyEvent *e)
{
    // F1 and Escape are handled by the shared function; the rest must reach the base class.
    if (!goodsListKey(this, m_list, e))
        QWidget::keyPressEvent(e);
}

void TFormPriceManager::closeEvent(QCloseEvent *e)
{
    // Unsaved edits are dropped without a question here.
    if (DM().DefaultIni)
        for (int i = 0; i < 3; ++i)
            DM().DefaultIni->writeString(QLatin1String(kSection), QLatin1String(kDiscountKeys[i]), m_discount[i]->text());
    // The discount texts are stored even if they were never applied, and closing is always
    // accepted.
    e->accept();
}

} // namespace masterdata

/*
 * Runs a goods browser in which the category tree, the search box and the pager all lead to one
 * reload. Each of them changes shared state (category, page size, field and text) and calls load,
 * which builds a single condition from that state, fills the dataset and refreshes the pager. Grid
 * edits go through the rules object, which works on the same dataset, and save checks those rows
 * before writing them. The constructor only builds and connects the widgets; rows appear after the
 * owner calls load or a tree node becomes current.
 */
#include "GoodsList.h"

#include "core/DMForm.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace masterdata {

// Captions are read from the options at each call, so the search field list, the grid headers and
// the condition agree only while the options stay the same. An empty second caption becomes "属性2".
QStringList attrCaptions()
{
    QStringList out;
    for (int i = 0; i < 3; ++i) {
        const QString caption = DM().Options.GoodsAttrCaption[i];
        out << (caption.isEmpty() ? QStringLiteral("属性%1").arg(i + 1) : caption);
    }
    return out;
}

// Collects the clauses and their bound values side by side, then joins the clauses with "and". The
// placeholders are positional, so every clause must add its values in the same order as its text.
// With category "01", enabledOnly on and no supplier or search text, the values are "01%" and "T".
BLL_1::Condition goodsListCondition(const db::Dialect &d, const QString &category, bool enabledOnly,
                                    const QString &searchField, const QString &searchText,
                                    const QStringList &captions, const QString &supplier)
{
    BLL_1::Condition out;
    QStringList parts;
    if (category == QLatin1String("??")) {
        parts << QStringLiteral("LB is null");
    } else if (category == QLatin1String("@@")) {
        // Goods filed directly under the root hold a literal "%" in LB, so this is an equality
        // test and not a pattern.
        parts << QStringLiteral("LB=?");
        out.params << QStringLiteral("%");
    } else if (category != QLatin1String("%") && !category.isEmpty()) {
        // Sub-categories are found by code prefix: "01" also matches "0102". The category is
        // escaped before the "%" is added, so that only the added one acts as a wildcard. Category
        // "%" or an empty one adds no clause and lists everything.
        parts << d.likeClause(QStringLiteral("LB"));
        out.params << db::Dialect::escapeLike(category) + QLatin1Char('%');
    }
    if (enabledOnly) {
        parts << QStringLiteral("QY_FLAG=?");
        out.params << QStringLiteral("T");
    }
    if (!supplier.isEmpty()) {
        parts << QStringLiteral("GHSBM=?");
        out.params << supplier;
    }
    const BLL_1::Condition search = BLL_1::GoodsSearchCondition(d, captions, searchField, searchText);
    if (!search.isEmpty()) {
        // The parentheses keep the search a single operand, so an "or" inside it could not widen
        // the category, enabled and supplier clauses.
        parts << QLatin1Char('(') + search.sql + QLatin1Char(')');
        out.params += search.params;
    }
    out.sql = parts.join(QStringLiteral(" and "));
    return out;
}

// The order here is the column order that goodsGridColumns passes on. The first three attribute
// captions come from attrCaptions; the fourth is read separately because its fallback is "ISBN"
// and not a numbered caption.
std::vector<GridField> goodsGridFields()
{
    const QStringList captions = attrCaptions();
    const QString fourth = DM().Options.GoodsAttrCaption[3].isEmpty() ? QStringLiteral("ISBN") : DM().Options.GoodsAttrCaption[3];
    return {{QStringLiteral("BM"), QStringLiteral("商品编码")}, {QStringLiteral("TM"), QStringLiteral("商品条码")},
            {QStringLiteral("MC"), QStringLiteral("商品名称")}, {QStringLiteral("SX01"), captions[0]},
            {QStringLiteral("SX02"), captions[1]},             {QStringLiteral("SX03"), captions[2]},
            {QStringLiteral("SX04"), fourth},                  {QStringLiteral("JLDW"), QStringLiteral("单位")},
            {QStringLiteral("PRICE"), QStringLiteral("定价")},   {QStringLiteral("ZK_JH"), QStringLiteral("进货价|折扣(%)")},
            {QStringLiteral("JHJ"), QStringLiteral("进货价|单价")}, {QStringLiteral("ZK_PF"), QStringLiteral("批发价|折扣(%)")},
            {QStringLiteral("PFJ"), QStringLiteral("批发价|单价")}, {QStringLiteral("ZK_LS"), QStringLiteral("零售价|折扣(%)")},
            {QStringLiteral("LSJ"), QStringLiteral("零售价|单价")}, {QStringLiteral("ZK_HY"), QStringLiteral("会员价|折扣(%)")},
            {QStringLiteral("HYJ"), QStringLiteral("会员价|单价")}, {QStringLiteral("ZP_FLAG"), QStringLiteral("赠品")},
            {QStringLiteral("DZ_FLAG"), QStringLiteral("打折")},    {QStringLiteral("JF_FLAG"), QStringLiteral("积分")},
            {QStringLiteral("HWBH"), QStringLiteral("货位编号")},   {QStringLiteral("JP"), QStringLiteral("简拼")},
            {QStringLiteral("LB"), QStringLiteral("类别")},         {QStringLiteral("QY_FLAG"), QStringLiteral("启用")}};
}

// The receiver is the context object of the connection, so the action is no longer called once the
// receiver is destroyed. Lambdas that capture the receiver depend on this.
QPushButton *addToolButton(QBoxLayout *bar, const QString &text, QObject *receiver, std::function<void()> action)
{
    auto *b = new QPushButton(text);
    b->setAccessibleName(QString(text).remove(QLatin1Char('&')));
    QObject::connect(b, &QPushButton::clicked, receiver, std::move(action));
    bar->addWidget(b);
    return b;
}

// The amount places come from the machine settings, the other two from the options. GoodsList
// takes the result once, in its constructor, so a later change of these settings does not reach a
// list that already exists.
PricePlaces pricePlacesFromOptions()
{
    PricePlaces p;
    p.price = DM().Options.PriceDecimals;
    p.discount = DM().Options.DiscountDecimals;
    p.amount = DM().Machine.AmountDecimals;
    return p;
}

std::vector<ui::DataGridColumn> goodsGridColumns()
{
    std::vector<ui::DataGridColumn> columns;
    for (const GridField &f : goodsGridFields()) {
        ui::DataGridColumn col;
        col.column.field = f.field;
        col.column.title = f.caption;
        // Column behaviour follows from the field name: a "_FLAG" suffix gives a tick column,
        // while PRICE, a "ZK_" prefix or a final "J" gives two decimals. JHJ and ZK_PF are
        // therefore numeric, JP and JLDW are not. A new field has to fit this naming or be handled
        // here.
        col.column.tick = f.field.endsWith(QLatin1String("_FLAG"));
        const bool number = f.field == QLatin1String("PRICE") || f.field.startsWith(QLatin1String("ZK_"))
                            || f.field.endsWith(QLatin1String("J"));
        if (number && f.field != QLatin1String("HWBH"))
            col.decimals = 2;
        columns.push_back(col);
    }
    return columns;
}

GoodsList::GoodsList(db::Connection &c, bool withUnclassified, QWidget *parent, std::vector<ui::DataGridColumn> columns)
    : QWidget(parent), m_c(c), m_withUnclassified(withUnclassified)
{
    // The dataset is created before the rules because they work on it by reference, and its member
    // is declared first so that it is also destroyed after them.
    m_goods = std::make_unique<db::Dataset>(c, QStringLiteral("BM_SP"), QStringList{QStringLiteral("BM")});
    m_rules = std::make_unique<GoodsRules>(c, *m_goods, pricePlacesFromOptions());

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_field = new QComboBox;
    m_field->setObjectName(QStringLiteral("ComboBox_Field"));
    BLL_1::FillGoodsSearchFields(m_field, attrCaptions());
    m_text = new QLineEdit;
    m_text->setObjectName(QStringLiteral("Edit_Filter"));
    m_text->setAccessibleName(QStringLiteral("过滤(F1)："));
    m_grid = new ui::DataGrid;
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    if (columns.empty())
        columns = goodsGridColumns();
    m_goods->setColumns(QStringList{});
    m_grid->setDataset(*m_goods, columns);
    // Typed values go to the rules instead of straight into the dataset, so that one edit can also
    // update the linked fields of the row.
    m_grid->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &typed) {
        return m_rules->typeValue(window(), row, field, typed);
    };
    // The attribute and unit cells pick from their code tables.
    m_cells = new ui::CellEditors(m_grid);
    // A limit of 0 means none; setUnitMaxBytes later sets the unit cell up again with a real one.
    for (const char *field : {"SX01", "SX02", "SX03", "JLDW"})
        setPickCell(QLatin1String(field), 0);

    m_first = new QPushButton(QStringLiteral("首页"));
    m_prior = new QPushButton(QStringLiteral("上页"));
    m_next = new QPushButton(QStringLiteral("下页"));
    m_last = new QPushButton(QStringLiteral("尾页"));
    m_size = new QLineEdit(QStringLiteral("0"));
    m_size->setObjectName(QStringLiteral("Edit_PageSize"));
    m_size->setToolTip(QStringLiteral("值为[0]时不分页"));
    m_size->setAccessibleName(QStringLiteral("每页显示行数："));
    m_pager = new QLabel;
    m_pager->setObjectName(QStringLiteral("Label_Page"));

    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("过滤(F1)：")));
    filter->addWidget(m_field);
    filter->addWidget(m_text, 1);
    auto *pagerBar = new QHBoxLayout;
    pagerBar->addWidget(new QLabel(QStringLiteral("每页显示行数：")));
    pagerBar->addWidget(m_size);
    for (QPushButton *b : {m_first, m_prior, m_next, m_last})
        pagerBar->addWidget(b);
    pagerBar->addWidget(m_pager, 1);
    auto *right = new QWidget;
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addLayout(filter);
    rl->addWidget(m_grid, 1);
    rl->addLayout(pagerBar);
    auto *split = new QSplitter;
    split->addWidget(m_tree);
    split->addWidget(right);
    split->setStretchFactor(1, 4);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { nodeSelected(); });
    // Categories are expanded on demand: a click on a node without children asks for its
    // sub-categories. The root and the special nodes are not category codes, so they are left out.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const QString datum = BLL_1::nodeDatum(item);
        if (item->childCount() == 0 && datum != QLatin1String("%") && !datum.startsWith(QLatin1String("??"))
            && datum != QLatin1String("@@"))
            BLL_1::ExpandCategory(m_c, true, m_tree, datum, {}, QStringLiteral("BM_SPLB"), true);
    });
    connect(m_first, &QPushButton::clicked, this, [this] { load(1); });
    connect(m_prior, &QPushButton::clicked, this, [this] { load(m_page - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { load(m_page + 1); });
    connect(m_last, &QPushButton::clicked, this, [this] { load(m_pages); });
    // Text that is not a number converts to 0 and turns paging off. A new size changes what each
    // page holds, so the list restarts at page 1.
    connect(m_size, &QLineEdit::editingFinished, this, [this] { setPageSize(m_size->text().toInt()); load(1); });
    // Clearing a non-empty text fires textChanged, so an unpaged list reloads at once; a paged one
    // waits for Enter.
    connect(m_field, &QComboBox::currentIndexChanged, this, [this] { m_text->clear(); });
    // Without paging the list follows each change of the text. With paging it reloads only on
    // Enter, handled below; the two conditions exclude each other, so one action does not load
    // twice.
    connect(m_text, &QLineEdit::textChanged, this, [this] {
        if (m_pageSize == 0)
            load(1);
    });
    connect(m_text, &QLineEdit::returnPressed, this, [this] {
        if (m_pageSize > 0)
            load(1);
    });
    // A Qt view gets a new selection model along with a new model, so this connection has to come
    // after setDataset. When no row is current, the rules receive -1.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { m_rules->rememberRow(current.row()); });
}

// Defined here because the header only forward-declares db::Dataset, and unique_ptr needs the
// complete type to delete it.
GoodsList::~GoodsList() = default;

void GoodsList::refillTree()
{
    BLL_1::FillCategoryTree(m_c, m_tree, QStringLiteral("%"), QStringLiteral("商品类别"), {}, QStringLiteral("BM_SPLB"),
                            m_withUnclassified, true, QStringLiteral("*"));
}

// The limit has to reach both ways of entering a unit: the rules for typed text and the cell
// button for a picked one.
void GoodsList::setUnitMaxBytes(int bytes)
{
    m_rules->setUnitMaxBytes(bytes);
    setPickCell(QStringLiteral("JLDW"), bytes);
}

void GoodsList::setPickCell(const QString &field, int maxBytes)
{
    // The field is captured by value because the button outlives this call, and callers pass
    // temporaries.
    m_cells->setButton(field, [this, field](int row) { m_rules->pickCodeName(window(), row, field); },
                       {.maxBytes = maxBytes});
}

void GoodsList::setCategory(const QString &category)
{
    m_category = category;
}

// Negative sizes become 0, meaning unpaged. The edit box is rewritten to show the size in force,
// but nothing is reloaded; the caller does that.
void GoodsList::setPageSize(int size)
{
    m_pageSize = qMax(0, size);
    m_size->setText(QString::number(m_pageSize));
}

void GoodsList::nodeSelected()
{
    // There may be no current item, for instance while the tree is empty. The two command nodes
    // checked below are not categories, so selecting them keeps the present category and rows.
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    const QString datum = BLL_1::nodeDatum(item);
    if (datum == QLatin1String("AddNewCode") || datum == QLatin1String("RefreshTreeView"))
        return;
    m_category = datum;
    load(1);
}

// All reloads pass through here, so this is the one place that asks about unsaved rows. If
// beforeReload answers false, rows, page and pager stay as they are; if it is not set, the reload
// goes ahead.
void GoodsList::load(int page)
{
    if (m_goods->hasChanges() && beforeReload && !beforeReload())
        return;
    // The page is limited by the page count of the previous load: with 5 pages, 6 becomes 5 and 0
    // becomes 1. Before the first load the count is 0, and the inner qMax keeps the upper bound at
    // 1.
    m_page = qBound(1, page, qMax(1, m_pages));
    if (page == 1)
        m_page = 1;
    const BLL_1::Condition cond = goodsListCondition(m_c.dialect(), m_category, m_enabledOnly, m_field->currentText(),
                                                     m_text->text(), attrCaptions(), m_supplier);
    // A page source replaces only the reading. It receives the same condition and reports the
    // record and page counts through its reference parameters.
    if (m_source)
        m_source(*m_goods, cond, m_records, m_pages, m_page, m_pageSize);
    else
        BLL_1::OpenPage(m_c, *m_goods, QStringLiteral("BM_SP"), QStringLiteral("BM"), m_records, m_pages, m_page, m_pageSize, cond);
    // Unpaged, all rows are in the dataset, so the counts come from it and replace whatever the
    // reader reported.
    if (m_pageSize == 0) {
        m_records = m_goods->rowCount();
        m_pages = 1;
    }
    BLL_1::ShowPager(m_first, m_prior, m_next, m_last, m_records, m_pages, m_page, m_pageSize, m_pager);
    if (m_goods->rowCount() > 0)
        setCurrentRow(0);
}

// Stops at the first obstacle: missing right, failing row, then failed write. It returns true only
// after the write went through, so a caller can use the result to decide whether to go on. The
// rows are not reloaded.
bool GoodsList::save()
{
    if (DM().LacksRight(window(), QStringLiteral("SPTZ")))
        return false;
    const GoodsRules::RowProblem problem = GoodsRules::checkRows(*m_goods);
    if (problem.row >= 0) {
        setCurrentRow(problem.row);
        ui::showWarning(window(), problem.message);
        return false;
    }
    try {
        m_rules->save();
    } catch (const db::ApplyError &e) {
        // The reported row may be negative or beyond the rows present, so it is checked before the
        // grid moves there.
        if (e.row() >= 0 && e.row() < m_goods->rowCount())
            setCurrentRow(e.row());
        ui::showFailure(window(), QStringLiteral("保存"), e.message());
        return false;
    } catch (const std::exception &e) {
        ui::showFailure(window(), QStringLiteral("保存"), QString::fromUtf8(e.what()));
        return false;
    }
    ui::showInfo(window(), QStringLiteral("保存成功！"));
    return true;
}

int GoodsList::currentRow() const
{
    return m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
}

// Moving to another row also fires the connection made in the constructor, so the rules remember
// the new row.
void GoodsList::setCurrentRow(int row)
{
    m_grid->setCurrentIndex(m_grid->model()->index(row, 1));
}

bool GoodsList::insertRow()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    const QString caption = item ? item->text(0) : QStringLiteral("商品类别");
    // The refusal is settled before a row is appended, so a refused insert leaves the dataset
    // untouched. For "%" the fixed root caption is used, whichever node is current.
    const QString refusal = GoodsRules::insertRefusal(m_category, m_category == QLatin1String("%") ? QStringLiteral("商品类别") : caption,
                                                      item && item->childCount() > 0);
    if (!refusal.isEmpty()) {
        ui::showWarning(window(), refusal);
        return false;
    }
    const int row = m_goods->appendRow();
    // The new row is filled before it becomes current, so that it already has its defaults and
    // category when the selection reaches it.
    m_rules->fillNewRow(row, m_category);
    setCurrentRow(row);
    return true;
}

bool GoodsList::deleteRow()
{
    const int row = currentRow();
    if (row < 0)
        return false;
    const QString code = m_goods->value(row, QStringLiteral("BM")).toString();
    // A row without a code cannot be referred to by other records, so the check is skipped and the
    // row is simply removed.
    if (!code.isEmpty() && BLL_1::CheckGoodsInUse(m_c, code, window()))
        return false;
    m_goods->removeRow(row);
    return true;
}


} // namespace masterdata

/*
 * Holds three modal goods pickers and hooks them to core's entry points. Two of them share
 * GoodsPickerDialog, which keeps the ticked codes in m_chosen and writes them to the caller's
 * string list when the user chooses. Their constructors read the parameters out of that same list,
 * clear it, set up a GoodsList with its columns and page source, and call build last. The third
 * picker shows a dataset that the caller has already filled and reports one row, to which the
 * dataset is then cut down.
 */
#include "ChoiceSPForm.h"

#include "GoodsList.h"
#include "GridColumns.h"
#include "core/DMForm.h"
#include "core/StockServices.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace masterdata {

namespace {

// Passed as the first parameter in place of a supplier, this switches TFormChoiceSP to listing the
// highest code of a category.
const QString kAddNew = QStringLiteral("@@AddNewCode@@");

// The stored page size; ForcePaging caps it at the pickers' size.
int pickerPageSize(const QString &section)
{
    // A size of 0 means no paging, so under ForcePaging it counts as above the cap. With a cap of
    // 50, stored sizes 0 and 200 both become 50, while 20 stays 20. Without an ini file the stored
    // size is taken as 0.
    int size = DM().DefaultIni ? DM().DefaultIni->readInteger(section, QStringLiteral("PageSize"), 0) : 0;
    const int forced = DM().Options.forcedPageSize(2);
    if (DM().Options.ForcePaging && forced > 0 && (size == 0 || size > forced))
        size = forced;
    return size;
}

// Up and Down typed in the search box move the grid's current row.
class ArrowsToGrid : public QObject {
public:
    // The list is the parent, so Qt deletes the filter along with it and m_list does not outlive
    // its target.
    ArrowsToGrid(GoodsList *list) : QObject(list), m_list(list) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down)
            return false;
        // With no current row the index is -1, so Down goes to row 0. At either end the row stays
        // where it is.
        const int row = m_list->currentRow() + (key == Qt::Key_Down ? 1 : -1);
        if (row >= 0 && row < m_list->goods().rowCount())
            m_list->setCurrentRow(row);
        // The key is swallowed even when the row did not move, so the search box does not act on
        // it.
        return true;
    }

private:
    GoodsList *m_list;
};

void showHotKeys(QWidget *parent)
{
    ui::dialogs().message(parent, {QStringLiteral("[F1过滤][F2明细][F3商品类别]"), QStringLiteral("[热键]提示："),
                                   ui::Icon::Information});
}

} // namespace

// m_out is a reference to the caller's list, which must outlive the dialog. choose is the one
// place that puts results into it.
GoodsPickerDialog::GoodsPickerDialog(QStringList &parameters, const QString &name, QWidget *parent)
    : QDialog(parent), m_out(parameters)
{
    setObjectName(name);
    setWindowTitle(QStringLiteral("<<商品资料>>选择"));
}

void GoodsPickerDialog::addTickColumn(std::vector<ui::DataGridColumn> &columns, const QStringList *chosen)
{
    // A check box per row, ticked by the dialog's click rather than the grid.
    ui::DataGridColumn tick = textColumn("BM", "选择", true);
    tick.column.tick = true;
    // The tick is looked up in the chosen codes and not stored in the dataset, so it survives a
    // change of page. The pointer must stay valid as long as the grid does; callers pass their own
    // m_chosen.
    tick.column.ticked = [chosen](const QVariant &code) { return chosen->contains(code.toString()); };
    tick.tag = 1;
    // The tick column must be column 0: build, its click handler and the column setup buttons
    // address it by that index.
    columns.insert(columns.begin(), tick);
}

// Derived constructors call this after setting m_single, which decides here whether the tick
// column is shown and the select-all buttons work. It also fills the tree and selects its first
// node, so the page source has to be in place by then.
void GoodsPickerDialog::build(GoodsList *list, int pageSize, QWidget *tools)
{
    m_list = list;
    m_list->setPageSize(pageSize);
    m_all = new QPushButton(QStringLiteral("全选(&C)"));
    m_none = new QPushButton(QStringLiteral("全撤(&R)"));
    m_all->setEnabled(!m_single);
    m_none->setEnabled(!m_single);
    connect(m_all, &QPushButton::clicked, this, [this] { tickAll(); });
    connect(m_none, &QPushButton::clicked, this, [this] { untickAll(); });
    auto *filterBar = new QHBoxLayout;
    filterBar->addStretch();
    filterBar->addWidget(m_all);
    filterBar->addWidget(m_none);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tools);
    layout->addLayout(filterBar);
    layout->addWidget(m_list, 1);

    ui::DataGrid *grid = m_list->grid();
    grid->setColumnShown(0, !m_single);
    // A view row is turned into a dataset row before toggle reads the code by it.
    connect(grid, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) {
        if (i.column() == 0)
            toggle(m_list->grid()->datasetRow(i.row()));
    });
    m_list->searchText()->installEventFilter(new ArrowsToGrid(m_list));
    m_list->searchText()->setProperty("tag", 8);
    // Enter chooses only when the list is not paged and the box has text; with paging on it does
    // not close the dialog from here.
    connect(m_list->searchText(), &QLineEdit::returnPressed, this, [this] {
        if (m_list->pageSize() == 0 && !m_list->searchText()->text().isEmpty())
            choose();
    });

    // Drill-downs of other subsystems, through core's entry points.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu acts on the current row, and its code and name are read before the menu opens.
    // Closing the menu without a pick returns null, which matches none of the branches. Purchase
    // records are opened only if the user's rights do not hide costs.
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const int row = m_list->currentRow();
        if (row < 0)
            return;
        const QString code = m_list->goods().value(row, QStringLiteral("BM")).toString();
        const QString name = m_list->goods().value(row, QStringLiteral("MC")).toString();
        if (code.isEmpty())
            return;
        QMenu menu(this);
        QAction *purchases = menu.addAction(QStringLiteral("采购记录(&J)"));
        QAction *sales = menu.addAction(QStringLiteral("销售记录(&X)"));
        QAction *stock = menu.addAction(QStringLiteral("库存分布(&F)"));
        QAction *picked = menu.exec(m_list->grid()->viewport()->mapToGlobal(at));
        if (picked == purchases && !DM().Rights.HideCost)
            core::entryPoints().showPurchaseRecords(this, QStringLiteral("%"), QStringLiteral("全部"), code, name);
        else if (picked == sales)
            core::entryPoints().showSalesRecords(this, QStringLiteral("%"), QStringLiteral("全部"), code, name);
        else if (picked == stock)
            showStockDistribution();
    });
    // With a closed connection the tree stays empty, and the next test then keeps a missing first
    // node from being selected.
    if (DM().MainConnection.isOpen())
        m_list->refillTree();
    if (m_list->tree()->topLevelItemCount() > 0)
        m_list->tree()->setCurrentItem(m_list->tree()->topLevelItem(0));
    resize(1000, 640);
    setWindowState(windowState() | Qt::WindowMaximized);
}

void GoodsPickerDialog::showStockDistribution()
{
    const int row = m_list->currentRow();
    const QString code = row >= 0 ? m_list->goods().value(row, QStringLiteral("BM")).toString() : QString();
    if (!code.isEmpty())
        core::stockServices().showStockDistribution(this, code);
}

// Flips one code in m_chosen. Single mode ignores clicks, as the current row alone decides there.
void GoodsPickerDialog::toggle(int row)
{
    if (m_single || row < 0 || row >= m_list->goods().rowCount())
        return;
    const QString code = m_list->goods().value(row, QStringLiteral("BM")).toString();
    // removeOne tells whether the code was there, so one call both tests and unticks.
    if (!m_chosen.removeOne(code))
        m_chosen << code;
    // The dataset did not change, so the grid has to be told to repaint its ticks.
    m_list->grid()->viewport()->update();
}

// Adds the loaded rows to what is already chosen, so ticks from other pages are kept. With "A"
// chosen and rows "B", "A" and an empty code, the result is "A", "B".
void GoodsPickerDialog::tickAll()
{
    if (m_single)
        return;
    for (int row = 0; row < m_list->goods().rowCount(); ++row) {
        const QString code = m_list->goods().value(row, QStringLiteral("BM")).toString();
        if (!code.isEmpty() && !m_chosen.contains(code))
            m_chosen << code;
    }
    m_list->setCurrentRow(0);
    m_list->grid()->viewport()->update();
}

// Takes away the codes of the loaded rows alone; codes ticked on other pages remain chosen.
void GoodsPickerDialog::untickAll()
{
    if (m_single)
        return;
    for (int row = 0; row < m_list->goods().rowCount(); ++row)
        m_chosen.removeAll(m_list->goods().value(row, QStringLiteral("BM")).toString());
    m_list->setCurrentRow(0);
    m_list->grid()->viewport()->update();
}

// Ticked codes go before the current row, which counts only when nothing is ticked. Returns false
// with the dialog still open and the caller's list untouched when there is no code to hand over.
bool GoodsPickerDialog::choose()
{
    const int row = m_list->currentRow();
    if (m_chosen.isEmpty() && row >= 0) {
        const QString code = m_list->goods().value(row, QStringLiteral("BM")).toString();
        if (!code.isEmpty())
            m_chosen << code;
    }
    if (m_chosen.isEmpty())
        return false;
    // Codes are handed over in the order they were ticked. Single mode passes on the first one at
    // most.
    m_out = m_single ? m_chosen.mid(0, 1) : m_chosen;
    accept();
    return true;
}

void GoodsPickerDialog::keyPressEvent(QKeyEvent *e)
{
    // Keys arrive here only if the focused widget did not use them, so a plus typed in the search
    // box is text and does not choose.
    switch (e->key()) {
    case Qt::Key_F1:
        m_list->searchText()->setFocus();
        return;
    case Qt::Key_F2:
        m_list->grid()->setFocus();
        return;
    case Qt::Key_F3:
        m_list->tree()->setFocus();
        return;
    case Qt::Key_Plus:
        choose();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

void GoodsPickerDialog::closeEvent(QCloseEvent *e)
{
    // Stored under the dialog's object name, the same section from which pickerPageSize reads it
    // next time.
    if (DM().DefaultIni)
        DM().DefaultIni->writeInteger(objectName(), QStringLiteral("PageSize"), m_list->pageSize());
    QDialog::closeEvent(e);
}

// ------------------------------------------------------------ TFormChoiceSP

TFormChoiceSP::TFormChoiceSP(QStringList &parameters, QWidget *parent)
    : GoodsPickerDialog(parameters, QStringLiteral("FormChoiceSP"), parent)
{
    // The first parameter is a supplier or the add marker, and "0" as the second asks for a single
    // choice. Both must be read before the clear below. As m_out refers to the same list, a
    // cancelled dialog leaves the caller with an empty one.
    const QString first = parameters.value(0);
    const bool addNew = first == kAddNew;
    m_single = parameters.value(1) == QLatin1String("0");
    parameters.clear();

    std::vector<ui::DataGridColumn> columns = goodsGridColumns();
    addTickColumn(columns, &m_chosen);
    auto *list = new GoodsList(DM().MainConnection, false, this, std::move(columns));
    // The supplier limits the list only under its option, and the add marker must not be taken for
    // a supplier code.
    if (DM().Options.LimitGoodsBySupplier && !first.isEmpty() && !addNew)
        list->setSupplier(first);
    if (addNew) {
        // The highest code of the category: the new row follows it.
        list->setPageSource([](db::Dataset &goods, const BLL_1::Condition &cond, int &records, int &pages, int, int) {
            // Page number and size are ignored, because the query returns one row at most.
            // Descending order puts the highest code first: of "0101" and "0102" only "0102" is
            // loaded.
            db::Connection &c = DM().MainConnection;
            goods.load(c.dialect().limit(QStringLiteral("select * from BM_SP") + BLL_1::MakeWhere(cond.sql)
                                             + QStringLiteral(" order by BM desc"),
                                         1),
                       cond.params);
            // The count is 0 when no goods match and 1 otherwise, while the page count stays 1.
            records = goods.rowCount();
            pages = 1;
        });
    }
    // Answering Yes returns the result of save, so a failed save is reported to the list as false.
    // Answering No drops the edits and lets the reload go on.
    list->beforeReload = [this] {
        if (ui::askYesNo(this, QStringLiteral("数据没有保存，现在保存吗？"), true))
            return save();
        m_list->goods().cancelChanges();
        return true;
    };

    auto *tools = new QWidget;
    auto *bar = new QHBoxLayout(tools);
    bar->setContentsMargins(0, 0, 0, 0);
    addToolButton(bar, QStringLiteral("保存[&S]"), this, [this] { save(); });
    addToolButton(bar, QStringLiteral("选中[&O]"), this, [this] { choose(); });
    addToolButton(bar, QStringLiteral("简拼[&J]"), this, [this] {
        BLL_1::RebuildPinyin(DM().MainConnection, QStringLiteral("MC"), QStringLiteral("JP"), m_list->goods(), this);
    });
    // Column 0 is set again after the setup dialog, so the tick column follows m_single whatever
    // was chosen there.
    addToolButton(bar, QStringLiteral("表栏[&B]"), this, [this] {
        DM().ShowGridSetup(*m_list->grid(), objectName());
        m_list->grid()->setColumnShown(0, !m_single);
    });
    addToolButton(bar, QStringLiteral("热键[&H]"), this,
                  [this] { showHotKeys(this); });
    addToolButton(bar, QStringLiteral("新增"), this, [this] { m_list->insertRow(); });
    addToolButton(bar, QStringLiteral("删除"), this, [this] { m_list->deleteRow(); });
    addToolButton(bar, QStringLiteral("退出[&E]"), this, [this] { close(); });
    bar->addStretch();
    auto *doubleClick = new QCheckBox(QStringLiteral("双击选中"));
    doubleClick->setChecked(true);
    bar->addWidget(doubleClick);
    // The check box is read at each double-click, so clearing it lets the user double-click in the
    // grid without closing the dialog.
    connect(list->grid(), &QAbstractItemView::doubleClicked, this, [this, doubleClick] {
        if (doubleClick->isChecked())
            choose();
    });
    // The stored layout is applied before build, which then has the last word on whether the tick
    // column shows.
    DM().ApplyGridLayout(*list->grid(), objectName());
    // Add mode is not paged. A page size of 0 also lets Enter in the search box choose the row.
    build(list, addNew ? 0 : pickerPageSize(objectName()), tools);
}

bool TFormChoiceSP::save()
{
    return m_list->save();
}

// --------------------------------------------------------- TFormChoiceSP_KC

void openStockPage(db::Connection &c, db::Dataset &goods, const StockSource &source, const BLL_1::Condition &condition,
                   int &recordCount, int &pageCount, int page, int pageSize)
{
    // The left join keeps goods without a stock row, with SL null; the inner join drops them.
    // Without negative stock, only rows above 0 enter the sum: stock rows of 5 and -2 add up to 5,
    // but to 3 when negatives are allowed. For kind "XDD" goods without stock are listed even if
    // negatives are not allowed.
    const bool everyGoods = source.allowNegative || source.kind == QLatin1String("XDD");
    const QString table = QStringLiteral("BM_SP S %1 (select SPBM,sum(KCSL) as SL from KC_KCDTB where BMBM=?%2 "
                                         "group by SPBM) K on S.BM=K.SPBM")
                              .arg(everyGoods ? QStringLiteral("left join") : QStringLiteral("inner join"),
                                   source.allowNegative ? QString() : QStringLiteral(" and KCSL>0"));
    // The department's value comes first: it stands in the join, before the condition.
    BLL_1::Condition cond = condition;
    cond.params.prepend(source.dept);
    // "1=1" is true for all rows, so an empty condition filters nothing while its params still
    // carry the department.
    if (cond.isEmpty())
        cond.sql = QStringLiteral("1=1");
    BLL_1::OpenPage(c, goods, table, QStringLiteral("S.BM"), recordCount, pageCount, page, pageSize, cond,
                    QStringLiteral("S.*,K.SL"));
}

TFormChoiceSP_KC::TFormChoiceSP_KC(QStringList &parameters, QWidget *parent)
    : GoodsPickerDialog(parameters, QStringLiteral("FormChoiceSP_KC"), parent)
{
    // The parameters are department, price column, kind and "0" for a single choice, read before
    // the clear. Price and kind are trimmed and put in upper case because they are compared with
    // upper-case names below.
    m_source.dept = parameters.value(0);
    m_price = parameters.value(1).trimmed().toUpper();
    // The grid has no CBJJ column, so without this the loop further down would hide all three
    // selling prices.
    if (m_price == QLatin1String("CBJJ"))
        m_price = QStringLiteral("LSJ");
    m_source.kind = parameters.value(2).trimmed().toUpper();
    m_source.allowNegative = DM().Options.AllowNegativeStock;
    m_single = parameters.value(3) == QLatin1String("0");
    parameters.clear();

    const QStringList captions = attrCaptions();
    // Flags are shown for information here: the column is read-only and the title colour is reset
    // to an unset one.
    const auto shownTick = [](const char *field, const char *title) {
        ui::DataGridColumn c = tickColumn(QLatin1String(field), QString::fromUtf8(title));
        c.column.readOnly = true;
        c.titleColor = QColor();
        return c;
    };
    // The attribute titles are taken by index, so attrCaptions must give at least three. SL is not
    // a column of BM_SP; it comes from the join in openStockPage.
    std::vector<ui::DataGridColumn> columns{
        textColumn("BM", "商品编码", true),     textColumn("TM", "商品条码", true),
        textColumn("MC", "商品名称", true),     textColumn("SX01", captions[0], true),
        textColumn("SX02", captions[1], true), textColumn("SX03", captions[2], true),
        textColumn("SX04", "ISBN", true),       textColumn("JLDW", "单位", true),
        numberColumn("SL", "数量", 2, true),    numberColumn("PRICE", "定价", 2, true),
        numberColumn("PFJ", "批发价", 2, true), numberColumn("LSJ", "零售价", 2, true),
        numberColumn("HYJ", "会员价", 2, true), shownTick("ZP_FLAG", "赠品"),
        shownTick("DZ_FLAG", "打折"),           shownTick("JF_FLAG", "积分"),
        hiddenColumn("HWBH", "货位编号"),       textColumn("JP", "简拼", true)};
    addTickColumn(columns, &m_chosen);
    auto *list = new GoodsList(DM().MainConnection, false, this, std::move(columns));
    // The source is read from m_source at each page load, so the department, kind and
    // negative-stock choice fixed above apply to all pages.
    list->setPageSource([this](db::Dataset &goods, const BLL_1::Condition &cond, int &records, int &pages, int page,
                               int pageSize) {
        openStockPage(DM().MainConnection, goods, m_source, cond, records, pages, page, pageSize);
    });

    auto *tools = new QWidget;
    auto *bar = new QHBoxLayout(tools);
    bar->setContentsMargins(0, 0, 0, 0);
    addToolButton(bar, QStringLiteral("选中[&O]"), this, [this] { choose(); });
    addToolButton(bar, QStringLiteral("表栏[&B]"), this, [this] {
        DM().ShowGridSetup(*m_list->grid(), objectName());
        m_list->grid()->setColumnShown(0, !m_single);
    });
    addToolButton(bar, QStringLiteral("热键[&H]"), this,
                  [this] { showHotKeys(this); });
    addToolButton(bar, QStringLiteral("退出[&E]"), this, [this] { close(); });
    bar->addStretch();
    connect(list->grid(), &QAbstractItemView::doubleClicked, this, [this] { choose(); });

    DM().ApplyGridLayout(*list->grid(), objectName());
    // Stock only under its right at the counter; only the caller's price column.
    ui::DataGrid *grid = list->grid();
    // The quantity is hidden only for kind "XSD" and a login without the POS_SEE_KCSL right; other
    // kinds show it regardless. This runs after the stored layout, so a saved layout cannot bring
    // the column back at opening.
    const bool hideStock = m_source.kind == QLatin1String("XSD")
                           && !DM().Rights.hasOther(DM().Login.LoginName, QStringLiteral("POS_SEE_KCSL"));
    if (hideStock)
        grid->setColumnShown(grid->columnOfField(QStringLiteral("SL")), false);
    // At most one of the three stays visible: "HYJ" hides PFJ and LSJ. A name outside the three
    // hides them all, while PRICE is not touched.
    for (const char *price : {"PFJ", "LSJ", "HYJ"})
        if (m_price != QLatin1String(price))
            grid->setColumnShown(grid->columnOfField(QLatin1String(price)), false);
    build(list, pickerPageSize(objectName()), tools);
}

// -------------------------------------------------------------- TFormShowSP

TFormShowSP::TFormShowSP(db::Dataset &goods, const QString &priceColumns, QWidget *parent)
    : QDialog(parent), m_goods(goods)
{
    setObjectName(QStringLiteral("TFormShowSP"));
    setWindowTitle(QStringLiteral("<<商品资料>>选择"));
    std::vector<ui::DataGridColumn> columns = goodsGridColumns();
    // The dataset belongs to the caller, and this dialog is for picking a row, not for editing.
    for (auto &c : columns)
        c.column.readOnly = true;
    m_grid = new ui::DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setDataset(goods, std::move(columns));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DM().ShowPriceColumns(*m_grid, priceColumns);
    auto *ok = new QPushButton(QStringLiteral("选中(&O)"), this);
    ok->setAccessibleName(QStringLiteral("选中(O)"));
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("双击.回车或+ =>选中  Esc=>退出"), this), 1);
    bar->addWidget(ok);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bar);
    // Starting on the first row lets Enter choose at once. With no rows there is no current index,
    // and choose does nothing.
    if (goods.rowCount() > 0)
        m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
    connect(ok, &QPushButton::clicked, this, [this] { choose(); });
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { choose(); });
    resize(900, 400);
}

void TFormShowSP::choose()
{
    const QModelIndex i = m_grid->currentIndex();
    if (!i.isValid())
        return;
    // The dataset's row is kept rather than the view's, because the caller applies it to the
    // dataset.
    m_row = m_grid->datasetRow(i.row());
    accept();
}

void TFormShowSP::keyPressEvent(QKeyEvent *e)
{
    // Handled ahead of QDialog, which would use Enter to press its default button. Escape falls
    // through to QDialog and rejects the dialog.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Plus) {
        choose();
        return;
    }
    QDialog::keyPressEvent(e);
}

void installGoodsPickers()
{
    core::EntryPoints &e = core::entryPoints();
    // The outcome says only whether something was chosen; the codes travel back in the parameter
    // list itself.
    e.chooseGoods.install([](QStringList &parameters) {
        TFormChoiceSP picker(parameters);
        return ui::dialogs().runModal(picker) == QDialog::Accepted ? core::Outcome::Ok : core::Outcome::Cancelled;
    });
    e.chooseStockGoods.install([](QStringList &parameters) {
        TFormChoiceSP_KC picker(parameters);
        return ui::dialogs().runModal(picker) == QDialog::Accepted ? core::Outcome::Ok : core::Outcome::Cancelled;
    });
    e.showGoodsMatches.install([](db::Dataset &goods, const QString &priceColumns) {
        int row = -1;
        {
            // The inner block destroys the picker, and with it the grid bound to the dataset,
            // before keepOnly changes the rows.
            TFormShowSP picker(goods, priceColumns);
            if (ui::dialogs().runModal(picker) == QDialog::Accepted)
                row = picker.chosenRow();
        }
        // On cancel the row is still -1 and the caller's dataset keeps all its rows.
        if (row < 0)
            return core::Outcome::Cancelled;
        goods.keepOnly(row);
        return core::Outcome::Ok;
    });
}

} // namespace masterdata

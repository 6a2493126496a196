/*
 * Two windows handle gift promotions. The first edits the schemes in BM_ZPCX: a grid holds the
 * rows, and editors keyed by column name show and change the current one, with showCurrent
 * carrying values from row to editors and editorDone carrying them back. The second assigns goods
 * to a scheme by writing its code into BM_SP.ZPCX; one tab lists the goods in the scheme and the
 * other those outside it. There, a change of scheme, tab or category leads to listGoods, which
 * queries again and then applies the text filter. The registration at the end makes the second
 * window available by its code.
 */
#include "ZpcxForms.h"

#include "GoodsList.h"
#include "GridColumns.h"
#include "SPSplitForm.h"
#include "Windows.h"
#include "core/BLL_1.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace masterdata {

namespace {

// The gift goods: enabled goods by code or initials; picked by code alone.
const LineGoods kGift{QStringLiteral("select * from BM_SP where (BM=? or %1) and QY_FLAG='T' order by LB,BM"),
                      QStringLiteral("select * from BM_SP where BM=? and QY_FLAG='T'"), "ZPBM", "ZPMC", "ZPSL"};

// The columns that describe the gift, emptied together when it is removed. SX04 has no editor on
// the page but is cleared as well, so nothing of the former goods stays in the row.
const char *const kGiftColumns[] = {"ZPBM", "ZPMC", "SX01", "SX02", "SX03", "SX04", "JLDW", "ZPSL"};

QString tabCaption(const QString &name)
{
    return QStringLiteral("促销方案定义(") + name + QStringLiteral(")");
}

} // namespace

// Builds the grid and both editor pages first, then loads the enabled schemes. The signals are
// connected after the load, so the first display needs the explicit showCurrent at the end.
TFormZL_ZPCX::TFormZL_ZPCX(QWidget *parent) : MasterWindow(QStringLiteral("赠品促销方案"), false, parent)
{
    setObjectName(QStringLiteral("TFormZL_ZPCX"));
    addStandardTools(true, true);
    addTool(QStringLiteral("简拼[&J]"), [this] { rebuildPinyin(); });
    addExitTool();
    // Both 促销类型 columns read LX with the values swapped: 0 is 单品 and 1 is 组合, so they show a
    // single choice.
    std::vector<ui::DataGridColumn> columns{textColumn("BM", "方案|编码"), textColumn("MC", "方案|名称"),
                                            tickColumn("LX", "促销类型|单品", QStringLiteral("0"), QStringLiteral("1")),
                                            tickColumn("LX", "促销类型|组合", QStringLiteral("1"), QStringLiteral("0")),
                                            textColumn("QSSJ", "起始日期"), textColumn("JZSJ", "截止日期"),
                                            textColumn("JP", "简拼"), tickColumn("QY_FLAG", "启用")};
    // Indexes 4 and 5 are QSSJ and JZSJ. They count positions in the list above, so a column
    // inserted before them shifts both.
    columns[4].date = columns[5].date = true;
    setUpRows(QStringLiteral("BM_ZPCX"), {QStringLiteral("BM")}, std::move(columns));
    grid()->setFrozenColumns(2);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    auto *single = new QWidget;
    single->setObjectName(QStringLiteral("TabSheet1"));
    auto *sl = new QHBoxLayout(single);
    auto *trigger = new QGroupBox(QStringLiteral("触发条件"));
    auto *tg = new QGridLayout(trigger);
    // The last argument of addEditor is the column of BM_ZPCX, which is also the key under which
    // the editor is found later.
    addEditor(trigger, tg, 0, 0, "数量满：", "MZSL");
    addEditor(trigger, tg, 1, 0, "或金额满：", "MZJE");
    tg->addWidget(new QLabel(QStringLiteral("元")), 1, 2);
    auto *same = new QGroupBox(QStringLiteral("赠送本品数量或金额"));
    auto *sg = new QGridLayout(same);
    addEditor(same, sg, 0, 0, "1.数量：", "ZSSL");
    addEditor(same, sg, 1, 0, "2.金额：", "ZSJE");
    sg->addWidget(new QLabel(QStringLiteral("元")), 1, 2);
    auto *other = new QGroupBox(QStringLiteral("赠其它商品(非本品)"));
    auto *og = new QGridLayout(other);
    addEditor(other, og, 0, 0, "商品编码：", "ZPBM");
    auto *pick = new QToolButton(other);
    pick->setObjectName(QStringLiteral("btZPBM"));
    pick->setText(QStringLiteral("..."));
    og->addWidget(pick, 0, 2);
    connect(pick, &QToolButton::clicked, this, [this] { pickGiftGoods(); });
    // The name, attributes and unit are read-only because they come with the chosen goods; only
    // the code and the quantity are entered.
    addEditor(other, og, 1, 0, "商品名称：", "ZPMC", true);
    const QStringList captions = attrCaptions();
    // Yields SX01 to SX03. value(i) gives an empty caption instead of failing when fewer captions
    // are set.
    for (int i = 0; i < 3; ++i)
        addEditor(other, og, 2 + i, 0, captions.value(i) + QStringLiteral("："), QStringLiteral("SX0%1").arg(i + 1), true);
    addEditor(other, og, 5, 0, "单    位：", "JLDW", true);
    addEditor(other, og, 6, 0, "数    量：", "ZPSL");
    auto *clear = new QPushButton(QStringLiteral("清空[&C]"), other);
    clear->setObjectName(QStringLiteral("btClear"));
    og->addWidget(clear, 7, 1);
    connect(clear, &QPushButton::clicked, this, [this] { clearScheme(); });
    sl->addWidget(trigger);
    sl->addWidget(same);
    sl->addWidget(other);
    auto *tiers = new QWidget;
    tiers->setObjectName(QStringLiteral("TabSheet2"));
    auto *tl = new QVBoxLayout(tiers);
    tl->addWidget(new QLabel(QStringLiteral("提示：触发条件从1到3的金额应由小到大填写。")));
    auto *row = new QHBoxLayout;
    tl->addLayout(row);
    // Each box is one step of the reduction, bound to a column pair: box 2 edits JE2, the amount
    // to reach, and ZS2, the amount taken off.
    for (int i = 1; i <= 3; ++i) {
        auto *box = new QGroupBox(QStringLiteral("触发条件(%1)").arg(i));
        auto *bg = new QGridLayout(box);
        addEditor(box, bg, 0, 0, QStringLiteral("金额满："), QStringLiteral("JE%1").arg(i));
        addEditor(box, bg, 1, 0, QStringLiteral("减："), QStringLiteral("ZS%1").arg(i));
        row->addWidget(box);
    }
    // The order matters: showCurrent addresses the single-goods page as index 0 and the combined
    // page as index 1.
    m_tabs->addTab(single, QStringLiteral("单品促销"));
    m_tabs->addTab(tiers, QStringLiteral("组合促销"));
    rightArea()->addWidget(m_tabs);

    loadRows(QStringLiteral("select * from BM_ZPCX where QY_FLAG='T' order by BM"));
    connect(grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showCurrent(); });
    // Values also change from the grid and from setGiftGoods, so the editors follow the rows. The
    // flag keeps showCurrent from being entered again while it is running.
    connect(&rows(), &db::Dataset::valueChanged, this, [this] {
        if (!m_showing)
            showCurrent();
    });
    connect(&rows(), &db::Dataset::rowRemoved, this, [this] { showCurrent(); });
    connect(&rows(), &db::Dataset::reset, this, [this] { showCurrent(); });
    if (rows().rowCount() > 0)
        setCurrentRow(0);
    showCurrent();
}

// Turns literals into strings for the overload below. Labels are read as UTF-8 because they hold
// Chinese text; column names are plain ASCII.
QLineEdit *TFormZL_ZPCX::addEditor(QWidget *page, QGridLayout *layout, int row, int col, const char *label,
                                   const char *column, bool readOnly)
{
    return addEditor(page, layout, row, col, QString::fromUtf8(label), QString::fromLatin1(column), readOnly);
}

// Takes two grid cells, the label at col and the editor at col + 1, and enters the editor in
// m_editors. Column names must be unique across both pages, since a second editor of the same name
// would replace the first in the map. Read-only editors get no editingFinished handler and so
// never write to the row.
QLineEdit *TFormZL_ZPCX::addEditor(QWidget *page, QGridLayout *layout, int row, int col, const QString &label,
                                   const QString &name, bool readOnly)
{
    auto *l = new QLabel(label, page);
    auto *e = new QLineEdit(page);
    e->setObjectName(QStringLiteral("Edit_") + name);
    // editorDone takes the field name for its number check from here.
    e->setAccessibleName(label);
    e->setReadOnly(readOnly);
    layout->addWidget(l, row, col);
    layout->addWidget(e, row, col + 1);
    m_editors[name] = e;
    if (!readOnly)
        connect(e, &QLineEdit::editingFinished, this, [this, name] { editorDone(name); });
    return e;
}

// Gives null for a column without an editor, so callers have to test the result.
QLineEdit *TFormZL_ZPCX::editor(const QString &column) const
{
    const auto it = m_editors.find(column);
    return it == m_editors.end() ? nullptr : it->second;
}

// Copies the current row into the editors, or empties and disables them when there is none.
// m_showing is set throughout, so an editingFinished raised by the update, for example when a
// focused editor is disabled, is ignored by editorDone.
void TFormZL_ZPCX::showCurrent()
{
    const int r = currentRow();
    const bool any = r >= 0 && r < rows().rowCount();
    m_showing = true;
    for (const auto &[column, e] : m_editors) {
        const QVariant v = any ? rows().value(r, column) : QVariant();
        QString text = v.toString();
        // All but the goods code, name, attributes and unit are numbers, shown with two decimals
        // and blank for zero: 3 becomes "3.00" and 0 becomes "". A new text column with an editor
        // must be added to this test, or its text would be read as a number.
        if (any && !v.isNull() && column != QLatin1String("ZPBM") && column != QLatin1String("ZPMC") &&
            column != QLatin1String("JLDW") && !column.startsWith(QLatin1String("SX")))
            text = v.toDouble() == 0 ? QString() : QString::number(v.toDouble(), 'f', 2);
        // Setting an equal text would still move the cursor of the editor in use.
        if (e->text() != text)
            e->setText(text);
        e->setEnabled(any);
    }
    // LX decides which page is seen: "1" shows the combined page, while any other value, or no
    // row, shows the single-goods page.
    const bool tier = any && rows().value(r, "LX").toString() == QLatin1String("1");
    m_tabs->setTabVisible(0, !tier);
    m_tabs->setTabVisible(1, tier);
    m_tabs->setCurrentIndex(tier ? 1 : 0);
    const QString caption = tabCaption(any ? rows().value(r, "MC").toString() : QString());
    m_tabs->setTabText(0, caption);
    m_tabs->setTabText(1, caption);
    m_showing = false;
}

// Writes one finished editor back to the current row. editingFinished also comes when the user
// merely leaves the field, so the value is compared with the stored one before it is written.
void TFormZL_ZPCX::editorDone(const QString &column)
{
    const int r = currentRow();
    QLineEdit *e = editor(column);
    if (m_showing || !e || r < 0 || r >= rows().rowCount())
        return;
    const QString text = e->text().trimmed();
    // The goods code cannot be stored alone: setGiftGoods looks the goods up and fills the
    // dependent columns too. An unchanged code is not looked up again.
    if (column == QLatin1String("ZPBM")) {
        if (text != rows().value(r, "ZPBM").toString())
            setGiftGoods(text);
        return;
    }
    // A blank editor leaves this invalid, so the column is stored as null and not as 0.
    QVariant value;
    if (!text.isEmpty()) {
        double number = 0;
        // Both colon forms are stripped, so "1.数量：" is passed on as "1.数量".
        const QString label = e->accessibleName().remove(QLatin1Char(':')).remove(QStringLiteral("：")).trimmed();
        if (!BLL_2::TryStrToFloat(this, text, label, number)) {
            // Puts the stored value back in place of the unusable text and returns the user to the
            // field.
            showCurrent();
            e->setFocus();
            return;
        }
        value = number;
    }
    // The comparison is by value and not by text: a stored 2.5 shown as "2.50" counts as unchanged
    // and does not mark the row as edited.
    if (!db::sameValue(rows().value(r, column), value))
        rows().setValue(r, column, value);
}

// Blank text removes the gift by clearing all its columns and counts as success. Otherwise
// putLineGoods fills the row as kGift describes, and typed tells it whether the text was entered
// by hand or is a code picked from the list. On failure the editors return to the stored values
// and the code field gets the focus.
bool TFormZL_ZPCX::setGiftGoods(const QString &text, bool typed)
{
    const int r = currentRow();
    if (r < 0 || r >= rows().rowCount())
        return false;
    if (text.trimmed().isEmpty()) {
        for (const char *c : kGiftColumns)
            rows().setValue(r, QString::fromLatin1(c), QVariant());
        return true;
    }
    if (putLineGoods(this, kGift, rows(), r, text.trimmed(), typed))
        return true;
    showCurrent();
    if (QLineEdit *e = editor(QStringLiteral("ZPBM")))
        e->setFocus();
    return false;
}

void TFormZL_ZPCX::pickGiftGoods()
{
    if (currentRow() < 0)
        return;
    const QString code = pickOneGoods();
    // An empty code means nothing was picked. It must not be passed on, because setGiftGoods would
    // take it as an order to clear the gift.
    if (!code.isEmpty())
        setGiftGoods(code, false);
}

// Empties the trigger, the own-goods gift and the other-goods gift in the row. Code, name, type,
// dates and the three steps of the combined page are kept.
void TFormZL_ZPCX::clearScheme()
{
    const int r = currentRow();
    if (r < 0 || !ui::askYesNo(this, QStringLiteral("您确信要清空当前赠品促销方案吗?"), false))
        return;
    for (const char *c : {"MZSL", "MZJE", "ZSSL", "ZSJE"})
        rows().setValue(r, QString::fromLatin1(c), QVariant());
    for (const char *c : kGiftColumns)
        rows().setValue(r, QString::fromLatin1(c), QVariant());
}

void TFormZL_ZPCX::rebuildPinyin()
{
    BLL_1::RebuildPinyin(connection(), QStringLiteral("MC"), QStringLiteral("JP"), rows(), this);
}

// A new scheme starts as an enabled single-goods promotion whose first and last day are both
// today, so the period has to be widened by hand.
void TFormZL_ZPCX::initRow(int row)
{
    QString code = lastCode();
    rows().setValue(row, "BM", BLL_1::NextCode(connection(), code, {}, QStringLiteral("01"), {}, QStringLiteral("BM_ZPCX")));
    rows().setValue(row, "LX", QStringLiteral("0"));
    // The server date is preferred, so a wrong clock on this computer matters only when no server
    // date is known.
    const QDate today = DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate();
    rows().setValue(row, "QSSJ", QDateTime(today, QTime(0, 0)));
    rows().setValue(row, "JZSJ", QDateTime(today, QTime(0, 0)));
    rows().setValue(row, "QY_FLAG", QStringLiteral("T"));
}

QString TFormZL_ZPCX::rowError(int row)
{
    return rows().value(row, "BM").toString().trimmed().isEmpty() ? QStringLiteral("当前行[编码]还没有填呢！") : QString();
}

// A code already in use is set back to null, which rowError then reports. A new name also renews
// its initials in JP. The final refresh is needed for edits made in the grid: the name appears in
// the tab caption and the type selects the page.
void TFormZL_ZPCX::edited(int row, const QString &field)
{
    if (field.compare(QLatin1String("BM"), Qt::CaseInsensitive) == 0) {
        if (codeTaken(QStringLiteral("BM_ZPCX"), rows().value(row, "BM").toString(), row))
            rows().setValue(row, "BM", QVariant());
    } else if (field.compare(QLatin1String("MC"), Qt::CaseInsensitive) == 0) {
        rows().setValue(row, "JP", BLL_1::PinyinInitials(connection(), rows().value(row, "MC").toString()));
    }
    showCurrent();
}

// ---- the assignment window ----

TFormZpcxManager::TFormZpcxManager(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFormZpcxManager"));
    setWindowTitle(QStringLiteral("赠品促销管理"));
    db::Connection &c = DM().MainConnection;
    m_goods = std::make_unique<db::Dataset>(c, QStringLiteral("BM_SP"), QStringList{QStringLiteral("BM")});
    m_goods->setColumns(QStringList{});

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("当前赠品促销方案：")));
    m_scheme = new QComboBox;
    m_scheme->setObjectName(QStringLiteral("DBLookupComboboxEh_ZPCX"));
    m_scheme->setAccessibleName(QStringLiteral("当前赠品促销方案："));
    m_scheme->setMinimumWidth(200);
    bar->addWidget(m_scheme);
    addToolButton(bar, QStringLiteral("编辑赠品促销方案[&B]"), this, [this] { editSchemes(); });
    addToolButton(bar, QStringLiteral("汇总[&H]"), this, [this] { listGoods(); });
    m_all = addToolButton(bar, QStringLiteral("全部移出[&Y]"), this, [this] { moveAll(); });
    m_all->setObjectName(QStringLiteral("btAll"));
    addToolButton(bar, QStringLiteral("退出[&E]"), this, [this] { close(); });
    bar->addStretch();

    const QStringList captions = attrCaptions();
    std::vector<ui::DataGridColumn> columns{
        textColumn("BM", "商品编码", true), textColumn("TM", "商品条码", true), textColumn("MC", "商品名称", true),
        textColumn("SX01", captions.value(0), true), textColumn("SX02", captions.value(1), true),
        textColumn("SX03", captions.value(2), true), textColumn("SX04", "ISBN", true), textColumn("JLDW", "单位", true),
        numberColumn("PRICE", "定价", 2, true), numberColumn("ZK_JH", "进货价|折扣(%)", 2, true),
        numberColumn("JHJ", "进货价|单价", 2, true), numberColumn("ZK_PF", "批发价|折扣(%)", 2, true),
        numberColumn("PFJ", "批发价|单价", 2, true), numberColumn("ZK_LS", "零售价|折扣(%)", 2, true),
        numberColumn("LSJ", "零售价|单价", 2, true), numberColumn("ZK_HY", "会员价|折扣(%)", 2, true),
        numberColumn("HYJ", "会员价|单价", 2, true), tickColumn("ZP_FLAG", "赠品"), tickColumn("DZ_FLAG", "打折"),
        tickColumn("JF_FLAG", "积分")};
    // Index 6 is SX04, counted in the list above.
    columns[6].visible = false;
    for (auto &col : columns)
        col.column.readOnly = true;
    m_grid = new ui::DataGrid;
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setDataset(*m_goods, columns);
    // The grid only lists goods. With editing off, a double click is free to mean moving the
    // goods.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The clicked index is a view row and has to be translated, because moveRow expects a row of
    // the dataset.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.isValid())
            moveRow(m_grid->datasetRow(i.row()));
    });

    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    m_tabs->addTab(QStringLiteral("&1.当前方案适用商品"));
    m_tabs->addTab(QStringLiteral("&2.待添加商品"));
    // Connected after the tabs are added, so the first tab becoming current goes unheard; the
    // tabChanged call near the end sets the button and tooltip instead.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { tabChanged(); });

    // The category is stored before listing, since listGoods reads it from the member.
    m_tree = makeGoodsCategoryTree(this, [this](const QString &category) {
        m_category = category;
        listGoods();
    });

    m_list = makeGoodsListControls(captions);
    connect(m_list.text, &QLineEdit::textChanged, this, [this] { applyFilter(); });

    auto *right = new QWidget;
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(m_list.conditions);
    top->addStretch();
    rl->addLayout(top);
    rl->addLayout(m_list.filterRow);
    rl->addWidget(m_tabs);
    rl->addWidget(m_grid, 1);
    layOutGoodsList(this, bar, m_tree, right);

    connect(m_scheme, &QComboBox::currentIndexChanged, this, [this] {
        m_goods->setColumns(m_goods->columns());
        listGoods();
    });
    DM().ApplyGridLayout(*m_grid, objectName());
    // Runs after the tree and the list controls exist, because it ends in listGoods. No scheme is
    // chosen yet, so no query is made.
    tabChanged();
    if (c.isOpen()) {
        fillSchemes();
        fillGoodsCategoryTree(c, m_tree);
    }
}

TFormZpcxManager::~TFormZpcxManager() = default;

// Refills the box with "code name" as text and the code as data, keeping the earlier choice if
// possible. Signals are blocked, as clearing and adding would otherwise list goods for passing
// selections; a caller that needs a new list has to call listGoods itself. The index is set
// explicitly because Qt selects the first item added to an empty box. findData gives -1 for a
// scheme that has gone, which leaves none chosen.
void TFormZpcxManager::fillSchemes()
{
    const QString was = chosenScheme();
    const QSignalBlocker block(m_scheme);
    m_scheme->clear();
    db::Rows r = DM().MainConnection.query(QStringLiteral("select BM,MC from BM_ZPCX where QY_FLAG='T' order by BM"));
    while (r.next())
        m_scheme->addItem(r.text(QStringLiteral("BM")) + QStringLiteral(" ") + r.text(QStringLiteral("MC")),
                          r.text(QStringLiteral("BM")));
    // No scheme is chosen when the window opens; a chosen one stays when it is still there.
    m_scheme->setCurrentIndex(was.isEmpty() ? -1 : m_scheme->findData(was));
}

QString TFormZpcxManager::chosenScheme() const
{
    return m_scheme->currentIndex() < 0 ? QString() : m_scheme->currentData().toString();
}

// The editor lives in its own block, so it is destroyed before the schemes are read again.
// listGoods is called here because fillSchemes sends no signal.
void TFormZpcxManager::editSchemes()
{
    {
        TFormZL_ZPCX editor(this);
        ui::dialogs().runModal(editor);
    }
    fillSchemes();
    listGoods();
}

void TFormZpcxManager::tabChanged()
{
    const bool inScheme = m_tabs->currentIndex() == 0;
    m_all->setText(inScheme ? QStringLiteral("全部移出[&Y]") : QStringLiteral("全部添加[&T]"));
    m_grid->setToolTip(inScheme ? QStringLiteral("双击=>将本品移出当前方案") : QStringLiteral("双击=>将本品添加到当前方案"));
    listGoods();
}

// Loads the goods of the current category that match the price conditions and the tab. Without an
// open connection, a chosen scheme and a current tree node there is nothing to query.
void TFormZpcxManager::listGoods()
{
    db::Connection &c = DM().MainConnection;
    const QString scheme = chosenScheme();
    if (!c.isOpen() || scheme.isEmpty() || !m_tree->currentItem()) {
        m_goods->setColumns(m_goods->columns());
        return;
    }
    BLL_1::Condition cond = priceListCondition(c.dialect(), m_category, m_list.priceConditions());
    // The null test is needed because ZPCX<>? is not true for goods without a scheme. Goods of
    // other schemes are listed too: with 02 chosen, goods in 01 appear on the second tab, and
    // adding them replaces 01 by 02, since the column holds one code. The scheme is appended last
    // to match its placeholder.
    cond.sql += m_tabs->currentIndex() == 0 ? QStringLiteral(" and ZPCX=?") : QStringLiteral(" and (ZPCX is null or ZPCX<>?)");
    cond.params << scheme;
    try {
        loadGoodsList(*m_goods, cond);
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("汇总"), e.message());
        return;
    }
    applyFilter();
}

// Works on the goods already loaded, so typing does not call listGoods; listGoods calls this again
// after each successful load.
void TFormZpcxManager::applyFilter()
{
    BLL_1::OpenGoods(DM().MainConnection, *m_goods, attrCaptions(), m_list.field->currentText(), m_list.text->text(), 1, m_grid);
}

int TFormZpcxManager::shownRows() const
{
    return shownGoodsRows(*m_grid, *m_goods);
}

// The parameters must match the tab: removing takes the goods code alone, adding takes the scheme
// and then the goods code. moveRow and moveAll choose their lists by the same tab test.
QString TFormZpcxManager::moveStatement() const
{
    return m_tabs->currentIndex() == 0 ? QStringLiteral("update BM_SP set ZPCX=NULL where BM=?")
                                       : QStringLiteral("update BM_SP set ZPCX=? where BM=?");
}

// Takes a dataset row, not a view row. It returns true only after the update has run; a missing
// scheme, a row out of range, an empty code, a refusal or a database error gives false. The list
// is then loaded again, because the goods now belong on the other tab.
bool TFormZpcxManager::moveRow(int row)
{
    const QString scheme = chosenScheme();
    if (scheme.isEmpty() || row < 0 || row >= m_goods->rowCount())
        return false;
    const QString code = m_goods->value(row, "BM").toString();
    if (code.isEmpty())
        return false;
    const bool removing = m_tabs->currentIndex() == 0;
    if (!ui::askYesNo(this, removing ? QStringLiteral("您确信要将本品移出当前方案吗?") : QStringLiteral("您确信要将本品添加到当前方案吗?"),
                      false))
        return false;
    try {
        DM().MainConnection.exec(moveStatement(), removing ? QVariantList{code} : QVariantList{scheme, code});
    } catch (const db::DbError &e) {
        ui::showFailure(this, removing ? QStringLiteral("移出") : QStringLiteral("添加"), e.message());
        return false;
    }
    listGoods();
    return true;
}

// Moves the goods that are visible, so the text filter limits what 全部 covers: with 50 goods loaded
// and 8 shown, 8 are moved. With none shown, no update runs and the result is still true.
bool TFormZpcxManager::moveAll()
{
    const QString scheme = chosenScheme();
    if (scheme.isEmpty())
        return false;
    const bool removing = m_tabs->currentIndex() == 0;
    if (!ui::askYesNo(this, removing ? QStringLiteral("您确信要将全部商品移出当前方案吗?")
                                     : QStringLiteral("您确信要将全部商品添加到当前方案吗?"),
                      false))
        return false;
    QStringList codes;
    // Hidden state belongs to the view, so each dataset row is translated first. The codes are
    // gathered before the updates begin, which keeps the transaction to the statements alone.
    for (int row = m_goods->rowCount() - 1; row >= 0; --row)
        if (!m_grid->isRowHidden(m_grid->viewRow(row)))
            codes << m_goods->value(row, "BM").toString();
    db::Connection &c = DM().MainConnection;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // All the listed goods move together, or none does.
        db::runInTransaction(c, [&] {
            for (const QString &code : codes)
                c.exec(moveStatement(), removing ? QVariantList{code} : QVariantList{scheme, code});
        });
    } catch (const db::DbError &e) {
        // The wait cursor is taken off before the message appears, and again on the normal path
        // below, because each override needs its own restore.
        QApplication::restoreOverrideCursor();
        ui::showFailure(this, removing ? QStringLiteral("移出") : QStringLiteral("添加"), e.message());
        return false;
    }
    QApplication::restoreOverrideCursor();
    listGoods();
    return true;
}

// The shared goods-list keys come first; only a key they do not use goes on to the default
// handling.
void TFormZpcxManager::keyPressEvent(QKeyEvent *e)
{
    if (!goodsListKey(this, m_list, e))
        QWidget::keyPressEvent(e);
}

// Has to run before the window can be opened by its code. The factory builds the window on
// request, and the entry carries the menu right that belongs to it.
void registerPromotionWindows()
{
    core::WindowEntry e;
    e.code = QStringLiteral("ZpcxManager");
    e.caption = QStringLiteral("赠品促销管理");
    e.menuRight = QStringLiteral("FZ_ZpcxManager");
    e.factory = [](QWidget *parent) -> QWidget * { return new TFormZpcxManager(parent); };
    core::registerWindow(std::move(e));
}

} // namespace masterdata

/*
 * Shows the members of BM_WLDW in an editable grid beside a category tree, with search, birthday
 * and paging controls. Choosing a node sets m_category and calls loadPage, which settles pending
 * edits, builds the condition from the controls, fetches a page and updates the pager. Edits reach
 * edited(), which derives dependent fields, while totals typed by the administrator gather in
 * m_corrections through totalTyped and are written by writeFirst ahead of the rows. The
 * constructor must build the filters and the footer before fillTree, because filling the tree
 * already loads the first page from them.
 */
#include "HYForm.h"

#include "HY_CardForms.h"
#include "HY_DFDForm.h"
#include "MemberRules.h"
#include "business/GridColumns.h"
#include "core/BLL_2.h"
#include "core/BusinessLookups.h"
#include "core/DMForm.h"
#include "core/SettlementServices.h"
#include "core/NumberEntry.h"
#include "core/RightsCheck.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Decimal.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

using business::numberColumn;
using business::textColumn;
using business::tickColumn;

namespace {

// The settings section used by both variants of the window: the birthday days are common to them,
// while the page size is kept under m_windowName.
const QString kPublic = QStringLiteral("Public");

// The stored totals an administrator may correct and the ones they feed.
bool correctable(const QString &field)
{
    return core::memberTotalColumns().contains(field.toUpper());
}

// The difference of two doubles can carry a tiny error: 0.3 - 0.1 gives 0.19999999999999998, which
// must show and compare as 0.2.
double rounded(double v)
{
    return text::roundHalfAway(v, 2);
}

// Hidden at first, shown through the column setup.
ui::DataGridColumn hidden(ui::DataGridColumn c)
{
    c.visible = false;
    return c;
}

} // namespace

// The pos variant differs in its window name, which also keys the grid layout and the page size,
// so the two variants keep separate settings. It also fills the tree with another mode and opens
// maximized as a window of its own.
TFormHY::TFormHY(QWidget *parent, bool pos)
    : business::MasterWindow(QStringLiteral("VIP会员管理"), !pos, parent), m_pos(pos),
      m_windowName(pos ? QStringLiteral("FormHY_POS") : QStringLiteral("FormHY"))
{
    setObjectName(m_windowName);
    TFormDM &dm = DM();
    const auto tool = [this](const char *name, const char *caption, std::function<void()> f) {
        QPushButton *b = addTool(QString::fromUtf8(caption), std::move(f));
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    tool("tbSave", "保存[&S]", [this] { tbSaveClick(); });
    tool("tbImport", "导入[&I]", [this] { tbImportClick(); });
    tool("tbExcel", "导出[&O]", [this] { tbExcelClick(); });
    tool("tbPrint", "打印[&P]", [this] { tbPrintClick(); });
    tool("tbBL", "表栏[&B]", [this] { DM().ShowGridSetup(*grid(), m_windowName); });
    tool("tbTJ", "条件[&T]", [this] { tbTJClick(); });
    tool("tbHZ", "汇总[&H]", [this] { tbHZClick(); });
    tool("tbCard_Sale", "发卡[&F]", [this] { tbCard_SaleClick(); });
    tool("tbCZ", "充值[&C]", [this] { tbCZClick(); });
    tool("tbDF", "兑分[&D]", [this] { tbDFClick(); });
    tool("tbCard_List", "清单[&L]", [this] { tbCard_ListClick(); });
    addExitTool();

    auto date = [](const char *f, const char *t) {
        auto c = textColumn(QString::fromLatin1(f), QString::fromUtf8(t));
        c.date = true;
        return c;
    };
    auto total = [](const char *f, const char *t, bool sum) {
        auto c = numberColumn(QString::fromLatin1(f), QString::fromUtf8(t), 2, true);
        if (sum)
            c.footer = ui::FooterKind::Sum;
        return c;
    };
    auto levelName = textColumn(QStringLiteral("HYJB"), QStringLiteral("会员级别|名称"));
    // This column and the one before it share the field HYJB: one shows the code, this one its
    // name. Only the display changes, the row keeps the code, and an empty code shows blank
    // without a lookup.
    levelName.column.format = [](const QVariant &code) {
        return code.toString().isEmpty() ? QString() : DM().LookupName(QStringLiteral("BM_HYJB"), code);
    };
    std::vector<ui::DataGridColumn> cols{
        textColumn("BM", "编码"), textColumn("MC", "名称"), textColumn("DZ", "地址"), textColumn("DH", "电话"),
        hidden(textColumn("SJ", "手机")), hidden(textColumn("CZ", "传真")), hidden(textColumn("XB", "性别")),
        textColumn("SR", "生日"), hidden(textColumn("SFZ", "身份证")), hidden(textColumn("DWZY", "单位职业")),
        textColumn("XQAH", "兴趣爱好"), textColumn("HYJB", "会员级别|编码"), levelName, textColumn("SYJG", "适用价格"),
        numberColumn("SYZK", "适用折扣(%)"), total("LJXF", "累计消费", false), total("LJJF", "累计积分", true),
        total("DXJF", "兑现积分", true), total("SYJF", "剩余积分", true), total("CARD_CZ", "会员卡|累计充值", true),
        total("CARD_XF", "会员卡|累计消费", true), total("CARD_YE", "会员卡|当前余额", true),
        total("YUSYE", "往来余额|预收账款", true), total("YINSYE", "往来余额|应收账款", true),
        date("ZJXFRQ", "最近一次消费日期"), hidden(date("DJRQ", "登记日期")), tickColumn("SB_FLAG", "双倍积分"),
        tickColumn("SJ_FLAG", "自动升级"), textColumn("LB", "类别"), tickColumn("QY_FLAG", "启用")};
    // Positions count from zero in the list above: 1 is MC and 24 is ZJXFRQ. A column inserted
    // before either shifts these numbers, and the changes must come before cols is moved into
    // setUpRows.
    cols[1].footer = ui::FooterKind::Count;
    cols[24].column.readOnly = true; // the last purchase is posted by the sales
    cols[24].titleColor = QColor();
    setUpRows(QStringLiteral("BM_WLDW"), {QStringLiteral("BM")}, std::move(cols));
    grid()->setObjectName(QStringLiteral("DBGridEh1"));
    dm.ApplyGridLayout(*grid(), m_windowName);
    m_cells = new ui::CellEditors(grid());
    m_cells->setPickList(QStringLiteral("SYJG"), BLL_2::PriceKindNames(false).split(QLatin1Char(',')));
    m_cells->setPickList(QStringLiteral("XB"), {QStringLiteral("男"), QStringLiteral("女")});
    m_cells->setLookup(QStringLiteral("HYJB"), [this] {
        // The first entry is a null value with an empty text, so a member's level can be taken
        // away again.
        std::vector<ui::CellEditors::Item> items{{QVariant(), QString()}};
        db::Rows r = connection().query(QStringLiteral("select BM,MC from BM_HYJB order by BM"));
        while (r.next())
            items.push_back({r.value(0), r.text(QStringLiteral("BM")) + QLatin1Char(' ') + r.text(QStringLiteral("MC"))});
        return items;
    });
    m_cells->setDate(QStringLiteral("DJRQ"));
    // Only the administrator corrects the stored totals; the remaining
    // points and the card balance follow and are never typed.
    if (dm.Login.LoginName.toLower() == QLatin1String("admin"))
        for (const QString &f : core::memberTotalColumns())
            grid()->setColumnReadOnly(grid()->columnOfField(f), false);
    // Fields other than the correctable totals pass at once; for those totals totalTyped decides
    // and also records the correction.
    grid()->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &v) {
        return !correctable(field) || totalTyped(row, field, v);
    };
    connect(grid(), &QAbstractItemView::doubleClicked, this, [this] { DBGridEh1DblClick(); });

    m_pageSize = dm.DefaultIni ? dm.DefaultIni->readInteger(m_windowName, QStringLiteral("PageSize"), 0) : 0;
    const int forced = dm.Options.forcedPageSize(5);
    // With paging forced and a limit of 50, a stored size of 0 or 200 becomes 50, while 20 stays.
    // A limit of 0 or less forces nothing.
    if (dm.Options.ForcePaging && forced > 0 && (m_pageSize <= 0 || m_pageSize > forced))
        m_pageSize = forced;
    m_pageSize = std::max(0, m_pageSize);
    buildFilters();
    buildFooter();
    // Read once for the life of the window; initRow takes the defaults of a new member from
    // m_level.
    BLL_1::TopMemberLevel(connection(), m_level);

    addTree();
    tree()->setObjectName(QStringLiteral("tv_lb"));
    // Selection and clicks are handled apart: a change of the current node reloads the list, while
    // a click runs the command nodes or expands a category. The "filling" property keeps the many
    // selection changes of a rebuild from each loading a page.
    connect(tree(), &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!tree()->property("filling").toInt())
            nodeChanged(item);
    });
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { nodeClicked(item); });
    if (m_pos) {
        setWindowFlags(Qt::Window);
        setWindowState(Qt::WindowMaximized);
    }
    fillTree();
}

void TFormHY::buildFilters()
{
    auto *bar = new QHBoxLayout;
    ComboBox_FilterItems = new QComboBox(this);
    ComboBox_FilterItems->setObjectName(QStringLiteral("ComboBox_FilterItems"));
    BLL_1::FillPartnerSearchFields(ComboBox_FilterItems, 2);
    Edit_FilterContent = new QLineEdit(this);
    Edit_FilterContent->setObjectName(QStringLiteral("Edit_FilterContent"));
    Edit_FilterContent->setProperty("tag", 8);
    bar->addWidget(new QLabel(QStringLiteral("查找："), this));
    bar->addWidget(ComboBox_FilterItems);
    bar->addWidget(Edit_FilterContent, 1);
    topArea()->addLayout(bar);
    // Clearing a text that was not empty fires textChanged, so without paging the list reloads
    // unfiltered at once; with paging it stays as it is until Enter.
    connect(ComboBox_FilterItems, &QComboBox::currentIndexChanged, this, [this] { Edit_FilterContent->clear(); });
    // Without paging each keystroke refreshes; with paging Enter does.
    connect(Edit_FilterContent, &QLineEdit::textChanged, this, [this] {
        if (m_pageSize == 0)
            loadPage(1);
    });
    // Without paging the list already matches the text, so Enter only moves the focus on.
    connect(Edit_FilterContent, &QLineEdit::returnPressed, this, [this] {
        if (m_pageSize > 0)
            loadPage(1);
        else
            focusNextChild();
    });
}

void TFormHY::buildFooter()
{
    auto *pager = new QHBoxLayout;
    spFirst = new QPushButton(QStringLiteral("首页"), this);
    spPrior = new QPushButton(QStringLiteral("上页"), this);
    spNext = new QPushButton(QStringLiteral("下页"), this);
    spLast = new QPushButton(QStringLiteral("尾页"), this);
    const char *names[4] = {"spFirst", "spPrior", "spNext", "spLast"};
    int i = 0;
    for (QPushButton *b : {spFirst, spPrior, spNext, spLast}) {
        b->setObjectName(QString::fromLatin1(names[i++]));
        // In a dialog an auto-default button could take the Enter key meant for the edit fields.
        b->setAutoDefault(false);
        pager->addWidget(b);
    }
    connect(spFirst, &QPushButton::clicked, this, [this] { loadPage(1); });
    // No check at the ends is needed here: loadPage turns page 0 into 1 and a page past the last
    // into the last.
    connect(spPrior, &QPushButton::clicked, this, [this] { loadPage(m_page - 1); });
    connect(spNext, &QPushButton::clicked, this, [this] { loadPage(m_page + 1); });
    connect(spLast, &QPushButton::clicked, this, [this] { loadPage(m_pages); });
    Edit_PageSize = new QLineEdit(QString::number(m_pageSize), this);
    Edit_PageSize->setObjectName(QStringLiteral("Edit_PageSize"));
    Edit_PageSize->setToolTip(QStringLiteral("值为[0]时不分页"));
    Edit_PageSize->setMaximumWidth(60);
    pager->addWidget(Edit_PageSize);
    // editingFinished comes with Enter or when the field loses the focus, so 100 is applied once
    // and not as 1, 10 and 100 while it is typed.
    connect(Edit_PageSize, &QLineEdit::editingFinished, this, [this] { setPageSize(membership::dayCount(Edit_PageSize->text())); });
    lbPageTotal = new QLabel(this);
    lbPageTotal->setObjectName(QStringLiteral("lbPageTotal"));
    pager->addWidget(lbPageTotal);
    pager->addStretch(1);
    CheckBox1 = new QCheckBox(QStringLiteral("过生日的会员(提前"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Edit_Birthdy_Alert_Dates = new QLineEdit(this);
    Edit_Birthdy_Alert_Dates->setObjectName(QStringLiteral("Edit_Birthdy_Alert_Dates"));
    Edit_Birthdy_Alert_Dates->setMaximumWidth(40);
    Edit_Birthdy_Alert_Dates->setText(
        DM().DefaultIni ? DM().DefaultIni->readString(kPublic, QStringLiteral("Birthdy_Alert_Days"), QStringLiteral("0"))
                        : QStringLiteral("0"));
    CheckBox2 = new QCheckBox(QStringLiteral("显示合计"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    pager->addWidget(CheckBox1);
    pager->addWidget(Edit_Birthdy_Alert_Dates);
    pager->addWidget(new QLabel(QStringLiteral("天)"), this));
    pager->addWidget(CheckBox2);
    rightArea()->addLayout(pager);
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { tbHZClick(); });
    // Showing or hiding the totals goes through a full reload to page 1 as well, including the
    // question about unsaved rows.
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { tbHZClick(); });
}

// Rebuilds the tree with selection changes muted, then selects the root with the guard off again.
// The direct call of nodeChanged is needed because setCurrentItem emits nothing when the root is
// already current, and then the list would not load.
void TFormHY::fillTree()
{
    tree()->setProperty("filling", 1);
    BLL_1::FillPartnerCategoryTree(connection(), tree(), QStringLiteral("VIP会员类别"), 3, m_pos ? 2 : 1);
    tree()->setProperty("filling", 0);
    // The root lists every member.
    tree()->setCurrentItem(tree()->topLevelItem(0));
    nodeChanged(tree()->topLevelItem(0));
}

// The silent form passes no window; loadPage uses it where it only needs the answer to decide
// whether to offer saving.
bool TFormHY::lacks(const char *right, bool silent)
{
    return DM().LacksRight(silent ? nullptr : this, QString::fromLatin1(right));
}

// Command nodes and nodes without a datum are ignored, so the category chosen before them stays in
// force for loading and for new rows.
void TFormHY::nodeChanged(QTreeWidgetItem *item)
{
    const QString d = BLL_1::nodeDatum(item);
    if (d.isEmpty() || d == QLatin1String("AddNewCode") || d == QLatin1String("RefreshTreeView"))
        return;
    m_category = d;
    m_nodeText = item->text(0);
    const bool group = d == QLatin1String("%") || d == QLatin1String("??") || d == QLatin1String("@@");
    // A category is a leaf when no enabled row of BM_DWLB with LX 3 names it in FL: 01 stops being
    // one as soon as such a row has FL 01. The three group nodes are never leaves. One row is
    // enough to decide, hence the limit.
    m_leaf = !group
             && !connection()
                     .scalar(connection().dialect().limit(QStringLiteral("select 1 from BM_DWLB where LX=3 and FL=? and QY_FLAG='T'"), 1),
                             {d})
                     .isValid();
    loadPage(1);
}

void TFormHY::nodeClicked(QTreeWidgetItem *item)
{
    const QString d = BLL_1::nodeDatum(item);
    if (d == QLatin1String("AddNewCode")) {
        if (ui::askYesNo(this, QStringLiteral("您确信要新增类别吗?"), false))
            core::openWindow(QStringLiteral("ZL_DWLB"), this);
        return;
    }
    if (d == QLatin1String("RefreshTreeView")) {
        if (ui::askYesNo(this, QStringLiteral("您确信要刷新列表吗?"), false))
            fillTree();
        return;
    }
    // A click on a real category asks for its children; the group nodes are left as fillTree made
    // them.
    if (!d.isEmpty() && d != QLatin1String("%") && d != QLatin1String("??") && d != QLatin1String("@@"))
        BLL_1::ExpandPartnerCategory(connection(), true, tree(), 3, m_pos ? 2 : 1, d);
}

bool TFormHY::selectCategory(const QString &code)
{
    // The callback expands the node of the code part it is given, so that nodes below it can be
    // found even if the user never opened that branch.
    return business::selectCodeNode(tree(), code, [this](const QString &part) {
        BLL_1::ExpandPartnerCategory(connection(), true, tree(), 3, m_pos ? 2 : 1, part);
    });
}

void TFormHY::tbHZClick()
{
    loadPage(1);
}

// Every reload of the list comes through here, and the order matters: the right to see members,
// then pending edits, then the query. The requested page may lie out of range; it is clamped
// below.
void TFormHY::loadPage(int page)
{
    if (lacks("HY_SEE")) {
        rows().cancelChanges();
        // The condition 1=0 matches no row, so the grid is emptied while the result still has the
        // columns of the table.
        rows().load(QStringLiteral("select * from BM_WLDW where 1=0"));
        m_records = m_pages = 0;
        BLL_1::ShowPager(spFirst, spPrior, spNext, spLast, 0, 0, 1, m_pageSize, lbPageTotal);
        return;
    }
    // The load replaces the rows, so edits must be settled first. Saving is offered only to a user
    // with the right HY_BJ; without it, or on a No, the edits are dropped. A save that fails ends
    // the reload and leaves the rows and edits in place.
    if (hasPendingChanges()) {
        if (!lacks("HY_BJ", true) && ui::askYesNo(this, QStringLiteral("数据没有保存，现在保存吗？"), false)) {
            if (!save())
                return;
        } else {
            rows().cancelChanges();
        }
    }
    TFormDM &dm = DM();
    membership::MemberListQuery q;
    q.category = m_category;
    q.birthdays = CheckBox1->isChecked();
    q.birthdayDays = membership::dayCount(Edit_Birthdy_Alert_Dates->text());
    q.searchField = ComboBox_FilterItems->currentText();
    q.searchText = Edit_FilterContent->text();
    q.extra = m_condition;
    // The server's date decides whose birthday is near; the local clock only stands in when the
    // login brought no valid date.
    const QDate today = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    const BLL_1::Condition cond = membership::memberListCondition(connection().dialect(), q, today);
    m_page = std::max(1, page);
    // The upper bound is the page count of the previous load: with 7 pages a request for 9 becomes
    // 7. A count of 0, as after a refused load, sets no bound.
    if (m_pageSize > 0 && m_pages > 0)
        m_page = std::min(m_page, m_pages);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        BLL_1::OpenPage(connection(), rows(), QStringLiteral("BM_WLDW"), QStringLiteral("BM"), m_records, m_pages, m_page,
                        m_pageSize, cond);
    } catch (const db::DbError &e) {
        // Override cursors stack, so the one set above is removed exactly once on either path, and
        // here before the message, which would otherwise appear under the wait cursor.
        QApplication::restoreOverrideCursor();
        ui::showFailure(this, QStringLiteral("汇总"), e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
    // The corrections belonged to the rows just replaced; kept, they would be written with a
    // later, unrelated save.
    m_corrections.clear();
    // Without paging all matching rows are in the grid, so the count is taken from there and the
    // pager sees a single page.
    if (m_pageSize == 0) {
        m_records = rows().rowCount();
        m_pages = 1;
    }
    BLL_1::ShowPager(spFirst, spPrior, spNext, spLast, m_records, m_pages, m_page, m_pageSize, lbPageTotal);
    if (rows().rowCount() > 0)
        setCurrentRow(0);
    showFooter();
}

void TFormHY::showFooter()
{
    grid()->setFooterVisible(CheckBox2->isChecked());
    if (CheckBox2->isChecked())
        grid()->refreshFooters();
}

// A negative size becomes 0, which turns paging off, and the field shows the size really used.
// Setting the text does not emit editingFinished, so this does not call itself again.
void TFormHY::setPageSize(int size)
{
    m_pageSize = std::max(0, size);
    Edit_PageSize->setText(QString::number(m_pageSize));
    loadPage(1);
}

// Gives an empty string when no row is current. The double click stops on that, while the card,
// recharge and points windows are opened with it as it is.
QString TFormHY::currentMember() const
{
    const int row = currentRow();
    return row >= 0 ? rows().value(row, "BM").toString() : QString();
}

bool TFormHY::canInsert()
{
    // Judged by what nodeChanged stored last, not by the tree's current node.
    return insertsUnderLeaf(m_category == QLatin1String("%"), m_leaf, m_nodeText);
}

void TFormHY::initRow(int row)
{
    db::Dataset &r = rows();
    // The last row gives the new one its sex and level.
    const int last = row - 1;
    // The first row has no row before it; the two members then still hold what an earlier insert
    // put there, or are empty.
    if (last >= 0) {
        m_lastSex = r.value(last, "XB").toString();
        m_lastLevel = r.value(last, "HYJB").toString();
    }
    QString code = lastCode();
    r.setValue(row, "BM", BLL_1::NextCode(connection(), code, m_category, QStringLiteral("0001"), QStringLiteral("lb"),
                                          QStringLiteral("BM_WLDW")));
    r.setValue(row, "LB", m_category);
    r.setValue(row, "XB", m_lastSex);
    r.setValue(row, "DH", QString());
    r.setValue(row, "SJ", QString());
    r.setValue(row, "DWLX", 3);
    r.setValue(row, "XYTS", 360);
    r.setValue(row, "DJRQ", QDateTime(DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate(), QTime(0, 0)));
    r.setValue(row, "QY_FLAG", "T");
    // The flags are texts, so a level without them gives F and not an empty value.
    r.setValue(row, "SB_FLAG", m_level.doublePoints.isEmpty() ? QStringLiteral("F") : m_level.doublePoints);
    r.setValue(row, "SJ_FLAG", m_level.autoUpgrade.isEmpty() ? QStringLiteral("F") : m_level.autoUpgrade);
    r.setValue(row, "SYJG", m_level.priceKind);
    r.setValue(row, "SYZK", m_level.discount.toDouble());
    // The level of the row above wins over the default one. The call of edited then reads that
    // level from BM_HYJB and overwrites the price kind, discount and flags set above: with a
    // default discount of 95 and 90 for the copied level, the row ends at 90. The defaults remain
    // only when the level's code is not found.
    r.setValue(row, "HYJB", m_lastLevel.isEmpty() ? m_level.levelCode : m_lastLevel);
    edited(row, QStringLiteral("HYJB"));
}

bool TFormHY::canDelete(int row)
{
    if (lacks("HY_Delete"))
        return false;
    // A row not yet saved exists only in the grid, so there are no balances or references to ask
    // the database about.
    if (rows().rowState(row) == db::Dataset::RowState::Inserted)
        return true;
    return !core::partnerDeleteRefused(connection(), rows().value(row, "BM").toString(), this, QStringLiteral("VIP会员"),
                                       QStringLiteral("当前行VIP会员往来金额不为零，不能删除！"));
}

QString TFormHY::rowError(int row)
{
    const bool noCode = rows().value(row, "BM").toString().trimmed().isEmpty();
    if (noCode)
        return QStringLiteral("当前行的[编码]还没有填呢！");
    if (rows().value(row, "LB").toString().trimmed().isEmpty())
        return QStringLiteral("当前行的[类别]还没有填呢！");
    return {};
}

bool TFormHY::prepareSave()
{
    // The right to edit is checked when saving, so a user without it can type into the grid but
    // not store the result.
    return !lacks("HY_BJ");
}

void TFormHY::tbSaveClick()
{
    save();
}

// Stores the corrected totals ahead of the ordinary row write, then reads the totals of each
// corrected member back into its grid row. The remaining points and card balance are read as well,
// since they change with the totals they are derived from.
void TFormHY::writeFirst()
{
    TFormDM &dm = DM();
    const QStringList written =
        m_corrections.write(connection(), {dm.Login.OperatorCode, dm.Login.OperatorName, dm.Host.MachineName, dm.Host.MachineAddress});
    // The rows take what the table holds now, so the write below sets no
    // total to a value older than the correction.
    const QStringList totals = core::memberTotalColumns() + QStringList{QStringLiteral("SYJF"), QStringLiteral("CARD_YE")};
    for (const QString &code : written) {
        for (int i = 0; i < rows().rowCount(); ++i) {
            if (rows().value(i, "BM").toString() != code)
                continue;
            db::Rows now = connection().query(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(totals.join(QLatin1Char(','))),
                                              {code});
            if (now.next())
                for (int k = 0; k < totals.size(); ++k)
                    rows().setValue(i, totals.at(k), now.value(k));
        }
    }
}

void TFormHY::afterSave()
{
    // Cleared here and not in writeFirst, so the corrections are still at hand if the save stops
    // between the two.
    m_corrections.clear();
}

// Decides whether a typed total is accepted. The login is checked again here, independent of the
// read-only state of the columns, and a true result of ParseNumber means the text was refused.
bool TFormHY::totalTyped(int row, const QString &field, const QVariant &value)
{
    if (DM().Login.LoginName.toLower() != QLatin1String("admin"))
        return false;
    double v = 0;
    const QString caption = core::correctableCaption(field);
    if (core::ParseNumber({&rows(), row, field, 2, caption}, value.toString().trimmed(), caption, v))
        return false;
    // A new member has no stored total to correct; the number goes in with the row itself. For a
    // stored member the new value is recorded together with the one the row holds so far.
    if (rows().rowState(row) != db::Dataset::RowState::Inserted)
        m_corrections.add(rows().value(row, "BM").toString(), field, v, rows().value(row, field).toDouble());
    return true;
}

void TFormHY::edited(int row, const QString &field)
{
    db::Dataset &r = rows();
    // Upper-cased once, so the comparisons below do not depend on how the caller spells the field.
    const QString f = field.toUpper();
    if (f == QLatin1String("BM") && codeTaken(QStringLiteral("BM_WLDW"), r.value(row, "BM").toString(), row))
        r.setValue(row, "BM", r.rowState(row) == db::Dataset::RowState::Inserted ? QVariant() : r.value(row, "BM"));
    // The initials in JP follow each change of the name.
    if (f == QLatin1String("MC"))
        r.setValue(row, "JP", BLL_1::PinyinInitials(connection(), r.value(row, "MC").toString()));
    if (f == QLatin1String("HYJB")) {
        db::Rows l = connection().query(QStringLiteral("select JG,ZK,SB_FLAG,SJ_FLAG from BM_HYJB where BM=?"),
                                        {r.value(row, "HYJB")});
        // Choosing a level copies its price kind, discount and flags into the member, replacing
        // what was typed there. An empty or unknown code finds no row and leaves them unchanged.
        if (l.next()) {
            r.setValue(row, "SYJG", l.value(0));
            r.setValue(row, "SYZK", l.value(1));
            r.setValue(row, "SB_FLAG", l.value(2));
            r.setValue(row, "SJ_FLAG", l.value(3));
        }
    }
    // Shown at once; stored by the statement of the correction.
    if (f == QLatin1String("LJJF") || f == QLatin1String("DXJF"))
        r.setValue(row, "SYJF", rounded(r.value(row, "LJJF").toDouble() - r.value(row, "DXJF").toDouble()));
    // 500 charged and 120.50 spent show a balance of 379.50.
    if (f == QLatin1String("CARD_CZ") || f == QLatin1String("CARD_XF"))
        r.setValue(row, "CARD_YE", rounded(r.value(row, "CARD_CZ").toDouble() - r.value(row, "CARD_XF").toDouble()));
}

void TFormHY::tbCard_SaleClick()
{
    if (lacks("HY_FK"))
        return;
    TFormHY_Card_Sale w(this, currentMember());
    ui::dialogs().runModal(w);
}

void TFormHY::tbCZClick()
{
    if (lacks("HY_CZ"))
        return;
    // Only a missing window is reported here; any other outcome passes without a message, and the
    // list is not reloaded.
    if (core::settlementServices().rechargeMember(this, currentMember()) == core::Outcome::NotAvailable)
        ui::showWarning(this, QStringLiteral("充值窗口不可用！"));
}

void TFormHY::tbDFClick()
{
    if (lacks("HY_DXJF"))
        return;
    // The dialog has this window as its parent but is owned by the pointer. Deleting it on return
    // takes it off the parent's child list, so it is not deleted twice.
    std::unique_ptr<QDialog> d(TFormHY_DFD::CreateByHY(this, currentMember()));
    ui::dialogs().runModal(*d);
}

void TFormHY::tbCard_ListClick()
{
    if (lacks("HY_FK"))
        return;
    // The list of cards starts from the condition last accepted in tbTJClick.
    TFormHY_Card_List w(this, m_condition);
    ui::dialogs().runModal(w);
}

void TFormHY::DBGridEh1DblClick()
{
    const QString code = currentMember();
    if (code.isEmpty())
        return;
    if (core::entryPoints().showConsumption(this, code) == core::Outcome::NotAvailable)
        ui::showWarning(this, QStringLiteral("消费记录窗口不可用！"));
}

void TFormHY::tbTJClick()
{
    const core::ReportCondition r = core::entryPoints().reportConditions(this, QStringLiteral("HYGL"), nullptr);
    if (r.outcome == core::Outcome::NotAvailable) {
        ui::showWarning(this, QStringLiteral("条件窗口不可用！"));
        return;
    }
    // Kept for the next refresh and for the card list.
    if (r.ok())
        m_condition = {r.text, r.params};
}

void TFormHY::tbImportClick()
{
    if (lacks("HY_BJ"))
        return;
    // Marks where the imported rows begin, so inserted rows that were already in the grid before
    // the import are not touched.
    const int before = rows().rowCount();
    const core::Outcome o = core::entryPoints().importData(this, QStringLiteral("WLDW"), *grid());
    if (o == core::Outcome::NotAvailable) {
        ui::showWarning(this, QStringLiteral("导入窗口不可用！"));
        return;
    }
    // Imported rows are members of the chosen category; the rest comes from the sheet.
    for (int row = before; row < rows().rowCount(); ++row) {
        if (rows().rowState(row) != db::Dataset::RowState::Inserted)
            continue;
        // A category from the sheet is kept. At the root there is none to give, so LB may stay
        // empty, and rowError then asks for it when the row is checked.
        if (m_category != QLatin1String("%") && rows().value(row, "LB").toString().isEmpty())
            rows().setValue(row, "LB", m_category);
        rows().setValue(row, "DWLX", 3);
        rows().setValue(row, "QY_FLAG", "T");
    }
}

void TFormHY::tbExcelClick()
{
    if (lacks("HY_DY_DC"))
        return;
    const QString file = ui::dialogs().chooseFile(this, true, QStringLiteral("另存为"), {}, QStringLiteral("Excel文件 (*.xlsx)"),
                                                  exportTitle() + QStringLiteral(".xlsx"));
    if (file.isEmpty())
        return;
    // A failed export is shown as a message; an exception must not leave a Qt event handler.
    try {
        exportRows(file, exportTitle());
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("导出"), QString::fromUtf8(e.what()));
    }
}

void TFormHY::tbPrintClick()
{
    if (lacks("HY_DY_DC"))
        return;
    printRows();
}

// The base class goes first because it can refuse to close; the settings are written only once the
// closing is accepted.
void TFormHY::closeEvent(QCloseEvent *e)
{
    business::MasterWindow::closeEvent(e);
    if (!e->isAccepted() || !DM().DefaultIni)
        return;
    try {
        DM().DefaultIni->writeInteger(m_windowName, QStringLiteral("PageSize"), m_pageSize);
        // The text is stored as typed; loadPage puts it through dayCount each time it is used.
        DM().DefaultIni->writeString(kPublic, QStringLiteral("Birthdy_Alert_Days"), Edit_Birthdy_Alert_Dates->text());
    } catch (const std::exception &) {
        // A settings file that cannot be written does not keep the window open.
    }
}

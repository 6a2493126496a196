/*
 * Edits accounts in BM_KM as a tree in which FL holds the parent's ID, with the direct children of
 * the chosen node in the grid. A tab picks the class, chooseClass rebuilds the tree, and
 * nodeChanged loads the rows. It also sets m_node, m_level and the parent's code and direction,
 * which new rows, extraction, checks and the save rely on. Deeper branches are read on demand by
 * addChildren. The save derives ID, full name and level in writeFirst, then refreshes the branch.
 * m_filling keeps tree rebuilding from being taken for a user's choice.
 */
#include "ZL_KMForm.h"

#include "platform/ui/CellEditors.h"

#include "GridColumns.h"
#include "OrgRules.h"
#include "core/BLL_1.h"
#include "platform/ui/Dialogs.h"

#include <QVBoxLayout>
#include "platform/db/Transaction.h"

#include <QAction>
#include <algorithm>
#include <QTabBar>
#include <QTreeWidget>

namespace masterdata {

namespace {

// Entry i belongs to class i + 1, as tab indexes start at 0 and class IDs at 1.
const char *const kClasses[5] = {"资产类", "负债类", "权益类", "成本类", "损益类"};

QStringList accountTypes()
{
    QStringList out;
    for (const char *t : {"流动资产", "长期资产", "流动负债", "长期负债", "所有者权益", "成本", "营业收入", "营业成本及税金", "期间费用",
                          "其它收益", "其它损失", "所得税", "其它类型"})
        out << QString::fromUtf8(t);
    return out;
}


} // namespace

TFormZL_KM::TFormZL_KM(QWidget *parent) : MasterWindow(QStringLiteral("会计科目"), true, parent)
{
    setObjectName(QStringLiteral("TFormZL_KM"));
    addStandardTools();
    addExitTool();
    build();
}

// Builds nothing itself, so a derived picker has to call build before the window can be used.
TFormZL_KM::TFormZL_KM(const QString &caption, bool picker, QWidget *parent)
    : MasterWindow(caption, !picker, parent), m_picker(picker)
{
}

// The tab and tree signals are connected last. Adding the first tab already makes it current, and
// that must not start a load before the rows and tree exist; the closing chooseClass(1) does the
// first load.
void TFormZL_KM::build()
{
    m_tabs = new QTabBar(this);
    for (int i = 0; i < 5; ++i)
        m_tabs->addTab(QStringLiteral("&%1.%2").arg(i + 1).arg(QString::fromUtf8(kClasses[i])));
    topArea()->addWidget(m_tabs);
    setUpRows(QStringLiteral("BM_KM"), {QStringLiteral("ID")},
              {textColumn("BM", "编码"), textColumn("MC", "名称"), textColumn("FX", "余额方向"), textColumn("LX", "科目类型"),
               tickColumn("FZ_DW", "辅助核算|往来单位"), tickColumn("FZ_BM", "辅助核算|部门"),
               tickColumn("FZ_YG", "辅助核算|员工"), tickColumn("QY_FLAG", "启用")});
    auto *cells = new ui::CellEditors(grid());
    cells->setPickList(QStringLiteral("FX"), {QStringLiteral("借"), QStringLiteral("贷")});
    cells->setPickList(QStringLiteral("LX"), accountTypes());
    addTree();
    auto *refresh = new QAction(QStringLiteral("刷新(&R)"), tree());
    connect(refresh, &QAction::triggered, this, [this] { chooseClass(m_class.toInt()); });
    tree()->addAction(refresh);
    tree()->setContextMenuPolicy(Qt::ActionsContextMenu);
    const char *words[4] = {"提取供货商(&G)", "提取客户(&K)", m_picker ? "提取仓库或库房(&C)" : "提取部门(&B)", "提取员工(&Y)"};
    std::vector<QAction *> menu;
    for (int i = 0; i < 4; ++i) {
        auto *a = new QAction(QString::fromUtf8(words[i]), grid());
        connect(a, &QAction::triggered, this, [this, i] { extractAccounts(i); });
        menu.push_back(a);
    }
    auto *clear = new QAction(QStringLiteral("清空科目(&Q)"), grid());
    connect(clear, &QAction::triggered, this, [this] { clearAccounts(); });
    menu.push_back(clear);
    // The picker lists the extraction of stores first.
    if (m_picker)
        std::rotate(menu.begin(), menu.begin() + 2, menu.begin() + 3);
    // For the picker the order is now 2, 0, 1, 3, then the clearing command. Moving an action does
    // not change what it extracts, since each one captured its own source number.
    for (QAction *a : menu)
        grid()->addAction(a);
    grid()->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The five class rows every chart needs (the picker leaves the chart as it is).
    if (!m_picker) {
        db::runInTransaction(connection(), [this] {
            // A class row already present is left untouched. Classes 1 and 4 start on the debit
            // side, the others on the credit side. Their CC of -1 places them one step above the
            // top accounts, which are saved with CC 0.
            for (int i = 1; i <= 5; ++i) {
                const QString d = QString::number(i);
                if (!connection().scalar(QStringLiteral("select 1 from BM_KM where ID=?"), {d}).isValid())
                    connection().exec(QStringLiteral("insert into BM_KM(ID,BM,MC,QC,FL,CC,FX,QY_FLAG) values(?,?,?,?,'*',-1,?,'T')"),
                                      {d, d, QStringLiteral("<<%1>>").arg(QString::fromUtf8(kClasses[i - 1])),
                                       QStringLiteral("<<%1>>").arg(QString::fromUtf8(kClasses[i - 1])),
                                       i == 1 || i == 4 ? QStringLiteral("借") : QStringLiteral("贷")});
            }
        });
    }
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) { chooseClass(i + 1); });
    connect(tree(), &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!m_filling && !tree()->property("filling").toInt())
            nodeChanged(item);
    });
    // Branches are read when first clicked. A node without children is asked again on each click,
    // so accounts added since then can appear.
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item->childCount() == 0)
            addChildren(item);
    });
    chooseClass(1);
}

// Adds rows to the grid alone; they are stored with the next save. Returns false for an unknown
// source, a declined question or a node already at the third level.
bool TFormZL_KM::extractAccounts(int source)
{
    struct Source {
        const char *word, *select;
    };
    // There is no separate store list: stores are departments.
    static const Source sources[4] = {{"供货商", "select BM,MC from BM_WLDW where DWLX=1"},
                                      {"客户", "select BM,MC from BM_WLDW where DWLX>1"},
                                      {"部门", "select BM,MC from BM_BM where 1=1"},
                                      {"员工", "select BM,MC from BM_YG where 1=1"}};
    if (source < 0 || source > 3)
        return false;
    const QString word = source == 2 && m_picker ? QStringLiteral("仓库或库房") : QString::fromUtf8(sources[source].word);
    if (!ui::askYesNo(this, QStringLiteral("您确信要提取%1吗?").arg(word), false))
        return false;
    // Sub-accounts stay within three levels.
    if (m_level >= 3) {
        ui::showWarning(this, QStringLiteral("科目编码不能超过三级！"));
        return false;
    }
    // Every select ends in a where clause, which is why the common condition can be appended with
    // "and".
    db::Rows r = connection().query(QString::fromUtf8(sources[source].select) + QStringLiteral(" and QY_FLAG='T' order by BM"));
    while (r.next()) {
        // The parent's code becomes the prefix: under parent 1122, a partner with code 001 gives
        // account 1122001.
        const QString code = m_parentCode + r.value(0).toString();
        bool present = false;
        for (int i = 0; i < rows().rowCount() && !present; ++i)
            present = rows().value(i, "BM").toString() == code;
        // The comparison covers rows appended earlier in this loop too, so running the command
        // twice adds nothing the second time.
        if (present)
            continue;
        const int row = rows().appendRow();
        rows().setValue(row, "BM", code);
        rows().setValue(row, "MC", r.value(1));
        // FL ties the row to the chosen node. ID, QC and CC stay unset here because writeFirst
        // works them out.
        rows().setValue(row, "FL", m_node);
        rows().setValue(row, "FX", m_parentDirection);
        for (const char *f : {"FZ_DW", "FZ_BM", "FZ_YG"})
            rows().setValue(row, f, "F");
        rows().setValue(row, "QY_FLAG", "T");
    }
    return true;
}

bool TFormZL_KM::clearAccounts()
{
    if (!ui::askYesNo(this, QStringLiteral("您确信要清空科目吗?"), false))
        return false;
    // Every row is tested before the first one is removed, so a refusal leaves the list whole,
    // with the cursor on the refused account.
    for (int i = 0; i < rows().rowCount(); ++i)
        if (!canDelete(i)) {
            setCurrentRow(i);
            return false;
        }
    while (rows().rowCount() > 0)
        rows().removeRow(rows().rowCount() - 1);
    return true;
}

// Replaces the node's children with those stored now. Pointers to the old child items are invalid
// afterwards. m_filling is cleared at the end, not restored, so a caller cannot keep it set across
// this call.
void TFormZL_KM::addChildren(QTreeWidgetItem *node)
{
    m_filling = true;
    qDeleteAll(node->takeChildren());
    db::Rows r = connection().query(QStringLiteral("select BM,MC,ID from BM_KM where FL=? order by BM"),
                                    {node->data(0, Qt::UserRole)});
    while (r.next()) {
        auto *child = new QTreeWidgetItem(node, {r.value(0).toString() + QLatin1Char('.') + r.value(1).toString()});
        child->setData(0, Qt::UserRole, r.value(2));
    }
    node->setExpanded(true);
    m_filling = false;
}

// Pending edits are settled first because the tree and rows are about to be replaced. When that
// fails, the tab goes back to the old class with its signals blocked; otherwise the change would
// call this method again.
void TFormZL_KM::chooseClass(int digit)
{
    // A failed save keeps the rows under the class they belong to.
    if (!offerSave()) {
        QSignalBlocker b(m_tabs);
        m_tabs->setCurrentIndex(m_class.toInt() - 1);
        return;
    }
    m_class = QString::number(digit);
    if (m_tabs->currentIndex() != digit - 1) {
        QSignalBlocker b(m_tabs);
        m_tabs->setCurrentIndex(digit - 1);
    }
    m_filling = true;
    tree()->clear();
    auto *root = new QTreeWidgetItem(tree(), {QStringLiteral("全部(%1)").arg(QString::fromUtf8(kClasses[digit - 1]))});
    root->setData(0, Qt::UserRole, m_class);
    m_filling = false;
    addChildren(root);
    tree()->setCurrentItem(root);
    // setCurrentItem signals only when the current item changes, so the rows are loaded explicitly
    // as well.
    nodeChanged(root);
}

// Walks down the path, reading branches as needed: "1001,100101" looks for "1001" and then for
// "1001,100101". It searches the class on show, so chooseClass must come first for an account of
// another class. A missing step returns false and leaves the selection alone.
bool TFormZL_KM::selectAccount(const QString &id)
{
    QTreeWidgetItem *node = tree()->topLevelItem(0);
    const QStringList parts = id.split(QLatin1Char(','));
    QString path;
    for (const QString &p : parts) {
        path = path.isEmpty() ? p : path + QLatin1Char(',') + p;
        if (path == m_class)
            continue;
        if (node->childCount() == 0)
            addChildren(node);
        QTreeWidgetItem *next = findNode(node, path);
        if (!next)
            return false;
        node = next;
    }
    tree()->setCurrentItem(node);
    return true;
}

void TFormZL_KM::nodeChanged(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // The ID is copied before settling, since a save can delete the item the pointer refers to.
    const QString code = item->data(0, Qt::UserRole).toString();
    if (!settleBeforeNode(m_node))
        return;
    // The save may have rebuilt the node.
    item = nodeAgain(code);
    if (!item)
        return;
    m_node = code;
    m_level = treeLevel(item);
    db::Rows r = connection().query(QStringLiteral("select BM,FX from BM_KM where ID=?"), {m_node});
    if (r.next()) {
        m_parentCode = r.value(0).toString();
        m_parentDirection = r.value(1).toString();
    }
    loadRows(QStringLiteral("select * from BM_KM where FL=? order by BM"), {m_node});
    // Column 3 is LX, offered for top accounts alone. Columns 4 to 6 are the auxiliary ticks,
    // offered for the first two account levels.
    grid()->setColumnHidden(3, m_level != 0);
    for (int c : {4, 5, 6})
        grid()->setColumnHidden(c, m_level > 1);
}

bool TFormZL_KM::canInsert()
{
    // The class root is level 0, so nodes at levels 0, 1 and 2 accept children, which makes three
    // levels of accounts.
    if (m_level >= 3) {
        ui::showWarning(this, QStringLiteral("科目编码不能超过三级！"));
        return false;
    }
    return true;
}

void TFormZL_KM::initRow(int row)
{
    QString code = lastCode();
    rows().setValue(row, "BM", BLL_1::NextCode(connection(), code, m_parentCode, QStringLiteral("001"), QStringLiteral("fl"),
                                               QStringLiteral("BM_KM")));
    rows().setValue(row, "FL", m_node);
    // A sub-account starts on its parent's balance side; the user may still change it.
    rows().setValue(row, "FX", m_parentDirection);
    for (const char *f : {"FZ_DW", "FZ_BM", "FZ_YG"})
        rows().setValue(row, f, "F");
    rows().setValue(row, "QY_FLAG", "T");
}

bool TFormZL_KM::canDelete(int row)
{
    // A row not yet saved has nothing stored that could refer to it, so it goes without a check.
    if (rows().rowState(row) == db::Dataset::RowState::Inserted)
        return true;
    return !accountDeleteRefused(connection(), rows().value(row, "ID").toString(), rows().value(row, "BM").toString(), this);
}

QString TFormZL_KM::rowError(int row)
{
    return accountRowError(rows().value(row, "FX").toString(), rows().value(row, "BM").toString(), m_parentCode);
}

// Top accounts use their own code and name; deeper ones extend the parent's. With 1001 as the
// node, code 100101 gets the ID "1001,100101", and its full name is the parent's, " - " and its
// own.
void TFormZL_KM::writeFirst()
{
    // The full names follow the parent's as stored now, not as read when
    // its node was chosen (another window may have renamed it since).
    const bool root = m_level == 0;
    QString parentName;
    if (!root) {
        // The dialect's lock clause is meant to hold the parent row, so that its name cannot
        // change between this read and the writing of the children.
        const QVariant stored = connection().scalar(QStringLiteral("select QC from BM_KM where ID=?") + connection().dialect().forUpdate(),
                                                    {m_node});
        if (!stored.isValid())
            throw db::ConflictError(QStringLiteral("上级科目[%1]已被他人删除，请刷新后重新录入！").arg(m_parentCode));
        parentName = stored.toString();
    }
    for (int i = 0; i < rows().rowCount(); ++i) {
        const QString bm = rows().value(i, "BM").toString(), mc = rows().value(i, "MC").toString();
        const QString id = root ? bm : m_node + QLatin1Char(',') + bm;
        const QString qc = root ? mc : parentName + QStringLiteral(" - ") + mc;
        // Equal values are not set again, so rows the user did not touch are not marked as
        // changed.
        auto set = [&](const char *f, const QVariant &v) {
            if (!db::sameValue(rows().value(i, f), v))
                rows().setValue(i, f, v);
        };
        set("ID", id);
        set("QC", qc);
        set("CC", m_level);
    }
}

void TFormZL_KM::afterSave()
{
    // The saved rows are tree nodes too, so the branch has to show new codes and names.
    reloadNodeChildren(m_node, [this] {
        if (auto *node = tree()->currentItem())
            addChildren(node);
    });
}

void TFormZL_KM::edited(int row, const QString &field)
{
    if (!m_picker && field.compare(QLatin1String("BM"), Qt::CaseInsensitive) == 0 &&
        codeTaken(QStringLiteral("BM_KM"), rows().value(row, "BM").toString(), row))
        rows().setValue(row, "BM", QVariant());
    // One auxiliary kind at most.
    const QStringList aux{"FZ_DW", "FZ_BM", "FZ_YG"};
    // Ticking FZ_BM while FZ_DW is "T" sets FZ_DW to "F". Removing a tick changes no other field.
    for (const QString &a : aux)
        if (a.compare(field, Qt::CaseInsensitive) == 0 && rows().value(row, a).toString() == QLatin1String("T"))
            for (const QString &other : aux)
                if (other != a && rows().value(row, other).toString() != QLatin1String("F"))
                    rows().setValue(row, other, "F");
}

} // namespace masterdata

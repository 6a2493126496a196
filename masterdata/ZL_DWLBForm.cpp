/*
 * Edits the partner categories of four kinds, one tab per kind, each with its own tree.
 * chooseKind() settles unsaved rows, switches the kind and refills the tree; nodeChanged() then
 * loads the children of the selected node. Together m_kind, m_node and m_level describe the rows
 * in the grid, and new rows, checks and saving rely on them. They may change only after the old
 * rows are settled.
 */
#include "ZL_DWLBForm.h"

#include "GridColumns.h"
#include "OrgRules.h"
#include "core/BLL_1.h"
#include "platform/ui/Dialogs.h"

#include <QVBoxLayout>

#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace masterdata {

namespace {

// The order is fixed: the position plus one is the kind stored in LX, so the first tab is kind 1
// and the last kind 4. Moving a name would show stored categories under the wrong tab.
const char *const kTabs[4] = {"供货商类别", "经销商类别", "VIP会员类别", "普通客户类别"};


} // namespace

TFormZL_DWLB::TFormZL_DWLB(QWidget *parent) : MasterWindow(QStringLiteral("往来单位类别"), true, parent)
{
    setObjectName(QStringLiteral("TFormZL_DWLB"));
    addStandardTools();
    addExitTool();
    m_tabs = new QTabBar(this);
    for (const char *t : kTabs)
        m_tabs->addTab(QString::fromUtf8(t));
    topArea()->addWidget(m_tabs);
    setUpRows(QStringLiteral("BM_DWLB"), {QStringLiteral("BM")},
              {textColumn("BM", "编码"), textColumn("MC", "名称"), tickColumn("QY_FLAG", "启用")});
    addTree();
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) { chooseKind(i + 1); });
    connect(tree(), &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!tree()->property("filling").toInt())
            nodeChanged(item);
    });
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (BLL_1::nodeDatum(item) != QLatin1String("*"))
            BLL_1::ExpandPartnerCategory(connection(), true, tree(), m_kind, 0, BLL_1::nodeDatum(item));
    });
    // The tabs were added before currentChanged was connected, so the first kind has to be loaded
    // by hand.
    chooseKind(1);
}

void TFormZL_DWLB::chooseKind(int kind)
{
    // A failed save keeps the rows under the kind they belong to.
    if (!offerSave()) {
        // The tab bar has already moved when this runs, so it is set back to the old kind. Without
        // the blocker that would emit currentChanged and enter chooseKind() again, asking about
        // the same rows.
        QSignalBlocker b(m_tabs);
        m_tabs->setCurrentIndex(m_kind - 1);
        return;
    }
    m_kind = kind;
    // True only when the call did not come from the tab bar, whose index would match already.
    if (m_tabs->currentIndex() != kind - 1) {
        QSignalBlocker b(m_tabs);
        m_tabs->setCurrentIndex(kind - 1);
    }
    BLL_1::FillPartnerCategoryTree(connection(), tree(), QString::fromUtf8(kTabs[kind - 1]), kind, 0);
    tree()->setCurrentItem(tree()->topLevelItem(0));
    nodeChanged(tree()->topLevelItem(0));
}

bool TFormZL_DWLB::selectCategory(const QString &code)
{
    return selectCodeNode(tree(), code, [this](const QString &part) {
        BLL_1::ExpandPartnerCategory(connection(), true, tree(), m_kind, 0, part);
    });
}

void TFormZL_DWLB::nodeChanged(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString code = BLL_1::nodeDatum(item);
    // The old node is settled while m_node and m_level still belong to its rows; on failure they
    // stay unchanged.
    if (!settleBeforeNode(m_node))
        return;
    // The save may have rebuilt the node.
    item = nodeAgain(code);
    if (!item)
        return;
    m_node = code;
    m_level = treeLevel(item);
    // Both conditions are needed: top categories of all four kinds have "*" in FL, and only LX
    // tells them apart.
    loadRows(QStringLiteral("select * from BM_DWLB where LX=? and FL=? order by BM"), {m_kind, m_node});
}

// Below a category the new code is derived from that category's code through the fl column. At the
// top there is no parent code, so the kind's number takes its place and lx is the column: kind 3
// passes "3".
void TFormZL_DWLB::initRow(int row)
{
    QString code = lastCode();
    const bool top = m_node == QLatin1String("*");
    rows().setValue(row, "BM",
                    BLL_1::NextCode(connection(), code, top ? QString::number(m_kind) : m_node, QStringLiteral("01"),
                                    top ? QStringLiteral("lx") : QStringLiteral("fl"), QStringLiteral("BM_DWLB")));
    rows().setValue(row, "FL", m_node);
    rows().setValue(row, "LX", m_kind);
    rows().setValue(row, "QY_FLAG", "T");
}

bool TFormZL_DWLB::canDelete(int row)
{
    const QString code = rows().value(row, "BM").toString();
    // Only a stored row is checked for children. One child is enough to refuse, hence the limit of
    // 1; a valid scalar means that a row was found.
    if (rows().rowState(row) != db::Dataset::RowState::Inserted &&
        connection().scalar(connection().dialect().limit(QStringLiteral("select 1 from BM_DWLB where FL=?"), 1), {code}).isValid()) {
        ui::showWarning(this, QStringLiteral("请先删除该类别的下级类别！"));
        return false;
    }
    return true;
}

QString TFormZL_DWLB::rowError(int row)
{
    return codeTreeRowError(rows().value(row, "BM").toString(), m_node, m_node == QLatin1String("*"));
}

bool TFormZL_DWLB::prepareSave()
{
    // Null is tested apart from the number because it converts to 0 and could be mistaken for a
    // level of 0.
    for (int i = 0; i < rows().rowCount(); ++i)
        if (rows().value(i, "CC").isNull() || rows().value(i, "CC").toInt() != m_level)
            rows().setValue(i, "CC", m_level);
    return true;
}

void TFormZL_DWLB::afterSave()
{
    reloadNodeChildren(m_node, [this] { BLL_1::ExpandPartnerCategory(connection(), false, tree(), m_kind, 0, m_node); });
}

void TFormZL_DWLB::edited(int row, const QString &field)
{
    // A code that is taken is cleared straight away, leaving the user to enter another.
    if (field.compare(QLatin1String("BM"), Qt::CaseInsensitive) == 0 &&
        codeTaken(QStringLiteral("BM_DWLB"), rows().value(row, "BM").toString(), row))
        rows().setValue(row, "BM", QVariant());
}

// The tab's name is added because the window title is the same for all kinds: kind 1 ends in
// "-供货商类别".
QString TFormZL_DWLB::exportTitle() const
{
    return windowTitle() + QLatin1Char('-') + QString::fromUtf8(kTabs[m_kind - 1]);
}

} // namespace masterdata

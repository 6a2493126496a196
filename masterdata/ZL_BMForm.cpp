/*
 * Edits the department tree one level at a time: the tree selects a parent and the grid holds its
 * direct children. nodeChanged() is the centre of it. It settles unsaved rows, then sets the
 * parent code, level and type, and loads the rows. New rows, row checks and saving read these
 * fields, so they must describe the rows in the grid at all times. After a save the children of
 * the parent are read into the tree again.
 */
#include "ZL_BMForm.h"

#include "platform/ui/CellEditors.h"

#include "GridColumns.h"
#include "OrgRules.h"
#include "core/BLL_1.h"

#include <QTreeWidget>

namespace masterdata {


TFormZL_BM::TFormZL_BM(QWidget *parent) : MasterWindow(QStringLiteral("部门资料"), true, parent)
{
    setObjectName(QStringLiteral("TFormZL_BM"));
    addStandardTools();
    addExitTool();
    setUpRows(QStringLiteral("BM_BM"), {QStringLiteral("BM")},
              {textColumn("BM", "编码"), textColumn("MC", "名称"), textColumn("DZ", "地址"), textColumn("DH", "电话"),
               textColumn("LXR", "联系人"), textColumn("LX", "部门类型"), tickColumn("QY_FLAG", "启用")});
    (new ui::CellEditors(grid()))
        ->setPickList(QStringLiteral("LX"), {QStringLiteral("总部"), QStringLiteral("自营"), QStringLiteral("加盟"), QStringLiteral("科室")});
    addTree();
    // The filling property is 1 while nodeChanged() expands a node; a change of current item
    // during that time must not start another load. Unset, it reads as 0.
    connect(tree(), &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!tree()->property("filling").toInt())
            nodeChanged(item);
    });
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (BLL_1::nodeDatum(item) != QLatin1String("*"))
            BLL_1::ExpandCategory(connection(), true, tree(), BLL_1::nodeDatum(item), {}, QStringLiteral("BM_BM"), false);
    });
    rebuildTree();
}

void TFormZL_BM::rebuildTree()
{
    BLL_1::FillCategoryTree(connection(), tree(), QStringLiteral("*"), QStringLiteral("部门资料"), {},
                            QStringLiteral("BM_BM"), false, false, QStringLiteral("*"));
    tree()->setCurrentItem(tree()->topLevelItem(0));
    // Called directly because setCurrentItem() emits nothing when the item is current already, and
    // the root's rows have to be loaded in either case.
    nodeChanged(tree()->topLevelItem(0));
}

bool TFormZL_BM::selectNode(const QString &code)
{
    if (code == QLatin1String("*")) {
        tree()->setCurrentItem(tree()->topLevelItem(0));
        return true;
    }
    return selectCodeNode(tree(), code, [this](const QString &part) {
        BLL_1::ExpandCategory(connection(), true, tree(), part, {}, QStringLiteral("BM_BM"), false);
    });
}

void TFormZL_BM::nodeChanged(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString code = BLL_1::nodeDatum(item);
    // Comes before m_parent, m_level and m_parentType change, since saving the old rows still
    // needs the old values. If it fails, those fields and the grid stay with the old node.
    if (!settleBeforeNode(m_parent))
        return;
    // The save may have rebuilt the node.
    item = nodeAgain(code);
    if (!item)
        return;
    m_parent = code;
    m_level = treeLevel(item);
    // Selecting a node by keyboard shows its sub-departments as a click does.
    if (code != QStringLiteral("*") && item->childCount() == 0) {
        tree()->setProperty("filling", 1);
        BLL_1::ExpandCategory(connection(), true, tree(), code, {}, QStringLiteral("BM_BM"), false);
        tree()->setProperty("filling", 0);
    }
    // The root has no row of its own in BM_BM, so "*" serves as its type without a query.
    m_parentType = code == QLatin1String("*")
                       ? QStringLiteral("*")
                       : connection().scalar(QStringLiteral("select LX from BM_BM where BM=?"), {code}).toString().trimmed();
    // A section keeps no sub-departments: its grid stays closed.
    m_open = m_parentType != QStringLiteral("科室");
    // For a section the control character \x01 is bound instead of its code; ordinary codes do not
    // equal it, so the grid comes up empty and canInsert() refuses new rows.
    loadRows(QStringLiteral("select * from BM_BM where FL=? order by BM"),
             {m_open ? code : QStringLiteral("\x01")});
}

bool TFormZL_BM::canInsert()
{
    return m_open;
}

// The new code is worked out from the last code in the grid and the parent, with "01" passed as
// the starting number. The type offered depends on the parent's type.
void TFormZL_BM::initRow(int row)
{
    QString code = lastCode();
    rows().setValue(row, "BM",
                    BLL_1::NextCode(connection(), code, m_parent,
                                    QStringLiteral("01"), QStringLiteral("fl"), QStringLiteral("BM_BM")));
    rows().setValue(row, "FL", m_parent);
    rows().setValue(row, "LX", newDepartmentType(m_parentType));
    rows().setValue(row, "QY_FLAG", "T");
}

bool TFormZL_BM::canDelete(int row)
{
    // A row not yet saved has nothing in the database that could forbid its removal.
    if (rows().rowState(row) == db::Dataset::RowState::Inserted)
        return true;
    return !departmentDeleteRefused(connection(), rows().value(row, "BM").toString(), this);
}

QString TFormZL_BM::rowError(int row)
{
    return departmentRowError(m_parentType, m_parent, rows().value(row, "LX").toString(),
                              rows().value(row, "BM").toString());
}

bool TFormZL_BM::prepareSave()
{
    // Stores the tree level in CC for rows where it is missing or differs. The null test is needed
    // because null reads as 0 and would pass for a level of 0.
    for (int i = 0; i < rows().rowCount(); ++i)
        if (rows().value(i, "CC").toInt() != m_level || rows().value(i, "CC").isNull())
            rows().setValue(i, "CC", m_level);
    return true;
}

void TFormZL_BM::afterSave()
{
    reloadNodeChildren(m_parent, [this] {
        BLL_1::ExpandCategory(connection(), false, tree(), m_parent, {}, QStringLiteral("BM_BM"), false);
    });
}

void TFormZL_BM::edited(int row, const QString &field)
{
    // A code already in use is blanked at once, so the duplicate does not stay in the row. The row
    // index is passed along so the row can be told from the others.
    if (field.compare(QLatin1String("BM"), Qt::CaseInsensitive) == 0 &&
        codeTaken(QStringLiteral("BM_BM"), rows().value(row, "BM").toString(), row))
        rows().setValue(row, "BM", QVariant());
}

} // namespace masterdata

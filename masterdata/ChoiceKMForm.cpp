/*
 * Lets the user pick one account from the tree or the grid of TFormZL_KM and hands it to callers
 * through core's entry points. choose reads the account from the database, keeps its path, name
 * and auxiliary kind in the form and accepts the dialog. pick then copies these into a
 * core::Picked while the form still exists.
 */
#include "ChoiceKMForm.h"

#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QTreeWidget>

namespace masterdata {

TFormChoiceKM::TFormChoiceKM(QWidget *owner, const QString &classDigit, const QString &initialName)
    : TFormZL_KM(QStringLiteral("<<会计科目>>选择"), true, owner)
{
    setObjectName(QStringLiteral("TFormChoiceKM"));
    addTool(QStringLiteral("保存[&S]"), [this] { save(); });
    addTool(QStringLiteral("选中[&O]"), [this] { choose(tree()->hasFocus()); });
    addExitTool();
    build();
    tree()->setToolTip(QStringLiteral("双击选中"));
    // Any other text, an empty one included, leaves the class as build() set it.
    if (QStringList{"1", "2", "3", "4", "5"}.contains(classDigit))
        chooseClass(classDigit.toInt());
    // The search is limited to accounts directly under the current node, so the class has to be
    // chosen first.
    if (!initialName.isEmpty()) {
        const QVariant id = connection().scalar(QStringLiteral("select ID from BM_KM where FL=? and MC=?"),
                                                {currentNode(), initialName});
        if (id.isValid())
            selectAccount(id.toString());
    }
    connect(tree(), &QTreeWidget::itemDoubleClicked, this, [this] { choose(true); });
    connect(grid(), &QAbstractItemView::doubleClicked, this, [this] { choose(false); });
}

bool TFormChoiceKM::choose(bool fromTree)
{
    QString id;
    if (fromTree) {
        QTreeWidgetItem *node = tree()->currentItem();
        id = node ? node->data(0, Qt::UserRole).toString() : QString();
        // A class root is no account.
        if (id.isEmpty() || QStringLiteral("1,2,3,4,5").contains(id))
            return false;
    } else {
        const int row = currentRow();
        // A row has its path only once saved.
        if (row < 0 || rows().rowState(row) == db::Dataset::RowState::Inserted)
            return false;
        id = rows().value(row, "ID").toString();
        if (id.isEmpty())
            return false;
    }
    // The details come from the saved row, so unsaved edits in the grid do not reach the caller.
    // An ID without a row in BM_KM chooses nothing.
    db::Rows r = connection().query(QStringLiteral("select QC,FZ_DW,FZ_BM,FZ_YG from BM_KM where ID=?"), {id});
    if (!r.next())
        return false;
    m_path = id;
    m_name = r.value(0).toString();
    // One kind is kept at most, and the first flag set wins: with both FZ_DW and FZ_YG set the
    // result is "DW".
    m_aux = isTrueFlag(r.value(1))   ? QStringLiteral("DW")
            : isTrueFlag(r.value(2)) ? QStringLiteral("BM")
            : isTrueFlag(r.value(3)) ? QStringLiteral("YG")
                                     : QString();
    accept();
    return true;
}

namespace {

core::Picked pick(const QString &classDigit, const QString &initialName, QStringList *path)
{
    TFormChoiceKM w(nullptr, classDigit, initialName);
    core::Picked p;
    // An accepted dialog without a path also counts as cancelled, so parts below has a last
    // element to read.
    p.outcome = ui::dialogs().runModal(w) == QDialog::Accepted && !w.chosenPath().isEmpty() ? core::Outcome::Ok
                                                                                             : core::Outcome::Cancelled;
    if (!p.ok())
        return p;
    // The ID is a comma-separated path whose last part is the code: "1,1001,100101" gives
    // "100101".
    const QStringList parts = w.chosenPath().split(QLatin1Char(','));
    p.code = parts.last();
    p.name = w.chosenName();
    p.auxKind = w.chosenAuxKind();
    if (path)
        *path = parts;
    return p;
}

} // namespace

// Both entries share pick; the second also fills the caller's path, which stays untouched on
// cancel.
void installAccountPicker()
{
    core::EntryPoints &e = core::entryPoints();
    e.chooseAccount.install([](const QString &category, const QString &filter) { return pick(category, filter, nullptr); });
    e.chooseAccountPath.install([](const QString &category, QStringList &path) { return pick(category, {}, &path); });
}

} // namespace masterdata

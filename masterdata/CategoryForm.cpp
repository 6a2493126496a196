/*
 * Loads the rows of BM_SPLB whose FL is the selected tree node into one dataset, which the grid
 * edits in place. A node change goes through selectParent, which settles pending edits before it
 * loads the new node's rows. Inserting and deleting touch just the dataset; save checks the rows,
 * writes them in a transaction and then rebuilds the tree below the current node. The two free
 * functions work on a dataset alone, without the form. m_parent and m_level describe the loaded
 * rows and must change together with them.
 */
#include "CategoryForm.h"

#include "GoodsList.h"

#include "core/BLL_1.h"
#include "core/DMForm.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace masterdata {

// Rows are tested from the top and the first bad one is returned, so the user mends one row at a
// time. Under parent "01", code "0203" fails because its first two characters are "02". An empty
// code there fails the prefix test too, but is reported as not filled in, since that test comes
// later.
CategoryProblem checkCategoryRows(const db::Dataset &rows, const QString &parent)
{
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString bm = rows.value(row, QStringLiteral("BM")).toString().trimmed();
        // The last failing test of a row wins.
        QString message;
        // The root "*" is a marker and no code, so top-level rows need no prefix.
        if (parent != QLatin1String("*") && bm.left(parent.size()) != parent)
            message = QStringLiteral("当前行[编码]的前%1位必须是[%2]！").arg(parent.size()).arg(parent);
        if (bm.isEmpty())
            message = QStringLiteral("当前行[编码]还没有填呢！");
        if (bm == QLatin1String("*"))
            message = QStringLiteral("当前行[编码]不能为[*]！");
        if (!message.isEmpty())
            return {row, message};
    }
    // The default row of -1 tells the caller that no row failed; an empty dataset ends here too.
    return {};
}

// Builds one update per row from the columns that hold a value, matching goods by the start of
// their LB. The values are taken as the dataset holds them, saved or not. An exception from one
// update leaves the lambda, so it ends the whole push.
void pushCategoryRules(db::Connection &c, const db::Dataset &rows)
{
    db::runInTransaction(c, [&] {
        // Rows run from last to first: if two codes both start a good's LB, the upper row is
        // written last and its values stand.
        for (int row = rows.rowCount() - 1; row >= 0; --row) {
            QStringList sets;
            QVariantList params;
            for (const char *column : {"TCL_LR", "TCL_JE", "TCL_SL", "JFGZ"}) {
                // A null or blank cell means "leave the goods as they are"; a 0 is a value and is
                // pushed.
                const QVariant v = rows.value(row, QLatin1String(column));
                if (v.isNull() || v.toString().trimmed().isEmpty())
                    continue;
                sets << QLatin1String(column) + QStringLiteral("=?");
                // The points rule is bound as text, the three rates as numbers.
                params << (QLatin1String(column) == QLatin1String("JFGZ") ? QVariant(v.toString()) : QVariant(v.toDouble()));
            }
            // Without this a row with no values would build an update with an empty set list.
            if (sets.isEmpty())
                continue;
            // The pattern goes in last because its placeholder follows those of the set list. Code
            // "01" with TCL_LR 5 and the rest blank binds 5 and then "01%", which reaches goods
            // under "01" and "0102" alike. Escaping keeps a % or _ inside a code literal.
            params << db::Dialect::escapeLike(rows.value(row, QStringLiteral("BM")).toString()) + QLatin1Char('%');
            c.exec(QStringLiteral("update BM_SP set ") + sets.join(QLatin1Char(',')) + QStringLiteral(" where ")
                       + c.dialect().likeClause(QStringLiteral("LB")),
                   params);
        }
    });
}

TFormZL_SPLB::TFormZL_SPLB(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormZL_SPLB"));
    setWindowTitle(QStringLiteral("商品类别"));
    db::Connection &c = DM().MainConnection;
    m_rows = std::make_unique<db::Dataset>(c, QStringLiteral("BM_SPLB"), QStringList{QStringLiteral("BM")});
    // FL and CC have no grid column: insertRow fills FL, and save fills CC.
    m_rows->setColumns({QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("FL"), QStringLiteral("CC"), QStringLiteral("TCL_LR"),
                        QStringLiteral("TCL_JE"), QStringLiteral("TCL_SL"), QStringLiteral("JFGZ"), QStringLiteral("QY_FLAG")});
    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_grid = new ui::DataGrid;
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    std::vector<ui::DataGridColumn> columns;
    const std::pair<const char *, const char *> shown[] = {
        {"BM", "编码"}, {"MC", "名称"}, {"TCL_LR", "所属商品提成率(额)|毛利(%)"}, {"TCL_JE", "所属商品提成率(额)|销售额(%)"},
        {"TCL_SL", "所属商品提成率(额)|数量"}, {"JFGZ", "所属商品积分规则"}, {"QY_FLAG", "启用"}};
    for (const auto &[field, title] : shown) {
        ui::DataGridColumn col;
        col.column.field = QLatin1String(field);
        col.column.title = QString::fromUtf8(title);
        col.column.tick = col.column.field == QLatin1String("QY_FLAG");
        columns.push_back(col);
    }
    m_grid->setDataset(*m_rows, columns);

    auto *bar = new QHBoxLayout;
    const auto button = [&](const QString &text, std::function<void()> fn) { addToolButton(bar, text, this, std::move(fn)); };
    button(QStringLiteral("新增"), [this] { insertRow(); });
    button(QStringLiteral("删除"), [this] { deleteRow(); });
    button(QStringLiteral("保存[&S]"), [this] { save(); });
    button(QStringLiteral("更新[&U]"), [this] { pushToGoods(); });
    button(QStringLiteral("退出[&E]"), [this] { close(); });
    bar->addStretch();
    auto *split = new QSplitter;
    split->addWidget(m_tree);
    split->addWidget(m_grid);
    split->setStretchFactor(1, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(split, 1);

    // The signal also comes with no item, for example when the tree is cleared; the loaded rows
    // then stay as they are.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!item)
            return;
        // The level is the number of ancestors: 0 for the root, 1 for a node right below it. save
        // stores it in CC of the rows listed under that node.
        int level = 0;
        for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
            ++level;
        selectParent(BLL_1::nodeDatum(item), level);
    });
    // Child nodes are fetched on the first click. A node that already has children is not expanded
    // again, and the root is filled by FillCategoryTree instead.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item->childCount() == 0 && BLL_1::nodeDatum(item) != QLatin1String("*"))
            BLL_1::ExpandCategory(DM().MainConnection, true, m_tree, BLL_1::nodeDatum(item), {}, QStringLiteral("BM_SPLB"), false);
    });
    // This comes after the connects on purpose: making the root current fires currentItemChanged,
    // which loads the first rows. With a closed connection the tree and grid stay empty.
    if (c.isOpen()) {
        BLL_1::FillCategoryTree(c, m_tree, QStringLiteral("*"), QStringLiteral("商品类别"), {}, QStringLiteral("BM_SPLB"), false, false,
                                QStringLiteral("*"));
        if (m_tree->topLevelItemCount() > 0)
            m_tree->setCurrentItem(m_tree->topLevelItem(0));
    }
}

// Defined here because the header only forward-declares db::Dataset, and unique_ptr needs the full
// type to delete it.
TFormZL_SPLB::~TFormZL_SPLB() = default;

void TFormZL_SPLB::selectParent(const QString &parent, int level)
{
    // Must run before m_parent and m_level change, since save checks the codes against the old
    // parent and writes the old level.
    if (m_rows->hasChanges() && ui::askYesNo(this, QStringLiteral("数据没有保存，现在保存吗？"), true))
        save();
    // Edits still pending after a No or a failed save are dropped here, so the new node starts
    // without them.
    m_rows->cancelChanges();
    m_parent = parent;
    m_level = level;
    m_rows->load(QStringLiteral("select * from BM_SPLB where FL=? order by BM"), {parent});
}

bool TFormZL_SPLB::insertRow()
{
    // Rows are ordered by BM when loaded, so the last one normally holds the highest code; with no
    // rows the text is empty and NextCode has just the parent and "01" to go by.
    QString last = m_rows->rowCount() ? m_rows->value(m_rows->rowCount() - 1, QStringLiteral("BM")).toString() : QString();
    const QString code = BLL_1::NextCode(DM().MainConnection, last, m_parent, QStringLiteral("01"), QStringLiteral("fl"),
                                         QStringLiteral("BM_SPLB"));
    const int row = m_rows->appendRow();
    m_rows->setValue(row, QStringLiteral("BM"), code);
    m_rows->setValue(row, QStringLiteral("FL"), m_parent);
    m_rows->setValue(row, QStringLiteral("QY_FLAG"), QStringLiteral("T"));
    // Column 1 is the name, the first cell left to type since the code is already filled in.
    m_grid->setCurrentIndex(m_grid->model()->index(row, 1));
    return true;
}

// Refuses while the database still holds sub-categories or goods for the code. The row leaves just
// the dataset here; the table changes when save writes.
bool TFormZL_SPLB::deleteRow()
{
    const int row = m_grid->currentIndex().row();
    if (row < 0 || row >= m_rows->rowCount())
        return false;
    db::Connection &c = DM().MainConnection;
    const QString code = m_rows->value(row, QStringLiteral("BM")).toString();
    if (c.scalar(c.dialect().limit(QStringLiteral("select 1 from BM_SPLB where FL=?"), 1), {code}).isValid()) {
        ui::showWarning(this, QStringLiteral("请先删除该类别的下级类别！"));
        return false;
    }
    // Matching by prefix also finds goods filed in deeper categories: "01" is held back by a good
    // with LB "010203".
    if (c.scalar(c.dialect().limit(QStringLiteral("select 1 from BM_SP where ") + c.dialect().likeClause(QStringLiteral("LB")), 1),
                 {db::Dialect::escapeLike(code) + QLatin1Char('%')})
            .isValid()) {
        ui::showWarning(this, QStringLiteral("请先删除该商品类别所属的商品资料！"));
        return false;
    }
    m_rows->removeRow(row);
    return true;
}

bool TFormZL_SPLB::save()
{
    const CategoryProblem problem = checkCategoryRows(*m_rows, m_parent);
    if (problem.row >= 0) {
        // The cursor goes to the code cell of the failing row before the warning shows, so the
        // user returns to the right place.
        m_grid->setCurrentIndex(m_grid->model()->index(problem.row, 0));
        ui::showWarning(this, problem.message);
        return false;
    }
    for (int row = 0; row < m_rows->rowCount(); ++row)
        m_rows->setValue(row, QStringLiteral("CC"), m_level);
    try {
        db::runInTransaction(DM().MainConnection, [&] { m_rows->write(); });
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("保存"), QString::fromUtf8(e.what()));
        return false;
    }
    // Old child nodes go first, or the refill would add them twice. takeChildren hands over
    // ownership, so they must be deleted here.
    if (QTreeWidgetItem *item = m_tree->currentItem()) {
        qDeleteAll(item->takeChildren());
        if (m_parent != QLatin1String("*"))
            BLL_1::ExpandCategory(DM().MainConnection, true, m_tree, m_parent, {}, QStringLiteral("BM_SPLB"), false);
        else
            BLL_1::FillCategoryTree(DM().MainConnection, m_tree, QStringLiteral("*"), QStringLiteral("商品类别"), {},
                                    QStringLiteral("BM_SPLB"), false, false, QStringLiteral("*"));
    }
    ui::showInfo(this, QStringLiteral("保存成功！"));
    return true;
}

void TFormZL_SPLB::pushToGoods()
{
    if (!ui::askYesNo(this, QStringLiteral("您确信要更新商品资料中的[提成率]吗?")))
        return;
    try {
        pushCategoryRules(DM().MainConnection, *m_rows);
    } catch (const std::exception &e) {
        // The early return keeps the success notice from following a failed push.
        ui::showWarning(this, QString::fromUtf8(e.what()));
        return;
    }
    ui::showInfo(this, QStringLiteral("更新成功！"));
}

// The exit button calls close() and so passes through this question too. A No keeps the form open;
// a Yes closes it without saving.
void TFormZL_SPLB::closeEvent(QCloseEvent *e)
{
    if (m_rows->hasChanges() && !ui::askYesNo(this, QStringLiteral("数据还没有保存，您确信要退出吗？"))) {
        e->ignore();
        return;
    }
    e->accept();
}

} // namespace masterdata

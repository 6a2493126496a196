// Paging, search conditions and category trees of the list windows.
#include "BLL_1.h"

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"
#include "platform/db/DbError.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSet>
#include <QTreeWidget>

namespace BLL_1 {

QString MakeWhere(const QString &condition)
{
    // Conditions may come as fragments such as " and FL=?"; the leading word is dropped, so that
    // one becomes " where FL=?". Blank input gives an empty text, so the result can be appended to
    // a select either way.
    QString rest = condition.trimmed();
    if (rest.isEmpty())
        return {};
    // Only a leading word "and", not "android=..." or "anderson like".
    if (rest.size() > 3 && rest.left(3).compare(QLatin1String("and"), Qt::CaseInsensitive) == 0
        && (rest.at(3).isSpace() || rest.at(3) == QLatin1Char('(')))
        rest = rest.mid(3).trimmed();
    return QStringLiteral(" where ") + rest;
}

// Pages by key instead of skipping rows in the main select: page p holds the rows whose key is
// larger than the last key of page p-1. The key must be unique, since further rows sharing the
// boundary's key would be passed over. table, key and fields go into the statement text unchanged,
// while the condition's values and the boundary are bound. Pages count from 1, and a page size of
// 0 loads everything.
void OpenPage(db::Connection &c, db::Dataset &dataset, const QString &table, const QString &key, int &recordCount,
              int &pageCount, int page, int pageSize, const Condition &condition, const QString &fields)
{
    // A negative size would read the whole table on one kind and fail on the
    // other; nothing is loaded and the counts stay.
    if (pageSize < 0)
        throw db::DbError(pageSizeText(pageSize));
    const db::Dialect &d = c.dialect();
    // The condition may be a chain of ors, as the search functions below build it. Without the
    // brackets the key test added with "and" would bind to the last term alone.
    const bool filtered = !condition.isEmpty();
    // "where (C)" and "where (C) and " + more, or "where " + more.
    const QString where = filtered ? QStringLiteral(" where (%1)").arg(condition.sql) : QString();
    const QString whereAnd = filtered ? where + QStringLiteral(" and ") : QStringLiteral(" where ");
    QVariantList params = condition.params;

    // Page p follows the largest key of the first N*(p-1) rows: the last of
    // them in key order, read by position so no earlier row is copied. Once
    // it is known, the rows before it need no counting either.
    QVariant boundary;
    const int before = pageSize > 0 && page > 1 ? pageSize * (page - 1) : 0;
    if (pageSize != 0 && page > 1) {
        // For page 3 of size 20 the offset is 39, which reads the 40th key in order. The boundary
        // is not known yet, so the condition's own parameters are the full list here.
        boundary = c.scalar(d.limit(QStringLiteral("select %1 from %2%3 order by %1").arg(key, table, where), 1)
                                + QStringLiteral(" OFFSET %1").arg(qMax(0, pageSize * (page - 1) - 1)),
                            condition.params);
    }
    QString sql = QStringLiteral("select %1 from %2").arg(fields, table);
    if (pageSize != 0 && page > 1) {
        // No boundary means there are too few rows to fill the earlier pages; 1=0 then loads an
        // empty page where a missing test would load the first one.
        sql += whereAnd + (boundary.isValid() ? key + QStringLiteral(">?") : QStringLiteral("1=0"));
        if (boundary.isValid())
            params << boundary;
    } else {
        sql += where;
    }
    sql += QStringLiteral(" order by ") + key;
    if (pageSize != 0)
        sql = d.limit(sql, pageSize);
    dataset.load(sql, params);

    // An empty page sets both counts to 0. With page size 0 and rows present, neither count is
    // changed.
    if (dataset.rowCount() == 0) {
        recordCount = pageCount = 0;
    } else if (pageSize > 0) {
        // params already ends with the boundary, so the same list serves this count. With 40 rows
        // up to the boundary and 15 after it the total is 55.
        if (boundary.isValid())
            recordCount = before + c.scalar(QStringLiteral("select count(*) from %1%2%3>?").arg(table, whereAnd, key),
                                            params).toInt();
        else
            recordCount = c.scalar(QStringLiteral("select count(*) from %1%2").arg(table, where), condition.params).toInt();
        // Rounds up: 55 records at 20 a page give (20 + 55 - 1) / 20 = 3 pages.
        pageCount = (pageSize + recordCount - 1) / pageSize;
    }
}

QString pageSizeText(int pageSize)
{
    return QStringLiteral("每页记录数[%1]不能小于0（值为[0]时不分页）！").arg(pageSize);
}

QString PagerText(int page, int pageCount, int recordCount)
{
    return QStringLiteral("第%1页 共%2页 记录总数：%3").arg(page).arg(pageCount).arg(recordCount);
}

void ShowPager(QAbstractButton *first, QAbstractButton *prior, QAbstractButton *next, QAbstractButton *last,
               int recordCount, int pageCount, int page, int pageSize, QLabel *label)
{
    const auto enable = [&](bool back, bool forward) {
        first->setEnabled(back);
        prior->setEnabled(back);
        next->setEnabled(forward);
        last->setEnabled(forward);
    };
    // Without paging there is no position to show, so the label is hidden. The show() below brings
    // it back when a later call has a page size.
    if (pageSize == 0) {
        enable(false, false);
        label->hide();
        return;
    }
    label->setText(PagerText(page, pageCount, recordCount));
    label->show();
    if (pageCount <= 1)
        enable(false, false);
    else if (page <= 1)
        enable(false, true);
    else
        enable(true, page < pageCount);
}

namespace {

struct SearchField {
    const char *caption;
    const char *column;
};

// Each field's column LIKE the bound pattern; "全部" ors all of `all`.
Condition likeCondition(const db::Dialect &d, const QString &alias, const QStringList &columns, const QString &text)
{
    Condition out;
    const QString pattern = db::Dialect::containsPattern(text);
    QStringList parts;
    for (const QString &column : columns) {
        parts << d.likeClause(alias.isEmpty() ? column : alias + QLatin1Char('.') + column);
        out.params << pattern;
    }
    // The text has no brackets of its own; code that joins it to another term with "and" has to
    // add them.
    out.sql = parts.join(QStringLiteral(" or "));
    return out;
}

// allCount says how many fields from the front of the list take part in "全部", and must not exceed
// the list's size. Both callers pass the full size.
Condition searchCondition(const db::Dialect &d, const QList<QPair<QString, QString>> &fields, int allCount,
                          const QString &field, const QString &text, const QString &alias)
{
    if (text.isEmpty())
        return {};
    QStringList columns;
    if (field == QStringLiteral("全部")) {
        for (int i = 0; i < allCount; ++i)
            columns << fields.at(i).second;
    } else {
        // Empty captions are skipped, so an attribute without a caption is not picked by an empty
        // field text.
        for (const auto &f : fields)
            if (!f.first.isEmpty() && f.first == field) {
                columns << f.second;
                break;
            }
    }
    // A caption that is not in the list gives no condition, which leaves the result unfiltered.
    if (columns.isEmpty())
        return {};
    return likeCondition(d, alias, columns, text);
}

// The combo box and the condition must be built with the same variant: with variant 0 the caption
// 卡号 is not found, and the search then filters nothing.
QList<QPair<QString, QString>> partnerFields(int variant)
{
    QList<QPair<QString, QString>> f{{QStringLiteral("编码"), QStringLiteral("BM")}, {QStringLiteral("名称"), QStringLiteral("MC")},
                                     {QStringLiteral("地址"), QStringLiteral("DZ")}, {QStringLiteral("电话"), QStringLiteral("DH")},
                                     {QStringLiteral("手机"), QStringLiteral("SJ")}, {QStringLiteral("传真"), QStringLiteral("CZ")},
                                     {QStringLiteral("简拼"), QStringLiteral("JP")}};
    if (variant == 1)
        f << qMakePair(QStringLiteral("卡号"), QStringLiteral("CARD")) << qMakePair(QStringLiteral("状态"), QStringLiteral("STATE"));
    if (variant == 2)
        f << qMakePair(QStringLiteral("生日"), QStringLiteral("SR"));
    return f;
}

QList<QPair<QString, QString>> goodsFields(const QStringList &attrCaptions)
{
    QList<QPair<QString, QString>> f{{QStringLiteral("编码"), QStringLiteral("BM")}, {QStringLiteral("条码"), QStringLiteral("TM")},
                                     {QStringLiteral("名称"), QStringLiteral("MC")}, {QStringLiteral("简拼"), QStringLiteral("JP")}};
    // value(i) gives an empty caption when fewer than three are supplied. The column stays in the
    // list, so a search over "全部" still covers SX01 to SX03.
    for (int i = 0; i < 3; ++i)
        f << qMakePair(attrCaptions.value(i), QStringLiteral("SX0%1").arg(i + 1));
    f << qMakePair(QStringLiteral("货位编号"), QStringLiteral("HWBH"));
    return f;
}

void fillCombo(QComboBox *combo, const QStringList &items)
{
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(0);
}

} // namespace

void FillPartnerSearchFields(QComboBox *combo, int variant)
{
    QStringList items{QStringLiteral("全部")};
    for (const auto &f : partnerFields(variant))
        items << f.first;
    fillCombo(combo, items);
}

Condition PartnerSearchCondition(const db::Dialect &d, const QString &field, const QString &text,
                                 const QString &alias, int variant)
{
    const auto fields = partnerFields(variant);
    return searchCondition(d, fields, int(fields.size()), field, text, alias);
}

void OpenPartners(db::Connection &c, db::Dataset &dataset, const QString &field, const QString &text, int partnerKind)
{
    const Condition cond = PartnerSearchCondition(c.dialect(), field, text);
    QString sql = QStringLiteral("select * from BM_WLDW where DWLX=?");
    QVariantList params{partnerKind};
    if (!cond.isEmpty()) {
        // The brackets keep the partner kind in force for the whole or-chain; without them a match
        // on a later column would bring in partners of other kinds. The parameters follow the
        // placeholders: kind first, then the patterns.
        sql += QStringLiteral(" and (%1)").arg(cond.sql);
        params += cond.params;
    }
    dataset.load(sql + QStringLiteral(" order by BM"), params);
}

void FillGoodsSearchFields(QComboBox *combo, const QStringList &attrCaptions)
{
    QStringList items{QStringLiteral("全部")};
    for (const auto &f : goodsFields(attrCaptions))
        items << f.first;
    fillCombo(combo, items);
}

Condition GoodsSearchCondition(const db::Dialect &d, const QStringList &attrCaptions, const QString &field,
                               const QString &text, const QString &alias)
{
    const auto fields = goodsFields(attrCaptions);
    return searchCondition(d, fields, int(fields.size()), field, text, alias);
}

QStringList GoodsSearchColumns(const QStringList &attrCaptions, const QString &field)
{
    QStringList out;
    for (const auto &f : goodsFields(attrCaptions))
        if (field == QStringLiteral("全部") || (!f.first.isEmpty() && f.first == field))
            out << f.second;
    return out;
}

bool GoodsRowMatches(const QStringList &attrCaptions, const QString &field, const QString &text,
                     const std::function<QVariant(const QString &column)> &valueOf)
{
    if (text.isEmpty())
        return true;
    // Case is ignored and the text is taken literally, as a plain substring. A caption that is not
    // in the list yields no columns, so nothing matches.
    for (const QString &column : GoodsSearchColumns(attrCaptions, field))
        if (valueOf(column).toString().contains(text, Qt::CaseInsensitive))
            return true;
    return false;
}

void OpenGoods(db::Connection &c, db::Dataset &dataset, const QStringList &attrCaptions, const QString &field,
               const QString &text, int mode, ui::DataGrid *shownIn)
{
    // Mode 1 hides grid rows that do not match and sends no query, so it searches no further than
    // the rows already loaded. Other modes load afresh, at most 50 items in code order.
    if (mode == 1) {
        if (!shownIn || dataset.columnCount() == 0)
            return;
        // The loop counts dataset rows, and viewRow translates them for the grid. Matching rows
        // are set visible too, so those hidden by an earlier search come back.
        for (int row = 0; row < dataset.rowCount(); ++row)
            shownIn->setRowHidden(shownIn->viewRow(row), !GoodsRowMatches(attrCaptions, field, text, [&](const QString &column) {
                return dataset.value(row, column);
            }));
        return;
    }
    const Condition cond = GoodsSearchCondition(c.dialect(), attrCaptions, field, text);
    QString sql = QStringLiteral("select * from BM_SP");
    if (!cond.isEmpty())
        sql += QStringLiteral(" where ") + cond.sql;
    dataset.load(c.dialect().limit(sql + QStringLiteral(" order by BM"), 50), cond.params);
}

// ------------------------------------------------------------------ trees

namespace {

// The node keeps its code in Qt::UserRole, where nodeDatum reads it back; the text is for display.
// The parent item owns the new node.
QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &text, const QString &datum)
{
    auto *item = new QTreeWidgetItem(parent, {text});
    item->setData(0, Qt::UserRole, datum);
    return item;
}

QTreeWidgetItem *addTopNode(QTreeWidget *tree, const QString &text, const QString &datum)
{
    auto *item = new QTreeWidgetItem(tree, {text});
    item->setData(0, Qt::UserRole, datum);
    return item;
}

void addCategories(db::Connection &c, QTreeWidgetItem *parent, const QString &sql, const QVariantList &params)
{
    db::Rows r = c.query(sql, params);
    while (r.next())
        addNode(parent, r.text(QStringLiteral("BM")) + QLatin1Char('.') + r.text(QStringLiteral("MC")),
                r.text(QStringLiteral("BM")));
}

// Objects whose category is empty ("??"), "%" ("@@") or gone, then the two action nodes.
void addUnclassified(db::Connection &c, QTreeWidget *tree, QTreeWidgetItem *root, const QString &sql,
                     const QVariantList &params)
{
    QStringList seen;
    db::Rows r = c.query(sql, params);
    while (r.next()) {
        QString lb = r.value(0).toString();
        if (lb.isEmpty())
            lb = QStringLiteral("??");
        else if (lb == QLatin1String("%"))
            lb = QStringLiteral("@@");
        if (seen.contains(lb))
            continue;
        seen << lb;
        addNode(root, lb + QStringLiteral(".请归类"), lb);
    }
    addTopNode(tree, QStringLiteral("新增类别"), QStringLiteral("AddNewCode"));
    addTopNode(tree, QStringLiteral("刷新列表"), QStringLiteral("RefreshTreeView"));
}

void startFill(QTreeWidget *tree)
{
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setHeaderHidden(true);
    // Repainting stays off until endFill. clear() deletes the old items, so pointers to them must
    // not be used afterwards.
    tree->setUpdatesEnabled(false);
    tree->clear();
}

void endFill(QTreeWidget *tree, QTreeWidgetItem *root)
{
    tree->setUpdatesEnabled(true);
    root->setExpanded(true);
    tree->setCurrentItem(root);
}

// Children of the selected node, read once; without a sender they are read again.
void expandSelected(db::Connection &c, bool sender, QTreeWidget *tree, const QString &sql, const QVariantList &params)
{
    // Works on the tree's current node, so the caller's parameters must name the code of that same
    // node.
    QTreeWidgetItem *node = tree->currentItem();
    if (!node)
        return;
    if (!sender)
        qDeleteAll(node->takeChildren());
    // Existing children count as read. A node without subcategories is queried again on each call.
    if (node->childCount() > 0)
        return;
    addCategories(c, node, sql, params);
    node->setExpanded(true);
}

QString enabledClause(bool enabled)
{
    // Starts with "and", so it has to follow another term or pass through MakeWhere.
    return enabled ? QStringLiteral(" and QY_FLAG='T'") : QString();
}

} // namespace

QString nodeDatum(const QTreeWidgetItem *item)
{
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void FillPartnerCategoryTree(db::Connection &c, QTreeWidget *tree, const QString &rootCaption, int partnerKind,
                             int mode)
{
    startFill(tree);
    // A mode above 0 lists enabled categories under a root carrying "%"; otherwise disabled ones
    // are listed too and the root carries "*". Mode 1 also adds the unclassified partners and the
    // action nodes.
    QTreeWidgetItem *root = addTopNode(tree, rootCaption, mode > 0 ? QStringLiteral("%") : QStringLiteral("*"));
    const QString sql = QStringLiteral("select BM,MC,LX,FL,QY_FLAG from BM_DWLB where LX=? and FL='*'%1 order by BM")
                            .arg(enabledClause(mode > 0));
    // A kind without categories gets a first one before the list is read, so that it shows at
    // once: kind 2 gets code 201. Disabled categories count here, so a kind that has just those
    // gets none.
    if (c.scalar(QStringLiteral("select count(*) from BM_DWLB where LX=?"), {partnerKind}).toInt() == 0) {
        try {
            c.exec(QStringLiteral("insert into BM_DWLB(BM,MC,LX,FL,QY_FLAG) values(?,?,?,'*','T')"),
                   {QString::number(partnerKind) + QStringLiteral("01"), QStringLiteral("第一类"), partnerKind});
        } catch (const db::DbError &) {
            // a kind keeps working without its first category
        }
    }
    addCategories(c, root, sql, {partnerKind});
    if (mode == 1)
        addUnclassified(c, tree, root,
                        QStringLiteral("select distinct LB from BM_WLDW where DWLX=? and (LB is null or LB='' or "
                                       "not exists(select 1 from BM_DWLB where BM=BM_WLDW.LB and LX=?)) order by LB"),
                        {partnerKind, partnerKind});
    endFill(tree, root);
}

void ExpandPartnerCategory(db::Connection &c, bool sender, QTreeWidget *tree, int partnerKind, int mode,
                           const QString &parentCode)
{
    expandSelected(c, sender, tree,
                   QStringLiteral("select BM,MC from BM_DWLB where LX=? and FL=?%1 order by BM").arg(enabledClause(mode > 0)),
                   {partnerKind, parentCode});
}

void FillCategoryTree(db::Connection &c, QTreeWidget *tree, const QString &rootDatum, const QString &rootCaption,
                      const QString &baseCondition, const QString &table, bool withUnclassified, bool enabledOnly,
                      const QString &topParent)
{
    // Stays 1 until endFill has selected the root, so a handler that reads the property can tell
    // selection changes made by filling from those made by the user.
    tree->setProperty("filling", 1);
    tree->setIndentation(19);
    startFill(tree);
    QTreeWidgetItem *root = addTopNode(tree, rootCaption, rootDatum);
    QString cond = baseCondition;
    QVariantList params;
    // With an empty topParent FL is not tested, and categories of different levels sit side by
    // side under the root. The added term may come first, since MakeWhere removes its "and".
    if (!topParent.isEmpty()) {
        cond += QStringLiteral(" and FL=?");
        params << topParent;
    }
    cond += enabledClause(enabledOnly);
    addCategories(c, root, QStringLiteral("select BM,MC from ") + table + MakeWhere(cond) + QStringLiteral(" order by BM"),
                  params);
    if (withUnclassified)
        addUnclassified(c, tree, root,
                        QStringLiteral("select distinct LB from BM_SP where not exists(select 1 from BM_SPLB where "
                                       "BM=BM_SP.LB) or LB is null order by LB"),
                        {});
    endFill(tree, root);
    tree->setProperty("filling", 0);
}

void ExpandCategory(db::Connection &c, bool sender, QTreeWidget *tree, const QString &parentCode,
                    const QString &baseCondition, const QString &table, bool enabledOnly)
{
    // parentCode is the sole bound value, so baseCondition must not bring placeholders of its own.
    expandSelected(c, sender, tree,
                   QStringLiteral("select BM,MC from ") + table
                       + MakeWhere(baseCondition + QStringLiteral(" and FL=?") + enabledClause(enabledOnly))
                       + QStringLiteral(" order by BM"),
                   {parentCode});
}

void FillGoodsCategoryTree(db::Connection &c, QTreeWidget *tree)
{
    FillCategoryTree(c, tree, QStringLiteral("%"), QStringLiteral("商品类别"), {}, QStringLiteral("BM_SPLB"), false, true,
                     QStringLiteral("*"));
    // Filling the tree again passes here again; the property prevents a second connection, which
    // would run the handler twice for a click.
    if (tree->property("goodsCategoryClicks").toBool())
        return;
    tree->setProperty("goodsCategoryClicks", true);
    // The handler holds a reference to c, so the connection has to outlive the tree. With the tree
    // as context, the slot is disconnected when the tree is destroyed.
    QObject::connect(tree, &QTreeWidget::itemClicked, tree, [&c, tree](QTreeWidgetItem *item) {
        const QString datum = nodeDatum(item);
        if (item->childCount() > 0 || datum == QLatin1String("%"))
            return;
        // No exception may leave a slot: the node just stays unexpanded.
        try {
            // Relies on the clicked node being the tree's current one, since that is the node
            // expandSelected fills.
            ExpandCategory(c, true, tree, datum, {}, QStringLiteral("BM_SPLB"), true);
        } catch (const db::DbError &e) {
            ui::showFailure(tree, QStringLiteral("读取"), e.message());
        }
    });
}

} // namespace BLL_1

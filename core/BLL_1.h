// The list and code services every master-data window uses: paging a long
// table by its unique key, search fields turned into bound LIKE conditions,
// the category trees, the next free code, pinyin initials, the in-use check
// before a delete and the external barcode library.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace db {
class Connection;
class Dataset;
class Dialect;
}
namespace ini {
class IniFile;
}
namespace ui {
class DataGrid;
}

namespace BLL_1 {

// An SQL condition with its bound values, in placeholder order.
struct Condition {
    QString sql;
    QVariantList params;
    bool isEmpty() const { return sql.trimmed().isEmpty(); }
};

// " where " + the condition without a leading word "and"; empty for a blank one.
QString MakeWhere(const QString &condition);

// Opens page `page` (from 1) of `pageSize` rows of table by key (0: no
// paging): the rows whose key follows the largest key of the earlier pages.
// The condition is bracketed. With paging, the counts are recomputed (both 0
// for an empty page); without, they are left as they were. A negative size
// is refused with a db::DbError of pageSizeText.
void OpenPage(db::Connection &c, db::Dataset &dataset, const QString &table, const QString &key, int &recordCount, int &pageCount,
              int page, int pageSize, const Condition &condition = {}, const QString &fields = QStringLiteral("*"));
void ShowPager(QAbstractButton *first, QAbstractButton *prior, QAbstractButton *next, QAbstractButton *last,
               int recordCount, int pageCount, int page, int pageSize, QLabel *label);
// "每页记录数[n]不能小于0（值为[0]时不分页）！"
QString pageSizeText(int pageSize);
// "第" p "页 共" m "页 记录总数：" r
QString PagerText(int page, int pageCount, int recordCount);

// Search fields and conditions. Variant 1 adds card number and state, 2 the birthday.
void FillPartnerSearchFields(QComboBox *combo, int variant);
Condition PartnerSearchCondition(const db::Dialect &d, const QString &field, const QString &text,
                                 const QString &alias = {}, int variant = 0);
void OpenPartners(db::Connection &c, db::Dataset &dataset, const QString &field, const QString &text, int partnerKind);
// attrCaptions: the captions of goods attributes 1 to 3.
void FillGoodsSearchFields(QComboBox *combo, const QStringList &attrCaptions);
Condition GoodsSearchCondition(const db::Dialect &d, const QStringList &attrCaptions, const QString &field,
                               const QString &text, const QString &alias = {});
// The goods columns a search field looks in ("全部": all of them).
QStringList GoodsSearchColumns(const QStringList &attrCaptions, const QString &field);
// Whether a goods row matches a search the way the search condition does
// (the text anywhere in the field's columns, letter case aside); valueOf
// gives the row's value of a column.
bool GoodsRowMatches(const QStringList &attrCaptions, const QString &field, const QString &text,
                     const std::function<QVariant(const QString &column)> &valueOf);
// Mode 0: loads the first 50 matching goods by code. Mode 1: filters the
// rows already loaded instead, hiding in the grid shown over the dataset
// the rows that do not match (an empty text shows them all again).
void OpenGoods(db::Connection &c, db::Dataset &dataset, const QStringList &attrCaptions, const QString &field,
               const QString &text, int mode = 0, ui::DataGrid *shownIn = nullptr);

// Category trees: every node carries its datum in Qt::UserRole.
QString nodeDatum(const QTreeWidgetItem *item);
void FillPartnerCategoryTree(db::Connection &c, QTreeWidget *tree, const QString &rootCaption, int partnerKind,
                             int mode);
void ExpandPartnerCategory(db::Connection &c, bool sender, QTreeWidget *tree, int partnerKind, int mode,
                           const QString &parentCode);
void FillCategoryTree(db::Connection &c, QTreeWidget *tree, const QString &rootDatum, const QString &rootCaption,
                      const QString &baseCondition, const QString &table, bool withUnclassified, bool enabledOnly,
                      const QString &topParent);
void ExpandCategory(db::Connection &c, bool sender, QTreeWidget *tree, const QString &parentCode,
                    const QString &baseCondition, const QString &table, bool enabledOnly);
// The enabled goods categories under the root "商品类别" ("%", every
// category), for list and report windows; a click on a category without
// children yet adds its enabled sub-categories. A failed read is shown and
// leaves the node as it was.
void FillGoodsCategoryTree(db::Connection &c, QTreeWidget *tree);

// The next free code of a new row in table, from the code of the caller's
// last row (replaced by the result); empty when none can be made.
QString NextCode(db::Connection &c, QString &code, const QString &prefix, const QString &firstSuffix,
                 const QString &kind, const QString &table);

// Initials of a name; characters the built-in tables do not know are looked
// up in GG_HZ.
QString PinyinInitials(db::Connection &c, const QString &text);
// Recomputes the initials column of every loaded row from its source column
// and saves, after asking.
void RebuildPinyin(db::Connection &c, const QString &sourceColumn, const QString &targetColumn,
                   db::Dataset &dataset, QWidget *window);

// True (after the warning) when a table of the dictionary that has the
// column holds the code.
bool CheckInUse(db::Connection &c, const QString &column, const QString &code, const QString &caption,
                QWidget *window);
// Tables that name goods in a column other than SPBM: a split part, a
// bundle item and a promotion scheme's gift. Goods named there are in use
// as well.
struct GoodsReference {
    QString table, column;
};
const std::vector<GoodsReference> &GoodsPartReferences();
// CheckInUse for goods, counting the references above too.
bool CheckGoodsInUse(db::Connection &c, const QString &code, QWidget *window);

// Fills the goods row from the barcode library; true when the caller must
// not store the typed barcode itself.
bool LookupBarcode(db::Connection &c, db::Dataset &goods, int row, const QString &table, const QString &barcode,
                   const ini::IniFile &defaultIni, const QString &programFolder, QWidget *window);
// The library file that [Public] CodeBarStorage names; empty when not set.
QString BarcodeLibraryFile(const ini::IniFile &defaultIni, const QString &programFolder);

// Defaults for a new member: the level with the largest discount value.
struct MemberLevelDefaults {
    QString levelCode, priceKind, doublePoints, discount, autoUpgrade;
};
void TopMemberLevel(db::Connection &c, MemberLevelDefaults &out);

} // namespace BLL_1

/*
 * Edits small code tables in a single grid each, on a shared base. CodeTableWindow loads the whole
 * table in code order, gives a new row its code and enabled flag, and clears a code that is
 * already taken. The subclasses supply their columns and first code, and some add defaults and
 * checks through the virtual methods. Member levels can also be pushed to the members, and
 * settlement methods carry a default account and a type from a fixed list.
 */
#include "CodeTableForms.h"

#include "GridColumns.h"
#include "OrgRules.h"
#include "core/BLL_1.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCursor>

namespace masterdata {

CodeTableWindow::CodeTableWindow(const QString &caption, const QString &table, const QString &firstCode,
                                 std::vector<ui::DataGridColumn> columns, bool child, QWidget *parent,
                                 bool exportAndPrint)
    : MasterWindow(caption, child, parent), m_table(table), m_firstCode(firstCode)
{
    // The subclasses below replace this name with their own once the base constructor has run.
    setObjectName(QStringLiteral("TForm") + table);
    addStandardTools(exportAndPrint, exportAndPrint);
    addExitTool();
    setUpRows(table, {QStringLiteral("BM")}, std::move(columns));
    // A table name cannot be a bound parameter, so it goes into the text; it must come from the
    // code and not from user input.
    loadRows(QStringLiteral("select * from %1 order by BM").arg(table));
}

// BM and QY_FLAG are set before defaults() is called, so a subclass finds them filled and can
// still change them.
void CodeTableWindow::initRow(int row)
{
    QString code = lastCode();
    rows().setValue(row, "BM", BLL_1::NextCode(connection(), code, {}, m_firstCode, {}, m_table));
    rows().setValue(row, "QY_FLAG", "T");
    defaults(row);
}

QString CodeTableWindow::rowError(int row)
{
    return rows().value(row, "BM").toString().trimmed().isEmpty() ? QStringLiteral("当前行[编码]还没有填呢！") : QString();
}

void CodeTableWindow::edited(int row, const QString &field)
{
    // The field name is compared without regard to case. The row's own index goes along with the
    // code, so that the check can tell this row from the others. A taken code is cleared, and
    // rowError() then reports the row as unfilled.
    if (field.compare(QLatin1String("BM"), Qt::CaseInsensitive) == 0 &&
        codeTaken(m_table, rows().value(row, "BM").toString(), row))
        rows().setValue(row, "BM", QVariant());
}

TFormZL_ZW::TFormZL_ZW(QWidget *parent)
    : CodeTableWindow(QStringLiteral("职务资料"), QStringLiteral("BM_ZW"), QStringLiteral("01"),
                      {textColumn("BM", "编码"), textColumn("MC", "名称"), tickColumn("QY_FLAG", "启用")}, false, parent)
{
    setObjectName(QStringLiteral("TFormZL_ZW"));
}

TFormZL_CZLX::TFormZL_CZLX(QWidget *parent)
    : CodeTableWindow(QStringLiteral("充值类型"), QStringLiteral("BM_CZLX"), QStringLiteral("01"),
                      {textColumn("BM", "编码"), textColumn("MC", "名称"), numberColumn("CZJE", "充值金额"),
                       numberColumn("ZSJE", "赠送金额"), tickColumn("QY_FLAG", "启用")},
                      false, parent)
{
    setObjectName(QStringLiteral("TFormZL_CZLX"));
}

TFormZL_HYJB::TFormZL_HYJB(QWidget *parent)
    : CodeTableWindow(QStringLiteral("会员级别"), QStringLiteral("BM_HYJB"), QStringLiteral("1"),
                      {textColumn("BM", "编码"), textColumn("MC", "名称"), numberColumn("SX", "会员标准|最低积分"),
                       numberColumn("XX", "会员标准|最高积分"), textColumn("JG", "适用价格"),
                       numberColumn("ZK", "适用折扣(%)"), tickColumn("SB_FLAG", "双倍积分"),
                       tickColumn("SJ_FLAG", "自动升级"), tickColumn("QY_FLAG", "启用")},
                      false, parent)
{
    setObjectName(QStringLiteral("TFormZL_HYJB"));
    addTool(QStringLiteral("更新[&U]"), [this] { pushToMembers(); });
}

void TFormZL_HYJB::defaults(int row)
{
    rows().setValue(row, "ZK", 100);
    rows().setValue(row, "JG", QStringLiteral("零售价"));
    rows().setValue(row, "SB_FLAG", "F");
    rows().setValue(row, "SJ_FLAG", "T");
}

// The base method runs first, or duplicate level codes would no longer be caught.
void TFormZL_HYJB::edited(int row, const QString &field)
{
    CodeTableWindow::edited(row, field);
    if (field.compare(QLatin1String("JG"), Qt::CaseInsensitive) == 0) {
        const QString jg = rows().value(row, "JG").toString().trimmed();
        // An empty price name is let through; any other text outside the four names falls back to
        // 零售价, the same value a new row starts with.
        if (!jg.isEmpty() && !QStringList{"定价", "批发价", "零售价", "会员价"}.contains(jg)) {
            ui::showWarning(this, QStringLiteral("[适用价格]只能是[定价、批发价、零售价或会员价]！"));
            rows().setValue(row, "JG", QStringLiteral("零售价"));
        }
    }
}

// Runs in the order confirm, save, push. A failed save stops it, so the members do not receive
// values that the level table itself does not hold.
void TFormZL_HYJB::pushToMembers()
{
    if (!ui::askYesNo(this, QStringLiteral("您确信要更新会员资料中的[适用价格]、[适用折扣]及[双倍积分]等信息吗?"), false))
        return;
    // The pushed values are the stored ones: unsaved rows are saved first.
    if (hasPendingChanges() && !save(true))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        pushMemberLevels(connection(), rows());
    } catch (const db::DbError &e) {
        // The wait cursor is taken off before the message, here and on success, because override
        // cursors stack and each one set needs its own restore.
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsgReason(this, QStringLiteral("更新失败！"), e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
    BLL_2::ShowMsg(this, QStringLiteral("更新成功！"));
}

namespace {

// The number before the dot is what LX stores, and the whole text is what the grid shows. The
// numbers have gaps (3 and 7 are absent), so a position in this list is not a code.
const QStringList &paymentKinds()
{
    static const QStringList k{"0.现金", "1.存款", "2.储值卡", "4.代金券", "5.支付宝支付", "6.微信支付", "8.积分兑现金", "9.多帐户"};
    return k;
}

} // namespace

TFormZL_JSFS::TFormZL_JSFS(QWidget *parent)
    : CodeTableWindow(QStringLiteral("结算方式"), QStringLiteral("BM_JSFS"), QStringLiteral("1"),
                      {textColumn("BM", "编码"), textColumn("MC", "名称"),
                       textColumn("KMBM", "默认结算帐户(会计科目)|科目编码", true),
                       textColumn("KMQC", "默认结算帐户(会计科目)|科目全称", true), textColumn("LX", "结算方式类型"),
                       tickColumn("QY_FLAG", "启用")},
                      true, parent)
{
    setObjectName(QStringLiteral("TFormZL_JSFS"));
    DM().ApplyGridLayout(*grid(), QStringLiteral("FormZL_JSFS"));
    addGridSetupTool(QStringLiteral("FormZL_JSFS"));
    // The kind's name beside its code.
    auto &col = grid()->editColumn(4);
    // Changes only the display: a stored 4 appears as "4.代金券", while a value outside the list
    // appears as it is.
    col.column.format = [](const QVariant &v) {
        for (const QString &k : paymentKinds())
            if (k.section(QLatin1Char('.'), 0, 0) == v.toString().trimmed())
                return k;
        return v.toString();
    };
    grid()->applyColumns();
    connect(grid(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        // Only the account columns, whose fields begin with KM, open the account chooser; a double
        // click elsewhere does nothing.
        if (!i.isValid() || grid()->fieldName(i.column()).startsWith(QLatin1String("KM")) == false)
            return;
        QStringList path;
        const core::Picked p = core::entryPoints().chooseAccountPath(QStringLiteral("1"), path);
        if (p.ok())
            setAccount(i.row(), path, p.name);
    });
}

void TFormZL_JSFS::defaults(int row)
{
    rows().setValue(row, "LX", 0);
}

// Keeps the account fields in step. A path of two codes fills KM1BM and KM2BM, clears KM3BM and
// puts the second code in KMBM. An empty path clears all four codes.
void TFormZL_JSFS::setAccount(int row, const QStringList &path, const QString &fullName)
{
    rows().setValue(row, "KMQC", fullName);
    for (int i = 0; i < 3; ++i)
        rows().setValue(row, QStringLiteral("KM%1BM").arg(i + 1), i < path.size() ? QVariant(path.at(i)) : QVariant());
    rows().setValue(row, "KMBM", path.isEmpty() ? QVariant() : QVariant(path.last()));
}

// Replaces the base check, so the BM test is repeated here. The default type 0 counts as filled,
// since its text is "0".
QString TFormZL_JSFS::rowError(int row)
{
    if (rows().value(row, "BM").toString().trimmed().isEmpty())
        return QStringLiteral("当前行[编码]还没有填呢！");
    if (rows().value(row, "LX").toString().trimmed().isEmpty())
        return QStringLiteral("当前行[结算方式类型]还没有填呢！");
    return {};
}

bool TFormZL_JSFS::prepareSave()
{
    // Type 9 (多帐户) keeps no single default account, so its code and full name are emptied before
    // the rows are stored.
    for (int i = 0; i < rows().rowCount(); ++i)
        if (rows().value(i, "LX").toInt() == 9 && !rows().value(i, "KMBM").toString().isEmpty()) {
            rows().setValue(i, "KMBM", QVariant());
            rows().setValue(i, "KMQC", QVariant());
        }
    return true;
}

void TFormZL_JSFS::edited(int row, const QString &field)
{
    CodeTableWindow::edited(row, field);
    if (field.compare(QLatin1String("LX"), Qt::CaseInsensitive) == 0) {
        // Takes either the bare number or the full text: "4" and "4.代金券" both give 4. An unknown
        // "3" empties the field, and rowError() then asks for the type.
        const QString v = rows().value(row, "LX").toString().trimmed().section(QLatin1Char('.'), 0, 0);
        bool known = false;
        for (const QString &k : paymentKinds())
            known = known || k.section(QLatin1Char('.'), 0, 0) == v;
        rows().setValue(row, "LX", known ? QVariant(v.toInt()) : QVariant());
    }
}

} // namespace masterdata

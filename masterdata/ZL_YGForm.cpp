/*
 * Keeps the staff table BM_YG in a grid beside a department tree, where picking a node loads the
 * staff of that department and of those beneath it. nodeChanged is the centre: it settles pending
 * edits, records the chosen department and whether it is a leaf, loads the rows and reapplies the
 * filter box. New rows take their department from that record, and prepareSave asks for a password
 * for each new login that has none. Department rights limit both the tree and the rows.
 * Fingerprints bypass the grid and are written straight to the table.
 */
#include "ZL_YGForm.h"

#include "GridColumns.h"
#include "OrgRules.h"
#include "core/BLL_1.h"
#include "core/BLL_2.h"
#include "core/BusinessLookups.h"
#include "core/DMForm.h"
#include "core/Passwords.h"
#include "core/RightsCheck.h"
#include "core/WindowRegistry.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

namespace masterdata {

namespace {

// One rights filter serves two columns: BM for the department tree and BMBM for the staff rows.
// nodeChanged appends its own "and" condition to the result.
QString visibleDepartments(const QString &field)
{
    const TFormDM &dm = DM();
    return core::deptFilter(field, QStringLiteral("and"), dm.Login.LoginName, dm.Rights.DeptRights);
}

} // namespace

TFormZL_YG::TFormZL_YG(QWidget *parent) : MasterWindow(QStringLiteral("员工资料"), true, parent)
{
    setObjectName(QStringLiteral("TFormZL_YG"));
    addStandardTools();
    addTool(QStringLiteral("权限[&Q]"), [this] {
        // Opened only with the rights editor's own menu right (refused with its message).
        if (core::openWindow(QStringLiteral("SetupQX"), this).status == core::OpenStatus::NotAvailable)
            ui::showWarning(this, QStringLiteral("[权限设置]不可用！"));
    });
    addTool(QStringLiteral("指纹[&F]"), [this] { takeFingerprint(); });
    addGridSetupTool(QStringLiteral("FormZL_YG"));
    addExitTool();
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("过滤(F1)："), this));
    m_filter = new QLineEdit(this);
    m_filter->setAccessibleName(QStringLiteral("过滤"));
    bar->addWidget(m_filter, 1);
    topArea()->addLayout(bar);
    connect(m_filter, &QLineEdit::textChanged, this, [this] { applyFilter(); });

    auto csje = numberColumn("CSJE", "钱箱初始金额", 2, !core::isAdminLogin(DM().Login.LoginName));
    csje.visible = false;
    // The position is kept by its code and shown by its name (ZWMC) among
    // the enabled positions.
    {
        db::Rows r = connection().query(QStringLiteral("select BM,MC from BM_ZW where QY_FLAG='T' order by BM"));
        while (r.next())
            m_positions.push_back({r.value(0), r.text(QStringLiteral("BM")) + QLatin1Char(' ') + r.text(QStringLiteral("MC"))});
        // The name is everything after the first space of the caption: "01 店 长" gives "店 长", with
        // the inner space kept.
        for (auto &p : m_positions)
            m_positionNames.insert(p.code.toString(), p.caption.section(QLatin1Char(' '), 1));
    }
    auto position = textColumn("ZW", "职务");
    // A code that is not among the enabled positions is shown as it is, so a member with a
    // disabled position does not look as if they had none.
    position.column.format = [this](const QVariant &v) { return m_positionNames.value(v.toString(), v.toString()); };
    // The paired tick columns share one field with the two values swapped: in PrintFormatDJ, 1
    // stands for 自定义 and 2 for 全局, so both columns show a single choice.
    setUpRows(QStringLiteral("BM_YG"), {QStringLiteral("BM")},
              {textColumn("BM", "编码"), hiddenColumn("ID", "标识"), textColumn("MC", "名称"), textColumn("XB", "性别"),
               textColumn("SR", "生日"), textColumn("DH", "电话"), textColumn("DZ", "住址"), textColumn("XL", "学历"),
               textColumn("SFZH", "身份证号"), textColumn("SGSJ", "上岗时间"), position,
               textColumn("DLMC", "登录名称"), numberColumn("TCL_LR", "提成率(额)|利润(%)"),
               numberColumn("TCL_JE", "提成率(额)|销售额(%)"), numberColumn("TCL_SL", "提成率(额)|数量"),
               tickColumn("PrintFormatDJ", "单据格式|自定义", "1", "2"), tickColumn("PrintFormatDJ", "单据格式|全局", "2", "1"),
               tickColumn("PrintFormatBB", "业务报表格式|自定义", "1", "2"),
               tickColumn("PrintFormatBB", "业务报表格式|全局", "2", "1"), hiddenColumn("COMPUTER_NAME", "计算机名称"),
               hiddenColumn("COMPUTER_IP", "计算机IP"), hiddenColumn("LIMIT", "限制类型"), csje,
               hiddenColumn("MRKH", "默认客户"), textColumn("BMBM", "所属部门", true), tickColumn("QY_FLAG", "启用")});
    auto *cells = new ui::CellEditors(grid());
    cells->setPickList(QStringLiteral("XB"), {QStringLiteral("男"), QStringLiteral("女")});
    cells->setPickList(QStringLiteral("XL"), {QStringLiteral("小学"), QStringLiteral("初中"), QStringLiteral("高中"),
                                              QStringLiteral("中专"), QStringLiteral("大专"), QStringLiteral("本科")});
    // The leading null item lets a position be taken away again.
    cells->setLookup(QStringLiteral("ZW"), [this] {
        std::vector<ui::CellEditors::Item> items{{QVariant(), QString()}};
        items.insert(items.end(), m_positions.begin(), m_positions.end());
        return items;
    });
    // A typed text is no position: only a code of the list is stored.
    grid()->datasetModel()->onSetText = [this](int, const QString &field, const QVariant &v) {
        return field.compare(QLatin1String("ZW"), Qt::CaseInsensitive) != 0 || v.isNull() || v.toString().isEmpty()
               || m_positionNames.contains(v.toString());
    };
    DM().ApplyGridLayout(*grid(), QStringLiteral("FormZL_YG"));
    addTree();
    // nodeChanged sets "filling" while it adds child nodes, so a change of current item caused by
    // that does not start a second load. An unset property reads as 0.
    connect(tree(), &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!tree()->property("filling").toInt())
            nodeChanged(item);
    });
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (BLL_1::nodeDatum(item) != QLatin1String("%"))
            BLL_1::ExpandCategory(connection(), true, tree(), BLL_1::nodeDatum(item), visibleDepartments("BM"),
                                  QStringLiteral("BM_BM"), true);
    });
    BLL_1::FillCategoryTree(connection(), tree(), QStringLiteral("%"), QStringLiteral("部门"), visibleDepartments("BM"),
                            QStringLiteral("BM_BM"), false, true, QStringLiteral("*"));
    // The signal comes only when the current item really changes, so the direct call below makes
    // sure the first rows are loaded in either case. m_filter must exist by now, because
    // nodeChanged ends in applyFilter.
    tree()->setCurrentItem(tree()->topLevelItem(0));
    nodeChanged(tree()->topLevelItem(0));
}

bool TFormZL_YG::takeFingerprint()
{
    const int row = currentRow();
    if (row < 0)
        return false;
    const QString code = rows().value(row, "BM").toString();
    // The template goes straight to the stored row, so the row must be saved.
    if (rows().rowState(row) == db::Dataset::RowState::Inserted) {
        BLL_2::ShowMsg(this, QStringLiteral("请先保存当前员工资料！"));
        return false;
    }
    TFormDM &dm = DM();
    if (!dm.DefaultIni)
        return false;
    // An empty result ends the call without a message of its own and leaves the stored template
    // untouched.
    const QString print = BLL_2::CaptureFingerprint(*dm.DefaultIni, dm.programFolder(), this);
    if (print.isEmpty())
        return false;
    try {
        connection().exec(QStringLiteral("update BM_YG set Fingerprint=? where BM=?"), {print, code});
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), e.message());
        return false;
    }
    return true;
}

// Child nodes are loaded on demand, so the callback expands a part of the code before the search
// can go deeper than the nodes already present.
bool TFormZL_YG::selectDepartment(const QString &code)
{
    return selectCodeNode(tree(), code, [this](const QString &part) {
        BLL_1::ExpandCategory(connection(), true, tree(), part, visibleDepartments("BM"), QStringLiteral("BM_BM"), true);
    });
}

// m_dept still names the old department until the pending edits are settled. If that is refused,
// the method returns with the old rows, department and leaf flag still in force.
void TFormZL_YG::nodeChanged(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // The code is copied first because the item pointer may be stale after the save; the node is
    // then found again by this code.
    const QString code = BLL_1::nodeDatum(item);
    if (!settleBeforeNode(m_dept))
        return;
    // The save may have rebuilt the node.
    item = nodeAgain(code);
    if (!item)
        return;
    m_dept = code;
    m_nodeText = item->text(0);
    if (m_dept != QStringLiteral("%") && item->childCount() == 0) {
        tree()->setProperty("filling", 1);
        BLL_1::ExpandCategory(connection(), true, tree(), m_dept, visibleDepartments("BM"), QStringLiteral("BM_BM"), true);
        tree()->setProperty("filling", 0);
    }
    QString cond = visibleDepartments("BMBM");
    QVariantList params;
    // Matching by prefix takes in the departments below: "01" becomes "01%" and lists the staff of
    // 01, 0101 and 0102. The root "%" adds no condition and lists all visible departments.
    if (m_dept != QLatin1String("%")) {
        cond += QStringLiteral(" and BMBM like ?");
        params << m_dept + QLatin1Char('%');
    }
    // A department is a leaf when no BM_BM row names it in FL. If 0101 has FL "01", then 01 is no
    // leaf. The root is never one, and no query is made for it.
    m_leaf = m_dept != QLatin1String("%") &&
             !connection().scalar(connection().dialect().limit(QStringLiteral("select 1 from BM_BM where FL=?"), 1), {m_dept}).isValid();
    loadRows(QStringLiteral("select * from BM_YG ") + BLL_2::MakeWhere(cond) + QStringLiteral(" order by BMBM,BM"), params);
    applyFilter();
}

// The code must start with the text, while the other fields need only contain it: "01" shows code
// 0103, but 1201 only if, say, its phone number has 01 in it. Rows are hidden, not removed, so
// prepareSave still checks them.
void TFormZL_YG::applyFilter()
{
    const QString t = m_filter->text().trimmed().toLower();
    for (int i = 0; i < rows().rowCount(); ++i) {
        bool shown = t.isEmpty() || rows().value(i, "BM").toString().toLower().startsWith(t);
        for (const char *f : {"MC", "SR", "XB", "DZ", "DH", "DLMC"})
            shown = shown || rows().value(i, QString::fromLatin1(f)).toString().toLower().contains(t);
        grid()->setRowHidden(i, !shown);
    }
}

// Relies on nodeChanged having set the department, leaf flag and node text together.
bool TFormZL_YG::canInsert()
{
    return insertsUnderLeaf(m_dept == QLatin1String("%"), m_leaf, m_nodeText);
}

// The new code is worked out from the last code and the chosen department. The value 2 in both
// format fields starts the member with 全局 ticked.
void TFormZL_YG::initRow(int row)
{
    QString code = lastCode();
    rows().setValue(row, "BM", BLL_1::NextCode(connection(), code, m_dept, QStringLiteral("01"), QStringLiteral("bmbm"),
                                               QStringLiteral("BM_YG")));
    rows().setValue(row, "BMBM", m_dept);
    rows().setValue(row, "QY_FLAG", "T");
    rows().setValue(row, "PrintFormatDJ", "2");
    rows().setValue(row, "PrintFormatBB", "2");
}

QString TFormZL_YG::rowError(int row)
{
    if (rows().value(row, "BM").toString().trimmed().isEmpty())
        return QStringLiteral("当前行[编码]还没有填呢！");
    if (rows().value(row, "DLMC").toString().trimmed().isEmpty())
        return QStringLiteral("当前行[登录名称]还没有填呢！");
    return {};
}

// Login clashes are checked first, so no password is asked for while a clash stands. On each
// refusal the row concerned has been made current.
bool TFormZL_YG::prepareSave()
{
    int row = -1;
    const QString clash = staffLoginClash(connection(), rows(), row);
    if (!clash.isEmpty()) {
        setCurrentRow(row);
        BLL_2::ShowMsg(this, clash);
        return false;
    }
    // A new login is never usable without a password: it is asked for here.
    for (int i = 0; i < rows().rowCount(); ++i) {
        // A password entered earlier is kept: if the prompt for the second new member is
        // cancelled, the next attempt skips the first one.
        if (rows().rowState(i) != db::Dataset::RowState::Inserted || !rows().value(i, "MM").toString().isEmpty())
            continue;
        setCurrentRow(i);
        QString password;
        const QString prompt = QStringLiteral("请输入员工[%1]的登录密码：").arg(rows().value(i, "MC").toString());
        if (!ui::dialogs().inputText(this, QStringLiteral("提示"), prompt, true, password))
            return false;
        if (password.isEmpty()) {
            BLL_2::ShowMsg(this, QStringLiteral("[密码]还没有填写呢！"));
            return false;
        }
        rows().setValue(i, "MM", ProtectPassword(password));
    }
    return true;
}

// A code already in use is set back to null, which rowError then reports as missing. A changed
// name overwrites the login name with its initials, including one typed by hand.
void TFormZL_YG::edited(int row, const QString &field)
{
    if (field.compare(QLatin1String("BM"), Qt::CaseInsensitive) == 0 &&
        codeTaken(QStringLiteral("BM_YG"), rows().value(row, "BM").toString(), row))
        rows().setValue(row, "BM", QVariant());
    if (field.compare(QLatin1String("MC"), Qt::CaseInsensitive) == 0)
        rows().setValue(row, "DLMC", BLL_1::PinyinInitials(connection(), rows().value(row, "MC").toString()));
}

} // namespace masterdata

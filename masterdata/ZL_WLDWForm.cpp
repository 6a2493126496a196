/*
 * Edits the partners in BM_WLDW, one kind and category at a time, in a grid with detail tabs below
 * it. Both write to the same dataset, so they are saved together, and showDetails refreshes the
 * tabs when the current row changes. beforeLoad settles pending edits before another page replaces
 * the rows. Corrected balances take a path of their own: balanceTyped records them in
 * m_balanceChanges, writeFirst writes them and reads the stored amounts back into the rows, and
 * afterSave forgets them. The staff list is shared by grid and tabs and follows the row's
 * department.
 */
#include "ZL_WLDWForm.h"

#include "GridColumns.h"
#include "OrgRules.h"
#include "core/BLL_1.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/NumberEntry.h"
#include "core/RightsCheck.h"

#include <cmath>

#include "ImportDataForm.h"
#include "core/WindowRegistry.h"
#include "platform/text/Decimal.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QRadioButton>
#include <QTreeWidget>

namespace masterdata {

namespace {

// The order matters: writeFirst matches these names by position with the columns it selects.
const QStringList kBalances{QStringLiteral("YUSYE"), QStringLiteral("YUFYE"), QStringLiteral("YINSYE"),
                            QStringLiteral("YINFYE")};

// Also serves as the test for a balance field: any other name, WLYE included, gives an empty
// caption. Letter case is ignored.
QString balanceCaption(const QString &field)
{
    static const QHash<QString, QString> captions{{QStringLiteral("YUSYE"), QStringLiteral("预收账款")},
                                                  {QStringLiteral("YUFYE"), QStringLiteral("预付账款")},
                                                  {QStringLiteral("YINSYE"), QStringLiteral("应收账款")},
                                                  {QStringLiteral("YINFYE"), QStringLiteral("应付账款")}};
    return captions.value(field.toUpper());
}

// What the partner owes on balance: receivable less advance received, less payable, plus prepaid.
// With 100, 20, 30 and 5 in that order the total is 55. Each amount is rounded to two decimals
// first and added as a decimal, so no binary remainders build up.
double partnerTotal(const db::Dataset &r, int row)
{
    const auto at2 = [&](const char *f) { return text::Decimal::of(r.value(row, f).toDouble(), 2); };
    return (at2("YINSYE") - at2("YUSYE") - at2("YINFYE") + at2("YUFYE")).toDouble();
}

// Code and name of each row, after an empty entry that clears the choice.
std::vector<ui::CellEditors::Item> lookupItems(const db::Dataset &list, const char *nameField)
{
    std::vector<ui::CellEditors::Item> out{{QVariant(), QString()}};
    for (int i = 0; i < list.rowCount(); ++i)
        out.push_back({list.value(i, "BM"), list.value(i, "BM").toString() + QLatin1Char(' ') + list.value(i, nameField).toString()});
    return out;
}

} // namespace

TFormZL_WLDW::TFormZL_WLDW(QWidget *parent)
    : PartnerRowsWindow(QStringLiteral("往来单位"), true, parent, 1, QStringLiteral("FormZL_WLDW"), 3)
{
    setObjectName(QStringLiteral("TFormZL_WLDW"));
    addStandardTools(true, true, [this] { importRows(); });
    addTool(QStringLiteral("简拼[&J]"), [this] {
        BLL_1::RebuildPinyin(connection(), QStringLiteral("MC"), QStringLiteral("JP"), rows(), this);
    });
    addGridSetupTool(QStringLiteral("FormZL_WLDW"));
    addExitTool();
    // Balances move by postings; the administrator alone corrects them.
    std::vector<ui::DataGridColumn> cols{textColumn("BM", "编码"), textColumn("MC", "名称"), textColumn("DZ", "地址"),
                                         textColumn("DH", "电话"), textColumn("SJ", "手机"), textColumn("CZ", "传真"),
                                         textColumn("EMAIL", "邮箱")};
    // These five are created read-only, with a sum in the footer. Further down the administrator
    // gets the first four opened; WLYE stays closed because it is computed.
    for (const auto &[f, t] : std::initializer_list<std::pair<const char *, const char *>>{
             {"YUSYE", "往来余额|预收账款"}, {"YUFYE", "往来余额|预付账款"}, {"YINSYE", "往来余额|应收账款"},
             {"YINFYE", "往来余额|应付账款"}, {"WLYE", "往来余额|合计"}}) {
        auto c = numberColumn(QString::fromLatin1(f), QString::fromUtf8(t), 2, true);
        c.footer = ui::FooterKind::Sum;
        cols.push_back(c);
    }
    auto registered = textColumn("DJRQ", "登记日期");
    registered.date = true;
    for (auto c : {numberColumn("XYTS", "信用天数", 0), numberColumn("XYJE", "信用金额"), registered,
                   hiddenColumn("DWLX", "单位类型"), textColumn("JP", "简拼"), textColumn("LB", "类别"),
                   textColumn("HYJB", "会员级别"), textColumn("SYJG", "适用价格"), numberColumn("SYZK", "适用折扣"),
                   textColumn("LLBM", "联络部门"), textColumn("LLR", "联络人"), tickColumn("QY_FLAG", "启用")})
        cols.push_back(c);
    cols[1].footer = ui::FooterKind::Count;
    setUpRows(QStringLiteral("BM_WLDW"), {QStringLiteral("BM")}, std::move(cols));
    // Needs the columns in place, so it follows setUpRows.
    DM().ApplyGridLayout(*grid(), QStringLiteral("FormZL_WLDW"));
    // The operator's departments without a 全部 row, and the staff in charge.
    m_depts = std::make_unique<db::Dataset>(connection(), QStringLiteral("BM_BM"), QStringList{QStringLiteral("BM")});
    DM().OpenDeptList(*m_depts, false, true, QString());
    m_staff = std::make_unique<db::Dataset>(connection(), QStringLiteral("BM_YG"), QStringList{QStringLiteral("BM")});
    m_cells = new ui::CellEditors(grid());
    m_cells->setLookup(QStringLiteral("LLBM"), [this] { return lookupItems(*m_depts, "MZ"); });
    // The list depends on the row, so the staff of its department are loaded before the choices
    // are built.
    m_cells->setLookup(QStringLiteral("LLR"), [this] {
        loadStaffFor(currentRow());
        return lookupItems(*m_staff, "MC");
    });
    m_cells->setDate(QStringLiteral("DJRQ"));
    // The details come before the pager extras, which show or hide them, and before the kinds,
    // because kindChosen works on these tabs and boxes.
    buildDetails();
    buildPagerExtras();
    // Only the administrator corrects balances; the total follows them.
    if (core::isAdminLogin(DM().Login.LoginName))
        for (const QString &f : kBalances)
            grid()->setColumnReadOnly(grid()->columnOfField(f), false);
    // Ordinary fields pass straight through; a balance is accepted only if balanceTyped agrees.
    grid()->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &v) {
        return balanceCaption(field).isEmpty() || balanceTyped(row, field, v);
    };
    setUpKinds();
    TFormDM &dm = DM();
    const bool suppliers = dm.Rights.hasOther(dm.Login.LoginName, QStringLiteral("SEE_GHS"));
    const bool members = dm.Rights.hasOther(dm.Login.LoginName, QStringLiteral("HY_SEE"));
    // Opens on the first kind the operator may see: 1 with the supplier right, otherwise 3 with
    // the member right, otherwise 4. Someone holding HY_SEE alone starts on 3.
    chooseKind(suppliers ? 1 : members ? 3 : 4);
}

// Kinds 1 and 2 use tab 0, the others tab 1. Hiding a tab keeps the indexes of the rest, so the
// numbers hold for either kind.
void TFormZL_WLDW::kindChosen()
{
    // Companies show their business details, people their personal ones.
    const int shown = kind() <= 2 ? 0 : 1;
    m_details->setTabVisible(0, shown == 0);
    m_details->setTabVisible(1, shown == 1);
    m_details->setTabText(shown, kindButton(kind())->text() + QStringLiteral("详细信息"));
    m_details->setCurrentIndex(shown);
    m_autoUpgrade->setVisible(kind() == 3);
    m_doublePoints->setVisible(kind() == 3);
    // No department is expected to have this code, so the next loadStaffFor sees a difference and
    // reads the staff again.
    m_staffDept = QStringLiteral("?");
}

// Both command nodes ask first and load no rows by themselves; any other node is a category and
// goes to the base class.
void TFormZL_WLDW::nodeClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString d = BLL_1::nodeDatum(item);
    // The tree's two command nodes carry their own data, as every category tree's do.
    if (d == QLatin1String("AddNewCode")) {
        if (ui::askYesNo(this, QStringLiteral("您确信要新增类别吗?"), false))
            core::openWindow(QStringLiteral("ZL_DWLB"), this);
    } else if (d == QLatin1String("RefreshTreeView")) {
        if (ui::askYesNo(this, QStringLiteral("您确信要刷新列表吗?"), false))
            chooseKind(kind());
    } else {
        PartnerRowsWindow::nodeClicked(item);
    }
}

bool TFormZL_WLDW::beforeLoad()
{
    if (!settleChanges())
        return false; // the rows a failed save kept stay on this page
    // Settled edits have been saved or given up. Amounts recorded for rows given up must not be
    // written by a later save.
    m_balanceChanges.clear();
    return true;
}

void TFormZL_WLDW::addCategoryCondition(BLL_1::Condition &cond)
{
    if (m_category == QLatin1String("??"))
        cond.sql += QStringLiteral(" and (LB is null or LB='')");
    else if (m_category == QLatin1String("@@"))
        cond.sql += QStringLiteral(" and LB='%'");
    else
        PartnerRowsWindow::addCategoryCondition(cond);
}

void TFormZL_WLDW::pageLoaded()
{
    // The footer setting is applied again after each load, followed by the details of the new
    // current row.
    grid()->setFooterVisible(m_showSum->isChecked());
    showDetails();
}

void TFormZL_WLDW::buildPagerExtras()
{
    QHBoxLayout *pager = buildPager();
    TFormDM &dm = DM();
    m_showSum = new QCheckBox(QStringLiteral("显示合计"), this);
    // The settings section is the object name without its first letter, FormZL_WLDW, so
    // setObjectName must have run. Without a settings file the sum is off and the details are
    // shown.
    m_showSum->setChecked(dm.DefaultIni && dm.DefaultIni->readBool(objectName().mid(1), QStringLiteral("ShowSum"), false));
    m_moreProperty = new QCheckBox(QStringLiteral("显示更多属性"), this);
    m_moreProperty->setChecked(!dm.DefaultIni || dm.DefaultIni->readBool(objectName().mid(1), QStringLiteral("MoreProperty"), true));
    pager->addWidget(m_showSum);
    pager->addWidget(m_moreProperty);
    connect(m_showSum, &QCheckBox::toggled, this, [this](bool on) { grid()->setFooterVisible(on); });
    connect(m_moreProperty, &QCheckBox::toggled, this, [this](bool on) { m_details->setVisible(on); });
    // The box got its state before the signal was connected, so that first state is applied by
    // hand.
    m_details->setVisible(m_moreProperty->isChecked());
}

// Pages, fields and captions come from one table, and the editors are remembered in m_detailEdits
// and m_detailBoxes for showDetails to fill. A new field needs only an entry there, unless it is a
// list.
void TFormZL_WLDW::buildDetails()
{
    m_details = new QTabWidget(this);
    m_details->setObjectName(QStringLiteral("PageControl1"));
    const std::vector<std::vector<std::pair<const char *, const char *>>> pages{
        {{"KHYH", "开户银行"}, {"NSBH", "纳税编号"}, {"LLBM", "联络部门"}, {"YHZH", "银行帐号"},
         {"WEBSITE", "网址"}, {"LXR", "联系人"}, {"ZYYW", "主营业务"}, {"LLR", "联络人"}},
        {{"DWZY", "单位职业"}, {"XQAH", "兴趣爱好"}, {"XB", "性别"}, {"SR", "生日"}, {"SFZ", "身份证"}},
        {{"BZ", "备注"}}};
    const char *titles[3] = {"企业详细信息", "VIP会员详细信息", "备注信息"};
    for (std::size_t p = 0; p < pages.size(); ++p) {
        auto *page = new QWidget(m_details);
        auto *form = new QGridLayout(page);
        int i = 0;
        for (const auto &[field, caption] : pages[p]) {
            const QString f = QString::fromLatin1(field);
            auto *label = new QLabel(QString::fromUtf8(caption), page);
            form->addWidget(label, i / 2, (i % 2) * 2);
            if (f == QLatin1String("LLBM") || f == QLatin1String("LLR") || f == QLatin1String("XB")) {
                // Lists: departments and staff by code, the sex as its word.
                auto *box = new QComboBox(page);
                box->setObjectName((f == QLatin1String("XB") ? QStringLiteral("DBComboBox_") : QStringLiteral("DBLookupComboboxEh_")) + f);
                box->setAccessibleName(label->text());
                label->setBuddy(box);
                if (f == QLatin1String("XB"))
                    for (const QString &t : {QString(), QStringLiteral("男"), QStringLiteral("女")})
                        box->addItem(t, t);
                form->addWidget(box, i / 2, (i % 2) * 2 + 1);
                // This signal comes from a user's choice alone, so filling the box in showDetails
                // does not write back to the row. The blank entry is stored as null.
                connect(box, &QComboBox::activated, this, [this, f, box](int at) {
                    const QVariant v = box->itemData(at);
                    setDetail(f, v.toString().isEmpty() ? QVariant() : v);
                });
                m_detailBoxes.push_back({f, box});
                ++i;
                continue;
            }
            auto *edit = new QLineEdit(page);
            edit->setObjectName(QStringLiteral("Edit_") + f);
            edit->setAccessibleName(label->text());
            label->setBuddy(edit);
            form->addWidget(edit, i / 2, (i % 2) * 2 + 1);
            if (f == QLatin1String("SR")) {
                edit->setMaxLength(10);
                edit->setToolTip(QString::fromUtf8(kBirthdayForms));
            }
            // Emitted for typing but not for setText, so moving to another row does not mark it as
            // changed.
            connect(edit, &QLineEdit::textEdited, this, [this, f](const QString &text) {
                const int row = currentRow();
                if (row >= 0)
                    rows().setValue(row, f, text);
            });
            m_detailEdits.push_back({f, edit});
            ++i;
        }
        if (p == 1) {
            auto *forms = new QLabel(QStringLiteral("生日：") + QString::fromUtf8(kBirthdayForms), page);
            forms->setObjectName(QStringLiteral("Label_SR"));
            form->addWidget(forms, 4, 0, 1, 4);
            m_autoUpgrade = new QCheckBox(QStringLiteral("根据累计积分的多少自动升级"), page);
            m_doublePoints = new QCheckBox(QStringLiteral("双倍积分"), page);
            form->addWidget(m_autoUpgrade, 3, 0, 1, 2);
            form->addWidget(m_doublePoints, 3, 2, 1, 2);
            // clicked is not emitted by setChecked, so showing a row leaves its flags alone.
            for (auto [box, field] : {std::pair{m_autoUpgrade, "SJ_FLAG"}, std::pair{m_doublePoints, "SB_FLAG"}})
                connect(box, &QCheckBox::clicked, this, [this, field](bool on) {
                    const int row = currentRow();
                    if (row >= 0)
                        rows().setValue(row, field, on ? "T" : "F");
                });
        }
        m_details->addTab(page, QString::fromUtf8(titles[p]));
    }
    auto *help = new QTextEdit(m_details);
    help->setReadOnly(true);
    help->setPlainText(QStringLiteral(
        "1、先在[往来单位类别]中建好类别，再在左侧选择最下一级类别后新增往来单位；\n"
        "2、编码不能重复，最长15位；\n"
        "3、简拼根据名称自动生成，也可点[简拼]重新生成；\n"
        "4、供货商：向本单位供货的单位；经销商：代销本单位商品的单位；VIP会员：持会员卡消费的顾客；普通客户：其它客户。"));
    m_details->addTab(help, QStringLiteral("操作方法"));
    rightArea()->addWidget(m_details);
    connect(grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showDetails(); });
}

// Copies the current row into the detail editors. Without a current row they are emptied and
// disabled, so nothing can be typed that has no row to go to.
void TFormZL_WLDW::showDetails()
{
    const int row = currentRow();
    for (const auto &[field, edit] : m_detailEdits) {
        edit->setText(row >= 0 ? rows().value(row, field).toString() : QString());
        edit->setEnabled(row >= 0);
    }
    // Has to run before the boxes are filled, since the LLR box is built from this list.
    loadStaffFor(row);
    for (const auto &[field, box] : m_detailBoxes) {
        if (field == QLatin1String("LLBM"))
            fillBox(box, *m_depts, QStringLiteral("MZ"));
        else if (field == QLatin1String("LLR"))
            fillBox(box, *m_staff, QStringLiteral("MC"));
        const QString v = row >= 0 ? rows().value(row, field).toString() : QString();
        if (!v.isEmpty() && box->findData(v) < 0)
            box->addItem(v, v); // kept as stored, outside the list
        // A value not found, such as an empty one, falls back to entry 0, the blank one.
        box->setCurrentIndex(std::max(box->findData(v), 0));
        box->setEnabled(row >= 0);
    }
    m_autoUpgrade->setChecked(row >= 0 && isTrueFlag(rows().value(row, "SJ_FLAG")));
    m_doublePoints->setChecked(row >= 0 && isTrueFlag(rows().value(row, "SB_FLAG")));
}

void TFormZL_WLDW::fillBox(QComboBox *box, const db::Dataset &list, const QString &nameField)
{
    // Clearing also drops a stored value that was added for the previous row and is not in the
    // list.
    box->clear();
    for (const ui::CellEditors::Item &item : lookupItems(list, nameField.toLatin1().constData()))
        box->addItem(item.caption, item.code.toString());
}

// Reads the staff only when the department differs from the one last loaded, so moving among rows
// of one department costs no query. A row without a department, or no valid row, asks with "%"
// instead of a code.
void TFormZL_WLDW::loadStaffFor(int row)
{
    const QString dept = row >= 0 && row < rows().rowCount() ? rows().value(row, "LLBM").toString() : QString();
    if (dept == m_staffDept)
        return;
    m_staffDept = dept;
    DM().OpenStaffList(*m_staff, dept.isEmpty() ? QStringLiteral("%") : dept, QString());
}

// Does for a detail box what typing does in the grid: stores the value, then calls edited for what
// depends on it. An unchanged choice stops early, so the row is not marked as changed.
void TFormZL_WLDW::setDetail(const QString &field, const QVariant &value)
{
    const int row = currentRow();
    if (row < 0 || rows().value(row, field).toString() == value.toString())
        return;
    rows().setValue(row, field, value);
    edited(row, field);
}

void TFormZL_WLDW::importRows()
{
    std::vector<GridField> fields;
    // Offers the visible columns that may be edited; computed ones such as WLYE stay out of the
    // import.
    for (int i = 0; i < grid()->columnCountShown(); ++i)
        if (grid()->gridColumn(i).visible && !grid()->gridColumn(i).column.readOnly)
            fields.push_back({grid()->fieldName(i), grid()->gridColumn(i).column.title});
    TFormImportData dialog(QStringLiteral("WLDW"), std::move(fields), rows(),
                           [this] {
                               // Imported rows skip the checks and defaults of a typed row.
                               const int row = rows().appendRow();
                               if (m_category != QLatin1String("%"))
                                   rows().setValue(row, "LB", m_category);
                               // The kind is a hidden column that the import does not offer, so it
                               // comes from the kind on show.
                               rows().setValue(row, "DWLX", kind());
                               rows().setValue(row, "QY_FLAG", "T");
                               return row;
                           },
                           this);
    ui::dialogs().runModal(dialog);
}

void TFormZL_WLDW::closeEvent(QCloseEvent *e)
{
    // The base class goes first because it may refuse to close, and the settings are written only
    // once the close is accepted.
    MasterWindow::closeEvent(e);
    if (!e->isAccepted() || !DM().DefaultIni)
        return;
    const QString section = objectName().mid(1);
    writePageSize();
    DM().DefaultIni->writeBool(section, QStringLiteral("ShowSum"), m_showSum->isChecked());
    DM().DefaultIni->writeBool(section, QStringLiteral("MoreProperty"), m_moreProperty->isChecked());
}

// Entries in the grid and choices in the detail boxes both come through here. A changed balance
// recomputes the total at once; the base class handles its own fields first.
void TFormZL_WLDW::edited(int row, const QString &field)
{
    PartnerRowsWindow::edited(row, field);
    if (!balanceCaption(field).isEmpty())
        rows().setValue(row, "WLYE", partnerTotal(rows(), row));
    // Another department in charge offers its own staff.
    if (field.compare(QLatin1String("LLBM"), Qt::CaseInsensitive) == 0 && row == currentRow())
        showDetails();
}

// Decides whether a typed balance may be stored and notes it for writeFirst. The login is tested
// here as well, so the rule does not rest on read-only columns alone.
bool TFormZL_WLDW::balanceTyped(int row, const QString &field, const QVariant &value)
{
    if (!core::isAdminLogin(DM().Login.LoginName))
        return false;
    const QString caption = balanceCaption(field);
    double v = 0;
    // ParseNumber returns true when the text is refused.
    if (core::ParseNumber({&rows(), row, field, 2, caption}, value.toString().trimmed(), caption, v))
        return false;
    // The old amount has to be read now, as the row still holds it until this method returns true.
    // A new row is not recorded, having no stored balance to correct.
    if (rows().rowState(row) != db::Dataset::RowState::Inserted)
        m_balanceChanges.add(rows().value(row, "BM").toString(), field, v, rows().value(row, field).toDouble());
    return true;
}

// Runs before the rows are written. The recorded corrections go to the table under the operator's
// and the machine's names, and each corrected row on the page then takes over the stored amounts.
void TFormZL_WLDW::writeFirst()
{
    db::Connection &c = connection();
    TFormDM &dm = DM();
    const QStringList written =
        m_balanceChanges.write(c, {dm.Login.OperatorCode, dm.Login.OperatorName, dm.Host.MachineName, dm.Host.MachineAddress});
    for (const QString &code : written) {
        int row = -1;
        for (int i = 0; i < rows().rowCount() && row < 0; ++i)
            if (rows().value(i, "BM").toString() == code)
                row = i;
        // A correction may belong to a partner no longer in the grid; it has been written, and
        // there is no row to refresh.
        if (row < 0)
            continue;
        // The row writes what the table holds now.
        db::Rows now = c.query(QStringLiteral("select YUSYE,YUFYE,YINSYE,YINFYE,WLYE from BM_WLDW where BM=?"), {code});
        if (now.next())
            for (int i = 0; i < 5; ++i)
                rows().setValue(row, i < 4 ? kBalances.at(i) : QStringLiteral("WLYE"), now.value(i));
    }
}

// The record is dropped here, after the save, and not in writeFirst, so the corrections are still
// at hand if a later step of the save fails.
void TFormZL_WLDW::afterSave()
{
    m_balanceChanges.clear();
}

QString TFormZL_WLDW::exportTitle() const
{
    // One window serves several kinds, so the kind's button text is added to tell their exports
    // apart.
    return windowTitle() + QLatin1Char('-') + kindButton(kind())->text();
}

} // namespace masterdata

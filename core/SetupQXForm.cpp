/*
 * Edits which menus, documents, departments and other functions a staff member or a rights group
 * may use. The left tree picks the subject: chooseNode reads its lists into m_lists, and
 * LoadRights turns them into ticks on four pages. btSaveClick goes the other way, collecting the
 * ticks through listsFromPages and storing them. An empty m_subject means that nobody is chosen,
 * and saving and updating then do nothing. m_filling is true while ticks are loaded or cleared,
 * which keeps the document page's copy rule quiet. A second dialog maintains the groups
 * themselves.
 */
#include "SetupQXForm.h"

#include "DMForm.h"
#include "ShellWidgets.h"
#include "MainMenu.h"
#include "BLL_1.h"
#include "RightsCheck.h"
#include "MyTreeView.h"
#include "WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/db/DatasetModel.h"
#include "platform/report/ModelSource.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/NavigatorBar.h"
#include "BLL_2.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Data slots of the items: the node's kind, the code behind a caption, and whether a department's
// children have been fetched. The document table uses kCode too, on the first cell of each row.
constexpr int kRole = Qt::UserRole;
constexpr int kCode = Qt::UserRole + 1;
constexpr int kLoaded = Qt::UserRole + 2;
// The menu code of this window itself, checked on opening and again before each write.
const QString kRightsItem = QStringLiteral("XT_QX");

using core::addButton;
} // namespace

TFormSetupQX::TFormSetupQX(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormSetupQX"));
    setWindowTitle(QStringLiteral("操作权限设置"));
    // Closing destroys the window, so whoever holds a pointer to it must let go on closed(), which
    // closeEvent emits first.
    setAttribute(Qt::WA_DeleteOnClose);
    core::closeOnEscape(this);
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    connect(addButton(this, bar, "btSave", QStringLiteral("保存[&S]")), &QPushButton::clicked, this, &TFormSetupQX::btSaveClick);
    connect(addButton(this, bar, "btQXZ", QStringLiteral("权限组")), &QPushButton::clicked, this, &TFormSetupQX::btQXZClick);
    connect(addButton(this, bar, "btAll", QStringLiteral("全选")), &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(addButton(this, bar, "btNone", QStringLiteral("全撤")), &QPushButton::clicked, this, [this] { SelectAll(false); });
    connect(addButton(this, bar, "btExit", QStringLiteral("退出[&E]")), &QPushButton::clicked, this, &QWidget::close);
    bar->addStretch();
    lay->addLayout(bar);

    auto *split = new QSplitter(this);
    auto *left = new QWidget(split);
    auto *leftLay = new QVBoxLayout(left);
    auto *radio = new QGroupBox(QStringLiteral("操作类型"), left);
    radio->setObjectName(QStringLiteral("RadioGroup1"));
    auto *radioLay = new QVBoxLayout(radio);
    m_staffRadio = new QRadioButton(QStringLiteral("设置员工权限"), radio);
    m_staffRadio->setObjectName(QStringLiteral("rbStaff"));
    m_groupRadio = new QRadioButton(QStringLiteral("设置权限组权限"), radio);
    m_groupRadio->setObjectName(QStringLiteral("rbGroup"));
    // Set before toggled is connected further down, so it starts no loading; the constructor's
    // last line does that.
    m_staffRadio->setChecked(true);
    radioLay->addWidget(m_staffRadio);
    radioLay->addWidget(m_groupRadio);
    leftLay->addWidget(radio);
    m_tv = new QTreeWidget(left);
    m_tv->setObjectName(QStringLiteral("tv"));
    m_tv->setHeaderHidden(true);
    leftLay->addWidget(m_tv, 1);

    auto *right = new QWidget(split);
    auto *rightLay = new QVBoxLayout(right);
    auto *groupRow = new QHBoxLayout;
    m_lbQXZ = new QLabel(QStringLiteral("当前员工所属权限组："), right);
    m_lbQXZ->setObjectName(QStringLiteral("lbQXZ"));
    m_group = new QComboBox(right);
    m_group->setObjectName(QStringLiteral("DBLookupComboboxEh_QXZ"));
    m_btUpdate = new QPushButton(QStringLiteral("更新当前权限组所属员工权限[&G]"), right);
    m_btUpdate->setObjectName(QStringLiteral("btUpdate"));
    groupRow->addWidget(m_lbQXZ);
    groupRow->addWidget(m_group, 1);
    groupRow->addWidget(m_btUpdate);
    rightLay->addLayout(groupRow);
    m_pages = new QTabWidget(right);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_menuTree = new TMyTreeView;
    m_menuTree->setObjectName(QStringLiteral("MyTreeView1"));
    m_pages->addTab(m_menuTree, QStringLiteral("菜单"));
    // Column 0 holds the caption and columns 1 to 7 the rights, so a column's number is also the
    // digit of its right code.
    m_bills = new QTableWidget(0, 8);
    m_bills->setObjectName(QStringLiteral("DBGridEh1"));
    QStringList titles{QStringLiteral("单据类型")};
    for (int d = 1; d <= 7; ++d)
        titles << core::billRightCaption(d);
    m_bills->setHorizontalHeaderLabels(titles);
    for (int d = 1; d <= 7; ++d)
        m_bills->horizontalHeaderItem(d)->setForeground(Qt::blue);
    m_bills->verticalHeader()->hide();
    m_pages->addTab(m_bills, QStringLiteral("单据"));
    m_deptTree = new TMyTreeView;
    m_deptTree->setObjectName(QStringLiteral("MyTreeView2"));
    m_pages->addTab(m_deptTree, QStringLiteral("部门"));
    m_others = new QTableWidget(0, 2);
    m_others->setObjectName(QStringLiteral("DBGridEh2"));
    m_others->setHorizontalHeaderLabels({QStringLiteral("选中"), QStringLiteral("权限名称")});
    m_others->horizontalHeader()->setStretchLastSection(true);
    m_others->verticalHeader()->hide();
    m_pages->addTab(m_others, QStringLiteral("其它"));
    rightLay->addWidget(m_pages, 1);
    split->setStretchFactor(1, 3);
    lay->addWidget(split, 1);

    // However it was opened (the menu, another window, by code), the editor
    // works only for an operator who holds its own menu right.
    if (core::lacksMenuRight(kRightsItem, this)) {
        // Remembered for mayWrite, so a refused window writes nothing even when its methods are
        // called by code.
        m_refused = true;
        setEnabled(false);
        // The close waits for the event loop, because the caller is still constructing the window
        // here. Returning now leaves the pages unfilled and their signals unconnected.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    db::Connection &c = DM().MainConnection;
    try {
        db::Rows r = c.query(QStringLiteral("select BM,MC,ZJF from GG_QX order by BM"));
        while (r.next()) {
            const int row = m_others->rowCount();
            m_others->insertRow(row);
            auto *tick = new QTableWidgetItem;
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            tick->setCheckState(Qt::Unchecked);
            m_others->setItem(row, 0, tick);
            auto *cap = new QTableWidgetItem(r.value(1).toString());
            cap->setFlags(Qt::ItemIsEnabled);
            m_others->setItem(row, 1, cap);
            // Kept in step with the table: entry r is the code of row r, which LoadRights and
            // listsFromPages rely on. Sorting or removing table rows alone would give ticks to the
            // wrong codes.
            m_otherCodes << r.value(2).toString();
        }
        m_kinds = core::billKinds(c);
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取"), e.message());
    }
    for (const core::BillKind &k : m_kinds) {
        const int row = m_bills->rowCount();
        m_bills->insertRow(row);
        auto *cap = new QTableWidgetItem(k.caption);
        cap->setFlags(Qt::ItemIsEnabled);
        // The caption is only for reading; the kind's code travels with the cell and is joined
        // with the column number to form a right.
        cap->setData(kCode, k.code);
        m_bills->setItem(row, 0, cap);
        for (int d = 1; d <= 7; ++d) {
            auto *tick = new QTableWidgetItem;
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            tick->setCheckState(Qt::Unchecked);
            m_bills->setItem(row, d, tick);
        }
    }
    // Connected after the rows are built, so creating the cells sets off no copying. Only the view
    // column, 1, leads the others.
    connect(m_bills, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_filling && item->column() == 1)
            CopyViewRight(item->row());
    });
    // The two radio buttons exclude each other, so the staff button's signal reports a change in
    // either direction.
    connect(m_staffRadio, &QRadioButton::toggled, this, [this](bool staff) { setGroupMode(!staff); });
    connect(m_tv, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *n) { chooseNode(n); });
    // Departments are filled when first opened, which avoids reading the whole staff at start.
    connect(m_tv, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *n) {
        if (n->data(0, kRole).toInt() == DeptNode)
            LoadDeptMembers(n);
    });
    // activated comes only from the operator's choice. chooseNode can therefore show a member's
    // group by setCurrentIndex without the group's lists replacing his own.
    connect(m_group, &QComboBox::activated, this, &TFormSetupQX::GroupChosen);
    connect(m_btUpdate, &QPushButton::clicked, this, &TFormSetupQX::btUpdateClick);
    m_pages->setCurrentIndex(0);
    setGroupMode(false);
}

TFormSetupQX::~TFormSetupQX() = default;

// Switches between staff and groups and starts over with no subject chosen. The group box belongs
// to staff, the update button to groups.
void TFormSetupQX::setGroupMode(bool groups)
{
    m_groupMode = groups;
    // When the call comes from code, the radio has to follow. Its signal enters this method again
    // with the same mode, finds the button already right and goes no deeper.
    if (m_groupRadio->isChecked() != groups)
        (groups ? m_groupRadio : m_staffRadio)->setChecked(true);
    m_lbQXZ->setVisible(!groups);
    m_group->setVisible(!groups);
    m_btUpdate->setVisible(groups);
    reloadGroupList();
    LoadSubjects();
}

void TFormSetupQX::reloadGroupList()
{
    m_group->clear();
    try {
        db::Rows r = DM().MainConnection.query(QStringLiteral("select BM,MC from BM_QXZ where QY_FLAG='T' order by BM"));
        while (r.next())
            m_group->addItem(r.value(1).toString(), r.value(0).toString());
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取"), e.message());
    }
    // This entry must stay last: chooseNode falls back on the last index when a member's group is
    // not listed. Its empty code is what GroupChosen takes as no group.
    m_group->addItem(QStringLiteral("未分配权限组"), QString());
}

// Empties subject, lists and ticks together, so that ticks of one subject cannot be saved under
// another. A caller that wants a subject must set m_subject afterwards.
void TFormSetupQX::ClearRightsPages()
{
    m_subject.clear();
    m_lists = {};
    m_menuTree->clear();
    m_deptTree->clear();
    // Without the flag, clearing column 1 would run CopyViewRight for each row as well.
    m_filling = true;
    for (int r = 0; r < m_bills->rowCount(); ++r)
        for (int d = 1; d <= 7; ++d)
            m_bills->item(r, d)->setCheckState(Qt::Unchecked);
    for (int r = 0; r < m_others->rowCount(); ++r)
        m_others->item(r, 0)->setCheckState(Qt::Unchecked);
    m_filling = false;
}

// Fills the tree's top level: the enabled groups, or the enabled top departments that the
// operator's department rights let him see. Staff come later, through LoadDeptMembers.
void TFormSetupQX::LoadSubjects()
{
    m_tv->clear();
    ClearRightsPages();
    TFormDM &dm = DM();
    try {
        if (m_groupMode) {
            db::Rows r = dm.MainConnection.query(QStringLiteral("select BM,MC from BM_QXZ where QY_FLAG='T' order by BM"));
            while (r.next()) {
                auto *n = new QTreeWidgetItem(m_tv, {r.value(1).toString()});
                n->setData(0, kRole, GroupNode);
                n->setData(0, kCode, r.value(0).toString());
            }
        } else {
            db::Rows r = dm.MainConnection.query(QStringLiteral("select BM,MC from BM_BM where QY_FLAG='T'")
                                                 + core::deptFilter(QStringLiteral("BM"), QStringLiteral("and"), dm.Login.LoginName, dm.Rights.DeptRights)
                                                 + QStringLiteral(" and FL='*' order by BM"));
            while (r.next()) {
                auto *n = new QTreeWidgetItem(m_tv, {r.value(1).toString()});
                // The node has no children yet; without a forced indicator it could not be opened,
                // and opening is what loads them.
                n->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
                n->setData(0, kRole, DeptNode);
                n->setData(0, kCode, r.value(0).toString());
            }
        }
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取"), e.message());
    }
}

// Adds a department's subdepartments and then its staff, once per node. Clicking, expanding and
// findSubject all come through here, in any order.
void TFormSetupQX::LoadDeptMembers(QTreeWidgetItem *node)
{
    if (node->data(0, kLoaded).toBool())
        return;
    // Marked before the children are added: chooseNode loads the node and then expands it, and the
    // second call must not add them twice.
    node->setData(0, kLoaded, true);
    TFormDM &dm = DM();
    const QString code = node->data(0, kCode).toString();
    try {
        // The department filter applies on each level, so a hidden subdepartment does not appear
        // under a visible parent.
        db::Rows d = dm.MainConnection.query(QStringLiteral("select BM,MC from BM_BM where FL=? and QY_FLAG='T'")
                                                 + core::deptFilter(QStringLiteral("BM"), QStringLiteral("and"), dm.Login.LoginName, dm.Rights.DeptRights)
                                                 + QStringLiteral(" order by BM"),
                                             {code});
        while (d.next()) {
            auto *n = new QTreeWidgetItem(node, {d.value(0).toString() + QLatin1Char('.') + d.value(1).toString()});
            n->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            n->setData(0, kRole, DeptNode);
            n->setData(0, kCode, d.value(0).toString());
        }
        db::Rows s = dm.MainConnection.query(QStringLiteral("select BM,MC from BM_YG where BMBM=? and QY_FLAG='T' order by BM"), {code});
        while (s.next()) {
            auto *n = new QTreeWidgetItem(node, {s.value(0).toString() + QLatin1Char('.') + s.value(1).toString()});
            // The role separates codes of different tables: a staff member and a department may
            // share a code, and findSubject compares both.
            n->setData(0, kRole, StaffNode);
            n->setData(0, kCode, s.value(0).toString());
            n->setForeground(0, Qt::darkBlue);
        }
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取"), e.message());
    }
}

// Searches depth first and returns the first match, or null. Departments not yet opened are loaded
// on the way, so a deep or failing search can read the whole tree from the database.
QTreeWidgetItem *TFormSetupQX::findSubject(NodeRole role, const QString &code)
{
    // A std::function, because the lambda has to call itself by name.
    std::function<QTreeWidgetItem *(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *n) -> QTreeWidgetItem * {
        if (n->data(0, kRole).toInt() == role && n->data(0, kCode).toString() == code)
            return n;
        if (n->data(0, kRole).toInt() == DeptNode)
            LoadDeptMembers(n);
        for (int i = 0; i < n->childCount(); ++i)
            if (QTreeWidgetItem *f = walk(n->child(i)))
                return f;
        return nullptr;
    };
    for (int i = 0; i < m_tv->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *f = walk(m_tv->topLevelItem(i)))
            return f;
    return nullptr;
}

// Makes the clicked node the subject and shows its rights. A department is no subject: it is
// opened and the pages stay empty, with m_subject cleared so that saving has no target.
void TFormSetupQX::chooseNode(QTreeWidgetItem *node)
{
    if (!node)
        return;
    m_tv->setCurrentItem(node);
    const int role = node->data(0, kRole).toInt();
    if (role == DeptNode) {
        LoadDeptMembers(node);
        ClearRightsPages();
        node->setExpanded(true);
        return;
    }
    ClearRightsPages();
    // Set after ClearRightsPages, which would wipe it.
    m_subject = node->data(0, kCode).toString();
    db::Connection &c = DM().MainConnection;
    try {
        m_lists = core::readRights(c, m_groupMode ? core::Subject::Group : core::Subject::Staff, m_subject);
        if (!m_groupMode) {
            const int at = m_group->findData(core::staffGroup(c, m_subject));
            // A group missing from the box, for example a disabled one, shows as the last entry,
            // not assigned.
            m_group->setCurrentIndex(at < 0 ? m_group->count() - 1 : at);
        }
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取"), e.message());
    }
    m_group->setEnabled(!m_groupMode);
    node->setExpanded(true);
    LoadRights();
}

// Adds the departments below parentCode, each followed at once by its own subtree. Unlike the
// subject tree it applies neither the enabled flag nor the operator's department filter, so
// disabled departments are listed too.
void TFormSetupQX::addDepartments(QTreeWidgetItem *parent, const QString &parentCode)
{
    db::Rows r = DM().MainConnection.query(QStringLiteral("select BM,MC from BM_BM where FL=? order by BM"), {parentCode});
    // The level is read to its end before the recursion runs further queries on the same
    // connection.
    std::vector<std::pair<QString, QString>> rows;
    while (r.next())
        rows.emplace_back(r.value(0).toString(), r.value(1).toString());
    for (const auto &[code, name] : rows) {
        // A department entered as its own parent would otherwise recurse without end.
        if (code == parentCode)
            continue;
        QTreeWidgetItem *n = m_deptTree->addNode(parent, name, code, core::hasRight(m_lists.dept, code));
        addDepartments(n, code);
    }
}

// Rebuilds both trees and sets all ticks from m_lists, whether these are the subject's own lists
// or a group's taken over by GroupChosen. Ticks not yet saved are lost.
void TFormSetupQX::LoadRights()
{
    TFormDM &dm = DM();
    m_menuTree->clear();
    // Finds the parent's node by its code. Parents must come before their children in the main
    // menu, since an unknown code gives null, the same parent the top-level POS node gets.
    QHash<QString, QTreeWidgetItem *> nodes;
    for (const core::MenuItem &m : core::mainMenu()) {
        if (m.kind == core::MenuKind::Separator)
            continue;
        // The confirm step of transfers is offered as a right only when the options ask for that
        // step.
        if (m.code == QLatin1String("KC_DRQR") && !dm.Options.TransferNeedsConfirm)
            continue;
        QString caption = core::MenuCaption(m.caption);
        // Only the caption follows the present state; the code, and so the stored right, stays the
        // same.
        if (m.code == QLatin1String("XT_ZTQY") && dm.Options.AccountSetEnabled)
            caption = QStringLiteral("账套取消启用");
        nodes.insert(m.code, m_menuTree->addNode(nodes.value(m.parent), caption, m.code, core::hasRight(m_lists.menu, m.code)));
    }
    // The counter's rights are no items of the main menu, yet they are kept in the same menu list,
    // so they get a branch of their own here.
    QTreeWidgetItem *pos = m_menuTree->addNode(nullptr, QStringLiteral("前台"), QStringLiteral("POS"),
                                               core::hasRight(m_lists.menu, QStringLiteral("POS")));
    for (const core::PosRight &p : core::posRights())
        m_menuTree->addNode(pos, p.caption, p.code, core::hasRight(m_lists.menu, p.code));

    // The stored digits must show as they are. Without the flag, setting column 1 would overwrite
    // the other six, and a member with only XSD1 could appear with XSD2 to XSD7 until the loop
    // reached them.
    m_filling = true;
    for (int r = 0; r < m_bills->rowCount(); ++r) {
        const QString kind = m_bills->item(r, 0)->data(kCode).toString();
        for (int d = 1; d <= 7; ++d)
            m_bills->item(r, d)->setCheckState(core::hasRight(m_lists.bill, kind + QString::number(d)) ? Qt::Checked : Qt::Unchecked);
    }
    for (int r = 0; r < m_others->rowCount(); ++r)
        m_others->item(r, 0)->setCheckState(core::hasRight(m_lists.other, m_otherCodes[r]) ? Qt::Checked : Qt::Unchecked);
    m_filling = false;

    m_deptTree->clear();
    try {
        // The code * stands as the parent of the top departments, so the walk begins there.
        addDepartments(nullptr, QStringLiteral("*"));
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取"), e.message());
    }
    m_menuTree->expandAll();
    m_deptTree->expandAll();
}

// Gives the six other rights of the row the state of the view right: ticking it grants them all,
// clearing it takes them all. Single rights can be changed afterwards, since the other columns
// lead nothing.
void TFormSetupQX::CopyViewRight(int row)
{
    const Qt::CheckState s = m_bills->item(row, 1)->checkState();
    m_filling = true;
    for (int d = 2; d <= 7; ++d)
        m_bills->item(row, d)->setCheckState(s);
    m_filling = false;
}

// Sets the right as a click would. A change of digit 1 also carries digits 2 to 7 along, so a
// caller setting several digits must begin with 1. An unknown kind changes nothing.
void TFormSetupQX::setBillRight(const QString &kind, int digit, bool on)
{
    for (int r = 0; r < m_bills->rowCount(); ++r)
        if (m_bills->item(r, 0)->data(kCode).toString() == kind)
            m_bills->item(r, digit)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Reads the tick on the page, saved or not; a kind without a row counts as not granted.
bool TFormSetupQX::billRight(const QString &kind, int digit) const
{
    for (int r = 0; r < m_bills->rowCount(); ++r)
        if (m_bills->item(r, 0)->data(kCode).toString() == kind)
            return m_bills->item(r, digit)->checkState() == Qt::Checked;
    return false;
}

// Builds the lists anew from the ticks instead of changing m_lists, so the pages alone decide what
// is saved. A document row XSD with columns 1 and 3 ticked adds XSD1 and XSD3.
core::RightsLists TFormSetupQX::listsFromPages() const
{
    core::RightsLists l;
    l.menu = core::joinRights(m_menuTree->CheckedCodes());
    QStringList bills;
    for (int r = 0; r < m_bills->rowCount(); ++r) {
        const QString kind = m_bills->item(r, 0)->data(kCode).toString();
        for (int d = 1; d <= 7; ++d)
            if (m_bills->item(r, d)->checkState() == Qt::Checked)
                bills << kind + QString::number(d);
    }
    l.bill = core::joinRights(bills);
    l.dept = core::joinRights(m_deptTree->CheckedCodes());
    QStringList others;
    for (int r = 0; r < m_others->rowCount(); ++r)
        if (m_others->item(r, 0)->checkState() == Qt::Checked)
            others << m_otherCodes[r];
    l.other = core::joinRights(others);
    return l;
}

// Acts on the visible page only; the other three keep their ticks.
void TFormSetupQX::SelectAll(bool state)
{
    QWidget *page = m_pages->currentWidget();
    if (page == m_menuTree || page == m_deptTree) {
        // The cast holds because the page was just compared with the two trees of this type.
        static_cast<TMyTreeView *>(page)->CheckAll(state);
    } else if (page == m_bills) {
        // Only the view column is set; a cell that changes raises itemChanged, and CopyViewRight
        // carries its state across the row.
        for (int r = 0; r < m_bills->rowCount(); ++r)
            m_bills->item(r, 1)->setCheckState(state ? Qt::Checked : Qt::Unchecked);
    } else if (page == m_others) {
        for (int r = 0; r < m_others->rowCount(); ++r)
            m_others->item(r, 0)->setCheckState(state ? Qt::Checked : Qt::Unchecked);
    }
}

// Takes a group's stored lists as a pattern for the chosen staff member. Nothing is written yet:
// the operator can still adjust the ticks, and btSaveClick then stores them together with the
// group code.
void TFormSetupQX::GroupChosen(int index)
{
    // Needed when code calls this directly; setCurrentIndex does not raise activated, so there is
    // no loop.
    if (m_group->currentIndex() != index)
        m_group->setCurrentIndex(index);
    const QString code = m_group->itemData(index).toString();
    // Choosing the entry without a group leaves the ticks as they are; only the group code will
    // change on saving.
    if (m_groupMode || m_subject.isEmpty() || code.isEmpty())
        return;
    try {
        m_lists = core::readRights(DM().MainConnection, core::Subject::Group, code);
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取"), e.message());
        return;
    }
    LoadRights();
}

// The right is read again before anything is written: it may have been
// taken away while the window was open.
bool TFormSetupQX::mayWrite()
{
    return !m_refused && !core::lacksMenuRight(kRightsItem, this);
}

void TFormSetupQX::btSaveClick()
{
    // mayWrite comes last, so the right is asked about only when there is something to save.
    if (m_subject.isEmpty() || !m_tv->currentItem() || !mayWrite())
        return;
    const core::RightsLists l = listsFromPages();
    TFormDM &dm = DM();
    try {
        // Only the operator's own staff row is compared, and admin is exempt. The stored lists are
        // read again because m_lists may by now hold a group's lists, chosen in the box, and would
        // hide that they add rights.
        if (!m_groupMode && m_subject == dm.Login.OperatorCode && !core::isAdminLogin(dm.Login.LoginName)
            && core::widens(core::readRights(dm.MainConnection, core::Subject::Staff, m_subject), l)) {
            ui::showWarning(this, core::ownRightsRefusal());
            return;
        }
        // The group code goes along for staff only; saveRights does not use it for a group.
        core::saveRights(DM().MainConnection, m_groupMode ? core::Subject::Group : core::Subject::Staff, m_subject, l,
                         m_groupMode ? QString() : m_group->currentData().toString());
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("保存"), e.message());
        return;
    }
    // After a successful write the lists in memory match the stored ones again.
    m_lists = l;
    ui::showInfo(this, QStringLiteral("保存成功！"));
}

// Overwrites the lists of the group's members with those of the group. It works from the stored
// lists, so ticks changed on the pages count only after a save.
void TFormSetupQX::btUpdateClick()
{
    if (!m_groupMode || m_subject.isEmpty() || !mayWrite())
        return;
    TFormDM &dm = DM();
    try {
        // A member of the group would get the group's lists: not more than his own.
        db::Connection &c = dm.MainConnection;
        // Concerns an operator who belongs to this very group. Both sides are read from the
        // database, the same source the copy uses; if he would gain a code, nobody is updated.
        if (!core::isAdminLogin(dm.Login.LoginName) && core::staffGroup(c, dm.Login.OperatorCode) == m_subject
            && core::widens(core::readRights(c, core::Subject::Staff, dm.Login.OperatorCode),
                            core::readRights(c, core::Subject::Group, m_subject))) {
            ui::showWarning(this, core::ownRightsRefusal());
            return;
        }
        core::copyGroupToMembers(c, m_subject);
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("更新"), e.message());
        return;
    }
    ui::showInfo(this, QStringLiteral("更新成功！"));
}

// Opens the group definitions and then reads the groups again, as they may have been added,
// renamed, disabled or deleted.
void TFormSetupQX::btQXZClick()
{
    {
        TFormZL_QXZ w(this);
        ui::dialogs().runModal(w);
    }
    reloadGroupList();
    // In group mode the tree lists the groups too. Reloading it drops the chosen subject, which
    // may no longer exist.
    if (m_groupMode)
        LoadSubjects();
}

void TFormSetupQX::closeEvent(QCloseEvent *e)
{
    try {
        // The operator may have changed his own lists or had them replaced by his group's, so the
        // running program takes them over now, not at the next login.
        core::reloadOperatorRights(DM());
    } catch (const db::DbError &) {
        // The lists of the login stay.
    }
    emit closed();
    e->accept();
}


// Edits the group table in a grid: rows are added, changed and deleted in m_rows, and btSaveClick
// writes them all at once. The grid's model works on the same dataset, so both share their row
// numbers.
TFormZL_QXZ::TFormZL_QXZ(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormZL_QXZ"));
    setWindowTitle(QStringLiteral("权限组定义"));
    resize(480, 360);
    m_rows = std::make_unique<db::Dataset>(DM().MainConnection, QStringLiteral("BM_QXZ"), QStringList{QStringLiteral("BM")});
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    connect(addButton(this, bar, "btSave", QStringLiteral("保存[&S]")), &QPushButton::clicked, this, &TFormZL_QXZ::btSaveClick);
    connect(addButton(this, bar, "btExport", QStringLiteral("导出[&O]")), &QPushButton::clicked, this, &TFormZL_QXZ::btExportClick);
    connect(addButton(this, bar, "btPrint", QStringLiteral("打印[&P]")), &QPushButton::clicked, this, &TFormZL_QXZ::btPrintClick);
    connect(addButton(this, bar, "btExit", QStringLiteral("退出[&E]")), &QPushButton::clicked, this, &TFormZL_QXZ::reject);
    bar->addStretch();
    lay->addLayout(bar);
    m_model = new db::DatasetModel(*m_rows, this);
    m_model->setColumns({{QStringLiteral("BM"), QStringLiteral("编码")},
                         {QStringLiteral("MC"), QStringLiteral("名称")},
                         {QStringLiteral("QY_FLAG"), QStringLiteral("启用"), false, true}});
    // Refuses a code that is already taken, looking in the table first and then among the dialog's
    // rows, since a row added here is not in the table before saving.
    m_model->onEdited = [this](int row, const QString &field) {
        if (field.compare(QLatin1String("BM"), Qt::CaseInsensitive) != 0)
            return;
        const QString code = m_rows->value(row, QStringLiteral("BM")).toString();
        bool exists = false;
        try {
            exists = DM().MainConnection.scalar(QStringLiteral("select count(*) from BM_QXZ where BM=?"), {code}).toInt() > 0;
        } catch (const db::DbError &) {
        }
        // The edited row must be left out, or each code would collide with itself.
        for (int r = 0; r < m_rows->rowCount() && !exists; ++r)
            exists = r != row && m_rows->value(r, QStringLiteral("BM")).toString() == code;
        if (exists && !code.isEmpty()) {
            ui::showWarning(this, QStringLiteral("该编码已存在!"));
            // The emptied code cannot slip through: btSaveClick refuses rows without one.
            m_rows->setValue(row, QStringLiteral("BM"), QString());
        }
    };
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_model);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The bar deletes without a question.
    m_navigator = new ui::NavigatorBar(m_grid, this);
    m_navigator->addAction(ui::NavigatorBar::Insert, [this] { Append(); });
    m_navigator->addAction(ui::NavigatorBar::Delete, [this] { DeleteCurrent(); });
    lay->addWidget(m_navigator);
    lay->addWidget(m_grid, 1);
    try {
        m_rows->load(QStringLiteral("select * from BM_QXZ order by BM"));
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取"), e.message());
    }
}

TFormZL_QXZ::~TFormZL_QXZ() = default;

// Adds an enabled row with a proposed code that follows on from the last row's. If no code can be
// fetched, the row is still added and the operator types one.
void TFormZL_QXZ::Append()
{
    QString code = m_rows->rowCount() ? m_rows->value(m_rows->rowCount() - 1, QStringLiteral("BM")).toString() : QString();
    QString next;
    try {
        next = BLL_1::NextCode(DM().MainConnection, code, QString(), QStringLiteral("01"), QString(), QStringLiteral("BM_QXZ"));
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("取编码"), e.message());
    }
    const int r = m_rows->appendRow();
    m_rows->setValue(r, QStringLiteral("BM"), next);
    m_rows->setValue(r, QStringLiteral("QY_FLAG"), QStringLiteral("T"));
    // The code is filled in already, so the cursor goes to the name in column 1.
    m_grid->setCurrentIndex(m_model->index(r, 1));
}

void TFormZL_QXZ::btPrintClick()
{
    // Prints from the grid's model, so changes not yet saved appear on paper; the export uses the
    // same source.
    DM().PrintDataSet(this, windowTitle(), {}, {}, 0, 1, true, 9, report::ModelSource(*m_model));
}

void TFormZL_QXZ::btExportClick()
{
    DM().ExportToExcel(this, report::ModelSource(*m_model), windowTitle(), QStringLiteral("黑体"), 18);
}

void TFormZL_QXZ::DeleteCurrent()
{
    // Without a current cell nothing is deleted. The removal stays in the dataset until
    // btSaveClick applies it.
    const QModelIndex i = m_grid->currentIndex();
    if (i.isValid())
        m_rows->removeRow(i.row());
}

// Checks all rows before writing any, so a missing code stops the whole save. The cursor goes to
// the first such row; a code of blanks counts as missing. The result is true only after the
// changes are stored.
bool TFormZL_QXZ::btSaveClick()
{
    for (int r = 0; r < m_rows->rowCount(); ++r)
        if (m_rows->value(r, QStringLiteral("BM")).toString().trimmed().isEmpty()) {
            m_grid->setCurrentIndex(m_model->index(r, 0));
            ui::showWarning(this, QStringLiteral("当前行[编码]还没有填呢！"));
            return false;
        }
    try {
        m_rows->applyChanges();
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("保存"), e.message());
        return false;
    }
    BLL_2::ShowMsg(this, QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Icon::Information);
    return true;
}

// The exit button, Escape and the window's close box all lead here, so the question about unsaved
// rows covers each way out. Returning early keeps the dialog open.
void TFormZL_QXZ::reject()
{
    if (m_rows->hasChanges() && !ui::askYesNo(this, QStringLiteral("数据还没有保存，您确信要退出吗？"), false))
        return;
    QDialog::reject();
}

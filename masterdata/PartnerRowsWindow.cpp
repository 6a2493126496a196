/*
 * Runs a partner list that narrows step by step: a kind button fills the category tree, a tree
 * node sets the category, and the search text filters what one page shows. chooseKind leads to
 * nodeChanged and that to loadPage, which builds the condition and fills the rows. Unsaved rows
 * are settled before the kind, category or page moves on, and a failed settling stops the move.
 * The row hooks at the end use the kind and category chosen there to fill new rows and to decide
 * on deletes and saves. A window calls setUpKinds before it chooses a kind, and buildPager before
 * it changes the page size.
 */
#include "PartnerRowsWindow.h"

#include "OrgRules.h"
#include "core/BLL_1.h"
#include "core/DMForm.h"
#include "platform/db/Connection.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace masterdata {

// Namespace-level const data is local to its file by default; the extern declaration in the header
// is what lets other files link to it. The wording has to agree with what birthdayTextValid
// accepts.
const char *const kBirthdayForms = "公历写成yyyy-mm-dd、yy-mm-dd或mm-dd，农历写成yyyymmdd、yymmdd或mmdd";

namespace {

// Indexed by kind - 1, so the order is that of the DWLX values 1 to 4. The words also head the
// category tree, as in "供货商类别".
const char *const kKindWords[4] = {"供货商", "经销商", "VIP会员", "普通客户"};

bool mayOther(const QString &right)
{
    TFormDM &dm = DM();
    return dm.Rights.hasOther(dm.Login.LoginName, right);
}

// The root and the groups of unclassified rows are no category of their own.
bool isGroupDatum(const QString &d)
{
    return d == QLatin1String("%") || d == QLatin1String("??") || d == QLatin1String("@@");
}

} // namespace

PartnerRowsWindow::PartnerRowsWindow(const QString &caption, bool child, QWidget *parent, int treeMode,
                                     const QString &section, int forcedSizeEntry)
    : MasterWindow(caption, child, parent), m_treeMode(treeMode), m_section(section)
{
    auto *bar = new QHBoxLayout;
    for (int k = 1; k <= 4; ++k) {
        m_kinds[k - 1] = new QRadioButton(QString::fromUtf8(kKindWords[k - 1]), this);
        bar->addWidget(m_kinds[k - 1]);
        // Toggled, not clicked: keyboard and accessibility check a kind without a click.
        connect(m_kinds[k - 1], &QRadioButton::toggled, this, [this, k](bool on) {
            // Toggled also fires for the button going off, which is ignored. The test against
            // m_kind stops the calls of setChecked in chooseKind from starting it again.
            if (on && k != m_kind)
                chooseKind(k);
        });
    }
    bar->addSpacing(20);
    m_searchField = new QComboBox(this);
    m_searchField->setObjectName(QStringLiteral("ComboBox_Field"));
    BLL_1::FillPartnerSearchFields(m_searchField, 0);
    m_searchText = new QLineEdit(this);
    m_searchText->setObjectName(QStringLiteral("Edit_Search"));
    m_searchText->setProperty("tag", 8);
    bar->addWidget(m_searchField);
    bar->addWidget(m_searchText, 1);
    topArea()->addLayout(bar);
    // Clearing a non-empty text fires textChanged, so without paging the list reloads unfiltered
    // at once.
    connect(m_searchField, &QComboBox::currentIndexChanged, this, [this] { m_searchText->clear(); });
    // Without paging each change of the text reloads the rows; with paging the text waits for the
    // next loadPage.
    connect(m_searchText, &QLineEdit::textChanged, this, [this] {
        if (m_pageSize == 0)
            loadPage(1);
    });
    TFormDM &dm = DM();
    m_pageSize = dm.DefaultIni ? dm.DefaultIni->readInteger(m_section, QStringLiteral("PageSize"), 0) : 0;
    // Under ForcePaging the entry is an upper limit, and "no paging" counts as above it: with an
    // entry of 50, a stored 0 or 200 becomes 50, while 20 stays.
    const int forced = dm.Options.forcedPageSize(forcedSizeEntry);
    if (dm.Options.ForcePaging && forced > 0 && (m_pageSize <= 0 || m_pageSize > forced))
        m_pageSize = forced;
    m_pageSize = std::max(0, m_pageSize);
}

QHBoxLayout *PartnerRowsWindow::buildPager()
{
    auto *pager = new QHBoxLayout;
    m_first = new QPushButton(QStringLiteral("首页"), this);
    m_prior = new QPushButton(QStringLiteral("上页"), this);
    m_next = new QPushButton(QStringLiteral("下页"), this);
    m_last = new QPushButton(QStringLiteral("尾页"), this);
    // In a dialog push buttons are auto-default, and Enter in an edit box could press one of them
    // and turn the page.
    for (QPushButton *b : {m_first, m_prior, m_next, m_last}) {
        b->setAutoDefault(false);
        pager->addWidget(b);
    }
    connect(m_first, &QPushButton::clicked, this, [this] { loadPage(1); });
    // May ask for page 0 or one past the end; loadPage brings the number back into range.
    connect(m_prior, &QPushButton::clicked, this, [this] { loadPage(m_page - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { loadPage(m_page + 1); });
    connect(m_last, &QPushButton::clicked, this, [this] { loadPage(m_pages); });
    m_pageSizeBox = new QLineEdit(QString::number(m_pageSize), this);
    m_pageSizeBox->setObjectName(QStringLiteral("Edit_PageSize"));
    m_pageSizeBox->setToolTip(QStringLiteral("值为[0]时不分页"));
    m_pageSizeBox->setMaximumWidth(60);
    pager->addWidget(m_pageSizeBox);
    // Text that is no number converts to 0, which switches paging off.
    connect(m_pageSizeBox, &QLineEdit::editingFinished, this, [this] { setPageSize(m_pageSizeBox->text().toInt()); });
    m_pagerLabel = new QLabel(this);
    pager->addWidget(m_pagerLabel);
    pager->addStretch(1);
    // The layout belongs to the right area from here on; the caller gets it only to add widgets.
    rightArea()->addLayout(pager);
    return pager;
}

void PartnerRowsWindow::setUpKinds()
{
    addTree();
    // While the tree's "filling" property is set, a change of the current item loads nothing.
    connect(tree(), &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!tree()->property("filling").toInt())
            nodeChanged(item);
    });
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { nodeClicked(item); });
    // SEE_GHS opens kind 1 and HY_SEE kinds 2 and 3; kind 4 needs no right here. chooseKind
    // ignores a disabled kind, so the rights hold for calls from code too.
    const bool suppliers = mayOther(QStringLiteral("SEE_GHS")), members = mayOther(QStringLiteral("HY_SEE"));
    m_kinds[0]->setEnabled(suppliers);
    m_kinds[1]->setEnabled(members);
    m_kinds[2]->setEnabled(members);
}

// Stores the size in use, so one capped in the constructor replaces the larger one in the ini.
void PartnerRowsWindow::writePageSize()
{
    if (DM().DefaultIni)
        DM().DefaultIni->writeInteger(m_section, QStringLiteral("PageSize"), m_pageSize);
}

void PartnerRowsWindow::chooseKind(int kind)
{
    if (!m_kinds[kind - 1]->isEnabled())
        return;
    // The rows are settled under the kind they were made in; a failed save
    // keeps them, and the window stays on that kind.
    if (m_kind != 0 && kind != m_kind && !settleChanges()) {
        // m_kind is still the old kind, so this toggle only moves the mark back and loads nothing.
        m_kinds[m_kind - 1]->setChecked(true);
        return;
    }
    // Set before the button is checked; otherwise the toggled handler would see a different kind
    // and call chooseKind again.
    m_kind = kind;
    m_kinds[kind - 1]->setChecked(true);
    kindChosen();
    BLL_1::FillPartnerCategoryTree(connection(), tree(), QString::fromUtf8(kKindWords[kind - 1]) + QStringLiteral("类别"),
                                   kind, m_treeMode);
    tree()->setCurrentItem(tree()->topLevelItem(0));
    // Called directly as well, because currentItemChanged stays silent when the node is already
    // the current one.
    nodeChanged(tree()->topLevelItem(0));
}

bool PartnerRowsWindow::selectCategory(const QString &code)
{
    return selectCodeNode(tree(), code, [this](const QString &part) {
        BLL_1::ExpandPartnerCategory(connection(), true, tree(), m_kind, m_treeMode, part);
    });
}

void PartnerRowsWindow::nodeChanged(QTreeWidgetItem *item)
{
    const QString d = item ? BLL_1::nodeDatum(item) : QString();
    if (d.isEmpty())
        return; // the command nodes load nothing
    // The rows are settled under the category they were shown for.
    if (d != m_category && !settleBeforeNode(m_category, [this] { return beforeLoad(); }))
        return;
    m_category = d;
    m_nodeText = item->text(0);
    // A leaf is a category that no BM_DWLB row names in FL. One row is enough to decide, and the
    // group nodes are never leaves and need no query.
    m_leaf = !isGroupDatum(d)
             && !connection().scalar(connection().dialect().limit(QStringLiteral("select 1 from BM_DWLB where FL=?"), 1), {d}).isValid();
    loadPage(1);
}

void PartnerRowsWindow::nodeClicked(QTreeWidgetItem *item)
{
    const QString d = item ? BLL_1::nodeDatum(item) : QString();
    if (!d.isEmpty() && !isGroupDatum(d))
        BLL_1::ExpandPartnerCategory(connection(), true, tree(), m_kind, m_treeMode, d);
}

// Dropping the edits also spares the operator an offer to save that prepareSave would then refuse.
bool PartnerRowsWindow::settleChanges()
{
    // Without HY_BJ members and dealers cannot be saved: their edits go.
    if (!memberKind() || mayOther(QStringLiteral("HY_BJ")))
        return offerSave();
    rows().cancelChanges();
    return true;
}

void PartnerRowsWindow::addCategoryCondition(BLL_1::Condition &cond)
{
    // LB is matched by prefix: category "01" shows rows of "01" and of "0102". At the root the
    // condition is left out, which also keeps rows whose LB is null.
    if (m_category != QLatin1String("%")) {
        cond.sql += QStringLiteral(" and LB like ?");
        cond.params << m_category + QLatin1Char('%');
    }
}

void PartnerRowsWindow::loadPage(int page)
{
    if (m_kind == 0 || !beforeLoad())
        return;
    // Values are bound by position, so params must grow in the same order as the question marks in
    // sql.
    BLL_1::Condition cond{QStringLiteral("DWLX=?"), {m_kind}};
    addCategoryCondition(cond);
    const BLL_1::Condition search = BLL_1::PartnerSearchCondition(connection().dialect(), m_searchField->currentText(),
                                                                  m_searchText->text());
    if (!search.isEmpty()) {
        // The brackets keep an "or" inside the search from reaching past the kind and category
        // conditions.
        cond.sql += QStringLiteral(" and (") + search.sql + QLatin1Char(')');
        cond.params += search.params;
    }
    // The upper bound is the page count of the previous load: with 5 pages, a request for 6 opens
    // 5. Before a first count only the lower bound of 1 applies.
    m_page = std::max(1, page);
    if (m_pageSize > 0 && m_pages > 0)
        m_page = std::min(m_page, m_pages);
    BLL_1::OpenPage(connection(), rows(), QStringLiteral("BM_WLDW"), QStringLiteral("BM"), m_records, m_pages, m_page,
                    m_pageSize, cond);
    // Without paging the loaded rows are the whole result, so they give the count, and even an
    // empty list has one page.
    if (m_pageSize == 0) {
        m_records = rows().rowCount();
        m_pages = 1;
    }
    BLL_1::ShowPager(m_first, m_prior, m_next, m_last, m_records, m_pages, m_page, m_pageSize, m_pagerLabel);
    if (rows().rowCount() > 0)
        setCurrentRow(0);
    pageLoaded();
}

// Needs the box made by buildPager. A negative size becomes 0, the box shows the size taken, and
// the ini keeps its old value until writePageSize.
void PartnerRowsWindow::setPageSize(int size)
{
    m_pageSize = std::max(0, size);
    m_pageSizeBox->setText(QString::number(m_pageSize));
    loadPage(1);
}

bool PartnerRowsWindow::canInsert()
{
    // Without a kind there is no valid DWLX for initRow to write.
    return m_kind != 0 && insertsUnderLeaf(m_category == QLatin1String("%"), m_leaf, m_nodeText);
}

void PartnerRowsWindow::initRow(int row)
{
    QString code = lastCode();
    db::Dataset &r = rows();
    r.setValue(row, "BM", BLL_1::NextCode(connection(), code, m_category, QStringLiteral("0001"), QStringLiteral("lb"),
                                          QStringLiteral("BM_WLDW")));
    r.setValue(row, "LB", m_category);
    r.setValue(row, "DWLX", m_kind);
    r.setValue(row, "XYTS", 360);
    // The server's date comes first; this machine's clock is used only when the login holds no
    // valid one.
    r.setValue(row, "DJRQ", DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate());
    r.setValue(row, "QY_FLAG", "T");
    // Zero rather than null, since adding to a null in SQL gives null.
    for (const char *f : {"YUSYE", "YUFYE", "YINSYE", "YINFYE", "WLYE"})
        r.setValue(row, f, 0);
    // Kind 3 copies its terms from the level that TopMemberLevel gives. Kinds 1 and 2 get only the
    // two flags and leave SYZK and SYJG unset; kind 4 gets fixed values for both.
    if (m_kind == 3) {
        BLL_1::MemberLevelDefaults m;
        BLL_1::TopMemberLevel(connection(), m);
        r.setValue(row, "HYJB", m.levelCode);
        r.setValue(row, "SYJG", m.priceKind);
        r.setValue(row, "SYZK", m.discount);
        r.setValue(row, "SB_FLAG", m.doublePoints);
        r.setValue(row, "SJ_FLAG", m.autoUpgrade);
    } else {
        r.setValue(row, "SB_FLAG", "F");
        r.setValue(row, "SJ_FLAG", "F");
        if (m_kind == 4) {
            r.setValue(row, "SYZK", 100);
            r.setValue(row, "SYJG", QStringLiteral("零售价"));
        }
    }
}

bool PartnerRowsWindow::canDelete(int row)
{
    // Asked before the state of the row, so even an unsaved member row needs HY_Delete.
    if (memberKind() && DM().LacksRight(this, QStringLiteral("HY_Delete")))
        return false;
    // A row not yet saved has no record in the table, so the in-use check is skipped.
    if (rows().rowState(row) == db::Dataset::RowState::Inserted)
        return true;
    return !partnerDeleteRefused(connection(), rows().value(row, "BM").toString(), this);
}

// The first failing check gives the message, and an empty string lets the row be saved. Codes of
// blanks alone count as empty.
QString PartnerRowsWindow::rowError(int row)
{
    if (rows().value(row, "BM").toString().trimmed().isEmpty())
        return QStringLiteral("当前行的[编码]还没有填呢！");
    if (rows().value(row, "LB").toString().trimmed().isEmpty())
        return QStringLiteral("当前行的[类别]还没有填呢！");
    // Birthdays typed or imported now; stored ones are left as they are.
    const QString birthday = rows().value(row, "SR").toString().trimmed();
    const int sr = rows().columnIndex(QStringLiteral("SR"));
    // A stored row with an odd birthday can thus still be saved after a change to its name; the
    // check returns once SR itself is changed.
    if (!birthday.isEmpty() && sr >= 0
        && (rows().rowState(row) == db::Dataset::RowState::Inserted || rows().isColumnChanged(row, sr))
        && !birthdayTextValid(birthday))
        return QStringLiteral("当前行的[生日]格式不对，请") + QString::fromUtf8(kBirthdayForms) + QStringLiteral("！");
    return {};
}

bool PartnerRowsWindow::prepareSave()
{
    // Suppliers and ordinary customers, kinds 1 and 4, are saved without this right.
    return !(memberKind() && DM().LacksRight(this, QStringLiteral("HY_BJ")));
}

void PartnerRowsWindow::edited(int row, const QString &field)
{
    // A code already taken is emptied, and rowError then refuses the row until another is entered.
    if (field.compare(QLatin1String("BM"), Qt::CaseInsensitive) == 0
        && codeTaken(QStringLiteral("BM_WLDW"), rows().value(row, "BM").toString(), row))
        rows().setValue(row, "BM", QVariant());
    // JP is rebuilt at each edit of MC, so initials typed by hand are overwritten.
    if (field.compare(QLatin1String("MC"), Qt::CaseInsensitive) == 0)
        rows().setValue(row, "JP", BLL_1::PinyinInitials(connection(), rows().value(row, "MC").toString()));
}

} // namespace masterdata

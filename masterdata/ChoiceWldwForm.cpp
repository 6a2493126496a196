#include "ChoiceWldwForm.h"

#include "GridColumns.h"
#include "ZL_WLDWForm.h"
#include "core/BLL_1.h"
#include "core/DMForm.h"
#include "core/NumberEntry.h"
#include "platform/db/Connection.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace masterdata {

namespace {

const char *const kKindWords[4] = {"供货商", "经销商", "VIP会员", "普通客户"};
const QString kSection = QStringLiteral("FormChoiceWldw");

bool mayOther(const char *right)
{
    TFormDM &dm = DM();
    return dm.Rights.hasOther(dm.Login.LoginName, QString::fromLatin1(right));
}

// The stored page size; ForcePaging caps it at the partner picker's size.
int storedPageSize()
{
    TFormDM &dm = DM();
    int size = dm.DefaultIni ? dm.DefaultIni->readInteger(kSection, QStringLiteral("PageSize"), 0) : 0;
    const int forced = dm.Options.PageSizes[3];
    if (dm.Options.ForcePaging && forced > 0 && (size <= 0 || size > forced))
        size = forced;
    return std::max(0, size);
}

std::vector<ui::DataGridColumn> pickerColumns()
{
    auto registered = hiddenColumn("DJRQ", "登记日期");
    registered.date = true;
    return {textColumn("BM", "编码"),        textColumn("MC", "名称"),        textColumn("XB", "性别"),
            textColumn("SR", "生日"),        textColumn("DZ", "地址"),        textColumn("DH", "电话"),
            textColumn("SJ", "手机"),        textColumn("CZ", "传真"),        textColumn("EMAIL", "邮箱"),
            numberColumn("XYTS", "信用天数", 0), numberColumn("XYJE", "信用金额"), registered,
            hiddenColumn("DWLX", "单位类型"), textColumn("JP", "简拼"),        textColumn("LB", "类别"),
            tickColumn("QY_FLAG", "启用")};
}

} // namespace

TFormChoiceWldw::TFormChoiceWldw(const QString &kindWord, QWidget *parent)
    : MasterWindow(QStringLiteral("<<往来单位>>选择"), false, parent)
{
    setObjectName(QStringLiteral("TFormChoiceWldw"));
    addTool(QStringLiteral("保存[&S]"), [this] { save(); });
    addTool(QStringLiteral("选中[&O]"), [this] { choose(); });
    addTool(QStringLiteral("简拼[&J]"), [this] {
        BLL_1::RebuildPinyin(connection(), QStringLiteral("MC"), QStringLiteral("JP"), rows(), this);
    });
    addTool(QStringLiteral("表栏[&B]"), [this] {
        DM().ShowGridSetup(*grid(), kSection);
        showPersonColumns();
    });
    addTool(QStringLiteral("热键[&H]"), [this] {
        ui::dialogs().message(this, {QStringLiteral("[F1过滤][F2明细][F3单位类别]"), QStringLiteral("[热键]提示："),
                                     ui::Icon::Information});
    });
    addExitTool();

    auto *bar = new QHBoxLayout;
    for (int k = 1; k <= 4; ++k) {
        m_kinds[k - 1] = new QRadioButton(QString::fromUtf8(kKindWords[k - 1]), this);
        bar->addWidget(m_kinds[k - 1]);
        connect(m_kinds[k - 1], &QRadioButton::toggled, this, [this, k](bool on) {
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
    m_searchText->installEventFilter(this);
    bar->addWidget(m_searchField);
    bar->addWidget(m_searchText, 1);
    topArea()->addLayout(bar);
    connect(m_searchField, &QComboBox::currentIndexChanged, this, [this] { m_searchText->clear(); });
    connect(m_searchText, &QLineEdit::textChanged, this, [this] {
        if (m_pageSize == 0 && m_kind > 0)
            loadPage(1);
    });

    setUpRows(QStringLiteral("BM_WLDW"), {QStringLiteral("BM")}, pickerColumns());
    DM().ApplyGridLayout(*grid(), kSection);
    auto *cells = new ui::CellEditors(grid());
    cells->setPickList(QStringLiteral("XB"), {QStringLiteral("男"), QStringLiteral("女")});
    cells->setDate(QStringLiteral("DJRQ"));
    grid()->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto *pager = new QHBoxLayout;
    m_first = new QPushButton(QStringLiteral("首页"), this);
    m_prior = new QPushButton(QStringLiteral("上页"), this);
    m_next = new QPushButton(QStringLiteral("下页"), this);
    m_last = new QPushButton(QStringLiteral("尾页"), this);
    for (QPushButton *b : {m_first, m_prior, m_next, m_last}) {
        b->setAutoDefault(false);
        pager->addWidget(b);
    }
    connect(m_first, &QPushButton::clicked, this, [this] { loadPage(1); });
    connect(m_prior, &QPushButton::clicked, this, [this] { loadPage(m_page - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { loadPage(m_page + 1); });
    connect(m_last, &QPushButton::clicked, this, [this] { loadPage(m_pages); });
    m_pageSize = storedPageSize();
    m_pageSizeBox = new QLineEdit(QString::number(m_pageSize), this);
    m_pageSizeBox->setObjectName(QStringLiteral("Edit_PageSize"));
    m_pageSizeBox->setToolTip(QStringLiteral("值为[0]时不分页"));
    m_pageSizeBox->setMaximumWidth(60);
    pager->addWidget(m_pageSizeBox);
    connect(m_pageSizeBox, &QLineEdit::editingFinished, this, [this] {
        if (m_pageSizeBox->text().toInt() != m_pageSize)
            setPageSize(m_pageSizeBox->text().toInt());
    });
    m_pagerLabel = new QLabel(this);
    pager->addWidget(m_pagerLabel);
    pager->addStretch(1);
    m_doubleClick = new QCheckBox(QStringLiteral("双击选中"), this);
    m_doubleClick->setChecked(true);
    pager->addWidget(m_doubleClick);
    rightArea()->addLayout(pager);
    connect(grid(), &QAbstractItemView::doubleClicked, this, [this] {
        if (m_doubleClick->isChecked())
            choose();
    });

    addTree();
    connect(tree(), &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!tree()->property("filling").toInt())
            nodeChanged(item);
    });
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const QString d = item ? BLL_1::nodeDatum(item) : QString();
        if (!d.isEmpty() && d != QLatin1String("%"))
            BLL_1::ExpandPartnerCategory(connection(), true, tree(), m_kind, 2, d);
    });

    const bool suppliers = mayOther("SEE_GHS"), members = mayOther("HY_SEE");
    m_kinds[0]->setEnabled(suppliers);
    m_kinds[1]->setEnabled(members);
    m_kinds[2]->setEnabled(members);
    int first = 0;
    if (kindWord == QLatin1String("GHS"))
        first = suppliers ? 1 : members ? 3 : 4;
    else if (kindWord == QLatin1String("JXS"))
        first = 2;
    else if (kindWord == QLatin1String("KH"))
        first = members ? 3 : 4;
    if (first > 0 && m_kinds[first - 1]->isEnabled())
        m_kinds[first - 1]->setChecked(true);
    grid()->setFocus();
    resize(1000, 600);
}

void TFormChoiceWldw::chooseKind(int kind)
{
    if (!m_kinds[kind - 1]->isEnabled())
        return;
    m_kind = kind;
    m_kinds[kind - 1]->setChecked(true);
    BLL_1::FillPartnerCategoryTree(connection(), tree(), QString::fromUtf8(kKindWords[kind - 1]) + QStringLiteral("类别"),
                                   kind, 2);
    tree()->setCurrentItem(tree()->topLevelItem(0));
    nodeChanged(tree()->topLevelItem(0));
}

bool TFormChoiceWldw::selectCategory(const QString &code)
{
    return selectCodeNode(tree(), code, [this](const QString &part) {
        BLL_1::ExpandPartnerCategory(connection(), true, tree(), m_kind, 2, part);
    });
}

void TFormChoiceWldw::nodeChanged(QTreeWidgetItem *item)
{
    const QString d = item ? BLL_1::nodeDatum(item) : QString();
    if (d.isEmpty())
        return;
    m_category = d;
    m_nodeText = item->text(0);
    m_leaf = partnerrows::categoryIsLeaf(connection(), d);
    loadPage(1);
}

void TFormChoiceWldw::showPersonColumns()
{
    // Sex and birthday belong to people: members and customers.
    for (const char *f : {"XB", "SR"})
        grid()->setColumnShown(grid()->columnOfField(QLatin1String(f)), m_kind >= 3);
}

void TFormChoiceWldw::loadPage(int page)
{
    if (m_kind == 0)
        return;
    // Without HY_BJ members and dealers cannot be saved: their edits go.
    if (!partnerrows::memberKind(m_kind) || mayOther("HY_BJ")) {
        if (!offerSave())
            return; // a failed save keeps the rows it could not write
    } else {
        rows().cancelChanges();
    }
    showPersonColumns();
    db::Connection &c = connection();
    BLL_1::Condition cond{QStringLiteral("DWLX=? and ") + c.dialect().likeClause(QStringLiteral("LB"))
                              + QStringLiteral(" and QY_FLAG='T'"),
                          {m_kind, m_category == QLatin1String("%")
                                       ? QStringLiteral("%")
                                       : db::Dialect::escapeLike(m_category) + QLatin1Char('%')}};
    const BLL_1::Condition search =
        BLL_1::PartnerSearchCondition(c.dialect(), m_searchField->currentText(), m_searchText->text());
    if (!search.isEmpty()) {
        cond.sql += QStringLiteral(" and (") + search.sql + QLatin1Char(')');
        cond.params += search.params;
    }
    m_page = std::max(1, page);
    if (m_pageSize > 0 && m_pages > 0)
        m_page = std::min(m_page, m_pages);
    BLL_1::OpenPage(c, rows(), QStringLiteral("BM_WLDW"), QStringLiteral("BM"), m_records, m_pages, m_page, m_pageSize,
                    cond);
    if (m_pageSize == 0) {
        m_records = rows().rowCount();
        m_pages = 1;
    }
    BLL_1::ShowPager(m_first, m_prior, m_next, m_last, m_records, m_pages, m_page, m_pageSize, m_pagerLabel);
    if (rows().rowCount() > 0)
        setCurrentRow(0);
}

void TFormChoiceWldw::setPageSize(int size)
{
    m_pageSize = std::max(0, size);
    m_pageSizeBox->setText(QString::number(m_pageSize));
    loadPage(1);
}

bool TFormChoiceWldw::choose(int row)
{
    setCurrentRow(row);
    return choose();
}

bool TFormChoiceWldw::choose()
{
    const QModelIndex i = grid()->currentIndex();
    const int row = i.isValid() ? i.row() : -1;
    if (row < 0 || row >= rows().rowCount())
        return false;
    // What the grid holds unsaved is written first, without the success message.
    if (hasPendingChanges() && !save(true))
        return false;
    m_code = rows().value(row, "BM").toString();
    m_name = rows().value(row, "MC").toString();
    if (m_code.isEmpty())
        return false;
    keepPageSize();
    accept();
    return true;
}

void TFormChoiceWldw::keepPageSize()
{
    if (DM().DefaultIni)
        DM().DefaultIni->writeInteger(kSection, QStringLiteral("PageSize"), m_pageSize);
}

void TFormChoiceWldw::closeEvent(QCloseEvent *e)
{
    MasterWindow::closeEvent(e);
    if (e->isAccepted())
        keepPageSize();
}

bool TFormChoiceWldw::canInsert()
{
    return m_kind > 0 && !partnerrows::insertRefused(this, m_category, m_nodeText, m_leaf);
}

void TFormChoiceWldw::initRow(int row)
{
    partnerrows::initRow(connection(), rows(), row, lastCode(), m_category, m_kind);
    rows().setValue(row, "DH", QVariant());
    rows().setValue(row, "SJ", QVariant());
}

bool TFormChoiceWldw::canDelete(int row)
{
    return !partnerrows::deleteRefused(connection(), rows(), row, m_kind, this);
}

QString TFormChoiceWldw::rowError(int row)
{
    return partnerrows::rowError(rows(), row);
}

bool TFormChoiceWldw::prepareSave()
{
    return !partnerrows::saveRefused(m_kind, this);
}

void TFormChoiceWldw::edited(int row, const QString &field)
{
    if (field.compare(QLatin1String("BM"), Qt::CaseInsensitive) == 0
        && codeTaken(QStringLiteral("BM_WLDW"), rows().value(row, "BM").toString(), row))
        rows().setValue(row, "BM", QVariant());
    if (field.compare(QLatin1String("MC"), Qt::CaseInsensitive) == 0)
        rows().setValue(row, "JP", BLL_1::PinyinInitials(connection(), rows().value(row, "MC").toString()));
}

void TFormChoiceWldw::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_F1:
        m_searchText->setFocus();
        return;
    case Qt::Key_F2:
        grid()->setFocus();
        return;
    case Qt::Key_F3:
        tree()->setFocus();
        return;
    case Qt::Key_Plus:
        choose();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        int key = e->key();
        if (core::EnterAsTab(this, focusWidget(), key, 0))
            return;
        break;
    }
    default:
        break;
    }
    MasterWindow::keyPressEvent(e);
}

// In the search box Up and Down move the grid; Enter chooses, moves on or
// reloads as the paging wants.
bool TFormChoiceWldw::eventFilter(QObject *watched, QEvent *e)
{
    if (watched != m_searchText || e->type() != QEvent::KeyPress)
        return MasterWindow::eventFilter(watched, e);
    const int key = static_cast<QKeyEvent *>(e)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        setCurrentRow(currentRow() + (key == Qt::Key_Down ? 1 : -1));
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_pageSize > 0)
            loadPage(1);
        else if (!m_searchText->text().isEmpty())
            choose();
        else
            focusNextChild();
        return true;
    }
    return false;
}

} // namespace masterdata

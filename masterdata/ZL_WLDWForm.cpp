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

const char *const kKindWords[4] = {"供货商", "经销商", "VIP会员", "普通客户"};
const QStringList kBalances{QStringLiteral("YUSYE"), QStringLiteral("YUFYE"), QStringLiteral("YINSYE"),
                            QStringLiteral("YINFYE")};

QString balanceCaption(const QString &field)
{
    static const QHash<QString, QString> captions{{QStringLiteral("YUSYE"), QStringLiteral("预收账款")},
                                                  {QStringLiteral("YUFYE"), QStringLiteral("预付账款")},
                                                  {QStringLiteral("YINSYE"), QStringLiteral("应收账款")},
                                                  {QStringLiteral("YINFYE"), QStringLiteral("应付账款")}};
    return captions.value(field.toUpper());
}

double partnerTotal(const db::Dataset &r, int row)
{
    return r.value(row, "YINSYE").toDouble() - r.value(row, "YUSYE").toDouble() - r.value(row, "YINFYE").toDouble()
           + r.value(row, "YUFYE").toDouble();
}

// Code and name of each row, after an empty entry that clears the choice.
std::vector<ui::CellEditors::Item> lookupItems(const db::Dataset &list, const char *nameField)
{
    std::vector<ui::CellEditors::Item> out{{QVariant(), QString()}};
    for (int i = 0; i < list.rowCount(); ++i)
        out.push_back({list.value(i, "BM"), list.value(i, "BM").toString() + QLatin1Char(' ') + list.value(i, nameField).toString()});
    return out;
}

const char *const kBirthdayForms = "公历写成yyyy-mm-dd、yy-mm-dd或mm-dd，农历写成yyyymmdd、yymmdd或mmdd";

} // namespace

TFormZL_WLDW::TFormZL_WLDW(QWidget *parent) : MasterWindow(QStringLiteral("往来单位"), true, parent)
{
    setObjectName(QStringLiteral("TFormZL_WLDW"));
    addStandardTools(true, true, [this] { importRows(); });
    addTool(QStringLiteral("简拼[&J]"), [this] {
        BLL_1::RebuildPinyin(connection(), QStringLiteral("MC"), QStringLiteral("JP"), rows(), this);
    });
    addGridSetupTool(QStringLiteral("FormZL_WLDW"));
    addExitTool();
    auto *bar = new QHBoxLayout;
    for (int k = 1; k <= 4; ++k) {
        m_kinds[k - 1] = new QRadioButton(QString::fromUtf8(kKindWords[k - 1]), this);
        bar->addWidget(m_kinds[k - 1]);
        // Toggled, not clicked: keyboard and accessibility check a kind without a click.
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
    bar->addWidget(m_searchField);
    bar->addWidget(m_searchText, 1);
    topArea()->addLayout(bar);
    connect(m_searchField, &QComboBox::currentIndexChanged, this, [this] { m_searchText->clear(); });
    connect(m_searchText, &QLineEdit::textChanged, this, [this] {
        if (m_pageSize == 0)
            loadPage(1);
    });
    connect(m_searchText, &QLineEdit::returnPressed, this, [this] {
        if (m_pageSize > 0)
            loadPage(1);
    });
    // Balances move by postings; the administrator alone corrects them.
    std::vector<ui::DataGridColumn> cols{textColumn("BM", "编码"), textColumn("MC", "名称"), textColumn("DZ", "地址"),
                                         textColumn("DH", "电话"), textColumn("SJ", "手机"), textColumn("CZ", "传真"),
                                         textColumn("EMAIL", "邮箱")};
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
    DM().ApplyGridLayout(*grid(), QStringLiteral("FormZL_WLDW"));
    // The operator's departments without a 全部 row, and the staff in charge.
    m_depts = std::make_unique<db::Dataset>(connection(), QStringLiteral("BM_BM"), QStringList{QStringLiteral("BM")});
    DM().OpenDeptList(*m_depts, false, true, QString());
    m_staff = std::make_unique<db::Dataset>(connection(), QStringLiteral("BM_YG"), QStringList{QStringLiteral("BM")});
    m_cells = new ui::CellEditors(grid());
    m_cells->setLookup(QStringLiteral("LLBM"), [this] { return lookupItems(*m_depts, "MZ"); });
    m_cells->setLookup(QStringLiteral("LLR"), [this] {
        loadStaffFor(currentRow());
        return lookupItems(*m_staff, "MC");
    });
    m_cells->setDate(QStringLiteral("DJRQ"));
    buildDetails();
    buildPager();
    // Only the administrator corrects balances; the total follows them.
    if (core::isAdminLogin(DM().Login.LoginName))
        for (const QString &f : kBalances)
            grid()->setColumnReadOnly(grid()->columnOfField(f), false);
    grid()->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &v) {
        return balanceCaption(field).isEmpty() || balanceTyped(row, field, v);
    };
    addTree();
    connect(tree(), &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!tree()->property("filling").toInt())
            nodeChanged(item);
    });
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { nodeClicked(item); });
    TFormDM &dm = DM();
    const bool suppliers = dm.Rights.hasOther(dm.Login.LoginName, QStringLiteral("SEE_GHS"));
    const bool members = dm.Rights.hasOther(dm.Login.LoginName, QStringLiteral("HY_SEE"));
    m_kinds[0]->setEnabled(suppliers);
    m_kinds[1]->setEnabled(members);
    m_kinds[2]->setEnabled(members);
    chooseKind(suppliers ? 1 : members ? 3 : 4);
}

void TFormZL_WLDW::chooseKind(int kind)
{
    if (!m_kinds[kind - 1]->isEnabled())
        return;
    // The rows are settled under the kind they were made in; a failed save
    // keeps them, and the window stays on that kind.
    if (m_kind != 0 && kind != m_kind && !settleChanges()) {
        m_kinds[m_kind - 1]->setChecked(true);
        return;
    }
    m_kind = kind;
    m_kinds[kind - 1]->setChecked(true);
    // Companies show their business details, people their personal ones.
    const QString word = QString::fromUtf8(kKindWords[kind - 1]);
    const int shown = kind <= 2 ? 0 : 1;
    m_details->setTabVisible(0, shown == 0);
    m_details->setTabVisible(1, shown == 1);
    m_details->setTabText(shown, word + QStringLiteral("详细信息"));
    m_details->setCurrentIndex(shown);
    m_autoUpgrade->setVisible(kind == 3);
    m_doublePoints->setVisible(kind == 3);
    m_staffDept = QStringLiteral("?");
    BLL_1::FillPartnerCategoryTree(connection(), tree(), QString::fromUtf8(kKindWords[kind - 1]) + QStringLiteral("类别"),
                                   kind, 1);
    tree()->setCurrentItem(tree()->topLevelItem(0));
    nodeChanged(tree()->topLevelItem(0));
}

bool TFormZL_WLDW::selectCategory(const QString &code)
{
    return selectCodeNode(tree(), code, [this](const QString &part) {
        BLL_1::ExpandPartnerCategory(connection(), true, tree(), m_kind, 1, part);
    });
}

void TFormZL_WLDW::nodeChanged(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString d = BLL_1::nodeDatum(item);
    if (d.isEmpty())
        return; // the command nodes load nothing
    m_category = d;
    m_nodeText = item->text(0);
    m_leaf = partnerrows::categoryIsLeaf(connection(), d);
    loadPage(1);
}

void TFormZL_WLDW::nodeClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString d = BLL_1::nodeDatum(item);
    if (d.isEmpty() && item->text(0) == QStringLiteral("新增类别")) {
        if (ui::askYesNo(this, QStringLiteral("您确信要新增类别吗?"), false))
            core::openWindow(QStringLiteral("ZL_DWLB"), this);
    } else if (d.isEmpty() && item->text(0) == QStringLiteral("刷新列表")) {
        if (ui::askYesNo(this, QStringLiteral("您确信要刷新列表吗?"), false))
            chooseKind(m_kind);
    } else if (d != QLatin1String("%") && d != QLatin1String("??") && d != QLatin1String("@@") && !d.isEmpty()) {
        BLL_1::ExpandPartnerCategory(connection(), true, tree(), m_kind, 1, d);
    }
}

bool TFormZL_WLDW::settleChanges()
{
    TFormDM &dm = DM();
    if (!memberKind() || dm.Rights.hasOther(dm.Login.LoginName, QStringLiteral("HY_BJ")))
        return offerSave();
    rows().cancelChanges();
    return true;
}

void TFormZL_WLDW::loadPage(int page)
{
    settleChanges();
    m_balanceChanges.clear();
    BLL_1::Condition cond{QStringLiteral("DWLX=?"), {m_kind}};
    const QString &d = m_category;
    if (d == QLatin1String("??"))
        cond.sql += QStringLiteral(" and (LB is null or LB='')");
    else if (d == QLatin1String("@@"))
        cond.sql += QStringLiteral(" and LB='%'");
    else if (d != QLatin1String("%")) {
        cond.sql += QStringLiteral(" and LB like ?");
        cond.params << d + QLatin1Char('%');
    }
    const BLL_1::Condition search = BLL_1::PartnerSearchCondition(connection().dialect(), m_searchField->currentText(),
                                                                  m_searchText->text());
    if (!search.isEmpty()) {
        cond.sql += QStringLiteral(" and (") + search.sql + QLatin1Char(')');
        cond.params += search.params;
    }
    m_page = std::max(1, page);
    if (m_pageSize > 0 && m_pages > 0)
        m_page = std::min(m_page, m_pages);
    BLL_1::OpenPage(connection(), rows(), QStringLiteral("BM_WLDW"), QStringLiteral("BM"), m_records, m_pages, m_page,
                    m_pageSize, cond);
    if (m_pageSize == 0) {
        m_records = rows().rowCount();
        m_pages = 1;
    }
    BLL_1::ShowPager(m_first, m_prior, m_next, m_last, m_records, m_pages, m_page, m_pageSize, m_pagerLabel);
    grid()->setFooterVisible(m_showSum->isChecked());
    if (rows().rowCount() > 0)
        setCurrentRow(0);
    showDetails();
}

void TFormZL_WLDW::buildPager()
{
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
    TFormDM &dm = DM();
    m_pageSize = dm.DefaultIni ? dm.DefaultIni->readInteger(objectName().mid(1), QStringLiteral("PageSize"), 0) : 0;
    if (dm.Options.ForcePaging && dm.Options.PageSizes[2] > 0
        && (m_pageSize <= 0 || m_pageSize > dm.Options.PageSizes[2]))
        m_pageSize = dm.Options.PageSizes[2];
    m_pageSizeBox = new QLineEdit(QString::number(m_pageSize), this);
    m_pageSizeBox->setObjectName(QStringLiteral("Edit_PageSize"));
    m_pageSizeBox->setToolTip(QStringLiteral("值为[0]时不分页"));
    m_pageSizeBox->setMaximumWidth(60);
    pager->addWidget(m_pageSizeBox);
    connect(m_pageSizeBox, &QLineEdit::editingFinished, this, [this] { setPageSize(m_pageSizeBox->text().toInt()); });
    m_pagerLabel = new QLabel(this);
    pager->addWidget(m_pagerLabel);
    pager->addStretch(1);
    m_showSum = new QCheckBox(QStringLiteral("显示合计"), this);
    m_showSum->setChecked(dm.DefaultIni && dm.DefaultIni->readBool(objectName().mid(1), QStringLiteral("ShowSum"), false));
    m_moreProperty = new QCheckBox(QStringLiteral("显示更多属性"), this);
    m_moreProperty->setChecked(!dm.DefaultIni || dm.DefaultIni->readBool(objectName().mid(1), QStringLiteral("MoreProperty"), true));
    pager->addWidget(m_showSum);
    pager->addWidget(m_moreProperty);
    connect(m_showSum, &QCheckBox::toggled, this, [this](bool on) { grid()->setFooterVisible(on); });
    connect(m_moreProperty, &QCheckBox::toggled, this, [this](bool on) { m_details->setVisible(on); });
    m_details->setVisible(m_moreProperty->isChecked());
    rightArea()->addLayout(pager);
}

void TFormZL_WLDW::setPageSize(int size)
{
    m_pageSize = std::max(0, size);
    m_pageSizeBox->setText(QString::number(m_pageSize));
    loadPage(1);
}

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

void TFormZL_WLDW::showDetails()
{
    const int row = currentRow();
    for (const auto &[field, edit] : m_detailEdits) {
        edit->setText(row >= 0 ? rows().value(row, field).toString() : QString());
        edit->setEnabled(row >= 0);
    }
    loadStaffFor(row);
    for (const auto &[field, box] : m_detailBoxes) {
        if (field == QLatin1String("LLBM"))
            fillBox(box, *m_depts, QStringLiteral("MZ"));
        else if (field == QLatin1String("LLR"))
            fillBox(box, *m_staff, QStringLiteral("MC"));
        const QString v = row >= 0 ? rows().value(row, field).toString() : QString();
        if (!v.isEmpty() && box->findData(v) < 0)
            box->addItem(v, v); // kept as stored, outside the list
        box->setCurrentIndex(std::max(box->findData(v), 0));
        box->setEnabled(row >= 0);
    }
    m_autoUpgrade->setChecked(row >= 0 && isTrueFlag(rows().value(row, "SJ_FLAG")));
    m_doublePoints->setChecked(row >= 0 && isTrueFlag(rows().value(row, "SB_FLAG")));
}

void TFormZL_WLDW::fillBox(QComboBox *box, const db::Dataset &list, const QString &nameField)
{
    box->clear();
    for (const ui::CellEditors::Item &item : lookupItems(list, nameField.toLatin1().constData()))
        box->addItem(item.caption, item.code.toString());
}

void TFormZL_WLDW::loadStaffFor(int row)
{
    const QString dept = row >= 0 && row < rows().rowCount() ? rows().value(row, "LLBM").toString() : QString();
    if (dept == m_staffDept)
        return;
    m_staffDept = dept;
    DM().OpenStaffList(*m_staff, dept.isEmpty() ? QStringLiteral("%") : dept, QString());
}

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
    for (int i = 0; i < grid()->columnCountShown(); ++i)
        if (grid()->gridColumn(i).visible && !grid()->gridColumn(i).column.readOnly)
            fields.push_back({grid()->fieldName(i), grid()->gridColumn(i).column.title});
    TFormImportData dialog(QStringLiteral("WLDW"), std::move(fields), rows(),
                           [this] {
                               // Imported rows skip the checks and defaults of a typed row.
                               const int row = rows().appendRow();
                               if (m_category != QLatin1String("%"))
                                   rows().setValue(row, "LB", m_category);
                               rows().setValue(row, "DWLX", m_kind);
                               rows().setValue(row, "QY_FLAG", "T");
                               return row;
                           },
                           this);
    ui::dialogs().runModal(dialog);
}

void TFormZL_WLDW::closeEvent(QCloseEvent *e)
{
    MasterWindow::closeEvent(e);
    if (!e->isAccepted() || !DM().DefaultIni)
        return;
    const QString section = objectName().mid(1);
    DM().DefaultIni->writeInteger(section, QStringLiteral("PageSize"), m_pageSize);
    DM().DefaultIni->writeBool(section, QStringLiteral("ShowSum"), m_showSum->isChecked());
    DM().DefaultIni->writeBool(section, QStringLiteral("MoreProperty"), m_moreProperty->isChecked());
}

namespace partnerrows {

bool categoryIsLeaf(db::Connection &c, const QString &d)
{
    return d != QLatin1String("%") && d != QLatin1String("??") && d != QLatin1String("@@") && !d.isEmpty()
           && !c.scalar(c.dialect().limit(QStringLiteral("select 1 from BM_DWLB where FL=?"), 1), {d}).isValid();
}

bool insertRefused(QWidget *window, const QString &category, const QString &nodeText, bool leaf)
{
    if (category == QLatin1String("%")) {
        ui::showWarning(window, QStringLiteral("请先在左侧窗口中选择具体的[%1]！").arg(nodeText));
        return true;
    }
    if (!leaf) {
        ui::showWarning(window, QStringLiteral("请先在左侧窗口中选择[%1]的最下一级类别！").arg(nodeText));
        return true;
    }
    return false;
}

void initRow(db::Connection &c, db::Dataset &r, int row, QString code, const QString &category, int kind)
{
    r.setValue(row, "BM", BLL_1::NextCode(c, code, category, QStringLiteral("0001"), QStringLiteral("lb"),
                                          QStringLiteral("BM_WLDW")));
    r.setValue(row, "LB", category);
    r.setValue(row, "DWLX", kind);
    r.setValue(row, "XYTS", 360);
    r.setValue(row, "DJRQ", DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate());
    r.setValue(row, "QY_FLAG", "T");
    for (const char *f : {"YUSYE", "YUFYE", "YINSYE", "YINFYE", "WLYE"})
        r.setValue(row, f, 0);
    if (kind == 3) {
        BLL_1::MemberLevelDefaults m;
        BLL_1::TopMemberLevel(c, m);
        r.setValue(row, "HYJB", m.levelCode);
        r.setValue(row, "SYJG", m.priceKind);
        r.setValue(row, "SYZK", m.discount);
        r.setValue(row, "SB_FLAG", m.doublePoints);
        r.setValue(row, "SJ_FLAG", m.autoUpgrade);
    } else {
        r.setValue(row, "SB_FLAG", "F");
        r.setValue(row, "SJ_FLAG", "F");
        if (kind == 4) {
            r.setValue(row, "SYZK", 100);
            r.setValue(row, "SYJG", QStringLiteral("零售价"));
        }
    }
}

bool deleteRefused(db::Connection &c, const db::Dataset &rows, int row, int kind, QWidget *window)
{
    if (memberKind(kind) && DM().LacksRight(window, QStringLiteral("HY_Delete")))
        return true;
    if (rows.rowState(row) == db::Dataset::RowState::Inserted)
        return false;
    return partnerDeleteRefused(c, rows.value(row, "BM").toString(), window);
}

QString rowError(const db::Dataset &rows, int row)
{
    if (rows.value(row, "BM").toString().trimmed().isEmpty())
        return QStringLiteral("当前行的[编码]还没有填呢！");
    if (rows.value(row, "LB").toString().trimmed().isEmpty())
        return QStringLiteral("当前行的[类别]还没有填呢！");
    // Birthdays typed or imported now; stored ones are left as they are.
    const QString birthday = rows.value(row, "SR").toString().trimmed();
    const int sr = rows.columnIndex(QStringLiteral("SR"));
    if (!birthday.isEmpty() && sr >= 0
        && (rows.rowState(row) == db::Dataset::RowState::Inserted || rows.isColumnChanged(row, sr))
        && !birthdayTextValid(birthday))
        return QStringLiteral("当前行的[生日]格式不对，请") + QString::fromUtf8(kBirthdayForms) + QStringLiteral("！");
    return {};
}

bool saveRefused(int kind, QWidget *window)
{
    return memberKind(kind) && DM().LacksRight(window, QStringLiteral("HY_BJ"));
}

} // namespace partnerrows

bool TFormZL_WLDW::canInsert()
{
    return !partnerrows::insertRefused(this, m_category, m_nodeText, m_leaf);
}

void TFormZL_WLDW::initRow(int row)
{
    partnerrows::initRow(connection(), rows(), row, lastCode(), m_category, m_kind);
}

bool TFormZL_WLDW::canDelete(int row)
{
    return !partnerrows::deleteRefused(connection(), rows(), row, m_kind, this);
}

QString TFormZL_WLDW::rowError(int row)
{
    return partnerrows::rowError(rows(), row);
}

bool TFormZL_WLDW::prepareSave()
{
    return !partnerrows::saveRefused(m_kind, this);
}

void TFormZL_WLDW::edited(int row, const QString &field)
{
    if (field.compare(QLatin1String("BM"), Qt::CaseInsensitive) == 0 &&
        codeTaken(QStringLiteral("BM_WLDW"), rows().value(row, "BM").toString(), row))
        rows().setValue(row, "BM", QVariant());
    if (!balanceCaption(field).isEmpty())
        rows().setValue(row, "WLYE", std::round(partnerTotal(rows(), row) * 100) / 100);
    if (field.compare(QLatin1String("MC"), Qt::CaseInsensitive) == 0)
        rows().setValue(row, "JP", BLL_1::PinyinInitials(connection(), rows().value(row, "MC").toString()));
    // Another department in charge offers its own staff.
    if (field.compare(QLatin1String("LLBM"), Qt::CaseInsensitive) == 0 && row == currentRow())
        showDetails();
}

bool TFormZL_WLDW::balanceTyped(int row, const QString &field, const QVariant &value)
{
    if (!core::isAdminLogin(DM().Login.LoginName))
        return false;
    const QString caption = balanceCaption(field);
    double v = 0;
    if (core::ParseNumber({&rows(), row, field, 2, caption}, value.toString().trimmed(), caption, v))
        return false;
    if (rows().rowState(row) != db::Dataset::RowState::Inserted) {
        const QString code = rows().value(row, "BM").toString();
        m_balanceChanges[code][field.toUpper()] += v - rows().value(row, field).toDouble();
    }
    return true;
}

void TFormZL_WLDW::writeFirst()
{
    db::Connection &c = connection();
    for (const auto &[code, changes] : m_balanceChanges) {
        int row = -1;
        for (int i = 0; i < rows().rowCount() && row < 0; ++i)
            if (rows().value(i, "BM").toString() == code)
                row = i;
        if (row < 0)
            continue;
        QStringList said;
        for (const auto &[column, change] : changes) {
            const double delta = std::round(change * 100) / 100;
            if (std::fabs(delta) < 0.005)
                continue;
            c.exec(QStringLiteral("update BM_WLDW set %1=coalesce(%1,0)+? where BM=?").arg(column), {delta, code});
            // The log keeps 30 characters: the change first, the code after.
            said << (QStringLiteral("调整%1%2%3[%4]")
                         .arg(balanceCaption(column), delta > 0 ? QStringLiteral("+") : QString(),
                              QString::number(delta, 'f', 2), code))
                        .left(30);
        }
        if (said.isEmpty())
            continue;
        c.exec(QStringLiteral("update BM_WLDW set WLYE=coalesce(YINSYE,0)-coalesce(YUSYE,0)-coalesce(YINFYE,0)"
                              "+coalesce(YUFYE,0) where BM=?"),
               {code});
        // The row writes what the table holds now.
        db::Rows now = c.query(QStringLiteral("select YUSYE,YUFYE,YINSYE,YINFYE,WLYE from BM_WLDW where BM=?"), {code});
        if (now.next())
            for (int i = 0; i < 5; ++i)
                rows().setValue(row, i < 4 ? kBalances.at(i) : QStringLiteral("WLYE"), now.value(i));
        for (const QString &text : said)
            DM().WriteLog(text);
    }
}

void TFormZL_WLDW::afterSave()
{
    m_balanceChanges.clear();
}

QString TFormZL_WLDW::exportTitle() const
{
    return windowTitle() + QLatin1Char('-') + QString::fromUtf8(kKindWords[m_kind - 1]);
}

} // namespace masterdata

#include "ZL_WLDWForm.h"

#include "GridColumns.h"
#include "OrgRules.h"
#include "core/BLL_1.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QTreeWidget>

namespace masterdata {

namespace {

const char *const kKindWords[4] = {"供货商", "经销商", "VIP会员", "普通客户"};

} // namespace

TFormZL_WLDW::TFormZL_WLDW(QWidget *parent) : MasterWindow(QStringLiteral("往来单位"), true, parent)
{
    setObjectName(QStringLiteral("TFormZL_WLDW"));
    addStandardTools();
    auto *bar = new QHBoxLayout;
    for (int k = 1; k <= 4; ++k) {
        m_kinds[k - 1] = new QRadioButton(QString::fromUtf8(kKindWords[k - 1]), this);
        bar->addWidget(m_kinds[k - 1]);
        connect(m_kinds[k - 1], &QRadioButton::clicked, this, [this, k] { chooseKind(k); });
    }
    bar->addStretch(1);
    topArea()->addLayout(bar);
    // Balances move only by postings.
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
    for (auto c : {numberColumn("XYTS", "信用天数", 0), numberColumn("XYJE", "信用金额"), textColumn("DJRQ", "登记日期"),
                   hiddenColumn("DWLX", "单位类型"), textColumn("JP", "简拼"), textColumn("LB", "类别"),
                   textColumn("HYJB", "会员级别"), textColumn("SYJG", "适用价格"), numberColumn("SYZK", "适用折扣"),
                   textColumn("LLBM", "联络部门"), textColumn("LLR", "联络人"), tickColumn("QY_FLAG", "启用")})
        cols.push_back(c);
    setUpRows(QStringLiteral("BM_WLDW"), {QStringLiteral("BM")}, std::move(cols));
    addTree();
    connect(tree(), &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!tree()->property("filling").toInt())
            nodeChanged(item);
    });
    connect(tree(), &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const QString d = BLL_1::nodeDatum(item);
        if (d != QLatin1String("%") && d != QLatin1String("??") && d != QLatin1String("@@") && !d.isEmpty())
            BLL_1::ExpandPartnerCategory(connection(), true, tree(), m_kind, 1, d);
    });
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
    m_kinds[kind - 1]->setChecked(true);
    m_kind = kind;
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
    TFormDM &dm = DM();
    if (!memberKind() || dm.Rights.hasOther(dm.Login.LoginName, QStringLiteral("HY_BJ")))
        offerSave();
    else
        rows().cancelChanges();
    m_category = d;
    m_nodeText = item->text(0);
    QString cond = QStringLiteral("DWLX=?");
    QVariantList params{m_kind};
    if (d == QLatin1String("??"))
        cond += QStringLiteral(" and (LB is null or LB='')");
    else if (d == QLatin1String("@@"))
        cond += QStringLiteral(" and LB='%'");
    else if (d != QLatin1String("%")) {
        cond += QStringLiteral(" and LB like ?");
        params << d + QLatin1Char('%');
    }
    m_leaf = d != QLatin1String("%") && d != QLatin1String("??") && d != QLatin1String("@@") &&
             !connection().scalar(connection().dialect().limit(QStringLiteral("select 1 from BM_DWLB where FL=?"), 1), {d}).isValid();
    loadRows(QStringLiteral("select * from BM_WLDW where ") + cond + QStringLiteral(" order by BM"), params);
}

bool TFormZL_WLDW::canInsert()
{
    if (m_category == QLatin1String("%")) {
        ui::showWarning(this, QStringLiteral("请先在左侧窗口中选择具体的[%1]！").arg(m_nodeText));
        return false;
    }
    if (!m_leaf) {
        ui::showWarning(this, QStringLiteral("请先在左侧窗口中选择[%1]的最下一级类别！").arg(m_nodeText));
        return false;
    }
    return true;
}

void TFormZL_WLDW::initRow(int row)
{
    QString code = lastCode();
    db::Dataset &r = rows();
    r.setValue(row, "BM", BLL_1::NextCode(connection(), code, m_category, QStringLiteral("0001"), QStringLiteral("lb"),
                                          QStringLiteral("BM_WLDW")));
    r.setValue(row, "LB", m_category);
    r.setValue(row, "DWLX", m_kind);
    r.setValue(row, "XYTS", 360);
    r.setValue(row, "DJRQ", DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate());
    r.setValue(row, "QY_FLAG", "T");
    for (const char *f : {"YUSYE", "YUFYE", "YINSYE", "YINFYE", "WLYE"})
        r.setValue(row, f, 0);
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

bool TFormZL_WLDW::canDelete(int row)
{
    if (memberKind() && DM().LacksRight(this, QStringLiteral("HY_Delete")))
        return false;
    if (rows().rowState(row) == db::Dataset::RowState::Inserted)
        return true;
    return !partnerDeleteRefused(connection(), rows().value(row, "BM").toString(), this);
}

QString TFormZL_WLDW::rowError(int row)
{
    if (rows().value(row, "BM").toString().trimmed().isEmpty())
        return QStringLiteral("当前行的[编码]还没有填呢！");
    if (rows().value(row, "LB").toString().trimmed().isEmpty())
        return QStringLiteral("当前行的[类别]还没有填呢！");
    return {};
}

bool TFormZL_WLDW::prepareSave()
{
    return !(memberKind() && DM().LacksRight(this, QStringLiteral("HY_BJ")));
}

void TFormZL_WLDW::edited(int row, const QString &field)
{
    if (field.compare(QLatin1String("BM"), Qt::CaseInsensitive) == 0 &&
        codeTaken(QStringLiteral("BM_WLDW"), rows().value(row, "BM").toString(), row))
        rows().setValue(row, "BM", QVariant());
    if (field.compare(QLatin1String("MC"), Qt::CaseInsensitive) == 0)
        rows().setValue(row, "JP", BLL_1::PinyinInitials(connection(), rows().value(row, "MC").toString()));
}

QString TFormZL_WLDW::exportTitle() const
{
    return windowTitle() + QLatin1Char('-') + QString::fromUtf8(kKindWords[m_kind - 1]);
}

} // namespace masterdata

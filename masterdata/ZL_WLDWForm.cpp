#include "ZL_WLDWForm.h"

#include "GridColumns.h"
#include "OrgRules.h"
#include "core/BLL_1.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/NumberEntry.h"
#include "core/RightsCheck.h"

#include <cmath>

#include <QHBoxLayout>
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
    for (auto c : {numberColumn("XYTS", "信用天数", 0), numberColumn("XYJE", "信用金额"), textColumn("DJRQ", "登记日期"),
                   hiddenColumn("DWLX", "单位类型"), textColumn("JP", "简拼"), textColumn("LB", "类别"),
                   textColumn("HYJB", "会员级别"), textColumn("SYJG", "适用价格"), numberColumn("SYZK", "适用折扣"),
                   textColumn("LLBM", "联络部门"), textColumn("LLR", "联络人"), tickColumn("QY_FLAG", "启用")})
        cols.push_back(c);
    setUpRows(QStringLiteral("BM_WLDW"), {QStringLiteral("BM")}, std::move(cols));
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
    m_balanceChanges.clear();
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
    if (!balanceCaption(field).isEmpty())
        rows().setValue(row, "WLYE", std::round(partnerTotal(rows(), row) * 100) / 100);
    if (field.compare(QLatin1String("MC"), Qt::CaseInsensitive) == 0)
        rows().setValue(row, "JP", BLL_1::PinyinInitials(connection(), rows().value(row, "MC").toString()));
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

/*
 * Lets an operator pick partners or card holders from a tree, collect their mobile numbers and
 * send them one text, and keeps reusable phrases in a second dialog. A tree selection becomes a
 * group condition, the value boxes add a second one and the search box a third; loadPage joins the
 * three and fills the grid. Ticked rows pass through btADDClick into the recipient list tv2, from
 * which btSendClick sends. In the phrase dialog a category selects the phrases held in m_phrases,
 * whose edits stay in memory until save writes them.
 */
#include "SendSMSForms.h"

#include "FormParts.h"
#include "Sms.h"
#include "core/BLL_1.h"
#include "core/BLL_2.h"
#include "core/CalendarExchange.h"
#include "core/DMForm.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace membership {

namespace {

// Section name in the settings file; the constructor reads PageSize under it and closeEvent writes
// it back, so both must use the same name.
const QString kWindow = QStringLiteral("FormSendSMS");

QPushButton *addButton(QWidget *owner, QBoxLayout *layout, const QString &caption, const QString &name,
                       std::function<void()> f)
{
    return toolButton(owner, layout, caption, std::move(f), name);
}

// Builds a column whose format follows from its field name: names ending in RQ, such as DJRQ, and
// YXQZ show as dates, the four amount fields with two decimals. Only a tick column can be edited,
// so the partner data itself stays read-only in the grid.
ui::DataGridColumn listColumn(const QString &field, const QString &title, bool tick = false)
{
    ui::DataGridColumn c;
    c.column.field = field;
    c.column.title = title;
    c.column.readOnly = !tick;
    c.column.tick = tick;
    if (field.endsWith(QLatin1String("RQ")) || field == QLatin1String("YXQZ"))
        c.date = true;
    if (field == QLatin1String("LJXF") || field == QLatin1String("LJJF") || field == QLatin1String("DXJF")
        || field == QLatin1String("SYJF"))
        c.decimals = 2;
    return c;
}

// The column name goes into the SQL text, since a placeholder cannot stand for an identifier. Pass
// fixed column names only, as the context menu does.
QString companyValue(const QString &column)
{
    return DM().MainConnection.scalar(QStringLiteral("select %1 from GG_XTBL").arg(column)).toString();
}

} // namespace

// Builds the widgets first, then connects the signals that reload the list, then reads page size
// and rights, and selects a tree node last. That selection triggers the first load, so everything
// loadPage reads must be in place before it.
TFormSendSMS::TFormSendSMS(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFormSendSMS"));
    setWindowTitle(QStringLiteral("短信群发"));
    setAttribute(Qt::WA_DeleteOnClose);
    TFormDM &dm = DM();
    auto *outer = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    outer->addLayout(tools);
    addButton(this, tools, QStringLiteral("帐户设置[&S]"), QStringLiteral("btSetupAccount"), [this] { SMS_SetupAccount(this); });
    addButton(this, tools, QStringLiteral("已发短信[&A]"), QStringLiteral("btAlreadySend"), [this] { SMS_ShowSentCount(this); });
    addButton(this, tools, QStringLiteral("短信余量[&C]"), QStringLiteral("btSurplusSMS"), [this] { SMS_ShowBalance(this); });
    addButton(this, tools, QStringLiteral("修改密码[&M]"), QStringLiteral("btPassword"), [this] { SMS_ChangePassword(this); });
    addButton(this, tools, QStringLiteral("退出[&E]"), QStringLiteral("btExit"), [this] { close(); });
    tools->addStretch(1);

    auto *split = new QSplitter(this);
    outer->addWidget(split, 1);
    tv1 = new QTreeWidget(split);
    tv1->setObjectName(QStringLiteral("tv1"));
    tv1->setHeaderHidden(true);
    split->addWidget(tv1);

    auto *middle = new QWidget(split);
    auto *mv = new QVBoxLayout(middle);
    mv->setContentsMargins(0, 0, 0, 0);
    lbTitle = new QLabel(middle);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    mv->addWidget(lbTitle);
    auto *search = new QHBoxLayout;
    mv->addLayout(search);
    cbField = new QComboBox(middle);
    cbField->setObjectName(QStringLiteral("cbField"));
    search->addWidget(new QLabel(QStringLiteral("查找(F1)："), middle));
    search->addWidget(cbField);
    Edit_Search = new QLineEdit(middle);
    Edit_Search->setObjectName(QStringLiteral("Edit_Search"));
    search->addWidget(Edit_Search, 1);
    auto *conditions = new QHBoxLayout;
    mv->addLayout(conditions);
    const char *ops[] = {"等于", "大于", "小于"};
    for (int i = 0; i < 3; ++i) {
        cbColumn[i] = new QComboBox(middle);
        cbColumn[i]->setObjectName(QStringLiteral("cbColumn%1").arg(i + 1));
        // The caption is for the operator and the item data holds the column name, which
        // BitBtn1Click puts into the condition. A new entry needs a column of BM_WLDW, and RQ in
        // its name if it is a date.
        for (const auto &[caption, field] :
             {std::pair{"累计消费", "LJXF"}, std::pair{"累计积分", "LJJF"}, std::pair{"剩余积分", "SYJF"},
              std::pair{"登记日期", "DJRQ"}, std::pair{"最近一次消费日期", "ZJXFRQ"}})
            cbColumn[i]->addItem(QString::fromUtf8(caption), QString::fromLatin1(field));
        cbColumn[i]->setCurrentIndex(0);
        Edit_Value[i] = new QLineEdit(middle);
        Edit_Value[i]->setObjectName(QStringLiteral("Edit_Value%1").arg(i + 1));
        conditions->addWidget(cbColumn[i]);
        conditions->addWidget(new QLabel(QString::fromUtf8(ops[i]), middle));
        conditions->addWidget(Edit_Value[i]);
        // Connected after the initial setCurrentIndex, so building the box does not fire it.
        // Clearing a search text that is not empty also reloads the list through textChanged.
        connect(cbColumn[i], &QComboBox::currentIndexChanged, this, [this] { Edit_Search->clear(); });
    }
    addButton(middle, conditions, QStringLiteral("汇总"), QStringLiteral("BitBtn1"), [this] { BitBtn1Click(); });
    DBGridEh1 = new ui::DataGrid(middle);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    mv->addWidget(DBGridEh1, 1);
    auto *pager = new QHBoxLayout;
    mv->addLayout(pager);
    spFirst = addButton(middle, pager, QStringLiteral("首页"), QStringLiteral("spFirst"), [this] { loadPage(1); });
    spPrior = addButton(middle, pager, QStringLiteral("上页"), QStringLiteral("spPrior"), [this] { loadPage(m_page - 1); });
    spNext = addButton(middle, pager, QStringLiteral("下页"), QStringLiteral("spNext"), [this] { loadPage(m_page + 1); });
    spLast = addButton(middle, pager, QStringLiteral("末页"), QStringLiteral("spLast"), [this] { loadPage(m_pageCount); });
    lbPager = new QLabel(middle);
    pager->addWidget(lbPager);
    pager->addWidget(new QLabel(QStringLiteral("每页记录数："), middle));
    Edit_PageSize = new QLineEdit(middle);
    Edit_PageSize->setObjectName(QStringLiteral("Edit_PageSize"));
    Edit_PageSize->setFixedWidth(60);
    pager->addWidget(Edit_PageSize);
    pager->addStretch(1);
    auto *marks = new QHBoxLayout;
    mv->addLayout(marks);
    addButton(middle, marks, QStringLiteral("全选"), QStringLiteral("btChoiceALL"), [this] { btChoiceALLClick(); });
    addButton(middle, marks, QStringLiteral("全撤"), QStringLiteral("btChoiceNone"), [this] { btChoiceNoneClick(); });
    addButton(middle, marks, QStringLiteral("添加电话到[接收短信号码列表]中"), QStringLiteral("btADD"), [this] { btADDClick(); });
    marks->addStretch(1);
    split->addWidget(middle);

    gbRecipients = new QGroupBox(QStringLiteral("接收短信号码(0个)"), split);
    gbRecipients->setObjectName(QStringLiteral("gbRecipients"));
    auto *rv = new QVBoxLayout(gbRecipients);
    tv2 = new QListWidget(gbRecipients);
    tv2->setObjectName(QStringLiteral("tv2"));
    rv->addWidget(tv2, 1);
    Edit_ADD = new QLineEdit(gbRecipients);
    Edit_ADD->setObjectName(QStringLiteral("Edit_ADD"));
    Edit_ADD->setPlaceholderText(QStringLiteral("待添加手机号"));
    rv->addWidget(Edit_ADD);
    auto *rb = new QHBoxLayout;
    rv->addLayout(rb);
    addButton(gbRecipients, rb, QStringLiteral("添加"), QStringLiteral("tbADD"), [this] { tbADDClick(); });
    addButton(gbRecipients, rb, QStringLiteral("删除"), QStringLiteral("tbDelete"), [this] { tbDeleteClick(); });
    addButton(gbRecipients, rb, QStringLiteral("清空"), QStringLiteral("tbClear"), [this] { tbClearClick(); });
    split->addWidget(gbRecipients);
    split->setStretchFactor(1, 1);

    auto *content = new QGroupBox(QStringLiteral("发送内容"), this);
    auto *cv = new QVBoxLayout(content);
    Memo_Content = new QPlainTextEdit(content);
    Memo_Content->setObjectName(QStringLiteral("Memo_Content"));
    Memo_Content->setMaximumHeight(90);
    Memo_Content->setContextMenuPolicy(Qt::CustomContextMenu);
    // The company values are read when an entry is picked, not when the menu opens, and are
    // inserted at the cursor.
    connect(Memo_Content, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("插入公司名称"), this,
                       [this] { Memo_Content->insertPlainText(QStringLiteral(" ") + companyValue(QStringLiteral("DWJC"))); });
        menu.addAction(QStringLiteral("插入公司地址"), this, [this] {
            Memo_Content->insertPlainText(QStringLiteral(" 地址：") + companyValue(QStringLiteral("DZ")));
        });
        menu.addAction(QStringLiteral("插入公司电话"), this, [this] {
            Memo_Content->insertPlainText(QStringLiteral(" 电话：") + companyValue(QStringLiteral("DH")));
        });
        menu.exec(Memo_Content->mapToGlobal(p));
    });
    cv->addWidget(Memo_Content);
    auto *send = new QHBoxLayout;
    cv->addLayout(send);
    addButton(content, send, QStringLiteral("清空内容"), QStringLiteral("btClear"), [this] { Memo_Content->clear(); });
    addButton(content, send, QStringLiteral("内容检查"), QStringLiteral("btCheck"),
              [this] { SMS_CheckContent(this, Memo_Content->toPlainText()); });
    addButton(content, send, QStringLiteral("选择短语"), QStringLiteral("btChoice"), [this] { btChoiceClick(); });
    addButton(content, send, QStringLiteral("保存短语"), QStringLiteral("btSave"), [this] { btSaveClick(); });
    CheckBox1 = new QCheckBox(QStringLiteral("定时发送："), content);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    send->addWidget(CheckBox1);
    dtSend = new QDateEdit(QDate::currentDate(), content);
    dtSend->setObjectName(QStringLiteral("dtSend"));
    tmSend = new QTimeEdit(QTime::currentTime(), content);
    tmSend->setObjectName(QStringLiteral("tmSend"));
    tmSend->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    send->addWidget(dtSend);
    send->addWidget(tmSend);
    send->addStretch(1);
    addButton(content, send, QStringLiteral("发送短信[&S]"), QStringLiteral("btSend"), [this] { btSendClick(); });
    outer->addWidget(content);

    // Each change of the search text starts again at page 1, since the old page number means
    // nothing in a different result.
    connect(Edit_Search, &QLineEdit::textChanged, this, [this] { loadPage(1); });
    connect(cbField, &QComboBox::currentIndexChanged, this, [this] { Edit_Search->clear(); });
    // Text that is no number counts as 0, which means no paging: all rows on one page.
    connect(Edit_PageSize, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int n = Edit_PageSize->text().trimmed().toInt(&ok);
        setPageSize(ok ? n : 0);
    });

    int size = dm.DefaultIni ? dm.DefaultIni->readInteger(kWindow, QStringLiteral("PageSize"), 0) : 0;
    // A forced size is an upper limit on the stored one. With 50 forced, a stored 0 (all rows) or
    // 200 becomes 50, while 20 stays 20.
    if (dm.Options.ForcePaging) {
        const int forced = dm.Options.forcedPageSize(7);
        if (forced > 0 && (size == 0 || size > forced))
            size = forced;
    }
    m_pageSize = std::max(0, size);
    Edit_PageSize->setText(QString::number(m_pageSize));
    // The rights are read once here and kept, so loadPage needs no lookup of its own; a right
    // changed later takes effect in a newly opened window.
    m_lacksSuppliers = !dm.Rights.hasOther(dm.Login.LoginName, QStringLiteral("SEE_GHS"));
    m_lacksMembers = !dm.Rights.hasOther(dm.Login.LoginName, QStringLiteral("HY_SEE"));
    SMS_LoadOption(false);
    buildTree();
    // Two signals share the work: a change of the current node loads the list, a click loads the
    // node's children.
    connect(tv1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *n) { tv1Change(n); });
    connect(tv1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *n) { expandNode(n); });
    // The first root becomes current only after the connection above, so this line also fills the
    // grid for the first time.
    tv1->setCurrentItem(tv1->topLevelItem(0));
    resize(1100, 680);
}

// Defined here because deleting the Dataset held by a unique_ptr needs the complete type, which
// this file includes.
TFormSendSMS::~TFormSendSMS() = default;

// Creates the seven roots and their first level of children; deeper levels come from expandNode.
// Each node stores "root.code" as its user data, and tv1Change, expandNode and node() all take
// that text apart or compare it, so the format must change in all of them together.
void TFormSendSMS::buildTree()
{
    TFormDM &dm = DM();
    tv1->clear();
    // The value is read as text and converted, so an entry that is no number gives 0 days, as does
    // a missing settings file.
    const int days = dm.DefaultIni ? dm.DefaultIni->readString(QStringLiteral("Public"), QStringLiteral("Birthdy_Alert_Days"),
                                                               QStringLiteral("0"))
                                         .toInt()
                                   : 0;
    const QStringList roots{QStringLiteral("供货商"),  QStringLiteral("经销商"),
                            QStringLiteral("VIP会员"), QStringLiteral("普通客户"),
                            QStringLiteral("会员级别"), QStringLiteral("会员生日提醒(提前%1天)").arg(days),
                            QStringLiteral("会员卡到期提醒")};
    for (int i = 0; i < roots.size(); ++i) {
        auto *root = new QTreeWidgetItem(tv1, {roots.at(i)});
        // The star as code stands for the whole root: the third root gets "3.*". The position in
        // the list above thus decides the root number, and reordering the captions would change
        // what each root selects.
        root->setData(0, Qt::UserRole, QStringLiteral("%1.*").arg(i + 1));
        QString sql;
        QVariantList params;
        if (i + 1 == 5) {
            sql = QStringLiteral("select BM,MC from BM_HYJB where QY_FLAG='T' order by BM");
        } else {
            // Roots 1 to 4 use their own number as LX. Roots 6 and 7 show the member categories
            // again, so for i = 5 the root number is 6 and LX is 3. The star as FL selects the top
            // level categories.
            sql = QStringLiteral("select BM,MC from BM_DWLB where LX=? and FL=? and QY_FLAG=? order by BM");
            params = {i + 1 <= 4 ? i + 1 : 3, QStringLiteral("*"), QStringLiteral("T")};
        }
        // The catch lies inside the loop, so a failing query leaves only this root without
        // children and the others are still built.
        try {
            db::Rows r = dm.MainConnection.query(sql, params);
            while (r.next()) {
                auto *child = new QTreeWidgetItem(root, {r.value(1).toString()});
                child->setData(0, Qt::UserRole, QStringLiteral("%1.%2").arg(i + 1).arg(r.value(0).toString()));
            }
        } catch (const db::DbError &) {
        }
    }
}

// Loads the children of a category when it is first clicked. Roots are skipped because buildTree
// has filled them, nodes with children because a second load would double them, and member levels
// under root 5 because they have no sublevels. A failed query simply leaves the node as a leaf.
void TFormSendSMS::expandNode(QTreeWidgetItem *n)
{
    if (!n || !n->parent() || n->childCount() > 0)
        return;
    const QString datum = n->data(0, Qt::UserRole).toString();
    const int root = datum.section(QLatin1Char('.'), 0, 0).toInt();
    if (root == 5)
        return;
    // Takes everything after the first dot, so a code that itself holds dots stays whole:
    // "1.01.02" gives root 1 and code 01.02.
    const QString code = datum.section(QLatin1Char('.'), 1);
    try {
        db::Rows r = DM().MainConnection.query(
            QStringLiteral("select BM,MC from BM_DWLB where LX=? and FL=? and QY_FLAG=? order by BM"),
            {root <= 4 ? root : 3, code, QStringLiteral("T")});
        while (r.next()) {
            auto *child = new QTreeWidgetItem(n, {r.value(1).toString()});
            child->setData(0, Qt::UserRole, QStringLiteral("%1.%2").arg(root).arg(r.value(0).toString()));
        }
    } catch (const db::DbError &) {
    }
    n->setExpanded(true);
}

// Walks the tree and compares the stored data, so it finds only nodes already loaded; a category
// below one that was never clicked gives nullptr. The code "*" finds the root itself.
QTreeWidgetItem *TFormSendSMS::node(int root, const QString &code) const
{
    const QString datum = QStringLiteral("%1.%2").arg(root).arg(code);
    QTreeWidgetItemIterator it(tv1);
    for (; *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == datum)
            return *it;
    return nullptr;
}

// Only root 1 depends on the supplier right; all other roots, dealers and ordinary customers
// included, depend on the member right.
bool TFormSendSMS::allowed(int root) const
{
    return root == 1 ? !m_lacksSuppliers : !m_lacksMembers;
}

// Turns the selected node into the condition loadPage uses: m_groupSql with its values in
// m_groupParams. Each branch must add values in the order of the question marks in the text, as
// they are matched by position.
void TFormSendSMS::tv1Change(QTreeWidgetItem *n)
{
    if (!n)
        return;
    const QString datum = n->data(0, Qt::UserRole).toString();
    m_root = datum.section(QLatin1Char('.'), 0, 0).toInt();
    m_code = datum.section(QLatin1Char('.'), 1);
    QTreeWidgetItem *top = n;
    while (top->parent())
        top = top->parent();
    // Shows the root and the node, for example "VIP会员 -> 全部" for a root itself. Levels in between
    // are left out.
    m_nodeText = top->text(0) + QStringLiteral(" -> ") + (n->parent() ? n->text(0) : QStringLiteral("全部"));
    // Root 7 lists cards joined with partners, so its partner columns need the prefix B.; the
    // other roots read BM_WLDW alone and take none.
    m_cards = m_root == 7;
    m_groupParams.clear();
    const bool whole = m_code == QLatin1String("*");
    const QString alias = m_cards ? QStringLiteral("B.") : QString();
    // Besides returning the text it appends a parameter, so it must be called exactly where its
    // question mark stands among the others. Categories match by prefix: code 01 gives 01% and so
    // takes in 0102 as well. Whole roots and member levels add nothing.
    auto category = [&] {
        if (whole || m_root == 5)
            return QString();
        m_groupParams << m_code + QLatin1Char('%');
        return QStringLiteral(" and %1LB like ?").arg(alias);
    };
    // Clearing and refilling the box would fire currentIndexChanged, which clears the search text
    // and could reload the list while the group condition is half built.
    cbField->blockSignals(true);
    cbField->clear();
    BLL_1::FillPartnerSearchFields(cbField, m_cards ? 0 : 2);
    cbField->blockSignals(false);
    if (m_root >= 1 && m_root <= 4) {
        m_groupSql = QStringLiteral("DWLX=?");
        // The root number goes in before category() adds its pattern, in line with DWLX standing
        // first in the text.
        m_groupParams << m_root;
        m_groupSql += category();
    } else if (m_root == 5) {
        // A member level is compared for equality, unlike a category, which takes in its sublevels
        // by prefix.
        m_groupSql = QStringLiteral("DWLX=3");
        if (!whole) {
            m_groupSql += QStringLiteral(" and HYJB=?");
            m_groupParams << m_code;
        }
    } else if (m_root == 6) {
        m_groupSql = QStringLiteral("DWLX=3") + category();
        TFormDM &dm = DM();
        const int days = dm.DefaultIni ? dm.DefaultIni->readString(QStringLiteral("Public"), QStringLiteral("Birthdy_Alert_Days"),
                                                                   QStringLiteral("0"))
                                             .toInt()
                                       : 0;
        // Only one day is looked for, the current date plus the lead time: on 2024-05-01 with 3
        // days it is 2024-05-04, so SR must end in 05-04 or in the lunar form of that day.
        const QDate day = (dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate()).addDays(days);
        m_groupSql += QStringLiteral(" and (SR like ? or SR like ?)");
        // SR is matched by its ending, which leaves the birth year out of the comparison. The
        // lunar pattern goes in first, then the solar one; either match is enough.
        m_groupParams << QStringLiteral("%") + CalendarExchange::SolarToLunar(day).right(4)
                      << QStringLiteral("%") + day.toString(QStringLiteral("MM-dd"));
    } else {
        // Selects cards whose YXQZ lies before today at 00:00; a date of today at midnight is not
        // yet included.
        m_groupSql = QStringLiteral("B.DWLX=3") + category() + QStringLiteral(" and C.YXQZ<?");
        const QDate today = DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate();
        m_groupParams << QDateTime(today, QTime(0, 0));
    }
    // The value conditions are dropped with the group, since their text may carry the B. prefix of
    // the former node. The typed values stay in their boxes and apply again after a click on 汇总.
    m_valueSql.clear();
    m_valueParams.clear();
    loadPage(1);
}

// Rebuilds the value condition from the three rows, fixed to equal, greater and less in that
// order, and joins them with "and". A row that is empty or does not parse is skipped without a
// message, so the others still count.
void TFormSendSMS::BitBtn1Click()
{
    m_valueSql.clear();
    m_valueParams.clear();
    const char *ops[] = {"=", ">", "<"};
    const QString alias = m_cards ? QStringLiteral("B.") : QString();
    for (int i = 0; i < 3; ++i) {
        const QString value = Edit_Value[i]->text().trimmed();
        if (value.isEmpty())
            continue;
        const QString column = cbColumn[i]->currentData().toString();
        // The column name decides how the text is read: DJRQ and ZJXFRQ contain RQ and need a date
        // written yyyy-MM-dd, the rest a number.
        if (column.contains(QLatin1String("RQ"))) {
            const QDate d = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid())
                continue;
            // In the third row with DJRQ and 2024-01-31 this adds " and DJRQ<?" and binds that day
            // at 00:00. Column and operator come from fixed lists; the typed value goes in only as
            // a parameter.
            m_valueSql += QStringLiteral(" and %1%2%3?").arg(alias, column, QLatin1String(ops[i]));
            m_valueParams << QDateTime(d, QTime(0, 0));
        } else {
            bool ok = false;
            const double n = value.toDouble(&ok);
            if (!ok)
                continue;
            m_valueSql += QStringLiteral(" and %1%2%3?").arg(alias, column, QLatin1String(ops[i]));
            m_valueParams << n;
        }
    }
    loadPage(1);
}

// Negative sizes become 0, so the box shows the size really used. setText does not emit
// editingFinished, so this does not call itself again. The list returns to page 1 because page
// numbers depend on the size.
void TFormSendSMS::setPageSize(int size)
{
    m_pageSize = std::max(0, size);
    Edit_PageSize->setText(QString::number(m_pageSize));
    loadPage(1);
}

// Loads one page for the group, value and search conditions and rebuilds the grid. There are three
// ways: an empty set without the right, a partner list through OpenPage, or a card list paged
// here. A page below 1 becomes 1; a page size of 0 loads everything.
void TFormSendSMS::loadPage(int page)
{
    TFormDM &dm = DM();
    db::Connection &c = dm.MainConnection;
    // The grid shows the old rows until it has the new ones.
    std::unique_ptr<db::Dataset> shown = std::move(m_list);
    page = std::max(1, page);
    const QString text = Edit_Search->text().trimmed();
    const QString field = cbField->currentText();
    const BLL_1::Condition search =
        BLL_1::PartnerSearchCondition(c.dialect(), field, text, m_cards ? QStringLiteral("B.") : QString(),
                                      field == QStringLiteral("全部") ? 0 : 2);
    try {
        // The dataset gets its columns but is never loaded, so the grid keeps its layout and shows
        // no partner at all.
        if (!allowed(m_root)) {
            // Without the right the group stays empty.
            m_list = std::make_unique<db::Dataset>(c, QStringLiteral("BM_WLDW"), QStringList{QStringLiteral("BM")});
            m_list->setColumns(c.columnNames(QStringLiteral("BM_WLDW")));
            m_recordCount = m_pageCount = 0;
        } else if (!m_cards) {
            BLL_1::Condition cond;
            // Group, value and search parts are joined in the same order as their parameters. The
            // brackets around the search keep alternatives within it from bypassing the group
            // condition.
            cond.sql = m_groupSql + m_valueSql + QStringLiteral(" and QY_FLAG='T'");
            cond.params = m_groupParams + m_valueParams;
            if (!search.isEmpty()) {
                cond.sql += QStringLiteral(" and (") + search.sql + QLatin1Char(')');
                cond.params += search.params;
            }
            auto ds = std::make_unique<db::Dataset>(c, QStringLiteral("BM_WLDW"), QStringList{QStringLiteral("BM")});
            BLL_1::OpenPage(c, *ds, QStringLiteral("BM_WLDW"), QStringLiteral("BM"), m_recordCount, m_pageCount, page,
                            m_pageSize, cond);
            // Without paging the count is taken from the rows actually loaded.
            if (m_pageSize == 0)
                m_recordCount = ds->rowCount();
            m_list = std::move(ds);
        } else {
            // The join gives one row per card, so a partner with two matching cards appears twice.
            // This text is shared by the count, the page start and the page itself, which keeps
            // the three in agreement.
            QString from = QStringLiteral(" from HY_CARD C,BM_WLDW B where C.KHBM=B.BM and (") + m_groupSql + m_valueSql
                           + QStringLiteral(") and B.QY_FLAG='T'");
            QVariantList params = m_groupParams + m_valueParams;
            if (!search.isEmpty()) {
                from += QStringLiteral(" and (") + search.sql + QLatin1Char(')');
                params += search.params;
            }
            const QString columns = QStringLiteral("select C.CARD,B.BM,B.MC,B.DZ,B.DH,B.SJ,B.XB,B.SR,B.XQAH,B.DJRQ,C.FKRQ,"
                                                   "C.YXQZ,B.ZJXFRQ,B.XZ_FLAG");
            auto ds = std::make_unique<db::Dataset>(c, QStringLiteral("HY_CARD"), QStringList{QStringLiteral("CARD")});
            if (m_pageSize == 0) {
                ds->load(columns + from + QStringLiteral(" order by C.CARD"), params);
                m_recordCount = ds->rowCount();
                m_pageCount = 0;
            } else {
                m_recordCount = c.scalar(QStringLiteral("select count(*)") + from, params).toInt();
                // Rounds up: 101 cards at 50 a page give (101 + 49) / 50 = 3 pages, and no cards
                // give 0.
                m_pageCount = (m_recordCount + m_pageSize - 1) / m_pageSize;
                QString sql = columns + from;
                QVariantList p = params;
                if (page > 1) {
                    // Finds where the page starts: for page 3 at 50 a page it takes the highest
                    // CARD among the first 100, and the page is then the next 50 cards above it.
                    // This needs the same order by CARD in both queries and a CARD that does not
                    // repeat.
                    const QVariant after = c.scalar(
                        QStringLiteral("select max(CARD) from (")
                            + c.dialect().limit(QStringLiteral("select C.CARD") + from + QStringLiteral(" order by C.CARD"),
                                                (page - 1) * m_pageSize)
                            + QStringLiteral(") K"),
                        params);
                    sql += QStringLiteral(" and C.CARD>?");
                    p << after;
                }
                ds->load(c.dialect().limit(sql + QStringLiteral(" order by C.CARD"), m_pageSize), p);
            }
            m_list = std::move(ds);
        }
    } catch (const db::DbError &e) {
        // The grid still shows the old dataset, so it must become m_list again; otherwise it would
        // be destroyed on return while in use. m_page also keeps its old value.
        m_list = std::move(shown);
        ui::showFailure(this, QStringLiteral("打开"), e.message());
        return;
    }
    m_page = page;
    // XZ_FLAG comes from the table and may hold an old tick, so each load starts with all rows
    // clear. Ticks therefore do not survive a change of page, search or group; numbers must be
    // added to the recipients before that.
    for (int r = 0; r < m_list->rowCount(); ++r)
        mark(r, false);
    std::vector<ui::DataGridColumn> cols{listColumn(QStringLiteral("XZ_FLAG"), QStringLiteral("选择"), true)};
    if (m_cards)
        cols.push_back(listColumn(QStringLiteral("CARD"), QStringLiteral("卡号")));
    for (const auto &[field, title] :
         {std::pair{"BM", "编码"}, std::pair{"MC", "名称"}, std::pair{"XB", "性别"}, std::pair{"SR", "生日"},
          std::pair{"DZ", "地址"}, std::pair{"DH", "电话"}, std::pair{"SJ", "手机"}})
        cols.push_back(listColumn(QString::fromLatin1(field), QString::fromUtf8(title)));
    // The columns must match the query used: the card query selects the card dates but none of the
    // four amounts, the partner list the other way round.
    if (m_cards) {
        cols.push_back(listColumn(QStringLiteral("FKRQ"), QStringLiteral("发卡日期")));
        cols.push_back(listColumn(QStringLiteral("YXQZ"), QStringLiteral("有效期至")));
    } else {
        for (const auto &[field, title] : {std::pair{"LJXF", "累计消费"}, std::pair{"LJJF", "累计积分"},
                                           std::pair{"DXJF", "兑现积分"}, std::pair{"SYJF", "剩余积分"}})
            cols.push_back(listColumn(QString::fromLatin1(field), QString::fromUtf8(title)));
    }
    cols.push_back(listColumn(QStringLiteral("XQAH"), QStringLiteral("兴趣爱好")));
    cols.push_back(listColumn(QStringLiteral("DJRQ"), QStringLiteral("登记日期")));
    cols.push_back(listColumn(QStringLiteral("ZJXFRQ"), QStringLiteral("最近一次消费日期")));
    // The grid moves to the new dataset here, before the old one held in "shown" is destroyed at
    // the end of the method.
    DBGridEh1->setDataset(*m_list, std::move(cols));
    showList();
}

// The total appears in the title only when all rows are on one page; with paging, the pager
// receives the counts.
void TFormSendSMS::showList()
{
    QString title = QStringLiteral("<< 当前目录：") + m_nodeText;
    if (m_pageSize == 0)
        title += QStringLiteral("(共%1条记录)").arg(m_recordCount);
    lbTitle->setText(title + QStringLiteral(" >>"));
    BLL_1::ShowPager(spFirst, spPrior, spNext, spLast, m_recordCount, m_pageCount, m_page, m_pageSize, lbPager);
}

// Rows out of range and a missing list are ignored. The tick lives in the loaded dataset; this
// window does not write it back to the table.
void TFormSendSMS::mark(int row, bool on)
{
    if (m_list && row >= 0 && row < m_list->rowCount())
        m_list->setValue(row, QStringLiteral("XZ_FLAG"), on ? QStringLiteral("T") : QStringLiteral("F"));
}

// Ticks the loaded rows only, which with paging means the current page and not the whole group.
void TFormSendSMS::btChoiceALLClick()
{
    for (int r = 0; m_list && r < m_list->rowCount(); ++r)
        mark(r, true);
}

void TFormSendSMS::btChoiceNoneClick()
{
    for (int r = 0; m_list && r < m_list->rowCount(); ++r)
        mark(r, false);
}

void TFormSendSMS::updateRecipientsCaption()
{
    gbRecipients->setTitle(QStringLiteral("接收短信号码(%1个)").arg(tv2->count()));
}

// Adds one number for each ticked row of the loaded page. The recipient list is not cleared by a
// page or group change, so numbers can be gathered from several of them in turn.
void TFormSendSMS::btADDClick()
{
    for (int r = 0; m_list && r < m_list->rowCount(); ++r) {
        if (m_list->value(r, QStringLiteral("XZ_FLAG")).toString() != QLatin1String("T"))
            continue;
        // Both the mobile and the telephone field are offered to firstMobile; a row for which it
        // returns nothing is passed over silently.
        const QString number =
            firstMobile(m_list->value(r, QStringLiteral("SJ")).toString(), m_list->value(r, QStringLiteral("DH")).toString());
        if (!number.isEmpty())
            tv2->addItem(number);
    }
    updateRecipientsCaption();
}

void TFormSendSMS::tbADDClick()
{
    const QString number = Edit_ADD->text().trimmed();
    if (number.isEmpty())
        return;
    // A typed number already in the list is selected instead of added, which shows the operator
    // where it stands. Only an exact match counts, so a different spelling is a new entry.
    const auto found = tv2->findItems(number, Qt::MatchExactly);
    if (!found.isEmpty()) {
        tv2->setCurrentItem(found.first());
        tv2->setFocus();
        return;
    }
    tv2->addItem(number);
    updateRecipientsCaption();
}

void TFormSendSMS::tbDeleteClick()
{
    // Deleting a list item also takes it out of its widget. With nothing selected the pointer is
    // null and the delete does nothing.
    delete tv2->currentItem();
    updateRecipientsCaption();
}

void TFormSendSMS::tbClearClick()
{
    tv2->clear();
    updateRecipientsCaption();
}

void TFormSendSMS::btChoiceClick()
{
    TFormSendSMS_Choice dialog(this);
    // The result 1 is the dialog's accept. The phrase replaces the whole content, while cancelling
    // or choosing an empty phrase leaves the typed text alone.
    if (ui::dialogs().runModal(dialog) == 1 && !dialog.chosen().isEmpty())
        Memo_Content->setPlainText(dialog.chosen());
}

void TFormSendSMS::btSaveClick()
{
    const QString content = Memo_Content->toPlainText();
    if (content.isEmpty()) {
        BLL_2::ShowMsg(this, QStringLiteral("请先填写[发送内容]!"));
        return;
    }
    try {
        db::runInTransaction(DM().MainConnection, [&] {
            // The phrase is filed under the category 自定义. The phrase dialog finds phrases by
            // category name, so it appears there only if SMS_LB has a category of that name.
            DM().MainConnection.exec(QStringLiteral("insert into SMS_ZB(NR,LB,ZZ) values(?,?,?)"),
                                     {content, QStringLiteral("自定义"), DM().Login.OperatorName});
        });
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), e.message());
        return;
    }
    BLL_2::ShowMsg(this, QStringLiteral("保存成功!"), QStringLiteral("提示："), ui::Icon::Information);
}

QStringList TFormSendSMS::recipients() const
{
    QStringList out;
    for (int i = 0; i < tv2->count(); ++i)
        out << tv2->item(i)->text();
    return out;
}

// An empty string means that no time was chosen; otherwise the two boxes are joined into a text
// such as 2024-05-01 09:30:00. It is not compared with the current time here.
QString TFormSendSMS::sendTime() const
{
    if (!CheckBox1->isChecked())
        return {};
    return dtSend->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
           + tmSend->time().toString(QStringLiteral("HH:mm:ss"));
}

// Asks first, with No as the default button, so a stray Enter sends nothing. Then content and
// recipients are tested, and either one missing stops the sending.
void TFormSendSMS::btSendClick()
{
    if (BLL_2::ShowMsg(this, QStringLiteral("您确信要发送短信吗?"), QStringLiteral("提示："), ui::Icon::Question,
                       ui::Buttons::YesNo, ui::Button::No)
        != ui::Button::Yes)
        return;
    const QString content = Memo_Content->toPlainText();
    if (content.isEmpty()) {
        BLL_2::ShowMsg(this, QStringLiteral("请先填写[发送内容]!"));
        return;
    }
    if (tv2->count() == 0) {
        BLL_2::ShowMsg(this, QStringLiteral("请先填写[接收短信号码]!"));
        return;
    }
    SMS_Send(this, recipients(), content, sendTime());
}

// F1 jumps to the search box, as its label promises; all other keys keep their normal handling.
void TFormSendSMS::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        Edit_Search->setFocus();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Both the exit button and the window frame end here, so the page size is stored either way. What
// is stored is the size in use, including one cut down by the forced limit at opening.
void TFormSendSMS::closeEvent(QCloseEvent *e)
{
    if (DM().DefaultIni)
        DM().DefaultIni->writeInteger(kWindow, QStringLiteral("PageSize"), m_pageSize);
    e->accept();
}

// ------------------------------------------------------------ phrase dialog

TFormSendSMS_Choice::TFormSendSMS_Choice(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormSendSMS_Choice"));
    setWindowTitle(QStringLiteral("常用短语选择"));
    auto *outer = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    outer->addLayout(tools);
    addButton(this, tools, QStringLiteral("保存[&S]"), QStringLiteral("tbSave"), [this] { tbSaveClick(); });
    Edit_LB = new QLineEdit(this);
    Edit_LB->setObjectName(QStringLiteral("Edit_LB"));
    tools->addWidget(Edit_LB);
    addButton(this, tools, QStringLiteral("增加分类"), QStringLiteral("tbADD"), [this] { tbADDClick(); });
    addButton(this, tools, QStringLiteral("删除分类"), QStringLiteral("tbDelete"), [this] { tbDeleteClick(); });
    addButton(this, tools, QStringLiteral("选中[&O]"), QStringLiteral("tbChoice"), [this] { tbChoiceClick(); });
    addButton(this, tools, QStringLiteral("退出[&E]"), QStringLiteral("tbExit"), [this] { reject(); });
    tools->addStretch(1);
    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);
    lbCategories = new QListWidget(this);
    lbCategories->setObjectName(QStringLiteral("lbCategories"));
    lbCategories->setMaximumWidth(160);
    body->addWidget(lbCategories);
    auto *right = new QVBoxLayout;
    body->addLayout(right, 1);
    auto *nav = new QHBoxLayout;
    right->addLayout(nav);
    addButton(this, nav, QStringLiteral("插入"), QStringLiteral("btInsert"), [this] { insertPhrase(); });
    addButton(this, nav, QStringLiteral("删除"), QStringLiteral("btRemove"), [this] { deletePhrase(); });
    nav->addStretch(1);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    right->addWidget(DBGridEh1, 1);
    DBMemo1 = new QPlainTextEdit(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setMaximumHeight(80);
    right->addWidget(DBMemo1);
    CheckBox2 = new QCheckBox(QStringLiteral("在短信中加入本公司名称.地址.电话"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    outer->addWidget(CheckBox2);
    // Must exist before loadCategories runs at the end of the constructor, as that loads the first
    // category into it.
    m_phrases = std::make_unique<db::Dataset>(DM().MainConnection, QStringLiteral("SMS_ZB"), QStringList{QStringLiteral("ID")});
    connect(lbCategories, &QListWidget::currentRowChanged, this, [this](int row) { selectCategory(row); });
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this] { tbChoiceClick(); });
    // Carries typing in the memo over to the current row of m_phrases. m_showing holds it back
    // while showPhrase fills the memo, and the comparison avoids marking a row as changed when its
    // text is the same.
    connect(DBMemo1, &QPlainTextEdit::textChanged, this, [this] {
        const int row = currentPhrase();
        if (m_showing || row < 0)
            return;
        if (m_phrases->value(row, QStringLiteral("NR")).toString() != DBMemo1->toPlainText())
            m_phrases->setValue(row, QStringLiteral("NR"), DBMemo1->toPlainText());
    });
    resize(640, 420);
    loadCategories();
}

TFormSendSMS_Choice::~TFormSendSMS_Choice() = default;

// Signals are blocked while the list is refilled, so selectCategory runs once, by the explicit
// call, and not for each intermediate row change. An empty or unreadable category table ends in
// selectCategory(-1).
void TFormSendSMS_Choice::loadCategories()
{
    const QSignalBlocker block(lbCategories);
    lbCategories->clear();
    try {
        db::Rows r = DM().MainConnection.query(QStringLiteral("select MC from SMS_LB order by ID"));
        while (r.next())
            lbCategories->addItem(r.value(0).toString());
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("打开"), e.message());
    }
    m_category.clear();
    if (lbCategories->count() > 0) {
        lbCategories->setCurrentRow(0);
        selectCategory(0);
    } else {
        selectCategory(-1);
    }
}

// Returns a row of m_phrases, not of the view, since the grid may order its rows differently.
// Without a current cell the first phrase counts as current; -1 means that there is none.
int TFormSendSMS_Choice::currentPhrase() const
{
    const QModelIndex i = DBGridEh1->currentIndex();
    return i.isValid() ? DBGridEh1->datasetRow(i.row()) : (m_phrases->rowCount() > 0 ? 0 : -1);
}

// The flag is raised around setPlainText so that the memo's textChanged handler does not take this
// display for typing.
void TFormSendSMS_Choice::showPhrase()
{
    m_showing = true;
    const int row = currentPhrase();
    DBMemo1->setPlainText(row >= 0 ? m_phrases->value(row, QStringLiteral("NR")).toString() : QString());
    m_showing = false;
}

void TFormSendSMS_Choice::selectCategory(int index)
{
    // Unsaved phrases belong to the category being left, so the question must come before
    // m_phrases is reloaded. Answering No drops them through cancelChanges.
    if (m_phrases->hasChanges()
        && BLL_2::ShowMsg(this, QStringLiteral("数据没有保存，现在保存吗？"), QStringLiteral("提示："), ui::Icon::Question,
                          ui::Buttons::YesNo, ui::Button::Yes)
               == ui::Button::Yes)
        save();
    m_phrases->cancelChanges();
    m_category = index >= 0 && lbCategories->item(index) ? lbCategories->item(index)->text() : QString();
    try {
        m_phrases->load(QStringLiteral("select * from SMS_ZB where LB=? order by ID"), {m_category});
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("打开"), e.message());
    }
    std::vector<ui::DataGridColumn> cols;
    for (const auto &[field, title] : {std::pair{"ID", "序号"}, std::pair{"NR", "内容"}, std::pair{"ZZ", "作者"}}) {
        ui::DataGridColumn c;
        c.column.field = QString::fromLatin1(field);
        c.column.title = QString::fromUtf8(title);
        // Only the text NR can be edited; number and author are shown for information.
        c.column.readOnly = QLatin1String(field) != QLatin1String("NR");
        cols.push_back(c);
    }
    DBGridEh1->setDataset(*m_phrases, std::move(cols));
    // Qt creates a new selection model when a view gets a new model, so the connection is made
    // after setDataset. Moving to another row then refreshes the memo.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showPhrase(); });
    showPhrase();
}

// Appends a phrase in memory; nothing reaches the table before save. Category and author are
// filled in at once because the operator cannot enter them, and without LB the phrase would not be
// found under its category again.
int TFormSendSMS_Choice::insertPhrase()
{
    const int row = m_phrases->appendRow();
    m_phrases->setValue(row, QStringLiteral("LB"), m_category);
    m_phrases->setValue(row, QStringLiteral("ZZ"), DM().Login.OperatorName);
    // The dataset row is translated to its place in the view, and column 1 is NR, the editable
    // one. Making it current lets the memo edit the new phrase.
    DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(row), 1));
    showPhrase();
    return row;
}

// Removes the row in memory only, so leaving without saving keeps the phrase in the table. The
// memo is refreshed because the current phrase is now another one or none.
void TFormSendSMS_Choice::deletePhrase()
{
    const int row = currentPhrase();
    if (row >= 0)
        m_phrases->removeRow(row);
    showPhrase();
}

// Writes all pending inserts, edits and deletions in one transaction, so they are stored together
// or not at all. The return value lets tbSaveClick report success only when it happened.
bool TFormSendSMS_Choice::save()
{
    try {
        db::runInTransaction(DM().MainConnection, [this] { m_phrases->write(); });
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), e.message());
        return false;
    }
    return true;
}

void TFormSendSMS_Choice::tbSaveClick()
{
    if (save())
        BLL_2::ShowMsg(this, QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Icon::Information);
}

void TFormSendSMS_Choice::tbADDClick()
{
    const QString name = Edit_LB->text().trimmed();
    if (name.isEmpty())
        return;
    try {
        db::runInTransaction(DM().MainConnection,
                             [&] { DM().MainConnection.exec(QStringLiteral("insert into SMS_LB(MC) values(?)"), {name}); });
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), e.message());
        return;
    }
    // The reload selects the first category, not the new one, and asks about unsaved phrases on
    // the way through selectCategory.
    loadCategories();
}

void TFormSendSMS_Choice::tbDeleteClick()
{
    if (m_category.isEmpty())
        return;
    if (BLL_2::ShowMsg(this, QStringLiteral("您确信要删除当前类别及其所属的短信吗?"), QStringLiteral("提示："), ui::Icon::Question,
                       ui::Buttons::YesNo, ui::Button::No)
        != ui::Button::Yes)
        return;
    try {
        db::runInTransaction(DM().MainConnection, [&] {
            // Phrases refer to their category by name, so both deletes use m_category. One
            // transaction keeps a failure from leaving phrases without a category.
            DM().MainConnection.exec(QStringLiteral("delete from SMS_ZB where LB=?"), {m_category});
            DM().MainConnection.exec(QStringLiteral("delete from SMS_LB where MC=?"), {m_category});
        });
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("删除失败！"), e.message());
        return;
    }
    // Pending edits belong to phrases just deleted; dropping them first keeps loadCategories from
    // asking to save them.
    m_phrases->cancelChanges();
    loadCategories();
}

void TFormSendSMS_Choice::tbChoiceClick()
{
    const int row = currentPhrase();
    if (row < 0)
        return;
    // Read from the dataset in memory, so the chosen text includes edits that were not saved.
    m_chosen = m_phrases->value(row, QStringLiteral("NR")).toString();
    // Appends name, address and telephone, so the phrase X becomes "X  name 地址：address
    // 电话：number。". If the company table has no row, the phrase is used as it is.
    if (CheckBox2->isChecked()) {
        db::Rows r = DM().MainConnection.query(QStringLiteral("select DWJC,DZ,DH from GG_XTBL"));
        if (r.next())
            m_chosen += QStringLiteral("  ") + r.value(0).toString() + QStringLiteral(" 地址：") + r.value(1).toString()
                        + QStringLiteral(" 电话：") + r.value(2).toString() + QStringLiteral("。");
    }
    // Choosing a phrase drops unsaved edits without a question, since m_chosen already holds the
    // text.
    m_phrases->cancelChanges();
    accept();
}

// Accepting, the exit button, Escape and closing the window all pass through here. Unless the
// result is 1, unsaved phrases raise a question, and returning without the base call keeps the
// dialog open.
void TFormSendSMS_Choice::done(int r)
{
    if (r != 1 && m_phrases->hasChanges()
        && BLL_2::ShowMsg(this, QStringLiteral("数据还没有保存，您确信要退出吗？"), QStringLiteral("提示："), ui::Icon::Question,
                          ui::Buttons::YesNo, ui::Button::No)
               != ui::Button::Yes)
        return;
    QDialog::done(r);
}

} // namespace membership

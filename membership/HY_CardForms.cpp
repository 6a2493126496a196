/*
 * Two dialogs over the member table BM_WLDW and the card table HY_CARD: one issues cards to a
 * single member, the other lists cards page by page. The issue dialog keeps the member in row 0 of
 * one dataset and the cards in a second; widgets write into them as the user edits, showMember
 * copies the member back to the widgets, and tbSaveClick stores both together. Writing a card,
 * recharging and printing go through that save first. The list builds its condition from the
 * search line and the caller's filter, and loadPage runs it through openCardPage, which also
 * delivers the record and page counts for the pager.
 */
#include "HY_CardForms.h"

#include "CardFacade.h"
#include "MemberRules.h"
#include "FormParts.h"
#include "Printing.h"
#include "business/GridColumns.h"
#include "core/DMForm.h"
#include "core/SettlementServices.h"
#include "core/DataPrinting.h"
#include "core/PrintFormats.h"
#include "core/PrintVariables.h"
#include "core/WindowRegistry.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Template.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using business::textColumn;

namespace {

// Default.ini section of the issue dialog: the constructor reads the default validity in days from
// its key YXQX, and closeEvent writes it back.
const QString kHY = QStringLiteral("HY");

// Takes the server's date from the login, so that issue dates do not depend on this computer's
// clock; the local date stands in when the login holds no valid one.
QDate businessDate()
{
    const QDate d = DM().Login.ServerDate;
    return d.isValid() ? d : QDate::currentDate();
}

// Midnight of the day: the date fields get a date and time value without a time of day.
QDateTime dayStart(const QDate &d)
{
    return QDateTime(d, QTime(0, 0));
}

// The format changes what is shown, not the value in the dataset. An invalid date turns into an
// empty text.
ui::DataGridColumn dateColumn(const char *field, const char *title, bool readOnly = false)
{
    ui::DataGridColumn c = textColumn(QString::fromLatin1(field), QString::fromUtf8(title), readOnly);
    c.date = true;
    c.column.format = [](const QVariant &v) { return db::toDateTime(v).date().toString(QStringLiteral("yyyy/MM/dd")); };
    return c;
}

// Reorders the arguments of toolButton so that name and caption stand first. The caption is read
// as UTF-8, the object name as Latin-1, so names must stay plain ASCII here.
QPushButton *tool(QWidget *owner, QHBoxLayout *bar, const char *name, const char *caption, std::function<void()> f)
{
    return membership::toolButton(owner, bar, QString::fromUtf8(caption), std::move(f), QString::fromLatin1(name));
}

} // namespace

// ---- Card issue ----

TFormHY_Card_Sale::TFormHY_Card_Sale(QWidget *owner, const QString &memberCode) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormHY_Card_Sale"));
    setWindowTitle(QStringLiteral("发放会员卡"));
    TFormDM &dm = DM();
    db::Connection &c = dm.MainConnection;
    // The defaults of the top level are needed before loadMember runs at the end of this
    // constructor, since a new member takes its level, price and discount from them.
    BLL_1::TopMemberLevel(c, m_level);
    m_days = dm.DefaultIni ? dm.DefaultIni->readInteger(kHY, QStringLiteral("YXQX"), 365) : 365;

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    tool(this, bar, "tbSave", "保存[&S]", [this] { tbSaveClick(); });
    tool(this, bar, "tbWrite", "写卡[&W]", [this] { tbWriteClick(); });
    tool(this, bar, "tbCZ", "充值[&C]", [this] { tbCZClick(); });
    tool(this, bar, "tbPrint", "打印[&P]", [this] { tbPrintClick(); });
    tool(this, bar, "tbPrintFormat", "格式[&G]", [this] { tbPrintFormatClick(); });
    tool(this, bar, "tbExit", "退出[&E]", [this] { reject(); });
    bar->addStretch(1);
    layout->addLayout(bar);

    auto *form = new QGridLayout;
    // Makes an input bound to one field of the member. The signal is textEdited, which setText
    // does not raise, so showMember can refill the inputs without writing back. The entry in
    // m_bound is what showMember goes through; an input left out of it would not be refreshed. A
    // maxLength of 0 keeps Qt's own limit.
    const auto edit = [this](const char *name, const char *field, int maxLength = 0) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        const QString f = QString::fromLatin1(field);
        connect(e, &QLineEdit::textEdited, this, [this, f](const QString &t) { fieldEdited(f, t); });
        m_bound.emplace_back(f, e);
        return e;
    };
    // The code is not bound through edit(): a typed code loads another member instead of renaming
    // the current one.
    DBEdit_Code = new QLineEdit(this);
    DBEdit_Code->setObjectName(QStringLiteral("DBEdit_Code"));
    DBEdit_Code->setMaxLength(15);
    // editingFinished also comes when the focus merely leaves the input, and may come again after
    // Enter. The modified flag lets just a real change load a member, and it is cleared first so
    // that the same text is not loaded twice.
    connect(DBEdit_Code, &QLineEdit::editingFinished, this, [this] {
        if (DBEdit_Code->isModified()) {
            DBEdit_Code->setModified(false);
            loadMember(DBEdit_Code->text().trimmed());
        }
    });
    btChoiceWldw = new QPushButton(QStringLiteral("..."), this);
    btChoiceWldw->setObjectName(QStringLiteral("btChoiceWldw"));
    // A push button in a QDialog is auto-default, so an Enter that reaches the dialog could press
    // it and open the partner choice.
    btChoiceWldw->setAutoDefault(false);
    connect(btChoiceWldw, &QPushButton::clicked, this, [this] { btChoiceWldwClick(); });
    DBEdit_MC = edit("DBEdit_MC", "MC", 60);
    DBEdit_DZ = edit("DBEdit_DZ", "DZ", 100);
    DBEdit_DH = edit("DBEdit_DH", "DH", 50);
    DBEdit_SJ = edit("DBEdit_SJ", "SJ", 50);
    DBEdit_SYZK = edit("DBEdit_SYZK", "SYZK");
    DBEdit_SR = edit("DBEdit_SR", "SR", 10);
    DBEdit_DWZY = edit("DBEdit_DWZY", "DWZY", 50);
    DBEdit_XQAH = edit("DBEdit_XQAH", "XQAH", 100);
    DBEdit_BZ = edit("DBEdit_BZ", "BZ", 100);
    DBComboBox_SYJG = new QComboBox(this);
    DBComboBox_SYJG->setObjectName(QStringLiteral("DBComboBox_SYJG"));
    // The first text of a pair is shown, the second stored: "定  价" is padded to the width of the
    // others, while the field gets "定价".
    for (const auto &[shown, stored] : {std::pair{"定  价", "定价"}, {"批发价", "批发价"}, {"零售价", "零售价"}, {"会员价", "会员价"}})
        DBComboBox_SYJG->addItem(QString::fromUtf8(shown), QString::fromUtf8(stored));
    // activated reports a choice by the user, not setCurrentIndex, so filling the box in
    // showMember does not come back as an edit.
    connect(DBComboBox_SYJG, &QComboBox::activated, this, [this] { fieldEdited(QStringLiteral("SYJG"), DBComboBox_SYJG->currentData()); });
    DBComboBox_XB = new QComboBox(this);
    DBComboBox_XB->setObjectName(QStringLiteral("DBComboBox_XB"));
    DBComboBox_XB->addItems({QString(), QStringLiteral("男"), QStringLiteral("女")});
    connect(DBComboBox_XB, &QComboBox::activated, this, [this] { fieldEdited(QStringLiteral("XB"), DBComboBox_XB->currentText()); });
    ComboBox_LB = new QComboBox(this);
    ComboBox_LB->setObjectName(QStringLiteral("ComboBox_LB"));
    // The blank first entry stands for no category; categoryChosen stores it as null. The level
    // box below works the same way.
    ComboBox_LB->addItem(QString(), QString());
    db::Rows lb = c.query(QStringLiteral("select BM,MC,CC from BM_DWLB where LX=3 and QY_FLAG='T' order by BM"));
    // The names are indented by four blanks per step of CC, so CC 2 puts eight blanks before the
    // name; a negative CC counts as 0. The code travels as item data, so the indentation does not
    // reach the database.
    while (lb.next())
        ComboBox_LB->addItem(QString(std::max(0, lb.value(2).toInt()) * 4, QLatin1Char(' ')) + lb.text(QStringLiteral("MC")),
                             lb.text(QStringLiteral("BM")));
    connect(ComboBox_LB, &QComboBox::activated, this, [this](int i) { categoryChosen(i); });
    ComboBox_HYJB = new QComboBox(this);
    ComboBox_HYJB->setObjectName(QStringLiteral("ComboBox_HYJB"));
    ComboBox_HYJB->addItem(QString(), QString());
    db::Rows levels = c.query(QStringLiteral("select BM,MC from BM_HYJB order by BM"));
    while (levels.next())
        ComboBox_HYJB->addItem(levels.text(QStringLiteral("MC")), levels.text(QStringLiteral("BM")));
    connect(ComboBox_HYJB, &QComboBox::activated, this, [this](int i) { levelChosen(i); });
    DBCheckBox_SJ = new QCheckBox(QStringLiteral("根据累计积分的多少自动升级"), this);
    DBCheckBox_SJ->setObjectName(QStringLiteral("DBCheckBox_SJ"));
    // clicked, unlike toggled, is not raised by setChecked, so showing a member leaves its SJ_FLAG
    // alone.
    connect(DBCheckBox_SJ, &QCheckBox::clicked, this, [this](bool on) {
        fieldEdited(QStringLiteral("SJ_FLAG"), on ? QStringLiteral("T") : QStringLiteral("F"));
    });

    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(DBEdit_Code, 1);
    codeRow->addWidget(btChoiceWldw);
    const std::pair<const char *, QWidget *> cells[] = {
        {"会员类别：", ComboBox_LB}, {"会员级别：", ComboBox_HYJB}, {"名称：", DBEdit_MC},      {"性别：", DBComboBox_XB},
        {"地址：", DBEdit_DZ},       {"电话：", DBEdit_DH},         {"手机：", DBEdit_SJ},      {"生日：", DBEdit_SR},
        {"适用价格：", DBComboBox_SYJG}, {"适用折扣(%)：", DBEdit_SYZK}, {"单位职业：", DBEdit_DWZY}, {"兴趣爱好：", DBEdit_XQAH},
        {"备注：", DBEdit_BZ}};
    form->addWidget(new QLabel(QStringLiteral("会员编码："), this), 0, 0);
    form->addLayout(codeRow, 0, 1);
    // Two caption and input pairs share a grid row. Position 0 is taken by the code above, so
    // counting starts at 1: position 3 is row 1, columns 2 and 3; position 4 is row 2, columns 0
    // and 1.
    int at = 1;
    for (const auto &[caption, widget] : cells) {
        form->addWidget(new QLabel(QString::fromUtf8(caption), this), at / 2, (at % 2) * 2);
        form->addWidget(widget, at / 2, (at % 2) * 2 + 1);
        ++at;
    }
    // After the 13 cells the counter stands at 14, so the box goes to row 8, below the last inputs
    // in row 6, across all four columns.
    form->addWidget(DBCheckBox_SJ, at / 2 + 1, 0, 1, 4);
    layout->addLayout(form);

    // Without HY_BJ the member's details stay as they are; the code, the
    // sex and the upgrade box remain.
    if (dm.LacksRight(nullptr, QStringLiteral("HY_BJ")))
        for (QWidget *w : std::initializer_list<QWidget *>{DBEdit_MC, DBEdit_DZ, DBEdit_DH, DBEdit_SJ, DBEdit_SYZK, DBComboBox_SYJG,
                                                           ComboBox_LB, ComboBox_HYJB, DBEdit_SR, DBEdit_DWZY, DBEdit_XQAH, DBEdit_BZ})
            w->setEnabled(false);

    m_member = std::make_unique<db::Dataset>(c, QStringLiteral("BM_WLDW"), QStringList{QStringLiteral("BM")});
    m_cards = std::make_unique<db::Dataset>(c, QStringLiteral("HY_CARD"), QStringList{QStringLiteral("CARD")});
    // The grid is attached before anything is loaded, so the dataset gets the table's column names
    // here. They include KHBM and KHMC, which the grid does not show but the save fills.
    m_cards->setColumns(c.columnNames(QStringLiteral("HY_CARD")));
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    // The operator column is read-only because appendCard fills it from the login.
    DBGridEh1->setDataset(*m_cards, {textColumn("CARD", "会员卡号"), dateColumn("FKRQ", "发卡日期"), dateColumn("YXQZ", "有效期至"),
                                     textColumn("STATE", "状态"), textColumn("BZ", "备注"), textColumn("CZY", "操作员", true)});
    auto *cells2 = new ui::CellEditors(DBGridEh1);
    cells2->setPickList(QStringLiteral("STATE"), {QStringLiteral("在用"), QStringLiteral("挂失"), QStringLiteral("停用")});
    cells2->setDate(QStringLiteral("FKRQ"));
    cells2->setDate(QStringLiteral("YXQZ"));
    // cardTyped decides before a typed value is taken over; false refuses it.
    DBGridEh1->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &v) { return cardTyped(row, field, v); };
    DBGridEh1->datasetModel()->onEdited = [this](int row, const QString &field) {
        // A validity typed by hand becomes the default of the next cards.
        if (field.compare(QLatin1String("YXQZ"), Qt::CaseInsensitive) == 0) {
            const QDate from = db::toDateTime(m_cards->value(row, "FKRQ")).date();
            const QDate to = db::toDateTime(m_cards->value(row, "YXQZ")).date();
            // From 2025-01-01 to 2025-07-01 is 181 days, so the next card appended runs 181 days.
            // Dates entered in reverse order give the same positive number, and a missing date
            // leaves the default as it was.
            if (from.isValid() && to.isValid())
                m_days = int(std::abs(from.daysTo(to)));
        }
    };
    auto *nav = new QHBoxLayout;
    tool(this, nav, "navInsert", "新增卡", [this] {
        const int r = appendCard();
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(r, 0));
    });
    // The row leaves the dataset at once, the table when tbSaveClick writes.
    tool(this, nav, "navDelete", "删除卡", [this] {
        const int r = currentCard();
        if (r >= 0)
            m_cards->removeRow(r);
    });
    nav->addStretch(1);
    layout->addLayout(nav);
    layout->addWidget(DBGridEh1, 1);
    resize(760, 560);

    // Must come after the datasets, the grid and the inputs are made, because it fills them all.
    // When the caller names a member, the focus goes straight to its cards.
    loadMember(memberCode);
    if (!memberCode.isEmpty())
        DBGridEh1->setFocus();
}

TFormHY_Card_Sale::~TFormHY_Card_Sale() = default;

// The dataset row behind the grid's current line, which need not have the same number. Without a
// current line the first card counts, and -1 means there are no cards, which callers must test.
int TFormHY_Card_Sale::currentCard() const
{
    const QModelIndex i = DBGridEh1->currentIndex();
    return i.isValid() ? DBGridEh1->datasetRow(i.row()) : (m_cards->rowCount() > 0 ? 0 : -1);
}

// Adds a card that is valid from today for m_days and returns its row: with 365 days a card issued
// on 2025-03-01 runs to 2026-03-01. Without a number CARD stays null, and a row saved in that
// state is dropped by tbSaveClick. The owner is not set here either; the save fills KHBM and KHMC.
int TFormHY_Card_Sale::appendCard(const QString &number)
{
    const int r = m_cards->appendRow();
    const QDate today = businessDate();
    m_cards->setValue(r, "CARD", number.isEmpty() ? QVariant() : QVariant(number));
    m_cards->setValue(r, "FKRQ", dayStart(today));
    m_cards->setValue(r, "YXQZ", dayStart(today.addDays(m_days)));
    m_cards->setValue(r, "STATE", QStringLiteral("在用"));
    m_cards->setValue(r, "CZY", DM().Login.OperatorName);
    return r;
}

// Brings the member with this code and its cards into the window. An unknown or empty code
// prepares a new member in row 0 instead, so the rest of the class can rely on that row. Nothing
// reaches the database before tbSaveClick.
void TFormHY_Card_Sale::loadMember(const QString &code)
{
    db::Connection &c = DM().MainConnection;
    m_member->load(QStringLiteral("select * from BM_WLDW where BM=?"), {code});
    // m_creating has to be set before anything else looks at the member: it decides whether a
    // category gives a new code, whose card numbers count as the member's own and what closeEvent
    // treats as unsaved.
    m_creating = m_member->rowCount() == 0;
    if (m_creating) {
        const int r = m_member->appendRow();
        m_member->setValue(r, "BM", code.isEmpty() ? QVariant() : QVariant(code));
        // The category chosen last in this window carries over to the next new member.
        m_member->setValue(r, "LB", m_lastCategory.isEmpty() ? QVariant() : QVariant(m_lastCategory));
        m_member->setValue(r, "DH", QString());
        m_member->setValue(r, "SJ", QString());
        // Makes the new row a member among the partners in BM_WLDW.
        m_member->setValue(r, "DWLX", 3);
        m_member->setValue(r, "HYJB", m_level.levelCode);
        m_member->setValue(r, "SYJG", m_level.priceKind);
        m_member->setValue(r, "SYZK", m_level.discount.toDouble());
        // A level without a value for double points counts as "F", so the flag is not left empty.
        m_member->setValue(r, "SB_FLAG", m_level.doublePoints.isEmpty() ? QStringLiteral("F") : m_level.doublePoints);
        m_member->setValue(r, "DJRQ", dayStart(businessDate()));
        m_member->setValue(r, "XYTS", 360);
        m_member->setValue(r, "SJ_FLAG", "T");
        m_member->setValue(r, "QY_FLAG", "T");
        // The amounts and points of a new member start at 0 rather than null.
        for (const char *f : {"YUSYE", "YUFYE", "YINSYE", "YINFYE", "WLYE", "LJXF", "LJJF", "DXJF", "SYJF", "CARD_CZ", "CARD_XF", "CARD_YE"})
            m_member->setValue(r, f, 0);
    }
    // A member without a card, new or already stored, gets a first card proposed with the member
    // code as its number. With an empty code the proposed row has no number yet.
    m_cards->load(QStringLiteral("select * from HY_CARD where KHBM=? order by CARD"), {code});
    if (m_cards->rowCount() == 0)
        appendCard(code);
    (void)c;
    showMember();
}

// Copies row 0 to the widgets. Code that changes the dataset directly, as loadMember,
// categoryChosen and levelChosen do, must call it afterwards. While m_showing is set fieldEdited
// ignores what the widgets report.
void TFormHY_Card_Sale::showMember()
{
    m_showing = true;
    const db::Dataset &m = *m_member;
    DBEdit_Code->setText(m.value(0, "BM").toString());
    DBEdit_Code->setModified(false);
    for (const auto &[field, widget] : m_bound)
        if (auto *e = qobject_cast<QLineEdit *>(widget)) {
            const QVariant v = m.value(0, field);
            // The discount is shown with two decimals, 95 as "95.00"; a null one stays empty
            // instead of showing "0.00".
            e->setText(field == QLatin1String("SYZK") && !v.isNull() ? QString::number(v.toDouble(), 'f', 2) : v.toString());
        }
    // Looks for the stored code first and then for the shown text. A value in neither falls back
    // to entry 0, which is the blank one in the category and level boxes, since an index of -1
    // would leave the box without a choice.
    const auto choose = [](QComboBox *box, const QVariant &value) {
        int i = box->findData(value.toString());
        if (i < 0)
            i = box->findText(value.toString());
        box->setCurrentIndex(std::max(0, i));
    };
    choose(DBComboBox_SYJG, m.value(0, "SYJG"));
    DBComboBox_XB->setCurrentText(m.value(0, "XB").toString());
    choose(ComboBox_LB, m.value(0, "LB"));
    choose(ComboBox_HYJB, m.value(0, "HYJB"));
    DBCheckBox_SJ->setChecked(m.value(0, "SJ_FLAG").toString() == QLatin1String("T"));
    m_showing = false;
}

// Takes one edit from a widget into row 0 of the member. The table is not touched until the save.
void TFormHY_Card_Sale::fieldEdited(const QString &field, const QVariant &value)
{
    if (m_showing || m_member->rowCount() == 0)
        return;
    db::Dataset &m = *m_member;
    if (field == QLatin1String("SYZK")) {
        bool ok = false;
        // The discount is stored as a number: "98.5" becomes 98.5, while an empty or unreadable
        // text becomes null, not 0.
        const double v = value.toString().trimmed().toDouble(&ok);
        m.setValue(0, "SYZK", ok ? QVariant(v) : QVariant());
        return;
    }
    m.setValue(0, field, value);
    // JP holds the initials of the name used for searching, so it has to follow each change of MC.
    if (field == QLatin1String("MC"))
        m.setValue(0, "JP", BLL_1::PinyinInitials(DM().MainConnection, value.toString()));
}

// Stores the category for any member, but gives a code just to one that is being created; a stored
// member keeps its code when it changes category.
void TFormHY_Card_Sale::categoryChosen(int index)
{
    const QString category = ComboBox_LB->itemData(index).toString();
    m_member->setValue(0, "LB", category.isEmpty() ? QVariant() : QVariant(category));
    m_lastCategory = category;
    if (!m_creating || category.isEmpty())
        return;
    // A new member takes the next code of its category, and its first card that code.
    QString code;
    const QString next = BLL_1::NextCode(DM().MainConnection, code, category, QStringLiteral("0001"), QStringLiteral("lb"),
                                         QStringLiteral("BM_WLDW"));
    m_member->setValue(0, "BM", next);
    // The cards follow the new code: rows entered under the previous one are replaced by those
    // stored for it or, if there are none, by one new card with the code as its number.
    m_cards->load(QStringLiteral("select * from HY_CARD where KHBM=? order by CARD"), {next});
    if (m_cards->rowCount() == 0)
        appendCard(next);
    showMember();
}

// The level passes its price kind, discount and both flags on to the member, stored members
// included, and overwrites what was entered there. If no level is found, HYJB alone changes.
void TFormHY_Card_Sale::levelChosen(int index)
{
    const QString level = ComboBox_HYJB->itemData(index).toString();
    db::Dataset &m = *m_member;
    m.setValue(0, "HYJB", level.isEmpty() ? QVariant() : QVariant(level));
    db::Rows l = DM().MainConnection.query(QStringLiteral("select JG,ZK,SB_FLAG,SJ_FLAG from BM_HYJB where BM=?"), {level});
    if (l.next()) {
        // The values are taken by position in the select: 0 is JG, 1 ZK, 2 SB_FLAG, 3 SJ_FLAG.
        // Changing the column list means changing these numbers too.
        m.setValue(0, "SYZK", l.value(1));
        m.setValue(0, "SYJG", l.value(0));
        m.setValue(0, "SB_FLAG", l.value(2));
        m.setValue(0, "SJ_FLAG", l.value(3));
    }
    showMember();
}

// Checks a typed card number; other columns pass unchecked. An empty number is refused without a
// message, a taken one with the reason that cardNumberTaken returns, where an empty text means the
// number is free.
bool TFormHY_Card_Sale::cardTyped(int row, const QString &field, const QVariant &value)
{
    if (field.compare(QLatin1String("CARD"), Qt::CaseInsensitive) != 0)
        return true;
    const QString n = value.toString().trimmed();
    if (n.isEmpty())
        return false; // ignored
    // A number of this member's own stored card is its own.
    const QString own = m_member->value(0, "BM").toString();
    // A member being created has no stored cards yet, so no owner is passed that could excuse a
    // number already in use.
    const QString refusal = membership::cardNumberTaken(DM().MainConnection, n, m_creating ? QString() : own);
    if (!refusal.isEmpty()) {
        ui::showWarning(this, refusal);
        return false;
    }
    (void)row;
    return true;
}

// Three outcomes: without a chooser window there is a warning, a cancelled choice leaves the
// current member in place, and a picked partner is loaded like a typed code.
void TFormHY_Card_Sale::btChoiceWldwClick()
{
    const core::Picked p = core::entryPoints().choosePartner(QStringLiteral("KH"));
    if (p.outcome == core::Outcome::NotAvailable) {
        ui::showWarning(this, QStringLiteral("往来单位选择窗口不可用！"));
        return;
    }
    if (p.ok())
        loadMember(p.code);
}

// Checks, tidies the card rows and writes member and cards. True means both are stored, so the
// actions that need stored data stop on false. silent suppresses the success message alone;
// warnings and failures still appear.
bool TFormHY_Card_Sale::tbSaveClick(bool silent)
{
    db::Dataset &m = *m_member;
    const auto empty = [&](const char *f) { return m.value(0, f).toString().trimmed().isEmpty(); };
    const std::pair<const char *, std::pair<const char *, QWidget *>> required[] = {
        {"LB", {"会员类别", ComboBox_LB}}, {"BM", {"会员编码", DBEdit_Code}}, {"MC", {"会员名称", DBEdit_MC}}};
    // Stops at the first empty field and puts the focus there. The category is asked for before
    // the code because choosing it can supply the code of a new member.
    for (const auto &[field, what] : required) {
        if (empty(field)) {
            ui::showWarning(this, QStringLiteral("当前行的[") + QString::fromUtf8(what.first) + QStringLiteral("]还没有填写呢！"));
            what.second->setFocus();
            return false;
        }
    }
    // Rows without a number go; the others belong to this member.
    const QString code = m.value(0, "BM").toString(), name = m.value(0, "MC").toString();
    // Runs backwards because removing a row moves the later ones up: with rows 0 to 2 and row 1
    // empty, old row 2 becomes row 1 after it has been handled. Forwards, it would be skipped.
    for (int r = m_cards->rowCount() - 1; r >= 0; --r) {
        if (m_cards->value(r, "CARD").toString().trimmed().isEmpty()) {
            m_cards->removeRow(r);
            continue;
        }
        // Owner code and name are set where they differ, so rows that are already right are left
        // alone.
        if (m_cards->value(r, "KHBM").toString() != code)
            m_cards->setValue(r, "KHBM", code);
        if (m_cards->value(r, "KHMC").toString() != name)
            m_cards->setValue(r, "KHMC", name);
    }
    try {
        // One transaction for both tables: if the member cannot be written, the cards written just
        // before are rolled back and no card is left without its member.
        db::runInTransaction(DM().MainConnection, [&] {
            m_cards->write();
            m.write();
        });
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("保存"), e.message());
        return false;
    }
    // From here on the member counts as stored: a change of category keeps its code, and its own
    // card numbers are accepted when typed again.
    m_creating = false;
    if (!silent)
        ui::showInfo(this, QStringLiteral("保存成功！"));
    return true;
}

// The save comes first because the card must be in the table before it is written, and because the
// save is what fills KHBM.
void TFormHY_Card_Sale::tbWriteClick()
{
    const int r = currentCard();
    if (r < 0 || !tbSaveClick(true))
        return;
    membership::CardContext ctx = membership::CardContext::fromDataModule(this);
    membership::CardWrite(ctx, m_cards->value(r, "CARD").toString(), m_cards->value(r, "KHBM").toString());
}

// The right is checked before the save, so a user without HY_CZ changes nothing. The recharge is
// made for the member code, not for the card number.
void TFormHY_Card_Sale::tbCZClick()
{
    if (DM().LacksRight(this, QStringLiteral("HY_CZ")))
        return;
    const int r = currentCard();
    if (r < 0 || !tbSaveClick(true))
        return;
    if (core::settlementServices().rechargeMember(this, m_cards->value(r, "KHBM").toString()) == core::Outcome::NotAvailable)
        ui::showWarning(this, QStringLiteral("充值窗口不可用！"));
}

// Prints from the datasets after saving them, the member as the header and the cards as the lines.
// Loading the format, rendering and printing share one handler, so a broken format file ends in a
// message.
void TFormHY_Card_Sale::tbPrintClick()
{
    if (!tbSaveClick(true))
        return;
    TFormDM &dm = DM();
    const core::PrintFormatFile f = core::GetBillPrintFile(dm, QStringLiteral("HYK"));
    if (f.path.isEmpty()) {
        ui::showWarning(this, QStringLiteral("没有找到[会员卡]的打印格式！"));
        return;
    }
    try {
        const report::Template t = report::Template::load(f.path);
        const core::DatasetSource header(*m_member), lines(*m_cards);
        core::PrintVariables variables(dm, header, lines, 0, QStringLiteral("会员卡"));
        const report::VariableFn general = variables.function();
        const QString level = ComboBox_HYJB->currentText();
        report::RenderInput in;
        in.header = &header;
        in.lines = &lines;
        // The member row holds the code of the level, so HYJB is answered here with the name shown
        // in the box. Other names go on to the general variables.
        in.variable = [general, level](const QString &name, int row) -> std::optional<QString> {
            if (name.compare(QLatin1String("HYJB"), Qt::CaseInsensitive) == 0)
                return level;
            return general(name, row);
        };
        const report::Document doc = report::render(t, in);
        if (f.preview)
            report::showPreview(this, doc, windowTitle(), 1);
        else
            report::printDirect(doc, 1);
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("打印"), QString::fromUtf8(e.what()));
    }
}

void TFormHY_Card_Sale::tbPrintFormatClick()
{
    // Opens the formats under the same key HYK that tbPrintClick looks up.
    DM().EditPrintFormats(this, QStringLiteral("DJ"), QStringLiteral("HYK"));
}

// Asks before unsaved work is dropped; refusing keeps the window open.
void TFormHY_Card_Sale::closeEvent(QCloseEvent *e)
{
    // The row of a new member is prefilled by loadMember, so its changes do not count by
    // themselves; a name entered does. Changed cards count in both cases.
    const bool edited = (m_member->rowCount() > 0 && m_member->hasChanges() && !m_creating) || m_cards->hasChanges()
                        || (m_creating && !m_member->value(0, "MC").toString().isEmpty());
    if (edited && !ui::askYesNo(this, QStringLiteral("数据还没有保存，您确信要退出吗？"), false)) {
        e->ignore();
        return;
    }
    // Reached once closing is settled. A failure to write the ini file is ignored, since a lost
    // default must not keep the window open.
    if (DM().DefaultIni) {
        try {
            DM().DefaultIni->writeInteger(kHY, QStringLiteral("YXQX"), m_days);
        } catch (const std::exception &) {
        }
    }
    e->accept();
}

// Exit button and Escape arrive here and are sent through close(), so that closeEvent asks its
// question for them too. If the user stays, close() returns false and the dialog remains.
// m_closing stops a second call while the first is still running.
void TFormHY_Card_Sale::reject()
{
    if (m_closing)
        return;
    m_closing = true;
    if (close())
        setResult(QDialog::Rejected);
    m_closing = false;
}

// Enter moves on to the next input as Tab does. In the grid it is passed on instead.
void TFormHY_Card_Sale::keyPressEvent(QKeyEvent *e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !DBGridEh1->hasFocus()) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- Card list ----

namespace membership {

namespace {
// C is the card, B the member; CZY and BZ are those of the card. The list's constructor names the
// same columns in the same order in setColumns, so change both together.
const char *const kCardColumns = "C.CARD,B.BM,B.MC,B.DZ,B.DH,B.SJ,B.CZ,B.XB,B.SR,B.XQAH,B.DWZY,B.ZJXFRQ,B.JP,C.FKRQ,C.YXQZ,C.STATE,"
                                 "C.CZY,C.BZ";
// Ends inside a where clause, so further conditions are joined with " and". Cards whose KHBM
// matches no member do not appear.
const char *const kCardFrom = " from HY_CARD C,BM_WLDW B where C.KHBM=B.BM";
} // namespace

// Loads one page in card number order and counts what the condition selects. A later page starts
// after the last number of the page before it, which is fetched first as the boundary. A pageSize
// of 0 loads everything as one page.
void openCardPage(db::Connection &c, db::Dataset &rows, const BLL_1::Condition &condition, int page, int pageSize, int &records,
                  int &pages)
{
    const QString where = condition.isEmpty() ? QString() : QStringLiteral(" and (%1)").arg(condition.sql);
    const QString from = QString::fromLatin1(kCardFrom);
    QVariantList params = condition.params;
    QVariant boundary;
    // With 20 rows a page, page 3 starts after the 40th card: the offset is 20 * 2 - 1 = 39 and
    // one row is read. The order must be that of the page query below, or pages would overlap.
    if (pageSize > 0 && page > 1)
        boundary = c.scalar(c.dialect().limit(QStringLiteral("select C.CARD") + from + where + QStringLiteral(" order by C.CARD"), 1)
                                + QStringLiteral(" OFFSET %1").arg(pageSize * (page - 1) - 1),
                            condition.params);
    QString sql = QStringLiteral("select ") + QString::fromLatin1(kCardColumns) + from;
    if (pageSize > 0 && page > 1) {
        // No boundary means that the earlier pages already hold all the cards, so 1=0 makes this
        // page empty rather than starting again from the first card.
        sql += boundary.isValid() ? QStringLiteral(" and C.CARD>?") : QStringLiteral(" and 1=0");
        QVariantList p;
        if (boundary.isValid())
            p << boundary;
        // The placeholders are positional, and the boundary's stands before those of the
        // condition, so its value has to come first as well.
        params = p + condition.params;
    }
    sql += where + QStringLiteral(" order by C.CARD");
    if (pageSize > 0)
        sql = c.dialect().limit(sql, pageSize);
    rows.load(sql, params);
    if (pageSize > 0) {
        // Counted without the boundary, so the total is that of all pages.
        records = c.scalar(QStringLiteral("select count(*)") + from + where, condition.params).toInt();
        // Rounds up: 41 records at 20 a page give 60 / 20 = 3 pages, 40 give 2 and none gives 0.
        pages = (records + pageSize - 1) / pageSize;
    } else {
        records = rows.rowCount();
        pages = 1;
    }
}

} // namespace membership

// Builds the list and loads page 1 at the end, when the search line, grid, pager buttons and page
// size that loadPage uses are there. The filter stays in force for the life of the window and
// narrows any search.
TFormHY_Card_List::TFormHY_Card_List(QWidget *owner, const BLL_1::Condition &filter) : QDialog(owner), m_filter(filter)
{
    setObjectName(QStringLiteral("FormHY_Card_List"));
    setWindowTitle(QStringLiteral("会员卡清单"));
    TFormDM &dm = DM();
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    tool(this, bar, "tbSave", "保存[&S]", [this] { tbSaveClick(); });
    tool(this, bar, "tbWrite", "写卡[&W]", [this] { tbWriteClick(); });
    tool(this, bar, "tbDC", "导出[&O]", [this] { membership::exportGrid(this, *DBGridEh1, windowTitle()); });
    tool(this, bar, "tbPrint", "打印[&P]", [this] {
        membership::printGrid(this, *DBGridEh1, QString(), windowTitle(), QString(),
                              QStringLiteral("制表日期：") + businessDate().toString(QStringLiteral("yyyy-MM-dd")));
    });
    tool(this, bar, "tbBL", "表栏[&B]", [this] { DM().ShowGridSetup(*DBGridEh1, QStringLiteral("FormHY_Card_List")); });
    tool(this, bar, "tbExit", "退出[&E]", [this] { reject(); });
    bar->addStretch(1);
    layout->addLayout(bar);
    auto *search = new QHBoxLayout;
    ComboBox_FilterItems = new QComboBox(this);
    ComboBox_FilterItems->setObjectName(QStringLiteral("ComboBox_FilterItems"));
    BLL_1::FillPartnerSearchFields(ComboBox_FilterItems, 1);
    Edit_FilterContent = new QLineEdit(this);
    Edit_FilterContent->setObjectName(QStringLiteral("Edit_FilterContent"));
    search->addWidget(new QLabel(QStringLiteral("查找："), this));
    search->addWidget(ComboBox_FilterItems);
    search->addWidget(Edit_FilterContent, 1);
    layout->addLayout(search);
    // Clearing a text raises textChanged, which reloads from page 1 through the connection below;
    // an empty one stays silent and causes no query.
    connect(ComboBox_FilterItems, &QComboBox::currentIndexChanged, this, [this] { Edit_FilterContent->clear(); });
    connect(Edit_FilterContent, &QLineEdit::textChanged, this, [this] { loadPage(1); });

    // The rows are joined with the member, but the dataset belongs to HY_CARD with CARD as its
    // key, so a row removed here is a card and not the member.
    m_rows = std::make_unique<db::Dataset>(dm.MainConnection, QStringLiteral("HY_CARD"), QStringList{QStringLiteral("CARD")});
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    // All columns are read-only, so removed rows are what the save has to write.
    std::vector<ui::DataGridColumn> cols{textColumn("CARD", "卡号", true), textColumn("BM", "会员编码", true),
                                         textColumn("MC", "会员名称", true), textColumn("DZ", "地址", true),
                                         textColumn("DH", "电话", true),     textColumn("SJ", "手机", true),
                                         textColumn("CZ", "传真", true),     textColumn("XB", "性别", true),
                                         textColumn("SR", "生日", true),     textColumn("XQAH", "兴趣爱好", true),
                                         textColumn("DWZY", "单位职业", true), dateColumn("ZJXFRQ", "最近消费日期", true),
                                         textColumn("JP", "简拼", true),     dateColumn("FKRQ", "发卡日期", true),
                                         dateColumn("YXQZ", "有效期至", true), textColumn("STATE", "状态", true),
                                         textColumn("CZY", "操作员", true),  textColumn("BZ", "备注", true)};
    cols[0].footer = ui::FooterKind::Count;
    m_rows->setColumns({QStringLiteral("CARD"), QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("DZ"), QStringLiteral("DH"),
                        QStringLiteral("SJ"), QStringLiteral("CZ"), QStringLiteral("XB"), QStringLiteral("SR"), QStringLiteral("XQAH"),
                        QStringLiteral("DWZY"), QStringLiteral("ZJXFRQ"), QStringLiteral("JP"), QStringLiteral("FKRQ"),
                        QStringLiteral("YXQZ"), QStringLiteral("STATE"), QStringLiteral("CZY"), QStringLiteral("BZ")});
    DBGridEh1->setDataset(*m_rows, std::move(cols));
    dm.ApplyGridLayout(*DBGridEh1, QStringLiteral("FormHY_Card_List"));
    auto *nav = new QHBoxLayout;
    tool(this, nav, "navDelete", "删除", [this] { deleteCard(); });
    nav->addStretch(1);
    layout->addLayout(nav);
    layout->addWidget(DBGridEh1, 1);

    auto *pager = new QHBoxLayout;
    spFirst = tool(this, pager, "spFirst", "首页", [this] { loadPage(1); });
    spPrior = tool(this, pager, "spPrior", "上页", [this] { loadPage(m_page - 1); });
    spNext = tool(this, pager, "spNext", "下页", [this] { loadPage(m_page + 1); });
    spLast = tool(this, pager, "spLast", "尾页", [this] { loadPage(m_pages); });
    // The window's own name is the ini section, the same one done() writes to; 0 means no paging.
    m_pageSize = dm.DefaultIni ? dm.DefaultIni->readInteger(objectName(), QStringLiteral("PageSize"), 0) : 0;
    const int forced = dm.Options.forcedPageSize(6);
    // The forced size acts as an upper limit. With 50, a stored 0 or 200 becomes 50, while 20
    // stays.
    if (dm.Options.ForcePaging && forced > 0 && (m_pageSize <= 0 || m_pageSize > forced))
        m_pageSize = forced;
    m_pageSize = std::max(0, m_pageSize);
    Edit_PageSize = new QLineEdit(QString::number(m_pageSize), this);
    Edit_PageSize->setObjectName(QStringLiteral("Edit_PageSize"));
    Edit_PageSize->setToolTip(QStringLiteral("值为[0]时不分页"));
    Edit_PageSize->setMaximumWidth(60);
    // textEdited is not raised by setText, so setPageSize can update this input without a second
    // load.
    connect(Edit_PageSize, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_pageSize = std::max(0, membership::dayCount(t));
        loadPage(1);
    });
    pager->addWidget(Edit_PageSize);
    lbPageTotal = new QLabel(this);
    lbPageTotal->setObjectName(QStringLiteral("lbPageTotal"));
    pager->addWidget(lbPageTotal);
    pager->addStretch(1);
    layout->addLayout(pager);
    resize(900, 560);
    loadPage(1);
}

TFormHY_Card_List::~TFormHY_Card_List() = default;

// Joins the search and the caller's filter with "and". Both are put in brackets, because an "or"
// inside one would otherwise change the meaning of the whole, and the values are added in the
// order of the parts. With neither, the result is empty and all cards are listed.
BLL_1::Condition TFormHY_Card_List::condition() const
{
    BLL_1::Condition out;
    const QString field = ComboBox_FilterItems->currentText(), text = Edit_FilterContent->text();
    const db::Dialect &d = DM().MainConnection.dialect();
    // 全部 looks in the member's columns, not in the card's number or state.
    BLL_1::Condition search;
    if (!text.isEmpty() && (field == QStringLiteral("卡号") || field == QStringLiteral("状态"))) {
        // C and B are the table aliases set in kCardFrom; this text works in that query alone.
        search.sql = d.likeClause(field == QStringLiteral("卡号") ? QStringLiteral("C.CARD") : QStringLiteral("C.STATE"));
        search.params << db::Dialect::containsPattern(text);
    } else {
        search = BLL_1::PartnerSearchCondition(d, field, text, QStringLiteral("B"), 0);
    }
    QStringList parts;
    if (!search.isEmpty()) {
        parts << QLatin1Char('(') + search.sql + QLatin1Char(')');
        out.params << search.params;
    }
    if (!m_filter.isEmpty()) {
        parts << QLatin1Char('(') + m_filter.sql + QLatin1Char(')');
        out.params << m_filter.params;
    }
    out.sql = parts.join(QStringLiteral(" and "));
    return out;
}

// Loads a page and updates the pager. Search and page size changes ask for page 1, because the
// known page count belongs to the previous condition.
void TFormHY_Card_List::loadPage(int page)
{
    m_page = std::max(1, page);
    // Keeps the buttons within range by the count of the last load: with 3 pages, 4 becomes 3, and
    // 0 has already become 1.
    if (m_pageSize > 0 && m_pages > 0)
        m_page = std::min(m_page, m_pages);
    try {
        membership::openCardPage(DM().MainConnection, *m_rows, condition(), m_page, m_pageSize, m_records, m_pages);
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("查询"), e.message());
        // After a failed query the pager is not refreshed, as there are no new counts to show.
        return;
    }
    BLL_1::ShowPager(spFirst, spPrior, spNext, spLast, m_records, m_pages, m_page, m_pageSize, lbPageTotal);
}

void TFormHY_Card_List::setPageSize(int size)
{
    m_pageSize = std::max(0, size);
    Edit_PageSize->setText(QString::number(m_pageSize));
    loadPage(1);
}

// Dataset row of the current grid line, the first row if no line is current, -1 for an empty list.
int TFormHY_Card_List::currentRow() const
{
    const QModelIndex i = DBGridEh1->currentIndex();
    return i.isValid() ? DBGridEh1->datasetRow(i.row()) : (m_rows->rowCount() > 0 ? 0 : -1);
}

// Needs the right HY_Delete. The card leaves the list now and the table with tbSaveClick.
void TFormHY_Card_List::deleteCard()
{
    if (DM().LacksRight(this, QStringLiteral("HY_Delete")))
        return;
    const int r = currentRow();
    if (r >= 0)
        m_rows->removeRow(r);
}

bool TFormHY_Card_List::tbSaveClick()
{
    try {
        // One transaction, so several removed cards go together or not at all.
        db::runInTransaction(DM().MainConnection, [&] { m_rows->write(); });
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("保存"), e.message());
        return false;
    }
    ui::showInfo(this, QStringLiteral("保存成功！"));
    return true;
}

// Needs no save beforehand, unlike the issue dialog: the rows come from the table and cannot be
// edited here. The member code is BM, from the joined member.
void TFormHY_Card_List::tbWriteClick()
{
    const int r = currentRow();
    if (r < 0)
        return;
    membership::CardContext ctx = membership::CardContext::fromDataModule(this);
    membership::CardWrite(ctx, m_rows->value(r, "CARD").toString(), m_rows->value(r, "BM").toString());
}

// QDialog leads accept, reject and closing the window through done, so the page size is stored
// here once for all of them. An ini file that cannot be written does not stop the closing.
void TFormHY_Card_List::done(int result)
{
    if (DM().DefaultIni) {
        try {
            DM().DefaultIni->writeInteger(objectName(), QStringLiteral("PageSize"), m_pageSize);
        } catch (const std::exception &) {
        }
    }
    QDialog::done(result);
}

void TFormHY_Card_List::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

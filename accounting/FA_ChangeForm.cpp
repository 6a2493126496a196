/*
 * Provides the window for maintaining asset categories and the card window for adding, editing and
 * retiring fixed assets. In the card window the widgets hold no data of their own: an edit goes
 * through fieldEdited into m_card, the card rules adjust dependent columns, and showValues writes
 * the card back into the widgets. The flag m_showing breaks the loop that would otherwise follow
 * from those writes. A card must be opened by its number in Edit_CodeExit before edits are stored;
 * combo choices made earlier are carried over by choices and applyChoices. Saving, voucher writing
 * and deletion are left to m_card, while the window reports refusals and database errors.
 */
#include "FA_ChangeForm.h"

#include "FormParts.h"
#include "ZW_JzpzForm.h"
#include "core/BLL_1.h"
#include "core/BLL_2.h"
#include "core/NumberEntry.h"
#include "platform/db/ColumnFit.h"
#include "core/DMForm.h"
#include "core/DataPrinting.h"
#include "core/Lookups.h"
#include "core/PartnerPosting.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace accounting {

namespace {

const QString kTip = QStringLiteral("提示：");

QPushButton *button(QWidget *owner, QBoxLayout *into, const QString &caption, const char *name)
{
    auto *b = new QPushButton(caption, owner);
    b->setObjectName(QLatin1String(name));
    into->addWidget(b);
    return b;
}

// Accepts a date, a date with time, or text whose first ten characters are an ISO date, so
// "2024-03-15 08:00:00" gives 15 March 2024. Null or other text gives an invalid date, which
// callers must test with isValid().
QDate dateOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// Null stays blank while a real zero is shown as 0.00, so the user can tell an unset amount from a
// zero one.
QString numberText(const QVariant &v)
{
    return v.isNull() ? QString() : QString::number(v.toDouble(), 'f', 2);
}

} // namespace

// ---- 固定资产分类 ----

TFormFA_Type::TFormFA_Type(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TFormFA_Type"));
    setWindowTitle(QStringLiteral("固定资产分类"));
    auto *root = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    root->addLayout(tools);
    auto *save = button(this, tools, QStringLiteral("保存[&S]"), "tbSave");
    auto *exp = button(this, tools, QStringLiteral("导出[&O]"), "tbDC");
    auto *print = button(this, tools, QStringLiteral("打印[&P]"), "tbPrint");
    auto *exit = button(this, tools, QStringLiteral("退出[&E]"), "tbExit");
    tools->addStretch();
    auto *ins = button(this, tools, QStringLiteral("＋"), "btInsert");
    auto *del = button(this, tools, QStringLiteral("－"), "btDelete");
    m_rows = std::make_unique<db::Dataset>(DM().MainConnection, QStringLiteral("FA_Type"), QStringList{QStringLiteral("BM")});
    m_rows->load(QStringLiteral("select * from FA_Type order by BM"));
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setDataset(*m_rows, {gridColumn("BM", "编码", true), gridColumn("MC", "名称", true, -1, ui::FooterKind::None, 240),
                                    gridColumn("QY_FLAG", "启用", true)});
    root->addWidget(DBGridEh1);
    // The code is first compared with the row's present one, because retyping the same code would
    // otherwise be reported as already existing. A false answer stands for a value that is not
    // accepted.
    DBGridEh1->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &v) {
        if (field.compare(QLatin1String("BM"), Qt::CaseInsensitive) == 0
            && v.toString() != m_rows->value(row, QStringLiteral("BM")).toString()
            && core::CodeExists(this, DM().MainConnection, QStringLiteral("FA_Type"), v.toString()))
            return false;
        if (field.compare(QLatin1String("QY_FLAG"), Qt::CaseInsensitive) == 0)
            return v.toString() == QLatin1String("T") || v.toString() == QLatin1String("F");
        return true;
    };
    connect(save, &QPushButton::clicked, this, [this] { tbSaveClick(); });
    connect(exp, &QPushButton::clicked, this, [this] {
        core::ExportToExcel(this, core::DatasetSource(*m_rows), windowTitle(), QStringLiteral("黑体"), 18);
    });
    connect(print, &QPushButton::clicked, this, [this] {
        core::PrintDataSet(this, windowTitle(), QString(), QString(), 0, 1, false, 9, core::DatasetSource(*m_rows));
    });
    connect(exit, &QPushButton::clicked, this, &TFormFA_Type::reject);
    connect(ins, &QPushButton::clicked, this, &TFormFA_Type::insertRow);
    // The grid's row number can differ from the dataset's, so it is translated by datasetRow
    // before the removal. With no current cell the index is invalid and nothing happens.
    connect(del, &QPushButton::clicked, this, [this] {
        const QModelIndex i = DBGridEh1->currentIndex();
        if (i.isValid())
            m_rows->removeRow(DBGridEh1->datasetRow(i.row()));
    });
    resize(460, 420);
}

TFormFA_Type::~TFormFA_Type() = default;

// Proposes a code that follows the one in the last row. An empty table passes an empty code to
// NextCode.
void TFormFA_Type::insertRow()
{
    QString code = m_rows->rowCount() ? m_rows->value(m_rows->rowCount() - 1, QStringLiteral("BM")).toString() : QString();
    const QString next = BLL_1::NextCode(DM().MainConnection, code, QString(), QStringLiteral("01"), QString(), QStringLiteral("FA_Type"));
    const int r = m_rows->appendRow();
    m_rows->setValue(r, QStringLiteral("BM"), next.isEmpty() ? code : next);
    m_rows->setValue(r, QStringLiteral("QY_FLAG"), QStringLiteral("T"));
    // viewRow is the way back from dataset row to grid row. The cursor lands in column 1, the
    // name, since the code and the enabled flag are already filled.
    DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(r), 1));
}

// Checks each row for a code before anything is written and puts the cursor on the first row
// without one. Codes of spaces alone count as empty. Returns true only if the rows were stored.
bool TFormFA_Type::tbSaveClick(bool silent)
{
    for (int r = 0; r < m_rows->rowCount(); ++r)
        if (m_rows->value(r, QStringLiteral("BM")).toString().trimmed().isEmpty()) {
            DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(r), 0));
            BLL_2::ShowMsg(this, QStringLiteral("当前行[编码]还没有填呢！"), kTip, ui::Icon::Warning);
            return false;
        }
    return saveAssetRows(this, *m_rows, silent);
}

// Writes all pending rows of the dataset as one transaction. A database error is shown to the user
// and becomes false; other exceptions pass through to the caller. The silent flag suppresses just
// the success message, not the failure.
bool saveAssetRows(QWidget *owner, db::Dataset &rows, bool silent)
{
    try {
        db::runInTransaction(DM().MainConnection, [&] { rows.write(); });
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(owner, QStringLiteral("保存失败！"), e.message());
        return false;
    }
    if (!silent)
        BLL_2::ShowMsg(owner, QStringLiteral("保存成功！"), kTip, ui::Icon::Information);
    return true;
}

// Every way of dismissing the dialog that ends in reject() passes through this question: the exit
// button, Escape and, by Qt's own close handling, the title bar. Any answer but Yes keeps the
// window open with its unsaved rows.
void TFormFA_Type::reject()
{
    if (core::HasPendingChanges(*m_rows)
        && BLL_2::ShowMsg(this, QStringLiteral("数据没有保存，您确信要退出吗"), QStringLiteral("提示"), ui::Icon::Question,
                          ui::Buttons::YesNo, ui::Button::No)
               != ui::Button::Yes)
        return;
    QDialog::reject();
}

void TFormFA_Type::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- the card ----

TFormFA_Change::TFormFA_Change(QWidget *owner, AssetCard::Mode mode)
    : QDialog(owner), m_card(DM().MainConnection, mode)
{
    // The order matters: buildWindow creates the combo boxes that loadCategories fills, and
    // setView needs the panels, groups and tabs. No card is open yet, so the window starts with
    // default choices and dates only.
    setObjectName(QStringLiteral("TFormFA_Change"));
    setWindowTitle(QStringLiteral("固定资产") + AssetCard::modeWord(mode));
    buildWindow();
    loadCategories();
    // The server's date is preferred, and the local clock is used only when the login state has no
    // valid one.
    const QDate today = DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate();
    for (QDateEdit *d : {DateTimePicker_InDate, DateTimePicker_UseDate, DateTimePicker_CutDate})
        d->setDate(today);
    setView();
    PageControl1->setCurrentIndex(0);
    Edit_Code->setFocus();
}

// The card is a member and is destroyed before the QWidget base deletes the child widgets, so the
// connections that lead to it are cut here first.
TFormFA_Change::~TFormFA_Change()
{
    // A field leaving the focus as the window goes would reach a card
    // already gone.
    for (QLineEdit *e : std::as_const(m_edits))
        e->disconnect(this);
    for (QComboBox *c : std::as_const(m_combos))
        c->disconnect(this);
    Edit_Code->disconnect(this);
}

// Creates the window and, for a given number, opens its card as if the user had typed it. The
// window is a child of the owner. A refused number is reported at once, but the window is still
// returned, without the requested card shown as opened by this call.
TFormFA_Change *TFormFA_Change::CreateByMode(QWidget *owner, const QString &code, AssetCard::Mode mode)
{
    auto *w = new TFormFA_Change(owner, mode);
    if (!code.isEmpty()) {
        w->Edit_Code->setText(code);
        // setText() does not emit textEdited, so the flag is set by hand; without it Edit_CodeExit
        // would return at once and no card would open.
        w->m_changed = true;
        w->Edit_CodeExit();
    }
    return w;
}

void TFormFA_Change::buildWindow()
{
    auto *root = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    root->addLayout(tools);
    tbSave = button(this, tools, QStringLiteral("保存[&S]"), "tbSave");
    tbVoucher = button(this, tools, QStringLiteral("记账凭证[&S]"), "tbVoucher");
    tbDelete = button(this, tools, QStringLiteral("删除[&S]"), "tbDelete");
    tbExit = button(this, tools, QStringLiteral("退出[&E]"), "tbExit");
    tools->addStretch();
    connect(tbSave, &QPushButton::clicked, this, [this] { tbSaveClick(); });
    connect(tbVoucher, &QPushButton::clicked, this, &TFormFA_Change::tbVoucherClick);
    connect(tbDelete, &QPushButton::clicked, this, &TFormFA_Change::tbDeleteClick);
    connect(tbExit, &QPushButton::clicked, this, &QDialog::reject);

    auto *top = new QHBoxLayout;
    root->addLayout(top);
    top->addWidget(new QLabel(QStringLiteral("固定资产编号："), this));
    Edit_Code = new QLineEdit(this);
    Edit_Code->setObjectName(QStringLiteral("Edit_Code"));
    Edit_Code->setMaxLength(20);
    top->addWidget(Edit_Code);
    // Typing in the number field drops the open card, since its values belong to the previous
    // number. Choices are kept only if no card was open, otherwise the old asset's values would
    // leak into the next one. showValues clears the boxes from the closed card, so the choices
    // must be read before it and applied after it.
    connect(Edit_Code, &QLineEdit::textEdited, this, [this] {
        // Choices made before any card was open stay while the number is typed.
        const QHash<QString, QVariant> kept = m_card.isOpen() ? QHash<QString, QVariant>() : choices();
        m_card.close();
        m_changed = true;
        showValues();
        applyChoices(kept);
    });
    connect(Edit_Code, &QLineEdit::editingFinished, this, &TFormFA_Change::Edit_CodeExit);
    Panel_Add = new QGroupBox(this);
    Panel_Add->setObjectName(QStringLiteral("Panel_Add"));
    auto *add = new QHBoxLayout(Panel_Add);
    Panel_Cut = new QGroupBox(this);
    Panel_Cut->setObjectName(QStringLiteral("Panel_Cut"));
    auto *cut = new QHBoxLayout(Panel_Cut);
    top->addWidget(Panel_Add);
    top->addWidget(Panel_Cut);

    // Registers the box under its column name, which is the key that showValues, choices and
    // fieldEdited share. The items are added before the signal is connected, so filling the list
    // does not count as an edit.
    auto comboOf = [this](const char *col, QStringList items, bool editable) {
        auto *c = new QComboBox(this);
        c->setObjectName(QStringLiteral("ComboBox_") + QLatin1String(col));
        c->setEditable(editable);
        c->addItems(items);
        m_combos.insert(QLatin1String(col), c);
        const QString column = QLatin1String(col);
        connect(c, &QComboBox::currentTextChanged, this, [this, column] { fieldEdited(column); });
        return c;
    };
    // A read-only field is registered but not connected: showValues fills it, and fieldEdited is
    // not called for it. Writable fields report on editingFinished, so a value is checked when the
    // user leaves the field or presses Enter and not at each key.
    auto editOf = [this](const char *col, bool readOnly = false) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("DBEdit_") + QLatin1String(col));
        e->setReadOnly(readOnly);
        m_edits.insert(QLatin1String(col), e);
        const QString column = QLatin1String(col);
        if (!readOnly)
            connect(e, &QLineEdit::editingFinished, this, [this, column] { fieldEdited(column); });
        return e;
    };
    auto dateOfPicker = [this](const char *name) {
        auto *d = new QDateEdit(this);
        d->setObjectName(QLatin1String(name));
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        return d;
    };
    add->addWidget(new QLabel(QStringLiteral("增加方式："), this));
    add->addWidget(comboOf("AddMode", {QStringLiteral("购入"), QStringLiteral("自建"), QStringLiteral("盘盈"), QStringLiteral("接受投资"),
                                       QStringLiteral("接受捐赠"), QStringLiteral("融资租入"), QStringLiteral("其它方式")},
                           false));
    add->addWidget(new QLabel(QStringLiteral("入账日期："), this));
    DateTimePicker_InDate = dateOfPicker("DateTimePicker_InDate");
    add->addWidget(DateTimePicker_InDate);
    cut->addWidget(new QLabel(QStringLiteral("减少日期："), this));
    DateTimePicker_CutDate = dateOfPicker("DateTimePicker_CutDate");
    cut->addWidget(DateTimePicker_CutDate);
    cut->addWidget(new QLabel(QStringLiteral("减少方式："), this));
    cut->addWidget(comboOf("CutMode", {QString(), QStringLiteral("出售"), QStringLiteral("报废"), QStringLiteral("盘亏"), QStringLiteral("其它")}, false));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    root->addWidget(PageControl1);
    auto *basic = new QWidget;
    auto *bf = new QGridLayout(basic);
    PageControl1->addTab(basic, QStringLiteral("基本信息"));
    // Both counters are captured by reference in placeLabel and advance with each field, so the
    // order of the place calls is the layout. Two fields share a grid row and each takes two
    // columns: the fourth one sits in row 1, with its label in column 2 and its widget in column
    // 3.
    int row = 0, col = 0;
    auto placeLabel = [&](QGridLayout *g, QLabel *label, QWidget *w, QList<QWidget *> *group) {
        label->setBuddy(w); // a refusal names the field by its label
        g->addWidget(label, row, col * 2);
        g->addWidget(w, row, col * 2 + 1);
        if (group)
            group->append(w);
        if (++col == 2) {
            col = 0;
            ++row;
        }
    };
    auto place = [&](QGridLayout *g, const QString &label, QWidget *w, QList<QWidget *> *group) {
        placeLabel(g, new QLabel(label, this), w, group);
    };
    // Fields in m_group7 are enabled whenever the window is in its addition view. Those in
    // m_group9 need, in addition, a card not depreciated since entry; setView applies both rules.
    // A new field has to join one of the groups or it stays enabled in every state.
    place(bf, QStringLiteral("资产名称："), editOf("Name"), &m_group7);
    place(bf, QStringLiteral("型号规格："), editOf("Specs"), &m_group7);
    place(bf, QStringLiteral("生产厂家："), editOf("Factory"), &m_group7);
    place(bf, QStringLiteral("出厂日期："), editOf("ProductionDate"), &m_group7);
    place(bf, QStringLiteral("计量单位："), comboOf("Unit", {QStringLiteral("台"), QStringLiteral("辆"), QStringLiteral("间")}, true), &m_group7);
    place(bf, QStringLiteral("经济用途："), editOf("Uses"), &m_group7);
    place(bf, QStringLiteral("存放位置："), editOf("Locat"), &m_group7);
    // The box and its button are wrapped in one widget to fill one grid cell. The wrapper gets no
    // group because its parts follow different rules: the category box belongs to m_group7, the
    // button to m_group9.
    auto *typeBox = new QWidget(this);
    auto *tb = new QHBoxLayout(typeBox);
    tb->setContentsMargins(0, 0, 0, 0);
    tb->addWidget(comboOf("TypeCode", {}, false), 1);
    btType = new QPushButton(QStringLiteral("＋"), this);
    btType->setObjectName(QStringLiteral("btType"));
    btType->setMaximumWidth(30);
    tb->addWidget(btType);
    m_group9.append(btType);
    place(bf, QStringLiteral("资产类别："), typeBox, nullptr);
    m_group7.append(combo(QStringLiteral("TypeCode")));
    place(bf, QStringLiteral("使用情况："),
          comboOf("UseState", {QStringLiteral("使用中"), QStringLiteral("未使用"), QStringLiteral("不需用"), QStringLiteral("经营性租出")}, false),
          &m_group7);
    place(bf, QStringLiteral("使用部门："), comboOf("UseDept", {}, false), &m_group7);
    DateTimePicker_UseDate = dateOfPicker("DateTimePicker_UseDate");
    place(bf, QStringLiteral("开始使用日期："), DateTimePicker_UseDate, nullptr);
    place(bf, QStringLiteral("备注："), editOf("Remark"), &m_group7);
    connect(btType, &QPushButton::clicked, this, [this] {
        // The choices are taken before the lists are rebuilt, because loadCategories clears the
        // boxes. Afterwards showValues restores what the card holds, and applyChoices fills in
        // what it leaves empty.
        const QHash<QString, QVariant> kept = choices();
        {
            TFormFA_Type t(this);
            ui::dialogs().runModal(t);
        }
        loadCategories();
        showValues();
        applyChoices(kept);
    });

    auto *dep = new QWidget;
    auto *df = new QGridLayout(dep);
    PageControl1->addTab(dep, QStringLiteral("折旧信息"));
    // The counters start again for the new page; otherwise its first field would continue at the
    // row where the previous page ended.
    row = col = 0;
    // Shows the account name only. The field is read-only, so name and code can change only
    // together, through pickAccount. The button is handed back through the reference so that it
    // can be connected and focused later.
    auto accountBox = [&](const char *nameCol, QPushButton *&b, const char *objName) {
        auto *w = new QWidget(this);
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(editOf(nameCol, true), 1);
        b = new QPushButton(QStringLiteral("…"), this);
        b->setObjectName(QLatin1String(objName));
        b->setMaximumWidth(30);
        l->addWidget(b);
        m_group9.append(b);
        return w;
    };
    place(df, QStringLiteral("固定资产科目："), accountBox("FaSubName", btFaSub, "btFaSub"), nullptr);
    place(df, QStringLiteral("累计折旧科目："), accountBox("AccDepSubName", btAccDepSub, "btAccDepSub"), nullptr);
    place(df, QStringLiteral("折旧费用科目："), accountBox("DepExpSubName", btDepExpSub, "btDepExpSub"), nullptr);
    place(df, QStringLiteral("折旧方法："),
          comboOf("DepMode", {QStringLiteral("不计提折旧"), QStringLiteral("平均年限法"), QStringLiteral("工作量法")}, false), &m_group9);
    place(df, QStringLiteral("原值："), editOf("OrgValue"), &m_group9);
    Label_Before = new QLabel(this);
    placeLabel(df, Label_Before, editOf("LastDepPerid"), &m_group9);
    place(df, QStringLiteral("入账前已提折旧："), editOf("LastDepValue"), &m_group9);
    place(df, QStringLiteral("预计净残值："), editOf("NetValue"), &m_group9);
    Label_Life = new QLabel(this);
    placeLabel(df, Label_Life, editOf("LifeSpan"), &m_group9);
    place(df, QStringLiteral("工作量单位："), comboOf("WorkUnit", {QStringLiteral("公里")}, true), &m_group9);
    place(df, QStringLiteral("净残值率(%)："), editOf("NetRate", true), nullptr);
    Label_Rate = new QLabel(this);
    placeLabel(df, Label_Rate, editOf("PerRate", true), nullptr);
    Label_Per = new QLabel(this);
    placeLabel(df, Label_Per, editOf("PerValue", true), nullptr);
    place(df, QStringLiteral("累计折旧期间数："), editOf("AccDepPerid", true), nullptr);
    place(df, QStringLiteral("累计折旧："), editOf("AccDepValue", true), nullptr);
    place(df, QStringLiteral("净值："), editOf("RemainderValue", true), nullptr);
    place(df, QStringLiteral("入账净值："), editOf("RemainderValueIn", true), nullptr);
    m_group9.append(combo(QStringLiteral("AddMode")));
    m_group9.append(DateTimePicker_InDate);
    connect(btFaSub, &QPushButton::clicked, this, [this] { pickAccount(QStringLiteral("1"), "FaSubCode", "FaSubName"); });
    connect(btAccDepSub, &QPushButton::clicked, this, [this] { pickAccount(QStringLiteral("1"), "AccDepSubCode", "AccDepSubName"); });
    connect(btDepExpSub, &QPushButton::clicked, this, [this] { pickAccount(QStringLiteral("5"), "DepExpSubCode", "DepExpSubName"); });

    auto *att = new QWidget;
    auto *al = new QVBoxLayout(att);
    auto *nav = new QHBoxLayout;
    al->addLayout(nav);
    btAttachInsert = button(this, nav, QStringLiteral("＋"), "btAttachInsert");
    btAttachDelete = button(this, nav, QStringLiteral("－"), "btAttachDelete");
    nav->addStretch();
    DBGridEh_Attachment = new ui::DataGrid(this);
    DBGridEh_Attachment->setObjectName(QStringLiteral("DBGridEh_Attachment"));
    al->addWidget(DBGridEh_Attachment);
    PageControl1->addTab(att, QStringLiteral("附属设备"));
    DBGridEh_Attachment->setDataset(m_card.attachments(),
                                    {gridColumn("SN", "序号", false), gridColumn("Name", "设备名称", true, -1, ui::FooterKind::None, 160),
                                     gridColumn("Specs", "规格型号", true), gridColumn("Unit", "单位", true),
                                     gridColumn("Amount", "数量", true, 2), gridColumn("Moneys", "金额", true, 2),
                                     gridColumn("Remark", "备注", true, -1, ui::FooterKind::None, 160)});
    // A row can be added only while a card is open, since the attachments belong to the card.
    connect(btAttachInsert, &QPushButton::clicked, this, [this] {
        if (m_card.isOpen())
            m_card.appendAttachment();
    });
    connect(btAttachDelete, &QPushButton::clicked, this, [this] {
        const QModelIndex i = DBGridEh_Attachment->currentIndex();
        if (i.isValid())
            m_card.attachments().removeRow(DBGridEh_Attachment->datasetRow(i.row()));
    });
    // The buttons for attachments depend on the current page, so the view state is worked out
    // again on each change of tab.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { setView(); });
    resize(760, 520);
}

// Refills both lists from the enabled entries. The selection is lost in doing so, which is why a
// caller with a card or choices on screen must restore them afterwards.
void TFormFA_Change::loadCategories()
{
    QComboBox *t = combo(QStringLiteral("TypeCode"));
    // Clearing and filling change the current text and emit signals; the flag keeps fieldEdited
    // from storing these passing values in an open card.
    m_showing = true;
    t->clear();
    // The blank first entry stands for no category. The box shows the name and keeps the code as
    // item data.
    t->addItem(QString(), QString());
    db::Connection &c = DM().MainConnection;
    for (db::Rows r = c.query(QStringLiteral("select BM,MC from FA_Type where QY_FLAG='T' order by BM")); r.next();)
        t->addItem(r.value(1).toString(), r.value(0).toString());
    QComboBox *d = combo(QStringLiteral("UseDept"));
    d->clear();
    // Departments are stored by name, unlike categories, so the items carry no data. Only entries
    // with CC=0 are offered.
    for (db::Rows r = c.query(QStringLiteral("select MC from BM_BM where QY_FLAG='T' and CC=0 order by BM")); r.next();)
        d->addItem(r.value(0).toString());
    m_showing = false;
}

// Collects what the boxes show, including defaults the user has not touched, such as the first
// item of a fresh list. The category is returned as its code, because names are only its display.
// Boxes with neither a selection nor typed text are left out.
QHash<QString, QVariant> TFormFA_Change::choices() const
{
    QHash<QString, QVariant> chosen;
    for (auto it = m_combos.begin(); it != m_combos.end(); ++it) {
        const QComboBox *c = it.value();
        if (c->currentIndex() >= 0 || (c->isEditable() && !c->currentText().isEmpty()))
            chosen.insert(it.key(), it.key() == QLatin1String("TypeCode") ? c->currentData() : QVariant(c->currentText()));
    }
    return chosen;
}

void TFormFA_Change::applyChoices(const QHash<QString, QVariant> &chosen)
{
    for (auto it = chosen.constBegin(); it != chosen.constEnd(); ++it) {
        QComboBox *c = combo(it.key());
        const QString v = it.value().toString();
        // What the card holds wins; only what it leaves empty is kept.
        if (v.isEmpty() || (m_card.isOpen() && !m_card.value(it.key()).toString().isEmpty()))
            continue;
        // The widget is set with signals ignored, then the flag is lowered and fieldEdited called
        // directly. That stores the value exactly once, also when the box already showed it and no
        // signal would have come. With no card open fieldEdited returns at once and the choice
        // stays on screen only.
        m_showing = true;
        const int i = it.key() == QLatin1String("TypeCode") ? c->findData(v) : c->findText(v);
        if (i >= 0)
            c->setCurrentIndex(i);
        else if (c->isEditable())
            c->setEditText(v);
        m_showing = false;
        fieldEdited(it.key());
    }
}

// Writes the card into all registered widgets; the widgets are never the source here. It also
// serves to undo a refused entry, since the card still holds the old value.
void TFormFA_Change::showValues()
{
    m_showing = true;
    const bool open = m_card.isOpen();
    for (auto it = m_edits.begin(); it != m_edits.end(); ++it) {
        const QString &col = it.key();
        QVariant v = m_card.value(col);
        // This column is computed for display instead of read from the card: an original value of
        // 10000 with accumulated depreciation of 2500 shows 7500.00. Without an open card it is
        // blank.
        if (col == QLatin1String("RemainderValueIn"))
            v = open ? QVariant(m_card.value(QStringLiteral("OrgValue")).toDouble() - m_card.value(QStringLiteral("AccDepValue")).toDouble())
                     : QVariant();
        // Columns with decimal places are shown with two of them; others, such as whole numbers
        // and text, appear as they are. A column unknown to the card has no spec, hence the test
        // before its scale is read.
        const bool number = m_card.card().columnSpec(col) && m_card.card().columnSpec(col)->scale > 0;
        it.value()->setText(number || col == QLatin1String("RemainderValueIn") ? numberText(v) : v.toString());
    }
    for (auto it = m_combos.begin(); it != m_combos.end(); ++it) {
        QComboBox *c = it.value();
        const QString v = m_card.value(it.key()).toString();
        if (it.key() == QLatin1String("TypeCode")) {
            // A code that is not in the list, for example that of a disabled category, falls back
            // to the blank entry at index 0. The card keeps its code, because signals are ignored
            // meanwhile.
            c->setCurrentIndex(std::max(0, c->findData(v)));
        } else {
            const int i = c->findText(v);
            if (i >= 0)
                c->setCurrentIndex(i);
            else if (c->isEditable())
                c->setEditText(v);
            else
                c->setCurrentIndex(-1);
        }
    }
    const QDate today = DM().Login.ServerDate;
    // Without an open card the pickers are not touched, so dates chosen before the number is
    // entered stay visible.
    if (open) {
        DateTimePicker_InDate->setDate(dateOf(m_card.value(QStringLiteral("InDate"))).isValid() ? dateOf(m_card.value(QStringLiteral("InDate"))) : today);
        DateTimePicker_UseDate->setDate(dateOf(m_card.value(QStringLiteral("UseDate"))).isValid() ? dateOf(m_card.value(QStringLiteral("UseDate"))) : today);
        const QDate cut = dateOf(m_card.value(QStringLiteral("CutDate")));
        // The stored date is shown only outside the Cut mode, for a card that is no addition and
        // has a valid one. In the other cases the picker offers the server's date.
        DateTimePicker_CutDate->setDate(m_card.isAddition() || !cut.isValid() || m_card.mode() == AssetCard::Mode::Cut ? today : cut);
    }
    m_showing = false;
    applyCaptions();
}

// The depreciation method decides how life, rate and amount are labelled and whether the unit of
// work is shown. For a method without captions, the labels keep their last text.
void TFormFA_Change::applyCaptions()
{
    const auto caps = captionsFor(m_card.value(QStringLiteral("DepMode")).toString());
    if (!caps)
        return;
    combo(QStringLiteral("WorkUnit"))->setVisible(caps->workUnitShown);
    Label_Life->setText(caps->life);
    Label_Rate->setText(caps->rate);
    Label_Per->setText(caps->amount);
    Label_Before->setText(caps->beforeEntry);
}

// Derives visibility and enabled state from the mode, the card and the current tab. It must run
// after each of these changes, as nothing else updates the groups.
void TFormFA_Change::setView()
{
    const bool open = m_card.isOpen();
    // Add is always an addition view. Edit is one while no card is open or when the opened card is
    // an addition; an opened card that is not one switches the window to the retirement panel.
    const bool addition = m_card.mode() == AssetCard::Mode::Add || (m_card.mode() == AssetCard::Mode::Edit && (!open || m_card.isAddition()));
    Panel_Add->setVisible(addition);
    Panel_Cut->setVisible(!addition);
    // Once depreciated since entry, entry and depreciation values stay as they are.
    const bool group9 = addition && !m_card.depreciatedSinceEntry();
    for (QWidget *w : std::as_const(m_group7))
        w->setEnabled(addition);
    for (QWidget *w : std::as_const(m_group9))
        w->setEnabled(group9);
    DateTimePicker_UseDate->setEnabled(addition);
    DBGridEh_Attachment->setEditTriggers(addition ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    // Index 2 is the attachments page, by the order of the addTab calls in buildWindow.
    const bool nav = PageControl1->currentIndex() == 2 && addition;
    btAttachInsert->setVisible(nav);
    btAttachDelete->setVisible(nav);
}

// Opens the card for the typed number. It runs on each editingFinished, so m_changed separates a
// new number from a mere loss of focus.
void TFormFA_Change::Edit_CodeExit()
{
    if (!m_changed)
        return;
    // Cleared before any message can appear: the message box takes the focus, which may emit
    // editingFinished again, and the second call must find nothing to do. A refused number is
    // therefore not tried again until it is edited.
    m_changed = false;
    const QString code = Edit_Code->text().trimmed();
    if (code.isEmpty())
        return;
    // A new card takes the choices made in its boxes before its number.
    const QHash<QString, QVariant> kept = m_card.isOpen() ? QHash<QString, QVariant>() : choices();
    // The last chosen category goes along with the number, so a series of cards of the same
    // category need not have it selected each time.
    const AssetCard::Opened r = m_card.open(code, m_lastType, DM().Login.ServerDate);
    QString refusal;
    if (r == AssetCard::Opened::NotFound)
        refusal = QStringLiteral("该[固定资产编号]不存在！");
    else if (r == AssetCard::Opened::Exists)
        refusal = QStringLiteral("该[固定资产编号]已存在！");
    else if (r == AssetCard::Opened::Retired)
        refusal = QStringLiteral("该[固定资产编号]已退役！");
    if (!refusal.isEmpty()) {
        BLL_2::ShowMsg(this, refusal, kTip, ui::Icon::Warning);
        Edit_Code->setFocus();
        showValues();
        setView();
        return;
    }
    showValues();
    // Only a new card receives the earlier choices; an existing one is shown as stored.
    if (r == AssetCard::Opened::New)
        applyChoices(kept);
    setView();
}

// The single way from an edited field into the card: read and check the widget, store the value,
// run the rule for that column, show the result. On a refusal the card is not changed, the old
// value reappears and the field gets the focus back.
void TFormFA_Change::fieldEdited(const QString &column)
{
    // The first test ignores changes that showValues and loadCategories make themselves; the
    // second ignores edits for which there is no card to hold them.
    if (m_showing || !m_card.isOpen())
        return;
    QVariant v;
    if (QLineEdit *e = edit(column)) {
        const auto spec = m_card.card().columnSpec(column);
        const QString typed = e->text().trimmed();
        const QString caption = captionOf(e, column);
        if (spec && spec->type == db::ColumnSpec::Type::Decimal) {
            // The typed-number rule: a text that does not fit is refused
            // by its caption and the field keeps its value.
            double d = 0;
            // A true result means the text was refused. A spec with a negative scale is checked
            // against two decimal places. Empty text that passes is stored as null and not as
            // zero.
            if (core::ParseNumber(core::NumberField{&m_card.card(), 0, column, spec->scale < 0 ? 2 : spec->scale, caption},
                                  typed, caption, d)) {
                showValues();
                e->setFocus();
                return;
            }
            v = typed.isEmpty() ? QVariant() : QVariant(d);
        } else {
            v = e->text();
            // The width is counted in characters by characterCount; a negative width means that no
            // limit is checked.
            if (spec && spec->type == db::ColumnSpec::Type::Text && spec->width >= 0
                && db::characterCount(e->text()) > spec->width) {
                BLL_2::ShowMsg(this, db::misfitText(db::Misfit::TooLong, *spec, 0, caption, v), QStringLiteral("提示"));
                showValues();
                e->setFocus();
                return;
            }
        }
    } else if (QComboBox *c = combo(column)) {
        v = column == QLatin1String("TypeCode") ? c->currentData() : QVariant(c->currentText());
    }
    // Leaving a field without changing it also emits editingFinished. Stopping here keeps the
    // rules from recalculating dependent columns when nothing was edited.
    if (v == m_card.value(column))
        return;
    m_card.setValue(column, v);
    // The rules work on the card's dataset, so the new value must already be stored when they run.
    // They may change other columns, which is why all widgets are shown again at the end and not
    // just this one.
    db::Dataset &card = m_card.card();
    if (column == QLatin1String("LastDepPerid"))
        cardRules::lastDepPeridChanged(card);
    else if (column == QLatin1String("LastDepValue"))
        cardRules::lastDepValueChanged(card);
    else if (column == QLatin1String("OrgValue"))
        cardRules::orgValueChanged(card);
    else if (column == QLatin1String("LifeSpan") || column == QLatin1String("NetValue"))
        cardRules::lifeOrNetChanged(card);
    else if (column == QLatin1String("TypeCode"))
        m_lastType = v.toString();
    showValues();
}

// Finds the label whose buddy is the field and returns its text without the trailing colon, so
// "原值：" becomes "原值". A field without such a label is named by its column.
QString TFormFA_Change::captionOf(QWidget *field, const QString &column) const
{
    for (QLabel *l : findChildren<QLabel *>())
        if (l->buddy() == field) {
            QString t = l->text().trimmed();
            if (t.endsWith(QStringLiteral("：")))
                t.chop(1);
            return t;
        }
    return column;
}

// Lets the user choose an account and stores its code and name together, so the visible name
// always comes from the same choice as the code. A cancelled choice leaves the card as it is.
void TFormFA_Change::pickAccount(const QString &category, const char *code, const char *name)
{
    if (!m_card.isOpen())
        return;
    QStringList path;
    const core::Picked p = core::entryPoints().chooseAccountPath(category, path);
    if (!p.ok())
        return;
    // The last element of the path is the most detailed account chosen; the plain code is used
    // when no path comes back.
    m_card.setValue(QLatin1String(code), path.isEmpty() ? p.code : path.last());
    m_card.setValue(QLatin1String(name), p.name);
    showValues();
}

// Brings the field named by a refused save into view. The page is switched first, because a widget
// on a hidden page cannot show the focus.
void TFormFA_Change::focusField(const QString &column)
{
    static const QStringList depPage{QStringLiteral("FaSubCode"), QStringLiteral("AccDepSubCode"), QStringLiteral("DepExpSubCode"),
                                     QStringLiteral("OrgValue"), QStringLiteral("LifeSpan")};
    PageControl1->setCurrentIndex(depPage.contains(column) ? 1 : 0);
    // Account codes have no field of their own, so the focus goes to the button that chooses the
    // account.
    QWidget *w = edit(column) ? static_cast<QWidget *>(edit(column)) : static_cast<QWidget *>(combo(column));
    if (column == QLatin1String("FaSubCode"))
        w = btFaSub;
    else if (column == QLatin1String("AccDepSubCode"))
        w = btAccDepSub;
    else if (column == QLatin1String("DepExpSubCode"))
        w = btDepExpSub;
    if (w)
        w->setFocus();
}

// Returns true only when the card has been stored; tbVoucherClick depends on that. A refusal names
// a field and moves the focus there, whereas an exception is shown with its reason only.
bool TFormFA_Change::tbSaveClick(bool silent)
{
    if (!m_card.isOpen())
        return false;
    // The date pickers are not connected to fieldEdited, so their values reach the card only here.
    // The life caption goes along without its colon because its wording changes with the
    // depreciation method.
    AssetCard::Dates d;
    d.in = DateTimePicker_InDate->date();
    d.use = DateTimePicker_UseDate->date();
    d.cut = DateTimePicker_CutDate->date();
    d.typeName = combo(QStringLiteral("TypeCode"))->currentText();
    d.lifeCaption = Label_Life->text();
    d.lifeCaption.chop(d.lifeCaption.endsWith(QStringLiteral("：")) ? 1 : 0);
    try {
        if (const auto refusal = m_card.save(d)) {
            BLL_2::ShowMsg(this, refusal->text, kTip, ui::Icon::Warning);
            focusField(refusal->field);
            return false;
        }
    } catch (const core::PostingRefused &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), e.message());
        return false;
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), e.message());
        return false;
    }
    // Saving may change the card, so values and enabled states are refreshed before the success
    // message.
    showValues();
    setView();
    if (!silent)
        BLL_2::ShowMsg(this, QStringLiteral("保存成功！"), kTip, ui::Icon::Information);
    return true;
}

void TFormFA_Change::tbVoucherClick()
{
    // The voucher is written only from a card that has just been stored. The save is silent on
    // success, but its refusals are still shown and end the step.
    if (!tbSaveClick(true))
        return;
    writeAndShowVoucher(this, [&] {
        TFormDM &dm = DM();
        return m_card.writeVoucher(dm.Login.ServerDate, dm.Login.OperatorCode, dm.Login.OperatorName);
    });
}

// Runs the given write step and opens the resulting voucher in a modal window. The step is passed
// as a function so that its exceptions are caught here and shown with one common message. Returns
// the voucher number once the window is closed, or nullopt if the writing failed.
std::optional<QString> writeAndShowVoucher(QWidget *owner, const std::function<QString()> &write)
{
    QString number;
    try {
        number = write();
    } catch (const core::PostingRefused &e) {
        BLL_2::ShowMsgReason(owner, QStringLiteral("生成记账凭证失败！"), e.message());
        return std::nullopt;
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(owner, QStringLiteral("生成记账凭证失败！"), e.message());
        return std::nullopt;
    }
    // The voucher window has an owner, yet unique_ptr deletes it when this function ends;
    // otherwise each voucher shown would stay in memory as long as the owner.
    std::unique_ptr<TFormZW_JzpzShow> d(TFormZW_JzpzShow::CreateByID(owner, number));
    ui::dialogs().runModal(*d);
    return number;
}

// Deletes the card or, in Cut mode, the record of its retirement; the question is worded to match.
// The card's own refusal is asked for first, so the user does not confirm something that cannot be
// done.
void TFormFA_Change::tbDeleteClick()
{
    if (!m_card.isOpen())
        return;
    if (const QString r = m_card.deleteRefusal(); !r.isEmpty()) {
        BLL_2::ShowMsg(this, r, kTip, ui::Icon::Warning);
        return;
    }
    const QString question = m_card.mode() == AssetCard::Mode::Cut ? QStringLiteral("您确信要删除该固定资产的减少记录吗?")
                                                                   : QStringLiteral("您确信要删除该固定资产吗?");
    if (BLL_2::ShowMsg(this, question, kTip, ui::Icon::Question, ui::Buttons::YesNo, ui::Button::No) != ui::Button::Yes)
        return;
    try {
        m_card.remove();
    } catch (const core::PostingRefused &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("删除失败！"), e.message());
        return;
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("删除失败！"), e.message());
        return;
    }
    // clear() does not emit textEdited, so the handler that normally resets the window does not
    // run, and the values and view are refreshed here explicitly.
    Edit_Code->clear();
    showValues();
    setView();
    BLL_2::ShowMsg(this, QStringLiteral("删除成功！"), kTip, ui::Icon::Information);
}

// The shared dialogKey gets each key first; what it does not take goes on to QDialog.
void TFormFA_Change::keyPressEvent(QKeyEvent *e)
{
    if (!dialogKey(*this, e))
        QDialog::keyPressEvent(e);
}

} // namespace accounting

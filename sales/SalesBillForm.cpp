/*
 * Builds and runs the window of a sales bill or return, in a ticket layout and a counter layout
 * that share their handlers. The data and arithmetic live in SalesBillService: the editors and the
 * grid write into its header and lines, it recalculates, and showHeader copies the result back.
 * Two flags break the loops this could cause: m_recalc off silences lineValueChanged, m_filling on
 * silences the editors' handlers. Customers pass through SQL_ZBDWBMSetText and goods through
 * AddGoods, whether typed or picked. An audit is prepared in beforeAudit and followed up in
 * afterAudit.
 */
#include "SalesBillForm.h"

#include "CounterReceipt.h"
#include "TicketPrint.h"
#include "XS_QDYHForm.h"
#include "business/AssignJEForm.h"
#include "core/BLL_2.h"
#include "core/BusinessLookups.h"
#include "core/DMForm.h"
#include "core/NumberEntry.h"
#include "core/Passwords.h"
#include "core/SalesServices.h"
#include "core/StockServices.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace sales {


// Mutes the line handlers while the window changes many values at once.
struct Muted {
    // The earlier state is kept and restored, not simply switched on again, so guards may nest:
    // afterOpen holds one while SQL_ZBDWBMSetText takes another.
    explicit Muted(SalesBillForm &f) : form(f), was(f.m_recalc) { f.m_recalc = false; }
    ~Muted() { form.m_recalc = was; }
    SalesBillForm &form;
    bool was;
};

namespace {

const QString kTip = QStringLiteral("提示：");

// A read-only box gets tag 0 whatever tag was passed; wireEditors sets the same on boxes that a
// missing right locks. An empty label leaves the box without an accessible name.
QLineEdit *field(QWidget *owner, QHBoxLayout *row, const char *label, const char *name, bool readOnly, int tag = 5)
{
    row->addWidget(new QLabel(QString::fromUtf8(label), owner));
    auto *e = new QLineEdit(owner);
    e->setObjectName(QString::fromLatin1(name));
    if (*label)
        e->setAccessibleName(QString::fromUtf8(label));
    e->setReadOnly(readOnly);
    e->setProperty("tag", readOnly ? 0 : tag);
    row->addWidget(e);
    return e;
}

QComboBox *combo(QWidget *owner, QHBoxLayout *row, const char *label, const char *name)
{
    row->addWidget(new QLabel(QString::fromUtf8(label), owner));
    auto *c = new QComboBox(owner);
    c->setObjectName(QString::fromLatin1(name));
    c->setAccessibleName(QString::fromUtf8(label));
    c->setProperty("tag", 5);
    row->addWidget(c);
    return c;
}

// Null shows as an empty box, while a stored 0 shows as 0.00.
QString amount(const QVariant &v)
{
    return v.isNull() ? QString() : QString::number(v.toDouble(), 'f', 2);
}

// A code that is not in the list gives index -1, which blanks the box instead of leaving the
// previous entry showing.
void selectData(QComboBox *c, const QString &code)
{
    const int i = c->findData(code);
    c->setCurrentIndex(i);
}

} // namespace

namespace {

// The base class makes the service through this factory once it has its session. The flags are
// captured by value because the function object outlives this call.
business::TFormDocument::ServiceMaker billMaker(bool isReturn, bool counter = false)
{
    return [isReturn, counter](business::DocumentSession &s) {
        return std::make_unique<SalesBillService>(s, isReturn, counter);
    };
}

} // namespace

SalesBillForm::SalesBillForm(bool isReturn, QWidget *parent) : business::TFormDocument(billMaker(isReturn), parent)
{
    setup(false);
}

SalesBillForm::SalesBillForm(bool isReturn, const business::DocumentSession &s, QWidget *parent)
    : business::TFormDocument(s, billMaker(isReturn), parent)
{
    setup(false);
}

// The CounterLayout argument carries no data; it selects the constructor that makes a counter
// service and builds the counter's editors.
SalesBillForm::SalesBillForm(bool isReturn, CounterLayout, QWidget *parent)
    : business::TFormDocument(billMaker(isReturn, true), parent)
{
    setup(true);
}

SalesBillForm::SalesBillForm(bool isReturn, CounterLayout, const business::DocumentSession &s, QWidget *parent)
    : business::TFormDocument(s, billMaker(isReturn, true), parent)
{
    setup(true);
}

void SalesBillForm::setup(bool counter)
{
    // The cast holds because billMaker, passed by every constructor, makes a SalesBillService.
    m_bill = static_cast<SalesBillService *>(&service());
    setWindowTitle(def().caption);
    if (counter)
        buildCounterEditors();
    else
        buildTicketEditors();
    // Comes after either layout is built, since it touches the editors both of them create, and
    // before lineColumns, which reads the price right it stores.
    wireEditors();
    connect(bill().lines(), &db::Dataset::valueChanged, this, &SalesBillForm::lineValueChanged);
    if (counter && Edit_TM)
        Edit_TM->installEventFilter(this); // Enter on an empty barcode box
    // The datasets need their columns before lineColumns runs, as it leaves out any column the
    // lines do not have.
    service().layOutDatasets();
    finishSetup(lineColumns(), true);
    DBGridEh1->setFooterVisible(true);
}

bool SalesBillForm::hasRight(const char *code) const
{
    return session().rights.hasOther(session().login.LoginName, QString::fromLatin1(code));
}

void SalesBillForm::buildTicketEditors()
{
    QVBoxLayout *area = headerArea();
    auto *r1 = new QHBoxLayout;
    area->addLayout(r1);
    Edit_DWBM = field(this, r1, "客户", "Edit_DWBM", false);
    btDWBM = new QToolButton(this);
    btDWBM->setObjectName(QStringLiteral("btDWBM"));
    btDWBM->setText(QStringLiteral("..."));
    btDWBM->setProperty("tag", 5);
    r1->addWidget(btDWBM);
    Edit_DWMC = field(this, r1, "", "Edit_DWMC", true);
    Edit_DWMC->setMinimumWidth(180);
    Edit_YUSYE = field(this, r1, "预收余额", "Edit_YUSYE", true);
    Edit_YINSYE = field(this, r1, "应收余额", "Edit_YINSYE", true);
    Edit_YINFYE = field(this, r1, "应付余额", "Edit_YINFYE", true);

    auto *r2 = new QHBoxLayout;
    area->addLayout(r2);
    DBLookupComboboxEh_BMBM = combo(this, r2, "部门", "DBLookupComboboxEh_BMBM");
    DBLookupComboboxEh_JBRBM = combo(this, r2, "经办人", "DBLookupComboboxEh_JBRBM");
    ComboBox_LX = combo(this, r2, "销售类型", "ComboBox_LX");
    ComboBox_LX->addItems({QStringLiteral("批发"), QStringLiteral("零售")});
    Edit_SKQX = field(this, r2, isReturn() ? "付款期限" : "收款期限", "Edit_SKQX", false);
    Edit_SKQX->setMaximumWidth(60);
    ComboBox_PJLX = combo(this, r2, "票据类型", "ComboBox_PJLX");
    // The bill stores the position in this list as PJLX, so the order of the kinds is part of the
    // saved data.
    ComboBox_PJLX->addItems(BLL_2::InvoiceKinds().split(QLatin1Char(',')));
    Edit_PJHM = field(this, r2, "票据号码", "Edit_PJHM", false);
    Edit_PJHM->setMaxLength(15);

    auto *r3 = new QHBoxLayout;
    area->addLayout(r3);
    Edit_BZ = field(this, r3, "备注", "Edit_BZ", false);
    Edit_BZ->setMaxLength(250);

    auto *r4 = new QHBoxLayout;
    area->addLayout(r4);
    r4->addWidget(new QLabel(QStringLiteral("商品条码"), this));
    // The barcode box already exists at this point; it just gets its name and its place in the
    // row.
    Edit_TM->setObjectName(QStringLiteral("EditBarcode"));
    r4->addWidget(Edit_TM, 1);
    LabelGoodsName = new QLabel(this);
    LabelGoodsName->setObjectName(QStringLiteral("LabelGoodsName"));
    r4->addWidget(LabelGoodsName, 1);
    CheckBoxDJ = new QCheckBox(QStringLiteral("使用当前客户最近一次购买价格"), this);
    CheckBoxDJ->setObjectName(QStringLiteral("CheckBoxDJ"));
    r4->addWidget(CheckBoxDJ);
    CheckBoxAddUp = new QCheckBox(QStringLiteral("相同商品自动累加"), this);
    CheckBoxAddUp->setObjectName(QStringLiteral("CheckBoxAddUp"));
    r4->addWidget(CheckBoxAddUp);
    tbXF = new QToolButton(this);
    tbXF->setObjectName(QStringLiteral("tbXF"));
    tbXF->setText(QStringLiteral("消费[&X]"));
    r4->addWidget(tbXF);
    auto tool = [&](QToolButton *&b, const char *name, const char *text) {
        b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        r4->addWidget(b);
    };
    if (isReturn()) {
        // A return copies from a sales ticket only.
        tool(tbCK, "tbCK", "参考[&K]");
        connect(tbCK, &QToolButton::clicked, this, [this] { copyFromDocument(QStringLiteral("XSD")); });
    } else {
        tool(tbCL, "tbCL", "拆零[&C]");
        tool(tbBH, "tbBH", "补货[&H]");
        tool(tbCK, "tbCK", "参考[&K]");
        auto *menu = new QMenu(tbCK);
        menu->addAction(QStringLiteral("销售订货单(&D)"), this, [this] { copyFromDocument(QStringLiteral("XDD")); });
        menu->addAction(QStringLiteral("销售出库单(&C)"), this, [this] { copyFromDocument(QStringLiteral("XSD")); });
        tbCK->setMenu(menu);
        tbCK->setPopupMode(QToolButton::InstantPopup);
        connect(tbCL, &QToolButton::clicked, this, &SalesBillForm::splitPack);
        connect(tbBH, &QToolButton::clicked, this, &SalesBillForm::replenish);
    }

    // The footer goes between the grid and the audit buttons.
    auto *root = static_cast<QVBoxLayout *>(layout());
    auto *f = new QHBoxLayout;
    // Inserting before the last item of the frame's layout puts the row above the audit buttons.
    root->insertLayout(root->count() - 1, f);
    Edit_ZJE = field(this, f, "总 合 计", "Edit_ZJE", true);
    Edit_TJE = field(this, f, "调减", "Edit_TJE", false);
    // On a sale the operator may type the amount due and the tender, and the cash received is
    // shown. On a return it is the other way round: the amount due is shown and the cash paid is
    // typed.
    Edit_YJS = field(this, f, isReturn() ? "应付" : "应收", "Edit_YJS", isReturn());
    Edit_XJS = field(this, f, isReturn() ? "本次现付" : "本次现收", "Edit_XJS", !isReturn());
    // A return has no tender and no change, so these two boxes are not made. Code shared by both
    // kinds tests Edit_SK before using either.
    if (!isReturn()) {
        Edit_SK = field(this, f, "收款", "Edit_SK", false);
        Edit_ZL = field(this, f, "找零", "Edit_ZL", true);
    }
    DBLookupComboboxEh_JSFS = combo(this, f, "结算方式", "DBLookupComboboxEh_JSFS");
    btAssignJE = new QPushButton(QStringLiteral("结算金额分配(&F)"), this);
    btAssignJE->setObjectName(QStringLiteral("btAssignJE"));
    btAssignJE->setProperty("tag", 5);
    f->addWidget(btAssignJE);
    Edit_ZDR = field(this, f, "制单人", "Edit_ZDR", true);
    Edit_SHR = field(this, f, "审核人", "Edit_SHR", true);
}

void SalesBillForm::buildCounterEditors()
{
    // The frame's tool bar, date picker and audit buttons: the counter has
    // its own buttons and stamps the time when it saves.
    for (QWidget *w : std::initializer_list<QWidget *>{tbSave, tbADD, tbDelete, tbDC, tbPrint, tbExit, DateTimePicker1,
                                                        btOK, btNotOK, btJSLC, btDYPZ})
        w->hide();
    // The frame's labels are found by their text, so a changed wording in the frame has to be
    // changed here as well.
    for (QLabel *l : findChildren<QLabel *>()) {
        if (l->text() == QStringLiteral("开单日期"))
            l->hide();
        else if (l->text() == QStringLiteral("单据编号"))
            l->setText(QStringLiteral("单号"));
    }
    Edit_ID->setReadOnly(true);
    QVBoxLayout *area = headerArea();
    // Eight rows are used: 0 to 4 go above the grid here, 5 to 7 go below it further down.
    for (QHBoxLayout *&r : m_counterRows)
        r = new QHBoxLayout;
    area->addLayout(m_counterRows[0]);
    area->addLayout(m_counterRows[1]);
    area->addLayout(m_counterRows[2]);
    area->addLayout(m_counterRows[3]);
    area->addLayout(m_counterRows[4]);
    QHBoxLayout *r1 = m_counterRows[1];
    ComboBox_LX = combo(this, r1, "销售类型", "ComboBox_LX");
    ComboBox_LX->addItems({QStringLiteral("批发"), QStringLiteral("零售")});
    DBLookupComboboxEh_BMBM = combo(this, r1, "部门", "DBLookupComboboxEh_BMBM");
    Edit_DWBM = field(this, r1, "客户", "Edit_DWBM", false);
    btDWBM = new QToolButton(this);
    btDWBM->setObjectName(QStringLiteral("btDWBM"));
    btDWBM->setText(QStringLiteral("..."));
    btDWBM->setProperty("tag", 5);
    r1->addWidget(btDWBM);
    Edit_DWMC = field(this, r1, "", "Edit_DWMC", true);
    Edit_DWMC->setMinimumWidth(180);
    QHBoxLayout *r2 = m_counterRows[2];
    Edit_YUSYE = field(this, r2, "预收余额", "Edit_YUSYE", true);
    Edit_YINSYE = field(this, r2, "应收余额", "Edit_YINSYE", true);
    Edit_YINFYE = field(this, r2, "应付余额", "Edit_YINFYE", true);
    Edit_BZ = field(this, m_counterRows[3], "备注", "Edit_BZ", false);
    Edit_BZ->setMaxLength(250);

    // The ticket's editors the counter has no place for stay hidden.
    auto *hidden = new QWidget(this);
    hidden->hide();
    // They are still created, because showHeader, headerEdited and setButtonsAndEditors work on
    // them without asking which layout is shown.
    auto *h = new QHBoxLayout(hidden);
    Edit_SKQX = field(hidden, h, "", "Edit_SKQX", false);
    ComboBox_PJLX = combo(hidden, h, "", "ComboBox_PJLX");
    ComboBox_PJLX->addItems(BLL_2::InvoiceKinds().split(QLatin1Char(',')));
    Edit_PJHM = field(hidden, h, "", "Edit_PJHM", false);
    Edit_XJS = field(hidden, h, "", "Edit_XJS", true);
    if (!isReturn()) {
        Edit_SK = field(hidden, h, "", "Edit_SK", true);
        Edit_ZL = field(hidden, h, "", "Edit_ZL", true);
    }
    DBLookupComboboxEh_JSFS = combo(hidden, h, "", "DBLookupComboboxEh_JSFS");
    btAssignJE = new QPushButton(hidden);
    btAssignJE->setObjectName(QStringLiteral("btAssignJE"));
    Edit_ZDR = field(hidden, h, "", "Edit_ZDR", true);
    Edit_SHR = field(hidden, h, "", "Edit_SHR", true);
    CheckBoxAddUp = new QCheckBox(hidden);
    CheckBoxAddUp->setObjectName(QStringLiteral("CheckBoxAddUp"));

    QHBoxLayout *tools = m_counterRows[4];
    tbXF = new QToolButton(this);
    tbXF->setObjectName(QStringLiteral("tbXF"));
    tbXF->setText(QStringLiteral("消费[&X]"));
    tools->addWidget(tbXF);
    auto tool = [&](QToolButton *&b, const char *name, const char *text) {
        b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        tools->addWidget(b);
    };
    if (isReturn()) {
        tool(tbCK, "tbCK", "参考[&K]");
    } else {
        tool(tbCL, "tbCL", "拆零[&C]");
        tool(tbBH, "tbBH", "补货[&H]");
        connect(tbCL, &QToolButton::clicked, this, &SalesBillForm::splitPack);
        connect(tbBH, &QToolButton::clicked, this, &SalesBillForm::replenish);
    }
    tools->addStretch();

    // Amounts, the barcode and the salesperson, then the check boxes and
    // the buttons, between the grid and the frame's bottom row.
    auto *root = static_cast<QVBoxLayout *>(layout());
    // Each row goes in before the frame's last item, so 5, 6 and 7 end up in that order.
    for (int i = 5; i < 8; ++i)
        root->insertLayout(root->count() - 1, m_counterRows[size_t(i)]);
    QHBoxLayout *f = m_counterRows[5];
    Edit_YJS = field(this, f, isReturn() ? "应付" : "应收", "Edit_YJS", isReturn());
    Edit_TJE = field(this, f, "调减", "Edit_TJE", false);
    Edit_ZJE = field(this, f, "总计", "Edit_ZJE", true);
    QHBoxLayout *b = m_counterRows[6];
    b->addWidget(new QLabel(QStringLiteral("商品条码"), this));
    Edit_TM->setObjectName(QStringLiteral("EditBarcode"));
    b->addWidget(Edit_TM, 2);
    LabelGoodsName = new QLabel(this);
    LabelGoodsName->setObjectName(QStringLiteral("LabelGoodsName"));
    b->addWidget(LabelGoodsName, 2);
    DBLookupComboboxEh_JBRBM = combo(this, b, "营业员", "DBLookupComboboxEh_JBRBM");
    CheckBoxDJ = new QCheckBox(QStringLiteral("使用当前客户最近一次购买价格"), this);
    CheckBoxDJ->setObjectName(QStringLiteral("CheckBoxDJ"));
    m_counterRows[7]->addWidget(CheckBoxDJ);
}

void SalesBillForm::wireEditors()
{
    // Rights at opening.
    if (!hasRight("HY_SG")) {
        Edit_DWBM->setReadOnly(true);
        // With click focus the Tab key passes over the locked box, while its text can still be
        // selected with the mouse.
        Edit_DWBM->setFocusPolicy(Qt::ClickFocus);
    }
    if (!hasRight("CanUsePFJ")) {
        // Without the right the type is fixed to 零售, and the remembered choice is not looked at.
        ComboBox_LX->setCurrentText(QStringLiteral("零售"));
        ComboBox_LX->setEnabled(false);
        ComboBox_LX->setProperty("tag", 0);
    } else {
        const QString lx = remembered(QStringLiteral("LX"), QStringLiteral("零售"));
        ComboBox_LX->setCurrentText(lx.isEmpty() ? QStringLiteral("零售") : lx);
    }
    // The connection below answers the operator's own choice only, so a type set from code has to
    // be passed to the service here.
    bill().setSalesType(ComboBox_LX->currentText());
    // Decides which price columns lineColumns makes editable and whether hot key 409 may set a
    // discount on the whole bill.
    m_editPrices = hasRight("SJTZ");
    CheckBoxDJ->setVisible(m_editPrices);
    // The boxes are set before their handlers are connected, so restoring them does not reprice
    // anything or write the settings back.
    CheckBoxDJ->setChecked(m_editPrices && remembered(QStringLiteral("DJ")) == QLatin1String("T"));
    CheckBoxAddUp->setChecked(remembered(QStringLiteral("AddUp")) == QLatin1String("T"));
    bill().useLastPrice = CheckBoxDJ->isChecked();
    bill().addUp = CheckBoxAddUp->isChecked();
    // The reduction and the amount due are locked together under the one right.
    if (!hasRight("JETJ")) {
        for (QLineEdit *e : {Edit_TJE, Edit_YJS}) {
            e->setReadOnly(true);
            e->setProperty("tag", 0);
            e->setFocusPolicy(Qt::ClickFocus);
        }
    }
    bool okIndex = false;
    const int pjlx = remembered(QStringLiteral("PJLX"), QStringLiteral("0")).toInt(&okIndex);
    // A remembered index that is no number or outside the list falls back to 0: with three kinds,
    // a stored 7 selects the first.
    ComboBox_PJLX->setCurrentIndex(okIndex && pjlx >= 0 && pjlx < ComboBox_PJLX->count() ? pjlx : 0);

    // This signal also comes when the box merely loses the focus. The comparison with the header
    // keeps that from looking up the same customer again.
    connect(Edit_DWBM, &QLineEdit::editingFinished, this, [this] {
        if (m_filling || !bill().isOpen() || Edit_DWBM->isReadOnly())
            return;
        if (Edit_DWBM->text().trimmed() != bill().headerValue(QStringLiteral("DWBM")).toString())
            SQL_ZBDWBMSetText(Edit_DWBM->text(), true);
    });
    connect(btDWBM, &QToolButton::clicked, this, &SalesBillForm::chooseCustomer);
    connect(DBLookupComboboxEh_BMBM, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (m_filling || !bill().isOpen())
            return;
        const QString code = DBLookupComboboxEh_BMBM->currentData().toString();
        db::Dataset &h = bill().header();
        h.setValue(0, "BMBM", code);
        h.setValue(0, "BMMC",
                   bill().connection().scalar(QStringLiteral("select MC from BM_BM where BM=?"), {code}).toString());
        // The handler belongs to the old department, so both handler columns are emptied before
        // fillStaff lists the people of the new one.
        h.setValue(0, "JBRBM", QVariant());
        h.setValue(0, "JBRMC", QVariant());
        // The stock department is derived anew once the header holds the new BMBM.
        bill().refreshStockDept();
        fillStaff();
        showHeader();
    });
    connect(DBLookupComboboxEh_JBRBM, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (m_filling || !bill().isOpen())
            return;
        const QString code = DBLookupComboboxEh_JBRBM->currentData().toString();
        bill().header().setValue(0, "JBRBM", code);
        bill().header().setValue(
            0, "JBRMC", bill().connection().scalar(QStringLiteral("select MC from BM_YG where BM=?"), {code}).toString());
    });
    connect(ComboBox_LX, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (m_filling)
            return;
        bill().setSalesType(ComboBox_LX->currentText());
        setRemembered(QStringLiteral("LX"), ComboBox_LX->currentText());
        if (!bill().isOpen())
            return;
        bill().header().setValue(0, "LX", ComboBox_LX->currentText());
        // The customer already on the bill is taken once more, through the same path as a fresh
        // choice, now that the service and the header have the new type.
        SQL_ZBDWBMSetText(bill().headerValue(QStringLiteral("DWBM")).toString(), false);
    });
    auto repriceOnToggle = [this] {
        bill().useLastPrice = CheckBoxDJ->isChecked();
        bill().addUp = CheckBoxAddUp->isChecked();
        setRemembered(QStringLiteral("DJ"), CheckBoxDJ->isChecked() ? QStringLiteral("T") : QStringLiteral("F"));
        setRemembered(QStringLiteral("AddUp"), CheckBoxAddUp->isChecked() ? QStringLiteral("T") : QStringLiteral("F"));
        // The setting is remembered in any case, but an audited bill is left as it was. On an open
        // one the customer is taken again so that the lines follow the new setting.
        if (!m_filling && bill().isOpen() && !bill().isAudited())
            SQL_ZBDWBMSetText(bill().headerValue(QStringLiteral("DWBM")).toString(), false);
    };
    connect(CheckBoxDJ, &QCheckBox::toggled, this, repriceOnToggle);
    connect(CheckBoxAddUp, &QCheckBox::toggled, this, repriceOnToggle);
    connect(ComboBox_PJLX, QOverload<int>::of(&QComboBox::activated), this,
            [this](int i) { setRemembered(QStringLiteral("PJLX"), QString::number(i)); });
    connect(Edit_SKQX, &QLineEdit::editingFinished, this,
            [this] { headerEdited(isReturn() ? "FKQX" : "SKQX", Edit_SKQX->text()); });
    connect(Edit_PJHM, &QLineEdit::editingFinished, this, [this] { headerEdited("PJHM", Edit_PJHM->text()); });
    connect(Edit_BZ, &QLineEdit::editingFinished, this, [this] { headerEdited("BZ", Edit_BZ->text()); });
    connect(Edit_TJE, &QLineEdit::editingFinished, this, [this] { headerEdited("TJE", Edit_TJE->text()); });
    connect(Edit_YJS, &QLineEdit::editingFinished, this, [this] { headerEdited("YJS", Edit_YJS->text()); });
    // The tender box differs by kind, and so does the column it feeds: SK on a sale, XJS on a
    // return.
    QLineEdit *tender = isReturn() ? Edit_XJS : Edit_SK;
    connect(tender, &QLineEdit::editingFinished, this,
            [this, tender] { headerEdited(isReturn() ? "XJS" : "SK", tender->text()); });
    connect(DBLookupComboboxEh_JSFS, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (m_filling || !bill().isOpen() || bill().isAudited())
            return;
        bill().setMethod(DBLookupComboboxEh_JSFS->currentData().toString());
        showHeader();
    });
    connect(btAssignJE, &QPushButton::clicked, this, &SalesBillForm::btAssignJEClick);
    connect(tbXF, &QToolButton::clicked, this, [this] {
        const QString customer = bill().headerValue(QStringLiteral("DWBM")).toString();
        if (customer.isEmpty()) {
            // On a return the click without a customer ends silently; on a sale the operator is
            // asked for one.
            if (!isReturn())
                BLL_2::ShowMsg(this, QStringLiteral("请先填写[客户]！"));
            return;
        }
        core::entryPoints().showConsumption(this, customer);
    });
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        if (bill().isOpen() && i.isValid())
            core::entryPoints().showGoodsPicture(bill().lines()->value(DBGridEh1->datasetRow(i.row()), "SPBM").toString(), bill().stockDept());
    });
    DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例（片） 、库存数量"));
}

// Takes one header box into the header, called when an editor is left and from
// writeHeaderFromWindow. Texts and payment terms are stored directly; the money boxes go through
// number parsing and the service, after which showHeader writes all boxes again.
void SalesBillForm::headerEdited(const char *column, const QString &text)
{
    if (m_filling || !bill().isOpen() || bill().isAudited())
        return;
    const QString c = QString::fromLatin1(column);
    db::Dataset &h = bill().header();
    if (c == QLatin1String("PJHM") || c == QLatin1String("BZ")) {
        if (h.value(0, c).toString() != text)
            h.setValue(0, c, text);
        return;
    }
    if (c == QLatin1String("SKQX") || c == QLatin1String("FKQX")) {
        // The texts are compared, so an empty box over a null column changes nothing. Other text
        // that is no number is stored as 0.
        if (h.value(0, c).toString() != text)
            h.setValue(0, c, text.toInt());
        return;
    }
    // The lookup with at() throws for a column that is not listed, so a new money box needs its
    // caption here.
    static const std::map<QString, QString> captions{{QStringLiteral("TJE"), QStringLiteral("调减")},
                                                     {QStringLiteral("YJS"), QStringLiteral("应收")},
                                                     {QStringLiteral("SK"), QStringLiteral("收款")},
                                                     {QStringLiteral("XJS"), QStringLiteral("本次现付")}};
    double value = 0;
    core::NumberField nf{&h, 0, c, 2, captions.at(c)};
    // True means the text was refused; showHeader then puts the stored value back into the box.
    if (core::ParseNumber(nf, text, captions.at(c), value)) {
        showHeader();
        return;
    }
    // Leaving a box unchanged must not run the amounts again. A null column goes on even so, which
    // lets a typed 0 be stored.
    if (db::sameValue(h.value(0, c), value) && !h.value(0, c).isNull())
        return;
    {
        Muted m(*this);
        if (c == QLatin1String("TJE")) {
            h.setValue(0, c, value);
            bill().amountsChanged();
        } else if (c == QLatin1String("YJS")) {
            bill().yjsTyped(value);
        } else {
            // The service returns an empty text when it took the tender, else the reason for
            // refusing it. In that case the box shows the stored value again and gets the focus
            // back.
            const QString refusal = bill().tenderText(value);
            if (!refusal.isEmpty()) {
                BLL_2::ShowMsg(this, refusal);
                showHeader();
                (isReturn() ? Edit_XJS : Edit_SK)->setFocus();
                return;
            }
        }
    }
    showHeader();
}

std::vector<ui::DataGridColumn> SalesBillForm::lineColumns()
{
    std::vector<ui::DataGridColumn> cols;
    const QColor blue(Qt::blue);
    // A column missing from the line dataset is passed over, so one list serves the sale, the
    // return and the counter.
    auto add = [&](const char *f, const char *title, bool editable, ui::FooterKind footer = ui::FooterKind::None,
                   bool visible = true, bool tick = false) {
        if (bill().lines()->columnIndex(QLatin1String(f)) < 0)
            return;
        ui::DataGridColumn c;
        c.column.field = QString::fromLatin1(f);
        c.column.title = QString::fromUtf8(title);
        c.column.readOnly = !editable;
        c.column.tick = tick;
        if (editable)
            c.titleColor = blue;
        c.footer = footer;
        c.visible = visible;
        cols.push_back(c);
    };
    // Goods code and quantity can be typed whatever the rights; the price, discount and amount
    // columns need the right kept in m_editPrices.
    const bool p = m_editPrices;
    add("XH", "序号", false);
    add("SPBM", "商品编码", true, ui::FooterKind::Text);
    // Checked because add may have left the column out, and the caption would then land on another
    // one.
    if (!cols.empty() && cols.back().column.field == QLatin1String("SPBM"))
        cols.back().footerText = QStringLiteral("合  计");
    add("SPTM", "商品条码", false);
    add("SPMC", "商品名称", false);
    for (const char *sx : {"SX01", "SX02", "SX03", "SX04"})
        add(sx, sx, false);
    add("JLDW", "单位", false);
    add("SL", "数量", true, ui::FooterKind::Sum);
    add("PRICE", "定价", p);
    add("ZK", "折扣(%)", p);
    add("DJ", "单价", p);
    add("JE", "金额", p, ui::FooterKind::Sum);
    add("HJ", "定价合计", false, ui::FooterKind::Sum);
    // The gift and points marks can be ticked on a return only. On a sale they are read-only, and
    // lineValueChanged ignores a change of ZP there.
    add("ZP", "赠品", isReturn() && p, ui::FooterKind::None, false, true);
    add("DZ", "打折", p, ui::FooterKind::None, false, true);
    add("JF", "积分", isReturn() && p, ui::FooterKind::None, false, true);
    add("ZKJE", "折扣金额", false, ui::FooterKind::Sum, false);
    add("CBJJ", "成本均价", false, ui::FooterKind::None, false);
    add("XSCB", "销售成本", false, ui::FooterKind::Sum, false);
    add("XSML", "销售毛利", false, ui::FooterKind::Sum, false);
    if (!isReturn())
        add("HWBH", "货位", false, ui::FooterKind::None, false);
    if (counterMode() && !isReturn())
        add("KCSL", "库存数量", false);
    return cols;
}

// The base class sets the editors first; the lines after it correct the cases this window treats
// differently, so the order matters.
void SalesBillForm::setButtonsAndEditors()
{
    business::TFormDocument::setButtonsAndEditors();
    const bool open = bill().isOpen();
    const bool editable = open && !bill().isAudited();
    // Applied again on every call, so whatever the base class did to the box, the missing right
    // still locks it.
    if (!hasRight("HY_SG"))
        Edit_DWBM->setReadOnly(true);
    for (QLineEdit *e : {Edit_DWMC, Edit_YUSYE, Edit_YINSYE, Edit_YINFYE, Edit_ZJE, Edit_ZDR, Edit_SHR})
        e->setEnabled(true);
    btAssignJE->setEnabled(editable);
    // With no bill open the boxes are emptied, under m_filling so that no handler takes the empty
    // texts for input.
    if (!open) {
        m_filling = true;
        for (QLineEdit *e : {Edit_DWBM, Edit_DWMC, Edit_YUSYE, Edit_YINSYE, Edit_YINFYE, Edit_ZJE, Edit_TJE, Edit_YJS,
                             Edit_XJS, Edit_ZDR, Edit_SHR, Edit_SKQX, Edit_PJHM, Edit_BZ})
            e->clear();
        if (Edit_SK)
            Edit_SK->clear(), Edit_ZL->clear();
        LabelGoodsName->clear();
        m_filling = false;
    }
}

// Runs the sign-off window on the saved bill and then reads the bill again by its number, as the
// dialog works on it by number and not on this window's datasets. The number is copied at the
// start and the dialog is destroyed before the reading begins.
void SalesBillForm::signOffDialog()
{
    const QString number = bill().number();
    {
        std::unique_ptr<TFormXS_QDYH> d(TFormXS_QDYH::CreateByID(this, number));
        ui::dialogs().runModal(*d);
    }
    bill().openHeader(number);
    bill().openRest();
    afterOpen();
    RecalcTotals();
    setButtonsAndEditors();
}

bool SalesBillForm::removeLine(int row)
{
    int next = -1;
    {
        Muted m(*this);
        next = bill().deleteLine(row);
    }
    // A negative row means that no line is left, and there is nothing to put the cursor on.
    if (next >= 0)
        setCurrentLine(next);
    showHeader();
    return true;
}

void SalesBillForm::fillDepartments()
{
    // Makes the next fillStaff read the staff again even when the department stays the same.
    m_staffListed = false;
    m_filling = true;
    DBLookupComboboxEh_BMBM->clear();
    db::Rows r = bill().connection().query(QStringLiteral("select BM,MC from BM_BM where QY_FLAG='T' order by BM"));
    while (r.next())
        DBLookupComboboxEh_BMBM->addItem(r.text(QStringLiteral("BM")) + QLatin1Char(' ') + r.text(QStringLiteral("MC")),
                                         r.text(QStringLiteral("BM")));
    m_filling = false;
}

void SalesBillForm::fillStaff()
{
    const QString dept = bill().headerValue(QStringLiteral("BMBM")).toString();
    const QString handler = bill().headerValue(QStringLiteral("JBRBM")).toString();
    // The list changes with the department only.
    if (m_staffListed && dept == m_staffDept && DBLookupComboboxEh_JBRBM->findData(handler) >= 0) {
        m_filling = true;
        selectData(DBLookupComboboxEh_JBRBM, handler);
        m_filling = false;
        return;
    }
    m_staffListed = true;
    m_staffDept = dept;
    m_filling = true;
    DBLookupComboboxEh_JBRBM->clear();
    // The pattern takes the department and those whose codes start with it: 01 also lists staff of
    // 0101. Without a department it is a lone % and does not narrow the list by code.
    db::Rows r = bill().connection().query(
        QStringLiteral("select BM,MC from BM_YG where QY_FLAG='T' and BMBM like ? order by BM"), {dept + QLatin1Char('%')});
    while (r.next())
        DBLookupComboboxEh_JBRBM->addItem(r.text(QStringLiteral("BM")) + QLatin1Char(' ') + r.text(QStringLiteral("MC")),
                                          r.text(QStringLiteral("BM")));
    // A handler who is disabled or belongs elsewhere is not in the result. Adding the person keeps
    // an older bill from showing an empty box.
    if (!handler.isEmpty() && DBLookupComboboxEh_JBRBM->findData(handler) < 0)
        DBLookupComboboxEh_JBRBM->addItem(handler + QLatin1Char(' ') + bill().headerValue(QStringLiteral("JBRMC")).toString(),
                                          handler);
    selectData(DBLookupComboboxEh_JBRBM, handler);
    m_filling = false;
}

// Filled on opening and again after a customer is taken, from the list the service holds at that
// moment. The selection is lost here, and showHeader, called afterwards, restores it.
void SalesBillForm::fillMethods()
{
    m_filling = true;
    DBLookupComboboxEh_JSFS->clear();
    for (const business::PayMethod &m : bill().methods())
        DBLookupComboboxEh_JSFS->addItem(m.BM + QLatin1Char(' ') + m.MC, m.BM);
    m_filling = false;
}

void SalesBillForm::showHeader()
{
    if (!bill().isOpen())
        return;
    m_filling = true;
    auto v = [this](const char *c) { return bill().headerValue(QLatin1String(c)); };
    // Shown again after every scan: an unchanged box is left alone.
    auto show = [](QLineEdit *e, const QString &text) {
        if (e->text() != text)
            e->setText(text);
    };
    show(Edit_DWBM, v("DWBM").toString());
    show(Edit_DWMC, v("DWMC").toString());
    const auto &c = bill().customer();
    // Without a customer, or at a balance of 0, the box stays empty instead of showing 0.00.
    auto balance = [&](double value) { return c && value != 0 ? amount(value) : QString(); };
    show(Edit_YUSYE, balance(c ? c->YUSYE : 0));
    show(Edit_YINSYE, balance(c ? c->YINSYE : 0));
    show(Edit_YINFYE, balance(c ? c->YINFYE : 0));
    const QString dept = v("BMBM").toString();
    // The list holds enabled departments, so the department of an older bill may have to be added
    // before it can be selected.
    if (!dept.isEmpty() && DBLookupComboboxEh_BMBM->findData(dept) < 0)
        DBLookupComboboxEh_BMBM->addItem(dept + QLatin1Char(' ') + v("BMMC").toString(), dept);
    selectData(DBLookupComboboxEh_BMBM, dept);
    // fillStaff ends by switching m_filling off itself, so the flag is dropped before the call and
    // raised again after it. Without that the boxes below would be filled with the handlers awake.
    m_filling = false;
    fillStaff();
    m_filling = true;
    const QString lx = v("LX").toString();
    if (!lx.isEmpty())
        ComboBox_LX->setCurrentText(lx);
    show(Edit_SKQX, v(isReturn() ? "FKQX" : "SKQX").toString());
    show(Edit_PJHM, v("PJHM").toString());
    show(Edit_BZ, v("BZ").toString());
    show(Edit_ZJE, amount(v("ZJE")));
    show(Edit_TJE, amount(v("TJE")));
    show(Edit_YJS, amount(v("YJS")));
    show(Edit_XJS, amount(v("XJS")));
    if (Edit_SK) {
        show(Edit_SK, amount(v("SK")));
        show(Edit_ZL, amount(v("ZL")));
    }
    selectData(DBLookupComboboxEh_JSFS, v("JSFSBM").toString());
    show(Edit_ZDR, v("ZDR").toString());
    show(Edit_SHR, v("SHR").toString());
    const business::PayMethod *m = bill().currentMethod();
    // The allocation button is a Tab stop only for a method that splits the amount; with other
    // methods Tab passes it by.
    btAssignJE->setFocusPolicy(m && m->LX == business::KindSeveral ? Qt::StrongFocus : Qt::ClickFocus);
    m_filling = false;
    DBGridEh1->refreshFooters();
}

// Brings the window in line with the bill just opened. The lists are filled before the customer
// and the header are shown, because selecting a code needs its entry in the list.
void SalesBillForm::afterOpen()
{
    Muted m(*this);
    fillDepartments();
    fillMethods();
    if (bill().isNew()) {
        // The default customer: the operator's own, else the account set's.
        // The counter takes the login's, which a handover leaves as it was.
        QString code = counterMode() ? QString()
                                     : bill()
                                           .connection()
                                           .scalar(QStringLiteral("select MRKH from BM_YG where BM=?"),
                                                   {session().login.OperatorCode})
                                           .toString();
        if (code.isEmpty())
            code = session().options.DefaultCustomer;
        // Passed as not typed, so a default customer that is not found does not pull the focus
        // into the customer box.
        if (!code.isEmpty())
            SQL_ZBDWBMSetText(code, false);
        setCurrentLine(0);
    } else {
        // A saved bill shows its own invoice kind, with the first one standing in for an index
        // outside the list. A new bill keeps the kind remembered from the last choice.
        const int pjlx = bill().headerValue(QStringLiteral("PJLX")).toInt();
        ComboBox_PJLX->setCurrentIndex(pjlx >= 0 && pjlx < ComboBox_PJLX->count() ? pjlx : 0);
    }
    showHeader();
}

void SalesBillForm::RecalcTotals()
{
    Muted m(*this);
    bill().recalcTotals();
    showHeader();
}

void SalesBillForm::writeHeaderFromWindow()
{
    // A box that still has the focus has not reported its text yet, for example when a hot key
    // saves the bill. The texts and terms are therefore collected here once more.
    business::TFormDocument::writeHeaderFromWindow();
    if (!bill().isOpen())
        return;
    db::Dataset &h = bill().header();
    // Choosing an invoice kind is just remembered as a setting; this is where it reaches the
    // header.
    if (h.value(0, "PJLX").toString() != QString::number(ComboBox_PJLX->currentIndex()))
        h.setValue(0, "PJLX", QString::number(ComboBox_PJLX->currentIndex()));
    headerEdited("PJHM", Edit_PJHM->text());
    headerEdited("BZ", Edit_BZ->text());
    headerEdited(isReturn() ? "FKQX" : "SKQX", Edit_SKQX->text());
}

// Puts a customer on the bill from a code or typed text: find, let the operator pick among
// several, ask about overdue amounts, then hand the customer to the service. Up to that last step
// the bill keeps its customer, so each early exit calls showHeader to put the old one back into
// the box.
void SalesBillForm::SQL_ZBDWBMSetText(const QString &text, bool typed)
{
    if (text.trimmed().isEmpty() || !bill().isOpen())
        return;
    // A card number belongs to the customer it was read for, so it goes before another one is
    // looked up. readMemberCard sets it again afterwards.
    bill().cardNumber.clear();
    std::vector<TicketCustomer> rows = bill().findCustomers(text, typed);
    if (rows.empty()) {
        // The ticket keeps its customer; the operator is told either way.
        BLL_2::ShowMsg(this, texts::noCustomer());
        showHeader();
        if (typed)
            Edit_DWBM->setFocus();
        return;
    }
    TicketCustomer chosen = rows.front();
    if (rows.size() > 1) {
        // The matches are loaded again as full rows for the picker. The statement gets one
        // placeholder per code, so three matches give ?,?,?.
        db::Dataset list(bill().connection(), QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
        QStringList marks;
        QVariantList codes;
        for (const TicketCustomer &c : rows)
            marks << QStringLiteral("?"), codes << c.pricing.code;
        list.load(QStringLiteral("select * from BM_WLDW where BM in (%1) order by BM").arg(marks.join(QLatin1Char(','))),
                  codes);
        const core::Outcome o = core::entryPoints().showPartnerMatches(list);
        // The picker answers through the dataset: one remaining row is the chosen customer, which
        // is then looked up among the matches for its pricing data.
        if (o == core::Outcome::Ok && list.rowCount() == 1) {
            for (const TicketCustomer &c : rows)
                if (c.pricing.code == list.value(0, "BM").toString())
                    chosen = c;
        } else if (typed) {
            Edit_DWBM->setFocus();
        }
    }
    // Asked on sales only, and for a DWLX below 4. Just a clear cancel stops here; a check that is
    // not available lets the customer through.
    if (!isReturn() && chosen.pricing.DWLX < 4
        && core::entryPoints().checkOverdueUnpaid(this, chosen.MC, chosen.pricing.code) == core::Outcome::Cancelled) {
        showHeader();
        return;
    }
    {
        Muted m(*this);
        bill().takeCustomer(chosen);
    }
    // The methods are listed again after the service has taken the customer, and showHeader then
    // selects the current one.
    fillMethods();
    showHeader();
}

void SalesBillForm::chooseCustomer()
{
    if (!bill().isOpen() || bill().isAudited())
        return;
    const core::Picked p = core::entryPoints().choosePartner(QStringLiteral("KH"));
    if (p.ok())
        SQL_ZBDWBMSetText(p.code, false);
}

// The row is one of the dataset, translated from the grid's row, which may differ. Without a
// current cell it is the first line, or -1 on a bill without lines.
int SalesBillForm::currentLine() const
{
    const QModelIndex i = DBGridEh1->currentIndex();
    return i.isValid() ? DBGridEh1->datasetRow(i.row()) : (m_bill->lines()->rowCount() > 0 ? 0 : -1);
}

// A row outside the lines is ignored, so callers may pass on a -1 unchecked. A field that is not
// shown, or none, selects the first column.
void SalesBillForm::setCurrentLine(int row, const QString &field)
{
    if (row < 0 || row >= bill().lines()->rowCount() || !DBGridEh1->model())
        return;
    const int col = std::max(DBGridEh1->columnOfField(field), 0);
    DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(row), col));
}

// Finds goods by the text and puts one item on the bill at the current line, as the mode asks.
// False means that nothing was added, which chooseGoods uses to decide about further lines.
bool SalesBillForm::AddGoods(const QString &text, GoodsMode mode)
{
    if (!bill().isOpen() || bill().isAudited())
        return false;
    if (needDepartment())
        return false;
    std::vector<SaleGoods> found = bill().findGoods(text, mode);
    if (found.empty()) {
        BLL_2::ShowMsg(this, bill().noGoodsText(text, mode));
        return false;
    }
    SaleGoods g = found.front();
    if (found.size() > 1) {
        // Several matches are loaded with the same query into a dataset for the list, from which
        // the picked goods come back as its first row.
        db::Dataset list(bill().connection(), QStringLiteral("BM_SP"), {QStringLiteral("BM")});
        LoadSaleGoods(bill().connection(), bill().goodsQuery(text, mode), list);
        const core::Outcome o =
            core::entryPoints().showGoodsMatches(list, bill().pricingContext().priceColumn);
        if (o == core::Outcome::Cancelled)
            return false;
        // Without the match list the first goods item is taken.
        if (o == core::Outcome::Ok && list.rowCount() >= 1)
            g = SaleGoodsFromRow(list, 0);
    }
    int row = -1;
    {
        Muted m(*this);
        row = bill().addGoods(g, mode, currentLine());
    }
    // After a scan the cursor stays on the goods column, ready for the next one. In the other
    // modes it goes to the quantity, which the operator is likely to type next.
    setCurrentLine(row, mode == GoodsMode::Barcode ? QStringLiteral("SPBM") : QStringLiteral("SL"));
    showGoodsText(g.MC);
    showHeader();
    return true;
}

void SalesBillForm::showGoodsText(const QString &name)
{
    LabelGoodsName->setText(name);
}

// Lets a payment method be chosen from the barcode box: a text of one or two characters that is
// the code of a method sets it. True tells the caller that the text is used up and is not a goods
// code.
bool SalesBillForm::barcodeTaken(const QString &text)
{
    if (text.size() > 2 || !bill().method(text))
        return false;
    {
        Muted m(*this);
        bill().setMethod(text);
    }
    showHeader();
    return true;
}

void SalesBillForm::chooseGoods()
{
    if (!bill().isOpen() || bill().isAudited())
        return;
    if (needDepartment())
        return;
    // The list works both ways: it carries the picker's arguments in and the chosen codes out.
    QStringList params;
    core::Outcome o = core::Outcome::NotAvailable;
    if (!isReturn() && core::entryPoints().chooseStockGoods.available()) {
        params = {bill().stockDept(), bill().pricingContext().priceColumn};
        o = core::entryPoints().chooseStockGoods(params);
    } else {
        params = {QString()};
        o = core::entryPoints().chooseGoods(params);
    }
    if (o != core::Outcome::Ok)
        return;
    bool first = true;
    for (const QString &code : params) {
        if (code.isEmpty())
            continue;
        // The first goods go to the current line; each further one gets a fresh line of its own,
        // made current before AddGoods looks for it.
        if (!first) {
            const int r = bill().lines()->appendRow();
            bill().lines()->setValue(r, "ID", bill().number());
            bill().lines()->setValue(r, "XH", r + 1);
            setCurrentLine(r);
        }
        // Stays true until one code has been added, so a first code that fails leaves its line
        // free for the next. AddGoods stands on the left and therefore runs for every code.
        first = !AddGoods(code, GoodsMode::Code) && first;
    }
}

// True means that the department is missing: the operator has been told and the focus is on the
// box, so the caller just returns.
bool SalesBillForm::needDepartment()
{
    if (!BLL_2::RequireText(this, bill().headerValue(QStringLiteral("BMBM")).toString(), QStringLiteral("部门")))
        return false;
    DBLookupComboboxEh_BMBM->setFocus();
    return true;
}

// The kind is the prefix of the tables to copy from: XSD reads its documents from XSD_ZB.
void SalesBillForm::copyFromDocument(const QString &kind)
{
    if (!bill().isOpen() || bill().isAudited() || needDepartment())
        return;
    const QString table = kind + QStringLiteral("_ZB");
    db::Dataset list(bill().connection(), table, {QStringLiteral("ID")});
    // The counter's picker is its smaller form.
    const core::Picked p = core::entryPoints().chooseReferenceDocument(
        this, counterMode() ? 2 : 0, list, kind == QLatin1String("XDD") ? QStringLiteral("销售订货单") : QStringLiteral("销售出库单"), table,
        bill().headerValue(QStringLiteral("DWBM")).toString(), bill().stockDept());
    if (!p.ok() || p.code.isEmpty())
        return;
    {
        Muted m(*this);
        // A return first takes the header of the ticket. If that fails, no lines are copied, so
        // the return does not end up with goods of a ticket it could not follow.
        if (isReturn() && !bill().takeTicketHeader(p.code)) {
            showHeader();
            ui::showWarning(this, texts::referenceCustomerGone());
            return;
        }
        bill().copyLinesFrom(kind, p.code, currentLine());
    }
    setCurrentLine(0);
    showHeader();
}

void SalesBillForm::splitPack()
{
    if (!bill().isOpen() || bill().isAudited())
        return;
    // The split is given the header dataset, so entries that are still only in the boxes go there
    // first.
    writeHeaderFromWindow();
    if (needDepartment())
        return;
    const int row = currentLine();
    const core::SaleLineSplit split =
        core::stockServices().splitPackForSale(this, *bill().lines(), row, bill().header());
    if (!split.split())
        return;
    // The service names the line the parts go to. It has to be made current before AddGoods, which
    // works on the current line.
    int line = -1;
    {
        Muted m(*this);
        line = bill().lineForSplit(split.packCode, row);
    }
    setCurrentLine(line);
    AddGoods(split.partCode, GoodsMode::Code);
}

void SalesBillForm::replenish()
{
    if (!core::salesServices().showReplenishment.available())
        return;
    // The number of the last replenishment bill is kept in the settings file, so the window can be
    // offered it next time. Without a settings file the window still opens and nothing is
    // remembered.
    ini::IniFile *ini = session().defaultIni;
    const QString section = def().iniSection, key = QStringLiteral("ID_BHD");
    const QString last = ini ? ini->readString(section, key) : QString();
    const QString number = core::salesServices().showReplenishment(this, QString(), last);
    if (!ini)
        return;
    try {
        ini->writeString(section, key, number);
    } catch (const std::runtime_error &) {
        // A read-only program folder forgets the bill, nothing else.
    }
}

// Reacts to what the operator types into the grid; changes made by code arrive here too and are
// stopped by the first check. A goods code leads to AddGoods, an amount or a mark to a
// recalculation of the line.
void SalesBillForm::lineValueChanged(int row, int col)
{
    if (!m_recalc || m_filling || !bill().isOpen())
        return;
    db::Dataset &l = *bill().lines();
    const QString name = l.columnName(col).toUpper();
    if (name == QLatin1String("SPBM")) {
        const QString text = l.value(row, col).toString();
        if (text.isEmpty())
            return;
        {
            // The typed text is copied out and the cell emptied before the search, so a code that
            // is not found does not stay on the line. The guard ends here because AddGoods takes
            // its own.
            Muted m(*this);
            l.setValue(row, col, QVariant());
        }
        setCurrentLine(row);
        AddGoods(text, GoodsMode::Cell);
        return;
    }
    static const QStringList recalc{QStringLiteral("SL"), QStringLiteral("PRICE"), QStringLiteral("ZK"),
                                    QStringLiteral("DJ"), QStringLiteral("JE"), QStringLiteral("JF"),
                                    QStringLiteral("ZP")};
    if (!recalc.contains(name) || (name == QLatin1String("ZP") && !isReturn()))
        return;
    Muted m(*this);
    // Goods not marked for discount keep their price: the line is run as a change of DJ, not of
    // ZK, so the typed percentage is not what the price is worked out from.
    if (name == QLatin1String("ZK") && l.value(row, "DZ").toString() != QLatin1String("T")) {
        BLL_2::ShowMsg(this, QStringLiteral("该商品不允许打折！"));
        bill().lineChanged(row, QStringLiteral("DJ"));
    } else {
        bill().lineChanged(row, name);
    }
    showHeader();
}

// Opens the window that spreads the amount over several methods, for a bill whose method is of
// that kind. It works directly on the bill's header and settlement rows, hence the guard around
// it.
void SalesBillForm::btAssignJEClick()
{
    if (!bill().isOpen() || bill().isAudited())
        return;
    const business::PayMethod *m = bill().currentMethod();
    if (!m || m->LX != business::KindSeveral)
        return;
    business::SplitContext ctx;
    ctx.defaultMethod = session().defaultIni ? session().defaultIni->readString(QStringLiteral("Public"), QStringLiteral("JSFS"))
                                           : QString();
    ctx.pointsPerCashUnit = session().options.PointsPerCashUnit;
    ctx.serverDate = session().login.ServerDate;
    ctx.operatorCode = session().login.OperatorCode;
    db::Connection &c = bill().connection();
    // The lookup keeps a reference to the connection, which is fine because the context is used by
    // the dialogs run within this function.
    ctx.findCoupon = [&c](const QString &number) { return business::FindCoupon(c, number); };
    {
        Muted mute(*this);
        if (isReturn()) {
            business::TFormAssignJE1 d(this, bill().header(), *bill().settlement(), bill().methods(),
                                       def().kind, ctx);
            ui::dialogs().runModal(d);
        } else {
            business::TFormAssignJE2 d(this, bill().header(), *bill().settlement(), bill().methods(), std::nullopt,
                                       {}, ctx);
            // Without a known member the dialog keeps its own default, so points are passed on for
            // members alone.
            if (const auto &cust = bill().customer(); cust && cust->isMember())
                d.setMember(true, cust->SYJF);
            ui::dialogs().runModal(d);
        }
    }
    showHeader();
    // The next step after the allocation is the audit, so the focus moves to its button if it can
    // be pressed.
    if (btOK->isEnabled())
        btOK->setFocus();
}

void SalesBillForm::wholeDiscount()
{
    QString text = bill().headerValue(QStringLiteral("ZDZK")).toString();
    if (!ui::dialogs().inputText(this, QStringLiteral("整单折扣"), QStringLiteral("请输入整单折扣："), false, text))
        return;
    bool ok = false;
    double v = text.trimmed().toDouble(&ok);
    // An empty text or one that is no number gives 100, the full price; 88.5 is taken as 88.5
    // percent.
    v = ok ? core::roundDigits(2, QStringLiteral("整单折扣"), v, true, false) : 100;
    {
        Muted m(*this);
        bill().setWholeDiscount(v);
    }
    showHeader();
}

void SalesBillForm::readMemberCard()
{
    const core::MemberCard card = core::entryPoints().inputMemberCard();
    if (!card.ok())
        return;
    SQL_ZBDWBMSetText(card.partnerCode, false);
    // Set after the customer is taken, because SQL_ZBDWBMSetText clears the card number at its
    // start.
    bill().cardNumber = card.cardNumber;
}

// True means that the key was dealt with here, false that this window has no use for it. Some
// actions exist for one kind of bill only and are sorted out after the switch.
bool SalesBillForm::kindHotKey(int action)
{
    auto focus = [](QWidget *w) {
        w->setFocus();
        return true;
    };
    switch (action) {
    case 102: return focus(DateTimePicker1);
    case 111: return focus(DBLookupComboboxEh_BMBM);
    case 121: return focus(Edit_DWBM);
    case 161: return focus(DBLookupComboboxEh_JBRBM);
    case 171: return focus(ComboBox_LX);
    case 191: return focus(ComboBox_PJLX);
    case 192: return focus(Edit_PJHM);
    case 301: return focus(Edit_TM);
    case 311: return focus(Edit_TJE);
    case 341: return focus(DBLookupComboboxEh_JSFS);
    case 352: return focus(Edit_BZ);
    case 361:
        // Without a current line the cursor goes to the first one; on a bill without lines the
        // call does nothing and the grid just gets the focus.
        setCurrentLine(std::max(currentLine(), 0));
        return focus(DBGridEh1);
    case 401:
        Edit_DWBM->setFocus();
        chooseCustomer();
        return true;
    case 402:
        setCurrentLine(std::max(currentLine(), 0));
        DBGridEh1->setFocus();
        chooseGoods();
        return true;
    case 408:
        readMemberCard();
        return true;
    case 409:
        // Without the price right the key does nothing, yet it still counts as handled.
        if (m_editPrices)
            wholeDiscount();
        return true;
    default:
        break;
    }
    if (isReturn()) {
        if (action == 181)
            return focus(Edit_SKQX);
        if (action == 322)
            return focus(Edit_XJS);
        return false;
    }
    if (action == 182)
        return focus(Edit_SKQX);
    if (action == 312)
        return focus(Edit_SK);
    if (action == 430) {
        // The sign-off works on the saved bill, so it starts only when saving succeeded.
        if (SaveBill(true))
            signOff();
        return true;
    }
    return false;
}

// Once EJS differs from XJS, money has been settled on the bill apart from its own cash amount:
// with an XJS of 60 and an EJS of 100 the reversal is refused with a message.
bool SalesBillForm::unauditRefused()
{
    return BLL_2::WarnIf(this,
                         bill().headerValue(QStringLiteral("EJS")).toDouble() != bill().headerValue(QStringLiteral("XJS")).toDouble(),
                         business::texts::laterSettlement());
}

// Asks everything an audit needs to know from the operator beforehand: the member card's password,
// then each line sold below cost. The answers are left in the service as cardVerified and
// belowCostAccepted; false stops the audit.
bool SalesBillForm::beforeAudit(bool audit)
{
    // Answers given for an earlier attempt must not count for this one, so both are reset first,
    // also when an audit is being undone.
    bill().cardVerified = false;
    bill().belowCostAccepted.clear();
    if (!audit)
        return true;
    const CardCheck card = bill().cardForAudit();
    if (!card.refusal.isEmpty()) {
        BLL_2::ShowMsg(this, card.refusal);
        return false;
    }
    // A card without a password passes without a question; cancelling the box ends the audit
    // quietly, a wrong entry with a message.
    if (!card.password.isEmpty()) {
        QString typed;
        if (!ui::dialogs().inputText(this, QStringLiteral("密码验证"), QStringLiteral("请输入会员卡密码："), true, typed))
            return false;
        if (!PasswordMatches(typed, card.password)) {
            BLL_2::ShowMsg(this, QStringLiteral("密码错!"));
            return false;
        }
    }
    bill().cardVerified = !card.card.isEmpty();
    if (isReturn())
        return true;
    // The below-cost question comes before the unit: no box waits inside it.
    // Only an operator who may sell below cost is asked, and only when asked for.
    const bool canLow = hasRight("CanLowPrice");
    if (!canLow || !session().options.WarnBelowCost)
        return true;
    db::Dataset &l = *bill().lines();
    const QString dept = bill().stockDept();
    for (int r = l.rowCount() - 1; r >= 0; --r) {
        // The cost is read from stock now and not from the line, whose CBJJ dates from its entry.
        // Goods without a stock row come out at 0.
        const double cost = bill()
                                .connection()
                                .scalar(QStringLiteral("select CBJJ from KC_KCDTB where BMBM=? and SPBM=?"),
                                        {dept, l.value(r, "SPBM").toString()})
                                .toDouble();
        if (CheckBelowCost(cost, l.value(r, "DJ").toDouble(), l.value(r, "ZP").toString() == QLatin1String("T"), canLow,
                           session().options.WarnBelowCost)
            != BelowCost::Ask)
            continue;
        // The line in question is made current so that the operator sees which one is meant.
        setCurrentLine(r);
        const QString question = counterMode() ? QStringLiteral("当前行商品的售价低于成本均价，您确信要落单吗？")
                                               : belowCostQuestion();
        // No is the default button, and one No stops the whole audit.
        if (BLL_2::ShowMsg(this, question, QStringLiteral("提示"), ui::Icon::Question, ui::Buttons::YesNo, ui::Button::No)
            != ui::Button::Yes)
            return false;
        // Noted by the line number XH and not by the row in the dataset, so the consent stays tied
        // to the line.
        bill().belowCostAccepted << l.value(r, "XH").toInt();
    }
    return true;
}

// Refreshes the window after either direction; the notice to the customer follows only for an
// audited sale to a member.
void SalesBillForm::afterAudit(bool audit)
{
    showHeader();
    if (!audit || isReturn())
        return;
    const auto &c = bill().customer();
    if (!c || !c->isMember())
        return;
    const QString msgXf =
        session().defaultIni ? session().defaultIni->readString(QStringLiteral("SMS"), QStringLiteral("msgXf")) : QString();
    // The setting chooses between the two ways of sending. 1, T and true in any case select the
    // first; a missing setting or any other text selects the second.
    if (msgXf == QLatin1String("1") || msgXf.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        || msgXf == QLatin1String("T"))
        core::entryPoints().sendWxConsumption(this, bill().header(), c->pricing.code);
    else
        core::entryPoints().sendSmsConsumption(this, c->pricing.code, bill().cardNumber,
                                               bill().headerValue(QStringLiteral("BCJF")).toDouble(),
                                               bill().headerValue(QStringLiteral("ZJE")).toDouble());
}

report::VariableFn SalesBillForm::printVariables(report::VariableFn general, int &rowsPerPage)
{
    if (isReturn())
        return general;
    // Adjusted in place before the variables are made, so the print layout and the variables count
    // the same number of rows per page.
    rowsPerPage = TicketRowsPerPage(rowsPerPage);
    auto own = std::make_shared<TicketPrintVariables>(*bill().lines(), bill().settlement(), rowsPerPage,
                                                      bill().cardNumber);
    // The ticket's own variables are asked first and can replace a general one of the same name.
    // The shared pointer keeps them alive for as long as the returned function, or a copy of it,
    // exists.
    return [own, general](const QString &name, int row) -> std::optional<QString> {
        if (std::optional<QString> v = own->value(name, row))
            return v;
        return general ? general(name, row) : std::nullopt;
    };
}

bool SalesBillForm::printBill()
{
    if (!business::TFormDocument::printBill())
        return false;
    // The bill is marked after a successful print, and just once. If saving the mark fails, the
    // operator is told, but the result is still true because the paper is out.
    if (!isReturn() && bill().headerValue(QStringLiteral("DY")).toString() != QLatin1String("T")) {
        try {
            markPrinted(bill().header());
        } catch (const db::DbError &e) {
            ui::showFailure(this, QStringLiteral("保存"), e.message());
        }
    }
    return true;
}

} // namespace sales

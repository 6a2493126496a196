/*
 * Builds the settlement report windows for receipts and payments and for partner balances. Most
 * sit on the shared report frame: the constructor sets up columns and filter boxes, and runReport
 * reads those boxes and hands the table to a function that fills it. JS103 is a plain widget with
 * its own paged list instead. Drill-down runs by double click: JS102 sets the filters of JS107 and
 * runs it, JS103 does the same with JS106, and JS106 and JS107 open the row's document. These
 * steps find their target by the codes registered at the end.
 */
#include "JS_ReportForms.h"

#include "core/BLL_1.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/DataPrinting.h"
#include "core/RightsCheck.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace settlement {

using business::ReportDef;
using business::TFormReport;

namespace {

// Stands for "no restriction". It is the item data of the "全部" entries and the value the filters
// are compared with, so both uses must keep the same text.
const QString kAll = QStringLiteral("%");

QString dayText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Turns the grid's current view row into a row of the dataset, since the two need not be the same
// number. Gives -1 when no cell is current, which callers must test before reading a value.
int currentRowOf(const ui::DataGrid *grid)
{
    return grid->currentIndex().isValid() ? grid->datasetRow(grid->currentIndex().row()) : -1;
}

ReportDef moneyDef(const char *code, const char *caption)
{
    ReportDef s;
    s.code = QString::fromLatin1(code);
    s.caption = QString::fromUtf8(caption);
    s.buttons = business::BtnStandard | business::BtnFormat;
    s.deptLabel = QStringLiteral("部门：");
    s.printFormat = true;
    return s;
}

// The row's document in its own window; rows of no document kind open nothing.
void openRowDocument(TFormReport &w)
{
    const int row = currentRowOf(w.grid());
    // The row number comes from the grid while the values come from the dataset, so it is checked
    // against the dataset's own row count too.
    if (row < 0 || row >= w.shown().rowCount())
        return;
    TFormDM &dm = DM();
    core::openDocument(dm.Login, dm.MainConnection, w.shown().value(row, QStringLiteral("LX")).toString(),
                       w.shown().value(row, QStringLiteral("ID")).toString(), &w);
}

// A 2-place amount, empty when 0.
QString footerAmount(double v)
{
    // The test is for exactly 0: 0 gives an empty footer and 1234.5 gives "1234.50", while a
    // remainder such as 0.004 is not 0 and shows as "0.00".
    return v == 0 ? QString() : QString::number(v, 'f', 2);
}

// A typed partner: its code equal to the text or its pinyin initials
// holding it, among the kinds the operator may see (left out before the
// matches are counted); among several the operator chooses. False when
// none matched (the message has been shown).
bool typedPartner(QWidget *window, db::Connection &c, const QString &text, QString &code, QString &name)
{
    // The brackets around the or-pair make the kind filter apply to both alternatives; without
    // them a match by code would escape it. The filter text follows the bracket directly, so it
    // has to bring its own leading "and". The two parameters stand in the order of the
    // placeholders: the plain text for BM, then the pattern for JP.
    const db::Dialect &d = c.dialect();
    db::Dataset rows(c, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    rows.load(QStringLiteral("select * from BM_WLDW where (BM=? or %1)%2 order by BM")
                  .arg(d.likeClause(QStringLiteral("JP")),
                       core::partnerKindFilter(QStringLiteral("DWLX"), DM().Login.LoginName, DM().Rights.OtherRights)),
              {text, db::Dialect::containsPattern(text)});
    if (rows.rowCount() == 0) {
        BLL_2::ShowMsg(window, QStringLiteral("无符合条件的往来单位！"));
        return false;
    }
    // A choice leaves the chosen row alone; a cancelled one the first.
    if (rows.rowCount() > 1)
        core::entryPoints().showPartnerMatches(rows);
    // Row 0 is the answer in every case that gets here: the single match, the chosen row, or the
    // first one after a cancelled choice.
    code = rows.value(0, QStringLiteral("BM")).toString();
    name = rows.value(0, QStringLiteral("MC")).toString();
    return true;
}

} // namespace

// ---- Staff boxes ----

void StaffBoxes::build(TFormReport &w, QHBoxLayout *row)
{
    // Creates the three boxes and appends them to the row in this order, so widgets meant to stand
    // before them are inserted by index or added earlier.
    for (auto [box, caption, name] : {std::tuple{&JBR, "经办人：", "DBLookupComboBox_JBR"}, std::tuple{&ZDR, "制单人：", "DBLookupComboBox_ZDR"},
                                      std::tuple{&SHR, "审核人：", "DBLookupComboBox_SHR"}}) {
        *box = new QComboBox(&w);
        (*box)->setObjectName(QString::fromLatin1(name));
        row->addWidget(new QLabel(QString::fromUtf8(caption), &w));
        row->addWidget(*box);
    }
    // Fills the boxes once for all departments, then again at each change of department. The
    // connected lambda keeps the address of this StaffBoxes, so the object must stay in place as
    // long as the window can send the signal.
    reload(kAll);
    QObject::connect(w.DBLookupComboboxEh_BM, &QComboBox::currentIndexChanged, &w,
                     [this, &w] { reload(w.DBLookupComboboxEh_BM->currentData().toString()); });
}

// Refills all three boxes from one staff list. Clearing and adding "全部" first makes it the current
// entry again, so an earlier choice of person is lost; whoever sets both department and staff must
// set the department first.
void StaffBoxes::reload(const QString &dept)
{
    db::Dataset list(DM().MainConnection, QStringLiteral("BM_YG"), {QStringLiteral("BM")});
    DM().OpenStaffList(list, dept.isEmpty() ? kAll : dept, QString());
    for (QComboBox *box : {JBR, ZDR, SHR}) {
        box->clear();
        box->addItem(QStringLiteral("全部"), kAll);
        for (int r = 0; r < list.rowCount(); ++r)
            box->addItem(list.value(r, QStringLiteral("MC")).toString(), list.value(r, QStringLiteral("BM")));
    }
}

// Reads the boxes into a filter. "全部" is recognised by its data and not by its caption, and each
// of the three values becomes "%" for it.
StaffFilter StaffBoxes::filter() const
{
    StaffFilter f;
    f.handlerCode = JBR->currentData().toString();
    // The maker and the auditor are stored by name.
    f.makerName = ZDR->currentData().toString() == kAll ? kAll : ZDR->currentText();
    f.auditorName = SHR->currentData().toString() == kAll ? kAll : SHR->currentText();
    return f;
}

// The reverse of filter(): the handler is found by code, the maker and the auditor by their shown
// name. A "%" value, or a person not in the present list, leaves the box as it stands, so the
// lists must already be those of the wanted department.
void StaffBoxes::take(const StaffFilter &f)
{
    if (f.handlerCode != kAll) {
        const int i = JBR->findData(f.handlerCode);
        if (i >= 0)
            JBR->setCurrentIndex(i);
    }
    for (auto [box, name] : {std::pair{ZDR, f.makerName}, {SHR, f.auditorName}})
        if (name != kAll) {
            const int i = box->findText(name);
            if (i >= 0)
                box->setCurrentIndex(i);
        }
}

// ---- JS101 ----

TFormJS101::TFormJS101(QWidget *parent) : TFormReport(moneyDef("JS101", "收款付款情况汇总表"), parent)
{
    addGrouping(moneyGroupings());
    ComboBox1->setCurrentText(QStringLiteral("日期"));
    setFields(moneySummaryFields(QStringLiteral("日期")), QStringLiteral("BM"));
    // Connected after the default grouping is set, so the handler does not run on a half-built
    // window; the direct call below then does its work once.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFormJS101::ComboBox1Change);
    ComboBox1Change();
}

void TFormJS101::ComboBox1Change()
{
    // The MC column holds whatever the report is grouped by, so its heading follows the box. The
    // old result is cleared because its rows belong to the former grouping and would stand under
    // the wrong heading.
    relabel(QStringLiteral("MC"), ComboBox1->currentText(), true);
    clearResult();
    if (ComboBox1->currentText() == QStringLiteral("年月") && ComboBox_sd) {
        ComboBox_sd->setCurrentText(QStringLiteral("上旬"));
        ComboBox_sdChange();
    }
}

bool TFormJS101::runReport()
{
    // Without a grouping there is nothing to sum by, so the run is refused with a message before
    // any query is made.
    if (ComboBox1->currentText().isEmpty())
        return refuseRun(QStringLiteral("请选择汇总方式！"));
    moneySummary(connection(), table(), scope(), ComboBox1->currentText());
    return true;
}

QString TFormJS101::outputTitle() const
{
    // For grouping by date this gives "收款付款情况汇总表-日期", so outputs of different groupings can be
    // told apart.
    return def().caption + QLatin1Char('-') + ComboBox1->currentText();
}

QString TFormJS101::pageHeader() const
{
    return QStringLiteral("日期范围:") + fromText() + QStringLiteral("至") + toText();
}

QString TFormJS101::frReport1GetValue(const QString &name) const
{
    // Supplies the grouping's name to print formats; names not handled here go on to the base
    // class, which the other overrides of this method do as well.
    if (name == QStringLiteral("名称"))
        return ComboBox1->currentText();
    return TFormReport::frReport1GetValue(name);
}

// ---- JS102 ----

TFormJS102::TFormJS102(QWidget *parent) : TFormReport(moneyDef("JS102", "收款付款情况明细表"), parent)
{
    staff.build(*this, secondRow());
    setFields(moneyDetailFields(), QStringLiteral("BM"));
    DBGridEh1->setToolTip(QStringLiteral("双击 －收款付款情况分析"));
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFormJS102::DBGridEh1DblClick);
}

bool TFormJS102::runReport()
{
    moneyDetail(connection(), table(), scope(), staff.filter());
    return true;
}

QString TFormJS102::pageHeader() const
{
    return QStringLiteral("日期范围:") + fromText() + QStringLiteral("至") + toText();
}

// Opens the analysis for the payment method of the current row, carrying over department, staff
// and dates. The method code comes from BM, which is empty on the total row.
void TFormJS102::DBGridEh1DblClick()
{
    const int row = currentRowOf(DBGridEh1);
    if (row < 0 || row >= shown().rowCount())
        return;
    const QString method = shown().value(row, QStringLiteral("BM")).toString();
    if (method.isEmpty())
        return; // the total row
    // The cast gives null when no window was opened or it is of another class; nothing is set in
    // that case.
    auto *analysis = qobject_cast<TFormJS107 *>(core::openWindow(QStringLiteral("JS107")).window);
    if (!analysis)
        return;
    // Lets events already queued, such as those of a window just opened, run before the filters
    // are set. The run must come last, since it reads the boxes takeOver has filled.
    QApplication::processEvents();
    analysis->takeOver(chosenDept(), staff.filter(), DateTimePicker1->date(), DateTimePicker2->date(), method);
    analysis->tbHZClick();
}

// ---- JS107 ----

TFormJS107::TFormJS107(QWidget *parent)
    : TFormReport(
          [] {
              // The definition is built in a lambda because the base class needs it finished
              // before any member of this window exists.
              ReportDef s = moneyDef("JS107", "收款付款情况分析表");
              s.landscape = true;
              s.titleAlign = 1;
              s.paper = 8;
              return s;
          }(),
          parent)
{
    ComboBox_DJLX = new QComboBox(this);
    ComboBox_DJLX->setObjectName(QStringLiteral("ComboBox_DJLX"));
    ComboBox_DJLX->addItems(documentTypes());
    DBLookupComboBox_JSFS = new QComboBox(this);
    DBLookupComboBox_JSFS->setObjectName(QStringLiteral("DBLookupComboBox_JSFS"));
    // "全部" sorts first by its code "%".
    DBLookupComboBox_JSFS->addItem(QStringLiteral("全部"), kAll);
    // Lists the methods whose QY_FLAG is "T" and whose LX is below 9, with the code as item data.
    // A method outside this list cannot be selected by takeOver either.
    db::Rows methods =
        connection().query(QStringLiteral("select BM,MC from BM_JSFS where QY_FLAG=? and LX<9 order by BM"), {QStringLiteral("T")});
    while (methods.next())
        DBLookupComboBox_JSFS->addItem(methods.value(1).toString(), methods.value(0));
    // The indexes 0 to 3 put these widgets in front of whatever the row already holds; the staff
    // boxes are appended after them.
    secondRow()->insertWidget(0, new QLabel(QStringLiteral("单据类型："), this));
    secondRow()->insertWidget(1, ComboBox_DJLX);
    secondRow()->insertWidget(2, new QLabel(QStringLiteral("结算方式："), this));
    secondRow()->insertWidget(3, DBLookupComboBox_JSFS);
    staff.build(*this, secondRow());
    setFields(moneyAnalysisFields(), QStringLiteral("ID"));
    DBGridEh1->setToolTip(QStringLiteral("双击－打开单据"));
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFormJS107::DBGridEh1DblClick);
}

// Sets the filters for a drill-down without running the report. The order matters: choosing
// another department, say "02", sends the box's change signal at once, which reloads the staff
// lists and sets them back to "全部". Staff taken over before that would be lost. Values not found
// in a box leave it unchanged.
void TFormJS107::takeOver(const QString &dept, const StaffFilter &f, const QDate &from, const QDate &to, const QString &method)
{
    if (dept != kAll) {
        const int i = DBLookupComboboxEh_BM->findData(dept);
        if (i >= 0)
            DBLookupComboboxEh_BM->setCurrentIndex(i); // reloads the staff lists
    }
    staff.take(f);
    DateTimePicker1->setDate(from);
    DateTimePicker2->setDate(to);
    const int i = DBLookupComboBox_JSFS->findData(method);
    if (i >= 0)
        DBLookupComboBox_JSFS->setCurrentIndex(i);
}

bool TFormJS107::runReport()
{
    // The document type is passed as its shown text, the payment method as its code, or "%" for
    // all.
    moneyAnalysis(connection(), table(), scope(), ComboBox_DJLX->currentText(), DBLookupComboBox_JSFS->currentData().toString(),
                  staff.filter());
    return true;
}

void TFormJS107::DBGridEh1DblClick()
{
    openRowDocument(*this);
}

QString TFormJS107::frReport1GetValue(const QString &name) const
{
    if (name == QStringLiteral("起始日期"))
        return dayText(fromDate());
    if (name == QStringLiteral("截止日期"))
        return dayText(toDate());
    // Print formats get the text the operator sees in the box, so an open filter prints as "全部"
    // and not as "%".
    for (auto [caption, box] : {std::pair{"单据类型", ComboBox_DJLX}, {"结算方式", DBLookupComboBox_JSFS}, {"经办人", staff.JBR},
                                {"制单人", staff.ZDR}, {"审核人", staff.SHR}})
        if (name == QString::fromUtf8(caption))
            return box->currentText();
    return TFormReport::frReport1GetValue(name);
}

// ---- JS106 ----

TFormJS106::TFormJS106(QWidget *parent)
    : TFormReport(
          [] {
              ReportDef s = moneyDef("JS106", "应收应付账款分析表");
              s.department = false;
              s.landscape = true;
              s.titleAlign = 1;
              s.paper = 8;
              return s;
          }(),
          parent)
{
    secondRow()->insertWidget(0, new QLabel(QStringLiteral("往来单位："), this));
    Edit_WLDW = new QLineEdit(this);
    Edit_WLDW->setObjectName(QStringLiteral("Edit_WLDW"));
    secondRow()->insertWidget(1, Edit_WLDW);
    btWLDW = new QToolButton(this);
    btWLDW->setObjectName(QStringLiteral("btWLDW"));
    btWLDW->setText(QStringLiteral("..."));
    secondRow()->insertWidget(2, btWLDW);
    stWLDW = new QLabel(this);
    stWLDW->setObjectName(QStringLiteral("stWLDW"));
    secondRow()->insertWidget(3, stWLDW);
    // textEdited is sent for typing, not for setText. So typing drops the name that belonged to
    // the old code, while code that sets the box and the label together keeps both. This upholds
    // the rule of this window: a name in the label means the code in the box has been looked up or
    // chosen.
    connect(Edit_WLDW, &QLineEdit::textEdited, stWLDW, &QLabel::clear);
    connect(Edit_WLDW, &QLineEdit::editingFinished, this, &TFormJS106::Edit_WLDWExit);
    connect(btWLDW, &QToolButton::clicked, this, &TFormJS106::btWLDWClick);
    setFields(statementFields(), QStringLiteral("ID"));
    DBGridEh1->setToolTip(QStringLiteral("双击－打开单据"));
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFormJS106::DBGridEh1DblClick);
}

// Entry for the drill-down from JS103: sets the period to this month, fills in the partner and
// runs. With the name filled, beforeRun lets the run through without a lookup, so code and name
// must be set before tbHZClick.
void TFormJS106::showPartner(const QString &code, const QString &name)
{
    ComboBox_sd->setCurrentText(QStringLiteral("本月"));
    ComboBox_sdChange();
    Edit_WLDW->setText(code);
    stWLDW->setText(name);
    tbHZClick();
}

// Looks up what was typed and replaces it by the partner's code. If the initials "zs" match one
// partner with code "0012", the box changes to "0012" and the label shows the name. An empty box
// or a filled label needs no lookup; without a match both are emptied, so no unresolved text stays
// behind.
void TFormJS106::Edit_WLDWExit()
{
    const QString text = Edit_WLDW->text().trimmed();
    if (text.isEmpty() || !stWLDW->text().isEmpty())
        return;
    QString code, name;
    if (!typedPartner(this, connection(), text, code, name)) {
        Edit_WLDW->clear();
        stWLDW->clear();
        return;
    }
    Edit_WLDW->setText(code);
    stWLDW->setText(name);
}

void TFormJS106::btWLDWClick()
{
    // A cancelled choice leaves the present partner as it is; a made one sets code and name
    // together.
    const core::Picked p = core::entryPoints().choosePartner(QStringLiteral("GHS"));
    if (!p.ok())
        return;
    Edit_WLDW->setText(p.code);
    stWLDW->setText(p.name);
}

void TFormJS106::DBGridEh1DblClick()
{
    openRowDocument(*this);
}

bool TFormJS106::beforeRun()
{
    // A code typed and not yet looked up (汇总 by its key leaves the box
    // focused) is looked up first; one that matches nothing stops the run.
    if (Edit_WLDW->text().trimmed().isEmpty() || !stWLDW->text().isEmpty())
        return true;
    Edit_WLDWExit();
    // A failed lookup has emptied the box as well, so the label tells the outcome. A box that was
    // empty from the start has already passed above and runs without a partner code.
    return !stWLDW->text().isEmpty();
}

bool TFormJS106::runReport()
{
    StatementChoice choice;
    // The code counts only when the label confirms it; otherwise the partner is passed as empty
    // and statement() decides whether to refuse.
    choice.partner = stWLDW->text().isEmpty() ? QString() : Edit_WLDW->text().trimmed();
    choice.loginName = DM().Login.LoginName;
    choice.otherRights = DM().Rights.OtherRights;
    QString refusal;
    // Reset before the run, so that a refused one does not leave the former partner's balance for
    // printing.
    m_net = 0;
    if (!statement(connection(), table(), scope(), choice, refusal, &m_net))
        return refuseRun(refusal);
    return true;
}

QString TFormJS106::frReport1GetValue(const QString &name) const
{
    if (name == QStringLiteral("起始日期"))
        return dayText(fromDate());
    if (name == QStringLiteral("截止日期"))
        return dayText(toDate());
    if (name == QStringLiteral("往来单位"))
        return stWLDW->text();
    // Here a zero balance prints as "0.00", and the value is that of the last run.
    if (name == QStringLiteral("往来余额"))
        return QString::number(m_net, 'f', 2);
    return TFormReport::frReport1GetValue(name);
}

// ---- JS301-JS304 ----

namespace {

// Both arrays are indexed by the same kind, 0 to 3, in the order of the four buttons of JS103:
// kind 2 is "JS303" with "预收账款分析". The index is not checked, so a new kind needs an entry in each
// array.
const char *const kOpenItemCodes[] = {"JS301", "JS302", "JS303", "JS304"};
const char *const kOpenItemCaptions[] = {"应收账款分析", "应付账款分析", "预收账款分析", "预付账款分析"};

// The open items of one partner on the report frame, inside the modal window.
class OpenItemsReport : public TFormReport {
public:
    OpenItemsReport(int kind, QString partner, const QString &caption, QWidget *parent)
        : TFormReport(
              [&] {
                  ReportDef s;
                  s.code = QString::fromLatin1(kOpenItemCodes[kind]);
                  s.caption = caption;
                  s.buttons = business::BtnExport | business::BtnPrint | business::BtnExit;
                  s.noDates = true;
                  s.dates = false;
                  s.department = false;
                  return s;
              }(),
              parent),
          m_kind(kind), m_partner(std::move(partner))
    {
        // The report is a child of the dialog, which owns it. Closing the frame must not delete it
        // while the dialog still holds its pointer.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setFields(openItemFields(kind), QStringLiteral("ID"));
    }

protected:
    bool runReport() override
    {
        // Partner and kind are fixed at construction; from the scope only the business date is
        // taken, as this report has neither date nor department choices.
        settlement::openItems(connection(), table(), m_kind, m_partner, scope().businessDate);
        return true;
    }

private:
    int m_kind;
    QString m_partner;
};

} // namespace

TFormOpenItems::TFormOpenItems(int kind, const QString &partner, const QString &partnerName, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm") + QString::fromLatin1(kOpenItemCodes[kind]));
    const QString caption = QString::fromUtf8(kOpenItemCaptions[kind]) + QLatin1Char('-') + partnerName;
    setWindowTitle(caption);
    auto *lay = new QVBoxLayout(this);
    report = new OpenItemsReport(kind, partner, caption, this);
    lay->addWidget(report);
    // The report is only a child widget, so its exit button has to end the dialog itself, which
    // also ends the modal run.
    connect(report->tbExit, &QToolButton::clicked, this, &QDialog::reject);
    resize(900, 500);
    // Runs the report at once, after the frame is in place, so the dialog opens with its rows.
    report->tbHZClick();
}

TFormOpenItems::~TFormOpenItems() = default;

// ---- JS103 ----

TFormJS103::TFormJS103(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFormJS103"));
    setWindowTitle(QStringLiteral("应收应付账款明细表"));
    setAttribute(Qt::WA_DeleteOnClose);
    TFormDM &dm = DM();
    // Created before any control is connected, because load() fills this dataset and the grid
    // reads it for the window's whole life.
    m_list = std::make_unique<db::Dataset>(dm.MainConnection, QStringLiteral("BM_WLDW"), QStringList{QStringLiteral("BM")});
    auto *outer = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    outer->addLayout(tools);
    auto tool = [&](const char *name, const char *caption) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(caption));
        tools->addWidget(b);
        return b;
    };
    connect(tool("tbDC", "导出[&O]"), &QToolButton::clicked, this, &TFormJS103::tbDCClick);
    connect(tool("tbPrint", "打印[&P]"), &QToolButton::clicked, this, &TFormJS103::tbPrintClick);
    connect(tool("tbPrintFormat", "格式[&G]"), &QToolButton::clicked, this,
            [this] { DM().EditPrintFormats(this, QStringLiteral("BB"), QStringLiteral("JS103")); });
    connect(tool("tbExit", "退出[&E]"), &QToolButton::clicked, this, &QWidget::close);
    tools->addStretch();

    auto *choices = new QHBoxLayout;
    outer->addLayout(choices);
    // Builds one group of radio buttons and collects them in order; the position in the vector
    // later becomes the value of the choice. The group box as common parent makes the buttons
    // exclude each other.
    auto radios = [&](const char *title, std::initializer_list<std::pair<const char *, const char *>> items,
                      std::vector<QRadioButton *> &into) {
        auto *g = new QGroupBox(QString::fromUtf8(title), this);
        auto *l = new QHBoxLayout(g);
        for (const auto &[name, caption] : items) {
            auto *rb = new QRadioButton(QString::fromUtf8(caption), g);
            rb->setObjectName(QString::fromLatin1(name));
            l->addWidget(rb);
            into.push_back(rb);
            // A change of choice toggles two buttons, one off and one on. Reacting only to the one
            // turned on loads the list once.
            connect(rb, &QRadioButton::toggled, this, [this](bool on) {
                if (on)
                    load(1, false);
            });
        }
        choices->addWidget(g);
    };
    // In the order of BalanceListChoice::partnerKind.
    radios("单位类型", {{"RB10", "全部"}, {"RB11", "供货商"}, {"RB12", "经销商"}, {"RB14", "普通客户"}, {"RB13", "VIP会员"}}, kinds);
    // Here too the position is the value choice() reports: 0 for "全部", 1 for "我欠对方", 2 for "对方欠我",
    // 3 for "互不欠款".
    radios("欠款类型", {{"RB20", "全部"}, {"RB21", "我欠对方"}, {"RB22", "对方欠我"}, {"RB23", "互不欠款"}}, directions);
    choices->addStretch();

    auto *filter = new QHBoxLayout;
    outer->addLayout(filter);
    filter->addWidget(new QLabel(QStringLiteral("过滤："), this));
    ComboBox_FilterItems = new QComboBox(this);
    ComboBox_FilterItems->setObjectName(QStringLiteral("ComboBox_FilterItems"));
    BLL_1::FillPartnerSearchFields(ComboBox_FilterItems, 0);
    filter->addWidget(ComboBox_FilterItems);
    Edit_FilterContent = new QLineEdit(this);
    Edit_FilterContent->setObjectName(QStringLiteral("Edit_FilterContent"));
    filter->addWidget(Edit_FilterContent);
    filter->addWidget(new QLabel(QStringLiteral("每页显示行数："), this));
    Edit_PageSize = new QLineEdit(this);
    Edit_PageSize->setObjectName(QStringLiteral("Edit_PageSize"));
    Edit_PageSize->setToolTip(QStringLiteral("值为[0]时不分页"));
    Edit_PageSize->setMaximumWidth(60);
    filter->addWidget(Edit_PageSize);
    for (auto [button, name, caption] : {std::tuple{&spFirst, "spFirst", "首页"}, {&spPrior, "spPrior", "上页"}, {&spNext, "spNext", "下页"},
                                         {&spLast, "spLast", "尾页"}}) {
        *button = new QPushButton(QString::fromUtf8(caption), this);
        (*button)->setObjectName(QString::fromLatin1(name));
        filter->addWidget(*button);
    }
    lbPageTotal = new QLabel(this);
    lbPageTotal->setObjectName(QStringLiteral("lbPageTotal"));
    filter->addWidget(lbPageTotal);
    filter->addStretch();
    // Another search field empties the search text, and that change reloads the list through the
    // next connection. If the text was already empty nothing is sent and no load is needed, as the
    // condition has no text to search for.
    connect(ComboBox_FilterItems, &QComboBox::currentIndexChanged, Edit_FilterContent, &QLineEdit::clear);
    connect(Edit_FilterContent, &QLineEdit::textChanged, this, [this] { load(1, false); });
    connect(Edit_PageSize, &QLineEdit::editingFinished, this, [this] {
        // The box shows the size actually in force after parsing, whatever was typed. Page numbers
        // of the old size mean nothing under the new one, so the list starts again at page 1.
        m_pageSize = pageSizeOf(Edit_PageSize->text());
        Edit_PageSize->setText(QString::number(m_pageSize));
        load(1, true);
    });
    connect(spFirst, &QPushButton::clicked, this, [this] { load(1, true); });
    // The page asked for may lie outside the list, such as 0 from page 1; load() brings it back
    // into range.
    connect(spPrior, &QPushButton::clicked, this, [this] { load(m_page - 1, true); });
    connect(spNext, &QPushButton::clicked, this, [this] { load(m_page + 1, true); });
    connect(spLast, &QPushButton::clicked, this, [this] { load(m_pageCount, true); });

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setToolTip(QStringLiteral("双击 － 应收应付账款分析"));
    outer->addWidget(DBGridEh1, 1);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFormJS103::DBGridEh1DblClick);

    auto *drill = new QHBoxLayout;
    outer->addLayout(drill);
    int kind = 0;
    for (auto [button, name, caption] : {std::tuple{&BitBtn1, "BitBtn1", "(&1)应收账款分析"}, {&BitBtn2, "BitBtn2", "(&2)应付账款分析"},
                                         {&BitBtn3, "BitBtn3", "(&3)预收账款分析"}, {&BitBtn4, "BitBtn4", "(&4)预付账款分析"}}) {
        *button = new QPushButton(QString::fromUtf8(caption), this);
        (*button)->setObjectName(QString::fromLatin1(name));
        drill->addWidget(*button);
        // kind is captured by value, so each button keeps its own number from 0 to 3 although the
        // counter goes on.
        connect(*button, &QPushButton::clicked, this, [this, kind] { openItems(kind); });
        ++kind;
    }
    drill->addStretch();

    // Must be known before the first load below. A negative entry becomes 0, and so does a missing
    // settings file; 0 means no paging.
    m_pageSize = std::max(0, dm.DefaultIni ? dm.DefaultIni->readInteger(QStringLiteral("FormJS103"), QStringLiteral("PageSize"), 0) : 0);
    Edit_PageSize->setText(QString::number(m_pageSize));
    // Rights: suppliers without SEE_GHS, dealers and members without HY_SEE.
    const bool admin = core::isAdminLogin(dm.Login.LoginName);
    // An administrator has both rights without the list being asked.
    const bool suppliers = admin || core::rightListHas(dm.Rights.OtherRights, QStringLiteral("SEE_GHS"));
    const bool members = admin || core::rightListHas(dm.Rights.OtherRights, QStringLiteral("HY_SEE"));
    // The indexes follow the order of creation, not the object names: kinds[3] is RB14, ordinary
    // customers, and kinds[4] is RB13, VIP members.
    kinds[1]->setEnabled(suppliers);
    kinds[2]->setEnabled(members);
    kinds[4]->setEnabled(members);
    {
        // The signal is blocked so that this button does not load the list while no partner kind
        // is chosen. Checking the kind right after does the first load, with both choices in
        // place. It picks suppliers if allowed, else members, else ordinary customers, so the
        // first kind shown is one that is enabled.
        const QSignalBlocker b(directions[0]);
        directions[0]->setChecked(true);
    }
    (suppliers ? kinds[1] : members ? kinds[4] : kinds[3])->setChecked(true);
}

TFormJS103::~TFormJS103() = default;

// Gathers the state of all filter controls into one value, the button's position in its vector
// giving the number.
BalanceListChoice TFormJS103::choice() const
{
    BalanceListChoice c;
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i]->isChecked())
            c.partnerKind = int(i);
    for (std::size_t i = 0; i < directions.size(); ++i)
        if (directions[i]->isChecked())
            c.direction = int(i);
    c.searchField = ComboBox_FilterItems->currentText();
    c.searchText = Edit_FilterContent->text();
    c.loginName = DM().Login.LoginName;
    c.otherRights = DM().Rights.OtherRights;
    return c;
}

// Reads one page and the footers for the present filters and shows them. Every filter and pager
// control ends up here. A call made before the grid exists does nothing.
void TFormJS103::load(int page, bool /*allRows*/)
{
    // The footers sum every partner of the condition, whatever moved the page.
    if (!DBGridEh1)
        return;
    const BalanceListChoice ch = choice();
    db::Connection &c = DM().MainConnection;
    const SqlCondition w = balanceListCondition(c.dialect(), ch);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BalanceFooters footers;
    try {
        // Page and sums are read in one snapshot, so changes by other users between the two
        // queries cannot make the footers disagree with the rows.
        db::readInSnapshot(c, [&] {
            BLL_1::OpenPage(c, *m_list, QStringLiteral("BM_WLDW"), QStringLiteral("BM"), m_records, m_pageCount, std::max(page, 1),
                            m_pageSize, {w.text, w.params},
                            QStringLiteral("BM,MC,DZ,DH,SJ,YUSYE,YUFYE,YINSYE,YINFYE,WLYE,null as HJYE,XYTS,XYJE"));
            footers = balanceFooters(c, ch);
        });
    } catch (const db::DbError &e) {
        // The cursor is restored before the message, so the operator does not answer it under a
        // wait cursor; m_page keeps its former value.
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsgReason(this, QStringLiteral("读取失败！"), e.message());
        return;
    }
    // With 5 pages a request for 6 becomes 5 and one for 0 becomes 1. An empty list or a page size
    // of 0 counts as page 1.
    m_page = m_pageSize == 0 ? 1 : std::max(1, std::min(page, std::max(m_pageCount, 1)));
    // HJYE comes from the query as null and is filled here with text made from WLYE and the chosen
    // direction.
    for (int r = 0; r < m_list->rowCount(); ++r)
        m_list->setValue(r, QStringLiteral("HJYE"), netBalanceText(m_list->value(r, QStringLiteral("WLYE")), ch.direction));
    // The columns are set up on the first successful load only. Later loads refill the same
    // dataset object, to which the grid stays bound.
    if (DBGridEh1->columnCountShown() == 0) {
        std::vector<ui::DataGridColumn> cols;
        for (const auto &[field, title, decimals] :
             {std::tuple{"BM", "编码", -1}, {"MC", "名称", -1}, {"DZ", "地址", -1}, {"DH", "电话", -1}, {"SJ", "手机", -1},
              {"YUSYE", "往来余额|预收账款", 2}, {"YUFYE", "往来余额|预付账款", 2}, {"YINSYE", "往来余额|应收账款", 2},
              {"YINFYE", "往来余额|应付账款", 2}, {"HJYE", "往来余额|合计", -1}, {"XYTS", "信用天数", -1},
              {"XYJE", "信用金额", 2}, {"WLYE", "", 2}}) {
            ui::DataGridColumn gc;
            gc.column.field = QString::fromLatin1(field);
            gc.column.title = QString::fromUtf8(title);
            gc.column.readOnly = true;
            gc.decimals = decimals;
            gc.visible = QLatin1String(field) != QLatin1String("WLYE");
            // Footers go to the name, the four partial balances and the total. XYJE also has 2
            // decimals but does not begin with "Y", so it gets none; the same holds for WLYE,
            // which is kept hidden as the source of HJYE.
            if (QLatin1String(field) == QLatin1String("MC") || (decimals == 2 && QLatin1String(field).startsWith(QLatin1String("Y"))) ||
                QLatin1String(field) == QLatin1String("HJYE"))
                gc.footer = ui::FooterKind::Text;
            cols.push_back(gc);
        }
        DBGridEh1->setDataset(*m_list, cols);
        // Code and name stay in view while the other columns scroll.
        DBGridEh1->setFrozenColumns(2);
        DBGridEh1->setColumnShown(DBGridEh1->columnOfField(QStringLiteral("WLYE")), false);
    }
    setFooters(footers);
    BLL_1::ShowPager(spFirst, spPrior, spNext, spLast, m_records, m_pageCount, m_page, m_pageSize, lbPageTotal);
    QApplication::restoreOverrideCursor();
}

void TFormJS103::setFooters(const BalanceFooters &f)
{
    DBGridEh1->setFooterText(QStringLiteral("MC"), QStringLiteral("合 计"));
    for (const auto &[field, v] : {std::pair{"YUSYE", f.yusye}, {"YUFYE", f.yufye}, {"YINSYE", f.yinsye}, {"YINFYE", f.yinfye},
                                   {"HJYE", f.hjye}})
        DBGridEh1->setFooterText(QString::fromLatin1(field), footerAmount(v));
}

// Shows the open items of the current partner, kind being the number of the button. The dialog
// lives on the stack, so it is gone when runModal returns and nothing may keep a pointer to it.
void TFormJS103::openItems(int kind)
{
    const int row = currentRowOf(DBGridEh1);
    if (row < 0 || row >= m_list->rowCount())
        return;
    const QString code = m_list->value(row, QStringLiteral("BM")).toString();
    if (code.isEmpty())
        return;
    TFormOpenItems window(kind, code, m_list->value(row, QStringLiteral("MC")).toString(), this);
    ui::dialogs().runModal(window);
}

void TFormJS103::DBGridEh1DblClick()
{
    const int row = currentRowOf(DBGridEh1);
    if (row < 0 || row >= m_list->rowCount())
        return;
    const QString code = m_list->value(row, QStringLiteral("BM")).toString();
    if (code.isEmpty())
        return;
    // The statement window is fetched by its registered code; showPartner then sets the filters
    // and runs it.
    auto *statementWindow = qobject_cast<TFormJS106 *>(core::openWindow(QStringLiteral("JS106")).window);
    if (!statementWindow)
        return;
    statementWindow->showPartner(code, m_list->value(row, QStringLiteral("MC")).toString());
}

void TFormJS103::tbDCClick()
{
    // Takes the columns as shown in the grid, so the hidden WLYE stays out, and the rows of
    // m_list, which are those of the last load.
    DM().ExportToExcel(this, *business::shownColumns(*m_list, *DBGridEh1), windowTitle(), QStringLiteral("黑体"), 18);
}

void TFormJS103::tbPrintClick()
{
    TFormDM &dm = DM();
    const auto source = business::shownColumns(*m_list, *DBGridEh1);
    // A print format takes precedence; the plain table below is printed only when this returns
    // false. The callback answers every variable name with an empty text, as this window has no
    // values of its own to offer.
    if (business::printWithFormat(this, QStringLiteral("JS103"), *source, windowTitle(), [](const QString &) { return QString(); }))
        return;
    dm.PrintDataSet(this, windowTitle(), QString(), QStringLiteral("制表日期：") + dm.ServerDateText(), 0, 0, true, 9, *source);
}

void TFormJS103::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        // Closing goes through closeEvent, which stores the page size, and the window is then
        // deleted by its close attribute, so nothing more is done with the key.
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFormJS103::closeEvent(QCloseEvent *e)
{
    // Stores the page size last accepted, not text still being typed. A failure to write does not
    // keep the window open.
    TFormDM &dm = DM();
    if (dm.DefaultIni) {
        try {
            dm.DefaultIni->writeInteger(QStringLiteral("FormJS103"), QStringLiteral("PageSize"), m_pageSize);
        } catch (const std::runtime_error &) {
            // A read-only program folder keeps the size of this run only.
        }
    }
    e->accept();
}

// ---- Registration ----

void registerReportWindows()
{
    // The code given here is what openWindow is called with, and the class must be the one the
    // callers cast to: JS107 for the drill-down from JS102, JS106 for the one from JS103. JS301 to
    // JS304 are not registered, because JS103 creates their dialog directly for a chosen partner.
    business::registerReportWindow<TFormJS101>("JS101", "收款付款情况汇总表", "JS_SFKHZB");
    business::registerReportWindow<TFormJS102>("JS102", "收款付款情况明细表", "JS_SFKMXB");
    business::registerReportWindow<TFormJS107>("JS107", "收款付款情况分析表", "JS_SFKFXB");
    business::registerReportWindow<TFormJS103>("JS103", "应收应付账款明细表", "JS_YSYFKMXB");
    business::registerReportWindow<TFormJS106>("JS106", "应收应付账款分析表", "JS_YSYFKFXB");
}

} // namespace settlement

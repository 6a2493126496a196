/*
 * Two documents that enter an account set's starting figures: goods in stock by department, and
 * balances owed to or by partners. For each, a definition sets the frame's options, a service
 * fills, checks and posts the data, and a window edits it. A value typed in a grid line reaches
 * lineEdited, which looks up codes, fills the dependent cells and refreshes the footers. Both
 * windows and services work on the same header and lines datasets. The windows keep to lookups and
 * line amounts, while required fields, header totals and posting belong to the services.
 */
#include "QC_Documents.h"

#include "OrgRules.h"
#include "GridColumns.h"
#include "ImportDataForm.h"
#include "business/DocumentFormParts.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/Lookups.h"
#include "core/RightsCheck.h"
#include "core/WindowRegistry.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/DbError.h"
#include "platform/text/Decimal.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace masterdata {

namespace {

// Sets what the two opening documents share; each definition then changes only what differs. The
// caption goes through fromUtf8 because it holds Chinese text, while the other strings are plain
// codes. The layout key is copied from the kind, so the two windows do not share one.
business::DocumentKindInfo makeDef(const char *kind, const char *caption, const char *windowClass, const char *menu)
{
    business::DocumentKindInfo s;
    s.kind = QString::fromLatin1(kind);
    s.caption = QString::fromUtf8(caption);
    s.windowClass = QString::fromLatin1(windowClass);
    s.menuRight = QString::fromLatin1(menu);
    s.firstEmptyLine = true;
    s.voucherGuard = false;
    s.voucherButton = false;
    s.layoutKey = s.kind;
    s.printButton = false;
    return s;
}

} // namespace

// Built on the first call and then kept for the life of the program, so the service and the window
// registration may hold the returned reference.
const business::DocumentKindInfo &openingStockDef()
{
    static const business::DocumentKindInfo s = [] {
        auto s = makeDef("QCKCD", "期初商品库存单", "TFormQC_KCD", "ZT_SPKC");
        s.costColumns = QStringLiteral("[DJ][JE]");
        // AddUp is the key under which the window remembers its CheckBoxAddUp; the name here must
        // match the one given to remembered and setRemembered.
        s.iniSection = s.kind;
        s.iniKeys = QStringList{QStringLiteral("AddUp")};
        s.barcodeField = true;
        return s;
    }();
    return s;
}

const business::DocumentKindInfo &openingBalanceDef()
{
    static const business::DocumentKindInfo s = [] {
        auto s = makeDef("QCWLD", "期初往来余额单", "TFormQC_WLD", "ZT_WLYE");
        s.goodsLines = false;
        return s;
    }();
    return s;
}

OpeningStockService::OpeningStockService(business::DocumentSession &session)
    : business::DocumentService(openingStockDef(), session)
{
}

// A new document starts in the operator's own department, which the user can still change in the
// department box.
void OpeningStockService::fillNewHeader(int row)
{
    header().setValue(row, "BMBM", session().login.OperatorDept);
}

// The department is required because stockSteps books every line of the document into it. A value
// of blanks counts as empty, and the refusal names BMBM as the field concerned.
std::optional<business::Refusal> OpeningStockService::checkHeader()
{
    if (header().value(0, "BMBM").toString().trimmed().isEmpty())
        return business::Refusal{QStringLiteral("请先填写[部门]！"), QStringLiteral("BMBM")};
    return std::nullopt;
}

void OpeningStockService::setSummary(const QString &goodsName)
{
    header().setValue(0, "ZY", QStringLiteral("期初库存[%1]").arg(goodsName));
}

// Both totals are summed anew from the lines, so they do not depend on what the grid footers show.
// Quantities are added with 4 decimals and money with 2, which keeps the binary rounding of
// doubles from building up over many lines.
void OpeningStockService::beforeWrite()
{
    // The header keeps the totals the opening account balances read.
    text::DecimalSum sl(4), je(2);
    for (int i = 0; i < lines()->rowCount(); ++i) {
        sl.add(lines()->value(i, "SL").toDouble());
        je.add(lines()->value(i, "JE").toDouble());
    }
    header().setValue(0, "ZSL", sl.toDouble());
    header().setValue(0, "ZJE", je.toDouble());
}

// The department is read from the stored bill that is passed in, not from the header on screen.
// Each step is inbound and takes its value from the line's JE.
std::vector<business::StockStep> OpeningStockService::stockSteps(const business::StoredBill &bill, bool)
{
    // The department's own stock: sections cannot hold an opening document.
    return lineSteps(bill, bill.headerValue(QStringLiteral("BMBM")).toString(), business::StockSide::Inbound,
                     QStringLiteral("JE"));
}

OpeningBalanceService::OpeningBalanceService(business::DocumentSession &session)
    : business::DocumentService(openingBalanceDef(), session)
{
}

// The grid hides these three columns, so the user cannot fill them and a new line has to get them
// here. The date is the server's when the login has a valid one, otherwise the date of this
// computer.
void OpeningBalanceService::fillNewLine(int row)
{
    db::Dataset &l = *lines();
    l.setValue(row, "DJLX", QStringLiteral("期初往来余额单"));
    l.setValue(row, "DJID", number());
    l.setValue(row, "DJRQ", session().login.ServerDate.isValid() ? session().login.ServerDate : QDate::currentDate());
}

std::optional<business::Refusal> OpeningBalanceService::checkLines()
{
    db::Dataset &l = *lines();
    // Runs from the last line to the first, because removing a row moves the ones after it down by
    // one and a forward loop would skip a line.
    for (int i = l.rowCount() - 1; i >= 0; --i)
        if (l.value(i, "DWBM").toString().trimmed().isEmpty())
            l.removeRow(i);
    for (int i = 0; i < l.rowCount(); ++i) {
        QString missing;
        // Each missing field overwrites the one found before, so the message names a single field:
        // with handler and amount kind both empty it is 款项类型.
        for (const auto &[f, name] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"JBRMC", "经办人"}, {"BMBM", "部门"}, {"KXLX", "款项类型"}})
            if (l.value(i, f).toString().trimmed().isEmpty())
                missing = QString::fromUtf8(name);
        if (!missing.isEmpty())
            return business::Refusal{QStringLiteral("当前行的[%1]还没有填写呢！").arg(missing), QStringLiteral("KXLX"), i};
        // The line number follows the position in the dataset, counted from 1. It is written only
        // when it differs, which leaves lines that are already right untouched.
        if (l.value(i, "XH").toInt() != i + 1)
            l.setValue(i, "XH", i + 1);
        if (l.value(i, "ID").toString() != number())
            l.setValue(i, "ID", number());
        const double wjs = l.value(i, "YJS").toDouble() - l.value(i, "EJS").toDouble();
        if (!db::sameValue(l.value(i, "WJS"), wjs))
            l.setValue(i, "WJS", wjs);
    }
    // Tested after the blank lines are gone, so a document made up only of blank lines is refused
    // as well.
    if (l.rowCount() == 0)
        return business::Refusal{QStringLiteral("还没有填写往来余额明细呢！"), {}};
    // The summary names the partner of the first line only; the check above guarantees that this
    // line exists.
    header().setValue(0, "ZY", QStringLiteral("期初往来余额[%1]").arg(l.value(0, "DWMC").toString()));
    return std::nullopt;
}

// The lines are found by document number, so the stored bill is not needed. The same call serves
// both directions, with `audit` telling which one.
void OpeningBalanceService::postEffects(const business::StoredBill &, bool audit)
{
    postOpeningBalanceLines(connection(), number(), audit);
}

// The text starts with " and" because it is appended to a condition on QCWLD_ZB. An empty EJS
// counts as 0. Only the four receivable and payable kinds block: a 应收账款 line with 200 settled
// keeps the document audited, a 会员充值 line with 200 consumed does not. No parameters are bound.
QString OpeningBalanceService::unauditCondition(QVariantList &) const
{
    // A settled line keeps the document audited.
    return QStringLiteral(" and not exists(select 1 from QCWLD_MX where QCWLD_MX.ID=QCWLD_ZB.ID and coalesce(EJS,0)<>0 "
                          "and KXLX in ('应收账款','应付账款','预收账款','预付账款'))");
}

namespace {

using business::parts::label;

// Maker, auditor and the note, shared by both windows.
QLineEdit *headerRow(business::TFormDocument *w, QVBoxLayout *area, QLabel *&maker, QLabel *&auditor, QHBoxLayout *&row)
{
    // This upper row is handed back through `row` and left empty, so that each window can add its
    // own controls; the note and the two name labels go into the row below it.
    row = new QHBoxLayout;
    area->addLayout(row);
    auto *note = new QLineEdit(w);
    note->setObjectName(QStringLiteral("DBEdit_BZ"));
    note->setMaxLength(250);
    note->setProperty("tag", 5);
    auto *second = new QHBoxLayout;
    area->addLayout(second);
    label(w, second, QStringLiteral("备注"));
    second->addWidget(note, 1);
    label(w, second, QStringLiteral("制单人"));
    maker = label(w, second, {});
    label(w, second, QStringLiteral("审核人"));
    auditor = label(w, second, {});
    return note;
}

// The row whose code is the typed text, -1 when none.
int exactRow(const db::Dataset &rows, const QString &text)
{
    // The comparison is exact and case-sensitive, and covers only the rows already loaded. On -1
    // the callers go to the match list, or take row 0 when it is the only one.
    for (int i = 0; i < rows.rowCount(); ++i)
        if (rows.value(i, "BM").toString() == text)
            return i;
    return -1;
}

// Takes the column by value and returns the changed copy, so it can wrap a column inside the
// finishSetup list.
ui::DataGridColumn sum(ui::DataGridColumn c)
{
    c.footer = ui::FooterKind::Sum;
    return c;
}

// The number box of an opening document: the frame's number field, where
// it stood, inside a combo box listing the stored numbers (read when the
// window opens). A number chosen from the list is opened at once.
QComboBox *numberList(business::TFormDocument *w, const QString &sql)
{
    auto *box = new QComboBox(w);
    box->setObjectName(QStringLiteral("ComboBox1"));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(w->Edit_ID->fontMetrics().horizontalAdvance(QStringLiteral("0000000000000000")) + 40);
    // The place of the number field must be found before setLineEdit, because that call makes the
    // field a child of the combo box and takes it out of this row.
    for (QBoxLayout *row : w->layout()->findChildren<QBoxLayout *>())
        if (const int at = row->indexOf(w->Edit_ID); at >= 0) {
            row->insertWidget(at, box);
            break;
        }
    // Filling the box changes the text of the field: the first item added to an empty combo box
    // becomes the current one. With the signals blocked, no listener takes that for a number typed
    // by the user.
    const QSignalBlocker quiet(w->Edit_ID);
    box->setLineEdit(w->Edit_ID);
    box->setCompleter(nullptr); // a typed number is never completed into another
    // A failed read is reported but does not stop the window from opening; the list then holds
    // only what was read so far, and numbers can still be typed.
    try {
        db::Rows r = w->session().connection->query(sql);
        while (r.next())
            box->addItem(r.value(0).toString());
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(w, QStringLiteral("打开失败！"), e.message());
    }
    // Undoes the automatic choice of the first item, so the window starts with no number chosen.
    box->setCurrentIndex(-1);
    w->Edit_ID->clear();
    // The activated signal comes only from a choice made by the user, not from setCurrentIndex, so
    // filling the box opens nothing. The choice then takes the same path as leaving the field
    // after typing a number.
    QObject::connect(box, &QComboBox::activated, w, &business::TFormDocument::Edit_IDExit);
    return box;
}

// A new number joins the list once, after its first save.
void listSavedNumber(business::TFormDocument *w, QComboBox *box, bool wasNew)
{
    // Does nothing for a document that existed before, for an empty number or for one already
    // listed, so repeated saves add no duplicates.
    const QString number = w->service().number();
    if (!wasNew || number.isEmpty() || box->findText(number) >= 0)
        return;
    // Adding to an empty list would select the item and change the field's text, so the signals
    // are held back here, and the saved number is then put into the field explicitly.
    const QSignalBlocker quiet(w->Edit_ID);
    box->addItem(number);
    w->Edit_ID->setText(number);
}

} // namespace

TFormQC_KCD::TFormQC_KCD(QWidget *parent)
    : business::TFormDocument([](business::DocumentSession &s) { return std::make_unique<OpeningStockService>(s); },
                              parent)
{
    setObjectName(QStringLiteral("TFormQC_KCD"));
    QHBoxLayout *row = nullptr;
    DBEdit_BZ = headerRow(this, headerArea(), Label_ZDR, Label_SHR, row);
    label(this, row, QStringLiteral("部门"));
    DBLookupComboboxEh_BM = new QComboBox(this);
    DBLookupComboboxEh_BM->setObjectName(QStringLiteral("DBLookupComboboxEh_BM"));
    row->addWidget(DBLookupComboboxEh_BM);
    row->addStretch(1);
    // Sections keep no stock of their own.
    db::Dataset depts(*session().connection, QStringLiteral("BM_BM"), {QStringLiteral("BM")});
    // Lists only the departments this login has rights to.
    core::OpenDeptList(depts, true,
                       core::deptFilter(QStringLiteral("BM"), QStringLiteral("and"), session().login.LoginName,
                                        session().rights.DeptRights),
                       QString());
    // The user sees code and name, but the item's data is the bare code, which is what the header
    // stores in BMBM.
    for (int i = 0; i < depts.rowCount(); ++i)
        DBLookupComboboxEh_BM->addItem(depts.value(i, "BM").toString() + QLatin1Char(' ') + depts.value(i, "MZ").toString(),
                                       depts.value(i, "BM"));
    // The first item added became the current one; without this reset the box would show a
    // department that the header does not hold.
    DBLookupComboboxEh_BM->setCurrentIndex(-1);
    bindCode(DBLookupComboboxEh_BM, QStringLiteral("BMBM"), QStringLiteral("BMMC"));
    bindText(DBEdit_BZ, QStringLiteral("BZ"));
    bindMakerAndAuditor(Label_ZDR, Label_SHR);
    tbChooseGoods = new QToolButton(this);
    tbChooseGoods->setObjectName(QStringLiteral("tbChooseGoods"));
    tbChooseGoods->setText(QStringLiteral("选择商品"));
    row->addWidget(tbChooseGoods);
    tbImport = new QToolButton(this);
    tbImport->setObjectName(QStringLiteral("tbImport"));
    tbImport->setText(QStringLiteral("导入[&I]"));
    row->addWidget(tbImport);
    connect(tbChooseGoods, &QToolButton::clicked, this, &TFormQC_KCD::ChooseGoodsClick);
    connect(tbImport, &QToolButton::clicked, this, &TFormQC_KCD::tbImportClick);
    QHBoxLayout *bottom = bottomArea();
    auto *tmLabel = new QLabel(QStringLiteral("商品条码"), this);
    Label_SPMC = new QLabel(this);
    Label_SPMC->setObjectName(QStringLiteral("Label_SPMC"));
    CheckBoxAddUp = new QCheckBox(QStringLiteral("相同商品自动累加"), this);
    CheckBoxAddUp->setObjectName(QStringLiteral("CheckBoxAddUp"));
    // Only a stored "T" ticks the box; "F" or no entry at all leaves it off. The state is set
    // before the toggled signal is connected, so restoring it does not write it back.
    CheckBoxAddUp->setChecked(remembered(QStringLiteral("AddUp")) == QLatin1String("T"));
    connect(CheckBoxAddUp, &QCheckBox::toggled, this,
            [this](bool on) { setRemembered(QStringLiteral("AddUp"), on ? QStringLiteral("T") : QStringLiteral("F")); });
    // Counting up from 0 puts these widgets in the listed order in front of whatever the frame
    // already has in the bottom row.
    int at = 0;
    for (QWidget *w : std::initializer_list<QWidget *>{tmLabel, Edit_TM, Label_SPMC, CheckBoxAddUp})
        bottom->insertWidget(at++, w);
    // Quantity and price take their decimals from the options, while amounts are fixed at 2.
    const int q = session().options.QtyDecimals, p = session().options.PriceDecimals;
    const auto code = business::parts::totalsLabel(textColumn("SPBM", "商品编码"));
    finishSetup({textColumn("XH", "序号", true), code, textColumn("SPTM", "条码"), textColumn("SPMC", "商品名称"),
                 textColumn("SX01", "属性1"), textColumn("SX02", "属性2"), textColumn("SX03", "属性3"),
                 textColumn("SX04", "属性4"), textColumn("JLDW", "单位", true), sum(numberColumn("SL", "数量", q)),
                 numberColumn("DJ", "单价", p), sum(numberColumn("JE", "金额", 2))});
    DM().SetBcdOnSetText(*DBGridEh1);
    ComboBox1 = numberList(this, QStringLiteral("select ID from QCKCD_ZB order by ID"));
}

void TFormQC_KCD::afterSave(bool wasNew)
{
    listSavedNumber(this, ComboBox1, wasNew);
}

// Takes the barcode field's text through AddGoods in mode 3. AddGoods leaves the grid on the line
// it filled or raised, so the current line is the one whose name is shown.
bool TFormQC_KCD::addScannedGoods(const QString &text)
{
    if (!AddGoods(text, 3))
        return false;
    Label_SPMC->setText(service().lines()->value(currentLineRow(), "SPMC").toString());
    return true;
}

void TFormQC_KCD::ChooseGoodsClick()
{
    business::DocumentService &s = service();
    if (!s.isOpen() || s.isAudited())
        return;
    QStringList codes;
    if (core::entryPoints().chooseGoods(codes) != core::Outcome::Ok)
        return;
    bool first = true;
    for (const QString &code : codes) {
        // The first code fills the current line, the next ones their own.
        m_appendTaken = !first;
        first = false;
        AddGoods(code, 1);
    }
    // Must be cleared again, or the next goods put in through the code cell would open a new line
    // instead of replacing its own.
    m_appendTaken = false;
}

// The dialog writes straight into the open document's lines. The row count taken before it tells
// afterwards whether lines were added and still need their goods data.
void TFormQC_KCD::tbImportClick()
{
    business::DocumentService &s = service();
    if (!s.isOpen() || s.isAudited())
        return;
    db::Dataset &l = *s.lines();
    const int before = l.rowCount();
    std::vector<GridField> fields;
    for (const auto &[f, caption] : std::initializer_list<std::pair<const char *, const char *>>{
             {"SPBM", "商品编码"}, {"SPTM", "条码"}, {"SPMC", "商品名称"}, {"SX01", "属性1"}, {"SX02", "属性2"},
             {"SX03", "属性3"}, {"SX04", "属性4"}, {"JLDW", "单位"}, {"SL", "数量"}, {"DJ", "单价"}, {"JE", "金额"}})
        fields.push_back({QString::fromLatin1(f), QString::fromUtf8(caption)});
    // The dialog calls this whenever it needs another line and gets that line's index back. It
    // relies on insertLine adding at the end, as AddGoods does too.
    TFormImportData dialog(s.def().kind, fields, l, [this] {
        insertLine();
        return service().lines()->rowCount() - 1;
    }, this);
    ui::dialogs().runModal(dialog);
    if (l.rowCount() != before)
        completeImported();
}

// Goes through all lines, not only the imported ones, and fills just the empty descriptive cells,
// so imported texts win over the goods file. Quantity, price and amount are not touched, and a
// line whose code is empty or unknown stays as it is.
void TFormQC_KCD::completeImported()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    db::Dataset &l = *service().lines();
    db::Connection &c = *session().connection;
    for (int i = 0; i < l.rowCount(); ++i) {
        const QString code = l.value(i, "SPBM").toString().trimmed();
        if (code.isEmpty())
            continue;
        db::Dataset goods(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
        goods.load(QStringLiteral("select * from BM_SP where BM=?"), {code});
        if (goods.rowCount() == 0)
            continue;
        // Pairs of line field and goods field: barcode and name are called TM and MC in BM_SP, the
        // others have the same name in both.
        for (const auto &[f, g] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"SPTM", "TM"}, {"SPMC", "MC"}, {"SX01", "SX01"}, {"SX02", "SX02"}, {"SX03", "SX03"}, {"SX04", "SX04"}, {"JLDW", "JLDW"}})
            if (l.value(i, f).toString().isEmpty())
                l.setValue(i, f, goods.value(0, g));
    }
    RecalcTotals();
    QApplication::restoreOverrideCursor();
}

// Returns true when the action was handled here. Actions 102, 352 and 361 lead to the date, the
// note and the grid in both windows.
bool TFormQC_KCD::kindHotKey(int action)
{
    switch (action) {
    case 102:
        DateTimePicker1->setFocus();
        return true;
    case 111:
        DBLookupComboboxEh_BM->setFocus();
        return true;
    case 301:
        Edit_TM->setFocus();
        return true;
    case 352:
        DBEdit_BZ->setFocus();
        return true;
    case 361:
        DBGridEh1->setFocus();
        return true;
    case 402:
        ChooseGoodsClick();
        return true;
    default:
        return false;
    }
}

// Puts the cursor on the goods code of the first line. If the grid has no such column, the lookup
// is raised to 0 and the first column is used.
void TFormQC_KCD::afterOpen()
{
    business::DocumentService &s = service();
    if (!s.isOpen())
        return;
    if (s.lines()->rowCount() > 0)
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(0, std::max(DBGridEh1->columnOfField(QStringLiteral("SPBM")), 0)));
}

void TFormQC_KCD::setButtonsAndEditors()
{
    // The frame sets its own controls first. While Label_ZDR is still null this window's controls
    // have not been created, so a call that early must end after the frame's part.
    business::TFormDocument::setButtonsAndEditors();
    if (!Label_ZDR)
        return;
    const bool editable = service().isOpen() && !service().isAudited();
    DBLookupComboboxEh_BM->setEnabled(editable);
    DBEdit_BZ->setReadOnly(!editable);
    for (QWidget *w : std::initializer_list<QWidget *>{Edit_TM, tbChooseGoods, tbImport})
        w->setEnabled(editable);
}

// Refreshes only the footers on screen; the totals stored in the header are computed in
// beforeWrite.
void TFormQC_KCD::RecalcTotals()
{
    DBGridEh1->refreshFooters();
}

// Brings a line up to date after one of its cells was edited. A typed goods code goes to AddGoods,
// which refreshes the totals itself, hence the early return. A new quantity or price recomputes
// the amount, so 3 at 2.50 gives 7.50; an amount typed directly stays and does not change the
// price.
void TFormQC_KCD::lineEdited(int row, const QString &field)
{
    business::DocumentService &s = service();
    db::Dataset &l = *s.lines();
    if (field.compare(QLatin1String("SPBM"), Qt::CaseInsensitive) == 0) {
        const QString text = l.value(row, "SPBM").toString().trimmed();
        if (!text.isEmpty())
            AddGoods(text, 2);
        return;
    }
    if (field.compare(QLatin1String("SL"), Qt::CaseInsensitive) == 0 || field.compare(QLatin1String("DJ"), Qt::CaseInsensitive) == 0)
        l.setValue(row, "JE", DM().RoundMoney(QStringLiteral("金额"), l.value(row, "SL").toDouble() * l.value(row, "DJ").toDouble()));
    RecalcTotals();
}

// Puts one goods into the lines; `mode` says where the text came from. 1 is a known code and
// matches only BM. 2 is text typed in a line's code cell, 3 is scanned text, and both also match
// the barcode or part of JP. Mode 2 always fills its own line, whereas mode 3 opens a new one when
// the current line is taken. Returns false when nothing was added.
bool TFormQC_KCD::AddGoods(const QString &text, int mode)
{
    business::DocumentService &s = service();
    if (!s.isOpen() || s.isAudited())
        return false;
    db::Connection &c = *session().connection;
    db::Dataset goods(c, QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    // Only enabled goods can be entered. The tail starts with "and", so the alternatives in the
    // wider search need their brackets, or the flag would apply to the last one only.
    const QString tail = QStringLiteral(" and QY_FLAG='T' order by LB,BM");
    if (mode == 1)
        goods.load(QStringLiteral("select * from BM_SP where BM=?") + tail, {text});
    else
        goods.load(QStringLiteral("select * from BM_SP where (TM=? or BM=? or %1)").arg(c.dialect().likeClause(QStringLiteral("JP"))) + tail,
                   {text, text, db::Dialect::containsPattern(text)});
    db::Dataset &l = *s.lines();
    const QModelIndex at = DBGridEh1->currentIndex();
    // The grid's row and the dataset's row can differ, so the current row is translated before it
    // is used on the lines.
    int row = at.isValid() ? DBGridEh1->datasetRow(at.row()) : 0;
    if (goods.rowCount() == 0) {
        if (BLL_2::ShowMsg(this, QStringLiteral("无符合条件的商品,您打算现在添加吗?"), QStringLiteral("提示："), ui::Icon::Question,
                           ui::Buttons::YesNo, ui::Button::No)
            == ui::Button::Yes) {
            // The marker in the list asks the goods window for a new entry. If the list still
            // starts with the marker on return, no code was created; otherwise its first element
            // is the new code and is added as a known one.
            QStringList parameters{QStringLiteral("@@AddNewCode@@"), QStringLiteral("0")};
            if (core::entryPoints().chooseGoods(parameters) == core::Outcome::Ok && !parameters.isEmpty()
                && parameters.first() != QLatin1String("@@AddNewCode@@"))
                return AddGoods(parameters.first(), 1);
        }
        if (row < l.rowCount())
            l.setValue(row, "SPBM", QVariant());
        return false;
    }
    // The exact code wins; otherwise the match list decides.
    const int g = exactRow(goods, text);
    // The match window opens only when there is a real choice to make. After it, row 0 is read as
    // the result, so the window has to leave the chosen goods there.
    if (g < 0 && goods.rowCount() > 1 && core::entryPoints().showGoodsMatches(goods, QString()) != core::Outcome::Ok)
        return false;
    const QString code = goods.value(std::max(g, 0), "BM").toString();
    if (mode != 2 && CheckBoxAddUp->isChecked()) {
        // The same goods on another line gets one more piece instead of a new line.
        for (int i = 0; i < l.rowCount(); ++i)
            if (i != row && l.value(i, "SPBM").toString() == code) {
                l.setValue(i, "SL", l.value(i, "SL").toDouble() + 1);
                // Recomputes the amount for the raised quantity: a line going from 3 to 4 pieces
                // at 2.50 goes from 7.50 to 10.00.
                lineEdited(i, QStringLiteral("SL"));
                DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(i), std::max(DBGridEh1->columnOfField(QStringLiteral("SL")), 0)));
                return true;
            }
    }
    // A line counts as taken once it has a goods code. A blank current line is filled first,
    // before any new one is opened.
    const bool taken = row < l.rowCount() && !l.value(row, "SPBM").toString().isEmpty();
    if (l.rowCount() == 0 || ((mode == 3 || m_appendTaken) && taken)) {
        insertLine();
        row = l.rowCount() - 1;
    }
    for (const char *f : {"SPTM", "SPMC", "SX01", "SX02", "SX03", "SX04", "JLDW"})
        l.setValue(row, f, goods.value(std::max(g, 0), QString::fromLatin1(f) == QLatin1String("SPTM") ? QStringLiteral("TM")
                                            : QString::fromLatin1(f) == QLatin1String("SPMC") ? QStringLiteral("MC")
                                                                                              : QString::fromLatin1(f)));
    const int chosen = std::max(g, 0);
    // Replaces whatever was typed, perhaps a barcode or a part of JP, with the real goods code.
    l.setValue(row, "SPBM", goods.value(chosen, "BM"));
    l.setValue(row, "SL", 1);
    // The price starts from the goods' JHJ and the quantity is 1, so the amount below is simply
    // the rounded JHJ.
    l.setValue(row, "DJ", goods.value(chosen, "JHJ"));
    l.setValue(row, "JE", DM().RoundMoney(QStringLiteral("金额"), goods.value(chosen, "JHJ").toDouble()));
    // Leaves the cursor on the quantity, the value most likely to be typed next.
    DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(row), std::max(DBGridEh1->columnOfField(QStringLiteral("SL")), 0)));
    RecalcTotals();
    return true;
}

namespace {

// The pick list of 款项类型. The texts themselves are stored and compared, so the first four must stay
// the same as in unauditCondition and in lineEdited.
const QStringList &amountKinds()
{
    static const QStringList k{QStringLiteral("应收账款"), QStringLiteral("应付账款"), QStringLiteral("预收账款"),
                               QStringLiteral("预付账款"), QStringLiteral("会员充值"), QStringLiteral("会员积分"),
                               QStringLiteral("累计消费")};
    return k;
}

// The name column that goes with a looked-up code column.
const char *nameOf(const QString &field)
{
    // Null for every other field. JBRMC has no partner column because it holds the handler's name
    // itself, so callers must test the result.
    return field == QLatin1String("DWBM") ? "DWMC" : field == QLatin1String("BMBM") ? "BMMC" : nullptr;
}

} // namespace

TFormQC_WLD::TFormQC_WLD(QWidget *parent)
    : business::TFormDocument([](business::DocumentSession &s) { return std::make_unique<OpeningBalanceService>(s); },
                              parent)
{
    setObjectName(QStringLiteral("TFormQC_WLD"));
    QHBoxLayout *row = nullptr;
    DBEdit_BZ = headerRow(this, headerArea(), Label_ZDR, Label_SHR, row);
    tbChoosePartner = new QToolButton(this);
    tbChoosePartner->setObjectName(QStringLiteral("tbChoosePartner"));
    tbChoosePartner->setText(QStringLiteral("选择往来单位"));
    row->addWidget(tbChoosePartner);
    connect(tbChoosePartner, &QToolButton::clicked, this, &TFormQC_WLD::ChoosePartnerClick);
    row->addStretch(1);
    bindText(DBEdit_BZ, QStringLiteral("BZ"));
    bindMakerAndAuditor(Label_ZDR, Label_SHR);
    const auto partner = business::parts::totalsLabel(textColumn("DWBM", "往来单位|编码"), "合 计");
    auto due = textColumn("JSQZ", "结算期至");
    due.date = true;
    finishSetup({textColumn("XH", "序号", true), hiddenColumn("DJLX", "单据类型"), hiddenColumn("DJID", "单据编号"),
                           hiddenColumn("DJRQ", "单据日期"), partner, textColumn("DWMC", "往来单位|名称", true),
                           textColumn("KXLX", "款项类型"), numberColumn("YJS", "应结算金额"),
                           numberColumn("EJS", "已结算金额", 2, true), sum(numberColumn("WJS", "未结算金额")), due,
                           textColumn("BMBM", "部门编码"), textColumn("BMMC", "部门名称", true),
                           textColumn("JBRMC", "经办人"), hiddenColumn("ZDR", "制单人"), hiddenColumn("SHR", "审核人"),
                           hiddenColumn("BZ", "备注")});
    m_cells = new ui::CellEditors(DBGridEh1);
    m_cells->setPickList(QStringLiteral("KXLX"), amountKinds());
    m_cells->setDate(QStringLiteral("JSQZ"));
    // The cell is made current first because ChoosePartnerClick takes its line from the grid's
    // cursor. The two buttons below pass their row on instead.
    m_cells->setButton(QStringLiteral("DWBM"), [this](int row) {
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(row), DBGridEh1->columnOfField(QStringLiteral("DWBM"))));
        ChoosePartnerClick();
    });
    m_cells->setButton(QStringLiteral("BMBM"), [this](int row) { ChooseDepartmentClick(row); });
    m_cells->setButton(QStringLiteral("JBRMC"), [this](int row) { ChooseHandlerClick(row); });
    // A typed code keeps the line's values it replaces, for a lookup given up.
    DBGridEh1->datasetModel()->onSetText = [this](int row, const QString &field, const QVariant &v) {
        // This runs before the new value is written, so the dataset still holds the old one;
        // returning false drops the entry.
        const QString f = field.toUpper();
        db::Dataset &l = *service().lines();
        // A looked-up cell left as it was is no new entry.
        if ((f == QLatin1String("DWBM") || f == QLatin1String("BMBM") || f == QLatin1String("JBRMC"))
            && v.toString().trimmed() == l.value(row, f).toString())
            return false;
        // Holds one entry, the last cell typed in. Typing over partner A01 on a line keeps that
        // row, DWBM, A01 and its name, so that restoreBefore can put both cells back.
        m_before = {row, f, l.value(row, f), nameOf(f) ? l.value(row, nameOf(f)) : QVariant()};
        return true;
    };
    // What the amounts mean for the three member kinds.
    auto *note = new QLabel(
        QStringLiteral("当[款项类型]为[累计消费]时,[应结算金额]、[已结算金额]及[结算期至]没有意义,[未结算金额]表示[累计消费]。\n"
                       "当[款项类型]为[会员充值]时,[应结算金额]表示[累计充值]、[已结算金额]表示[累计消费],[未结算金额]表示[当前余额],[结算期至]没有意义。\n"
                       "当[款项类型]为[会员积分]时,[应结算金额]表示[累计积分]、[已结算金额]表示[兑现积分],[未结算金额]表示[剩余积分],[结算期至]没有意义。"),
        this);
    note->setObjectName(QStringLiteral("Label_Note"));
    note->setWordWrap(true);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottomArea()->insertWidget(0, note, 1);
    DM().SetBcdOnSetText(*DBGridEh1);
    // Ordered by date and then number, so that the last item, which is opened below, is the latest
    // document.
    ComboBox1 = numberList(this, QStringLiteral("select ID from QCWLD_ZB order by RQ,ID"));
    // An empty box opens the last document of the list.
    if (ComboBox1->count() > 0) {
        Edit_ID->setText(ComboBox1->itemText(ComboBox1->count() - 1));
        Edit_IDExit();
    }
}

void TFormQC_WLD::afterSave(bool wasNew)
{
    listSavedNumber(this, ComboBox1, wasNew);
}

void TFormQC_WLD::afterOpen()
{
    business::DocumentService &s = service();
    if (!s.isOpen())
        return;
    RecalcTotals();
}

void TFormQC_WLD::setButtonsAndEditors()
{
    business::TFormDocument::setButtonsAndEditors();
    // As in the stock window, a null Label_ZDR means the controls used below have not been created
    // yet.
    if (!Label_ZDR)
        return;
    DBEdit_BZ->setReadOnly(!service().isOpen() || service().isAudited());
    tbChoosePartner->setEnabled(service().isOpen() && !service().isAudited());
}

bool TFormQC_WLD::kindHotKey(int action)
{
    switch (action) {
    case 102:
        DateTimePicker1->setFocus();
        return true;
    case 352:
        DBEdit_BZ->setFocus();
        return true;
    case 361:
    // Both actions go to the partner column of the current row; 401 also opens the partner list
    // there.
    case 401:
        DBGridEh1->setFocus();
        if (DBGridEh1->currentIndex().isValid())
            DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->currentIndex().row(),
                                                                 std::max(DBGridEh1->columnOfField(QStringLiteral("DWBM")), 0)));
        if (action == 401)
            ChoosePartnerClick();
        return true;
    default:
        return false;
    }
}

// The dataset row under the cursor; without a cursor it is the first line, and -1 when there are
// no lines. The cast is needed because service() is not const.
int TFormQC_WLD::currentLine() const
{
    const QModelIndex at = DBGridEh1->currentIndex();
    const int rows = const_cast<TFormQC_WLD *>(this)->service().lines()->rowCount();
    return at.isValid() ? DBGridEh1->datasetRow(at.row()) : (rows > 0 ? 0 : -1);
}

void TFormQC_WLD::ChoosePartnerClick()
{
    business::DocumentService &s = service();
    if (!s.isOpen() || s.isAudited())
        return;
    const core::Picked p = core::entryPoints().choosePartner(QStringLiteral("GHS"));
    if (!p.ok() || p.code.isEmpty())
        return;
    db::Dataset &l = *s.lines();
    int row = currentLine();
    // With no usable line, one is added at the end to take the partner.
    if (row < 0 || row >= l.rowCount()) {
        insertLine();
        row = l.rowCount() - 1;
    }
    SetPartner(row, p.code, true);
    RecalcTotals();
}

void TFormQC_WLD::ChooseDepartmentClick(int row)
{
    business::DocumentService &s = service();
    if (!s.isOpen() || s.isAudited() || row < 0 || row >= s.lines()->rowCount())
        return;
    const core::Picked p = core::entryPoints().chooseDepartment();
    if (!p.ok())
        return;
    s.lines()->setValue(row, "BMBM", p.code);
    s.lines()->setValue(row, "BMMC", p.name);
}

// Staff are offered from the line's department only, so the department must be filled first. When
// it is empty, RequireText returns true and the cursor goes to the department cell. The line
// stores the chosen person's name, not the code.
void TFormQC_WLD::ChooseHandlerClick(int row)
{
    business::DocumentService &s = service();
    if (!s.isOpen() || s.isAudited() || row < 0 || row >= s.lines()->rowCount())
        return;
    const QString dept = s.lines()->value(row, "BMBM").toString().trimmed();
    if (BLL_2::RequireText(this, dept, QStringLiteral("部门"))) {
        backToCell(row, QStringLiteral("BMBM"));
        return;
    }
    const core::Picked p = core::entryPoints().chooseStaff(QStringLiteral("员工"), QString(), dept);
    if (p.ok())
        s.lines()->setValue(row, "JBRMC", p.name);
}

void TFormQC_WLD::RecalcTotals()
{
    DBGridEh1->refreshFooters();
}

void TFormQC_WLD::backToCell(int row, const QString &field)
{
    // After the grid has moved on from the cell, as Shift+Tab would.
    QTimer::singleShot(0, this, [this, row, field] {
        // By the time this runs the document may have been closed or the line removed, so both are
        // checked again. Having the window as context cancels the call if the window is destroyed
        // first.
        if (!service().isOpen() || row >= service().lines()->rowCount() || !DBGridEh1->model())
            return;
        DBGridEh1->setFocus();
        DBGridEh1->setCurrentIndex(
            DBGridEh1->model()->index(DBGridEh1->viewRow(row), std::max(DBGridEh1->columnOfField(field), 0)));
    });
}

// Puts back the kept code and, where the field has one, its name. An entry kept for another row is
// ignored, so a lookup on one line cannot overwrite it with values of another.
void TFormQC_WLD::restoreBefore(int row)
{
    if (m_before.row != row)
        return;
    db::Dataset &l = *service().lines();
    l.setValue(row, m_before.field, m_before.code);
    if (const char *name = nameOf(m_before.field))
        l.setValue(row, name, m_before.name);
}

// Fills a line from a partner. `picked` means the code comes from the partner window: it is looked
// up exactly, and a miss changes nothing. Otherwise the text was typed, is also searched within
// JP, and is limited to the partner kinds this login may see.
void TFormQC_WLD::SetPartner(int row, const QString &text, bool picked)
{
    db::Dataset &l = *service().lines();
    db::Connection &c = *session().connection;
    db::Dataset found(c, QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    // Disabled partners are found too: their old balances are entered as well.
    const QString visible =
        core::partnerKindFilter(QStringLiteral("DWLX"), session().login.LoginName, session().rights.OtherRights);
    if (picked)
        found.load(QStringLiteral("select * from BM_WLDW where BM=?"), {text});
    else
        found.load(QStringLiteral("select * from BM_WLDW where (BM=? or %1)%2 order by BM")
                       .arg(c.dialect().likeClause(QStringLiteral("JP")), visible),
                   {text, db::Dialect::containsPattern(text)});
    // A typed text that matches nothing empties code and name. This differs from closing the match
    // list without a choice, which brings the former partner back.
    if (found.rowCount() == 0) {
        if (picked)
            return;
        BLL_2::ShowMsg(this, QStringLiteral("无符合条件的往来单位！"));
        l.setValue(row, "DWBM", QVariant());
        l.setValue(row, "DWMC", QVariant());
        backToCell(row, QStringLiteral("DWBM"));
        return;
    }
    // The exact code wins; otherwise the match list decides.
    int g = exactRow(found, text);
    if (g < 0 && found.rowCount() > 1 && core::entryPoints().showPartnerMatches(found) != core::Outcome::Ok) {
        // Left without a choice: the line keeps the partner it had.
        restoreBefore(row);
        backToCell(row, QStringLiteral("DWBM"));
        return;
    }
    g = std::max(g, 0);
    l.setValue(row, "DWBM", found.value(g, "BM"));
    l.setValue(row, "DWMC", found.value(g, "MC"));
    // Partner type 1 gives a payable and every other type a receivable; the user can still pick
    // another kind.
    l.setValue(row, "KXLX", found.value(g, "DWLX").toInt() == 1 ? QStringLiteral("应付账款") : QStringLiteral("应收账款"));
    // Run by hand for the kind just set, so that the settlement date follows it.
    lineEdited(row, QStringLiteral("KXLX"));
    // The partner's LLR is a staff code; it is turned into a name because the handler column
    // stores names.
    l.setValue(row, "JBRMC", DM().LookupName(QStringLiteral("BM_YG"), found.value(g, "LLR")));
}

// A typed code must be that of an enabled department, in which case only the name has to be
// filled. Otherwise the department window opens, and leaving it without a choice restores the
// former department and returns to the cell.
void TFormQC_WLD::SetDepartment(int row, const QString &text)
{
    db::Dataset &l = *service().lines();
    const QVariant name =
        session().connection->scalar(QStringLiteral("select MC from BM_BM where BM=? and QY_FLAG='T'"), {text});
    if (name.isValid()) {
        l.setValue(row, "BMMC", name);
        return;
    }
    const core::Picked p = core::entryPoints().chooseDepartment();
    if (!p.ok()) {
        restoreBefore(row);
        backToCell(row, QStringLiteral("BMBM"));
        return;
    }
    l.setValue(row, "BMBM", p.code);
    l.setValue(row, "BMMC", p.name);
}

// The user types a staff code, but the cell ends up with the name. The code is searched only among
// enabled staff of the line's department; if it is not found, the staff window opens with the
// typed text, and giving that up restores the former name.
void TFormQC_WLD::SetHandler(int row, const QString &text)
{
    db::Dataset &l = *service().lines();
    const QString dept = l.value(row, "BMBM").toString().trimmed();
    // Without a department there is nothing to search in, so the old name comes back and the
    // cursor moves to the department.
    if (BLL_2::RequireText(this, dept, QStringLiteral("部门"))) {
        restoreBefore(row);
        backToCell(row, QStringLiteral("BMBM"));
        return;
    }
    const QVariant name = session().connection->scalar(
        QStringLiteral("select MC from BM_YG where BMBM=? and BM=? and QY_FLAG='T'"), {dept, text});
    if (name.isValid()) {
        l.setValue(row, "JBRMC", name);
        return;
    }
    const core::Picked p = core::entryPoints().chooseStaff(QStringLiteral("员工"), text, dept);
    if (p.ok())
        l.setValue(row, "JBRMC", p.name);
    else
        restoreBefore(row);
}

// Follows up an edited cell. Partner, department and handler go to their lookups and the kind sets
// the date, each returning at once because the footers do not depend on it; only the remaining
// fields reach the totals at the end.
void TFormQC_WLD::lineEdited(int row, const QString &field)
{
    db::Dataset &l = *service().lines();
    const QString f = field.toUpper();
    const QString text = l.value(row, f).toString().trimmed();
    if (f == QLatin1String("DWBM")) {
        if (!text.isEmpty())
            SetPartner(row, text, false);
        return;
    }
    if (f == QLatin1String("KXLX")) {
        const QString kind = l.value(row, "KXLX").toString();
        // Only receivables and payables get a settlement date, today at midnight; any other kind
        // clears it. Changing the kind therefore replaces a date entered earlier.
        l.setValue(row, "JSQZ", kind == QStringLiteral("应收账款") || kind == QStringLiteral("应付账款")
                                    ? QVariant(QDateTime(session().login.ServerDate.isValid() ? session().login.ServerDate : QDate::currentDate(), QTime(0, 0)))
                                    : QVariant());
        return;
    }
    if (f == QLatin1String("BMBM")) {
        // An emptied code must take its name with it, or the line would still show the old
        // department.
        if (text.isEmpty())
            l.setValue(row, "BMMC", QVariant());
        else
            SetDepartment(row, text);
        return;
    }
    if (f == QLatin1String("JBRMC")) {
        if (!text.isEmpty())
            SetHandler(row, text);
        return;
    }
    // The open amount follows the two others, rounded to 2 decimals because a difference of
    // doubles is rarely exact: 1000.10 less 300.05 is stored as 700.05.
    if (f == QLatin1String("YJS") || f == QLatin1String("EJS"))
        l.setValue(row, "WJS", text::roundHalfAway(l.value(row, "YJS").toDouble() - l.value(row, "EJS").toDouble(), 2));
    RecalcTotals();
}

// Makes both windows known to the window registry. Each entry carries a factory, so the window
// itself is built only when the registry calls for it, with the parent given then.
void registerOpeningDocuments()
{
    core::registerWindow(business::documentWindowEntry(openingStockDef(), [](QWidget *parent) {
        return new TFormQC_KCD(parent);
    }));
    core::registerWindow(business::documentWindowEntry(openingBalanceDef(), [](QWidget *parent) {
        return new TFormQC_WLD(parent);
    }));
}

} // namespace masterdata

/*
 * Shows the shift reports of the logged-in operator in modal dialogs: handover records, the lines
 * of one handover, documents, and goods. Each form hands a ReportDef to the report frame, sets its
 * fields, and fills the frame's table in runReport from a query built for the current operator.
 * showShiftReport is the way in: it has shiftReportHost wrap the form for the requested kind in a
 * dialog and runs that dialog. From a row, the handover list opens its lines the same way, and the
 * document list opens the document itself. Fields have to be set before a run or a relabel, since
 * both work on the columns already there.
 */
#include "XS_ShiftReportForms.h"

#include "XS_THD_POSForm.h"
#include "XS_XSD_POSForm.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace sales {

using business::ReportDef;
using business::TFormReport;

namespace {

// Read afresh from the session for each run, so no form keeps its own copy of the operator. The
// values go in by position and must keep the order ShiftOperator expects.
ShiftOperator shiftOperator()
{
    const TFormDM &dm = DM();
    return {dm.Login.OperatorName, dm.Login.OperatorDept, dm.Login.LoginName, dm.Rights.DeptRights};
}

// The day comes from the server date held in the login, so a wrong workstation clock does not move
// "today". The local date is used only when that date is invalid.
QDate today()
{
    const QDate d = DM().Login.ServerDate;
    return d.isValid() ? d : QDate::currentDate();
}

// Every listed field of every row of the query, by name.
void fillRows(db::Connection &c, business::ReportTable &t, const SqlCondition &q)
{
    // The table's fields decide what is copied: columns the query returns beyond them are ignored,
    // which is what makes a "select *" usable here.
    db::Rows r = c.query(q.text, q.params);
    while (r.next()) {
        const int row = t.appendRow();
        for (const ReportField &f : t.fields()) {
            const QVariant v = r.value(f.name);
            // An invalid value is not written, so the cell stays as appendRow left it.
            if (v.isValid())
                t.setValue(row, f.name, v);
        }
    }
}

// Creates the buttons and stores them through the caller's pointers, which are therefore unset
// until this returns. Needs at least one button and a text for each, as neither is checked. Object
// names are the group's name plus an index, so the second button of RadioGroup2 is "RadioGroup21".
// The first button starts checked, before a caller can connect to it, so no handler hears of that.
QGroupBox *radioGroup(QWidget *owner, const char *name, const char *title, std::initializer_list<QRadioButton **> buttons,
                      std::initializer_list<const char *> texts)
{
    auto *g = new QGroupBox(QString::fromUtf8(title), owner);
    g->setObjectName(QString::fromLatin1(name));
    auto *l = new QHBoxLayout(g);
    auto text = texts.begin();
    int i = 0;
    for (QRadioButton **b : buttons) {
        *b = new QRadioButton(QString::fromUtf8(*text++), g);
        (*b)->setObjectName(QString::fromLatin1(name) + QString::number(i++));
        l->addWidget(*b);
    }
    (*buttons.begin())[0]->setChecked(true);
    return g;
}

QStringList attrCaptions()
{
    QStringList out;
    for (int i = 0; i < 3; ++i)
        out << DM().Options.GoodsAttrCaption[std::size_t(i)];
    return out;
}

} // namespace

// ---- XS201 ----

TFormXS201::TFormXS201(QWidget *parent)
    : TFormReport(
          [] {
              // The definition is built in a lambda called on the spot because the base
              // constructor needs it before this object's own members exist.
              ReportDef s;
              s.code = QStringLiteral("XS201");
              s.caption = QStringLiteral("交接班记录");
              s.landscape = true;
              s.footerWord.clear();
              return s;
          }(),
          parent)
{
    tbOpen = addTool(QStringLiteral("tbOpen"), QStringLiteral("打开[&D]"));
    connect(tbOpen, &QToolButton::clicked, this, &TFormXS201::tbOpenClick);
    // The double click goes to the same slot as the button. The slot takes no index and works on
    // the grid's current row.
    connect(grid(), &QAbstractItemView::doubleClicked, this, &TFormXS201::tbOpenClick);
    grid()->setToolTip(QStringLiteral("双击 －-查询结算情况"));
    setFields(handoverListFields(), QStringLiteral("ID"));
    // Comes after setFields, because fillRows walks the table's fields and would copy nothing
    // without them.
    tbHZClick();
}

bool TFormXS201::runReport()
{
    fillRows(connection(), table(), handoverListQuery(connection(), fromDate(), toDate(), chosenDept(), shiftOperator()));
    return true;
}

QString TFormXS201::pageHeader() const
{
    return QStringLiteral("日期:") + fromDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("至") +
           toDate().toString(QStringLiteral("yyyy-MM-dd"));
}

void TFormXS201::tbOpenClick()
{
    const QModelIndex i = grid()->currentIndex();
    if (!i.isValid())
        return;
    // Grid rows are mapped to dataset rows first, since the two need not have the same order. A
    // row without an ID opens nothing.
    const QString number = shown().value(grid()->datasetRow(i.row()), "ID").toString();
    if (!number.isEmpty())
        showShiftReport(this, ShiftReportKind::HandoverLines, number);
}

// ---- XS204 ----

TFormXS204::TFormXS204(const QString &number, QWidget *parent)
    : TFormReport(
          [] {
              ReportDef s;
              s.code = QStringLiteral("XS204");
              s.caption = QStringLiteral("交(接)班单结算情况");
              // The handover number is the only input of this form, so buttons, dates and
              // department are all switched off.
              s.buttons = 0;
              s.noDates = true;
              s.department = false;
              return s;
          }(),
          parent),
      m_number(number)
{
    setWindowTitle(def().caption + QStringLiteral("  单号：") + number);
    setFields(handoverLineFields(), QStringLiteral("XH"));
    // m_number is already set here: the initialiser list fills it before the constructor body
    // runs.
    tbHZClick();
}

bool TFormXS204::runReport()
{
    // The number is bound as a parameter, not pasted into the text. XH, the key field of this
    // form, gives the line order.
    fillRows(connection(), table(), {QStringLiteral("select * from JBD_MX where ID=? order by XH"), {m_number}});
    return true;
}

// ---- XS202 ----

TFormXS202::TFormXS202(QWidget *parent)
    : TFormReport(
          [] {
              ReportDef s;
              s.code = QStringLiteral("XS202");
              s.caption = QStringLiteral("单据明细表");
              s.noDates = true;
              s.department = false;
              s.footerWord.clear();
              return s;
          }(),
          parent)
{
    setWindowTitle(def().caption + QStringLiteral("-") + DM().Login.OperatorName);
    secondRow()->insertWidget(0, radioGroup(this, "RadioGroup2", "单据类型", {&RBTickets, &RBReturns, &RBRecharges},
                                            {"销售出库单", "销售退货单", "会员充值单"}));
    secondRow()->insertWidget(1, radioGroup(this, "RadioGroup1", "汇总类型", {&RBOpenShift, &RBToday},
                                            {"未交班单据", "今日单据"}));
    CheckBox1 = new QCheckBox(QStringLiteral("未结算大于零(即欠帐)"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    secondRow()->insertWidget(2, CheckBox1);
    // A switch makes two buttons emit toggled, one going off and one going on. Reacting only to
    // the one going on gives a single call per switch.
    for (QRadioButton *b : {RBTickets, RBReturns, RBRecharges})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RadioGroup2Click();
        });
    connect(grid(), &QAbstractItemView::doubleClicked, this, &TFormXS202::DBGridEh1DblClick);
    grid()->setToolTip(QStringLiteral("双击 － 打开单据"));
    setFields(shiftDocumentFields(), QStringLiteral("ID"));
    // Called by hand because the first button was checked before the connections existed. It needs
    // the fields and CheckBox1, so both are set up above.
    RadioGroup2Click();
}

// Tickets is the fallback when neither of the other two buttons is checked.
ShiftDocKind TFormXS202::kind() const
{
    return RBReturns->isChecked() ? ShiftDocKind::Returns
                                  : RBRecharges->isChecked() ? ShiftDocKind::Recharges : ShiftDocKind::Tickets;
}

void TFormXS202::RadioGroup2Click()
{
    CheckBox1->setVisible(kind() != ShiftDocKind::Recharges);
    for (const ReportField &f : shiftDocumentFields())
        relabel(f.name, f.label, shiftDocFieldShown(kind(), f.name));
    // Old rows must go: a double click opens a row by the kind selected now, so a ticket number
    // left in the list would be opened as a return.
    clearResult();
}

bool TFormXS202::runReport()
{
    const ShiftScope scope = RBToday->isChecked() ? ShiftScope::Today : ShiftScope::OpenShift;
    // Hiding the check box does not clear its tick. Testing visibility as well keeps a tick made
    // for tickets from filtering recharges.
    fillRows(connection(), table(),
             shiftDocumentsQuery(kind(), scope, CheckBox1->isVisible() && CheckBox1->isChecked(), shiftOperator(), today()));
    return true;
}

void TFormXS202::DBGridEh1DblClick()
{
    const QModelIndex i = grid()->currentIndex();
    if (!i.isValid())
        return;
    const QString number = shown().value(grid()->datasetRow(i.row()), "ID").toString();
    if (number.isEmpty())
        return;
    switch (kind()) {
    // The pointer deletes the dialog at the end of the case, although it also has this form as
    // parent. The braces keep later case labels from jumping past its initialisation.
    case ShiftDocKind::Tickets: {
        std::unique_ptr<QDialog> d(TFormXS_XSD_POS::CreateByID(this, number));
        ui::dialogs().runModal(*d);
        break;
    }
    case ShiftDocKind::Returns: {
        std::unique_ptr<QDialog> d(TFormXS_THD_POS::CreateByID(this, number));
        ui::dialogs().runModal(*d);
        break;
    }
    // Recharges have no dialog class used here; they are opened by document type and number
    // through openDocument.
    case ShiftDocKind::Recharges:
        core::openDocument(DM().Login, DM().MainConnection, QStringLiteral("CZD"), number, this);
        break;
    }
}

// ---- XS203 ----

TFormXS203::TFormXS203(QWidget *parent)
    : TFormReport(
          [] {
              ReportDef s;
              s.code = QStringLiteral("XS203");
              s.caption = QStringLiteral("商品明细表");
              s.noDates = true;
              s.department = false;
              s.category = true;
              s.landscape = true;
              s.footerWord.clear();
              return s;
          }(),
          parent)
{
    setWindowTitle(def().caption + QStringLiteral("-") + DM().Login.OperatorName);
    secondRow()->insertWidget(0, radioGroup(this, "RadioGroup1", "汇总类型", {&RBOpenShift, &RBToday},
                                            {"未交班单据", "今日单据"}));
    // Has to precede the relabel below, which hides a column of this list.
    setFields(shiftGoodsFields(attrCaptions()), QStringLiteral("SPBM"));
    // Stock quantities only for those who may see them.
    if (DM().LacksRight(nullptr, QStringLiteral("POS_SEE_KCSL")))
        relabel(QStringLiteral("KCSL"), QStringLiteral("库存数量"), false);
}

bool TFormXS203::runReport()
{
    const ShiftScope scope = RBToday->isChecked() ? ShiftScope::Today : ShiftScope::OpenShift;
    // Unlike the other forms, this one leaves filling the table to the rules function. The
    // category condition is built for the column S.LB, so the query there must use the alias S.
    runShiftGoods(connection(), table(), scope, category(QStringLiteral("S.LB")), shiftOperator(), today());
    return true;
}

// ---- hosts ----

QDialog *shiftReportHost(QWidget *owner, ShiftReportKind kind, const QString &number)
{
    auto *host = new QDialog(owner);
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    TFormReport *w = nullptr;
    switch (kind) {
    case ShiftReportKind::Handovers:
        w = new TFormXS201(host);
        break;
    case ShiftReportKind::Documents:
        w = new TFormXS202(host);
        break;
    case ShiftReportKind::Goods:
        w = new TFormXS203(host);
        break;
    case ShiftReportKind::HandoverLines:
        w = new TFormXS204(number, host);
        break;
    }
    // Gives the host a name such as "TFormXS201". The title is taken from the finished form
    // because some constructors add the operator or the number to it.
    host->setObjectName(QStringLiteral("TForm") + w->def().code);
    host->setWindowTitle(w->windowTitle());
    layout->addWidget(w);
    if (kind == ShiftReportKind::HandoverLines) {
        host->resize(560, 360);
    } else {
        // Maximised, also where no window manager does it.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            host->setGeometry(screen->availableGeometry());
        host->setWindowState(Qt::WindowMaximized);
    }
    // The frame's 退出 closes the host instead of the frame inside it.
    if (w->tbExit) {
        // Drops only the connections from the exit button to the form; other receivers keep
        // theirs. Rejecting the host then ends its modal run.
        QObject::disconnect(w->tbExit, nullptr, w, nullptr);
        QObject::connect(w->tbExit, &QToolButton::clicked, host, &QDialog::reject);
    }
    return host;
}

void showShiftReport(QWidget *owner, ShiftReportKind kind, const QString &number)
{
    // Owns the host for the length of the modal run, so the dialog and the form in it are
    // destroyed on return and do not pile up under the owner. The number matters only for
    // HandoverLines.
    std::unique_ptr<QDialog> host(shiftReportHost(owner, kind, number));
    ui::dialogs().runModal(*host);
}

} // namespace sales

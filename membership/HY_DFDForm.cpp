/*
 * Builds the window for redeeming a member's points and a read-only list of past redemptions. The
 * form's constructor lays out four header rows and binds editors to fields of the document header.
 * The remaining points and the list of contents have no binding, so showMember and fillContents
 * refresh them. Typed text and a picked partner both end in memberEntered, which searches, lets
 * the user choose among several matches and passes the code to the service through bill(). Member
 * entry and the hot keys do nothing unless the document is open and not audited.
 */
#include "HY_DFDForm.h"

#include "business/DocumentFormParts.h"
#include "core/DMForm.h"
#include "core/NumberEntry.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using business::parts::label;

namespace {

// The editors of this window carry tag 9.
template <class W>
W *editor(QWidget *parent, QHBoxLayout *row, const char *name, int tag = 9)
{
    return business::parts::editor<W>(parent, row, name, tag);
}

} // namespace

namespace membership {

// Takes the common document entry for pointsDef() and overrides just its programs field, so other
// settings of the entry follow the document frame.
core::WindowEntry pointsWindowEntry()
{
    core::WindowEntry e = business::documentWindowEntry(pointsDef(), [](QWidget *parent) { return new TFormHY_DFD(parent); });
    e.programs = core::ProgramKind::Both;
    return e;
}

} // namespace membership

// Builds a private entry whose factory captures the session and runs it at once, so the window
// gets the same surrounding dialog as one opened through pointsWindowEntry().
QDialog *TFormHY_DFD::CreateByHY(QWidget *owner, const QString &memberCode, business::DocumentSession *session)
{
    core::WindowEntry e = business::documentWindowEntry(
        membership::pointsDef(), [session](QWidget *parent) { return new TFormHY_DFD(parent, session); });
    // The cast is unchecked: it relies on the factory returning a QDialog, with the form somewhere
    // among that dialog's children.
    auto *dialog = static_cast<QDialog *>(e.factory(owner));
    // The member is filled in only when a document is open. Passing false for typed keeps a code
    // without a match from raising the warning; the dialog is returned either way.
    if (auto *form = dialog->findChild<TFormHY_DFD *>(); form && !memberCode.isEmpty() && form->service().isOpen())
        form->memberEntered(memberCode, false);
    return dialog;
}

QDialog *TFormHY_DFD::CreateByID(QWidget *owner, const QString &number, business::DocumentSession *session)
{
    core::WindowEntry e = business::documentWindowEntry(
        membership::pointsDef(), [session](QWidget *parent) { return new TFormHY_DFD(parent, session); });
    return e.factoryForNumber(owner, number);
}

// The base class gets a maker for the service rather than a finished one. Because that maker
// creates a PointsRedemptionService, the unchecked cast in bill() holds; change both together.
TFormHY_DFD::TFormHY_DFD(QWidget *parent, business::DocumentSession *given)
    : business::TFormDocument(
          given, [](business::DocumentSession &s) { return std::make_unique<membership::PointsRedemptionService>(s); }, parent)
{
    auto *row1 = new QHBoxLayout;
    headerArea()->addLayout(row1);
    label(this, row1, QStringLiteral("会员"));
    DBEdit_DW = editor<QLineEdit>(this, row1, "DBEdit_DW");
    DBEdit_DW->setMaximumWidth(140);
    btTS = editor<QPushButton>(this, row1, "btTS");
    btTS->setText(QStringLiteral("..."));
    btTS->setAutoDefault(false);
    Label_DWMC = label(this, row1, {});
    Label_DWMC->setObjectName(QStringLiteral("Label_DWMC"));
    label(this, row1, QStringLiteral("剩余积分"));
    // Display only, not bound to a header field: showMember writes it, and the user can neither
    // edit it nor tab into it.
    DBEdit_SYJF = editor<QLineEdit>(this, row1, "DBEdit_SYJF", 0);
    DBEdit_SYJF->setReadOnly(true);
    DBEdit_SYJF->setFocusPolicy(Qt::NoFocus);
    DBEdit_SYJF->setMaximumWidth(120);
    row1->addStretch();

    auto *row2 = new QHBoxLayout;
    headerArea()->addLayout(row2);
    label(this, row2, QStringLiteral("兑现积分"));
    DBEdit_DXJF = editor<QLineEdit>(this, row2, "DBEdit_DXJF");
    DBEdit_DXJF->setMaximumWidth(120);
    label(this, row2, QStringLiteral("兑现内容"));
    DBComboBox_DXNR = editor<QComboBox>(this, row2, "DBComboBox_DXNR");
    // Free text is allowed beside the suggestions. This must come before the lineEdit() calls
    // below, since a combo box that is not editable has no line edit and returns null.
    DBComboBox_DXNR->setEditable(true);
    DBComboBox_DXNR->setInsertPolicy(QComboBox::NoInsert);
    DBComboBox_DXNR->lineEdit()->setMaxLength(100);
    DBComboBox_DXNR->setMinimumWidth(260);
    row2->addStretch();

    auto *row3 = new QHBoxLayout;
    headerArea()->addLayout(row3);
    label(this, row3, QStringLiteral("部门"));
    DBLookupComboboxEh_BM = editor<QComboBox>(this, row3, "DBLookupComboboxEh_BM");
    Label_BMMC = label(this, row3, {});
    label(this, row3, QStringLiteral("经办人"));
    DBLookupComboboxEh_JBR = editor<QComboBox>(this, row3, "DBLookupComboboxEh_JBR");
    Label_JBRMC = label(this, row3, {});
    label(this, row3, QStringLiteral("制单人"));
    Label_ZDR = label(this, row3, {});
    label(this, row3, QStringLiteral("审核人"));
    Label_SHR = label(this, row3, {});
    row3->addStretch();

    auto *row4 = new QHBoxLayout;
    headerArea()->addLayout(row4);
    label(this, row4, QStringLiteral("备注"));
    DBMemo_BZ = editor<QLineEdit>(this, row4, "DBMemo_BZ", 5);
    DBMemo_BZ->setMaxLength(250);
    DBMemo_BZ->setToolTip(QStringLiteral("Ctrl+Enter 换行"));

    // Bindings need the widgets created above. The field names are those of the document header,
    // the same that memberEntered, fillContents and pointsEntered use.
    bindDepartmentAndStaff(DBLookupComboboxEh_BM, Label_BMMC, DBLookupComboboxEh_JBR, Label_JBRMC);
    bindText(DBEdit_DW, QStringLiteral("DWBM"));
    bindLabel(Label_DWMC, QStringLiteral("DWMC"));
    bindNumber(DBEdit_DXJF, QStringLiteral("DXJF"), 2);
    bindText(DBComboBox_DXNR->lineEdit(), QStringLiteral("DXNR"));
    bindText(DBMemo_BZ, QStringLiteral("BZ"));
    bindMakerAndAuditor(Label_ZDR, Label_SHR);

    // Without HY_SG the member is chosen with the picker only.
    m_memberTyped = session().rights.hasOther(session().login.LoginName, QStringLiteral("HY_SG"));
    if (!m_memberTyped) {
        DBEdit_DW->setReadOnly(true);
        DBEdit_DW->setFocusPolicy(Qt::NoFocus);
        DBEdit_DW->setStyleSheet(QStringLiteral("QLineEdit { background: #e0e0e0; }"));
    }
    // editingFinished also fires when focus leaves an untouched box, so the modified flag filters
    // out visits without typing. It is cleared before the call because memberEntered may open a
    // dialog, and the loss of focus would fire the signal again and repeat the search.
    connect(DBEdit_DW, &QLineEdit::editingFinished, this, [this] {
        if (DBEdit_DW->isModified()) {
            DBEdit_DW->setModified(false);
            memberEntered(DBEdit_DW->text().trimmed(), true);
        }
    });
    connect(btTS, &QPushButton::clicked, this, &TFormHY_DFD::btTSClick);
    // Same guard as for the member box: the warning shown by pointsEntered takes the focus away
    // and would otherwise start a second check.
    connect(DBEdit_DXJF, &QLineEdit::editingFinished, this, [this] {
        if (DBEdit_DXJF->isModified()) {
            DBEdit_DXJF->setModified(false);
            pointsEntered();
        }
    });
    // activated is emitted for a choice by the user, not for a change made by code; afterOpen
    // covers the department that comes with a loaded document.
    connect(DBLookupComboboxEh_BM, &QComboBox::activated, this, [this] { fillContents(); });
    finishSetup();
}

void TFormHY_DFD::afterOpen()
{
    showMember();
    fillContents();
}

// Without a member the box is left empty, so "0.00" means a member who was found and has no points
// left.
void TFormHY_DFD::showMember()
{
    const membership::PointsRedemptionService::Member m = bill().member();
    DBEdit_SYJF->setText(m.found ? QString::number(m.remaining, 'f', 2) : QString());
}

void TFormHY_DFD::fillContents()
{
    // What was given for points before in the department.
    const QString dept = service().isOpen() ? service().headerValue(QStringLiteral("BMBM")).toString() : QString();
    // clear() also wipes the edit text of an editable combo box, so the text is saved here and put
    // back after the refill. The blocker keeps the combo box's own signals from firing meanwhile.
    const QString typed = DBComboBox_DXNR->currentText();
    const QSignalBlocker quiet(DBComboBox_DXNR);
    DBComboBox_DXNR->clear();
    if (!dept.isEmpty()) {
        // The department code is matched as a prefix, so 01 also brings the contents used under
        // 0101. Without a department the list stays empty.
        db::Rows r = service().connection().query(
            QStringLiteral("select distinct DXNR from DFD_ZB where BMBM like ? and DXNR is not null and DXNR<>'' order by DXNR"),
            {dept + QLatin1Char('%')});
        while (r.next())
            DBComboBox_DXNR->addItem(r.value(0).toString());
    }
    DBComboBox_DXNR->setCurrentText(typed);
}

// Looks the text up as a partner: no match clears the member, one match is taken directly, and
// several are offered for choice. With typed false, a missing match clears the member without a
// message.
void TFormHY_DFD::memberEntered(const QString &text, bool typed)
{
    if (!service().isOpen() || service().isAudited())
        return;
    db::Dataset found(service().connection(), QStringLiteral("BM_WLDW"), {QStringLiteral("BM")});
    bill().findPartners(found, text);
    if (found.rowCount() == 0) {
        if (typed)
            ui::showWarning(this, QStringLiteral("无符合条件的往来单位！"));
        bill().setMember(QString());
        // Code and name are set to null in the header as well, so that showBindings, which
        // follows, cannot bring back the previous partner.
        service().header().setValue(0, "DWBM", QVariant());
        service().header().setValue(0, "DWMC", QVariant());
        showBindings();
        showMember();
        DBEdit_DW->setFocus();
        return;
    }
    if (found.rowCount() > 1) {
        const core::Outcome o = core::entryPoints().showPartnerMatches(found);
        // When the choice is cancelled or the window is not available, setMember is not called;
        // the focus returns to the box for another try.
        if (o != core::Outcome::Ok) {
            if (o == core::Outcome::NotAvailable)
                ui::showWarning(this, QStringLiteral("往来单位选择窗口不可用！"));
            DBEdit_DW->setFocus();
            return;
        }
    }
    // Row 0 is read for a single match and after a choice alike, so the choice window has to leave
    // the chosen partner in the first row of found.
    bill().setMember(found.value(0, "BM").toString());
    showBindings();
    showMember();
}

// The picked code takes the same path as typed text, so the header and the remaining points are
// updated in one place.
void TFormHY_DFD::btTSClick()
{
    if (!service().isOpen() || service().isAudited())
        return;
    const core::Picked p = core::entryPoints().choosePartner(QStringLiteral("KH"));
    if (p.outcome == core::Outcome::NotAvailable) {
        ui::showWarning(this, QStringLiteral("往来单位选择窗口不可用！"));
        return;
    }
    if (p.ok())
        memberEntered(p.code, false);
}

// Returns true when the points are acceptable. Empty text skips the parsing and is checked as 0
// points; a true result from ParseNumber means the text was refused.
bool TFormHY_DFD::pointsEntered()
{
    const QString text = DBEdit_DXJF->text().trimmed();
    double points = 0;
    if (!text.isEmpty() && core::ParseNumber({&service().header(), 0, QStringLiteral("DXJF"), 2, QStringLiteral("兑现积分")}, text,
                                             QStringLiteral("兑现积分"), points)) {
        DBEdit_DXJF->setFocus();
        return false;
    }
    if (const auto refusal = bill().pointsRefusal(points)) {
        ui::showWarning(this, *refusal);
        DBEdit_DXJF->setFocus();
        return false;
    }
    return true;
}

// Returns true when the action was handled here. A closed or audited document gives false for any
// action, so its editors are not focused by key.
bool TFormHY_DFD::kindHotKey(int action)
{
    if (!service().isOpen() || service().isAudited())
        return false;
    switch (action) {
    case 111:
        DBLookupComboboxEh_BM->setFocus();
        return true;
    case 121:
        DBEdit_DW->setFocus();
        return true;
    case 161:
        DBLookupComboboxEh_JBR->setFocus();
        return true;
    case 352:
        DBMemo_BZ->setFocus();
        return true;
    case 401:
        btTSClick();
        return true;
    default:
        return false;
    }
}

// ---- Points history ----

TFormHY_Dxjf::TFormHY_Dxjf(QWidget *owner, const QString &memberName, const QString &memberCode) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormHY_Dxjf"));
    setWindowTitle(QStringLiteral("兑现积分历程 - ") + memberName);
    auto *layout = new QVBoxLayout(this);
    DBGridEh1 = new QTableWidget(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->verticalHeader()->hide();
    const QStringList titles{QStringLiteral("单据日期"), QStringLiteral("单据类型"), QStringLiteral("单据编号"), QStringLiteral("兑现积分"),
                             QStringLiteral("兑现内容"), QStringLiteral("经办人"),   QStringLiteral("备注")};
    DBGridEh1->setColumnCount(int(titles.size()));
    DBGridEh1->setHorizontalHeaderLabels(titles);
    // The query runs once, while the dialog is being built. If it fails, the message is shown and
    // rows stays empty, so the dialog still opens with just its column titles.
    std::vector<membership::PointsHistoryRow> rows;
    try {
        rows = membership::pointsHistory(DM().MainConnection, memberCode);
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("查询"), e.message());
    }
    DBGridEh1->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const membership::PointsHistoryRow &h = rows[std::size_t(r)];
        // The order of the cells must match the titles above. The loop bound 7 and the
        // right-aligned column 3, the points, depend on it too, so change them together.
        const QString cells[] = {h.RQ.isValid() ? h.RQ.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(),
                                 h.LX, h.ID, QString::number(h.DXJF, 'f', 2), h.DXNR, h.JBRMC, h.BZ};
        for (int c = 0; c < 7; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c == 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item, so nothing here deletes it.
            DBGridEh1->setItem(r, c, item);
        }
    }
    DBGridEh1->resizeColumnsToContents();
    layout->addWidget(DBGridEh1);
    resize(820, 420);
}

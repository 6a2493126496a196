/*
 * Edits one voucher in a window built on the document frame, and wraps the same form in a dialog
 * for callers that name a voucher. Header widgets are filled by afterOpen and read back by
 * writeHeaderFromWindow, while line edits pass through the grid's onSetText hook into the
 * service's line dataset. A summary or account can come from typing, a cell button, a hot key or
 * from leaving an empty cell, and these ways meet in the same pick and apply methods. m_summary
 * carries the last summary to new lines, and m_loadingTemplate silences the grid reactions while a
 * template is written.
 */
#include "ZW_JzpzForm.h"

#include "FormParts.h"
#include "business/DocumentFormParts.h"
#include "ZW_JzpzMBForm.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/RightsCheck.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/text/Decimal.h"
#include "platform/text/NumberText.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace accounting {

namespace {

const QString kTip = QStringLiteral("提示：");
const QString kAddTemplate = QStringLiteral("AddNewTemplate");
const QString kRefresh = QStringLiteral("RefreshTemplates");

QLabel *labelOf(QWidget *parent, const QString &text)
{
    return new QLabel(text, parent);
}

} // namespace

// The dialog flag goes to the service for its message wording and to m_dialog, which buildWindow
// reads to choose between the template tree and the dialog's own delete. The widgets are made
// before finishSetup runs.
TFormZW_Jzpz::TFormZW_Jzpz(business::DocumentSession session, QWidget *parent, bool dialog)
    : business::TFormDocument(std::make_unique<VoucherService>(std::move(session), dialog), parent), m_dialog(dialog)
{
    setWindowTitle(dialog ? QStringLiteral("登记记帐凭证(单)") : QStringLiteral("登记记账凭证"));
    buildWindow();
    finishSetup();
}

TFormZW_Jzpz::~TFormZW_Jzpz() = default;

// Puts the number in the field without opening the voucher; the dialog's CreateByID goes one step
// further and runs Edit_IDExit as well.
TFormZW_Jzpz *TFormZW_Jzpz::CreateByID(QWidget *owner, const QString &number)
{
    auto *w = new TFormZW_Jzpz(business::DocumentSession::fromDataModule(DM()), owner);
    w->Edit_ID->setText(number);
    return w;
}

void TFormZW_Jzpz::buildWindow()
{
    // The frame's labels are found by their text, so a caption changed in the frame would no
    // longer be replaced here.
    for (QLabel *l : findChildren<QLabel *>()) {
        if (l->text() == QStringLiteral("单据编号"))
            l->setText(QStringLiteral("凭证编号："));
        else if (l->text() == QStringLiteral("开单日期"))
            l->setText(QStringLiteral("日期："));
    }
    Edit_ID->setMaxLength(20);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Before any voucher is open the picker shows the business date.
    const QDate today = service().session().login.ServerDate;
    DateTimePicker1->setDate(today.isValid() ? today : QDate::currentDate());

    auto *row = new QHBoxLayout;
    headerArea()->addLayout(row);
    row->addWidget(labelOf(this, QStringLiteral("凭证字：")));
    DBComboBox_PZZ = new QComboBox(this);
    DBComboBox_PZZ->setObjectName(QStringLiteral("DBComboBox_PZZ"));
    DBComboBox_PZZ->setEditable(true);
    DBComboBox_PZZ->addItems({QStringLiteral("记"), QStringLiteral("收"), QStringLiteral("付"), QStringLiteral("转")});
    DBComboBox_PZZ->lineEdit()->setMaxLength(10);
    DBComboBox_PZZ->setProperty("tag", 9);
    DBComboBox_PZZ->setMinimumWidth(90); // "记帐" of a new voucher shows whole
    row->addWidget(DBComboBox_PZZ);
    row->addWidget(labelOf(this, QStringLiteral("附件数量(张)：")));
    DBEdit_FJS = new QLineEdit(this);
    DBEdit_FJS->setObjectName(QStringLiteral("DBEdit_FJS"));
    DBEdit_FJS->setProperty("tag", 9);
    // The count is judged as typed: a text that is not one is refused and
    // the count stays.
    connect(DBEdit_FJS, &QLineEdit::editingFinished, this, [this] {
        VoucherService &s = voucher();
        if (!s.isOpen() || s.isAudited())
            return;
        const QString typed = DBEdit_FJS->text().trimmed();
        const QString caption = QStringLiteral("附件数量(张)");
        const text::IntegerCheck check = text::checkIntegerText(typed);
        // An empty text passes, and writeHeaderFromWindow later stores it as 0.
        if (!typed.isEmpty() && check != text::IntegerCheck::Good) {
            BLL_2::ShowMsg(this, text::integerCheckText(check, caption, typed), QStringLiteral("提示"));
            DBEdit_FJS->setText(s.headerValue(QStringLiteral("FJS")).toString());
        }
    });
    DBEdit_FJS->setMaximumWidth(80);
    row->addWidget(DBEdit_FJS);
    row->addStretch();

    // The lines: columns before any voucher is open.
    db::Dataset &lines = *service().lines();
    lines.load(QStringLiteral("select * from JZPZ_MX where ID=?"), {QString()});
    DBGridEh1->setDataset(lines, {business::parts::totalsLabel(gridColumn("ZY", "摘要", true, -1, ui::FooterKind::None, 220)),
                                  gridColumn("KMBM", "科目编码", true, -1, ui::FooterKind::None, 120),
                                  gridColumn("KMQC", "科目全称", false, -1, ui::FooterKind::None, 260),
                                  gridColumn("JFJE", "借方金额", true, 2, ui::FooterKind::Sum, 110),
                                  gridColumn("DFJE", "贷方金额", true, 2, ui::FooterKind::Sum, 110)});
    DBGridEh1->setFooterVisible(true);
    m_editors = new ui::CellEditors(DBGridEh1);
    m_editors->setButton(QStringLiteral("ZY"), [this](int r) { pickSummary(r); }, {0, false, QStringLiteral("btZY")});
    m_editors->setButton(QStringLiteral("KMBM"), [this](int r) { PickAccount(r); }, {0, false, QStringLiteral("btKMBM")});
    // False tells the model that the value was dealt with here, either stored or refused; true
    // leaves other fields to the model. The summary and account handlers return false for the same
    // reason.
    DBGridEh1->datasetModel()->onSetText = [this](int r, const QString &field, const QVariant &v) {
        if (field == QLatin1String("ZY"))
            return SQL_MXZYSetText(r, v.toString());
        if (field == QLatin1String("KMBM"))
            return SQL_MXKMBMSetText(r, v.toString().trimmed());
        if (field == QLatin1String("JFJE") || field == QLatin1String("DFJE")) {
            // The cell editor judged the typed text; a text set from elsewhere
            // meets the same rule.
            QVariant amount = v;
            // A text has to pass the number check for the column, with a two-decimal column
            // assumed when the dataset has no specification. Values of other types skip the check.
            if (v.typeId() == QMetaType::QString
                && !ui::takeTypedNumber(this, service().lines()->columnSpec(field).value_or(db::ColumnSpec{db::ColumnSpec::Type::Decimal, -1, -1, 2}), v.toString(),
                                        field == QLatin1String("JFJE") ? QStringLiteral("借方金额") : QStringLiteral("贷方金额"),
                                        amount))
                return false;
            // An emptied amount is stored as 0, not as null, and others are rounded to cents with
            // halves going away from zero: 0.125 becomes 0.13 and -0.125 becomes -0.13.
            service().lines()->setValue(r, field, amount.isNull() ? QVariant(0.0) : QVariant(text::roundHalfAway(amount.toDouble(), 2)));
            RecalcTotals();
            return false;
        }
        return true;
    };
    // A row added to the dataset gets the remembered summary through lineInserted.
    connect(&lines, &db::Dataset::rowInserted, this, [this](int r) { lineInserted(r); });
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                // Leaving an empty summary or account cell opens its picker.
                if (!before.isValid() || now.row() != before.row() || !service().isOpen() || service().isAudited()
                    || m_loadingTemplate)
                    return;
                const int r = DBGridEh1->datasetRow(before.row());
                db::Dataset &l = *service().lines();
                // The view row is translated to a dataset row, and one with no line behind it is
                // dropped.
                if (r < 0 || r >= l.rowCount())
                    return;
                const QString field = DBGridEh1->fieldName(before.column());
                if (field == QLatin1String("ZY") && l.value(r, field).toString().trimmed().isEmpty())
                    pickSummary(r);
                else if (field == QLatin1String("KMBM") && l.value(r, field).toString().trimmed().isEmpty())
                    PickAccount(r);
            });

    if (!m_dialog) {
        tv_mb = new QTreeWidget(this);
        tv_mb->setObjectName(QStringLiteral("tv_mb"));
        tv_mb->setHeaderHidden(true);
        tv_mb->setMaximumWidth(180);
        auto *root = qobject_cast<QVBoxLayout *>(layout());
        // The grid's place is noted before it is taken out, so the tree and grid go back side by
        // side at the same position in the layout.
        const int at = root->indexOf(DBGridEh1);
        root->removeWidget(DBGridEh1);
        auto *body = new QHBoxLayout;
        body->addWidget(tv_mb);
        body->addWidget(DBGridEh1, 1);
        root->insertLayout(at, body, 1);
        connect(tv_mb, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *i) { tv_mbClick(i); });
        FillTemplateTree();
    } else {
        // Null receiver and slot cut the connections made so far to this button's click. Without
        // that the frame's own delete would run beside dialogDelete.
        disconnect(tbDelete, &QToolButton::clicked, nullptr, nullptr);
        connect(tbDelete, &QToolButton::clicked, this, [this] { dialogDelete(); });
    }

    QHBoxLayout *bottom = bottomArea();
    // The counter places these widgets in front of what the area already holds. The four labels
    // take 0 to 3, and the button lambda, which captures the counter by reference, continues with
    // 4, 5 and 6.
    int at = 0;
    bottom->insertWidget(at++, labelOf(this, QStringLiteral("制单人：")));
    Label_ZDR = labelOf(this, QString());
    Label_ZDR->setObjectName(QStringLiteral("Label_ZDR"));
    Label_ZDR->setMinimumWidth(70);
    bottom->insertWidget(at++, Label_ZDR);
    bottom->insertWidget(at++, labelOf(this, QStringLiteral("审核人：")));
    Label_SHR = labelOf(this, QString());
    Label_SHR->setObjectName(QStringLiteral("Label_SHR"));
    Label_SHR->setMinimumWidth(70);
    bottom->insertWidget(at++, Label_SHR);
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        bottom->insertWidget(at++, b);
        return b;
    };
    btBalance = button("btBalance", QStringLiteral("自动找平(&B)"));
    btPrior = button("btPrior", QStringLiteral("前翻(Ctrl+↑)"));
    btNext = button("btNext", QStringLiteral("后翻(Ctrl+↓)"));
    connect(btBalance, &QPushButton::clicked, this, &TFormZW_Jzpz::btBalanceClick);
    connect(btPrior, &QPushButton::clicked, this, &TFormZW_Jzpz::btPriorClick);
    connect(btNext, &QPushButton::clicked, this, &TFormZW_Jzpz::btNextClick);
    // A new number forgets the remembered summary; the dialog keeps it.
    connect(Edit_ID, &QLineEdit::textChanged, this, [this] {
        if (!m_dialog && !service().isOpen())
            m_summary.clear();
    });
}

// Builds the tree from the enabled templates. An item carries its template code or a command word
// under Qt::UserRole, and tv_mbClick decides by that value, not by the text shown. In the dialog
// there is no tree and the call does nothing.
void TFormZW_Jzpz::FillTemplateTree()
{
    if (!tv_mb)
        return;
    // This deletes the old items, so a caller must not use an item pointer taken before the call.
    tv_mb->clear();
    auto *root = new QTreeWidgetItem(tv_mb, {QStringLiteral("凭证模版")});
    root->setData(0, Qt::UserRole, QStringLiteral("*"));
    try {
        for (db::Rows r = service().connection().query(
                 QStringLiteral("select BM,MC from BM_PZMB where QY_FLAG='T' order by BM"));
             r.next();) {
            auto *item = new QTreeWidgetItem(root, {r.value(1).toString()});
            item->setData(0, Qt::UserRole, r.value(0).toString());
        }
    } catch (const db::DbError &) {
        // Without the template table the tree offers only its commands.
    }
    auto *add = new QTreeWidgetItem(tv_mb, {QStringLiteral("新增模板")});
    add->setData(0, Qt::UserRole, kAddTemplate);
    auto *refresh = new QTreeWidgetItem(tv_mb, {QStringLiteral("刷新列表")});
    refresh->setData(0, Qt::UserRole, kRefresh);
    root->setExpanded(true);
}

// Runs a command item or loads a template into the open voucher. The root item, marked with an
// asterisk, does nothing.
void TFormZW_Jzpz::tv_mbClick(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString code = item->data(0, Qt::UserRole).toString();
    if (code == QLatin1String("*"))
        return;
    if (code == kAddTemplate) {
        // The editor runs modally on the same connection. The tree is not reread when it closes;
        // the refresh item does that.
        TFormZW_JzpzMB editor(service().connection(), this);
        ui::dialogs().runModal(editor);
        return;
    }
    if (code == kRefresh) {
        // The clicked item is itself deleted by the refill, hence the return straight after it.
        FillTemplateTree();
        return;
    }
    VoucherService &s = voucher();
    // With no voucher open the add action is tried first. The state is tested again afterwards,
    // because that action may leave nothing open and an audited voucher must not be changed.
    if (!s.isOpen())
        tbADDClick();
    if (!s.isOpen() || s.isAudited())
        return;
    QString summary, name = item->text(0);
    int lines = 0;
    try {
        summary = s.connection().scalar(QStringLiteral("select ZY from BM_PZMB where BM=?"), {code}).toString();
        lines = s.connection().scalar(QStringLiteral("select count(*) from JZPZ_MB where BM=?"), {code}).toInt();
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("打开失败！"), e.message());
        return;
    }
    // Remembered before the line count and the question, so lines added by hand later take the
    // template's summary even if it has no lines or the answer is No.
    m_summary = summary;
    if (lines == 0)
        return;
    if (BLL_2::ShowMsg(this, QStringLiteral("您确信要使用[") + name + QStringLiteral("]模板吗?"), kTip, ui::Icon::Question,
                       ui::Buttons::YesNo, ui::Button::No)
        != ui::Button::Yes)
        return;
    // While this is set, lineInserted fills no summary, leaving a cell opens no picker and
    // RecalcTotals does nothing. It has to be cleared before the RecalcTotals below, or the
    // footers would keep the old sums.
    m_loadingTemplate = true;
    try {
        s.applyTemplate(code, summary);
    } catch (const db::DbError &e) {
        m_loadingTemplate = false;
        BLL_2::ShowMsgReason(this, QStringLiteral("打开失败！"), e.message());
        return;
    }
    m_loadingTemplate = false;
    RecalcTotals();
}

void TFormZW_Jzpz::lineInserted(int row)
{
    if (m_loadingTemplate || !service().isOpen())
        return;
    db::Dataset &l = *service().lines();
    // A summary already present on the row is kept; only an empty one is filled.
    if (row >= 0 && row < l.rowCount() && l.value(row, QStringLiteral("ZY")).toString().isEmpty() && !m_summary.isEmpty())
        l.setValue(row, QStringLiteral("ZY"), m_summary);
}

// Returns the dataset row of the current cell, not the view row, and -1 when there is no current
// cell.
int TFormZW_Jzpz::currentLine() const
{
    const QModelIndex at = DBGridEh1->currentIndex();
    return at.isValid() ? DBGridEh1->datasetRow(at.row()) : -1;
}

void TFormZW_Jzpz::focusLine(int row, const QString &field)
{
    if (row < 0 || !DBGridEh1->model())
        return;
    // Takes a dataset row and translates it to the view's row. A field without a column of its own
    // falls back to column 0.
    DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(row), std::max(DBGridEh1->columnOfField(field), 0)));
    DBGridEh1->setFocus();
}

// Completes a typed summary from the stored ones. One match replaces the text, several open the
// chooser, and no match or a failed lookup keeps what was typed. An empty text is stored as it is.
bool TFormZW_Jzpz::SQL_MXZYSetText(int row, const QString &typed)
{
    db::Dataset &l = *service().lines();
    QString value = typed;
    if (!typed.trimmed().isEmpty()) {
        QStringList matches;
        try {
            matches = summaryMatches(service().connection(), typed.trimmed());
        } catch (const db::DbError &) {
        }
        if (matches.size() == 1) {
            value = matches.first();
        } else if (matches.size() > 1) {
            const core::Picked p = core::entryPoints().chooseCode(QStringLiteral("摘要"), typed.trimmed(), QStringLiteral("BM_ZY"));
            // Cancelling the chooser leaves both the line and the remembered summary as they were.
            if (!p.ok())
                return false;
            value = p.name;
        }
    }
    l.setValue(row, QStringLiteral("ZY"), value);
    m_summary = value;
    return false;
}

void TFormZW_Jzpz::pickSummary(int row)
{
    VoucherService &s = voucher();
    // The row is tested here because callers may pass -1: the hot keys hand over currentLine()
    // unchecked. PickAccount begins with the same test.
    if (!s.isOpen() || s.isAudited() || row < 0 || row >= s.lines()->rowCount())
        return;
    const core::Picked p = core::entryPoints().chooseCode(QStringLiteral("摘要"), QString(), QStringLiteral("BM_ZY"));
    if (!p.ok())
        return;
    s.lines()->setValue(row, QStringLiteral("ZY"), p.name);
    m_summary = p.name;
}

// Applies the account when the code finds exactly one. An empty code, no match, several matches or
// a failed lookup open the account chooser instead. The typed code itself is not written; the line
// changes through ApplyAccount.
bool TFormZW_Jzpz::SQL_MXKMBMSetText(int row, const QString &code)
{
    std::vector<AccountChoice> found;
    try {
        if (!code.isEmpty())
            found = accountsOfCode(service().connection(), code);
    } catch (const db::DbError &) {
    }
    if (found.size() == 1)
        ApplyAccount(row, found.front());
    else
        PickAccount(row);
    return false;
}

void TFormZW_Jzpz::PickAccount(int row)
{
    VoucherService &s = voucher();
    if (!s.isOpen() || s.isAudited() || row < 0 || row >= s.lines()->rowCount())
        return;
    QStringList path;
    const core::Picked p = core::entryPoints().chooseAccountPath(QStringLiteral("1"), path);
    if (!p.ok() || path.isEmpty())
        return;
    std::optional<AccountChoice> a;
    try {
        // The chosen levels are joined with commas to look the account up, so levels A, B and C
        // become "A,B,C".
        a = accountOfPath(s.connection(), path.join(QLatin1Char(',')));
    } catch (const db::DbError &) {
    }
    // If the lookup finds nothing or fails, the choice is built from the chooser's own answer, so
    // the user's pick still reaches the line.
    if (!a)
        a = AccountChoice{path, p.name, p.auxKind};
    ApplyAccount(row, *a);
}

// Common end of the typed and the picked account. An account that takes an auxiliary item asks for
// it before the line is written, so account and item go in together.
void TFormZW_Jzpz::ApplyAccount(int row, const AccountChoice &a)
{
    db::Dataset &l = *service().lines();
    std::optional<AuxItem> item;
    if (takesAuxItem(a)) {
        // The column name is made from the kind, so kind "DW" reads "DWBM"; its value goes to the
        // chooser as the current choice. If the chooser is cancelled, the account is still
        // applied, without an item.
        const QString current = l.value(row, a.auxKind + QStringLiteral("BM")).toString();
        const core::Picked p = core::entryPoints().chooseAuxItem(a.auxKind, current);
        if (p.ok())
            item = AuxItem{p.code, p.name};
    }
    applyAccount(l, row, a, item);
}

void TFormZW_Jzpz::btBalanceClick()
{
    VoucherService &s = voucher();
    if (!s.isOpen() || s.isAudited())
        return;
    // A row of 0 or more is the line to go on with, and the cursor moves to its account cell. A
    // negative result moves nothing.
    const int row = autoBalance(*s.lines(), s.number(), m_summary);
    RecalcTotals();
    if (row >= 0)
        focusLine(row, QStringLiteral("KMBM"));
}

void TFormZW_Jzpz::btPriorClick()
{
    // Goes through the same dispatcher as the hot keys; btNextClick does so with 702.
    handleHotKey(701);
}

void TFormZW_Jzpz::btNextClick()
{
    handleHotKey(702);
}

// The header widgets are not bound to the dataset, so the values are copied into them here.
// Changes travel back through writeHeaderFromWindow.
void TFormZW_Jzpz::afterOpen()
{
    VoucherService &s = voucher();
    if (!s.isOpen())
        return;
    DBComboBox_PZZ->setCurrentText(s.headerValue(QStringLiteral("PZZ")).toString());
    DBEdit_FJS->setText(s.headerValue(QStringLiteral("FJS")).toString());
    Label_ZDR->setText(s.headerValue(QStringLiteral("ZDR")).toString());
    Label_SHR->setText(s.headerValue(QStringLiteral("SHR")).toString());
    RecalcTotals();
}

void TFormZW_Jzpz::RecalcTotals()
{
    // Skipped during a template load, where tv_mbClick refreshes once at the end.
    if (!m_loadingTemplate)
        DBGridEh1->refreshFooters();
}

// Copies the widgets into header row 0 and leaves a closed or audited voucher untouched. The date
// is stored at midnight. A blank word becomes an empty PZZ, which the service's checkHeader
// refuses.
void TFormZW_Jzpz::writeHeaderFromWindow()
{
    VoucherService &s = voucher();
    if (!s.isOpen() || s.isAudited())
        return;
    db::Dataset &h = s.header();
    h.setValue(0, QStringLiteral("RQ"), QDateTime(DateTimePicker1->date(), QTime(0, 0)));
    h.setValue(0, QStringLiteral("PZZ"), DBComboBox_PZZ->currentText().trimmed());
    // toInt gives 0 for an empty text or one that is not an integer.
    h.setValue(0, QStringLiteral("FJS"), DBEdit_FJS->text().toInt());
}

bool TFormZW_Jzpz::unauditRefused()
{
    // The same DJLX rule as the service's unauditRefusal, but read from the loaded header, so the
    // warning comes without a query.
    return BLL_2::WarnIf(this, voucher().headerValue(QStringLiteral("DJLX")).toString() != QLatin1String("SG"),
                         texts::machineNoUnaudit());
}

// Handles the voucher's own action numbers and returns true for them; false leaves an unknown
// number to the caller.
bool TFormZW_Jzpz::kindHotKey(int action)
{
    switch (action) {
    case 1:
        Edit_ID->setFocus();
        return true;
    case 2:
        DateTimePicker1->setFocus();
        return true;
    case 3:
        DBComboBox_PZZ->setFocus();
        return true;
    case 4:
        DBEdit_FJS->setFocus();
        return true;
    case 361:
        // With no current cell currentLine() is -1, and row 0 is taken instead.
        focusLine(std::max(currentLine(), 0), QStringLiteral("ZY"));
        return true;
    case 411:
        // The focus moves first so that currentLine() below has a row to give. In an empty grid it
        // stays -1 and pickSummary returns at once; action 412 works the same way with
        // PickAccount.
        focusLine(std::max(currentLine(), 0), QStringLiteral("ZY"));
        pickSummary(currentLine());
        return true;
    case 412:
        focusLine(std::max(currentLine(), 0), QStringLiteral("KMBM"));
        PickAccount(currentLine());
        return true;
    default:
        return false;
    }
}

double TFormZW_Jzpz::printAmount()
{
    return voucher().totals().creditAmount();
}

void TFormZW_Jzpz::setButtonsAndEditors()
{
    business::TFormDocument::setButtonsAndEditors();
    // This may be called before buildWindow has made the widgets. btBalance is created after both
    // name labels, so testing it covers them too.
    if (!btBalance)
        return;
    const bool editable = voucher().isOpen() && !voucher().isAudited();
    btBalance->setEnabled(editable);
    if (!voucher().isOpen()) {
        Label_ZDR->clear();
        Label_SHR->clear();
        // Where the frame shows no date, the voucher window keeps the business date.
        const QDate today = voucher().session().login.ServerDate;
        DateTimePicker1->setDate(today.isValid() ? today : QDate::currentDate());
    } else {
        // Read again at each refresh, because the auditor's name can change while the same voucher
        // stays open.
        Label_SHR->setText(voucher().headerValue(QStringLiteral("SHR")).toString());
    }
}

// The dialog's replacement for the frame's delete. The order is right, audited state, question,
// then removal, so an operator without the right is not asked to confirm.
void TFormZW_Jzpz::dialogDelete()
{
    VoucherService &s = voucher();
    const business::DocumentSession &session = s.session();
    if (!s.isOpen() || core::lacksBillRight(def().kind, QStringLiteral("Delete"), session.login.LoginName, session.rights.BillRights))
        return;
    if (BLL_2::WarnIf(this, s.isAudited(), QStringLiteral("该记帐凭证已审核通过，不能删除！")))
        return;
    if (BLL_2::ShowMsg(this, QStringLiteral("您确信要删除该记帐凭证吗?"), kTip, ui::Icon::Question, ui::Buttons::YesNo, ui::Button::No)
        != ui::Button::Yes)
        return;
    try {
        s.remove();
    } catch (const std::exception &e) {
        // A database error gives its own message; other standard exceptions give what(), read as
        // UTF-8.
        const auto *d = dynamic_cast<const db::DbError *>(&e);
        BLL_2::ShowMsgReason(this, QStringLiteral("删除失败！"), d ? d->message() : QString::fromUtf8(e.what()));
        return;
    }
    // The field is emptied after a successful removal only, so after a failure the number is still
    // there for another try.
    Edit_ID->clear();
    setButtonsAndEditors();
    BLL_2::ShowMsg(this, QStringLiteral("删除成功！"), kTip, ui::Icon::Information);
}

// ---- The dialog ----

TFormZW_JzpzShow::TFormZW_JzpzShow(QWidget *owner, business::DocumentSession session) : QDialog(owner)
{
    setObjectName(QStringLiteral("TFormZW_JzpzShow"));
    setWindowTitle(QStringLiteral("登记记帐凭证(单)"));
    auto *layout = new QVBoxLayout(this);
    // The form is a child of the dialog and is built with the dialog flag, so it has no template
    // tree.
    m_form = new TFormZW_Jzpz(std::move(session), this, true);
    m_form->setObjectName(QStringLiteral("TFormZW_JzpzShow_frame"));
    layout->addWidget(m_form);
    resize(860, 560);
}

TFormZW_JzpzShow *TFormZW_JzpzShow::CreateByID(QWidget *owner, const QString &number)
{
    auto *d = new TFormZW_JzpzShow(owner, business::DocumentSession::fromDataModule(DM()));
    d->form().Edit_ID->setText(number);
    // Setting the text in code does not leave the field, so the exit handler is called by hand to
    // act on the number.
    d->form().Edit_IDExit();
    return d;
}

// Decides whether closing the dialog must ask first. A stored voucher counts as changed as soon as
// changes are pending. A new one counts only when a line has an account or an amount other than 0:
// its preset word and count, or a line with just a summary, are not worth a question.
bool TFormZW_Jzpz::hasTypedChanges()
{
    VoucherService &s = voucher();
    if (!s.isOpen() || s.isAudited() || !s.hasPendingChanges())
        return false;
    if (!s.isNew())
        return true;
    const db::Dataset &l = *s.lines();
    for (int r = 0; r < l.rowCount(); ++r)
        if (!l.value(r, QStringLiteral("KMBM")).toString().isEmpty() || l.value(r, QStringLiteral("JFJE")).toDouble() != 0
            || l.value(r, QStringLiteral("DFJE")).toDouble() != 0)
            return true;
    return false;
}

void TFormZW_JzpzShow::closeEvent(QCloseEvent *e)
{
    // An answer other than Yes ignores the event and keeps the dialog open with its voucher.
    // Otherwise the service is closed before the event is accepted.
    if (m_form->hasTypedChanges()
        && BLL_2::ShowMsg(this, business::texts::unsavedClose(), QStringLiteral("提示"), ui::Icon::Question,
                          ui::Buttons::YesNo, ui::Button::No)
               != ui::Button::Yes) {
        e->ignore();
        return;
    }
    m_form->service().close();
    e->accept();
}

// Registers the form twice: as the window of the voucher kind, and as a modal dialog under its own
// code.
void registerVoucherWindows()
{
    core::registerWindow(business::documentWindowEntry(voucherKind(), [](QWidget *parent) {
        return new TFormZW_Jzpz(business::DocumentSession::fromDataModule(DM()), parent);
    }));
    core::WindowEntry e;
    e.code = QStringLiteral("ZW_JzpzShow");
    e.caption = QStringLiteral("登记记帐凭证(单)");
    e.mode = core::OpenMode::Modal;
    // Its callers name the voucher (factoryForNumber); opened alone it waits for a number.
    e.factory = [](QWidget *parent) -> QWidget * {
        return new TFormZW_JzpzShow(parent, business::DocumentSession::fromDataModule(DM()));
    };
    // Used when the number is known, so the dialog comes up with that number already entered and
    // handled.
    e.factoryForNumber = [](QWidget *parent, const QString &number) -> QDialog * {
        return TFormZW_JzpzShow::CreateByID(parent, number);
    };
    core::registerWindow(e);
}

} // namespace accounting

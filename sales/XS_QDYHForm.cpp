/*
 * Lets a signatory change the prices of an existing sales ticket and sign for them with code and
 * password. SignOffService owns the datasets for the ticket's header and lines, and the dialog
 * edits the lines directly in its grid. A changed cell comes back through valueChanged to
 * lineChanged, which recalculates that line in memory. Nothing reaches the database until confirm
 * has checked the signatory; it then stores payments, header and lines in one transaction. The
 * ticket must be opened before the dialog is built, because the constructor already binds the grid
 * and selects a cell in the first line.
 */
#include "XS_QDYHForm.h"

#include "SalesPricing.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/LineMaths.h"
#include "core/NumberEntry.h"
#include "core/Passwords.h"
#include "core/SetDisplayStyleForm.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales {

namespace {
// Used both when the saved layout is applied and when it is edited; the two must share the key, or
// an edited layout would not be found at the next opening.
const QString kLayoutKey = QStringLiteral("XS_QDYH");
}

SignOffService::SignOffService(db::Connection &c, const core::AccountSetOptions &options)
    : m_c(c), m_options(options)
{
    m_header = std::make_unique<db::Dataset>(c, QStringLiteral("XSD_ZB"), QStringList{QStringLiteral("ID")});
    m_header->setGuardColumns({QStringLiteral("SH")});
    // The key needs XH beside ID, since all lines of a ticket carry the same ID.
    m_lines = std::make_unique<db::Dataset>(c, QStringLiteral("XSD_MX"),
                                            QStringList{QStringLiteral("ID"), QStringLiteral("XH")});
}

// Loads header and lines for the same number. confirm works on row 0 of the header, so a ticket
// has to be loaded before it is called.
void SignOffService::open(const QString &number)
{
    m_header->load(QStringLiteral("select * from XSD_ZB where ID=?"), {number});
    m_lines->load(QStringLiteral("select * from XSD_MX where ID=? order by XH"), {number});
}

// Recalculates one line after an edit. The column tells RecalcLine which value the user set, so
// the others can follow from it. writeLine changes the same dataset and so raises valueChanged
// again; the dialog blocks that echo with m_recalc.
void SignOffService::lineChanged(int row, const QString &column)
{
    core::DocLine line = core::readLine(*m_lines, row);
    core::RecalcLine(column, line, false, core::LineDecimals{m_options.PriceDecimals, m_options.DiscountDecimals, 2});
    core::writeLine(*m_lines, row, line);
}

// Finds staff of the ticket's department whose BM equals the text or whose DLMC contains it.
// Typing 12 finds code 12 but not code 123, unless that person's DLMC contains 12. escapeLike
// keeps a typed % from acting as a wildcard.
std::vector<Signatory> SignOffService::findSignatory(const QString &text)
{
    std::vector<Signatory> out;
    const QString dept = m_header->rowCount() ? m_header->value(0, "BMBM").toString() : QString();
    db::Rows r = m_c.query(QStringLiteral("select BM,MC from BM_YG where (BM=? or %1) and BMBM=? order by BM")
                               .arg(m_c.dialect().likeClause(QStringLiteral("DLMC"))),
                           {text, QLatin1Char('%') + db::Dialect::escapeLike(text) + QLatin1Char('%'), dept});
    while (r.next())
        out.push_back({r.text(QStringLiteral("BM")), r.text(QStringLiteral("MC"))});
    return out;
}

// Returns nullopt on success, otherwise the text to show, with focusField naming the input to
// correct. All checks come before the first setValue, so a refusal leaves the datasets as the user
// edited them. A database error is not turned into a text but passes to the caller as an
// exception.
std::optional<QString> SignOffService::confirm(const QString &code, const QString &password, QString *focusField)
{
    auto refuse = [&](const QString &text, const char *field) -> std::optional<QString> {
        if (focusField)
            *focusField = QString::fromLatin1(field);
        return text;
    };
    if (code.trimmed().isEmpty())
        return refuse(QStringLiteral("请先填写[签单人]！"), "QDRBM");
    db::Rows r = m_c.query(QStringLiteral("select MC,MM,QX_QT,QY_FLAG from BM_YG where BM=?"), {code});
    // next() must run first, as it moves to the row whose MM is read. An unknown code and a wrong
    // password get the same message.
    if (!r.next() || !PasswordMatches(password, r.text(QStringLiteral("MM"))))
        return refuse(QStringLiteral("密码错,请重新填写！"), "MM");
    const QString name = r.text(QStringLiteral("MC"));
    // A staff member set to 停止使用 authorises nothing, as at the login.
    if (r.text(QStringLiteral("QY_FLAG")) != QLatin1String("T"))
        return refuse(QStringLiteral("员工[") + name + QStringLiteral("]已停止使用!"), "QDRBM");
    // The quotes belong to the search text: QX_QT holds quoted codes, and without them a longer
    // code containing SJTZ would match as well.
    if (!r.text(QStringLiteral("QX_QT")).contains(QStringLiteral("'SJTZ'"))) {
        const QString right = m_c.scalar(QStringLiteral("select MC from GG_QX where ZJF='SJTZ'")).toString();
        return refuse(QStringLiteral("对不起，您没有[") + right +
                          QStringLiteral("]！\n\n请在[系统维护->权限设置->其它]中设置！"),
                      "QDRBM");
    }
    const QString id = m_header->value(0, "ID").toString();
    db::Dataset &h = *m_header;
    // Stores the name, not the code that was typed.
    h.setValue(0, "QDR", name);
    // The header's totals follow the signed prices in the same unit; the
    // tender starts again, as after any line change of the ticket.
    RecalcTicketTotals(*m_lines, &h, m_options.PointsDecimals);
    // Amount due is ZJE less TJE, so it must follow RecalcTicketTotals. With ZJE 250.50 and TJE
    // 20.25 it is 230.25; YJS and WJS both receive that, while SK, XJS, EJS and ZL become 0.
    const double yjs = core::roundDigits(2, QStringLiteral("应收"), h.value(0, "ZJE").toDouble() - h.value(0, "TJE").toDouble(),
                                         true, false);
    h.setValue(0, "YJS", yjs);
    for (const char *c : {"SK", "XJS", "EJS", "ZL"})
        h.setValue(0, c, 0);
    h.setValue(0, "WJS", yjs);
    // The three writes belong together: new prices beside old payment amounts would no longer add
    // up. The XSD_JS rows stay and only their amounts are zeroed. If a step throws, the error
    // reaches btOKClick.
    db::runInTransaction(m_c, [&] {
        m_c.exec(QStringLiteral("update XSD_JS set JSJE=0,SK=0,ZL=0,DXJF=0 where ID=?"), {id});
        h.write();
        m_lines->write();
    });
    return std::nullopt;
}

TFormXS_QDYH *TFormXS_QDYH::CreateByID(QWidget *owner, const QString &number)
{
    TFormDM &dm = DM();
    auto s = std::make_unique<SignOffService>(dm.MainConnection, dm.Options);
    s->open(number);
    // The lambda keeps a reference to the data module, which must therefore outlive the dialog.
    return Create(owner, std::move(s), dm.gridContext(),
                  [&dm](QWidget *w, const QString &code) { return dm.LacksRight(w, code); });
}

// Builds the dialog from what it is given, without asking for the data module itself. The layout
// can only be applied after the constructor has defined the columns; without a connection it is
// skipped.
TFormXS_QDYH *TFormXS_QDYH::Create(QWidget *owner, std::unique_ptr<SignOffService> service,
                                   const core::GridLayoutContext &layout,
                                   std::function<bool(QWidget *, const QString &)> lacksRight)
{
    auto *d = new TFormXS_QDYH(owner, std::move(service));
    d->m_layout = layout;
    d->m_lacksRight = std::move(lacksRight);
    if (layout.connection) {
        try {
            core::ApplyGridLayout(*d->DBGridEh1, kLayoutKey, {}, layout);
        } catch (const db::DbError &) {
            // Without its layout rows the grid keeps the dialog's own columns.
        }
    }
    return d;
}

// Without a connection there is nowhere to keep a layout, so the button does nothing.
void TFormXS_QDYH::tbSZBLClick()
{
    if (!m_layout.connection)
        return;
    TFormSetDisplayStyle form(*DBGridEh1, kLayoutKey, {}, m_layout, m_lacksRight, this);
    ui::dialogs().runModal(form);
}

TFormXS_QDYH::TFormXS_QDYH(QWidget *owner, std::unique_ptr<SignOffService> service)
    : QDialog(owner), m_service(std::move(service))
{
    setObjectName(QStringLiteral("TFormXS_QDYH"));
    setWindowTitle(QStringLiteral("店长签单优惠"));
    auto *root = new QVBoxLayout(this);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    std::vector<ui::DataGridColumn> cols;
    // Ties two properties together: an editable column gets a blue title, so the user sees which
    // of the columns accept input.
    auto add = [&](const char *f, const char *title, bool editable, ui::FooterKind footer = ui::FooterKind::None) {
        ui::DataGridColumn c;
        c.column.field = QString::fromLatin1(f);
        c.column.title = QString::fromUtf8(title);
        c.column.readOnly = !editable;
        if (editable)
            c.titleColor = QColor(Qt::blue);
        c.footer = footer;
        cols.push_back(c);
    };
    add("XH", "序号", false);
    add("SPBM", "商品编码", false);
    add("SPMC", "商品名称", false);
    add("SX01", "SX01", false);
    add("SX02", "SX02", false);
    add("SX03", "SX03", false);
    add("JLDW", "单位", false);
    add("SL", "数量", false, ui::FooterKind::Sum);
    add("PRICE", "定价", true);
    add("ZK", "折扣(%)", true);
    add("DJ", "单价", true);
    add("JE", "金额", true, ui::FooterKind::Sum);
    DBGridEh1->setDataset(m_service->lines(), cols);
    DBGridEh1->setFooterVisible(true);
    root->addWidget(DBGridEh1, 1);
    auto *row = new QHBoxLayout;
    root->addLayout(row);
    row->addWidget(new QLabel(QStringLiteral("签单人(F1)"), this));
    Edit_QDRBM = new QLineEdit(this);
    Edit_QDRBM->setObjectName(QStringLiteral("Edit_QDRBM"));
    row->addWidget(Edit_QDRBM);
    auto *pick = new QToolButton(this);
    pick->setObjectName(QStringLiteral("btQDR"));
    pick->setText(QStringLiteral("..."));
    row->addWidget(pick);
    Label_QDRMC = new QLabel(this);
    Label_QDRMC->setObjectName(QStringLiteral("Label_QDRMC"));
    row->addWidget(Label_QDRMC);
    row->addWidget(new QLabel(QStringLiteral("密码"), this));
    Edit_MM = new QLineEdit(this);
    Edit_MM->setObjectName(QStringLiteral("Edit_MM"));
    ui::maskPassword(Edit_MM);
    row->addWidget(Edit_MM);
    btOK = new QPushButton(QStringLiteral("确认[&O]"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    // Without this QDialog would let Return press the button; here Return is meant to move to the
    // next field, see keyPressEvent.
    btOK->setAutoDefault(false);
    row->addWidget(btOK);
    btExit = new QPushButton(QStringLiteral("退出[&E]"), this);
    btExit->setObjectName(QStringLiteral("btExit"));
    btExit->setAutoDefault(false);
    row->addWidget(btExit);
    tbSZBL = new QToolButton(this);
    tbSZBL->setObjectName(QStringLiteral("tbSZBL"));
    tbSZBL->setText(QStringLiteral("表栏[&B]"));
    row->addWidget(tbSZBL);
    connect(tbSZBL, &QToolButton::clicked, this, &TFormXS_QDYH::tbSZBLClick);

    // textEdited fires for typing but not for setText, so a code filled in by the program does not
    // count as changed. The name is cleared at once, as it belongs to the former code.
    connect(Edit_QDRBM, &QLineEdit::textEdited, this, [this] {
        Label_QDRMC->clear();
        m_codeChanged = true;
    });
    connect(Edit_QDRBM, &QLineEdit::editingFinished, this, &TFormXS_QDYH::Edit_QDRBMExit);
    connect(pick, &QToolButton::clicked, this, [this] { chooseSignatory(QString()); });
    connect(btOK, &QPushButton::clicked, this, &TFormXS_QDYH::btOKClick);
    connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
    // m_recalc is off while lineChanged writes its results, otherwise each written cell would
    // start another calculation. Only the five columns that take part in the line's arithmetic get
    // that far; the footers are renewed once afterwards.
    connect(&m_service->lines(), &db::Dataset::valueChanged, this, [this](int r, int c) {
        if (!m_recalc)
            return;
        const QString name = m_service->lines().columnName(c).toUpper();
        if (!QStringList{QStringLiteral("SL"), QStringLiteral("PRICE"), QStringLiteral("ZK"), QStringLiteral("DJ"),
                         QStringLiteral("JE")}
                 .contains(name))
            return;
        m_recalc = false;
        m_service->lineChanged(r, name);
        m_recalc = true;
        DBGridEh1->refreshFooters();
    });
    // Starts on the unit price of the first line. The test covers a ticket without lines and a
    // grid without a DJ column.
    const int dj = DBGridEh1->columnOfField(QStringLiteral("DJ"));
    if (m_service->lines().rowCount() > 0 && dj >= 0)
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(0, dj));
    resize(900, 480);
}

// Offers the staff of the ticket's department, narrowed by filter. A cancelled choice leaves the
// typed code standing; a picked one is already resolved, so m_codeChanged is reset to spare a
// second lookup.
void TFormXS_QDYH::chooseSignatory(const QString &filter)
{
    const QString dept = m_service->header().rowCount() ? m_service->header().value(0, "BMBM").toString() : QString();
    const core::Picked p = core::entryPoints().chooseStaff(QStringLiteral("签单人"), filter, dept);
    if (p.ok()) {
        Edit_QDRBM->setText(p.code);
        Label_QDRMC->setText(p.name);
        m_codeChanged = false;
    }
}

void TFormXS_QDYH::Edit_QDRBMExit()
{
    if (!m_codeChanged)
        return;
    // Reset before the lookup: opening the chooser takes the focus away and may emit
    // editingFinished again, and that second call then returns at once.
    m_codeChanged = false;
    const QString text = Edit_QDRBM->text().trimmed();
    if (text.isEmpty())
        return;
    const auto found = m_service->findSignatory(text);
    // Exactly one hit is taken over with code and name. None or several open the chooser with the
    // typed text as its filter.
    if (found.size() == 1) {
        Edit_QDRBM->setText(found.front().BM);
        Label_QDRMC->setText(found.front().MC);
        return;
    }
    chooseSignatory(text);
}

void TFormXS_QDYH::btOKClick()
{
    // Resolves a code still pending, for instance when the button's shortcut left the focus in the
    // field. It may replace the text, so the code is read from the edit only afterwards.
    Edit_QDRBMExit();
    QString focus;
    try {
        // A refusal or a database error returns before accept(), so the dialog stays open with the
        // edited prices.
        if (const auto refusal = m_service->confirm(Edit_QDRBM->text().trimmed(), Edit_MM->text(), &focus)) {
            BLL_2::ShowMsg(this, *refusal);
            (focus == QLatin1String("MM") ? Edit_MM : Edit_QDRBM)->setFocus();
            return;
        }
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), e.message());
        return;
    }
    accept();
}

void TFormXS_QDYH::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F1) {
        Edit_QDRBM->setFocus();
        return;
    }
    // Return moves to the next field like Tab, except in the grid, where the key takes its normal
    // way.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && focusWidget() != DBGridEh1) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace sales

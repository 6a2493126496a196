/*
 * Lists audited transfers by date, receiving department and confirmation state, shows the lines of
 * the one under the cursor, and confirms it or takes the confirmation back. The constructor builds
 * the filters and both grids, then runs the first query. Each later refill goes through tbHZClick,
 * which reads the filters, loads the list and puts the cursor on the first row; a cursor move
 * reloads the lines and the button caption. The confirm button passes the state as listed to
 * ConfirmTransfer, which checks it against the stored one, and then refills the list.
 */
#include "KC_DRQRForm.h"

#include "StockBillForm.h"
#include "business/DocumentFormParts.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/Lookups.h"
#include "core/Periods.h"
#include "core/RightsCheck.h"
#include "core/WindowRegistry.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace stock {

namespace {

// Builds a read-only column, so neither grid edits its dataset. Titles are Chinese literals and
// need fromUtf8; field names are plain ASCII. Callers adjust the returned copy for what has no
// parameter here, such as the date and tick flags.
ui::DataGridColumn col(const char *field, const char *title, int decimals = -1, bool visible = true)
{
    ui::DataGridColumn c;
    c.column.field = QString::fromLatin1(field);
    c.column.title = QString::fromUtf8(title);
    c.column.readOnly = true;
    c.decimals = decimals;
    c.visible = visible;
    return c;
}

} // namespace

TFormKC_DRQR::TFormKC_DRQR(QWidget *parent, business::DocumentSession *session) : QWidget(parent)
{
    // Comes before everything else: the date default, the department list, the decimals and the
    // hidden cost columns are all read through m_session.
    m_session = sessionOrDataModule(session, m_owned);
    db::Connection &c = *m_session->connection;
    setObjectName(QStringLiteral("TFormKC_DRQR"));
    setWindowTitle(QStringLiteral("调入确认"));
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    root->addLayout(bar);
    const auto tool = [&](const char *name, const QString &text) { return addToolButton(this, bar, name, text); };
    tbHZ = tool("tbHZ", QStringLiteral("汇总[&H]"));
    tbExit = tool("tbExit", QStringLiteral("退出[&E]"));
    bar->addStretch();

    auto *filters = new QHBoxLayout;
    root->addLayout(filters);
    // The server's date goes first, so that a wrong clock on the workstation does not shift the
    // range; the local date stands in when the server date is invalid. Opened on the 17th, the
    // range runs from the 1st to the 17th.
    const QDate today = m_session->login.ServerDate.isValid() ? m_session->login.ServerDate : QDate::currentDate();
    ComboBox_sd = new QComboBox(this);
    ComboBox_sd->setObjectName(QStringLiteral("ComboBox_sd"));
    core::FillPeriodCombo(ComboBox_sd);
    filters->addWidget(ComboBox_sd);
    filters->addWidget(new QLabel(QStringLiteral("开单日期"), this));
    DateTimePicker1 = new QDateEdit(QDate(today.year(), today.month(), 1), this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    filters->addWidget(DateTimePicker1);
    filters->addWidget(new QLabel(QStringLiteral("至"), this));
    DateTimePicker2 = new QDateEdit(today, this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    DateTimePicker2->setCalendarPopup(true);
    filters->addWidget(DateTimePicker2);
    filters->addWidget(new QLabel(QStringLiteral("调入部门"), this));
    DBLookupComboboxEh_BM = new QComboBox(this);
    DBLookupComboboxEh_BM->setObjectName(QStringLiteral("DBLookupComboboxEh_BM"));
    {
        // Needed only while the combo is filled. Each entry shows the name (MC) and carries the
        // code (BM) as its data, and that code is what tbHZClick takes as the department filter.
        db::Dataset depts(c, QStringLiteral("BM_BM"), {QStringLiteral("BM")});
        core::OpenDeptList(depts, false,
                           core::deptFilter(QStringLiteral("BM"), QStringLiteral("and"), m_session->login.LoginName,
                                            m_session->rights.DeptRights),
                           QStringLiteral("ALL"));
        for (int r = 0; r < depts.rowCount(); ++r)
            DBLookupComboboxEh_BM->addItem(depts.value(r, "MC").toString(), depts.value(r, "BM").toString());
        // findData gives -1 when the list has no "%" entry; max turns that into 0, so the first
        // department is chosen instead of none.
        DBLookupComboboxEh_BM->setCurrentIndex(std::max(DBLookupComboboxEh_BM->findData(QStringLiteral("%")), 0));
    }
    filters->addWidget(DBLookupComboboxEh_BM);
    RadioButton1 = new QRadioButton(QStringLiteral("待确认调拨单"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("已确认调拨单"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    filters->addWidget(RadioButton1);
    filters->addWidget(RadioButton2);
    sbCmd = new QToolButton(this);
    sbCmd->setObjectName(QStringLiteral("sbCmd"));
    sbCmd->setText(QStringLiteral("调入确认[Q]"));
    filters->addWidget(sbCmd);
    filters->addStretch();

    m_list = std::make_unique<db::Dataset>(c, QStringLiteral("DBD_ZB"), QStringList{QStringLiteral("ID")});
    m_lines = std::make_unique<db::Dataset>(c, QStringLiteral("DBD_MX"), QStringList{QStringLiteral("ID"), QStringLiteral("XH")});
    // These are the fields the form works with. The select in ListTransfers also returns DRBMBM,
    // which is not named here and has no grid column.
    m_list->setColumns({QStringLiteral("ID"), QStringLiteral("RQ"), QStringLiteral("DCBMMC"), QStringLiteral("DRBMMC"),
                        QStringLiteral("ZSL"), QStringLiteral("ZJE"), QStringLiteral("QR"), QStringLiteral("QRR"),
                        QStringLiteral("BZ")});
    m_lines->setColumns({QStringLiteral("XH"), QStringLiteral("SPBM"), QStringLiteral("SPMC"), QStringLiteral("SX01"),
                         QStringLiteral("SX02"), QStringLiteral("SX03"), QStringLiteral("SX04"), QStringLiteral("JLDW"),
                         QStringLiteral("SL"), QStringLiteral("DJ"), QStringLiteral("JE")});
    // With HideCost the amount and price columns stay in the grids but invisible, so the datasets
    // and their queries are the same for every operator.
    const bool hide = m_session->rights.HideCost;
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    auto date = col("RQ", "开单日期");
    date.date = true;
    auto confirmed = col("QR", "已确认");
    confirmed.column.tick = true;
    DBGridEh1->setDataset(*m_list, {date, col("ID", "单据编号"), col("DCBMMC", "调出部门"), col("DRBMMC", "调入部门"),
                                    col("ZSL", "总数量", m_session->options.QtyDecimals), col("ZJE", "总金额", 2, !hide),
                                    confirmed, col("QRR", "确认人"), col("BZ", "备注")});
    root->addWidget(DBGridEh1, 3);
    DBGridEh2 = new ui::DataGrid(this);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    const core::AccountSetOptions &o = m_session->options;
    // The attribute captions come from the account set. An empty one falls back to a number
    // counted from 1: index 0 (SX01) becomes 属性1, index 3 (SX04) 属性4.
    const auto attr = [&](int i, const char *field) {
        auto a = col(field, "");
        a.column.title = o.GoodsAttrCaption[i].isEmpty() ? QStringLiteral("属性%1").arg(i + 1) : o.GoodsAttrCaption[i];
        return a;
    };
    DBGridEh2->setDataset(*m_lines, {col("XH", "序号"), col("SPBM", "商品编码"), col("SPMC", "商品名称"), attr(0, "SX01"),
                                     attr(1, "SX02"), attr(2, "SX03"), attr(3, "SX04"), col("JLDW", "单位"),
                                     col("SL", "数量", o.QtyDecimals), col("DJ", "单价", o.PriceDecimals, !hide),
                                     col("JE", "金额", 2, !hide)});
    root->addWidget(DBGridEh2, 2);

    connect(tbHZ, &QToolButton::clicked, this, &TFormKC_DRQR::tbHZClick);
    connect(tbExit, &QToolButton::clicked, this, &QWidget::close);
    // clicked, not toggled: one change of choice toggles both buttons and would query twice, and a
    // setChecked from code would query as well.
    connect(RadioButton1, &QRadioButton::clicked, this, &TFormKC_DRQR::tbHZClick);
    connect(RadioButton2, &QRadioButton::clicked, this, &TFormKC_DRQR::tbHZClick);
    connect(sbCmd, &QToolButton::clicked, this, &TFormKC_DRQR::sbCmdClick);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFormKC_DRQR::sbCmdClick);
    // Choosing a period only hands the two date boxes to ApplyPeriod; the list keeps its old range
    // until the next tbHZClick. activated fires for the user's choice alone, so filling the combo
    // does not touch the dates.
    connect(ComboBox_sd, &QComboBox::activated, this, [this, today] {
        core::ApplyPeriod(ComboBox_sd->currentText(), DateTimePicker1, DateTimePicker2, today);
    });
    // Connected after setDataset, because a Qt view gets a new selection model whenever its model
    // is set, and a connection to the former one would go silent.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { showLines(); });
    // Last, since it reads every filter widget and fills both datasets, with 待确认 chosen at first.
    tbHZClick();
}

TFormKC_DRQR::~TFormKC_DRQR() = default;

// Returns a row of the dataset, not of the view: the two can differ, so the grid's row is
// translated by datasetRow. With rows but no current cell the first dataset row counts as current,
// so -1 means an empty list and nothing else.
int TFormKC_DRQR::currentTransfer() const
{
    if (m_list->rowCount() == 0)
        return -1;
    const QModelIndex i = DBGridEh1->currentIndex();
    return i.isValid() ? DBGridEh1->datasetRow(i.row()) : 0;
}

// Takes a dataset row and translates it with viewRow, the reverse of currentTransfer. A row out of
// range, such as 0 in an empty list, leaves the cursor alone. showLines is called in either case,
// because currentRowChanged stays silent when the cursor is already on that row, although a reload
// may have put another transfer there.
void TFormKC_DRQR::selectTransfer(int row)
{
    if (row >= 0 && row < m_list->rowCount())
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(row), 0));
    showLines();
}

void TFormKC_DRQR::tbHZClick()
{
    TransferListFilter f;
    f.from = DateTimePicker1->date();
    f.to = DateTimePicker2->date();
    f.dept = DBLookupComboboxEh_BM->currentData().toString();
    f.confirmed = RadioButton2->isChecked();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ListTransfers(*m_session, *m_list, f);
    } catch (const db::DbError &e) {
        // The wait cursor is a stack in Qt, so each setOverrideCursor needs exactly one restore on
        // every way out, and here before the message box, which would otherwise open under the
        // hourglass.
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsgReason(this, QStringLiteral("汇总失败！"), e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
    selectTransfer(0);
}

// Brings the lower grid and the button caption in step with the current transfer. Runs on each
// cursor move and after each successful refill.
void TFormKC_DRQR::showLines()
{
    const int r = currentTransfer();
    if (r < 0) {
        // Without a transfer there is no ID to load by, so the lines dataset is given its own
        // columns again instead, and the caption returns to confirming.
        m_lines->setColumns(m_lines->columns());
        sbCmd->setText(QStringLiteral("调入确认[Q]"));
        return;
    }
    ListTransferLines(*m_session->connection, *m_lines, m_list->value(r, "ID").toString());
    // Anything but "T" counts as unconfirmed, a null QR included, which matches the coalesce in
    // ListTransfers.
    sbCmd->setText(m_list->value(r, "QR").toString() == QLatin1String("T") ? QStringLiteral("取消确认[Q]")
                                                                           : QStringLiteral("调入确认[Q]"));
}

// Serves the button and a double click on the list. ID and state are read before the question, so
// the action carried out is the one the operator was asked about, even if the stored state moves
// meanwhile; ConfirmTransfer then refuses.
void TFormKC_DRQR::sbCmdClick()
{
    const int r = currentTransfer();
    if (r < 0)
        return;
    const QString id = m_list->value(r, "ID").toString();
    const bool confirmed = m_list->value(r, "QR").toString() == QLatin1String("T");
    const QString action = ConfirmAction(confirmed);
    // No is the default button, and any answer other than Yes ends here with nothing changed.
    if (BLL_2::ShowMsg(this, texts::confirmQuestion(action), QStringLiteral("提示："), ui::Icon::Question,
                       ui::Buttons::YesNo, ui::Button::No)
        != ui::Button::Yes)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ConfirmTransfer(*m_session, id, confirmed);
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsg(this, action + QStringLiteral("成功！"), QStringLiteral("提示："), ui::Icon::Information);
    } catch (const core::PostingRefused &e) {
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsgReason(this, action + QStringLiteral("失败！"), e.message());
    } catch (const db::DbError &e) {
        QApplication::restoreOverrideCursor();
        BLL_2::ShowMsgReason(this, action + QStringLiteral("失败！"), e.message());
    }
    // Runs after success and failure alike. A confirmed transfer no longer belongs under 待确认 and
    // has to leave the list, and after a refusal the listed state may be out of date. The cursor
    // goes back to the first row.
    tbHZClick();
}

void registerTransferConfirmation()
{
    core::WindowEntry e;
    e.code = QStringLiteral("KC_DRQR");
    e.caption = QStringLiteral("调入确认");
    e.menuRight = QStringLiteral("KC_DRQR");
    // No session is passed, so a window opened through the registry works on the data module's.
    e.factory = [](QWidget *p) -> QWidget * { return new TFormKC_DRQR(p); };
    core::registerWindow(std::move(e));
}

} // namespace stock

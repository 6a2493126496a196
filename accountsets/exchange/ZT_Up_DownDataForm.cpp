/*
 * Lets a store exchange data with its head office over a direct connection, up on the first page
 * and down on the second. Both pages share one table list, which is read again at every page
 * change; m_rows holds its ticks, and a run takes its tables from there and not from the grid. A
 * run opens m_hq through m_connect, works between it and the main connection, and closes it before
 * the closing messages are shown. The upload writes its lines into the memo after the run, the
 * download while it is going on.
 */
#include "ZT_Up_DownDataForm.h"

#include "BaseData.h"
#include "BusinessExport.h"
#include "HeadOffice.h"
#include "ReplaceQuestion.h"
#include "Replay.h"
#include "ZT_JK_DatabaseForm.h"
#include "accountsets/FormSupport.h"
#include "core/DMForm.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kJK = QStringLiteral("JK");

} // namespace

// Used twice: PageControl1Change asks for these tables when it fills the first page's list, and
// BitBtn11Click filters by them again before sending.
const QStringList &TFormZT_Up_DownData::uploadTables()
{
    // The opening stock goes up with the day's documents, so the head office
    // holds the store's departments' stock as the store does.
    static const QStringList t = {QStringLiteral("QCKCD_ZB"), QStringLiteral("XSD_ZB"), QStringLiteral("XTD_ZB"), QStringLiteral("BHD_ZB"),
                                  QStringLiteral("CLD_ZB"),   QStringLiteral("PDD_ZB"), QStringLiteral("CZD_ZB"), QStringLiteral("DFD_ZB"),
                                  QStringLiteral("JBD_ZB")};
    return t;
}

TFormZT_Up_DownData::TFormZT_Up_DownData(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormZT_Up_DownData"));
    setWindowTitle(QStringLiteral("门店上传.下载数据"));
    TFormDM &dm = DM();
    auto *top = new QHBoxLayout(this);

    auto *left = new QVBoxLayout;
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("lbTables"));
    left->addWidget(m_caption);
    m_all = new QCheckBox(QStringLiteral("选中"), this);
    m_all->setObjectName(QStringLiteral("CheckBox1"));
    left->addWidget(m_all);
    m_list = new QTableWidget(0, 3, this);
    m_list->setObjectName(QStringLiteral("DBGridEh1"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("选中"), QStringLiteral("表名"), QStringLiteral("说明")});
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    left->addWidget(m_list);
    top->addLayout(left, 2);

    auto *right = new QVBoxLayout;
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    auto *up = new QWidget;
    up->setObjectName(QStringLiteral("TabSheet1"));
    auto *upLayout = new QVBoxLayout(up);
    auto *range = new QHBoxLayout;
    m_from = new QDateEdit(up);
    m_from->setObjectName(QStringLiteral("DateTimePicker_rq21"));
    m_to = new QDateEdit(up);
    m_to->setObjectName(QStringLiteral("DateTimePicker_rq22"));
    for (QDateEdit *d : {m_from, m_to}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // The server's date is preferred to this computer's clock, which may be wrong; both ends
        // of the range start on the same day.
        d->setDate(dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate());
    }
    range->addWidget(new QLabel(QStringLiteral("日期从："), up));
    range->addWidget(m_from);
    range->addWidget(new QLabel(QStringLiteral("到："), up));
    range->addWidget(m_to);
    range->addStretch();
    upLayout->addLayout(range);
    m_partners = new QCheckBox(QStringLiteral("同时上传新增往来单位(会员)"), up);
    m_partners->setObjectName(QStringLiteral("CheckBox_wldw_upload"));
    upLayout->addWidget(m_partners);
    QPushButton *upload = zt::makeButton(up, QStringLiteral("开始上传(&A)"), "BitBtn11");
    upLayout->addWidget(upload, 0, Qt::AlignLeft);
    m_memo[0] = new QPlainTextEdit(up);
    m_memo[0]->setObjectName(QStringLiteral("Memo1"));
    upLayout->addWidget(m_memo[0]);
    m_pages->addTab(up, QStringLiteral("1.门店上传业务数据"));

    auto *down = new QWidget;
    down->setObjectName(QStringLiteral("TabSheet2"));
    auto *downLayout = new QVBoxLayout(down);
    m_prices = new QCheckBox(QStringLiteral("同时下载调价(促销)单"), down);
    m_prices->setObjectName(QStringLiteral("CheckBox_tjd_download"));
    downLayout->addWidget(m_prices);
    QPushButton *download = zt::makeButton(down, QStringLiteral("开始下载(&A)"), "BitBtn21");
    downLayout->addWidget(download, 0, Qt::AlignLeft);
    auto *note = new QLabel(zt::stockRuleNote(), down);
    note->setObjectName(QStringLiteral("lbNote"));
    note->setWordWrap(true);
    downLayout->addWidget(note);
    m_memo[1] = new QPlainTextEdit(down);
    m_memo[1]->setObjectName(QStringLiteral("Memo2"));
    downLayout->addWidget(m_memo[1]);
    m_pages->addTab(down, QStringLiteral("2.门店下载基础数据"));
    for (QPlainTextEdit *m : m_memo)
        m->setReadOnly(true);
    right->addWidget(m_pages);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *setup = zt::makeButton(this, QStringLiteral("数据库配置(&S)"), "btSetup");
    QPushButton *exit = zt::makeButton(this, QStringLiteral("退出(&E)"), "btExit");
    buttons->addWidget(setup);
    buttons->addWidget(exit);
    right->addLayout(buttons);
    top->addLayout(right, 3);

    // Without a settings file both boxes start ticked, the same default as for a missing entry.
    if (dm.DefaultIni) {
        m_partners->setChecked(dm.DefaultIni->readBool(kJK, QStringLiteral("wldw_upload"), true));
        m_prices->setChecked(dm.DefaultIni->readBool(kJK, QStringLiteral("tjd_download"), true));
    } else {
        m_partners->setChecked(true);
        m_prices->setChecked(true);
    }
    // The default connector has no use for the window argument; a test can put its own through
    // setConnector before a run.
    m_connect = [](db::Connection &con, QWidget *) { return zt::ConnectHeadOffice(con); };

    connect(m_pages, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    // Bound to clicked and not to toggled, so that setChecked in PageControl1Change does not tick
    // every row and store that.
    connect(m_all, &QCheckBox::clicked, this, [this](bool on) { CheckBox1Click(on); });
    // itemChanged also comes for changes made by code, so this one handler stores the operator's
    // clicks and those made by CheckBox1Click. The tick goes into m_rows first and then into the
    // database; if the write fails, the message appears and this window goes on with the new tick.
    connect(m_list, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_filling || item->column() != 0 || item->row() >= int(m_rows.size()))
            return;
        auto &row = m_rows[size_t(item->row())];
        row.ticked = item->checkState() == Qt::Checked;
        try {
            zt::setExchangeTick(DM().MainConnection, row.table, row.ticked);
        } catch (const db::DbError &e) {
            ui::showFailure(this, QStringLiteral("保存"), e.message());
        }
    });
    connect(upload, &QPushButton::clicked, this, [this] { BitBtn11Click(); });
    connect(download, &QPushButton::clicked, this, [this] { BitBtn21Click(); });
    connect(setup, &QPushButton::clicked, this, [this] { btSetupClick(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    m_pages->setCurrentIndex(0);
    // The first tab is already current, so setCurrentIndex emits no signal; without this call the
    // list and its caption would stay empty at the start.
    PageControl1Change();
    resize(820, 520);
}

TFormZT_Up_DownData::~TFormZT_Up_DownData() = default;

QString TFormZT_Up_DownData::memoText(int page) const
{
    return m_memo[page]->toPlainText();
}

void TFormZT_Up_DownData::PageControl1Change()
{
    m_caption->setText(QStringLiteral("<<") + m_pages->tabText(m_pages->currentIndex()) + QStringLiteral(">>功能相关表："));
    try {
        // Read from the database at every change of page, so ticks stored on the other page show
        // here as well.
        m_rows = zt::loadExchangeList(DM().MainConnection, m_pages->currentIndex() == 0 ? uploadTables() : QStringList());
    } catch (const db::DbError &e) {
        // After a failed read the rows are emptied, so the grid shows none and a run finds nothing
        // ticked, instead of working with the other page's tables.
        m_rows.clear();
        ui::showFailure(this, QStringLiteral("读取数据表"), e.message());
    }
    // setItem emits itemChanged; without this flag, filling the list would write the ticks just
    // loaded back to the database, row by row.
    m_filling = true;
    m_list->setRowCount(int(m_rows.size()));
    for (int r = 0; r < int(m_rows.size()); ++r) {
        auto *tick = new QTableWidgetItem;
        // ItemIsUserCheckable lets a click switch the tick although editing is turned off for the
        // whole grid.
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(m_rows[size_t(r)].ticked ? Qt::Checked : Qt::Unchecked);
        m_list->setItem(r, 0, tick);
        m_list->setItem(r, 1, new QTableWidgetItem(m_rows[size_t(r)].table));
        m_list->setItem(r, 2, new QTableWidgetItem(m_rows[size_t(r)].displayName));
    }
    m_filling = false;
    // Shown ticked; the stored ticks stay until it is clicked.
    m_all->setChecked(true);
}

void TFormZT_Up_DownData::CheckBox1Click(bool ticked)
{
    // The ticks are set in the grid alone; the itemChanged handler carries them into m_rows and
    // the database. Setting the state a cell already has emits nothing, so with seven of nine rows
    // ticked, ticking all of them makes two writes.
    for (int r = int(m_rows.size()) - 1; r >= 0; --r)
        m_list->item(r, 0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

QStringList TFormZT_Up_DownData::tickedTables() const
{
    QStringList out;
    for (const auto &r : m_rows)
        if (r.ticked)
            out << r.table;
    return out;
}

void TFormZT_Up_DownData::addLine(int page, const QString &line)
{
    // Each line with an empty line after it, as the exchange windows write.
    m_memo[page]->appendPlainText(line + QLatin1Char('\n'));
    // Lets the memo repaint during a long run. User input is held back until later, so a second
    // click cannot start another run on m_hq in the middle of this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TFormZT_Up_DownData::BitBtn11Click()
{
    m_memo[0]->clear();
    TFormDM &dm = DM();
    const QStringList ticked = tickedTables();
    // The operator's department is the store code the documents are sent under, so without one the
    // run ends before any connection is made. A code of blanks counts as none.
    if (dm.Login.OperatorDept.trimmed().isEmpty()) {
        ui::showWarning(this, QStringLiteral("当前操作员没有所属门店(部门)，不能上传！"));
        return false;
    }
    // No message here: the connector has already told the operator why.
    if (!m_connect(m_hq, this))
        return false;
    zt::ReplayOptions o;
    o.store = dm.Login.OperatorDept.trimmed();
    o.serverDate = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    o.priceDecimals = dm.Options.PriceDecimals;
    o.pointsDecimals = dm.Options.PointsDecimals;
    o.from = m_from->date();
    o.to = m_to->date();
    std::vector<zt::ExchangedTable> tables;
    // Goes through o.exchanged, so the tables follow that list's order and not the grid's. A table
    // must be both ticked and offered for upload: with BM_SP and XSD_ZB ticked, BM_SP is dropped.
    // This matters when the method is called while the second page's list is loaded.
    for (const zt::ExchangedTable &t : o.exchanged)
        if (ticked.contains(t.table, Qt::CaseInsensitive) && uploadTables().contains(t.table, Qt::CaseInsensitive))
            tables.push_back(t);
    zt::UploadRun run;
    {
        zt::WaitCursor wait;
        run = zt::uploadBusinessData(dm.MainConnection, m_hq, tables, o, m_partners->isChecked());
    }
    // Closed before the messages, so the connection is not held open while the operator reads
    // them.
    m_hq.close();
    for (const QString &l : run.lines)
        addLine(0, l);
    // A failure is reported before changed documents are. Either makes the result false, although
    // in the second case the run itself came to its end.
    if (!run.failure.isEmpty()) {
        ui::showWarning(this, run.failure);
        return false;
    }
    if (run.changed > 0) {
        ui::showWarning(this, QStringLiteral("上传结束，有上传后被修改的单据，详见信息框！"));
        return false;
    }
    ui::showInfo(this, QStringLiteral("上传成功！"));
    return true;
}

bool TFormZT_Up_DownData::BitBtn21Click()
{
    m_memo[1]->clear();
    TFormDM &dm = DM();
    const std::vector<zt::BaseTable> tables = zt::chooseBaseTables(tickedTables());
    if (!m_connect(m_hq, this))
        return false;
    zt::BaseDataOptions o;
    o.priceAdjustments = m_prices->isChecked();
    o.serverDate = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    // The department condition is handed over as a whole clause with its own "where", such as "
    // where BMBM in ('01')".
    o.deptCondition = dm.DeptFilter(QStringLiteral("BMBM"), QStringLiteral("where"));
    o.progress = [this](const QString &line) { addLine(1, line); };
    // Called back from inside downloadBaseData, so m_hq is still open while the question is on the
    // screen; answering no ends the run as cancelled.
    o.confirm = [this](const std::vector<zt::BaseTableCount> &counts) { return zt::askReplace(this, counts, false); };
    zt::BaseDataRun run;
    {
        zt::WaitCursor wait;
        run = zt::downloadBaseData(m_hq, dm.MainConnection, tables, o);
    }
    m_hq.close();
    // A cancelled run ends without a message, since the operator has just chosen it; it still
    // counts as not clean for the caller.
    if (run.cancelled)
        return false;
    if (!run.clean()) {
        ui::showWarning(this, run.failures.join(QLatin1Char('\n')));
        return false;
    }
    ui::showInfo(this, QStringLiteral("下载成功！"));
    return true;
}

void TFormZT_Up_DownData::btSetupClick()
{
    TFormZT_JK_Database d(this);
    ui::dialogs().runModal(d);
}

// The exit button, Escape and closing the window all come through done, so the two boxes are saved
// whichever way the dialog ends.
void TFormZT_Up_DownData::done(int r)
{
    TFormDM &dm = DM();
    if (dm.DefaultIni) {
        dm.DefaultIni->writeBool(kJK, QStringLiteral("wldw_upload"), m_partners->isChecked());
        dm.DefaultIni->writeBool(kJK, QStringLiteral("tjd_download"), m_prices->isChecked());
    }
    m_hq.close();
    QDialog::done(r);
}

void TFormZT_Up_DownData::keyPressEvent(QKeyEvent *e)
{
    // Keeps Enter from pressing the dialog's default button, which could start a run or close the
    // window while a date is being entered.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

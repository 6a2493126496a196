/*
 * Builds and runs a four-tab window that moves data between a head office and its stores, by file
 * or over a direct database connection. A login field decides which two tabs are visible, and the
 * current tab decides which tables the shared list on the left offers. A run takes the ticked
 * tables and the tab's settings, hands them to the export, receive or upload routines, and writes
 * the lines they return to that tab's memo. While code fills the lists, m_filling keeps their
 * change handlers from taking this for user edits. Settings are read in the constructor and
 * written back on closing.
 */
#include "ZT_JKForm.h"

#include "BaseData.h"
#include "BusinessExport.h"
#include "ExchangeFile.h"
#include "HeadOffice.h"
#include "Replay.h"
#include "ZT_JK_DatabaseForm.h"
#include "accountsets/FormSupport.h"
#include "core/DMForm.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace zt;

namespace {

// Section name shared by the constructor, saveState and the export. If it changed, values saved
// earlier would no longer be found.
const QString JK = QStringLiteral("JK");

// Hands out the data module's own object, not a copy, so a key stored by btKeyClick is there when
// BitBtn11Click reads it.
ini::IniFile &settings() { return *DM().DefaultIni; }

// The name is simply appended: a.db becomes Backup/a.db, which programPath then resolves.
QString backupPath(const QString &name) { return DM().programPath(QStringLiteral("Backup/") + name); }

QTableWidgetItem *readOnly(const QString &text)
{
    auto *i = new QTableWidgetItem(text);
    // Only the edit flag is taken away, so the cell can still be selected and read.
    i->setFlags(i->flags() & ~Qt::ItemIsEditable);
    return i;
}

QTableWidgetItem *tick(bool on)
{
    auto *i = new QTableWidgetItem;
    // The flags are set as a whole, without the editable one, so a click changes the box but opens
    // no text editor. The state is set even for false, because an item without a check state shows
    // no box at all.
    i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    i->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return i;
}

void tell(QWidget *w, const QString &text)
{
    ui::dialogs().message(w, ui::Message{text, QStringLiteral("提示："), ui::Icon::Information, ui::Buttons::Ok, ui::Button::Ok});
}

// The sub-departments of a store: its code and every code below it.
// The store's stock rule, shown on the store's two tabs.
QLabel *ruleNote(QWidget *page, const char *name)
{
    // The text is fetched once, while the page is built, so an open window keeps showing the rule
    // as it was then.
    auto *note = new QLabel(stockRuleNote(), page);
    note->setObjectName(QString::fromLatin1(name));
    note->setWordWrap(true);
    return note;
}

// Starts with the store's own code and adds the codes that begin with it: for store 01, the codes
// 0101 and 0102 join 01. The pattern also matches the store's own row, which the contains test
// drops, so the result has no duplicates and always holds at least the store itself.
QStringList storeDepartments(db::Connection &c, const QString &store)
{
    QStringList out{store};
    db::Rows r = c.query(QStringLiteral("select BM from BM_BM where BM like ? order by BM"), {store + QLatin1Char('%')});
    while (r.next())
        if (!out.contains(r.value(0).toString()))
            out << r.value(0).toString();
    return out;
}

QString reasonOf(const std::exception &e)
{
    // The cast is made on a pointer, so another kind of exception gives null instead of throwing
    // and falls through to errorText.
    if (auto *r = dynamic_cast<const ExchangeRefused *>(&e))
        return r->message();
    return errorText(e);
}

} // namespace

TFormZT_JK::TFormZT_JK(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormZT_JK"));
    setWindowTitle(QStringLiteral("帐套数据接口"));
    // Has to come first, since the lines below set values in widgets that buildUi creates.
    buildUi();
    const ini::IniFile &ini = settings();
    const QString dept = DM().Login.OperatorDept;
    m_from->setDate(DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate());
    // Both ends start on the same day, so an untouched export or upload asks for a single day.
    m_to->setDate(m_from->date());
    // The last argument of each read is the default, so all four switches start ticked until the
    // window has saved its own values.
    m_wldwImport->setChecked(ini.readBool(JK, QStringLiteral("wldw_import"), true));
    m_wldwExport->setChecked(ini.readBool(JK, QStringLiteral("wldw_export"), true));
    m_tjdImport->setChecked(ini.readBool(JK, QStringLiteral("tjd_import"), true));
    m_tjdExport->setChecked(ini.readBool(JK, QStringLiteral("tjd_export"), true));
    // A saved path wins over the proposal in the Backup folder. The proposal for tab 3 is named
    // after the operator's department, the other two after the base file.
    m_file2->setText(ini.readString(JK, QStringLiteral("File2"), backupPath(baseFileName())));
    m_file3->setText(ini.readString(JK, QStringLiteral("File3"), backupPath(businessFileName(dept))));
    m_file4->setText(ini.readString(JK, QStringLiteral("File4"), backupPath(baseFileName())));

    int index = ini.readInteger(JK, QStringLiteral("ActivePageIndex"), 0);
    // Zero shows the two head office tabs, 0 and 1; other values show the two store tabs, 2 and 3.
    const bool store = DM().Login.ZTType != 0;
    m_pages->setTabVisible(0, !store);
    m_pages->setTabVisible(1, !store);
    m_pages->setTabVisible(2, store);
    m_pages->setTabVisible(3, store);
    // The saved index may belong to the pair that is now hidden. A saved 1 becomes 2 for a store,
    // and a saved 3 becomes 0 for the head office.
    if (store && index < 2)
        index = 2;
    if (!store && index > 1)
        index = 0;
    m_pages->setCurrentIndex(index);
    // Called directly because currentChanged is connected only at the end of the constructor, and
    // would not fire anyway if the index stayed the same. Connecting it earlier could fill the
    // list twice.
    PageControl1Change(index);
    fillStores();
    connect(m_pages, &QTabWidget::currentChanged, this, &TFormZT_JK::PageControl1Change);
}

TFormZT_JK::~TFormZT_JK() = default;

// The pages must be added in this order. They are addressed by number elsewhere: in the
// constructor's visibility rules, in the memo array and in PageControl1Change.
void TFormZT_JK::buildUi()
{
    auto *top = new QHBoxLayout(this);
    auto *split = new QSplitter(this);
    top->addWidget(split);

    auto *left = new QWidget(split);
    auto *lv = new QVBoxLayout(left);
    auto *head = new QHBoxLayout;
    m_listCaption = new QLabel(left);
    m_all = new QCheckBox(QStringLiteral("选中"), left);
    m_all->setObjectName(QStringLiteral("CheckBox1"));
    head->addWidget(m_listCaption, 1);
    head->addWidget(m_all);
    lv->addLayout(head);
    m_tables = new QTableWidget(0, 3, left);
    m_tables->setObjectName(QStringLiteral("DBGridEh1"));
    m_tables->setHorizontalHeaderLabels({QStringLiteral("表名"), QStringLiteral("说明"), QStringLiteral("选中")});
    m_tables->verticalHeader()->hide();
    m_tables->horizontalHeader()->setStretchLastSection(true);
    lv->addWidget(m_tables);
    // Connected to clicked, not toggled, so that the setChecked call in PageControl1Change does
    // not run through the list and overwrite the ticks just loaded.
    connect(m_all, &QCheckBox::clicked, this, &TFormZT_JK::CheckBox1Click);
    connect(m_tables, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *i) {
        // Without the m_filling test, loading the list would write each tick straight back to the
        // database. Changes in the other columns are not stored.
        if (m_filling || i->column() != 2)
            return;
        // The tick is kept in the account set's dictionary copy.
        try {
            DM().MainConnection.exec(QStringLiteral("update GG_TB_ZB set IsExecute=? where TableName=?"),
                                     {i->checkState() == Qt::Checked ? QStringLiteral("T") : QStringLiteral("F"),
                                      m_tables->item(i->row(), 0)->text()});
        } catch (const std::exception &e) {
            // After a failed write the tick stays as it is on screen, and runs go by the screen,
            // not by the stored value.
            ui::showFailure(this, QStringLiteral("保存选中状态"), errorText(e));
        }
    });

    auto *right = new QWidget(split);
    auto *rv = new QVBoxLayout(right);
    m_pages = new QTabWidget(right);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    rv->addWidget(m_pages);
    m_bar = new QProgressBar(right);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    rv->addWidget(m_bar);
    split->setStretchFactor(1, 2);

    // The tab number counts from 0, while the object name counts from 1: tab 0 gets Memo1. The
    // pointer is kept in m_memo, through which add() finds the right box.
    auto memo = [this](QWidget *page, int tab) {
        auto *m = new QPlainTextEdit(page);
        m->setObjectName(QStringLiteral("Memo%1").arg(tab + 1));
        m->setReadOnly(true);
        m_memo[tab] = m;
        return m;
    };
    // The edit parameter is a reference to a member pointer, so the helper itself sets m_file2,
    // m_file3 or m_file4.
    auto fileRow = [this](QWidget *page, QLineEdit *&edit, const char *name, const char *button, bool business) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("导出数据文件："), page));
        edit = new QLineEdit(page);
        edit->setObjectName(QString::fromLatin1(name));
        row->addWidget(edit, 1);
        QPushButton *pick = makeButton(page, QStringLiteral("..."), button);
        row->addWidget(pick);
        // The click handler outlives this call, so it captures a copy of the pointer and not the
        // reference parameter.
        QLineEdit *target = edit;
        connect(pick, &QPushButton::clicked, this, [this, target, business] {
            // Worked out at each click, so the proposed name follows the department of the login
            // at that moment.
            const QString proposed = business ? businessFileName(DM().Login.OperatorDept) : baseFileName();
            const QString f = ui::dialogs().chooseFile(this, true, QStringLiteral("选择文件"), DM().programPath(QStringLiteral("Backup")),
                                                       QStringLiteral("Exchange files (*.db)|*.db"), proposed);
            if (!f.isEmpty())
                target->setText(f);
        });
        return row;
    };

    // 1. The head office receives its stores' files.
    auto *p1 = new QWidget;
    auto *v1 = new QVBoxLayout(p1);
    m_stores = new QTableWidget(0, 4, p1);
    m_stores->setObjectName(QStringLiteral("DBGridEh2"));
    m_stores->setHorizontalHeaderLabels({QStringLiteral("选择"), QStringLiteral("编码"), QStringLiteral("门店名称"), QStringLiteral("门店上传数据文件")});
    m_stores->verticalHeader()->hide();
    m_stores->horizontalHeader()->setStretchLastSection(true);
    v1->addWidget(m_stores);
    // Typing a path ticks the store and clearing the path unticks it. Setting the tick raises
    // itemChanged again, and m_filling makes that nested call return at once.
    connect(m_stores, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *i) {
        if (m_filling || i->column() != 3)
            return;
        m_filling = true;
        m_stores->item(i->row(), 0)->setCheckState(i->text().trimmed().isEmpty() ? Qt::Unchecked : Qt::Checked);
        m_filling = false;
    });
    auto *r1 = new QHBoxLayout;
    m_allStores = new QCheckBox(QStringLiteral("全选(门店)"), p1);
    m_allStores->setObjectName(QStringLiteral("CheckBox_ALL"));
    connect(m_allStores, &QCheckBox::clicked, this, &TFormZT_JK::CheckBoxAllClick);
    m_wldwImport = new QCheckBox(QStringLiteral("同时接收新增往来单位(会员)"), p1);
    m_wldwImport->setObjectName(QStringLiteral("CheckBox_wldw_import"));
    QPushButton *choose = makeButton(p1, QStringLiteral("选择文件..."), "btChooseFile");
    QPushButton *key = makeButton(p1, QStringLiteral("数据密钥[&K]"), "btKey");
    QPushButton *receive = makeButton(p1, QStringLiteral("接收[&R]"), "BitBtn11");
    r1->addWidget(m_allStores);
    r1->addWidget(m_wldwImport);
    r1->addStretch();
    for (QPushButton *b : {choose, key, receive})
        r1->addWidget(b);
    v1->addLayout(r1);
    v1->addWidget(memo(p1, 0), 1);
    connect(choose, &QPushButton::clicked, this, [this] {
        // Works on the current row, not on the ticked ones. With no current row the click does
        // nothing.
        const int row = m_stores->currentRow();
        if (row < 0)
            return;
        const QString f = ui::dialogs().chooseFile(this, false, QStringLiteral("选择文件"), DM().programPath(QStringLiteral("Backup")),
                                                   QStringLiteral("Exchange files (*.db)|*.db"), businessFileName(m_stores->item(row, 1)->text()));
        // Setting the text raises itemChanged, so choosing a file also ticks the store for the
        // next run. A cancelled choice leaves the old path alone.
        if (!f.isEmpty())
            m_stores->item(row, 3)->setText(f);
    });
    connect(key, &QPushButton::clicked, this, &TFormZT_JK::btKeyClick);
    connect(receive, &QPushButton::clicked, this, &TFormZT_JK::BitBtn11Click);
    m_pages->addTab(p1, QStringLiteral("1.总店接收门店业务数据"));

    // 2. The head office exports its base data.
    auto *p2 = new QWidget;
    auto *v2 = new QVBoxLayout(p2);
    v2->addLayout(fileRow(p2, m_file2, "LabeledEdit2", "Image2", false));
    auto *r2 = new QHBoxLayout;
    m_tjdExport = new QCheckBox(QStringLiteral("同时导出调价(促销)单"), p2);
    m_tjdExport->setObjectName(QStringLiteral("CheckBox_tjd_export"));
    r2->addWidget(m_tjdExport);
    r2->addStretch();
    QPushButton *exportBase = makeButton(p2, QStringLiteral("导出[&O]"), "BitBtn21");
    r2->addWidget(exportBase);
    v2->addLayout(r2);
    v2->addWidget(memo(p2, 1), 1);
    connect(exportBase, &QPushButton::clicked, this, [this] { BitBtn21Click(); });
    m_pages->addTab(p2, QStringLiteral("2.总店导出基础数据"));

    // 3. A store exports or uploads its business data.
    auto *p3 = new QWidget;
    auto *v3 = new QVBoxLayout(p3);
    auto *days = new QHBoxLayout;
    m_from = new QDateEdit(p3);
    m_from->setObjectName(QStringLiteral("DateTimePicker_rq21"));
    m_to = new QDateEdit(p3);
    m_to->setObjectName(QStringLiteral("DateTimePicker_rq22"));
    // Both date boxes get the same calendar popup and the same display format.
    for (QDateEdit *d : {m_from, m_to}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    days->addWidget(new QLabel(QStringLiteral("业务日期："), p3));
    days->addWidget(m_from);
    days->addWidget(new QLabel(QStringLiteral("至"), p3));
    days->addWidget(m_to);
    days->addStretch();
    v3->addLayout(days);
    v3->addLayout(fileRow(p3, m_file3, "LabeledEdit3", "Image3", true));
    auto *r3 = new QHBoxLayout;
    m_wldwExport = new QCheckBox(QStringLiteral("同时导出或上传新增往来单位(会员)"), p3);
    m_wldwExport->setObjectName(QStringLiteral("CheckBox_wldw_export"));
    r3->addWidget(m_wldwExport);
    r3->addStretch();
    QPushButton *setup3 = makeButton(p3, QStringLiteral("总店数据库配置[&S]"), "btSetup3");
    QPushButton *exportBusiness = makeButton(p3, QStringLiteral("导出[&O]"), "BitBtn31");
    QPushButton *upload = makeButton(p3, QStringLiteral("自动上传[&A]"), "BitBtn32");
    for (QPushButton *b : {setup3, exportBusiness, upload})
        r3->addWidget(b);
    v3->addLayout(r3);
    v3->addWidget(memo(p3, 2), 1);
    v3->addWidget(ruleNote(p3, "lbNote3"));
    connect(setup3, &QPushButton::clicked, this, &TFormZT_JK::btSetupClick);
    connect(exportBusiness, &QPushButton::clicked, this, &TFormZT_JK::BitBtn31Click);
    connect(upload, &QPushButton::clicked, this, &TFormZT_JK::BitBtn32Click);
    m_pages->addTab(p3, QStringLiteral("1.门店导出业务数据"));

    // 4. A store receives the head office's base data.
    auto *p4 = new QWidget;
    auto *v4 = new QVBoxLayout(p4);
    QHBoxLayout *f4 = fileRow(p4, m_file4, "LabeledEdit4", "Image4", false);
    // fileRow gives its label the export wording, so this tab replaces it. The code relies on the
    // label being the first item in the row.
    if (auto *label = qobject_cast<QLabel *>(f4->itemAt(0)->widget()))
        label->setText(QStringLiteral("接收数据文件："));
    v4->addLayout(f4);
    auto *r4 = new QHBoxLayout;
    m_tjdImport = new QCheckBox(QStringLiteral("同时接收或自动下载调价(促销)单"), p4);
    m_tjdImport->setObjectName(QStringLiteral("CheckBox_tjd_import"));
    r4->addWidget(m_tjdImport);
    r4->addStretch();
    QPushButton *setup4 = makeButton(p4, QStringLiteral("总店数据库配置[&S]"), "btSetup4");
    QPushButton *receiveBase = makeButton(p4, QStringLiteral("接收[&I]"), "BitBtn41");
    QPushButton *download = makeButton(p4, QStringLiteral("自动下载[&A]"), "BitBtn42");
    for (QPushButton *b : {setup4, receiveBase, download})
        r4->addWidget(b);
    v4->addLayout(r4);
    v4->addWidget(memo(p4, 3), 1);
    v4->addWidget(ruleNote(p4, "lbNote4"));
    connect(setup4, &QPushButton::clicked, this, &TFormZT_JK::btSetupClick);
    connect(receiveBase, &QPushButton::clicked, this, [this] { BitBtn41Click(); });
    connect(download, &QPushButton::clicked, this, [this] { BitBtn42Click(); });
    m_pages->addTab(p4, QStringLiteral("2.门店接收总店基础数据"));
}

// Reloads the table list for the chosen tab. Tabs 0 and 2 exchange business data, tabs 1 and 3
// base data, so the two visible tabs always need different lists.
void TFormZT_JK::PageControl1Change(int index)
{
    // The tab widget reports -1 when it has no current page.
    if (index < 0)
        return;
    m_listCaption->setText(QStringLiteral("<<") + m_pages->tabText(index) + QStringLiteral(">>功能相关表："));
    const bool business = index == 0 || index == 2;
    // This fixed text is joined with "and" to other conditions below. The brackets around the "or"
    // parts matter: without them, one side of the "or" would match rows regardless of the other
    // conditions.
    const QString where = business ? QStringLiteral("UpDownFlag is not null and UpDownFlag<>'' and (IsType='2' or IsType='8')")
                                   : QStringLiteral("(IsType='1' or IsType='3')");
    // Raised before the rows are cleared and refilled, so the item handler does not store ticks
    // that are only being loaded.
    m_filling = true;
    m_tables->setRowCount(0);
    try {
        db::Connection &c = DM().MainConnection;
        // Rows without a stored choice, null or empty, get an explicit F and so start unticked.
        c.exec(QStringLiteral("update GG_TB_ZB set IsExecute='F' where (IsExecute is null or IsExecute='') and ") + where);
        // Done before the select, so the list shows BillName wherever one is filled in, and the
        // stored DisplayName otherwise.
        c.exec(QStringLiteral("update GG_TB_ZB set DisplayName=BillName where BillName is not null and BillName<>'' and ") + where);
        const std::vector<ExchangedTable> exchanged = exchangedTables();
        db::Rows r = c.query(QStringLiteral("select TableName,DisplayName,IsExecute from GG_TB_ZB where ") + where + QStringLiteral(" order by ID"));
        while (r.next()) {
            // Only the tables the program knows to exchange are offered.
            if (business && !findExchanged(exchanged, r.value(0).toString()))
                continue;
            const int row = m_tables->rowCount();
            m_tables->insertRow(row);
            m_tables->setItem(row, 0, readOnly(r.value(0).toString()));
            m_tables->setItem(row, 1, readOnly(r.value(1).toString()));
            // Only the exact value T shows as ticked.
            m_tables->setItem(row, 2, tick(r.value(2).toString() == QLatin1String("T")));
        }
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("读取数据表"), errorText(e));
    }
    // Stands after the catch so that it also runs when the query failed. If the flag stayed up,
    // later ticks by the user would not be stored.
    m_filling = false;
    // Shown as ticked whatever the rows hold, so the first click after a tab change unticks the
    // whole list.
    m_all->setChecked(true);
}

// Each row whose state really changes passes through the itemChanged handler, which stores it with
// an update of its own.
void TFormZT_JK::CheckBox1Click(bool checked)
{
    for (int row = m_tables->rowCount() - 1; row >= 0; --row)
        m_tables->item(row, 2)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Ticks stores whether or not they have a file. BitBtn11Click reports those without one and moves
// on.
void TFormZT_JK::CheckBoxAllClick(bool checked)
{
    for (int row = 0; row < m_stores->rowCount(); ++row)
        m_stores->item(row, 0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TFormZT_JK::fillStores()
{
    // Keeps the path handler quiet, so a store whose path was saved earlier is not ticked just by
    // loading the list.
    m_filling = true;
    m_stores->setRowCount(0);
    try {
        db::Rows r = DM().MainConnection.query(QStringLiteral("select BM,MC,CC,DataFile from BM_BM order by BM"));
        while (r.next()) {
            const int row = m_stores->rowCount();
            m_stores->insertRow(row);
            m_stores->setItem(row, 0, tick(false));
            m_stores->setItem(row, 1, readOnly(r.value(0).toString()));
            // The name is indented by four blanks per level in CC: level 2 gives 8 blanks. Null
            // reads as 0 and a negative level is raised to 0. BitBtn11Click trims the blanks again
            // for its messages.
            m_stores->setItem(row, 2, readOnly(QString(4 * std::max(0, r.value(2).toInt()), QLatin1Char(' ')) + r.value(1).toString()));
            // A plain item, the only cell in the row whose text can be typed over.
            m_stores->setItem(row, 3, new QTableWidgetItem(r.value(3).toString()));
        }
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("读取门店"), errorText(e));
    }
    m_filling = false;
}

// Turns the ticked rows into the program's own table descriptions, in the order of the list. A
// ticked name that findExchanged does not know is left out, and with no ticks the result is empty.
std::vector<ExchangedTable> TFormZT_JK::tickedTables() const
{
    const std::vector<ExchangedTable> exchanged = exchangedTables();
    std::vector<ExchangedTable> out;
    for (int row = 0; row < m_tables->rowCount(); ++row) {
        if (m_tables->item(row, 2)->checkState() != Qt::Checked)
            continue;
        if (const ExchangedTable *t = findExchanged(exchanged, m_tables->item(row, 0)->text())) {
            // findExchanged points into the local list, so the entry is copied before it is
            // changed and returned.
            ExchangedTable copy = *t;
            // The name shown in the list replaces the built-in one.
            copy.displayName = m_tables->item(row, 1)->text();
            out.push_back(copy);
        }
    }
    return out;
}

// The empty paragraph after each line keeps the entries apart in the memo.
void TFormZT_JK::add(int tab, const QString &line)
{
    m_memo[tab]->appendPlainText(line);
    m_memo[tab]->appendPlainText(QString());
}

// The text argument is accepted but not shown. User input is held back while events are processed,
// so that no button click can start a second run inside the first.
void TFormZT_JK::progress(const QString &, int done, int total)
{
    // A total of 0 shows a full bar and avoids a division by zero. Otherwise the share is rounded
    // down: 3 of 8 gives 37.
    m_bar->setValue(total > 0 ? done * 100 / total : 100);
    // Between two units of work: the window paints, nothing is open.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Override cursors are stacked, so each call with true needs one with false. A return placed
// between the two would leave the wait cursor on.
void TFormZT_JK::setRunning(bool running)
{
    if (running) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_bar->setValue(0);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

// Trimming makes a code of blanks count as empty, which both the export and the upload refuse.
QString TFormZT_JK::storeCode() const { return DM().Login.OperatorDept.trimmed(); }

// Works through the ticked stores one by one. A store that fails is noted in the memo and clears
// the clean flag, but the remaining stores are still received. The result is true only if no store
// had a problem.
bool TFormZT_JK::BitBtn11Click()
{
    m_memo[0]->clear();
    const std::vector<ExchangedTable> ticked = tickedTables(); // the ticks as the run starts
    const bool partners = m_wldwImport->isChecked();
    db::Connection &target = DM().MainConnection;
    bool clean = true;
    setRunning(true);
    for (int row = 0; row < m_stores->rowCount(); ++row) {
        if (m_stores->item(row, 0)->checkState() != Qt::Checked)
            continue;
        const QString code = m_stores->item(row, 1)->text().trimmed();
        const QString label = code + QLatin1Char('-') + m_stores->item(row, 2)->text().trimmed();
        const QString file = m_stores->item(row, 3)->text().trimmed();
        if (file.isEmpty() || !QFileInfo::exists(file)) {
            add(0, QStringLiteral("<") + label + QStringLiteral("> 上传数据文件不存在！"));
            clean = false;
            continue;
        }
        // Each store has a key of its own, looked up by its code. Without one the store is skipped
        // before its file is opened.
        const QByteArray key = digestKeyFromText(storeKeyText(settings(), code));
        if (key.isEmpty()) {
            add(0, QStringLiteral("<") + label + QStringLiteral("> 数据密钥还没有设置！"));
            clean = false;
            continue;
        }
        // Made anew for each store, so nothing carries over from the one before. The from and to
        // dates are not set here, unlike in the upload.
        ReplayOptions o;
        o.store = code;
        o.serverDate = DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate();
        o.priceDecimals = DM().Options.PriceDecimals;
        o.pointsDecimals = DM().Options.PointsDecimals;
        o.progress = [this](const QString &t, int done, int total) { progress(t, done, total); };
        UploadRun run;
        try {
            // The departments are read inside the try as well, so a failed query is reported
            // against this store and does not stop the loop.
            run = receiveBusinessFile(target, file, ticked, o, key, storeDepartments(target, code), partners);
        } catch (const std::exception &e) {
            add(0, QStringLiteral("<") + label + QStringLiteral("> 打开上传数据文件失败！") + reasonOf(e));
            clean = false;
            continue;
        }
        add(0, QStringLiteral("接收<<") + label + QStringLiteral(">>数据开始=========="));
        for (const QString &l : run.lines)
            add(0, l);
        // A run can return normally and still not be clean. Its lines are shown all the same, and
        // the closing message becomes the warning.
        if (!run.clean())
            clean = false;
        add(0, QStringLiteral("接收<<") + m_stores->item(row, 2)->text() + QStringLiteral(">>数据结束=========="));
    }
    m_bar->setValue(100);
    setRunning(false);
    if (clean)
        tell(this, QStringLiteral("接收成功！"));
    else
        ui::showWarning(this, QStringLiteral("接收结束，有未能接收的门店或单据，详见信息框！"));
    return clean;
}

// Path, folder, department and key are all checked before the cursor changes. The export then gets
// its settings in one object, and an exception ends as a failure message and a false result.
bool TFormZT_JK::BitBtn31Click()
{
    m_memo[2]->clear();
    const QString path = m_file3->text().trimmed();
    if (path.isEmpty()) {
        ui::showWarning(this, QStringLiteral("[导出数据文件]还没有填写！"));
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists()) {
        ui::showWarning(this, QStringLiteral("导出数据文件位置[") + folder + QStringLiteral("]不存在。请重新设置！"));
        return false;
    }
    const QString store = storeCode();
    const QByteArray key = digestKeyFromText(storeKeyText(settings(), QString()));
    // One test covers both missing values. If both are missing, the message about the department
    // is the one shown.
    if (store.isEmpty() || key.isEmpty()) {
        ui::showWarning(this, store.isEmpty() ? QStringLiteral("当前操作员没有所属门店(部门)，不能导出！") : QStringLiteral("[数据密钥]还没有配置！"));
        return false;
    }
    BusinessExport e;
    e.store = store;
    e.from = m_from->date();
    e.to = m_to->date();
    // Read afresh for each export, with 1 when the setting is absent. This window does not write
    // it.
    e.share = settings().readFloat(JK, QStringLiteral("BL"), 1);
    e.partners = m_wldwExport->isChecked();
    e.key = key;
    const std::vector<ExchangedTable> ticked = tickedTables();
    setRunning(true);
    QStringList lines;
    QString failure;
    try {
        lines = exportBusinessData(DM().MainConnection, path, ticked, e);
    } catch (const std::exception &ex) {
        failure = reasonOf(ex);
    }
    // Stays without effect when the export threw, since lines is filled only by a completed call.
    for (const QString &l : lines)
        add(2, l);
    m_bar->setValue(100);
    setRunning(false);
    if (!failure.isEmpty()) {
        ui::showFailure(this, QStringLiteral("导出"), failure);
        return false;
    }
    tell(this, QStringLiteral("导出成功！"));
    return true;
}

// Sends the ticked tables directly into the head office's database. No file and no key are
// involved, but the operator must belong to a department.
bool TFormZT_JK::BitBtn32Click()
{
    m_memo[2]->clear();
    const QString store = storeCode();
    if (store.isEmpty()) {
        ui::showWarning(this, QStringLiteral("当前操作员没有所属门店(部门)，不能上传！"));
        return false;
    }
    // Read before connecting, so the run uses the ticks as they were when the button was clicked.
    const std::vector<ExchangedTable> ticked = tickedTables();
    // While connecting, the bar shows the percentage reported; setRunning(true) then sets it back
    // to 0 for the upload itself.
    if (!ConnectHeadOffice(m_con, [this](int percent) { m_bar->setValue(percent); }))
        return false;
    ReplayOptions o;
    o.store = store;
    o.from = m_from->date();
    o.to = m_to->date();
    o.serverDate = DM().Login.ServerDate.isValid() ? DM().Login.ServerDate : QDate::currentDate();
    o.priceDecimals = DM().Options.PriceDecimals;
    o.pointsDecimals = DM().Options.PointsDecimals;
    o.progress = [this](const QString &t, int done, int total) { progress(t, done, total); };
    setRunning(true);
    const UploadRun run = uploadBusinessData(DM().MainConnection, m_con, ticked, o, m_wldwExport->isChecked());
    for (const QString &l : run.lines)
        add(2, l);
    // Closed before the result is judged, so each of the returns below leaves the connection
    // closed.
    m_con.close();
    m_bar->setValue(100);
    setRunning(false);
    // A failure text takes precedence over the count of changed documents. Either one makes the
    // result false, even though part of the upload may be described in the memo.
    if (!run.failure.isEmpty()) {
        ui::showWarning(this, run.failure);
        return false;
    }
    if (run.changed > 0) {
        ui::showWarning(this, QStringLiteral("上传结束，有上传后被修改的单据，详见信息框！"));
        return false;
    }
    tell(this, QStringLiteral("自动上传成功！"));
    return true;
}

void TFormZT_JK::btSetupClick()
{
    // The dialog lives only for this call and nothing is read back from it here.
    TFormZT_JK_Database d(this);
    ui::dialogs().runModal(d);
}

void TFormZT_JK::btKeyClick()
{
    // The key goes to the store in the current row, whatever is ticked.
    const int row = m_stores->currentRow();
    if (row < 0) {
        ui::showWarning(this, QStringLiteral("请先选中门店！"));
        return;
    }
    const QString code = m_stores->item(row, 1)->text();
    QString text;
    if (!ui::dialogs().inputText(this, QStringLiteral("数据密钥"), QStringLiteral("门店[") + code + QStringLiteral("]的数据密钥："), true, text))
        return;
    // Checked before storing, so a refused text does not replace the key already kept.
    const QString problem = storeKeyProblem(text);
    if (!problem.isEmpty()) {
        ui::showWarning(this, problem);
        return;
    }
    try {
        setStoreKeyText(settings(), code, text);
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("保存数据密钥"), errorText(e));
        return;
    }
    tell(this, QStringLiteral("保存成功！"));
}

// Writes the values the constructor reads, under the same names, plus the file path of each store,
// which fillStores reads back. A failure is left to the caller.
void TFormZT_JK::saveState()
{
    ini::IniFile &ini = settings();
    ini.writeString(JK, QStringLiteral("File2"), m_file2->text());
    ini.writeString(JK, QStringLiteral("File3"), m_file3->text());
    ini.writeString(JK, QStringLiteral("File4"), m_file4->text());
    ini.writeBool(JK, QStringLiteral("wldw_import"), m_wldwImport->isChecked());
    ini.writeBool(JK, QStringLiteral("wldw_export"), m_wldwExport->isChecked());
    ini.writeBool(JK, QStringLiteral("tjd_import"), m_tjdImport->isChecked());
    ini.writeBool(JK, QStringLiteral("tjd_export"), m_tjdExport->isChecked());
    // May name a tab that is hidden at the next login; the constructor corrects that.
    ini.writeInteger(JK, QStringLiteral("ActivePageIndex"), m_pages->currentIndex());
    // Only the stores with a file are written; a cleared path stays stored.
    for (int row = 0; row < m_stores->rowCount(); ++row) {
        const QString file = m_stores->item(row, 3)->text().trimmed();
        if (!file.isEmpty())
            DM().MainConnection.exec(QStringLiteral("update BM_BM set DataFile=? where BM=?"), {file, m_stores->item(row, 1)->text()});
    }
}

void TFormZT_JK::closeEvent(QCloseEvent *e)
{
    // Caught here because exceptions must not pass through Qt's event handling. The user is told,
    // and the window closes even if the settings were not saved.
    try {
        saveState();
    } catch (const std::exception &ex) {
        ui::showFailure(this, QStringLiteral("保存设置"), errorText(ex));
    }
    m_con.close();
    QWidget::closeEvent(e);
}

void TFormZT_JK::keyPressEvent(QKeyEvent *e)
{
    // Goes through close(), so leaving with Escape saves the settings just as the window's close
    // button does.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Enter moves to the next field, as Tab does, so a value can be confirmed without starting
    // anything.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    // The remaining keys go to the base class, which lets them travel on to the parent widget.
    QWidget::keyPressEvent(e);
}

/*
 * Lets the user pick a document number from stored headers and, building on that, tick goods lines
 * of one purchase receipt. TFormCX_CKDJ loads the caller's dataset either by conditions
 * (tbHZClick) or by number (Edit_IDExit), shows it through showList and returns the number in
 * ChosenID with result 1. In it m_idChanged marks typing not yet looked up, and m_listOpen says
 * whether the rows may be chosen from. TFormCX_RKD can open that picker for the receipt number,
 * loads the lines, keeps the ticks in memory and writes them in one transaction at OK.
 */
#include "CX_CKDJForm.h"

#include "business/ReportRules.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/Periods.h"
#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace queries {

namespace {

// The table name is joined into the SQL text, as it cannot be a bound parameter; the constructor
// checks it against this list once, and with a name not in it neither search runs a query.
const QStringList &referenceTables()
{
    static const QStringList t{QStringLiteral("DHD_ZB"), QStringLiteral("BHD_ZB"), QStringLiteral("RKD_ZB"),
                               QStringLiteral("XDD_ZB"), QStringLiteral("XSD_ZB"), QStringLiteral("DBD_ZB")};
    return t;
}

// Headers whose amounts are purchase costs.
bool isCostTable(const QString &table)
{
    // Of the six reference tables DHD_ZB, BHD_ZB, RKD_ZB and DBD_ZB are here; XDD_ZB and XSD_ZB
    // are not, so their amounts show even when costs are hidden.
    static const QStringList t{QStringLiteral("DHD_ZB"), QStringLiteral("RKD_ZB"), QStringLiteral("THD_ZB"),
                               QStringLiteral("BSD_ZB"), QStringLiteral("BYD_ZB"), QStringLiteral("DBD_ZB"),
                               QStringLiteral("PDD_ZB"), QStringLiteral("BHD_ZB"), QStringLiteral("SHD_ZB"),
                               QStringLiteral("YSD_ZB"), QStringLiteral("LLD_ZB")};
    return t.contains(table);
}

// Matches what begins with text: 01 becomes 01% and finds 01, 0101 and 0102. Escaping makes a % or
// _ in the input stand for itself, so a statement using this needs the escape '\' clause.
QString likePrefix(const QString &text)
{
    return db::Dialect::escapeLike(text) + QLatin1Char('%');
}

QPushButton *toolButton(QWidget *parent, QHBoxLayout *bar, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
}

} // namespace

bool isReferenceTable(const QString &table)
{
    return referenceTables().contains(table);
}

// The dialog keeps a reference to list, so the caller's dataset must outlive it. mode chooses the
// search offered: 0 number and conditions, 1 the conditions only, 2 the number only. partnerCode
// may be empty, which drops the partner condition; deptCode only presets the department box.
TFormCX_CKDJ::TFormCX_CKDJ(QWidget *owner, int mode, db::Dataset &list, const QString &captionWord,
                           const QString &table, const QString &partnerCode, const QString &deptCode)
    : QDialog(owner), m_list(list), m_table(table), m_partner(partnerCode), m_mode(mode), m_valid(isReferenceTable(table))
{
    TFormDM &dm = DM();
    setObjectName(QStringLiteral("FormCX_CKDJ"));
    setWindowTitle(QStringLiteral("参考单据") + QStringLiteral(" - ") + captionWord);
    resize(760, 460);
    auto *top = new QVBoxLayout(this);

    auto *bar = new QHBoxLayout;
    tbHZ = toolButton(this, bar, QStringLiteral("tbHZ"), QStringLiteral("汇总[&H]"));
    tbOK = toolButton(this, bar, QStringLiteral("tbOK"), QStringLiteral("选中[&O]"));
    tbExit = toolButton(this, bar, QStringLiteral("tbExit"), QStringLiteral("退出[&E]"));
    bar->addStretch();
    top->addLayout(bar);

    auto *dates = new QHBoxLayout;
    // The business date of the login comes first; the computer's own date fills in when that is
    // not valid.
    const QDate today = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
    Label_RQ = new QLabel(QStringLiteral("开单日期："), this);
    DateTimePicker1 = new QDateEdit(today, this);
    DateTimePicker2 = new QDateEdit(today, this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    ComboBox_sd = new QComboBox(this);
    ComboBox_sd->setObjectName(QStringLiteral("ComboBox_sd"));
    core::FillPeriodCombo(ComboBox_sd);
    connect(ComboBox_sd, &QComboBox::activated, this,
            [this] { DM().ApplyPeriod(ComboBox_sd->currentText(), DateTimePicker1, DateTimePicker2); });
    Label_BM = new QLabel(table == QLatin1String("DBD_ZB") ? QStringLiteral("调出部门：") : QStringLiteral("部门："), this);
    DBLookupComboboxEh_BM = new QComboBox(this);
    DBLookupComboboxEh_BM->setObjectName(QStringLiteral("DBLookupComboboxEh_BM"));
    DBLookupComboboxEh_BM->addItem(QStringLiteral("全部"), QStringLiteral("%"));
    {
        db::Dataset depts(dm.MainConnection, QStringLiteral("BM_BM"), {QStringLiteral("BM")});
        dm.OpenDeptList(depts, true, true, QString());
        for (int r = 0; r < depts.rowCount(); ++r)
            DBLookupComboboxEh_BM->addItem(depts.value(r, QStringLiteral("MC")).toString(), depts.value(r, QStringLiteral("BM")));
    }
    // An empty code gives index 0 directly, and findData's -1 for a code not in the list falls
    // back to 0 as well, so both show 全部.
    const int preset = deptCode.isEmpty() ? 0 : DBLookupComboboxEh_BM->findData(deptCode);
    DBLookupComboboxEh_BM->setCurrentIndex(preset < 0 ? 0 : preset);
    dates->addWidget(Label_RQ);
    dates->addWidget(DateTimePicker1);
    auto *to = new QLabel(QStringLiteral("至"), this);
    dates->addWidget(to);
    dates->addWidget(DateTimePicker2);
    dates->addWidget(ComboBox_sd);
    dates->addWidget(Label_BM);
    dates->addWidget(DBLookupComboboxEh_BM);
    dates->addStretch();
    top->addLayout(dates);

    auto *number = new QHBoxLayout;
    Label_ID = new QLabel(QStringLiteral("单据编号："), this);
    Edit_ID = new QLineEdit(this);
    Edit_ID->setObjectName(QStringLiteral("Edit_ID"));
    Label_Hint = new QLabel(QStringLiteral("提示：输入单据编号后，系统仅以单据编号为查询条件"), this);
    CheckBox_WLDW = new QCheckBox(QStringLiteral("限制往来单位"), this);
    CheckBox_WLDW->setObjectName(QStringLiteral("CheckBox_WLDW"));
    if (dm.DefaultIni)
        CheckBox_WLDW->setChecked(dm.DefaultIni->readBool(QStringLiteral("Public"), QStringLiteral("LIMIT_WLDW"), false));
    number->addWidget(Label_ID);
    number->addWidget(Edit_ID);
    number->addWidget(Label_Hint);
    number->addStretch();
    number->addWidget(CheckBox_WLDW);
    top->addLayout(number);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setToolTip(QStringLiteral("Ctrl+Enter 或 双击 选中"));
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    top->addWidget(DBGridEh1, 1);

    const bool numberRow = mode != 1;
    const bool conditions = mode != 2;
    for (QWidget *w : {static_cast<QWidget *>(Label_ID), static_cast<QWidget *>(Edit_ID)})
        w->setVisible(numberRow);
    Label_Hint->setVisible(mode == 0);
    // Without a partner there is nothing to limit, and the destructor uses this visibility to
    // decide about saving the choice.
    CheckBox_WLDW->setVisible(mode == 0 && !partnerCode.isEmpty());
    for (QWidget *w : {static_cast<QWidget *>(Label_RQ), static_cast<QWidget *>(DateTimePicker1),
                       static_cast<QWidget *>(DateTimePicker2), static_cast<QWidget *>(ComboBox_sd),
                       static_cast<QWidget *>(Label_BM), static_cast<QWidget *>(DBLookupComboboxEh_BM),
                       static_cast<QWidget *>(to), static_cast<QWidget *>(tbHZ)})
        w->setVisible(conditions);

    connect(tbHZ, &QPushButton::clicked, this, &TFormCX_CKDJ::tbHZClick);
    connect(tbOK, &QPushButton::clicked, this, &TFormCX_CKDJ::tbOKClick);
    connect(tbExit, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited comes from typing only, so the clear() in tbHZClick does not set the flag. Once
    // the number changes, the rows no longer belong to it, and m_listOpen = false makes tbOKClick
    // refuse until the next load.
    connect(Edit_ID, &QLineEdit::textEdited, this, [this] {
        m_idChanged = true;
        m_listOpen = false;
        m_list.setColumns(m_list.columns());
    });
    // Fires on Enter and when the focus leaves, so a click on tbOK that takes the focus first
    // loads the typed number.
    connect(Edit_ID, &QLineEdit::editingFinished, this, &TFormCX_CKDJ::Edit_IDExit);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFormCX_CKDJ::tbOKClick);

    tbHZClick();
    DBGridEh1->setFocus();
}

TFormCX_CKDJ::~TFormCX_CKDJ()
{
    TFormDM &dm = DM();
    // The dialog is normally hidden by now, so isVisible would be false; isVisibleTo(this) still
    // tells whether the box was offered. Only then is its state worth keeping, as otherwise the
    // user could not have changed it.
    if (!m_partner.isEmpty() && CheckBox_WLDW->isVisibleTo(this) && dm.DefaultIni) {
        try {
            dm.DefaultIni->writeBool(QStringLiteral("Public"), QStringLiteral("LIMIT_WLDW"), CheckBox_WLDW->isChecked());
        } catch (const std::exception &) {
            // An unwritable settings file keeps the old choice.
        }
    }
}

void TFormCX_CKDJ::tbHZClick()
{
    // The number and the conditions are two separate searches, so a typed number goes and its
    // pending flag with it; a later editingFinished then does not replace this list.
    Edit_ID->clear();
    m_idChanged = false;
    if (!m_valid)
        return;
    TFormDM &dm = DM();
    // DBD_ZB has a sending and a receiving department; DC picks the sending one, so the column
    // becomes DCBMBM instead of BMBM.
    const QString prefix = m_table == QLatin1String("DBD_ZB") ? QStringLiteral("DC") : QString();
    // Through the whole last day, to its last second.
    const business::SqlCondition range =
        business::dateRange(QStringLiteral("RQ"), DateTimePicker1->date(), DateTimePicker2->date());
    // Only documents with SH = T are listed here. The parameters must be added in the order of the
    // question marks: SH, the date range, the department, the partner.
    QString sql = QStringLiteral("select * from ") + m_table + QStringLiteral(" where SH=?") + range.text;
    QVariantList params = QVariantList{QStringLiteral("T")} + range.params;
    const QString dept = DBLookupComboboxEh_BM->currentData().toString();
    // For all departments the operator's own filter limits the rows; a chosen one is matched by
    // prefix, so 01 also brings the departments whose codes start with 01.
    if (dept.isEmpty() || dept == QLatin1String("%")) {
        sql += dm.DeptFilter(prefix + QStringLiteral("BMBM"), QStringLiteral("and"));
    } else {
        sql += QStringLiteral(" and ") + prefix + QStringLiteral("BMBM like ? escape '\\'");
        params << likePrefix(dept);
    }
    if (!m_partner.isEmpty() && CheckBox_WLDW->isChecked()) {
        sql += QStringLiteral(" and DWBM=?");
        params << m_partner;
    }
    m_list.load(sql + QStringLiteral(" order by RQ,ID"), params);
    showList();
}

void TFormCX_CKDJ::Edit_IDExit()
{
    const QString text = Edit_ID->text().trimmed();
    if (!m_idChanged || text.isEmpty() || !m_valid)
        return;
    // Cleared before loading: Enter in the field can arrive here twice, by editingFinished and by
    // keyPressEvent, and the second call must find nothing to do.
    m_idChanged = false;
    // Of any state, but only of the departments the operator may see.
    const QString prefix = m_table == QLatin1String("DBD_ZB") ? QStringLiteral("DC") : QString();
    // The number replaces the dates, the chosen department and the partner; a beginning is enough,
    // as 2026 finds the numbers starting with it.
    m_list.load(QStringLiteral("select * from ") + m_table + QStringLiteral(" where ID like ? escape '\\'")
                    + DM().DeptFilter(prefix + QStringLiteral("BMBM"), QStringLiteral("and")) + QStringLiteral(" order by RQ,ID"),
                {likePrefix(text)});
    showList();
}

void TFormCX_CKDJ::showList()
{
    m_listOpen = true;
    // The grid's columns are made once, after the first load, since columnIndex has to know which
    // fields the rows have; later loads fill the same dataset the grid already holds.
    if (!DBGridEh1->dataset()) {
        using Shown = std::vector<std::pair<const char *, const char *>>;
        static const Shown full = {
            {"ID", "单据编号"}, {"RQ", "单据日期"}, {"DWMC", "往来单位"}, {"BMMC", "部门"},
            {"DCBMMC", "调出部门"}, {"DRBMMC", "调入部门"}, {"ZSL", "总数量"}, {"ZJE", "总金额"},
            {"ZSE", "总税额"}, {"ZHJ", "总码洋"}, {"JBRMC", "经办人"}, {"ZDR", "制单人"},
            {"SHR", "审核人"}, {"BZ", "备注"}};
        // The counter return lists its tickets by what the cashier knows of them.
        static const Shown counter = {{"ID", "单据编号"}, {"RQ", "单据日期"}, {"DWMC", "客户"}, {"ZSL", "总数量"},
                                      {"ZJE", "总金额"},   {"BMMC", "部门"},   {"JBRMC", "经办人"}, {"ZDR", "制单人"},
                                      {"SHR", "审核人"},   {"BZ", "备注"}};
        std::vector<ui::DataGridColumn> columns;
        for (const auto &[field, title] : m_mode == 2 ? counter : full) {
            // One list can serve several tables: a field the loaded rows lack simply gets no
            // column.
            if (m_list.columnIndex(QLatin1String(field)) < 0)
                continue;
            ui::DataGridColumn col;
            col.column.field = QLatin1String(field);
            col.column.title = QString::fromUtf8(title);
            col.column.readOnly = true;
            if (col.column.field == QLatin1String("RQ"))
                col.date = true;
            else if (col.column.field.startsWith(QLatin1String("Z")))
                col.decimals = 2;
            columns.push_back(col);
        }
        DBGridEh1->setDataset(m_list, std::move(columns));
    }
    const bool costs = !DM().Rights.HideCost;
    if (isCostTable(m_table))
        for (const char *f : {"ZJE", "ZSE", "ZHJ"}) {
            const int c = DBGridEh1->columnOfField(QLatin1String(f));
            if (c >= 0)
                DBGridEh1->setColumnShown(c, costs);
        }
    // The first row is made current so that Ctrl+Enter can take it at once.
    if (m_list.rowCount() > 0)
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(0, 0));
}

void TFormCX_CKDJ::tbOKClick()
{
    if (!m_listOpen || m_list.rowCount() == 0)
        return;
    // The grid's row is translated with datasetRow before the ID is read, because value() counts
    // the dataset's own rows; with no current row, row 0 is taken.
    const QModelIndex i = DBGridEh1->currentIndex();
    const int row = i.isValid() ? DBGridEh1->datasetRow(i.row()) : 0;
    if (row < 0 || row >= m_list.rowCount())
        return;
    const QString id = m_list.value(row, QStringLiteral("ID")).toString().trimmed();
    if (id.isEmpty())
        return;
    ChosenID = id;
    done(1);
}

void TFormCX_CKDJ::keyPressEvent(QKeyEvent *e)
{
    // Ctrl+Enter picks the row; plain Enter looks up a number just typed and moves the focus on,
    // so it does not choose a document by accident.
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && (e->modifiers() & Qt::ControlModifier)) {
        tbOKClick();
        return;
    }
    if (enter) {
        if (Edit_ID->hasFocus())
            Edit_IDExit();
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- 从[采购入库单]中选取商品 ----

TFormCX_RKD::TFormCX_RKD(QWidget *owner)
    : QDialog(owner),
      m_lines(std::make_unique<db::Dataset>(DM().MainConnection, QStringLiteral("RKD_MX"),
                                            QStringList{QStringLiteral("ID"), QStringLiteral("XH")}))
{
    setObjectName(QStringLiteral("FormCX_RKD"));
    setWindowTitle(QStringLiteral("从[采购入库单]中选取商品"));
    resize(760, 460);
    auto *top = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    tbOK = toolButton(this, bar, QStringLiteral("tbOK"), QStringLiteral("确定[&O]"));
    tbExit = toolButton(this, bar, QStringLiteral("tbExit"), QStringLiteral("退出[&E]"));
    bar->addStretch();
    top->addLayout(bar);
    auto *number = new QHBoxLayout;
    number->addWidget(new QLabel(QStringLiteral("采购入库单编号："), this));
    Edit_ID = new QLineEdit(this);
    Edit_ID->setObjectName(QStringLiteral("Edit_ID"));
    number->addWidget(Edit_ID);
    btChoose = toolButton(this, number, QStringLiteral("btChoose"), QStringLiteral("..."));
    btAll = toolButton(this, number, QStringLiteral("btAll"), QStringLiteral("全选"));
    btNone = toolButton(this, number, QStringLiteral("btNone"), QStringLiteral("全撤"));
    number->addStretch();
    top->addLayout(number);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    top->addWidget(DBGridEh1, 1);
    TFormDM &dm = DM();
    std::vector<ui::DataGridColumn> columns;
    auto add = [&columns](const QString &field, const QString &title, bool tick = false) {
        ui::DataGridColumn col;
        col.column.field = field;
        col.column.title = title;
        col.column.readOnly = !tick;
        col.column.tick = tick;
        columns.push_back(col);
    };
    add(QStringLiteral("XH"), QStringLiteral("序号"));
    add(QStringLiteral("FLAG"), QStringLiteral("选择"), true);
    add(QStringLiteral("SPBM"), QStringLiteral("商品编码"));
    add(QStringLiteral("TM"), QStringLiteral("商品条码"));
    add(QStringLiteral("SPMC"), QStringLiteral("商品名称"));
    for (int i = 0; i < 4; ++i) {
        // Captions come from the options and fall back to a numbered one: i = 0 without a caption
        // gives field SX01 titled 属性1.
        const QString caption = dm.Options.GoodsAttrCaption[i];
        add(QStringLiteral("SX0%1").arg(i + 1), caption.isEmpty() ? QStringLiteral("属性%1").arg(i + 1) : caption);
    }
    add(QStringLiteral("JLDW"), QStringLiteral("单位"));
    add(QStringLiteral("SL"), QStringLiteral("数量"));
    // The same fields in the same order as the select in load(), so that the grid can be bound
    // before a receipt has been read.
    m_lines->setColumns({QStringLiteral("ID"), QStringLiteral("XH"), QStringLiteral("FLAG"), QStringLiteral("SPBM"),
                         QStringLiteral("TM"), QStringLiteral("SPMC"), QStringLiteral("SX01"), QStringLiteral("SX02"),
                         QStringLiteral("SX03"), QStringLiteral("SX04"), QStringLiteral("JLDW"), QStringLiteral("SL")});
    DBGridEh1->setDataset(*m_lines, std::move(columns));

    connect(Edit_ID, &QLineEdit::textEdited, this, [this] { m_idChanged = true; });
    connect(Edit_ID, &QLineEdit::editingFinished, this, &TFormCX_RKD::Edit_IDExit);
    connect(btChoose, &QPushButton::clicked, this, &TFormCX_RKD::btChooseClick);
    connect(btAll, &QPushButton::clicked, this, [this] { setAllTicks(true); });
    connect(btNone, &QPushButton::clicked, this, [this] { setAllTicks(false); });
    connect(tbOK, &QPushButton::clicked, this, &TFormCX_RKD::tbOKClick);
    connect(tbExit, &QPushButton::clicked, this, &QDialog::reject);
}

TFormCX_RKD::~TFormCX_RKD() = default;

// Reads the lines by the exact number, unlike the picker's prefix search. The inner join takes the
// barcode from BM_SP and leaves out a line whose goods code is not there.
void TFormCX_RKD::load(const QString &number)
{
    // Kept apart from the text field, which may be edited afterwards; tbOKClick returns the number
    // whose lines were loaded.
    m_loaded = number;
    // The goods' own barcode, read beside the line's columns.
    m_lines->load(QStringLiteral("select M.ID,M.XH,M.FLAG,M.SPBM,S.TM,M.SPMC,M.SX01,M.SX02,M.SX03,M.SX04,M.JLDW,M.SL "
                                 "from RKD_MX M inner join (select BM,TM from BM_SP) S on M.SPBM=S.BM "
                                 "where M.ID=? order by M.XH"),
                  {number});
    // An empty FLAG is turned into F, so a line not ticked before has a definite state.
    for (int r = 0; r < m_lines->rowCount(); ++r)
        if (m_lines->value(r, QStringLiteral("FLAG")).toString().trimmed().isEmpty())
            m_lines->setValue(r, QStringLiteral("FLAG"), QStringLiteral("F"));
}

void TFormCX_RKD::Edit_IDExit()
{
    const QString text = Edit_ID->text().trimmed();
    if (!m_idChanged || text.isEmpty())
        return;
    m_idChanged = false;
    load(text);
}

void TFormCX_RKD::btChooseClick()
{
    // Declared outside the picker's block, as the picker refers to it until it is destroyed.
    db::Dataset list(DM().MainConnection, QStringLiteral("RKD_ZB"), {QStringLiteral("ID")});
    QString chosen;
    {
        // Mode 1 without a partner: dates and department only, with the operator's own department
        // preset.
        TFormCX_CKDJ picker(this, 1, list, QStringLiteral("采购入库单"), QStringLiteral("RKD_ZB"), QString(),
                            DM().Login.OperatorDept);
        if (ui::dialogs().runModal(picker) == 1)
            chosen = picker.ChosenID;
    }
    Edit_ID->setText(chosen);
    // setText raises no textEdited; dropping the flag also forgets typing that was pending, so the
    // chosen number is not looked up again.
    m_idChanged = false;
    if (chosen.isEmpty())
        m_lines->setColumns(m_lines->columns());
    else
        load(chosen);
}

void TFormCX_RKD::setAllTicks(bool on)
{
    for (int r = 0; r < m_lines->rowCount(); ++r)
        m_lines->setValue(r, QStringLiteral("FLAG"), on ? QStringLiteral("T") : QStringLiteral("F"));
}

void TFormCX_RKD::tbOKClick()
{
    if (Edit_ID->text().trimmed().isEmpty())
        return;
    db::Connection &c = DM().MainConnection;
    try {
        // The ticks go in together or not at all. Only rows whose FLAG changed are updated, each
        // addressed by ID and XH, the dataset's key.
        db::runInTransaction(c, [&] {
            const int flag = m_lines->columnIndex(QStringLiteral("FLAG"));
            for (int r = 0; r < m_lines->rowCount(); ++r)
                if (m_lines->isColumnChanged(r, flag))
                    c.exec(QStringLiteral("update RKD_MX set FLAG=? where ID=? and XH=?"),
                       {m_lines->value(r, QStringLiteral("FLAG")), m_lines->value(r, QStringLiteral("ID")),
                        m_lines->value(r, QStringLiteral("XH"))});
        });
    } catch (const std::exception &e) {
        // The picker stays open: the label window would find the old ticks.
        const auto *d = dynamic_cast<const db::DbError *>(&e);
        // A database error brings its own message; another exception gives its what() text.
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), d ? d->message() : QString::fromUtf8(e.what()));
        return;
    }
    ChosenID = m_loaded.isEmpty() ? Edit_ID->text().trimmed() : m_loaded;
    done(1);
}

void TFormCX_RKD::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (Edit_ID->hasFocus())
            Edit_IDExit();
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace queries

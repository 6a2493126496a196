/*
 * Builds the dialogs that propose purchase order lines from stock limits, a sales formula or
 * recent sales. The shared base lays out the toolbar, the department and category selectors, an
 * empty filter row and the result grid; two of the subclasses put their own filters into that row,
 * and each supplies generate(). A click on tbGenerate runs generate(), which hands scope() and the
 * filters to a rule function; showRows() then fills the grid and m_result keeps the same rows for
 * the caller. Closing passes through done(), which stores the one setting registered with
 * remember().
 */
#include "CG_DHD_ReferForms.h"

#include "business/DocumentService.h"
#include "core/Lookups.h"
#include "core/Periods.h"
#include "core/RightsCheck.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace stock {

namespace {

const QString kSection = QStringLiteral("DHD");

QToolButton *tool(QWidget *parent, QHBoxLayout *bar, const char *name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    bar->addWidget(b);
    return b;
}

// Copies MC and BM of the rows into the box as text and data, so the dataset may go out of scope
// afterwards. The code is read back later through currentData().
QComboBox *listBox(QWidget *parent, const char *name, const db::Dataset &rows, const QString &current)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (int r = 0; r < rows.rowCount(); ++r)
        box->addItem(rows.value(r, QStringLiteral("MC")).toString(), rows.value(r, QStringLiteral("BM")));
    const int at = box->findData(current);
    // A department the list does not hold, for example one outside the user's rights, falls back
    // to the entry with code %. If that is missing too, findData gives -1 and nothing is selected.
    box->setCurrentIndex(at < 0 ? box->findData(QStringLiteral("%")) : at);
    return box;
}

} // namespace

// `columns` is a set of Columns bits. The constructor does not run generate(), which is still pure
// virtual at this point, so the grid starts empty until the user clicks tbGenerate.
CG_DHD_ReferBase::CG_DHD_ReferBase(QWidget *owner, const QString &objectName, const QString &caption, int columns,
                                   business::DocumentSession &session, const QString &supplier, const QString &dept)
    : QDialog(owner), m_session(session), m_supplier(supplier)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    resize(900, 560);
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    root->addLayout(bar);
    tbGenerate = tool(this, bar, "tbGenerate", QStringLiteral("生成[&G]"));
    tbOK = tool(this, bar, "tbOK", QStringLiteral("确定[&O]"));
    tbExit = tool(this, bar, "tbExit", QStringLiteral("退出[&E]"));
    bar->addStretch();

    auto *selectors = new QHBoxLayout;
    root->addLayout(selectors);
    db::Connection &c = *session.connection;
    db::Dataset depts(c, QStringLiteral("BM_BM"), {QStringLiteral("BM")});
    core::OpenDeptList(depts, true,
                       core::deptFilter(QStringLiteral("BM"), QStringLiteral("and"), session.login.LoginName,
                                        session.rights.DeptRights),
                       QStringLiteral("ALL"));
    selectors->addWidget(new QLabel(QStringLiteral("部门"), this));
    DBLookupComboboxEh_BM = listBox(this, "DBLookupComboboxEh_BM", depts, dept);
    selectors->addWidget(DBLookupComboboxEh_BM);
    db::Dataset cats(c, QStringLiteral("BM_SPLB"), {QStringLiteral("BM")});
    cats.load(QStringLiteral("select BM,MC,CC from BM_SPLB where QY_FLAG='T' order by BM"));
    core::IndentTree(cats, QStringLiteral("ALL"));
    selectors->addWidget(new QLabel(QStringLiteral("商品类别"), this));
    DBLookupComboboxEh_LB = listBox(this, "DBLookupComboboxEh_LB", cats, QStringLiteral("%"));
    selectors->addWidget(DBLookupComboboxEh_LB);
    // Left empty here; subclass constructors reach it through filterRow() once this constructor is
    // done. The stretch after it keeps their filters next to the selectors.
    m_filters = new QHBoxLayout;
    selectors->addLayout(m_filters);
    selectors->addStretch();

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    root->addWidget(DBGridEh1, 1);

    // The result table and its columns, two-level titles split at "|".
    const auto &o = session.options;
    // Field names must match those showRows() writes, since it skips a value whose column is
    // absent. Eleven fields are common to the dialogs; StockLimits adds three and SalesModel four.
    std::vector<std::pair<QString, QString>> fields{{QStringLiteral("SPBM"), QStringLiteral("商品编码")},
                                                    {QStringLiteral("SPTM"), QStringLiteral("商品条码")},
                                                    {QStringLiteral("SPMC"), QStringLiteral("商品名称")}};
    // Gives SX01 to SX04. An attribute without a configured caption gets a numbered one, so i = 1
    // with an empty caption is titled 属性2.
    for (int i = 0; i < 4; ++i)
        fields.emplace_back(QStringLiteral("SX0%1").arg(i + 1),
                            o.GoodsAttrCaption[i].isEmpty() ? QStringLiteral("属性%1").arg(i + 1) : o.GoodsAttrCaption[i]);
    fields.emplace_back(QStringLiteral("JLDW"), QStringLiteral("单位"));
    if (columns & StockLimits)
        for (const auto &f : {std::pair{"MAXSL", "库存数量|最高"}, std::pair{"MINSL", "库存数量|最低"},
                              std::pair{"KCSL", "库存数量|当前"}})
            fields.emplace_back(QString::fromLatin1(f.first), QString::fromUtf8(f.second));
    if (columns & SalesModel)
        for (const auto &f : {std::pair{"XSDHSL", "期间销售订货数量"}, std::pair{"XSCKSL", "期间销售出库数量"},
                              std::pair{"SJKCSL", "当前实际库存数量"}, std::pair{"CGDHSL", "在途采购订货数量"}})
            fields.emplace_back(QString::fromLatin1(f.first), QString::fromUtf8(f.second));
    for (const auto &f : {std::pair{"DHSL", "建议订货|数量"}, std::pair{"PRICE", "建议订货|定价"},
                          std::pair{"DHDJ", "建议订货|单价"}})
        fields.emplace_back(QString::fromLatin1(f.first), QString::fromUtf8(f.second));
    m_rows = std::make_unique<db::Dataset>(c, QString(), QStringList{QStringLiteral("SPBM")});
    QStringList names;
    std::vector<ui::DataGridColumn> cols;
    for (const auto &[name, title] : fields) {
        names << name;
        ui::DataGridColumn gc;
        gc.column.field = name;
        gc.column.title = title;
        gc.column.readOnly = true;
        // Text columns are recognised by name: the prefixes SP and SX, and JLDW. The rest are
        // numbers, PRICE and DHDJ with price decimals and the others with quantity decimals. A new
        // numeric field starting with SP or SX would get no decimals here.
        if (!name.startsWith(QLatin1String("SP")) && !name.startsWith(QLatin1String("SX")) && name != QLatin1String("JLDW"))
            gc.decimals = name == QLatin1String("PRICE") || name == QLatin1String("DHDJ") ? o.PriceDecimals : o.QtyDecimals;
        cols.push_back(gc);
    }
    // The columns are in place before the grid is bound to the dataset, and showRows() later reads
    // this same list back from it.
    m_rows->setColumns(names);
    DBGridEh1->setDataset(*m_rows, cols);

    connect(tbGenerate, &QToolButton::clicked, this, &CG_DHD_ReferBase::tbGenerateClick);
    connect(tbOK, &QToolButton::clicked, this, &CG_DHD_ReferBase::tbOKClick);
    connect(tbExit, &QToolButton::clicked, this, &CG_DHD_ReferBase::tbExitClick);
}

// Defined here, where db::Dataset is a complete type, because the header just forward-declares it
// and the unique_ptr member needs the full type to delete it.
CG_DHD_ReferBase::~CG_DHD_ReferBase() = default;

// Reads department and category at the moment of the call, so a changed selection takes effect at
// the next run. The supplier stays the one given at construction; it is passed on even when
// limitBySupplier is off, and the flag tells the rule whether the goods are limited to it.
GeneratorScope CG_DHD_ReferBase::scope() const
{
    GeneratorScope s;
    s.dept = DBLookupComboboxEh_BM->currentData().toString();
    s.category = DBLookupComboboxEh_LB->currentData().toString();
    s.supplier = m_supplier;
    s.limitBySupplier = m_session.options.LimitGoodsBySupplier;
    s.loginName = m_session.login.LoginName;
    s.deptRights = m_session.rights.DeptRights;
    return s;
}

// Runs the rule under a wait cursor. If generate() throws, the cursor is restored and the
// exception passed on before the grid or m_result is touched, so both keep the rows of the
// previous run.
void CG_DHD_ReferBase::tbGenerateClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<SuggestedLine> rows;
    try {
        rows = generate();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    showRows(rows);
    // Moved last: showRows() above still needs the rows, and the move leaves the local vector
    // without them.
    m_result = std::move(rows);
}

void CG_DHD_ReferBase::showRows(const std::vector<SuggestedLine> &rows)
{
    db::Dataset &d = *m_rows;
    // The same columns are set again before the rows are appended; this is the one step here that
    // resets the table between two runs.
    d.setColumns(d.columns());
    for (const SuggestedLine &l : rows) {
        const int r = d.appendRow();
        const std::pair<const char *, QVariant> values[] = {
            {"SPBM", l.SPBM},     {"SPTM", l.SPTM},     {"SPMC", l.SPMC},     {"SX01", l.SX01},     {"SX02", l.SX02},
            {"SX03", l.SX03},     {"SX04", l.SX04},     {"JLDW", l.JLDW},     {"MAXSL", l.MAXSL},   {"MINSL", l.MINSL},
            {"KCSL", l.KCSL},     {"XSDHSL", l.XSDHSL}, {"XSCKSL", l.XSCKSL}, {"SJKCSL", l.SJKCSL}, {"CGDHSL", l.CGDHSL},
            {"DHSL", l.DHSL},     {"PRICE", l.PRICE},   {"DHDJ", l.DHDJ}};
        // A line carries the fields of the several rules, but the table holds just those chosen by
        // the dialog's column bits. Without this test the stock limit dialog, for example, would
        // write XSDHSL into a column it does not have.
        for (const auto &[name, v] : values)
            if (d.columnIndex(QLatin1String(name)) >= 0)
                d.setValue(r, QLatin1String(name), v);
    }
}

// Registers one editor per dialog, since a second call would replace the key and editor that
// done() writes back. The default is used when there is no ini file or the key is not in it.
void CG_DHD_ReferBase::remember(const QString &key, QLineEdit *editor, const QString &def)
{
    m_key = key;
    m_remembered = editor;
    const ini::IniFile *ini = m_session.defaultIni;
    editor->setText(ini && ini->valueExists(kSection, key) ? ini->readString(kSection, key) : def);
}

// QDialog's accept() and reject() both end here, so the setting is stored after tbExit as well. A
// dialog that did not call remember(), such as the stock limit one, has a null editor and writes
// nothing. A failed write must not keep the dialog open, so the base call comes after the try
// block.
void CG_DHD_ReferBase::done(int result)
{
    if (ini::IniFile *ini = m_session.defaultIni; ini && m_remembered) {
        try {
            ini->writeString(kSection, m_key, m_remembered->text());
        } catch (const std::runtime_error &) {
            // A read-only program folder forgets the setting.
        }
    }
    QDialog::done(result);
}

// ---- The three dialogs ----

TFormCG_DHD_ReferKC::TFormCG_DHD_ReferKC(QWidget *owner, business::DocumentSession &session, const QString &supplier,
                                         const QString &dept)
    : CG_DHD_ReferBase(owner, QStringLiteral("TFormCG_DHD_ReferKC"), QStringLiteral("根据最高与最低库存设置生成订单"),
                       StockLimits, session, supplier, dept)
{
}

// This rule needs no input besides the shared department, category and supplier scope, so its
// filter row stays empty.
std::vector<SuggestedLine> TFormCG_DHD_ReferKC::generate()
{
    return SuggestFromStockLimits(*session().connection, scope());
}

TFormCG_DHD_ReferMX::TFormCG_DHD_ReferMX(QWidget *owner, business::DocumentSession &session, const QString &supplier,
                                         const QString &dept)
    : CG_DHD_ReferBase(owner, QStringLiteral("TFormCG_DHD_ReferMX"), QStringLiteral("根据数学模型生成订单"), SalesModel,
                       session, supplier, dept)
{
    // The server's date is preferred to the workstation's clock, which is the fallback when the
    // login carries no valid date. The range starts at the first of that month: on 17 May it runs
    // from 1 to 17 May.
    const QDate today = session.login.ServerDate.isValid() ? session.login.ServerDate : QDate::currentDate();
    auto *row = filterRow();
    row->addWidget(new QLabel(QStringLiteral("日期"), this));
    DateTimePicker1 = new QDateEdit(QDate(today.year(), today.month(), 1), this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    row->addWidget(DateTimePicker1);
    row->addWidget(new QLabel(QStringLiteral("至"), this));
    DateTimePicker2 = new QDateEdit(today, this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    DateTimePicker2->setCalendarPopup(true);
    row->addWidget(DateTimePicker2);
    ComboBox_sd = new QComboBox(this);
    ComboBox_sd->setObjectName(QStringLiteral("ComboBox_sd"));
    // Filled before the change signal is connected below, so filling it does not run
    // ComboBox_sdChange and the month-to-date range set above stands.
    core::FillPeriodCombo(ComboBox_sd);
    row->addWidget(ComboBox_sd);
    row->addWidget(new QLabel(QStringLiteral("系数"), this));
    Edit_XS = new QLineEdit(this);
    Edit_XS->setObjectName(QStringLiteral("Edit_XS"));
    Edit_XS->setMaximumWidth(60);
    row->addWidget(Edit_XS);
    remember(QStringLiteral("XS"), Edit_XS, QStringLiteral("0.75"));
    // States the formula to the user. With 40 ordered, 60 shipped, coefficient 0.75, 20 in stock
    // and 10 on order it gives (40 + 60) × 0.75 - 20 - 10 = 45.
    Label_Model = new QLabel(
        QStringLiteral("数学模型：建议订货数量=(期间销售订货数量+期间销售出库数量)×系数-当前实际库存数量-在途采购订货数量"), this);
    Label_Model->setObjectName(QStringLiteral("Label_Model"));
    // Added to the dialog's root layout, not the filter row, so it stands below the grid.
    layout()->addWidget(Label_Model);
    connect(ComboBox_sd, &QComboBox::currentIndexChanged, this, &TFormCG_DHD_ReferMX::ComboBox_sdChange);
}

// Turns the chosen period name into dates in the two pickers. It changes the filters alone; the
// rows stay as they are until the next tbGenerate.
void TFormCG_DHD_ReferMX::ComboBox_sdChange()
{
    const QDate today = session().login.ServerDate.isValid() ? session().login.ServerDate : QDate::currentDate();
    core::ApplyPeriod(ComboBox_sd->currentText(), DateTimePicker1, DateTimePicker2, today);
}

// The coefficient is read from the editor's text at each run, while done() stores that text
// unparsed.
std::vector<SuggestedLine> TFormCG_DHD_ReferMX::generate()
{
    return SuggestFromSalesModel(*session().connection, scope(), DateTimePicker1->date(), DateTimePicker2->date(),
                                 ModelCoefficient(Edit_XS->text()), session().options.QtyDecimals);
}

TFormCG_DHD_ReferXS::TFormCG_DHD_ReferXS(QWidget *owner, business::DocumentSession &session, const QString &supplier,
                                         const QString &dept)
    : CG_DHD_ReferBase(owner, QStringLiteral("TFormCG_DHD_ReferXS"), QStringLiteral("根据期间销售数量生成订单"), 0,
                       session, supplier, dept)
{
    auto *row = filterRow();
    row->addWidget(new QLabel(QStringLiteral("根 据 近"), this));
    Edit_Days = new QLineEdit(this);
    Edit_Days->setObjectName(QStringLiteral("Edit_Days"));
    Edit_Days->setMaximumWidth(50);
    row->addWidget(Edit_Days);
    row->addWidget(new QLabel(QStringLiteral("天销售数量生成"), this));
    row->addWidget(new QLabel(QStringLiteral("库存数量<"), this));
    Edit_KCSL = new QLineEdit(this);
    Edit_KCSL->setObjectName(QStringLiteral("Edit_KCSL"));
    Edit_KCSL->setMaximumWidth(60);
    Edit_KCSL->setToolTip(QStringLiteral("值为空时不限制"));
    row->addWidget(Edit_KCSL);
    remember(QStringLiteral("Days2"), Edit_Days, QStringLiteral("30"));
}

// The parsed inputs are shown again before the rule runs, so the user sees the values behind the
// result. As the days editor is the remembered one, closing after a run stores the number actually
// used unless it was retyped.
std::vector<SuggestedLine> TFormCG_DHD_ReferXS::generate()
{
    const int days = PeriodDays(Edit_Days->text());
    Edit_Days->setText(QString::number(days));
    const auto ceiling = StockCeiling(Edit_KCSL->text());
    // No ceiling means stock is not limited; clearing the editor shows that in the way its tooltip
    // describes and removes text that gave no number.
    if (!ceiling)
        Edit_KCSL->clear();
    const QDate today = session().login.ServerDate.isValid() ? session().login.ServerDate : QDate::currentDate();
    return SuggestFromPeriodSales(*session().connection, scope(), days, ceiling, today);
}

} // namespace stock

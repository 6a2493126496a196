/*
 * Puts the 利润表 and 资产负债表 on the shared report frame and gives each a dialog for editing its stored
 * definition. A report window passes its dates and the frame's table to runProfitStatement or
 * runBalanceSheet, which fill the rows; pageHeader and frReport1GetValue turn the same dates into
 * text for the printout. The definition dialogs share a base that loads and saves the rows, while
 * the derived constructors bind grid columns to them. A saved definition reaches a report at its
 * next run, because the run reads the definition table again.
 */
#include "StatementForms.h"

#include "FormParts.h"
#include "LedgerForms.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/NumberEntry.h"
#include "core/WindowRegistry.h"
#include "platform/db/Transaction.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace accounting {

// ---- 利润表 ----

TFormZW_LRB::TFormZW_LRB(QWidget *parent)
    : business::TFormReport(
          [] {
              // The base class needs its definition before this constructor's body runs, so the
              // changes to it are made in a lambda inside the initialiser list.
              business::ReportDef d = accountingReport("ZW301", "利润表", true);
              d.footerWord = QStringLiteral("打印日期");
              return d;
          }(),
          parent)
{
    setObjectName(QStringLiteral("TFormZW_LRB"));
    tbDefine = addTool(QStringLiteral("tbDefine"), QStringLiteral("定义[&D]"));
    connect(tbDefine, &QToolButton::clicked, this, &TFormZW_LRB::tbDefineClick);
    setFields(profitFields(), QStringLiteral("ID"));
    setMonthToDate(*this);
}

void TFormZW_LRB::tbDefineClick()
{
    // The dialog lives on the stack, so unsaved edits go with it when the method ends. The figures
    // already in the report table stay as they are.
    TFormZW_LRB_DY d(connection(), this);
    ui::dialogs().runModal(d);
}

// A refusal goes to refuseRun, whose result becomes this method's result. runProfitStatement
// clears the table before it can refuse, so a refused run leaves no earlier figures behind.
bool TFormZW_LRB::runReport()
{
    if (const auto refusal = runProfitStatement(connection(), fromDate(), toDate(), table())) {
        return refuseRun(*refusal);
    }
    return true;
}

QString TFormZW_LRB::pageHeader() const
{
    return QStringLiteral("日期范围:") + dateText(fromDate()) + QStringLiteral("至") + dateText(toDate());
}

QString TFormZW_LRB::frReport1GetValue(const QString &name) const
{
    if (name == QStringLiteral("编制单位"))
        return DM().Options.CompanyFullName;
    return dateVariable(name, fromDate(), toDate());
}

// ---- 资产负债表 ----

TFormZW_ZCFZB::TFormZW_ZCFZB(QWidget *parent)
    : business::TFormReport(
          [] {
              business::ReportDef d = accountingReport("ZW302", "资产负债表", false);
              d.landscape = true;
              d.footerWord.clear();
              return d;
          }(),
          parent)
{
    setObjectName(QStringLiteral("TFormZW_ZCFZB"));
    // These labels come from the frame's constructor, which has finished by now. The match is on
    // the exact text, full-width colon included; if the frame's wording changes, nothing is
    // renamed.
    for (QLabel *l : findChildren<QLabel *>())
        if (l->text() == QStringLiteral("开单日期："))
            l->setText(QStringLiteral("截止日期："));
    tbDefine = addTool(QStringLiteral("tbDefine"), QStringLiteral("定义[&D]"));
    tbSZBL = addTool(QStringLiteral("tbSZBL"), QStringLiteral("表栏[&B]"));
    connect(tbDefine, &QToolButton::clicked, this, &TFormZW_ZCFZB::tbDefineClick);
    connect(tbSZBL, &QToolButton::clicked, this, &TFormZW_ZCFZB::tbSZBLClick);
    setFields(balanceSheetFields(), QStringLiteral("ID"));
}

void TFormZW_ZCFZB::tbDefineClick()
{
    TFormZW_ZCFZB_DY d(connection(), this);
    ui::dialogs().runModal(d);
}

void TFormZW_ZCFZB::tbSZBLClick()
{
    DM().ShowGridSetup(*DBGridEh1, objectName());
}

// fromDate is the closing date here: 31 March makes runBalanceSheet take the movements from 1
// January to 31 March of that year.
bool TFormZW_ZCFZB::runReport()
{
    if (const auto refusal = runBalanceSheet(connection(), fromDate(), table())) {
        return refuseRun(*refusal);
    }
    return true;
}

QString TFormZW_ZCFZB::pageHeader() const
{
    return QStringLiteral("截止日期：") + dateText(fromDate());
}

QString TFormZW_ZCFZB::frReport1GetValue(const QString &name) const
{
    if (name == QStringLiteral("截止日期"))
        return dateText(fromDate());
    if (name == QStringLiteral("编制单位"))
        return DM().Options.CompanyFullName;
    // A name not known here yields a null string.
    return {};
}

// ---- Definitions ----

DefinitionDialog::DefinitionDialog(db::Connection &c, const QString &table, const QString &name, const QString &caption,
                                   QWidget *owner)
    : QDialog(owner), m_c(c)
{
    setObjectName(name);
    setWindowTitle(caption);
    resize(900, 560);
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    root->addLayout(bar);
    auto *save = new QToolButton(this);
    save->setObjectName(QStringLiteral("tbSave"));
    save->setText(QStringLiteral("保存[&S]"));
    auto *exit = new QToolButton(this);
    exit->setObjectName(QStringLiteral("tbExit"));
    exit->setText(QStringLiteral("退出[&E]"));
    bar->addWidget(save);
    bar->addWidget(exit);
    bar->addStretch();
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    root->addWidget(DBGridEh1, 1);
    // The rows are loaded here so that a derived constructor can bind them to the grid, which has
    // no dataset yet. ID order matters: the balance sheet check takes its upper limit from the
    // last row, and the runs read the lines in the same order.
    m_rows = std::make_unique<db::Dataset>(c, table, QStringList{QStringLiteral("ID")});
    m_rows->load(QStringLiteral("select * from %1 order by ID").arg(table));
    connect(save, &QToolButton::clicked, this, &DefinitionDialog::tbSaveClick);
    connect(exit, &QToolButton::clicked, this, &QDialog::reject);
}

// Runs check, then writes in one transaction. A fault or a DbError shows a message and returns
// false; other exceptions pass through. The dialog stays open in each case, after a successful
// save too.
bool DefinitionDialog::tbSaveClick()
{
    if (const auto fault = check()) {
        BLL_2::ShowMsg(this, *fault, QStringLiteral("提示："), ui::Icon::Warning);
        return false;
    }
    try {
        db::runInTransaction(m_c, [&] { m_rows->write(); });
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), e.message());
        return false;
    }
    BLL_2::ShowMsg(this, QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Icon::Information);
    return true;
}

void DefinitionDialog::keyPressEvent(QKeyEvent *e)
{
    if (!dialogKey(*this, e))
        QDialog::keyPressEvent(e);
}

// The class adds no check, so the base version applies and no definition is held back before the
// write.
TFormZW_LRB_DY::TFormZW_LRB_DY(db::Connection &c, QWidget *owner)
    : DefinitionDialog(c, QStringLiteral("GG_LRB"), QStringLiteral("TFormZW_LRB_DY"), QStringLiteral("利润表定义"), owner)
{
    DBGridEh1->setDataset(*m_rows, {gridColumn("KMBM", "科目编码", true, -1, ui::FooterKind::None, 100), gridColumn("XM", "项目", true, -1, ui::FooterKind::None, 300),
                                    gridColumn("HC", "行次", true, -1, ui::FooterKind::None, 60), gridColumn("YSF", "运算符", true, -1, ui::FooterKind::None, 60)});
    auto *editors = new ui::CellEditors(DBGridEh1);
    editors->setButton(QStringLiteral("KMBM"), [this](int row) {
        const core::Picked p = core::entryPoints().chooseAccount(QStringLiteral("1"), QString());
        if (p.ok())
            m_rows->setValue(row, QStringLiteral("KMBM"), p.code);
    });
    // On lines with an account, runProfitStatement takes + as credit minus debit and anything else
    // as debit minus credit. The = shows the running total only on lines without an account.
    editors->setPickList(QStringLiteral("YSF"), {QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("=")});
}

TFormZW_ZCFZB_DY::TFormZW_ZCFZB_DY(db::Connection &c, QWidget *owner)
    : DefinitionDialog(c, QStringLiteral("GG_ZCFZB"), QStringLiteral("TFormZW_ZCFZB_DY"), QStringLiteral("资产负债表定义"), owner)
{
    DBGridEh1->setDataset(*m_rows, {gridColumn("KMBM1", "资产类|科目编码", true, -1, ui::FooterKind::None, 130), gridColumn("KMMC1", "资产类|科目名称", true, -1, ui::FooterKind::None, 170),
                                    gridColumn("HC1", "资产类|行次", true, -1, ui::FooterKind::None, 50), gridColumn("GS1", "资产类|计算公式", true, -1, ui::FooterKind::None, 150),
                                    gridColumn("KMBM2", "负债及所有者权益类|科目编码", true, -1, ui::FooterKind::None, 130),
                                    gridColumn("KMMC2", "负债及所有者权益类|科目名称", true, -1, ui::FooterKind::None, 170),
                                    gridColumn("HC2", "负债及所有者权益类|行次", true, -1, ui::FooterKind::None, 50),
                                    gridColumn("GS2", "负债及所有者权益类|计算公式", true, -1, ui::FooterKind::None, 150)});
    auto *editors = new ui::CellEditors(DBGridEh1);
    // The field name is captured by value because the handler runs after this constructor has
    // returned. Both columns may hold comma lists, which listNames splits.
    for (const char *field : {"KMBM1", "KMBM2"})
        editors->setButton(QLatin1String(field), [this, f = QString::fromLatin1(field)](int row) {
            // The chosen account replaces the whole list of the side.
            const core::Picked p = core::entryPoints().chooseAccount(QStringLiteral("1"), QString());
            if (p.ok())
                m_rows->setValue(row, f, p.code);
        });
}

// Called by tbSaveClick through the base class; a text returned here stops the save before the
// transaction starts.
std::optional<QString> TFormZW_ZCFZB_DY::check() const
{
    return checkBalanceSheetDefinition(*m_rows);
}

// The registered names are the class names without their TForm prefix, and each factory creates a
// new window under the parent it is given.
void registerStatementWindows()
{
    registerChild("ZW_LRB", "利润表", [](QWidget *p) -> QWidget * { return new TFormZW_LRB(p); });
    registerChild("ZW_ZCFZB", "资产负债表", [](QWidget *p) -> QWidget * { return new TFormZW_ZCFZB(p); });
}

} // namespace accounting

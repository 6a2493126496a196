/*
 * Turns the date range, the voucher word and the audit-state buttons into one query on JZPZ_ZB and
 * lets the user act on the rows found. The constructor gives the report frame its definition and
 * columns and replaces what the print, format and export buttons do. After that runReport() fills
 * table(), while exporting, printing and opening read shown(). Grid positions and table rows are
 * kept apart: datasetRow() turns the first into the second. Batch printing takes just the ID from
 * the list and reads the voucher again from the database.
 */
#include "ZW_JzpzQueryForm.h"

#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "core/DataPrinting.h"
#include "core/PrintFormats.h"
#include "core/PrintVariables.h"
#include "core/RightsCheck.h"
#include "core/WindowRegistry.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Renderer.h"
#include "platform/report/Template.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Dialogs.h"

#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

namespace accounting {

using business::FieldKind;
using business::ReportField;

// The base class needs the report definition before this body runs, so a lambda called on the spot
// builds it inside the initializer list.
TFormZW_JzpzQuery::TFormZW_JzpzQuery(QWidget *parent)
    : business::TFormReport(
          [] {
              business::ReportDef d;
              d.code = QStringLiteral("ZW_PZCX");
              d.caption = QStringLiteral("凭证查询");
              d.buttons = business::BtnRun | business::BtnExport | business::BtnPrint | business::BtnFormat | business::BtnExit;
              d.department = false;
              return d;
          }(),
          parent)
{
    setObjectName(QStringLiteral("TFormZW_JzpzQuery"));
    // Inserting at count() - 1 puts each widget in front of the row's last item, which stays last.
    // The count grows with every insertion, so label, box and state group end up in the order they
    // are added here.
    selectorRow()->insertWidget(selectorRow()->count() - 1, new QLabel(QStringLiteral("凭证字："), this));
    ComboBox_PZZ = new QComboBox(this);
    ComboBox_PZZ->setObjectName(QStringLiteral("ComboBox_PZZ"));
    ComboBox_PZZ->setEditable(true);
    // The empty first entry means no filter on the word. The box is editable, so words other than
    // these four can be typed and are matched exactly by runReport().
    ComboBox_PZZ->addItems({QString(), QStringLiteral("记"), QStringLiteral("收"), QStringLiteral("付"), QStringLiteral("转")});
    selectorRow()->insertWidget(selectorRow()->count() - 1, ComboBox_PZZ);
    auto *state = new QGroupBox(QStringLiteral("凭证状态"), this);
    auto *sl = new QHBoxLayout(state);
    RadioAll = new QRadioButton(QStringLiteral("全部"), state);
    RadioAudited = new QRadioButton(QStringLiteral("已审核"), state);
    RadioOpen = new QRadioButton(QStringLiteral("未审核"), state);
    RadioAll->setObjectName(QStringLiteral("RadioAll"));
    RadioAudited->setObjectName(QStringLiteral("RadioAudited"));
    RadioOpen->setObjectName(QStringLiteral("RadioOpen"));
    // One button is checked from the start; with RadioAll on, runReport() adds no condition on SH.
    RadioAll->setChecked(true);
    for (QRadioButton *b : {RadioAll, RadioAudited, RadioOpen})
        sl->addWidget(b);
    selectorRow()->insertWidget(selectorRow()->count() - 1, state);

    // The field names must match what runReport() stores: the upper-case column names of its query
    // plus LineNo, which it numbers itself. The captions are repeated in the export list below, so
    // a change to one belongs in both.
    setFields({ReportField{QStringLiteral("ID"), QStringLiteral("凭证编号"), FieldKind::Text, 18},
               ReportField{QStringLiteral("RQ"), QStringLiteral("编制日期"), FieldKind::Text, 11},
               ReportField{QStringLiteral("PZZ"), QStringLiteral("凭证字"), FieldKind::Text, 6},
               ReportField{QStringLiteral("FJS"), QStringLiteral("附件数量"), FieldKind::Integer, 6},
               ReportField{QStringLiteral("ZDR"), QStringLiteral("制单人"), FieldKind::Text, 8},
               ReportField{QStringLiteral("SHR"), QStringLiteral("审核人"), FieldKind::Text, 8},
               ReportField{QStringLiteral("DJMC"), QStringLiteral("原始单据|类型"), FieldKind::Text, 12},
               ReportField{QStringLiteral("DJID"), QStringLiteral("原始单据|编号"), FieldKind::Text, 18},
               ReportField{QStringLiteral("SH"), QStringLiteral("审核"), FieldKind::Text, 4},
               ReportField{QStringLiteral("LineNo"), QString(), FieldKind::Integer, 4, false}},
              QStringLiteral("LineNo"));
    const int rq = DBGridEh1->columnOfField(QStringLiteral("RQ"));
    // runReport() stores RQ as a plain date. An invalid or empty value shows as a blank cell.
    DBGridEh1->editColumn(rq).column.format = [](const QVariant &v) {
        const QDate d = v.toDate();
        return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
    };
    DBGridEh1->editColumn(DBGridEh1->columnOfField(QStringLiteral("SH"))).column.tick = true;
    DBGridEh1->applyColumns();
    DBGridEh1->setToolTip(QStringLiteral("双击 － 打开原始单据"));
    auto *editors = new ui::CellEditors(DBGridEh1);
    editors->setButton(QStringLiteral("ID"), [this](int row) { DBGridEh1Columns0EditButtonClick(row); },
                       {0, false, QStringLiteral("btID")});
    // The ID column is left out because its cell button opens the voucher itself; a double-click
    // on another column opens the source document. The index counts grid rows, so it goes through
    // datasetRow() first.
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.isValid() && DBGridEh1->fieldName(i.column()) != QLatin1String("ID"))
            DBGridEh1DblClick(DBGridEh1->datasetRow(i.row()));
    });
    // Passing null for receiver and slot drops every connection made to this signal so far. It has
    // to come before the connect, or it would remove the new handler as well; the format and
    // export buttons follow the same pattern.
    disconnect(tbPrint, &QToolButton::clicked, nullptr, nullptr);
    connect(tbPrint, &QToolButton::clicked, this, [this] { tbPrintBatch(); });
    disconnect(tbPrintFormat, &QToolButton::clicked, nullptr, nullptr);
    connect(tbPrintFormat, &QToolButton::clicked, this,
            [this] { DM().EditPrintFormats(this, QStringLiteral("DJ"), QStringLiteral("JZPZ")); });
    disconnect(tbDC, &QToolButton::clicked, nullptr, nullptr);
    connect(tbDC, &QToolButton::clicked, this, [this] {
        if (shown().rowCount() == 0)
            return;
        // Names the nine queried columns and leaves out LineNo, which is just a row counter.
        core::DatasetSource source(shown(), {{QStringLiteral("ID"), QStringLiteral("凭证编号")},
                                             {QStringLiteral("RQ"), QStringLiteral("编制日期")},
                                             {QStringLiteral("PZZ"), QStringLiteral("凭证字")},
                                             {QStringLiteral("FJS"), QStringLiteral("附件数量")},
                                             {QStringLiteral("ZDR"), QStringLiteral("制单人")},
                                             {QStringLiteral("SHR"), QStringLiteral("审核人")},
                                             {QStringLiteral("DJMC"), QStringLiteral("原始单据|类型")},
                                             {QStringLiteral("DJID"), QStringLiteral("原始单据|编号")},
                                             {QStringLiteral("SH"), QStringLiteral("审核")}});
        DM().ExportToExcel(this, source, QStringLiteral("记账凭证清单"), QStringLiteral("黑体"), 18);
    });
}

// Builds the SQL piece by piece: each condition with a question mark appends its value to p at the
// same moment, so marks and values stay in the same order.
bool TFormZW_JzpzQuery::runReport()
{
    db::Connection &c = connection();
    QString sql = QStringLiteral("select ID,RQ,PZZ,FJS,ZDR,SHR,DJMC,DJID,SH from JZPZ_ZB where RQ>=? and RQ<?");
    // The range is half open, from midnight of the first day up to midnight after the last. For
    // 2024-03-01 to 2024-03-31 the upper bound is 2024-04-01 00:00, so a voucher stamped 17:30 on
    // the 31st is still found.
    QVariantList p{c.toDb(QDateTime(fromDate(), QTime())), c.toDb(QDateTime(toDate().addDays(1), QTime()))};
    const QString word = ComboBox_PZZ->currentText().trimmed();
    if (!word.isEmpty()) {
        sql += QStringLiteral(" and PZZ=?");
        p << word;
    }
    if (RadioAudited->isChecked())
        sql += QStringLiteral(" and SH='T'");
    else if (RadioOpen->isChecked())
        sql += QStringLiteral(" and SH='F'");
    business::ReportTable &t = table();
    // Sorting by ID within RQ gives vouchers of the same moment a fixed order, and LineNo records
    // that order starting at 1.
    for (db::Rows r = c.query(sql + QStringLiteral(" order by RQ,ID"), p); r.next();) {
        const int row = t.appendRow();
        t.setValue(row, QStringLiteral("LineNo"), row + 1);
        t.setValue(row, QStringLiteral("ID"), r.value(0));
        t.setValue(row, QStringLiteral("RQ"), db::toDateTime(r.value(1)).date());
        // Columns 2 to 8, PZZ to SH, are copied by name. The upper-casing makes the names fit the
        // field list even where the database reports them in lower case.
        for (int i = 2; i < 9; ++i)
            t.setValue(row, r.columnName(i).toUpper(), r.value(i));
    }
    return true;
}

// Prints from the current grid row downwards, asking before each voucher after the first. The
// template is loaded once and reused, while header and lines are loaded per voucher. Returns 0 if
// there is no format file, the print right is missing, the list is empty or the template fails to
// load.
int TFormZW_JzpzQuery::tbPrintBatch()
{
    TFormDM &dm = DM();
    const core::PrintFormatFile f = core::GetBillPrintFile(dm, QStringLiteral("JZPZ"));
    if (f.path.isEmpty() || core::lacksBillRight(QStringLiteral("JZPZ"), QStringLiteral("Print"), dm.Login.LoginName, dm.Rights.BillRights)
        || shown().rowCount() == 0)
        return 0;
    report::Template t;
    try {
        t = report::Template::load(f.path);
    } catch (const std::exception &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("打印失败！"), QString::fromUtf8(e.what()));
        return 0;
    }
    // Without a current cell the run starts at row 0. The index is kept because its column is used
    // again whenever the current cell moves.
    const QModelIndex at = DBGridEh1->currentIndex();
    int row = at.isValid() ? at.row() : 0;
    int printed = 0;
    // Keeps the grid from repainting as the current row moves. Each way out after this point has
    // to switch updates on again.
    DBGridEh1->setUpdatesEnabled(false);
    for (; row < DBGridEh1->model()->rowCount(); ++row) {
        if (printed > 0
            && BLL_2::ShowMsg(this, QStringLiteral("继续打印下一张凭证吗?"), QStringLiteral("提示："), ui::Icon::Question,
                              ui::Buttons::YesNo, ui::Button::Yes)
                   != ui::Button::Yes) {
            // Steps back to the voucher printed last, which then becomes the current row.
            // Declining before row 4 leaves row 3 current.
            --row;
            break;
        }
        // Moving the current row first means that a failure below leaves the grid on the failing
        // voucher, and the next batch starts there. An invalid index has column -1, which max()
        // raises to 0.
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(row, std::max(at.column(), 0)));
        const QString id = shown().value(DBGridEh1->datasetRow(row), QStringLiteral("ID")).toString();
        try {
            db::Dataset header(connection(), QStringLiteral("JZPZ_ZB"), {QStringLiteral("ID")});
            header.load(QStringLiteral("select * from JZPZ_ZB where ID=?"), {id});
            db::Dataset lines(connection(), QStringLiteral("JZPZ_MX"), {QStringLiteral("ID"), QStringLiteral("XH")});
            lines.load(QStringLiteral("select * from JZPZ_MX where ID=? order by XH"), {id});
            // The debit total of all lines goes to the print variables as a number, so it covers
            // the whole voucher however many pages it takes.
            double debit = 0;
            for (int r = 0; r < lines.rowCount(); ++r)
                debit += lines.value(r, QStringLiteral("JFJE")).toDouble();
            const core::DatasetSource hs(header), ls(lines);
            core::PrintVariables variables(dm, hs, ls, debit, QStringLiteral("记账凭证"));
            report::RenderInput in;
            // The input holds plain pointers, so both sources have to live until render() returns.
            in.header = &hs;
            in.lines = &ls;
            in.variable = variables.function();
            // Zero or less keeps the row count that RenderInput starts with.
            if (f.allRows > 0)
                in.rowsPerPage = f.allRows;
            const report::Document doc = report::render(t, in);
            if (f.preview)
                report::showPreview(this, doc, QStringLiteral("记账凭证"), 1);
            else
                report::printDirect(doc, 1);
        } catch (const std::exception &e) {
            DBGridEh1->setUpdatesEnabled(true);
            BLL_2::ShowMsgReason(this, QStringLiteral("打印失败！"), QString::fromUtf8(e.what()));
            return printed;
        }
        ++printed;
    }
    // A run to the end leaves row one past the last: with 5 rows it is 5 and becomes 4. After a
    // refusal it already points at a printed voucher and stays.
    if (row >= DBGridEh1->model()->rowCount())
        --row;
    DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(std::max(row, 0), std::max(at.column(), 0)));
    DBGridEh1->setUpdatesEnabled(true);
    if (printed > 1)
        BLL_2::ShowMsg(this, QStringLiteral("打印完成！"), QStringLiteral("提示："), ui::Icon::Information);
    return printed;
}

// Here row counts rows of shown(), not of the grid. The range check also covers an empty list,
// where no row is valid.
void TFormZW_JzpzQuery::DBGridEh1Columns0EditButtonClick(int row)
{
    if (row < 0 || row >= shown().rowCount())
        return;
    TFormDM &dm = DM();
    core::openDocument(dm.Login, dm.MainConnection, QStringLiteral("记账凭证"), shown().value(row, QStringLiteral("ID")).toString(),
                       window());
}

// DJMC serves as the document type and DJID as its number, so both come from the same row of the
// list.
void TFormZW_JzpzQuery::DBGridEh1DblClick(int row)
{
    if (row < 0 || row >= shown().rowCount())
        return;
    TFormDM &dm = DM();
    core::openDocument(dm.Login, dm.MainConnection, shown().value(row, QStringLiteral("DJMC")).toString(),
                       shown().value(row, QStringLiteral("DJID")).toString(), window());
}

} // namespace accounting

/*
 * Prints a grid through the report format stored for a code, or as a plain table when there is
 * none, and exports a grid to Excel. Both wrap the grid in a GridSource, which must outlive the
 * rendering.
 */
#include "Printing.h"

#include "business/MasterWindow.h"
#include "core/BLL_2.h"
#include "core/DMForm.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Renderer.h"
#include "platform/report/Template.h"

namespace membership {

void printGrid(QWidget *window, const ui::DataGrid &grid, const QString &reportCode, const QString &title,
               const QString &pageHeader, const QString &footer, const std::function<QString(const QString &)> &variable)
{
    TFormDM &dm = DM();
    const business::GridSource source(grid);
    // An empty code gives an empty path, so it takes the same plain table route as a code without
    // a format.
    const core::PrintFormatFile f = reportCode.isEmpty() ? core::PrintFormatFile{} : dm.LoadReportPrintFile(reportCode);
    if (f.path.isEmpty()) {
        dm.PrintDataSet(window, title, pageHeader, footer, 0, 1, false, 9, source);
        return;
    }
    try {
        const report::Template t = report::Template::load(f.path);
        report::RenderInput in;
        in.lines = &source;
        // An empty answer becomes nullopt, which tells the renderer that the window does not
        // supply this variable.
        in.variable = [&](const QString &name, int) -> std::optional<QString> {
            const QString v = variable ? variable(name) : QString();
            return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
        };
        const report::Document doc = report::render(t, in);
        // The preview returns here, so the completion message below follows direct printing only.
        if (f.preview) {
            report::showPreview(window, doc, title, 1);
            return;
        }
        report::printDirect(doc, 1);
    } catch (const std::exception &e) {
        BLL_2::ShowMsgReason(window, QStringLiteral("打印失败！"), QString::fromUtf8(e.what()));
        return;
    }
    BLL_2::ShowMsg(window, QStringLiteral("打印完成！"), QStringLiteral("提示："), ui::Icon::Information);
}

void exportGrid(QWidget *window, const ui::DataGrid &grid, const QString &title)
{
    DM().ExportToExcel(window, business::GridSource(grid), title, QStringLiteral("黑体"), 18);
}

} // namespace membership

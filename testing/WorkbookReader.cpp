/*
 * Runs a short Python script through openpyxl in a child process and turns the JSON it prints into
 * rows of cells and merged ranges. workbookReaderPresent tries the import alone with the same
 * interpreter, so a caller can ask first. A failed run comes back from readWorkbook as an error
 * text with no rows.
 */
#include "WorkbookReader.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace rtest {

namespace {

// Only the first worksheet is read. The type name travels beside the text because str() makes the
// number 5 and the text "5" look alike; likewise an empty cell and an empty string both give "",
// and only "NoneType" tells them apart.
const char *kScript = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = []
for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column):
    cells = []
    for c in row:
        v = c.value
        cells.append({"type": type(v).__name__, "value": "" if v is None else str(v), "format": c.number_format})
    rows.append(cells)
print(json.dumps({"rows": rows, "merged": [str(m) for m in ws.merged_cells.ranges]}, ensure_ascii=False))
)PY";

const QString python = QStringLiteral("/usr/bin/python3");

} // namespace

bool workbookReaderPresent()
{
    if (!QFileInfo::exists(python))
        return false;
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

WorkbookRead readWorkbook(const QString &file)
{
    WorkbookRead out;
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(kScript), file});
    // A Python exception, such as an unreadable workbook, ends the script with a non-zero code,
    // and its traceback on standard error becomes the error text.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        out.error = QString::fromUtf8(p.readAllStandardError());
        // A timeout or a failed start can leave standard error empty, but an empty error means
        // success to the caller, so a fixed text takes its place.
        if (out.error.isEmpty())
            out.error = QStringLiteral("openpyxl did not finish");
        return out;
    }
    const QJsonObject doc = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    for (const QJsonValue &r : doc.value(QStringLiteral("rows")).toArray()) {
        std::vector<WorkbookCell> cells;
        for (const QJsonValue &c : r.toArray()) {
            const QJsonObject o = c.toObject();
            cells.push_back({o.value(QStringLiteral("type")).toString(), o.value(QStringLiteral("value")).toString(),
                             o.value(QStringLiteral("format")).toString()});
        }
        out.rows.push_back(std::move(cells));
    }
    for (const QJsonValue &m : doc.value(QStringLiteral("merged")).toArray())
        out.merged << m.toString();
    return out;
}

} // namespace rtest

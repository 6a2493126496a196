/*
 * Unzips three parts of an .xlsx and turns them into one XlsxSheet for tests to compare. The
 * styles and the shared strings are parsed first, because the cells of the sheet refer to both by
 * index. The sheet part is then walked once, filling rows, cells and merged ranges in file order.
 * A failure puts a reason in `error` and returns early; `ok` is set only at the very end.
 */
#include "XlsxReader.h"

#include <QFile>
#include <QXmlStreamReader>
#include <zip.h>

namespace {

// A part that is absent, cannot be opened or is read short comes back as an empty array, so
// callers need a single isEmpty() test.
QByteArray entry(zip_t *z, const char *name)
{
    // The stat gives the unpacked size, which the buffer needs before the read.
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) != 0)
        return {};
    zip_file_t *f = zip_fopen(z, name, 0);
    if (!f)
        return {};
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    return n == zip_int64_t(st.size) ? data : QByteArray();
}

// Built-in formats need no numFmt element in the styles part, so their codes come from this table.
// An id it does not know keeps its number, as "builtin:9", which shows up in a failed comparison.
QString builtInFormat(int id)
{
    switch (id) {
    case 0: return QStringLiteral("General");
    case 2: return QStringLiteral("0.00");
    case 14: return QStringLiteral("yyyy-mm-dd");
    case 49: return QStringLiteral("@");
    default: return QStringLiteral("builtin:%1").arg(id);
    }
}

} // namespace

XlsxSheet readXlsx(const QString &fileName)
{
    XlsxSheet out;
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &err);
    if (!z) {
        out.error = QStringLiteral("not a zip file");
        return out;
    }
    const QByteArray sheet = entry(z, "xl/worksheets/sheet1.xml");
    const QByteArray styles = entry(z, "xl/styles.xml");
    const QByteArray shared = entry(z, "xl/sharedStrings.xml");
    // The parts are already copied into byte arrays, so parsing does not need the archive.
    zip_close(z);
    // Shared strings may be absent, as in a workbook that stores its texts inline.
    if (sheet.isEmpty() || styles.isEmpty()) {
        out.error = QStringLiteral("sheet or styles missing");
        return out;
    }

    QHash<int, QString> numFmts;
    std::vector<std::pair<int, int>> xfs; // numFmtId, fontId
    {
        QXmlStreamReader x(styles);
        // The flags limit where an element counts: xf also occurs outside cellXfs, and a cell's
        // style index counts only those inside it.
        bool inCellXfs = false, inFonts = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                const auto n = x.name();
                if (n == QLatin1String("numFmt"))
                    numFmts[x.attributes().value(QLatin1String("numFmtId")).toInt()] = x.attributes().value(QLatin1String("formatCode")).toString();
                else if (n == QLatin1String("fonts"))
                    inFonts = true;
                else if (inFonts && n == QLatin1String("font")) {
                    // Both lists grow together, so a font's position in the file is its index in
                    // each; a later name or sz fills the last slot.
                    out.fontNames << QString();
                    out.fontSizes << 0;
                } else if (inFonts && n == QLatin1String("name"))
                    out.fontNames.last() = x.attributes().value(QLatin1String("val")).toString();
                else if (inFonts && n == QLatin1String("sz"))
                    out.fontSizes.last() = x.attributes().value(QLatin1String("val")).toDouble();
                else if (n == QLatin1String("cellXfs"))
                    inCellXfs = true;
                else if (inCellXfs && n == QLatin1String("xf"))
                    xfs.push_back({x.attributes().value(QLatin1String("numFmtId")).toInt(),
                                   x.attributes().value(QLatin1String("fontId")).toInt()});
            } else if (x.isEndElement()) {
                if (x.name() == QLatin1String("cellXfs"))
                    inCellXfs = false;
                if (x.name() == QLatin1String("fonts"))
                    inFonts = false;
            }
        }
    }
    // One string per si, its t pieces joined, so positions match the indexes that cells hold.
    QStringList strings;
    {
        QXmlStreamReader x(shared);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si"))
                strings << QString();
            else if (x.isStartElement() && x.name() == QLatin1String("t") && !strings.isEmpty())
                strings.last() += x.readElementText();
        }
    }
    QXmlStreamReader x(sheet);
    XlsxCell cell;
    QString type;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        const auto n = x.name();
        if (n == QLatin1String("row")) {
            out.rows.emplace_back();
        } else if (n == QLatin1String("c")) {
            // Starting from a fresh cell keeps the format and font of the previous one from
            // carrying over.
            cell = XlsxCell();
            cell.ref = x.attributes().value(QLatin1String("r")).toString();
            type = x.attributes().value(QLatin1String("t")).toString();
            // A cell without a style attribute gives 0 and so takes the first cell style.
            const int s = x.attributes().value(QLatin1String("s")).toInt();
            if (s >= 0 && s < int(xfs.size())) {
                const int id = xfs[s].first;
                // A code declared in the workbook wins over the built-in table.
                cell.format = numFmts.value(id, builtInFormat(id));
                cell.fontIndex = xfs[s].second;
            }
            // The cell is stored before its value is seen, so a cell with no v or t stays in the
            // row with an empty value.
            out.rows.back().push_back(cell);
        } else if ((n == QLatin1String("v") || n == QLatin1String("t")) && !out.rows.empty() && !out.rows.back().empty()) {
            const QString text = x.readElementText();
            // For type "s" the text is an index into the shared strings, and one past their end
            // gives an empty value.
            out.rows.back().back().value = (type == QLatin1String("s")) ? strings.value(text.toInt()) : text;
        } else if (n == QLatin1String("mergeCell")) {
            out.mergedRanges << x.attributes().value(QLatin1String("ref")).toString();
        }
    }
    if (x.hasError()) {
        out.error = x.errorString();
        return out;
    }
    out.ok = true;
    return out;
}

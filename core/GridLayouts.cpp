/*
 * Adjusts the columns of a data grid: captions, decimals, dates, widths, visibility, read-only
 * state and footers. ApplyGridLayout and ApplyFieldFormats both run formatColumn on each column;
 * the former then lays the operator's saved layout and the hiding of cost fields over the result.
 * Functions that change columns through editColumn call applyColumns once after their loop.
 * SetupGridFooter looks at the decimals of a column, so the formats have to be applied before it.
 */
#include "GridLayouts.h"

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "NumberEntry.h"
#include "platform/ui/DataGrid.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>

namespace core {

namespace {

bool bracketed(const QString &list, const QString &field)
{
    // The brackets force a whole-name match: "JH" is not found in "[JHJ][ZK_JH]", because "[JH]"
    // does not occur there.
    return list.contains(QLatin1Char('[') + field + QLatin1Char(']'), Qt::CaseInsensitive);
}

bool looksLikeDate(const QVariant &v)
{
    const int t = v.metaType().id();
    if (t == QMetaType::QDate || t == QMetaType::QDateTime)
        return true;
    // Dates may arrive as text. "2024-01-31" and "2024-01-31 08:15" both match, while text with
    // anything before or after the date does not.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d( \\d\\d:\\d\\d(:\\d\\d)?)?$"));
    return t == QMetaType::QString && iso.match(v.toString()).hasMatch();
}

// Formats one column by its field: attribute captions, decimal places,
// dates. Returns false when nothing applies.
void formatColumn(ui::DataGridColumn &gc, db::Dataset *ds, db::Connection *c, const std::map<QString, int> &decimals,
                  const GridLayoutContext &ctx)
{
    const QString field = gc.column.field.toUpper();
    // The first caption belongs to SX01, the fourth to SX04. The list may be shorter than four,
    // and an empty caption keeps the title the column has.
    for (int i = 0; i < 4 && i < ctx.goodsAttrCaptions.size(); ++i)
        if (field == QStringLiteral("SX0%1").arg(i + 1) && !ctx.goodsAttrCaptions[i].isEmpty())
            gc.column.title = ctx.goodsAttrCaptions[i];
    // Stays -1 without a connection, dataset or table name; the tests below take a negative scale
    // as unknown.
    int scale = -1;
    if (c && ds && !ds->table().isEmpty())
        scale = c->columnScale(ds->table(), field);
    const auto listed = decimals.find(field);
    // A positive scale gives the listed places, or 2 when the field is not listed: scale 4 with a
    // listing of 3 shows 3, without a listing 2. Scale 0 leaves the decimals alone even for a
    // listed field. With an unknown scale only a listing sets them.
    if (scale > 0 || (scale < 0 && listed != decimals.end()))
        gc.decimals = listed != decimals.end() ? listed->second : 2;
    // With no scale and no decimals to go by, the first non-null value among the first 20 rows
    // decides whether this is a date column. If there is none, the date setting stays as it was.
    if (ds && scale < 0 && gc.decimals < 0) {
        const int col = ds->columnIndex(field);
        for (int r = 0; col >= 0 && r < ds->rowCount() && r < 20; ++r) {
            const QVariant v = ds->value(r, col);
            if (v.isNull())
                continue;
            gc.date = looksLikeDate(v);
            break;
        }
    }
}

} // namespace

QString gridCostFields()
{
    return QStringLiteral("[JHJ][ZK_JH][CBJJ][KCJE][XSCB][XSML][XSMLL]");
}

QString setupCostFields()
{
    return QStringLiteral("[JJ][GZJ][CBJJ][KCJE][XSCB][XSML]");
}

// An FW of ",SL,DJ," with XSW 3 gives SL and DJ three places each; the empty parts around the
// outer commas are skipped. Names are stored in upper case because formatColumn looks them up that
// way.
std::map<QString, int> decimalsByField(db::Connection &c)
{
    std::map<QString, int> out;
    db::Rows r = c.query(QStringLiteral("select FW,XSW from GG_TB_XS order by XH"));
    while (r.next()) {
        const int places = r.value(1).toInt();
        for (const QString &f : r.text(QStringLiteral("FW")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            out.emplace(f.trimmed().toUpper(), places); // the first listing wins
    }
    return out;
}

void ApplyFieldFormats(ui::DataGrid &grid, const GridLayoutContext &ctx)
{
    const auto decimals = ctx.connection ? decimalsByField(*ctx.connection) : std::map<QString, int>{};
    for (int p = 0; p < grid.columnCountShown(); ++p)
        formatColumn(grid.editColumn(p), grid.dataset(), ctx.connection, decimals, ctx);
    grid.applyColumns();
}

void ApplyGridLayout(ui::DataGrid &grid, const QString &windowKey, const QString &extraCost, const GridLayoutContext &ctx)
{
    db::Connection *c = ctx.connection;
    const auto decimals = c ? decimalsByField(*c) : std::map<QString, int>{};
    struct Row {
        int width;
        bool shown;
        QString title;
    };
    // Keyed by XH, which is compared with the column's position counted from 0, not with its
    // field. Inserting or moving a column in the grid therefore makes saved rows apply to
    // different columns.
    std::map<int, Row> rows;
    int frozen = 0;
    // Without a connection or window key no saved layout is read, but the formats and the hiding
    // of cost fields below still apply.
    if (c && !windowKey.isEmpty()) {
        frozen = c->scalar(QStringLiteral("select LS from GG_TB_LS where CZYBM=? and BBName=?"), {ctx.operatorCode, windowKey}).toInt();
        db::Rows r = c->query(QStringLiteral("select XH,DisplayName_New,DisplayWidth,AllowDisplay from GG_TB_GS "
                                             "where CZYBM=? and BBName=? order by XH"),
                              {ctx.operatorCode, windowKey});
        while (r.next())
            rows[r.value(0).toInt()] = Row{r.value(2).toInt(), r.value(3).toString() == QLatin1String("T"), r.value(1).toString()};
    }
    const QString cost = gridCostFields() + extraCost;
    for (int p = 0; p < grid.columnCountShown(); ++p) {
        ui::DataGridColumn &gc = grid.editColumn(p);
        // Formats come first so that a title saved by the operator replaces the attribute caption
        // set here.
        formatColumn(gc, grid.dataset(), c, decimals, ctx);
        const auto row = rows.find(p);
        if (row != rows.end()) {
            if (row->second.width > 0)
                gc.width = row->second.width;
            gc.visible = row->second.shown;
            if (!row->second.title.isEmpty())
                gc.column.title = row->second.title;
        }
        // This comes after the saved layout, so a row that allows display cannot bring a cost
        // column back.
        if (ctx.hideCost && bracketed(cost, gc.column.field))
            gc.visible = false;
    }
    grid.applyColumns();
    // A count that would freeze all columns or more is ignored.
    if (frozen > 0 && frozen < grid.columnCountShown())
        grid.setFrozenColumns(frozen);
}

void SetColumnsReadOnly(ui::DataGrid &grid, const QString &text, bool readOnly, const QColor &titleColor)
{
    for (int i = 0; i < grid.columnCountShown(); ++i) {
        ui::DataGridColumn &gc = grid.editColumn(i);
        if (!gc.column.field.contains(text, Qt::CaseInsensitive))
            continue;
        gc.column.readOnly = readOnly;
        // The colour is set whichever way readOnly goes. SetBlueColumnsReadOnly picks its columns
        // by title colour, so passing blue puts a column in that group and another colour takes it
        // out.
        gc.titleColor = titleColor;
    }
    grid.applyColumns();
}

void SetBlueColumnsReadOnly(ui::DataGrid &grid, bool readOnly)
{
    for (int i = 0; i < grid.columnCountShown(); ++i)
        if (grid.gridColumn(i).titleColor == QColor(Qt::blue))
            grid.editColumn(i).column.readOnly = readOnly;
    grid.applyColumns();
}

void ShowPriceColumns(ui::DataGrid &grid, const QString &allowed, bool hideCost)
{
    QString list = allowed;
    // Allowing a price also allows its ZK_ partner: "LSJ" becomes "LSJ,ZK_LS". The comparison is
    // case-sensitive, so the allowed list has to be in upper case.
    const char *pairs[][2] = {{"JHJ", ",ZK_JH"}, {"PFJ", ",ZK_PF"}, {"LSJ", ",ZK_LS"}, {"HYJ", ",ZK_HY"}};
    for (auto &p : pairs)
        if (allowed.contains(QLatin1String(p[0])))
            list += QLatin1String(p[1]);
    const QStringList listed = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    static const QStringList prices{QStringLiteral("JHJ"),   QStringLiteral("PFJ"),   QStringLiteral("LSJ"),   QStringLiteral("HYJ"),
                                    QStringLiteral("ZK_JH"), QStringLiteral("ZK_PF"), QStringLiteral("ZK_LS"), QStringLiteral("ZK_HY")};
    for (int i = 0; i < grid.columnCountShown(); ++i) {
        const QString f = grid.fieldName(i).toUpper();
        if (!prices.contains(f))
            continue;
        // JHJ and ZK_JH depend on hideCost alone, and without it they keep their current state.
        // For the other six an empty list means no restriction; "LSJ" shows LSJ and ZK_LS and
        // hides the remaining four.
        if (f == QLatin1String("JHJ") || f == QLatin1String("ZK_JH")) {
            if (hideCost)
                grid.setColumnShown(i, false);
        } else if (!allowed.isEmpty()) {
            grid.setColumnShown(i, listed.contains(f));
        }
    }
}

void SetupGridFooter(ui::DataGrid &grid, const QString &countField, const QString &summedFields)
{
    const QStringList summed = summedFields.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < grid.columnCountShown(); ++i) {
        ui::DataGridColumn &gc = grid.editColumn(i);
        gc.footer = ui::FooterKind::None;
        // Only a column with decimals set can get a sum. The sum is tested first, so a count field
        // that also qualifies for a sum shows the sum.
        if (gc.decimals >= 0 && summed.contains(gc.column.field, Qt::CaseInsensitive))
            gc.footer = ui::FooterKind::Sum;
        else if (gc.column.field.compare(countField, Qt::CaseInsensitive) == 0)
            gc.footer = ui::FooterKind::Count;
    }
    grid.applyColumns();
    grid.setFooterVisible(true);
}

void EnableEditors(QWidget *window, bool enabled, int lowestTag)
{
    if (!window)
        return;
    // The search covers nested children too, and buttons count as editors. A control without a
    // "tag" reads as 0, so a lowestTag of 1 spares it and 0 includes it.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const bool editor = qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QTextEdit *>(w)
                            || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QAbstractButton *>(w)
                            || qobject_cast<QDateTimeEdit *>(w);
        // A combo box's own line edit follows its box.
        if (editor && !qobject_cast<QComboBox *>(w->parentWidget()) && w->property("tag").toInt() >= lowestTag)
            w->setEnabled(enabled);
    }
}

bool AddField(db::Dataset &ds, std::vector<ui::DataGridColumn> &columns, const QString &name, const QString &label,
              bool visible, int width, int size, int kind)
{
    // A name the dataset already has is refused as well.
    if (ds.rowCount() > 0 || ds.columnIndex(name) >= 0)
        return false;
    ui::DataGridColumn c;
    // An unknown kind returns before anything is changed, so the dataset and the column list stay
    // in step.
    switch (kind) {
    case FieldText:
    case FieldInteger:
        break;
    case FieldDecimal:
        c.decimals = 2;
        break;
    case FieldDate:
        c.date = true;
        break;
    case FieldDateTime:
        c.date = size == 10;
        break;
    default:
        return false;
    }
    ds.setColumns(ds.columns() + QStringList{name});
    c.column.field = name;
    c.column.title = label.isEmpty() ? name : label;
    c.visible = visible;
    if (width > 0)
        c.width = width;
    columns.push_back(std::move(c));
    return true;
}

void SetBcdOnSetText(ui::DataGrid &grid, NumberTextHandler handler)
{
    db::DatasetModel *model = grid.datasetModel();
    if (!model)
        return;
    // The handler already installed is kept and still receives the fields that are not decimal;
    // with none installed, those are accepted.
    auto typed = model->onSetText;
    // The grid is captured by reference, so it must still exist whenever the model calls this.
    model->onSetText = [&grid, model, typed, handler = std::move(handler)](int row, const QString &field, const QVariant &v) {
        const int col = grid.columnOfField(field);
        const ui::DataGridColumn *gc = col >= 0 ? &grid.gridColumn(col) : nullptr;
        db::Dataset &ds = model->dataset();
        const std::optional<db::ColumnSpec> spec = ds.columnSpec(field);
        const bool decimal = gc && gc->tag < 2 && !gc->column.tick
                             && (gc->decimals >= 0 || (spec && spec->type == db::ColumnSpec::Type::Decimal));
        if (!decimal)
            return typed ? typed(row, field, v) : true;
        NumberField f;
        f.dataset = &ds;
        f.row = row;
        f.column = field;
        // The shown places win over the stored scale: 2 shown with a scale of 4 gives 2. When
        // decimals is negative, the test above can only have passed through spec, so spec holds a
        // value here.
        f.scale = gc->decimals >= 0 ? gc->decimals : qMax(0, spec->scale);
        f.label = gc->column.title;
        const std::optional<QVariant> stored = handler(f, v.toString().trimmed(), gc->column.title);
        if (!stored)
            return false;
        model->replaceTyped(*stored);
        return true;
    };
}

std::optional<QVariant> numberEntry(const NumberField &field, const QString &text, const QString &caption)
{
    double v = 0;
    // A true result means the text was refused. Accepted empty text is stored as null, not as 0,
    // which keeps it distinct from the refusal.
    if (ParseNumber(field, text, caption, v))
        return std::nullopt;
    return text.isEmpty() ? QVariant() : QVariant(v);
}

} // namespace core

/*
 * Converts templates to and from JSON text and keeps their bands in printing order. Reading fills
 * absent keys with defaults, while malformed JSON, an unknown band kind or a tiny paper raises
 * std::runtime_error; writing leaves out most optional settings that reading would restore anyway.
 * The name tables serve both directions and are indexed by enum value. parse sorts the bands and
 * ensureBand inserts in the same order, relying on the list being sorted already.
 */
#include "Template.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <stdexcept>

namespace report {

namespace {

struct KindName { BandKind kind; const char *name; const char *caption; };
// Indexed by int(BandKind), so the rows must follow the enum's order. The names are stored in
// template files: renaming one makes parse refuse the files that hold it. The captions are for
// display only.
const KindName kKinds[] = {
    {BandKind::ReportTitle, "ReportTitle", "报表标题"}, {BandKind::PageHeader, "PageHeader", "页眉"},
    {BandKind::GroupHeader, "GroupHeader", "分组头"},   {BandKind::Detail, "Detail", "明细"},
    {BandKind::GroupFooter, "GroupFooter", "分组尾"},   {BandKind::Summary, "Summary", "报表合计"},
    {BandKind::PageFooter, "PageFooter", "页脚"},
};

// The position is the enum value here too; a new kind or alignment needs its name at the same
// place.
const char *kObjectKinds[] = {"Text", "Line", "Rect", "Picture", "Barcode"};
const char *kAligns[] = {"Left", "Center", "Right"};

[[noreturn]] void broken(const QString &why)
{
    throw std::runtime_error(QStringLiteral("打印格式文件有误：%1").arg(why).toStdString());
}

// Returns the position of the name as the enum value. Case does not matter, and an absent or
// unknown name quietly gives the default, whereas parse refuses an unknown band.
template <typename E, size_t N>
E enumFrom(const char *const (&names)[N], const QString &s, E def)
{
    for (size_t i = 0; i < N; ++i)
        if (s.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return E(i);
    return def;
}

// Position and size are always written, the rest only where it differs from what objectFromJson
// assumes. An omission added here needs the same default there.
QJsonObject objectToJson(const Object &o)
{
    QJsonObject j;
    j[QStringLiteral("kind")] = QLatin1String(kObjectKinds[int(o.kind)]);
    if (!o.name.isEmpty())
        j[QStringLiteral("name")] = o.name;
    j[QStringLiteral("x")] = o.x;
    j[QStringLiteral("y")] = o.y;
    j[QStringLiteral("w")] = o.w;
    j[QStringLiteral("h")] = o.h;
    if (!o.text.isEmpty())
        j[QStringLiteral("text")] = o.text;
    if (!o.fontName.isEmpty())
        j[QStringLiteral("font")] = o.fontName;
    if (o.fontSize > 0)
        j[QStringLiteral("size")] = o.fontSize;
    if (o.bold)
        j[QStringLiteral("bold")] = true;
    if (o.align != Align::Left)
        j[QStringLiteral("align")] = QLatin1String(kAligns[int(o.align)]);
    if (o.frame)
        j[QStringLiteral("frame")] = true;
    if (o.wrap)
        j[QStringLiteral("wrap")] = true;
    // Other kinds lose their symbology and read back as 20.
    if (o.kind == ObjectKind::Barcode)
        j[QStringLiteral("symbology")] = o.barcodeType;
    return j;
}

Object objectFromJson(const QJsonObject &j)
{
    Object o;
    o.kind = enumFrom(kObjectKinds, j[QStringLiteral("kind")].toString(), ObjectKind::Text);
    o.name = j[QStringLiteral("name")].toString();
    o.x = j[QStringLiteral("x")].toDouble();
    o.y = j[QStringLiteral("y")].toDouble();
    // The fallbacks for size and symbology repeat the defaults of Object and should change
    // together with them. An absent "size" gives 0, the page's font size.
    o.w = j[QStringLiteral("w")].toDouble(30);
    o.h = j[QStringLiteral("h")].toDouble(6);
    o.text = j[QStringLiteral("text")].toString();
    o.fontName = j[QStringLiteral("font")].toString();
    o.fontSize = j[QStringLiteral("size")].toDouble();
    o.bold = j[QStringLiteral("bold")].toBool();
    o.align = enumFrom(kAligns, j[QStringLiteral("align")].toString(), Align::Left);
    o.frame = j[QStringLiteral("frame")].toBool();
    o.wrap = j[QStringLiteral("wrap")].toBool();
    o.barcodeType = j[QStringLiteral("symbology")].toInt(20);
    return o;
}

} // namespace

QString bandKindName(BandKind k)
{
    return QLatin1String(kKinds[int(k)].name);
}

QString bandCaption(BandKind k)
{
    // The captions are UTF-8, unlike the plain ASCII names above.
    return QString::fromUtf8(kKinds[int(k)].caption);
}

bool isReportFile(const QString &fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    return ext == QLatin1String("rpt") || ext == QLatin1String("frf") || ext == QLatin1String("rmf");
}

Template Template::parse(const QByteArray &text)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    // Empty input ends here as well, since it is not valid JSON.
    if (err.error != QJsonParseError::NoError)
        broken(err.errorString());
    if (!doc.isObject())
        broken(QStringLiteral("不是报表格式"));
    const QJsonObject root = doc.object();
    Template t;
    // A missing page object reads as an empty one, so every value below falls back to its default:
    // upright A4 with margins of 10 mm.
    const QJsonObject p = root[QStringLiteral("page")].toObject();
    t.page.width = p[QStringLiteral("width")].toDouble(210);
    t.page.height = p[QStringLiteral("height")].toDouble(297);
    t.page.left = p[QStringLiteral("left")].toDouble(10);
    t.page.top = p[QStringLiteral("top")].toDouble(10);
    t.page.right = p[QStringLiteral("right")].toDouble(10);
    t.page.bottom = p[QStringLiteral("bottom")].toDouble(10);
    t.page.landscape = p[QStringLiteral("landscape")].toBool();
    t.page.fontName = p[QStringLiteral("font")].toString(t.page.fontName);
    t.page.fontSize = p[QStringLiteral("size")].toDouble(10);
    t.page.rowsPerPage = p[QStringLiteral("rowsPerPage")].toInt();
    // The layout splits the usable width by this number, so it must be at least 1.
    t.page.columns = std::clamp(p[QStringLiteral("columns")].toInt(1), 1, 20);
    // Checks the paper alone, before margins are taken off.
    if (t.page.width < 20 || t.page.height < 20)
        broken(QStringLiteral("纸张尺寸太小"));
    for (const QJsonValue &bv : root[QStringLiteral("bands")].toArray()) {
        const QJsonObject b = bv.toObject();
        Band band;
        bool known = false;
        // Band names are compared exactly, case included. Dropping an unknown band would lose part
        // of the report, so the whole file is refused.
        for (const KindName &k : kKinds)
            if (b[QStringLiteral("kind")].toString() == QLatin1String(k.name)) {
                band.kind = k.kind;
                known = true;
            }
        if (!known)
            broken(QStringLiteral("未知的区域 ") + b[QStringLiteral("kind")].toString());
        // A negative height becomes 0; an absent one is 8.
        band.height = std::max(0.0, b[QStringLiteral("height")].toDouble(8));
        band.groupBy = b[QStringLiteral("groupBy")].toString();
        for (const QJsonValue &ov : b[QStringLiteral("objects")].toArray())
            band.objects.push_back(objectFromJson(ov.toObject()));
        t.bands.push_back(std::move(band));
    }
    // Files may list bands in any order. The stable sort keeps several bands of one kind in the
    // order of the file.
    std::stable_sort(t.bands.begin(), t.bands.end(), [](const Band &a, const Band &b) { return a.kind < b.kind; });
    return t;
}

Template Template::load(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("不能打开打印格式文件%1").arg(fileName).toStdString());
    return parse(f.readAll());
}

QByteArray Template::toText() const
{
    QJsonObject p;
    p[QStringLiteral("width")] = page.width;
    p[QStringLiteral("height")] = page.height;
    p[QStringLiteral("left")] = page.left;
    p[QStringLiteral("top")] = page.top;
    p[QStringLiteral("right")] = page.right;
    p[QStringLiteral("bottom")] = page.bottom;
    p[QStringLiteral("landscape")] = page.landscape;
    p[QStringLiteral("font")] = page.fontName;
    p[QStringLiteral("size")] = page.fontSize;
    // Written only when they differ from the fill-the-page and single-column defaults that parse
    // assumes.
    if (page.rowsPerPage > 0)
        p[QStringLiteral("rowsPerPage")] = page.rowsPerPage;
    if (page.columns > 1)
        p[QStringLiteral("columns")] = page.columns;
    QJsonArray bandsJson;
    for (const Band &b : bands) {
        QJsonObject bj;
        bj[QStringLiteral("kind")] = bandKindName(b.kind);
        bj[QStringLiteral("height")] = b.height;
        if (!b.groupBy.isEmpty())
            bj[QStringLiteral("groupBy")] = b.groupBy;
        QJsonArray objs;
        for (const Object &o : b.objects)
            objs.append(objectToJson(o));
        bj[QStringLiteral("objects")] = objs;
        bandsJson.append(bj);
    }
    QJsonObject root;
    // parse does not read this mark, so a file without it loads as well.
    root[QStringLiteral("format")] = QStringLiteral("ravelo-report 1");
    root[QStringLiteral("page")] = p;
    root[QStringLiteral("bands")] = bandsJson;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void Template::save(const QString &fileName) const
{
    // QSaveFile writes to a temporary file that replaces the target only on commit, so a failed
    // write leaves the old template intact.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(toText()) < 0 || !f.commit())
        throw std::runtime_error(QStringLiteral("不能保存打印格式文件%1").arg(fileName).toStdString());
}

// Finds the first band of the kind, or null. The pointer is good until the list of bands changes.
Band *Template::band(BandKind kind)
{
    for (Band &b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

const Band *Template::band(BandKind kind) const
{
    // The cast only shares the search, which changes nothing, and the result is const again.
    return const_cast<Template *>(this)->band(kind);
}

// A missing band is created with the default height of 8 and put before the first band of a later
// kind: PageHeader goes between ReportTitle and Detail. The insertion can move the other bands, so
// references and pointers taken earlier must not be used afterwards.
Band &Template::ensureBand(BandKind kind)
{
    if (Band *b = band(kind))
        return *b;
    Band b;
    b.kind = kind;
    auto pos = std::find_if(bands.begin(), bands.end(), [&](const Band &x) { return x.kind > kind; });
    return *bands.insert(pos, b);
}

// Landscape swaps the paper's sides but not its margins: A4 with margins of 10 gives 297 - 20 =
// 277 mm.
double Template::usableWidth() const
{
    return (page.landscape ? page.height : page.width) - page.left - page.right;
}

double Template::usableHeight() const
{
    return (page.landscape ? page.width : page.height) - page.top - page.bottom;
}

} // namespace report

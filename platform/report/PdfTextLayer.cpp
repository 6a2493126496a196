/*
 * Repairs the text layer of a finished PDF so that copied text gives the characters that were
 * drawn. mendPdfTextLayer reads the file, asks drawnCharacterNames for a table from misleading
 * code points to drawn ones, and passes both to renameToUnicode. That function cuts the file into
 * objects by its cross-reference table, rewrites the character maps and builds new offsets for
 * everything behind them. A file that does not have the expected layout comes back byte for byte,
 * and mendPdfTextLayer then writes nothing.
 */
#include "PdfTextLayer.h"

#include "Renderer.h"

#include <QFile>
#include <QGlyphRun>
#include <QRawFont>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextLayout>
#include <algorithm>
#include <map>
#include <stdexcept>

namespace report {

namespace {

// Size is left out of the key, so a face used at several sizes is examined only once; which glyph
// a character maps to does not depend on size.
QString fontKey(const QRawFont &f)
{
    return f.familyName() + QLatin1Char('|') + f.styleName() + QLatin1Char('|') + QString::number(f.weight())
        + QLatin1Char('|') + QString::number(int(f.style()));
}

// Glyph → the lowest code point of the basic plane that maps to it, as the
// PDF writer names glyphs.
QHash<quint32, char32_t> lowestCodeOfGlyph(const QRawFont &font)
{
    QList<QChar> chars;
    chars.reserve(0x10000);
    // Surrogates are skipped because half a pair is no character by itself.
    for (char32_t u = 1; u < 0x10000; ++u)
        if (u < 0xD800 || u > 0xDFFF)
            chars.append(QChar(char16_t(u)));
    QList<quint32> glyphs(chars.size());
    int count = int(glyphs.size());
    // The loop below pairs chars[i] with glyphs[i], which holds only if there is one glyph for
    // each character. An empty result makes the caller find no names for this face.
    if (!font.glyphIndexesForChars(chars.constData(), int(chars.size()), glyphs.data(), &count) || count != chars.size())
        return {};
    QHash<quint32, char32_t> lowest;
    // Code points rise with i, so the first one stored for a glyph is the lowest. Glyph 0 means
    // the font lacks the character.
    for (int i = 0; i < count; ++i)
        if (glyphs[i] != 0 && !lowest.contains(glyphs[i]))
            lowest.insert(glyphs[i], chars[i].unicode());
    return lowest;
}

// Going through a string lets characters above the basic plane work too, as surrogate pairs.
// Anything but exactly one glyph counts as missing.
quint32 glyphOf(const QRawFont &font, char32_t c)
{
    const QString s = QString::fromUcs4(&c, 1);
    const QList<quint32> g = font.glyphIndexesForString(s);
    return g.size() == 1 ? g.front() : 0;
}

// Barcodes count because their text is drawn under the bars. A picture's text is an image path and
// is never drawn as glyphs.
QString textOf(const PageItem &i)
{
    return (i.kind == ObjectKind::Text || i.kind == ObjectKind::Barcode) ? i.text : QString();
}

} // namespace

QHash<char32_t, char32_t> drawnCharacterNames(const Document &doc)
{
    // The texts of each font as drawn, laid out once to learn which faces
    // (fallbacks included) draw them.
    std::map<QString, std::pair<QFont, QString>> byFont;
    QSet<char32_t> drawn;
    for (const RenderedPage &p : doc.pages)
        for (const PageItem &i : p.items) {
            const QString t = textOf(i);
            if (t.isEmpty())
                continue;
            const QFont f = itemFont(i);
            // Items with the same font are joined into one long string, so the costly layout runs
            // once per font and not once per item.
            auto &entry = byFont[f.key()];
            entry.first = f;
            entry.second += t;
            entry.second += QLatin1Char(' ');
            for (char32_t c : t.toUcs4())
                drawn.insert(c);
        }
    // The space belongs to the set even if no text holds one, so a lower code sharing its glyph,
    // such as a tab, gets renamed to it.
    drawn.insert(U' ');
    std::map<QString, QRawFont> faces;
    for (const auto &[key, entry] : byFont) {
        QTextLayout layout(entry.second, entry.first);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun &run : layout.glyphRuns()) {
            const QRawFont f = run.rawFont();
            if (f.isValid())
                faces.emplace(fontKey(f), f);
        }
    }
    QHash<char32_t, char32_t> names;
    for (const auto &[key, face] : faces) {
        const QHash<quint32, char32_t> lowest = lowestCodeOfGlyph(face);
        for (char32_t c : drawn) {
            const quint32 g = glyphOf(face, c);
            if (g == 0)
                continue;
            const char32_t u = lowest.value(g, 0);
            // Example: 日 (U+65E5) was drawn and shares its glyph with ⽇ (U+2F47), so the entry is
            // U+2F47 → U+65E5. If ⽇ was drawn as well, there is no entry, since the map could then
            // mean either. The first entry for a code stays when a later face or character offers
            // another.
            if (u != 0 && u != c && !drawn.contains(u) && !names.contains(u))
                names.insert(u, c);
        }
    }
    return names;
}

namespace {

// An indirect object: where it starts, its number, and its bytes up to the next object in the
// file.
struct Span {
    qint64 offset = 0;
    int number = 0;
    QByteArray bytes;
};

QByteArray hex4(uint v)
{
    return QByteArray::number(v, 16).toUpper().rightJustified(4, '0');
}

// One UTF-16 unit gives four digits, a surrogate pair eight: U+20000 becomes D840DC00.
QByteArray utf16Hex(char32_t c)
{
    QByteArray out;
    for (QChar u : QString::fromUcs4(&c, 1))
        out += hex4(u.unicode());
    return out;
}

// CID → Unicode of a character map in the form Qt writes (bfrange lines).
std::map<uint, QByteArray> readCMap(const QByteArray &text)
{
    std::map<uint, QByteArray> map;
    static const QRegularExpression range(QStringLiteral("<([0-9A-Fa-f]{4})>\\s*<([0-9A-Fa-f]{4})>\\s*(<[0-9A-Fa-f]+>|\\[[^\\]]*\\])"));
    static const QRegularExpression item(QStringLiteral("<([0-9A-Fa-f]+)>"));
    const QString s = QString::fromLatin1(text);
    const qsizetype begin = s.indexOf(QLatin1String("beginbfrange"));
    if (begin < 0)
        return map;
    auto it = range.globalMatch(s, begin);
    while (it.hasNext()) {
        const auto m = it.next();
        const uint first = m.captured(1).toUInt(nullptr, 16);
        const uint last = m.captured(2).toUInt(nullptr, 16);
        const QString dst = m.captured(3);
        if (dst.startsWith(QLatin1Char('['))) {
            auto items = item.globalMatch(dst);
            // The array form lists one target per CID; the loop ends with whichever runs out
            // first.
            for (uint cid = first; cid <= last && items.hasNext(); ++cid)
                map[cid] = items.next().captured(1).toLatin1();
        } else {
            // The single form counts upwards from its target: <0005> <0007> <0041> gives 5 → 0041,
            // 6 → 0042, 7 → 0043.
            const uint start = dst.mid(1, dst.size() - 2).toUInt(nullptr, 16);
            for (uint cid = first; cid <= last; ++cid)
                map[cid] = hex4(start + (cid - first));
        }
    }
    return map;
}

// Returns 0 for a target of several characters, such as a ligature, and renameObject leaves such
// entries alone.
char32_t codeOf(const QByteArray &utf16)
{
    QString s;
    for (qsizetype i = 0; i + 4 <= utf16.size(); i += 4)
        s += QChar(char16_t(utf16.mid(i, 4).toUInt(nullptr, 16)));
    const QList<uint> u = s.toUcs4();
    return u.size() == 1 ? char32_t(u.front()) : 0;
}

QByteArray writeCMap(const std::map<uint, QByteArray> &map)
{
    // The code space covers two-byte codes, matching the four digits hex4 writes for each CID.
    // Entries go out singly as bfchar, since renamed targets need not count upwards as a range
    // demands.
    QByteArray out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<uint, QByteArray>> entries(map.begin(), map.end());
    // A bfchar block may hold at most 100 entries, so 250 entries become blocks of 100, 100 and
    // 50.
    for (size_t at = 0; at < entries.size(); at += 100) {
        const size_t n = std::min<size_t>(100, entries.size() - at);
        out += QByteArray::number(qulonglong(n)) + " beginbfchar\n";
        for (size_t k = at; k < at + n; ++k)
            out += '<' + hex4(entries[k].first) + "> <" + entries[k].second + ">\n";
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// A ToUnicode object renamed; empty when it is not a plain stream object.
QByteArray renameObject(const QByteArray &object, const QHash<char32_t, char32_t> &names)
{
    const qsizetype streamAt = object.indexOf("stream\n");
    const qsizetype endAt = object.lastIndexOf("endstream");
    // A filtered stream cannot be read as text, so such an object is left as it is.
    if (streamAt < 0 || endAt < streamAt || object.left(streamAt).contains("/Filter"))
        return {};
    std::map<uint, QByteArray> map = readCMap(object.mid(streamAt + 7, endAt - streamAt - 7));
    if (map.empty())
        return {};
    bool changed = false;
    for (auto &[cid, dst] : map) {
        const char32_t u = codeOf(dst);
        const auto it = names.constFind(u);
        if (u != 0 && it != names.cend()) {
            dst = utf16Hex(it.value());
            changed = true;
        }
    }
    if (!changed)
        return {};
    // Only the "N 0 obj" head survives. The new dictionary carries the length of the new body,
    // which must match it to the byte.
    const qsizetype headEnd = object.indexOf("obj");
    const QByteArray body = writeCMap(map);
    return object.left(headEnd + 3) + "\n<< /Length " + QByteArray::number(body.size()) + " >>\nstream\n" + body
        + "endstream\nendobj\n";
}

} // namespace

QByteArray renameToUnicode(const QByteArray &pdf, const QHash<char32_t, char32_t> &names)
{
    if (names.isEmpty())
        return pdf;
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    if (startxref < 0)
        return pdf;
    // The number follows on the next line; text that is no number gives 0 and fails the test
    // below. A file with a cross-reference stream has no "xref" at that place and is returned
    // unchanged too.
    const qint64 xrefAt = pdf.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong();
    if (xrefAt <= 0 || xrefAt >= startxref || !pdf.mid(xrefAt).startsWith("xref"))
        return pdf;
    const qsizetype trailerAt = pdf.indexOf("trailer", xrefAt);
    if (trailerAt < 0)
        return pdf;
    const QList<QByteArray> lines = pdf.mid(xrefAt, trailerAt - xrefAt).split('\n');
    // One subsection from object 0, as Qt writes it.
    if (lines.size() < 2 || !lines[1].trimmed().startsWith("0 "))
        return pdf;
    // For "0 57" the count is 57, for objects 0 to 56. The entry of object n is lines[2 + n],
    // which the size check keeps in range.
    const int count = lines[1].trimmed().split(' ').value(1).toInt();
    if (count <= 0 || lines.size() < 2 + count)
        return pdf;
    std::vector<Span> spans;
    for (int n = 1; n < count; ++n) {
        const QByteArray e = lines[2 + n].trimmed();
        if (e.endsWith('n'))
            spans.push_back({e.left(10).toLongLong(), n, {}});
    }
    // Objects need not lie in the file in number order. Sorted by offset, each ends where the next
    // begins, and the last ends at the table.
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.offset < b.offset; });
    if (spans.empty() || spans.front().offset <= 0)
        return pdf;
    for (size_t k = 0; k < spans.size(); ++k) {
        const qint64 end = k + 1 < spans.size() ? spans[k + 1].offset : xrefAt;
        spans[k].bytes = pdf.mid(spans[k].offset, end - spans[k].offset);
        // Each piece must start with its own object head. One mismatch means the offsets cannot be
        // relied on, so the whole file is left alone.
        if (!spans[k].bytes.startsWith(QByteArray::number(spans[k].number) + " 0 obj"))
            return pdf;
    }
    QSet<int> maps;
    static const QRegularExpression ref(QStringLiteral("/ToUnicode\\s+(\\d+)\\s+0\\s+R"));
    for (const Span &s : spans) {
        if (!s.bytes.contains("/ToUnicode"))
            continue;
        // Only the dictionary is searched, as stream data could hold the same bytes by chance.
        const qsizetype stream = s.bytes.indexOf("stream");
        const QString head = QString::fromLatin1(stream < 0 ? s.bytes : s.bytes.left(stream));
        auto it = ref.globalMatch(head);
        while (it.hasNext())
            maps.insert(it.next().captured(1).toInt());
    }
    bool changed = false;
    for (Span &s : spans)
        if (maps.contains(s.number)) {
            const QByteArray renamed = renameObject(s.bytes, names);
            if (!renamed.isEmpty()) {
                s.bytes = renamed;
                changed = true;
            }
        }
    if (!changed)
        return pdf;
    // The header before the first object is kept. It is not empty, so a rewritten object never has
    // offset 0, and 0 in offsets can mark entries that are not in use.
    QByteArray out = pdf.left(spans.front().offset);
    std::vector<qint64> offsets(count, 0);
    for (const Span &s : spans) {
        offsets[s.number] = out.size();
        out += s.bytes;
    }
    const qint64 newXref = out.size();
    out += "xref\n0 " + QByteArray::number(count) + "\n0000000000 65535 f \n";
    // An entry in use takes exactly 20 bytes, line end included, because readers find entries by
    // position.
    for (int n = 1; n < count; ++n) {
        if (offsets[n] > 0)
            out += QByteArray::number(offsets[n]).rightJustified(10, '0') + " 00000 n \n";
        else
            out += lines[2 + n].trimmed() + " \n";
    }
    // Object numbers and their count have not changed, so the old trailer still fits.
    out += pdf.mid(trailerAt, startxref - trailerAt);
    out += "startxref\n" + QByteArray::number(newXref) + "\n%%EOF\n";
    return out;
}

void mendPdfTextLayer(const Document &doc, const QString &fileName)
{
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("不能读取文件%1").arg(fileName).toStdString());
    const QByteArray pdf = in.readAll();
    in.close();
    const QByteArray mended = renameToUnicode(pdf, drawnCharacterNames(doc));
    if (mended == pdf)
        return;
    // QSaveFile replaces the target only on commit, so a failed write leaves the PDF as it was.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(mended) != mended.size() || !out.commit())
        throw std::runtime_error(QStringLiteral("不能写入文件%1").arg(fileName).toStdString());
}

} // namespace report

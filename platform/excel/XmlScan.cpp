/*
 * Steps through an XML document held in memory and hands out one token per call of next(). Text
 * and attribute values are first kept raw; entities and line ends are resolved when appendText or
 * attribute is called, so skipped content costs little. The stack m_open holds the names of the
 * open elements, against which end tags are checked, and m_pos marks where the next call goes on.
 * Attributes belong to the latest start tag and are replaced by the next one. Malformed input that
 * is noticed ends in a ReadError.
 */
#include "XmlScan.h"

#include "SheetReader.h"

#include <QString>
#include <cstring>

namespace excel {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool endsName(char c)
{
    return isSpace(c) || c == '/' || c == '>' || c == '=';
}

// Drops the namespace prefix: "x:row" and "row" both give "row".
QByteArrayView localName(QByteArrayView qualified)
{
    const qsizetype colon = qualified.lastIndexOf(':');
    return colon < 0 ? qualified : qualified.sliced(colon + 1);
}

// Expects a valid code point, which resolve has checked. U+4E2D takes the three-byte branch and
// gives E4 B8 AD.
void appendUtf8(char32_t u, QByteArray &out)
{
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xF0 | (u >> 18));
        out += char(0x80 | ((u >> 12) & 0x3F));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// Line ends as XML reads them: "\r\n" and a lone "\r" become "\n".
void appendLines(QByteArrayView raw, QByteArray &out)
{
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\r') {
            out += raw[i];
            continue;
        }
        out += '\n';
        // Steps over the second half of a pair, so "\r\n" adds one line end and not two.
        if (i + 1 < raw.size() && raw[i + 1] == '\n')
            ++i;
    }
}

} // namespace

XmlScan::XmlScan(QByteArray xml) : m_xml(std::move(xml))
{
    // Parts written as UTF-16 are rare; they are read as UTF-8 all the same.
    if (m_xml.startsWith("\xFF\xFE") || m_xml.startsWith("\xFE\xFF")) {
        const bool little = m_xml.startsWith("\xFF\xFE");
        // One unit fewer for the byte order mark: 10 bytes hold 4 characters of text, starting at
        // byte 2.
        QString text(m_xml.size() / 2 - 1, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto a = uchar(m_xml[2 + 2 * i]), b = uchar(m_xml[3 + 2 * i]);
            // The bytes 2D 4E are U+4E2D in little-endian order; 4E 2D is the same character in
            // big-endian order.
            text[i] = QChar(little ? char16_t(a | b << 8) : char16_t(b | a << 8));
        }
        m_xml = text.toUtf8();
    } else if (m_xml.startsWith("\xEF\xBB\xBF")) {
        m_xml.remove(0, 3);
    }
    // Taken last, because the conversions above replace or shift the buffer. From here on m_xml
    // must not change: the positions and the attribute values point into it.
    m_pos = m_xml.constData();
    m_end = m_pos + m_xml.size();
}

// Reports the byte offset of m_pos, which next() sets to the start of the markup being read. For a
// converted document it counts in the UTF-8 text.
void XmlScan::fail(const char *what) const
{
    throw ReadError(QStringLiteral("文件内容有误：%1(位置%2)").arg(QString::fromUtf8(what)).arg(m_pos - m_xml.constData()));
}

// Returns the first place of what at or after from, jumping by its first byte and comparing the
// rest there. It does not return null: a missing terminator means a truncated document and throws.
const char *XmlScan::find(const char *from, const char *what) const
{
    const std::size_t n = std::strlen(what);
    for (const char *p = from; m_end - p >= qsizetype(n); ++p) {
        p = static_cast<const char *>(std::memchr(p, what[0], std::size_t(m_end - p)));
        if (!p || m_end - p < qsizetype(n))
            break;
        if (std::memcmp(p, what, n) == 0)
            return p;
    }
    fail("文件不完整");
}

void XmlScan::resolve(QByteArrayView raw, QByteArray &out) const
{
    qsizetype i = 0;
    while (i < raw.size()) {
        const qsizetype amp = raw.indexOf('&', i);
        // Line ends are changed only in the raw stretches between references, so a carriage return
        // written as a character reference survives.
        appendLines(raw.sliced(i, (amp < 0 ? raw.size() : amp) - i), out);
        if (amp < 0)
            return;
        const qsizetype semi = raw.indexOf(';', amp);
        if (semi < 0)
            fail("实体未结束");
        const QByteArrayView ref = raw.sliced(amp + 1, semi - amp - 1);
        if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "amp")
            out += '&';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (ref.startsWith('#') && ref.size() > 1) {
            bool ok = false;
            // "#x4E2D" is read as hexadecimal and "#20013" as decimal; both give U+4E2D.
            const uint u = ref[1] == 'x' ? ref.sliced(2).toUInt(&ok, 16) : ref.sliced(1).toUInt(&ok, 10);
            // Zero, surrogates and values past the Unicode range are no XML characters, and
            // appendUtf8 does not test for them.
            if (!ok || u == 0 || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
                fail("字符引用无效");
            appendUtf8(char32_t(u), out);
        } else {
            fail("未知的实体");
        }
        i = semi + 1;
    }
}

// Starts just behind the element name and leaves p on the '>' or '/' that ends the attributes. The
// caller may therefore read *p without testing for the end.
void XmlScan::readAttributes(const char *&p)
{
    m_attributes.clear();
    for (;;) {
        while (p < m_end && isSpace(*p))
            ++p;
        if (p >= m_end)
            fail("标记未结束");
        if (*p == '>' || *p == '/')
            return;
        const char *nameStart = p;
        while (p < m_end && !endsName(*p))
            ++p;
        const QByteArrayView name(nameStart, p);
        while (p < m_end && isSpace(*p))
            ++p;
        if (name.isEmpty() || p >= m_end || *p != '=')
            fail("属性无效");
        ++p;
        while (p < m_end && isSpace(*p))
            ++p;
        if (p >= m_end || (*p != '"' && *p != '\''))
            fail("属性值缺少引号");
        // The value ends at the same kind of quote that opened it, so the other kind may stand
        // inside.
        const char quote = *p++;
        const char *close = static_cast<const char *>(std::memchr(p, quote, std::size_t(m_end - p)));
        if (!close)
            fail("属性值未结束");
        m_attributes.push_back({localName(name), QByteArrayView(p, close)});
        p = close + 1;
        // Refuses a="1"b="2". At the end of the input the next round reports the unfinished tag.
        if (p < m_end && !isSpace(*p) && *p != '>' && *p != '/')
            fail("属性之间缺少空格");
    }
}

XmlScan::Token XmlScan::next()
{
    // A self-closing element is reported as a start and then an end. Its name stayed on the stack
    // until now, and m_name still holds it.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_open.pop_back();
        return EndElement;
    }
    const char *p = m_pos;
    while (p < m_end) {
        if (*p != '<') {
            const char *lt = static_cast<const char *>(std::memchr(p, '<', std::size_t(m_end - p)));
            if (!lt)
                lt = m_end;
            const QByteArrayView text(p, lt);
            m_pos = p = lt;
            // White space around the root is no content.
            if (m_open.empty())
                continue;
            // Comments and CDATA sections split a text into several tokens, so a reader has to
            // gather them up to the next tag.
            m_text = text;
            m_cdata = false;
            return Characters;
        }
        m_pos = p;
        if (m_end - p < 2)
            fail("文件不完整");
        if (p[1] == '/') {
            const char *nameStart = p + 2;
            const char *q = nameStart;
            while (q < m_end && !endsName(*q))
                ++q;
            const QByteArrayView name(nameStart, q);
            while (q < m_end && isSpace(*q))
                ++q;
            if (q >= m_end || *q != '>')
                fail("标记未结束");
            // Compared with the prefix included, so the end tag must repeat the name exactly as it
            // was opened.
            if (m_open.empty() || m_open.back() != name)
                fail("结束标记不配对");
            m_open.pop_back();
            m_name = localName(name);
            m_pos = q + 1;
            return EndElement;
        }
        if (p[1] == '?') {
            p = find(p + 2, "?>") + 2;
            continue;
        }
        if (p[1] == '!') {
            const QByteArrayView rest(p, m_end);
            if (rest.startsWith("<!--")) {
                p = find(p + 4, "-->") + 3;
                continue;
            }
            if (rest.startsWith("<![CDATA[")) {
                if (m_open.empty())
                    fail("根元素之外有内容");
                // The section runs to the first "]]>"; m_cdata tells appendText to leave '&' in it
                // alone.
                const char *close = find(p + 9, "]]>");
                m_text = QByteArrayView(p + 9, close);
                m_cdata = true;
                m_pos = close + 3;
                return Characters;
            }
            if (rest.startsWith("<!DOCTYPE")) {
                // Skipped with its internal subset; entities it declares stay unknown.
                int brackets = 0;
                // A '>' inside the square brackets belongs to a declaration of the subset and does
                // not end the DOCTYPE.
                for (p += 9; p < m_end && (brackets > 0 || *p != '>'); ++p)
                    brackets += *p == '[' ? 1 : *p == ']' ? -1 : 0;
                if (p >= m_end)
                    fail("文件不完整");
                ++p;
                continue;
            }
            fail("标记无效");
        }
        const char *nameStart = p + 1;
        const char *q = nameStart;
        while (q < m_end && !endsName(*q))
            ++q;
        const QByteArrayView name(nameStart, q);
        if (name.isEmpty())
            fail("标记无效");
        // An empty stack after a root was seen means that this would be a second root.
        if (m_open.empty() && m_sawRoot)
            fail("根元素之外有内容");
        readAttributes(q);
        if (*q == '/') {
            if (q + 1 >= m_end || q[1] != '>')
                fail("标记未结束");
            // The end is delivered by the next call; the element is still pushed below so that
            // call has a name to pop.
            m_pendingEnd = true;
            q += 2;
        } else {
            ++q;
        }
        m_sawRoot = true;
        m_open.push_back(name);
        m_name = localName(name);
        m_pos = q;
        return StartElement;
    }
    m_pos = m_end;
    // Input that stops inside an element, or has no root at all such as an empty part, is an error
    // and not a normal end.
    if (!m_open.empty() || !m_sawRoot)
        fail("文件不完整");
    return EndOfDocument;
}

// The result points into the document or into scratch, so scratch must outlive it and must not be
// reused while it is needed. A missing attribute gives a null view, one written as "" an empty
// view that is not null.
QByteArrayView XmlScan::attribute(QByteArrayView localName, QByteArray &scratch) const
{
    for (const Attribute &a : m_attributes) {
        if (a.name != localName)
            continue;
        if (!a.value.contains('&') && !a.value.contains('\r') && !a.value.contains('\n') && !a.value.contains('\t'))
            return a.value;
        // Attribute values read white space as spaces.
        QByteArray raw = a.value.toByteArray();
        // Done before the references are resolved, so a line feed written as a character reference
        // stays a line feed.
        for (char &c : raw)
            if (c == '\r' || c == '\n' || c == '\t')
                c = ' ';
        scratch.clear();
        resolve(raw, scratch);
        return scratch;
    }
    return {};
}

// Adds to out without clearing it, so the pieces of a split text can be joined. Plain text without
// references or carriage returns is copied in one go.
void XmlScan::appendText(QByteArray &out) const
{
    if (m_cdata)
        appendLines(m_text, out);
    else if (!m_text.contains('&') && !m_text.contains('\r'))
        out += m_text;
    else
        resolve(m_text, out);
}

} // namespace excel

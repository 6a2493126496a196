// A forward scan over the XML of a workbook part, on its UTF-8 bytes. A
// sheet of many thousand rows is mostly tags: reading them without a string
// per token or name keeps the sheet reading close to the unzipping itself.
// Element names are local (a prefix is dropped); malformed XML throws
// ReadError.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

namespace excel {

class XmlScan {
public:
    enum Token { StartElement, EndElement, Characters, EndOfDocument };

    explicit XmlScan(QByteArray xml);
    Token next();

    // Local name of the element just started or ended.
    QByteArrayView name() const { return m_name; }
    // Value of an attribute of the element just started, by local name,
    // entities resolved (into `scratch` when it has any); a null view when
    // the element has no such attribute.
    QByteArrayView attribute(QByteArrayView localName, QByteArray &scratch) const;
    // Appends the text of the Characters token: entities resolved, line
    // ends as "\n".
    void appendText(QByteArray &out) const;

private:
    [[noreturn]] void fail(const char *what) const;
    const char *find(const char *from, const char *what) const;
    void resolve(QByteArrayView raw, QByteArray &out) const;
    void readAttributes(const char *&p);

    struct Attribute {
        QByteArrayView name;
        QByteArrayView value;
    };

    QByteArray m_xml;
    const char *m_pos;
    const char *m_end;
    QByteArrayView m_name;
    QByteArrayView m_text;
    bool m_cdata = false;
    bool m_pendingEnd = false;
    bool m_sawRoot = false;
    std::vector<QByteArrayView> m_open; // qualified names of the open elements
    std::vector<Attribute> m_attributes;
};

} // namespace excel

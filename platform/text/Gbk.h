// Widths and bytes of texts sent in GBK (receipt printers, customer
// displays, fields whose size counts bytes): the one place that decides how
// many bytes a text takes, so a limit checked on entry is the one sent.
#pragma once

#include <QByteArray>
#include <QString>

namespace text {

// The text as GBK bytes; a character GBK lacks becomes "?".
QByteArray toGbk(const QString &text);
// Bytes of the text in GBK: a Chinese character two, "€" one (0x80), a
// character GBK lacks one (its "?").
int gbkBytes(const QString &text);
// The characters of the text that GBK lacks, each once, in their order.
QString outsideGbk(const QString &text);

} // namespace text

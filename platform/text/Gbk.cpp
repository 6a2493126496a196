/*
 * Encodes text to GBK, measures it by that same encoding, and lists the characters that fail to
 * encode.
 */
#include "Gbk.h"

#include <QStringEncoder>

namespace text {

QByteArray toGbk(const QString &text)
{
    QStringEncoder gbk("GBK");
    return gbk.encode(text);
}

int gbkBytes(const QString &text)
{
    return int(toGbk(text).size());
}

QString outsideGbk(const QString &text)
{
    QString out;
    // Plain ASCII always encodes: only the rest is tried one by one.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).unicode() < 0x80)
            continue;
        // A surrogate pair is one character and must be encoded whole.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, n);
        i += n - 1;
        // A new encoder each time keeps an earlier failure out of hasError().
        QStringEncoder gbk("GBK");
        const QByteArray bytes = gbk.encode(c);
        if (gbk.hasError() && !out.contains(c))
            out += c;
    }
    return out;
}

} // namespace text

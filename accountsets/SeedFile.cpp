#include "SeedFile.h"

#include <QFile>
#include <QSaveFile>
#include <stdexcept>

namespace zt {

namespace {

QString unescape(const QString &field)
{
    if (field == QLatin1String("\\N"))
        return QString();
    if (!field.contains(QLatin1Char('\\')))
        return field.isNull() ? QString(QLatin1String("")) : field;
    QString out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        if (c != QLatin1Char('\\') || i + 1 == field.size()) {
            out += c;
            continue;
        }
        const QChar n = field.at(++i);
        if (n == QLatin1Char('t')) out += QLatin1Char('\t');
        else if (n == QLatin1Char('n')) out += QLatin1Char('\n');
        else if (n == QLatin1Char('r')) out += QLatin1Char('\r');
        else out += n;
    }
    return out;
}

QString escape(const QString &value)
{
    if (value.isNull())
        return QStringLiteral("\\N");
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('\\')) out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t')) out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r')) out += QStringLiteral("\\r");
        else out += c;
    }
    return out;
}

} // namespace

SeedTable parseSeedText(const QString &text, const QString &origin)
{
    SeedTable t;
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return t;
    QString header = lines.first();
    if (header.startsWith(QChar(0xFEFF)))
        header.remove(0, 1);
    if (header.endsWith(QLatin1Char('\r')))
        header.chop(1);
    t.columns = header.split(QLatin1Char('\t'));
    for (QString &c : t.columns)
        c = c.trimmed();
    for (int i = 1; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != t.columns.size())
            throw std::runtime_error(QStringLiteral("%1:%2: %3 fields, %4 columns")
                                         .arg(origin).arg(i + 1).arg(fields.size()).arg(t.columns.size())
                                         .toStdString());
        for (QString &f : fields)
            f = unescape(f);
        t.rows.push_back(std::move(fields));
    }
    return t;
}

SeedTable readSeedFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("不能读取文件%1").arg(path).toStdString());
    return parseSeedText(QString::fromUtf8(f.readAll()), path);
}

QString formatSeedText(const SeedTable &t)
{
    QString out = t.columns.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const QStringList &row : t.rows) {
        QStringList fields;
        fields.reserve(row.size());
        for (const QString &v : row)
            fields << escape(v);
        out += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

void writeSeedFile(const QString &path, const SeedTable &t)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("不能写入文件%1").arg(path).toStdString());
    f.write(formatSeedText(t).toUtf8());
    if (!f.commit())
        throw std::runtime_error(QStringLiteral("不能写入文件%1").arg(path).toStdString());
}

} // namespace zt

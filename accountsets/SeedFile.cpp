/*
 * Reads and writes tables as UTF-8 text: a header line of column names, then one line per row with
 * fields separated by tabs. Escaping keeps tabs, line ends and nulls inside a field from
 * disturbing that layout, and seedValue turns an unescaped field into a value of its column type.
 * Small tables pass through memory as a SeedTable; SeedWriter and SeedReader handle the same
 * format piece by piece. A SeedWriter needs finish() at the end, since the target file is replaced
 * only then.
 */
#include "SeedFile.h"

#include "platform/db/Connection.h"

#include <QFile>
#include <QSaveFile>
#include <stdexcept>

namespace zt {

QString unescapeSeedField(const QString &field)
{
    // The whole field has to be \N to mean null. The text \N itself is written with a doubled
    // backslash, so it does not match here and comes back as text.
    if (field == QLatin1String("\\N"))
        return QString();
    // Null is reserved for \N, so an empty field is returned as an empty string that is not null.
    if (!field.contains(QLatin1Char('\\')))
        return field.isNull() ? QString(QLatin1String("")) : field;
    QString out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        // A lone backslash at the end of the field has nothing to escape and is kept as it is.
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

QString escapeSeedField(const QString &value)
{
    if (value.isNull())
        return QStringLiteral("\\N");
    QString out;
    out.reserve(value.size());
    // The backslash is escaped along with the separators. Without that, a value holding a
    // backslash and the letter t would be read back as a tab.
    for (const QChar c : value) {
        if (c == QLatin1Char('\\')) out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t')) out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r')) out += QStringLiteral("\\r");
        else out += c;
    }
    return out;
}

namespace {

bool isText(const QString &lx)
{
    return lx == QLatin1String("varchar") || lx == QLatin1String("text");
}

} // namespace

QVariant seedValue(const QString &field, const QString &lx)
{
    if (field.isNull())
        return QVariant();
    // Text is returned before the blank test, so an empty text stays empty while a blank number,
    // date or image becomes null.
    if (isText(lx))
        return field;
    if (field.trimmed().isEmpty())
        return QVariant();
    if (lx == QLatin1String("int") || lx == QLatin1String("identity"))
        return field.trimmed().toLongLong();
    if (lx == QLatin1String("numeric"))
        return field.trimmed().toDouble();
    if (lx == QLatin1String("datetime")) {
        const QDateTime dt = db::toDateTime(field);
        if (!dt.isValid())
            throw db::DbError(QStringLiteral("[%1]不是合法的日期").arg(field));
        return dt;
    }
    if (lx == QLatin1String("image"))
        return QByteArray::fromBase64(field.toLatin1());
    return field;
}

SeedTable parseSeedText(const QString &text, const QString &origin)
{
    SeedTable t;
    QStringList lines = text.split(QLatin1Char('\n'));
    // The line end after the last row leaves an empty piece behind. Empty input consists of that
    // piece alone and gives a table without columns.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return t;
    QString header = lines.first();
    // A byte order mark would otherwise become part of the first column's name and keep it from
    // matching.
    if (header.startsWith(QChar(0xFEFF)))
        header.remove(0, 1);
    if (header.endsWith(QLatin1Char('\r')))
        header.chop(1);
    t.columns = header.split(QLatin1Char('\t'));
    for (QString &c : t.columns)
        c = c.trimmed();
    for (int i = 1; i < lines.size(); ++i) {
        QString line = lines.at(i);
        // Takes off the carriage return of a Windows line end. One that belongs to a value is
        // written as \r and is not touched.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != t.columns.size())
            throw std::runtime_error(QStringLiteral("%1:%2: %3 fields, %4 columns")
                                         .arg(origin).arg(i + 1).arg(fields.size()).arg(t.columns.size())
                                         .toStdString());
        // Unescaping has to follow the split: a tab inside a value is still \t at that point and
        // does not separate fields.
        for (QString &f : fields)
            f = unescapeSeedField(f);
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
            fields << escapeSeedField(v);
        out += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

void writeSeedFile(const QString &path, const SeedTable &t)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("不能写入文件%1").arg(path).toStdString());
    // QSaveFile remembers a failed write and lets commit() fail, so the one test below covers
    // both. Until then an existing file under this name stays as it was.
    f.write(formatSeedText(t).toUtf8());
    if (!f.commit())
        throw std::runtime_error(QStringLiteral("不能写入文件%1").arg(path).toStdString());
}

struct SeedWriter::Impl {
    QSaveFile file;
    QByteArray buffer;
    int width = 0;
    void flush()
    {
        if (file.write(buffer) != buffer.size())
            throw std::runtime_error(QStringLiteral("不能写入文件%1").arg(file.fileName()).toStdString());
        buffer.clear();
    }
};

SeedWriter::SeedWriter(const QString &path, const QStringList &columns) : m(std::make_unique<Impl>())
{
    m->file.setFileName(path);
    if (!m->file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("不能写入文件%1").arg(path).toStdString());
    m->width = int(columns.size());
    m->buffer = columns.join(QLatin1Char('\t')).toUtf8() + '\n';
}

// Destroying the writer without finish() discards the new file and leaves an existing one in
// place. The destructor is defined here because unique_ptr needs the complete Impl.
SeedWriter::~SeedWriter() = default;

void SeedWriter::write(const QStringList &row)
{
    for (int i = 0; i < row.size(); ++i) {
        if (i)
            m->buffer += '\t';
        m->buffer += escapeSeedField(row.at(i)).toUtf8();
    }
    m->buffer += '\n';
    // Tested after a whole row, so the buffer goes out once it exceeds 1,048,576 bytes; finish()
    // writes what is left.
    if (m->buffer.size() > (1 << 20))
        m->flush();
}

void SeedWriter::finish()
{
    m->flush();
    if (!m->file.commit())
        throw std::runtime_error(QStringLiteral("不能写入文件%1").arg(m->file.fileName()).toStdString());
}

struct SeedReader::Impl {
    QFile file;
    QStringList columns;
    int line = 1;
    // Read in large pieces; a line is a view into the buffer.
    QByteArray buffer;
    qsizetype at = 0;
    bool atEnd = false;
    // The next line without its end, or false at the end of the file.
    bool readLine(QByteArrayView &out)
    {
        for (;;) {
            const qsizetype nl = buffer.indexOf('\n', at);
            if (nl >= 0 || atEnd) {
                // After a last line without a line end, at stands one past the buffer, hence the
                // comparison with >= and not ==.
                if (at >= buffer.size())
                    return false;
                const qsizetype end = nl >= 0 ? nl : buffer.size();
                out = QByteArrayView(buffer.constData() + at, end - at);
                at = end + 1;
                while (!out.isEmpty() && (out.back() == '\r' || out.back() == '\n'))
                    out.chop(1);
                return true;
            }
            // No line end is left in the buffer: the consumed part is dropped, the unfinished line
            // moves to the front and the next piece is added behind it.
            buffer.remove(0, at);
            at = 0;
            const QByteArray more = file.read(1 << 20);
            if (more.isEmpty())
                atEnd = true;
            buffer += more;
        }
    }
};

SeedReader::SeedReader(const QString &path) : m(std::make_unique<Impl>())
{
    m->file.setFileName(path);
    if (!m->file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("不能读取文件%1").arg(path).toStdString());
    QByteArrayView first;
    // An empty file gives an empty header and no columns, and nextRaw then returns false at once.
    QString header = m->readLine(first) ? QString::fromUtf8(first) : QString();
    if (header.startsWith(QChar(0xFEFF)))
        header.remove(0, 1);
    if (!header.isEmpty())
        for (const QString &c : header.split(QLatin1Char('\t')))
            m->columns << c.trimmed();
}

SeedReader::~SeedReader() = default;

const QStringList &SeedReader::columns() const
{
    return m->columns;
}

// Returns the fields still escaped, as views that hold until the next read. Splitting bytes is
// enough, because in UTF-8 a tab byte does not occur inside a longer character.
bool SeedReader::nextRaw(std::vector<QByteArrayView> &fields)
{
    QByteArrayView line;
    do {
        if (!m->readLine(line))
            return false;
        ++m->line;
    } while (line.isEmpty());
    fields.clear();
    qsizetype from = 0;
    for (;;) {
        const qsizetype tab = line.indexOf('\t', from);
        // Empty fields are kept: two tabs in a row give an empty field between them, and a tab at
        // the end gives an empty last one.
        fields.push_back(line.sliced(from, (tab < 0 ? line.size() : tab) - from));
        if (tab < 0)
            break;
        from = tab + 1;
    }
    if (fields.size() != std::size_t(m->columns.size()))
        throw std::runtime_error(QStringLiteral("%1:%2: %3 fields, %4 columns")
                                     .arg(m->file.fileName()).arg(m->line).arg(fields.size()).arg(m->columns.size())
                                     .toStdString());
    return true;
}

bool SeedReader::next(QStringList &row)
{
    std::vector<QByteArrayView> fields;
    // At the end of the file row keeps its previous content, so the caller has to go by the return
    // value.
    if (!nextRaw(fields))
        return false;
    row.clear();
    for (QByteArrayView f : fields)
        row << unescapeSeedField(QString::fromUtf8(f));
    return true;
}

} // namespace zt

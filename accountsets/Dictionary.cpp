/*
 * Parses text descriptions of database tables into table, column and index definitions, and offers
 * two ready dictionaries built from embedded resources. A table line opens a table and the
 * indented lines after it add columns and indexes, so the order of lines matters. Errors are
 * thrown as DictionaryError with file and line number. Once a folder is read, its tables are
 * sorted by id, and the shared dictionaries are built on first use and constant from then on.
 */
#include "Dictionary.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

// Kept outside the namespace because Q_INIT_RESOURCE does not work inside one. The explicit call
// makes sure the resources are registered even when the code is linked from a static library.
static void initDictionaryResources()
{
    Q_INIT_RESOURCE(accountsets_data);
}

namespace zt {

// The pointer refers into the columns vector, so adding a column can invalidate it.
const ColumnDef *TableDef::column(const QString &name) const
{
    for (const ColumnDef &c : columns)
        if (c.mc.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// The pointer refers into m_tables and does not survive a later parse or sort; callers should take
// it from a finished dictionary.
const TableDef *Dictionary::table(const QString &name) const
{
    for (const TableDef &t : m_tables)
        if (t.tableName.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

namespace {

[[noreturn]] void fail(const QString &origin, int line, const QString &what)
{
    throw DictionaryError(QStringLiteral("%1:%2: %3").arg(origin).arg(line).arg(what).toStdString());
}

bool isFlag(const QString &v)
{
    // Exact match: lower case and an empty value are both refused.
    return v == QLatin1String("T") || v == QLatin1String("F");
}

} // namespace

// Adds to the tables already present, so several files can build one dictionary. If it throws,
// tables read up to that point stay in m_tables.
void Dictionary::parse(const QString &text, const QString &origin)
{
    // "numeric(12,2)" gives the type, width 12 and scale 2; plain "int" leaves both numbers at 0.
    // The type may hold no blank, since the line is split at blanks first and "numeric(12, 2)"
    // would become two words.
    static const QRegularExpression typeRe(QStringLiteral("^(varchar|numeric|int|datetime|text|image|identity)(?:\\((\\d+)(?:,(\\d+))?\\))?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression indexRe(QStringLiteral("^@(index|unique)\\s+(\\w+)\\s*\\(([^)]*)\\)\\s*$"));
    static const QRegularExpression nameRe(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));

    const QStringList lines = text.split(QLatin1Char('\n'));
    TableDef *current = nullptr;
    QSet<QString> seenTables;
    // Seeded from earlier calls, so a name or id repeated in another file is caught too. Names are
    // compared without regard to case, ids exactly.
    for (const TableDef &t : m_tables)
        seenTables.insert(t.tableName.toUpper());
    QSet<QString> seenIds;
    for (const TableDef &t : m_tables)
        seenIds.insert(t.id);

    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;

        // Tested on the trimmed text, so indentation does not matter here and no column can be
        // called "table".
        if (trimmed.startsWith(QLatin1String("table "))) {
            TableDef t;
            QString rest = trimmed.mid(6).trimmed();
            // The name has to come last, because everything after it belongs to the display name,
            // blanks included. "table ABC id=12 group=1 name=Some list" gives table ABC, id 12,
            // group 1 and the name "Some list".
            const int nameAt = rest.indexOf(QLatin1String(" name="));
            if (nameAt < 0)
                fail(origin, lineNo, QStringLiteral("table line without name="));
            t.displayName = rest.mid(nameAt + 6).trimmed();
            rest = rest.left(nameAt);
            const QStringList parts = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (parts.isEmpty() || !nameRe.match(parts.at(0)).hasMatch())
                fail(origin, lineNo, QStringLiteral("bad table name"));
            t.tableName = parts.at(0);
            for (int p = 1; p < parts.size(); ++p) {
                const QString &kv = parts.at(p);
                const int eq = kv.indexOf(QLatin1Char('='));
                if (eq < 0)
                    fail(origin, lineNo, QStringLiteral("expected key=value: ") + kv);
                const QString k = kv.left(eq), v = kv.mid(eq + 1);
                if (k == QLatin1String("id")) t.id = v;
                else if (k == QLatin1String("group")) t.isType = v.toInt();
                else if (k == QLatin1String("use")) t.isUse = v;
                else if (k == QLatin1String("exec")) t.isExecute = v;
                else if (k == QLatin1String("end")) t.isEnd = v;
                else if (k == QLatin1String("updown")) t.upDownFlag = v;
                else if (k == QLatin1String("bill")) t.billName = v;
                else fail(origin, lineNo, QStringLiteral("unknown attribute ") + k);
            }
            if (t.id.isEmpty() || t.id.size() > 5)
                fail(origin, lineNo, QStringLiteral("id must have 1 to 5 characters"));
            if (!isFlag(t.isUse) || !isFlag(t.isExecute) || !isFlag(t.isEnd))
                fail(origin, lineNo, QStringLiteral("use/exec/end must be T or F"));
            if (t.upDownFlag.size() > 5)
                fail(origin, lineNo, QStringLiteral("updown has at most 5 characters"));
            if (seenTables.contains(t.tableName.toUpper()))
                fail(origin, lineNo, QStringLiteral("table %1 defined twice").arg(t.tableName));
            if (seenIds.contains(t.id))
                fail(origin, lineNo, QStringLiteral("id %1 used twice").arg(t.id));
            seenTables.insert(t.tableName.toUpper());
            seenIds.insert(t.id);
            m_tables.push_back(std::move(t));
            // Set again after every push_back, since the vector may have moved its elements and
            // left the old pointer dangling.
            current = &m_tables.back();
            continue;
        }

        // A column or index line must start with white space. The first character exists, as blank
        // lines were skipped above.
        if (!current || !line.at(0).isSpace())
            fail(origin, lineNo, QStringLiteral("column line outside a table: ") + trimmed);

        if (trimmed.startsWith(QLatin1Char('@'))) {
            const auto m = indexRe.match(trimmed);
            if (!m.hasMatch())
                fail(origin, lineNo, QStringLiteral("bad index line"));
            IndexDef ix;
            ix.unique = m.captured(1) == QLatin1String("unique");
            ix.name = m.captured(2);
            for (const QString &c : m.captured(3).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                // Only columns read so far are known, so an index line has to stand below the
                // columns it uses.
                if (!current->column(c.trimmed()))
                    fail(origin, lineNo, QStringLiteral("index on unknown column ") + c.trimmed());
                ix.columns << c.trimmed();
            }
            if (ix.columns.isEmpty())
                fail(origin, lineNo, QStringLiteral("index without columns"));
            current->indexes.push_back(ix);
            continue;
        }

        QString body = trimmed;
        ColumnDef col;
        // The detail is cut off at the first bar before the words are split, so its text cannot be
        // taken for part of the type or default.
        const int bar = body.indexOf(QLatin1Char('|'));
        if (bar >= 0) {
            col.detail = body.mid(bar + 1).trimmed();
            body = body.left(bar).trimmed();
        }
        const QStringList words = body.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() < 2)
            fail(origin, lineNo, QStringLiteral("column needs a name and a type"));
        if (!nameRe.match(words.at(0)).hasMatch())
            fail(origin, lineNo, QStringLiteral("bad column name ") + words.at(0));
        col.mc = words.at(0);
        if (current->column(col.mc))
            fail(origin, lineNo, QStringLiteral("column %1 twice in %2").arg(col.mc, current->tableName));
        const auto tm = typeRe.match(words.at(1));
        if (!tm.hasMatch())
            fail(origin, lineNo, QStringLiteral("bad type ") + words.at(1));
        // Lower case lets later code compare with plain literals, as in the test for "identity".
        col.lx = tm.captured(1).toLower();
        col.kd = tm.captured(2).toInt();
        col.xsw = tm.captured(3).toInt();
        if (col.lx == QLatin1String("varchar") && col.kd <= 0)
            fail(origin, lineNo, QStringLiteral("varchar needs a width"));
        // "numeric(12)" is refused but "numeric(12,0)" passes: the scale must be written out even
        // when it is zero.
        if (col.lx == QLatin1String("numeric") && (col.kd <= 0 || tm.captured(3).isEmpty()))
            fail(origin, lineNo, QStringLiteral("numeric needs precision and scale"));
        int w = 2;
        // "key" counts only directly after the type; further on it would be part of the default.
        if (w < words.size() && words.at(w) == QLatin1String("key")) {
            col.allowNull = false;
            ++w;
        }
        // All remaining words form the default, joined by single blanks. "QTY numeric(12,2) key 0"
        // gives a column that takes no null, with default "0".
        col.mr = words.mid(w).join(QLatin1Char(' '));
        // Numbered from 1 in the order of the lines, so moving a line renumbers the columns after
        // it.
        col.xh = int(current->columns.size()) + 1;
        current->columns.push_back(col);
    }
}

void Dictionary::loadFolder(const QString &folder)
{
    QDir dir(folder);
    // Sorted by name, so the files are read in a fixed order and a duplicate is reported at the
    // same place every time.
    const QStringList files = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QString &f : files) {
        QFile file(dir.filePath(f));
        if (!file.open(QIODevice::ReadOnly))
            throw DictionaryError(QStringLiteral("cannot read %1").arg(file.fileName()).toStdString());
        parse(QString::fromUtf8(file.readAll()), file.fileName());
    }
    // Ids compare as text, so "10" comes before "9"; ids of equal length sort as expected.
    std::stable_sort(m_tables.begin(), m_tables.end(),
                     [](const TableDef &a, const TableDef &b) { return a.id < b.id; });
}

const Dictionary &Dictionary::accountSet()
{
    // Built once, on the first call, and safely so when threads call together. If loading throws,
    // nothing is kept and the next call tries again.
    static const Dictionary d = [] {
        initDictionaryResources();
        Dictionary x;
        x.loadFolder(QStringLiteral(":/ravelo/dictionary"));
        return x;
    }();
    return d;
}

const Dictionary &Dictionary::systemDatabase()
{
    // Built separately from its own folder, so table names and ids may repeat those of the account
    // set.
    static const Dictionary d = [] {
        initDictionaryResources();
        Dictionary x;
        x.loadFolder(QStringLiteral(":/ravelo/zt"));
        return x;
    }();
    return d;
}

} // namespace zt

/*
 * Keeps a settings file as the ordered list of its lines, so comments, blank lines and spelling
 * outlive a rewrite. Reads first load the file again if it changed on disk, and fall back to the
 * caller's default. Writes take a lock, load the file afresh, change the lines in memory, replace
 * the file and drop the copy; what cannot be written throws std::runtime_error. Section 0 has no
 * name and holds the lines above the first header, so searches by name start at index 1.
 */
#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <cmath>
#include <stdexcept>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace ini {

namespace {

// Only ASCII blanks: an ideographic space at the edge of a Chinese value is
// part of the value.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r';
}

QString trimBlanks(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

bool sameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString &s)
{
    return s.contains(u'\n') || s.contains(u'\r');
}

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Files written by the old program were in the system code page (GBK); take
// them as such when they are not valid UTF-8, and write them back as UTF-8.
QString decodeText(QByteArray bytes)
{
    // The mark is removed before either decoder sees the bytes; save() does not write it back.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK");
    // Qt knows this code page only when built with a library that supplies it, so it may be absent
    // at run time.
    if (gbk.isValid()) {
        QString fromGbk = gbk.decode(bytes);
        if (!gbk.hasError())
            return fromGbk;
    }
    // Neither decoding fits: the UTF-8 result is used, with replacement characters where bytes
    // were invalid.
    return text;
}

// Leaves `out` untouched on failure. " +12 " gives 12; "2147483648" passes the digit check but
// does not fit an int and fails in toInt().
bool parseInt(const QString &text, int &out)
{
    // Decimal only, with an optional sign; "1,000", "0x10" and "12abc" are
    // no integers.
    const QString t = trimBlanks(text);
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    // True for an empty text and for a sign alone.
    if (i == t.size())
        return false;
    for (qsizetype j = i; j < t.size(); ++j) {
        if (t[j] < u'0' || t[j] > u'9')
            return false;
    }
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    if (ok)
        out = v;
    return ok;
}

} // namespace

// Does not touch the disk; loading is left to the first call that needs the contents.
IniFile::IniFile(QString fileName)
    : m_fileName(std::move(fileName))
{
}

// Const because the reading methods call it: only the cached copy changes. Pointers to sections or
// entries obtained before a call may be dead after it.
void IniFile::reloadIfChanged() const
{
    const QFileInfo info(m_fileName);
    const bool exists = info.exists();
    // Stays 0 for a missing file and on systems without inodes, where time and size alone decide.
    quint64 inode = 0;
#ifdef Q_OS_UNIX
    // Every writer replaces the file, so a new inode tells a change apart
    // even when the time and size come out the same.
    struct stat st;
    if (exists && ::stat(QFile::encodeName(m_fileName).constData(), &st) == 0)
        inode = quint64(st.st_ino);
#endif
    if (m_loaded && exists == m_exists
        && (!exists
            || (info.lastModified() == m_loadedStamp && info.size() == m_loadedSize
                && inode == m_loadedInode)))
        return;

    m_sections.clear();
    // The nameless head section: with it in place m_sections.back() is valid from the first line
    // on.
    m_sections.push_back(Section{});
    m_eol = QStringLiteral("\n");
    m_readFailed = false;
    m_exists = exists;
    m_loadedStamp = exists ? info.lastModified() : QDateTime();
    m_loadedSize = exists ? info.size() : -1;
    m_loadedInode = inode;
    m_loaded = true;
    if (!exists)
        return;

    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // Reads then yield defaults; a write must not overwrite what it
        // could not read.
        m_readFailed = true;
        // Undoes the mark set above, so the next call tries the file again.
        m_loaded = false;
        return;
    }
    const QString text = decodeText(file.readAll());

    QStringView rest(text);
    bool first = true;
    while (!rest.isEmpty()) {
        qsizetype nl = rest.indexOf(u'\n');
        QStringView line = nl < 0 ? rest : rest.left(nl);
        // A line break at the very end leaves nothing to read, so "a\n" gives one line and not a
        // second, empty one.
        rest = nl < 0 ? QStringView() : rest.mid(nl + 1);
        const bool crlf = line.endsWith(u'\r');
        if (crlf)
            line.chop(1);
        // The first line that has a break sets the line end for the whole file on the next save; a
        // file without one keeps "\n".
        if (first && nl >= 0) {
            m_eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
            first = false;
        }

        const QString trimmed = trimBlanks(line);
        if (trimmed.startsWith(u'[')) {
            // Taking the last bracket lets a name contain one: "[a]b]" is the section "a]b". A
            // line with no closing bracket goes on as an ordinary line.
            const qsizetype close = trimmed.lastIndexOf(u']');
            if (close > 0) {
                Section s;
                s.name = trimBlanks(QStringView(trimmed).mid(1, close - 1));
                s.line = line.toString();
                m_sections.push_back(std::move(s));
                continue;
            }
        }
        // Every other line becomes an entry, with its original text in `line`. The key stays empty
        // for comments, blank lines and lines without a name before "=", and searches skip such
        // entries. The first "=" divides: " a = b=c" gives "a" and "b=c".
        Entry e;
        e.line = line.toString();
        const qsizetype eq = trimmed.indexOf(u'=');
        if (!trimmed.startsWith(u';') && eq > 0) {
            e.key = trimBlanks(QStringView(trimmed).left(eq));
            e.value = trimBlanks(QStringView(trimmed).mid(eq + 1));
        }
        m_sections.back().entries.push_back(std::move(e));
    }
}

void IniFile::save()
{
    QString text;
    for (const Section &s : m_sections) {
        // The head section has no header line to write.
        if (&s != &m_sections.front())
            text += s.line + m_eol;
        for (const Entry &e : s.entries)
            text += e.line + m_eol;
    }

    // QSaveFile writes a temporary file and moves it over the old one on commit, so a failure on
    // the way leaves the old settings whole. The replacement also brings the new inode that
    // reloadIfChanged() compares.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot write settings file %1: %2").arg(m_fileName, file.errorString()));
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("Cannot write settings file %1: %2").arg(m_fileName, file.errorString()));
}

// Opens each change to the file. The caller must keep the returned lock until its save is done,
// since destroying it lets other writers in. Waits up to ten seconds and throws if the lock stays
// taken.
std::unique_ptr<QLockFile> IniFile::beginWrite()
{
    auto lock = std::make_unique<QLockFile>(m_fileName + QStringLiteral(".lock"));
    // A holder that died is recognised by its process id.
    if (!lock->tryLock(10000))
        fail(QStringLiteral("Cannot lock settings file %1 for writing").arg(m_fileName));
    // Under the lock the file is read again whatever its time stamp says: a
    // write of the other program within the same instant must not be missed.
    m_loaded = false;
    reloadIfChanged();
    if (m_readFailed)
        fail(QStringLiteral("Cannot read settings file %1; it is left unchanged").arg(m_fileName));
    return lock;
}

void IniFile::saveAndForget()
{
    // The next read loads the file again, so a write another program made
    // just after ours is not hidden behind our own copy.
    m_loaded = false;
    // If this throws, the copy is already marked as not loaded, so the next read does not serve a
    // change that never reached the disk.
    save();
}

// The first section of that name wins when a file has several. The pointer holds only until the
// sections are reloaded or changed.
const IniFile::Section *IniFile::findSection(const QString &name) const
{
    const QString n = trimBlanks(name);
    for (std::size_t i = 1; i < m_sections.size(); ++i) {
        if (sameName(m_sections[i].name, n))
            return &m_sections[i];
    }
    return nullptr;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

// Finds the section or appends it, in memory only. The reference is into a vector, so it must not
// be kept across another added section.
IniFile::Section &IniFile::sectionForWrite(const QString &name)
{
    const QString n = trimBlanks(name);
    // A line break would split the header in two when the file is read again.
    if (n.isEmpty() || hasLineBreak(n))
        fail(QStringLiteral("Invalid section name \"%1\" for %2").arg(name, m_fileName));
    if (Section *s = findSection(n))
        return *s;

    // Keep a blank line between the last section and the new one.
    Section &last = m_sections.back();
    // The last line in memory: the final entry, else the header of a section with no entries, else
    // none. In the last case the file is empty and the new header goes first without a blank line.
    const QString *lastLine = !last.entries.empty() ? &last.entries.back().line
                              : m_sections.size() > 1 ? &last.line
                                                      : nullptr;
    if (lastLine && !trimBlanks(*lastLine).isEmpty())
        last.entries.push_back(Entry{});
    Section s;
    s.name = n;
    s.line = QLatin1Char('[') + n + QLatin1Char(']');
    m_sections.push_back(std::move(s));
    return m_sections.back();
}

// The default is for a missing section or key; a key with nothing after its "=" returns an empty
// text.
QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    reloadIfChanged();
    const Section *s = findSection(section);
    if (!s)
        return def;
    const QString k = trimBlanks(key);
    for (const Entry &e : s->entries) {
        // Without the first test an empty `key` would match comments and blank lines.
        if (!e.key.isEmpty() && sameName(e.key, k))
            return e.value;
    }
    return def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    int v = def;
    return parseInt(readString(section, key), v) ? v : def;
}

// Any integer other than 0 is true. Words such as "true" are no integer and give the default.
bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString &section, const QString &key, double def) const
{
    // The C locale reads "." as the decimal point on every system, and rejecting group separators
    // keeps "1,000" from becoming 1000. Infinity and NaN give the default.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(readString(section, key), &ok);
    return ok && std::isfinite(v) ? v : def;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString k = trimBlanks(key);
    // Such a key could not be read back: "=" would end it early, "[" could make the line a header
    // and ";" makes it a comment. The check comes before the lock, so a bad name leaves the file
    // alone.
    if (k.isEmpty() || hasLineBreak(k) || k.contains(u'=') || k.startsWith(u'[') || k.startsWith(u';'))
        fail(QStringLiteral("Invalid key name \"%1\" for %2").arg(key, m_fileName));
    if (hasLineBreak(value))
        fail(QStringLiteral("Value of %1 in %2 has a line break").arg(k, m_fileName));

    // Held to the end of the function, so that loading, changing and saving are one step for other
    // writers.
    const auto lock = beginWrite();
    Section &s = sectionForWrite(section);
    auto lastKey = s.entries.end();
    for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
        if (it->key.isEmpty())
            continue;
        // Changes the first match, which is the one readString() returns. The key keeps its
        // spelling in the file, but blanks around "=" go: "Port = 80" set to 90 becomes "Port=90".
        if (sameName(it->key, k)) {
            it->value = trimBlanks(value);
            it->line = it->key + QLatin1Char('=') + value;
            saveAndForget();
            return;
        }
        lastKey = it;
    }

    // New keys go after the section's last key, before the blank lines and
    // comments that lead to the next section; a section without keys takes
    // it after its last non-blank line.
    auto at = s.entries.begin();
    if (lastKey != s.entries.end()) {
        at = lastKey + 1;
    } else {
        // With nothing but blank lines `at` stays at the start, and the key goes right below the
        // header.
        for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
            if (!trimBlanks(it->line).isEmpty())
                at = it + 1;
        }
    }
    // The line keeps the value as given, while the stored value is trimmed as a reload would trim
    // it.
    s.entries.insert(at, Entry{k, trimBlanks(value), k + QLatin1Char('=') + value});
    saveAndForget();
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeFloat(const QString &section, const QString &key, double value)
{
    // readFloat() turns such values into its default, so they are refused here instead of being
    // lost later.
    if (!std::isfinite(value))
        fail(QStringLiteral("Value of %1 in %2 is not a finite number").arg(key, m_fileName));
    // The fewest digits that read back as the same double: 0.1 is written as "0.1".
    writeString(section, key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

// As the old program's settings object: a section exists once it has a key.
bool IniFile::sectionExists(const QString &section) const
{
    return !readSection(section).isEmpty();
}

// True also for a key whose value is empty, which readString() alone cannot tell from a missing
// one when its default is empty.
bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return readSection(section).contains(trimBlanks(key), Qt::CaseInsensitive);
}

// Names that differ only in case are listed once, in their first spelling. Sections without keys
// are included, though sectionExists() denies them.
QStringList IniFile::readSections() const
{
    reloadIfChanged();
    QStringList names;
    for (std::size_t i = 1; i < m_sections.size(); ++i) {
        if (!names.contains(m_sections[i].name, Qt::CaseInsensitive))
            names << m_sections[i].name;
    }
    return names;
}

// Keys of the first section of that name, each once in its first spelling; an unknown section
// gives an empty list.
QStringList IniFile::readSection(const QString &section) const
{
    reloadIfChanged();
    QStringList keys;
    if (const Section *s = findSection(section)) {
        for (const Entry &e : s->entries) {
            if (!e.key.isEmpty() && !keys.contains(e.key, Qt::CaseInsensitive))
                keys << e.key;
        }
    }
    return keys;
}

// Removes every section of the name, together with its comments, so a second one does not come to
// light after the first is gone.
void IniFile::eraseSection(const QString &section)
{
    const auto lock = beginWrite();
    const QString n = trimBlanks(section);
    bool changed = false;
    // Runs backwards so that erasing does not shift the sections still to be visited, and stops
    // before the head section.
    for (std::size_t i = m_sections.size(); i-- > 1;) {
        if (sameName(m_sections[i].name, n)) {
            m_sections.erase(m_sections.begin() + std::ptrdiff_t(i));
            changed = true;
        }
    }
    // With nothing removed the file is not rewritten and keeps its time stamp.
    if (changed)
        saveAndForget();
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    const auto lock = beginWrite();
    Section *s = findSection(section);
    if (!s)
        return;
    const QString k = trimBlanks(key);
    const auto before = s->entries.size();
    // Removes each entry with this key in the section: if only the first went, a later duplicate
    // would become the value. Entries without a key, such as comments, stay.
    std::erase_if(s->entries, [&](const Entry &e) { return !e.key.isEmpty() && sameName(e.key, k); });
    if (s->entries.size() != before)
        saveAndForget();
}

} // namespace ini

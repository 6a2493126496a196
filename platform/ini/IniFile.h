// Settings file with Windows INI semantics: sections and keys are matched
// without regard to case, a missing file or key yields the caller's default,
// booleans are written "1"/"0" and read as any non-zero integer, and every
// write goes to the file at once (creating it), so two programs sharing one
// program folder see each other's changes. A write reads, changes and saves
// the file under a lock file beside it ("<name>.lock"), so two programs
// writing at once lose none of each other's keys. Text is UTF-8.
#pragma once

#include <QString>
#include <QStringList>
#include <QDateTime>
#include <memory>
#include <vector>

class QLockFile;

namespace ini {

class IniFile {
public:
    explicit IniFile(QString fileName);

    const QString &fileName() const { return m_fileName; }

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def = 0) const;
    bool readBool(const QString &section, const QString &key, bool def = false) const;
    double readFloat(const QString &section, const QString &key, double def = 0.0) const;

    // Each write rewrites the file; a failed write throws std::runtime_error.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    void writeFloat(const QString &section, const QString &key, double value);

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList readSections() const;
    QStringList readSection(const QString &section) const; // key names in file order
    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &key);

private:
    // An entry with an empty key is a line kept as it stands (blank, comment
    // or anything else); `line` is the text written back, so lines nobody
    // changed keep their spelling and spacing.
    struct Entry { QString key; QString value; QString line; };
    // m_sections[0] is the text before the first section header; no name
    // reaches it.
    struct Section { QString name; std::vector<Entry> entries; QString line; };

    void reloadIfChanged() const;
    void save();
    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);
    Section &sectionForWrite(const QString &name);
    // Takes the lock that writers of the file share across programs and
    // reads the file afresh; the write happens while the lock is held.
    [[nodiscard]] std::unique_ptr<QLockFile> beginWrite();
    void saveAndForget();

    QString m_fileName;
    mutable std::vector<Section> m_sections;
    mutable QDateTime m_loadedStamp;
    mutable qint64 m_loadedSize = -1;
    mutable quint64 m_loadedInode = 0;
    mutable bool m_loaded = false;
    mutable bool m_exists = false;
    mutable bool m_readFailed = false;
    mutable QString m_eol = QStringLiteral("\n");
};

} // namespace ini

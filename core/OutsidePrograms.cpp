// Starting outside programs, the fingerprint program's file exchange,
// program resources written to files, and zip archives unpacked.
#include "BusinessLookups.h"

#include "platform/ini/IniFile.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTextStream>

#include <sys/stat.h>
#include <zip.h>

namespace BLL_2 {

// Blocks the caller until the program ends, with no time limit. The return value is 0 both for a
// clean exit and for a program that could not be started, so a caller that must tell them apart
// passes ran, which stays false for a failed start or a crash.
int RunAndWait(const QString &program, const QStringList &arguments, bool *ran)
{
    QProcess p;
    // The child writes straight to this process's own output streams, so nothing gathers in
    // QProcess buffers during the unlimited wait.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, arguments);
    const bool started = p.waitForStarted(-1);
    if (started)
        p.waitForFinished(-1);
    const bool normal = started && p.exitStatus() == QProcess::NormalExit;
    if (ran)
        *ran = normal;
    return started ? p.exitCode() : 0;
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed open or write
// leaves a file already at filePath as it was.
bool ExtractResource(const QString &type, const QString &name, const QString &filePath)
{
    QFile in(QStringLiteral(":/ravelo/%1/%2").arg(type, name));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(filePath);
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0)
        return false;
    return out.commit();
}

namespace {

// An entry name that stays inside the folder.
bool safeEntry(const QString &name)
{
    // Refuses the empty name, a leading slash of either kind and a drive prefix such as "C:x",
    // which would not be resolved below the target folder.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))
        || (name.size() > 1 && name.at(1) == QLatin1Char(':')))
        return false;
    // Backslashes count as separators too, so "a\..\b" splits into "a", "..", "b" and is refused.
    // Parts are compared whole, so a plain name like "a..b" still passes.
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

// Owns the open archive, so each early return of UnzipFile closes it. zip_discard closes without
// writing anything back, which suits a read-only opening.
struct Archive {
    zip_t *z = nullptr;
    ~Archive()
    {
        if (z)
            zip_discard(z);
    }
};

} // namespace

// Works in two passes over the entries, names first and contents second. A failure in the second
// pass returns false but leaves the entries unpacked so far on disk; files already there are
// overwritten.
bool UnzipFile(const QString &zipFile, const QString &folder)
{
    if (!QFileInfo::exists(zipFile))
        return false;
    int error = 0;
    Archive a;
    a.z = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &error);
    if (!a.z)
        return false;
    const zip_int64_t count = zip_get_num_entries(a.z, 0);
    // Every name is checked before anything is written.
    for (zip_int64_t i = 0; i < count; ++i) {
        // Both passes ask for the name with the same flag, so the name that was checked is the
        // name that gets written.
        const char *n = zip_get_name(a.z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!n || !safeEntry(QString::fromUtf8(n)))
            return false;
    }
    const QDir root(folder);
    if (!root.mkpath(QStringLiteral(".")))
        return false;
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(a.z, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
                                 .replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString target = root.filePath(name);
        // A trailing slash marks a folder entry, which has no content to copy.
        if (name.endsWith(QLatin1Char('/'))) {
            if (!root.mkpath(name))
                return false;
            continue;
        }
        // An archive need not list a folder before the files in it, so the parent is made for each
        // file.
        if (!QFileInfo(target).dir().mkpath(QStringLiteral(".")))
            return false;
        zip_file_t *f = zip_fopen_index(a.z, zip_uint64_t(i), 0);
        if (!f)
            return false;
        QFile out(target);
        bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        char buffer[65536];
        zip_int64_t got = 0;
        // zip_fread gives the bytes read, 0 at the end and a negative value on error. A short
        // write ends the loop through ok.
        while (ok && (got = zip_fread(f, buffer, sizeof buffer)) > 0)
            ok = out.write(buffer, got) == got;
        zip_fclose(f);
        // Only got == 0 means the entry was read to its end; a negative value here is a read
        // error.
        ok = ok && got == 0;
        out.close();
        if (!ok)
            return false;
        zip_uint8_t os = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(a.z, zip_uint64_t(i), 0, &os, &attributes) == 0 && os == ZIP_OPSYS_UNIX) {
            // Unix archives keep the file mode in the upper 16 bits. The mask keeps just the
            // permission bits, so 0100755 becomes 0755; a mode of 0 leaves the permissions the
            // file was created with.
            const mode_t mode = (attributes >> 16) & 0777;
            if (mode != 0)
                ::chmod(QFile::encodeName(target).constData(), mode);
        }
    }
    return true;
}

// ------------------------------------------------------------- fingerprint

FingerprintFiles fingerprintFiles(const ini::IniFile &defaultIni, const QString &programFolder)
{
    const QString setting = defaultIni.readString(QStringLiteral("Public"), QStringLiteral("FingerprintProgram"),
                                                  QStringLiteral("Fingerprint/Fingerprint"));
    // A relative setting is resolved below the program folder, while an absolute one is taken as
    // it stands.
    const QString program = QDir(programFolder).absoluteFilePath(setting);
    return {program, QFileInfo(program).dir().filePath(QStringLiteral("Fingerprint.dat"))};
}

// The static is made on the first call and the same object is handed out by reference afterwards.
core::EntryPoint<QString(QWidget *owner, const QString &mode)> &fingerprintCaptureWindow()
{
    static core::EntryPoint<QString(QWidget *, const QString &)> e;
    return e;
}

core::EntryPoint<core::Outcome(QWidget *owner, const QString &fingerprintTemplate)> &fingerprintVerifyWindow()
{
    static core::EntryPoint<core::Outcome(QWidget *, const QString &)> e;
    return e;
}

namespace {

// An unreadable file and an empty one both give the empty text, which the length checks of the
// callers turn into "no answer".
QString firstLine(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    return in.readLine();
}

// Runs the program with its argument; false (after the message) when it is
// missing, and false when it did not end normally with exit code 0.
bool runFingerprintProgram(const FingerprintFiles &files, const QString &argument, QWidget *window)
{
    if (!QFileInfo(files.program).isFile()) {
        ui::showWarning(window, QStringLiteral("[Fingerprint.exe]文件不存在！"));
        return false;
    }
    // The exit code alone would read 0 for a program that did not start, so ran is tested with it.
    bool ran = false;
    const int code = RunAndWait(files.program, {argument}, &ran);
    return ran && code == 0;
}

} // namespace

// The device setting picks the built-in window or the outside program, called with "1" to capture;
// any other setting leaves the result empty. An answer of ten characters or fewer also comes back
// empty.
QString CaptureFingerprint(const ini::IniFile &defaultIni, const QString &programFolder, QWidget *window)
{
    const QString device = defaultIni.readString(QStringLiteral("Public"), QStringLiteral("Fingerprint"));
    QString result;
    if (device == QStringLiteral("设备(1)")) {
        result = fingerprintCaptureWindow()(window, QStringLiteral("1"));
    } else if (device == QStringLiteral("设备(2)")) {
        const FingerprintFiles files = fingerprintFiles(defaultIni, programFolder);
        // A stale answer of an earlier run must not pass for this one.
        QFile::remove(files.exchange);
        if (!runFingerprintProgram(files, QStringLiteral("1"), window))
            return {};
        result = firstLine(files.exchange);
    }
    return result.size() > 10 ? result : QString();
}

bool VerifyFingerprint(const QString &fingerprintTemplate, const ini::IniFile &defaultIni,
                       const QString &programFolder, QWidget *window)
{
    // CaptureFingerprint returns at least 11 characters or nothing, so whatever it captured passes
    // this check.
    if (fingerprintTemplate.size() <= 9) {
        ui::showWarning(window, QStringLiteral("请先在[基础资料-员工资料]中注册指纹信息！"));
        return false;
    }
    if (defaultIni.readString(QStringLiteral("Public"), QStringLiteral("Fingerprint")) == QStringLiteral("设备(1)"))
        return fingerprintVerifyWindow()(window, fingerprintTemplate) == core::Outcome::Ok;
    const FingerprintFiles files = fingerprintFiles(defaultIni, programFolder);
    {
        // The template goes out through the exchange file. The folder is made before open, because
        // QSaveFile creates its temporary file there, and the commit must be done before the
        // program starts.
        QSaveFile out(files.exchange);
        QDir().mkpath(QFileInfo(files.exchange).path());
        if (!out.open(QIODevice::WriteOnly) || out.write(fingerprintTemplate.toUtf8()) < 0 || !out.commit())
            return false;
    }
    if (!runFingerprintProgram(files, QStringLiteral("2"), window))
        return false;
    const QString answer = firstLine(files.exchange);
    // The verdict is the fourth character: "abc1" is a match, "abc0" is not, and a shorter line
    // counts as no match.
    return answer.size() >= 4 && answer.at(3) == QLatin1Char('1');
}

} // namespace BLL_2

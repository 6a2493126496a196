/*
 * Finds the template file that a bill or report prints with, and maintains the folders and
 * catalogue rows it comes from. GetBillPrintFile and LoadReportPrintFile both go through resolve,
 * which reads the catalogue row and then follows the operator's print mode. Mode "1" searches the
 * local design folders through resolveFormatFile; mode "2" refreshes a local copy of the bytes
 * stored in the catalogue. EditPrintFormats opens nothing until setPrintFormatEditor has
 * registered an editor. The last functions write a bill's summary text and check the company data.
 */
#include "PrintFormats.h"

#include "DMForm.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"
#include "platform/report/Template.h"
#include "platform/ui/Dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace core {

namespace {

PrintFormatEditor &editor()
{
    // The one editor callback, shared by setPrintFormatEditor and EditPrintFormats; it is empty
    // until one is set.
    static PrintFormatEditor e;
    return e;
}

QString sub(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

// Cached files keep the extension of the stored one; the other engines'
// template extensions map to ours.
QString cacheExtension(const QString &fileName)
{
    // Backslashes are turned first because QFileInfo splits at "/" alone on some platforms, where
    // a dot in a folder name could otherwise be taken for the start of the extension.
    const QString ext = QFileInfo(QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/'))).suffix();
    if (ext.isEmpty())
        return {};
    // isReportFile is given a made-up file name, since only the extension is in question here.
    if (report::isReportFile(QStringLiteral("x.") + ext))
        return report::templateExtension();
    return QLatin1Char('.') + safeFileComponent(ext);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened looks the same as an empty one, which is why refreshGlobalCopy
    // compares only when the stored bytes are not empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The local copy of a catalogue file: kept while it holds the stored bytes,
// otherwise replaced by them (or removed when the catalogue holds none).
QString refreshGlobalCopy(db::Connection &c, FormatGroup g, const QString &kind, const QString &file)
{
    // A table name cannot be bound as a parameter, so it comes from catalogueTable's fixed names;
    // the kind is bound.
    const QVariant data = c.scalar(QStringLiteral("select FileData from %1 where ShortName=?").arg(catalogueTable(g)), {kind});
    const QByteArray stored = data.isNull() ? QByteArray() : data.toByteArray();
    const bool exists = QFileInfo::exists(file);
    if (exists && !stored.isEmpty() && readFile(file) == stored)
        return file;
    if (exists)
        QFile::remove(file);
    if (stored.isEmpty())
        return {};
    // QSaveFile puts the file in place only at commit, so a write that breaks off leaves no half
    // template. Each failure gives the empty path, and resolve then reports no file.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(stored) != stored.size() || !out.commit())
        return {};
    return file;
}

PrintFormatFile resolve(TFormDM &dm, FormatGroup g, const QString &kind)
{
    PrintFormatFile result;
    db::Connection &c = dm.MainConnection;
    const QString mode = printMode(dm, g);
    const bool bills = g == FormatGroup::Bills;
    // The report query does not select Attribute, AllRows or AllCopies, so these may be read only
    // when bills is true.
    db::Rows row = c.query(bills ? QStringLiteral("select FullName,Attribute,FileName,Preview,AllRows,AllCopies,AddDate from GG_PZ where ShortName=?")
                                 : QStringLiteral("select FullName,FileName,Preview,AddDate from GG_BB where ShortName=?"),
                           {kind});
    // An unknown kind returns the defaults with an empty path.
    if (!row.next())
        return result;
    const QString fullName = row.text(QStringLiteral("FullName")).trimmed();
    const QString catalogueFile = row.text(QStringLiteral("FileName")).trimmed();
    const bool cataloguePreview = isTrueFlag(row.value(QStringLiteral("Preview")));
    if (bills) {
        result.allRows = row.value(QStringLiteral("AllRows")).toInt();
        // A null would turn into 0 copies through toInt, so it is read as 1; a stored 0 stays 0.
        result.allCopies = row.value(QStringLiteral("AllCopies")).isNull() ? 1 : row.value(QStringLiteral("AllCopies")).toInt();
    }
    const QString folder = dm.programFolder();
    QString path;
    // Any other mode, the empty text included, matches neither branch and leaves the path empty,
    // though the rows and copies read above are still returned.
    if (mode == QLatin1String("1")) {
        ini::IniFile &ini = *dm.PrintFormatIni;
        // The ini section named after the kind overrides the catalogue value by value; whatever it
        // lacks falls back to the catalogue.
        const QString name = ini.readString(kind, QStringLiteral("FileName"), catalogueFile);
        result.preview = ini.readBool(kind, QStringLiteral("Preview"), cataloguePreview);
        if (bills && readsLinesAtPrint(kind)) {
            result.allRows = ini.readInteger(kind, QStringLiteral("AllRows"), result.allRows);
            result.allCopies = ini.readInteger(kind, QStringLiteral("AllCopies"), result.allCopies);
        }
        if (!name.isEmpty())
            path = resolveFormatFile(folder, g, fullName, name);
    } else if (mode == QLatin1String("2")) {
        result.preview = cataloguePreview;
        const QString global = globalFolder(folder, g);
        QDir().mkpath(global);
        // The bill's Attribute is part of the cached name, so bills with the same full name but
        // different attributes get separate files. A report's copy always takes our own extension.
        const QString cached = bills
            ? safeFileComponent(fullName + QStringLiteral("打印格式") + row.text(QStringLiteral("Attribute")).trimmed()) + cacheExtension(catalogueFile)
            : safeFileComponent(fullName + QStringLiteral("打印格式")) + report::templateExtension();
        path = refreshGlobalCopy(c, g, kind, sub(global, cached));
    }
    // The searches above may return a path where nothing exists, so only a real file is handed on;
    // callers can take an empty path as "no format".
    if (!path.isEmpty() && QFileInfo(path).isFile())
        result.path = path;
    return result;
}

} // namespace

FormatGroup formatGroup(const QString &code)
{
    // Only "BB", in any case, means reports; every other code, even an empty one, falls to bills.
    return code.compare(QLatin1String("BB"), Qt::CaseInsensitive) == 0 ? FormatGroup::Reports : FormatGroup::Bills;
}

QString formatGroupCode(FormatGroup g)
{
    return g == FormatGroup::Reports ? QStringLiteral("BB") : QStringLiteral("DJ");
}

QString catalogueTable(FormatGroup g)
{
    return g == FormatGroup::Reports ? QStringLiteral("GG_BB") : QStringLiteral("GG_PZ");
}

QString printFormatRoot(const QString &programFolder, FormatGroup g)
{
    return sub(programFolder, QStringLiteral("PrintFormat") + formatGroupCode(g));
}

QString designFolder(const QString &programFolder, FormatGroup g, const QString &fullName)
{
    return sub(sub(printFormatRoot(programFolder, g), QStringLiteral("自定义打印格式")), safeFileComponent(fullName));
}

QString legacyFolder(const QString &programFolder, FormatGroup g, const QString &fullName)
{
    return sub(printFormatRoot(programFolder, g), safeFileComponent(fullName));
}

QString globalFolder(const QString &programFolder, FormatGroup g)
{
    return sub(printFormatRoot(programFolder, g), QStringLiteral("全局打印格式"));
}

QString safeFileComponent(const QString &text)
{
    // "A/B:C" becomes "A_B_C". "../x" first becomes ".._x" and then, without its leading dots,
    // "_x". The result is never empty, so joining it to a folder cannot yield the folder itself.
    QString out;
    for (QChar ch : text) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char(':') || ch.unicode() < 0x20)
            out += QLatin1Char('_');
        else
            out += ch;
    }
    out = out.trimmed();
    // No name of its own may climb out of the folder or hide.
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString defaultFormatName(const QString &fullName)
{
    return safeFileComponent(fullName) + report::templateExtension();
}

namespace {
// A format name with Windows separators read as ours; a relative one
// reduced to its bare file name.
struct FormatName {
    explicit FormatName(const QString &name) : path(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')))
    {
        // For "sub\a.rpt" path is "sub/a.rpt", absolute is false and bare is "a.rpt". An empty
        // name gives the bare name "_", not an empty one.
        absolute = QDir::isAbsolutePath(path);
        bare = safeFileComponent(QFileInfo(path).fileName());
    }
    QString path;
    bool absolute = false;
    QString bare;
};
} // namespace

namespace {
// The ":/" prefix is Qt's resource system: these files lie inside the program and can be read but
// not written.
const QString kShipped = QStringLiteral(":/ravelo/PrintFormatDJ/");

// A format the program carries under the bare name (the counter's receipt).
QString shippedByName(const QString &bare)
{
    // Without the test for an empty name, the folder itself would exist and be returned as a
    // format.
    return !bare.isEmpty() && QFileInfo::exists(kShipped + bare) ? kShipped + bare : QString();
}

// A kind with a layout of its own (the labels, the counter's receipt) ships
// it; the rest share the bill.
QString shippedFormatFile(const QString &fullName = {}, const QString &bare = {})
{
    // The search goes from the closest match to the most general: a file of the given bare name,
    // then one named after the document kind, then the common bill layout.
    if (const QString named = shippedByName(bare); !named.isEmpty())
        return named;
    const QString own = kShipped + fullName + QStringLiteral(".rpt");
    if (!fullName.isEmpty() && QFileInfo::exists(own))
        return own;
    return kShipped + QStringLiteral("单据.rpt");
}
} // namespace

QString shippedReceiptFormat()
{
    return kShipped + QStringLiteral("销售出库单－前台.qvf");
}

bool isShippedFormatName(FormatGroup g, const QString &fullName, const QString &name)
{
    const FormatName n(name);
    // Reports and absolute paths never count as shipped. A bill's name does when it is the default
    // name of its kind or when the program carries a file of that name.
    return g == FormatGroup::Bills && !n.absolute && (n.bare == defaultFormatName(fullName) || !shippedByName(n.bare).isEmpty());
}

void fillShippedFormats(db::Connection &c)
{
    // The rows are collected first, and the inner scope ends the query before the updates on the
    // same table begin.
    std::vector<std::pair<QVariant, QByteArray>> rows;
    {
        // Only rows without stored data are taken, so a layout already in the catalogue is not
        // overwritten and a repeated run passes over the rows filled before.
        db::Rows r = c.query(QStringLiteral("select ID,FullName,FileName from GG_PZ where FileData is null"));
        while (r.next()) {
            const QString fullName = r.text(QStringLiteral("FullName")).trimmed();
            if (!isShippedFormatName(FormatGroup::Bills, fullName, r.text(QStringLiteral("FileName")).trimmed()))
                continue;
            const QByteArray shipped =
                readFile(shippedFormatFile(fullName, FormatName(r.text(QStringLiteral("FileName")).trimmed()).bare));
            // When no shipped bytes can be read the row keeps its null and can be filled by a
            // later run.
            if (!shipped.isEmpty())
                rows.emplace_back(r.value(QStringLiteral("ID")), shipped);
        }
    }
    const QDateTime now = QDateTime::currentDateTime();
    db::runInTransaction(c, [&] {
        for (const auto &[id, shipped] : rows)
            c.exec(QStringLiteral("update GG_PZ set FileData=?,AddDate=? where ID=?"), {shipped, now, id});
    });
}

QString designFile(const QString &programFolder, FormatGroup g, const QString &fullName, const QString &name)
{
    const FormatName n(name);
    // An absolute path is returned as it stands, whether or not the file exists.
    if (n.absolute)
        return n.path;
    const QString &bare = n.bare;
    const QString design = sub(designFolder(programFolder, g, fullName), bare);
    // The shipped default of a document kind, put where the designer finds it.
    const QString shipped = shippedFormatFile(fullName, bare);
    // The shipped layout is copied only while no design exists, so a design the user has changed
    // stays.
    if (isShippedFormatName(g, fullName, name) && !QFileInfo::exists(design) && QFileInfo::exists(shipped)) {
        QDir().mkpath(QFileInfo(design).path());
        // A file copied out of the resources is read-only, so the owner is given write permission;
        // otherwise the designer could not save it.
        if (QFile::copy(shipped, design))
            QFile::setPermissions(design, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return design;
}

QString resolveFormatFile(const QString &programFolder, FormatGroup g, const QString &fullName, const QString &name)
{
    const FormatName n(name);
    if (n.absolute)
        return n.path;
    // A design hides a file of the same name in the older folder. Only when both are absent does
    // designFile run, which may create the design from the shipped layout.
    const QString design = sub(designFolder(programFolder, g, fullName), n.bare);
    if (QFileInfo(design).isFile())
        return design;
    const QString legacy = sub(legacyFolder(programFolder, g, fullName), n.bare);
    if (QFileInfo(legacy).isFile())
        return legacy;
    return designFile(programFolder, g, fullName, name);
}

bool hasLinesOption(const QString &kind)
{
    static const QStringList kinds{QStringLiteral("DHD"), QStringLiteral("RKD"), QStringLiteral("THD"), QStringLiteral("DBD"),
                                   QStringLiteral("XTD"), QStringLiteral("XTD_POS"), QStringLiteral("XSD"), QStringLiteral("XSD_POS")};
    return kinds.contains(kind);
}

bool hasCopiesOption(const QString &kind)
{
    return kind == QLatin1String("XSD") || kind == QLatin1String("XSD_POS");
}

bool readsLinesAtPrint(const QString &kind)
{
    // resolve uses this to decide whether the ini values for rows and copies count. SHD and YSD
    // are therefore read from there although hasLinesOption is false for them.
    return hasLinesOption(kind) || kind == QLatin1String("SHD") || kind == QLatin1String("YSD");
}

QString printMode(TFormDM &dm, FormatGroup g)
{
    // An administrator gets the global formats whatever the staff row says; that row is not even
    // queried.
    if (dm.Login.isAdmin())
        return QStringLiteral("2");
    const QString column = g == FormatGroup::Reports ? QStringLiteral("PrintFormatBB") : QStringLiteral("PrintFormatDJ");
    return dm.MainConnection.scalar(QStringLiteral("select %1 from BM_YG where BM=?").arg(column), {dm.Login.OperatorCode})
        .toString()
        .trimmed();
}

PrintFormatFile GetBillPrintFile(TFormDM &dm, const QString &kind)
{
    return resolve(dm, FormatGroup::Bills, kind);
}

PrintFormatFile LoadReportPrintFile(TFormDM &dm, const QString &code, report::Template *into)
{
    PrintFormatFile f = resolve(dm, FormatGroup::Reports, code);
    // The caller's template is replaced only when a file was found; otherwise it keeps its old
    // content, and the empty path in the result tells the difference.
    if (!f.path.isEmpty() && into)
        *into = report::Template::load(f.path);
    return f;
}

void setPrintFormatEditor(PrintFormatEditor e)
{
    editor() = std::move(e);
}

void EditPrintFormats(TFormDM &dm, QWidget *parent, FormatGroup g, const QString &code)
{
    // printMode also gives "2" for an administrator, so the isAdmin test is what lets
    // administrators past this refusal.
    if (!dm.Login.isAdmin() && printMode(dm, g) == QLatin1String("2")) {
        ui::dialogs().message(parent, ui::Message{QStringLiteral("您在[基础资料->员工资料->")
                                                      + (g == FormatGroup::Reports ? QStringLiteral("业务报表打印格式") : QStringLiteral("单据打印格式"))
                                                      + QStringLiteral("]中设置的是使用[全局打印格式]。\n\n")
                                                      + QStringLiteral("您无权进行[打印格式设置(即自定义格式)]操作！"),
                                                  QStringLiteral("提示"), ui::Icon::Information, ui::Buttons::Ok, ui::Button::Ok});
        return;
    }
    if (editor())
        editor()(parent, g, code);
}

std::optional<QString> BillKindFullName(db::Connection &c, const QString &kind)
{
    // The kind is matched as a prefix, so "XSD" finds "XSD_POS" as well; the row with the lowest
    // ID wins.
    db::Rows r = c.query(QStringLiteral("select FullName from GG_PZ where ShortName like ? order by ID"), {kind + QLatin1Char('%')});
    if (!r.next())
        return std::nullopt;
    return r.text(QStringLiteral("FullName"));
}

void PutBillSummary(db::Dataset &header, const QString &fullName, const QString &extra)
{
    // An empty dataset has no row 0 to write to.
    if (header.rowCount() == 0)
        return;
    // Every "单" is taken out of a copy of the name: "销售出库单" with the extra text "K1" gives
    // "销售出库[K1]".
    QString zy = QString(fullName).remove(QStringLiteral("单"));
    if (!extra.isEmpty())
        zy += QLatin1Char('[') + extra + QLatin1Char(']');
    header.setValue(0, QStringLiteral("ZY"), zy);
}

void SetBillSummary(db::Connection &c, const QString &kind, db::Dataset &header, const QString &extra)
{
    // A kind without a catalogue row leaves ZY as it was.
    if (const std::optional<QString> name = BillKindFullName(c, kind))
        PutBillSummary(header, *name, extra);
}

bool LacksCompanyData(TFormDM &dm, QWidget *parent)
{
    const AccountSetOptions &o = dm.Options;
    // One empty text is enough for the warning and a result of true; false means that all three
    // are filled in.
    if (!o.CompanyFullName.isEmpty() && !o.CompanyAddress.isEmpty() && !o.CompanyPhone.isEmpty())
        return false;
    ui::showWarning(parent, QStringLiteral("请先在[系统维护->帐套选项->常规]中设置本单位的全称、简称、地址及电话！"));
    return true;
}

} // namespace core

/*
 * Turns a receipt format and two datasets into printer bytes, sends them to a port or printer, and
 * kicks the cash drawer. print resolves the target first, then has receiptBytes build the whole
 * receipt, and opens the port last, so a database error costs no paper. receiptBytes runs each
 * template line through expandLine, which asks fieldValue for every field. Text stays Unicode
 * until it is appended to the output, and characters GBK lacks are collected on the way for a
 * message after printing. The drawer kick shares the port handling but takes its port from the
 * machine settings.
 */
#include "ReceiptPrint.h"

#include "NumberEntry.h"

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Decimal.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Dialogs.h"

#include <QProcess>
#include <QRegularExpression>
#include <cmath>
#include <unordered_map>

namespace core {

namespace {

const QByteArray kLineEnd("\r\n");

// The data module's device messages: caption "提示", OK.
void notify(QWidget *parent, const QString &text)
{
    ui::dialogs().message(parent, {text, QStringLiteral("提示"), ui::Icon::Warning, ui::Buttons::Ok, ui::Button::Ok});
}

QString cannotOpen(const QString &port)
{
    return QStringLiteral("未能打开") + port + QStringLiteral("端口！");
}

QString noDriver()
{
    return QStringLiteral("没有正确安装打印机驱动程序！");
}

QString shortest(double v)
{
    char buf[40];
    return QString::fromLatin1(text::shortestText(v, buf, sizeof buf));
}

// A date-time of either kind (timestamp, or ISO text on SQLite); a date
// without a time of day reads as the date alone.
QString dateTimeText(const QVariant &v)
{
    const QDateTime dt = db::toDateTime(v);
    if (!dt.isValid())
        return v.toString();
    // Midnight stands for "no time given", so a moment at exactly 00:00:00 also prints as the date
    // alone.
    return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                    : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Null and invalid values become empty text. Floating-point values go through shortest and dates
// through dateTimeText, so text fields and lookup results read alike.
QString variantText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return shortest(v.toDouble());
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return dateTimeText(v);
    default:
        return v.toString();
    }
}

// A cell of the dataset; an absent row reads as empty, an absent column is
// the dataset's error.
QVariant cell(const db::Dataset &d, int row, const QString &column)
{
    const int col = d.columnIndex(column);
    if (col < 0)
        throw db::DbError(QStringLiteral("字段[%1]不存在").arg(column));
    if (row < 0 || row >= d.rowCount())
        return {};
    return d.value(row, col);
}

// How a plain field reads: the dataset, its column and, for numbers, the
// decimals (kQty/kPrice take the account set's).
enum class From { Header, Line };
// These are negative so that 0 and above can stand for a literal number of decimals.
constexpr int kText = -1, kQty = -2, kPrice = -3;
struct Plain {
    From from;
    const char *column;
    int decimals;
};

// Maps a field name in the format to its dataset, column and decimals. Names match exactly, case
// included. fieldValue searches this table before the other names, so an entry added here hides a
// partner lookup or special field of the same name.
const std::unordered_map<std::string, Plain> &plainFields()
{
    static const std::unordered_map<std::string, Plain> m = {
        {"id", {From::Header, "ID", kText}},       {"jbrbm", {From::Header, "JBRBM", kText}},
        {"jbrmc", {From::Header, "JBRMC", kText}}, {"dwbm", {From::Header, "DWBM", kText}},
        {"dwmc", {From::Header, "DWMC", kText}},   {"ckmc", {From::Header, "CKMC", kText}},
        {"jsfs", {From::Header, "JSFSMC", kText}}, {"jbr", {From::Header, "JBR", kText}},
        {"gbr", {From::Header, "GBR", kText}},     {"spbm", {From::Line, "SPBM", kText}},
        {"spmc", {From::Line, "SPMC", kText}},     {"jldw", {From::Line, "JLDW", kText}},
        {"sx01", {From::Line, "SX01", kText}},     {"sx02", {From::Line, "SX02", kText}},
        {"jsfs_jb", {From::Line, "MC", kText}},    {"sl", {From::Line, "SL", kQty}},
        {"price", {From::Line, "PRICE", kPrice}},  {"dj", {From::Line, "DJ", kPrice}},
        {"zk", {From::Line, "ZK", 2}},             {"je", {From::Line, "JE", 2}},
        {"hj", {From::Line, "HJ", 2}},             {"zke", {From::Line, "ZKJE", 2}},
        {"jsje_jb", {From::Line, "YE", 2}},        {"zje", {From::Header, "ZJE", 2}},
        {"zhj", {From::Header, "ZHJ", 2}},         {"tje", {From::Header, "TJE", 2}},
        {"yjs", {From::Header, "YJS", 2}},         {"xjs", {From::Header, "XJS", 2}},
        {"wjs", {From::Header, "WJS", 2}},         {"zzk", {From::Header, "ZZK", 2}},
        {"sk", {From::Header, "SK", 2}},           {"zl", {From::Header, "ZL", 2}},
        {"csje", {From::Header, "CSJE", 2}},       {"kdsl", {From::Header, "SL1", 2}},
        {"tdsl", {From::Header, "SL2", 2}},        {"czsl", {From::Header, "SL3", 2}},
        {"bbsk", {From::Header, "XJ1", 2}},        {"bbtk", {From::Header, "XJ2", 2}},
        {"bbcz", {From::Header, "XJ3", 2}},        {"qxje", {From::Header, "QXJE", 2}},
        {"yyje", {From::Header, "YYJE", 2}},       {"bbye", {From::Header, "BBYE", 2}},
        {"yjs_jb", {From::Header, "YJS1", 2}},     {"ejs_jb", {From::Header, "EJS1", 2}},
        {"wjs_jb", {From::Header, "WJS1", 2}},     {"tje_jb", {From::Header, "TJE1", 2}},
        {"zzk_jb", {From::Header, "ZZK1", 2}},     {"bcjf", {From::Header, "BCJF", 2}},
    };
    return m;
}

// Partner lookups by the header's DWBM (values read as text, left-aligned).
const std::unordered_map<std::string, const char *> &partnerLookups()
{
    // Each statement takes one parameter, the partner code. For hykh the ordering settles which
    // card comes first when a partner has several.
    static const std::unordered_map<std::string, const char *> m = {
        {"ljjf", "select LJJF from BM_WLDW where BM=?"},
        {"syjf", "select SYJF from BM_WLDW where BM=?"},
        {"qz_all", "select WLYE from BM_WLDW where BM=?"},
        {"dwlb", "select L.MC from BM_WLDW W,BM_DWLB L where W.LB=L.BM and W.BM=?"},
        {"hyjb", "select J.MC from BM_WLDW W,BM_HYJB J where W.HYJB=J.BM and W.BM=?"},
        {"hykh", "select CARD from HY_CARD where KHBM=? order by CARD"},
    };
    return m;
}

// Literal text takes the same PadBytes call as a field without a width, so both are converted
// alike.
QByteArray toGbk(const QString &text)
{
    return PadBytes(text, 0, QStringLiteral("L"));
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

bool quotedPair(const QString &s)
{
    // The size test keeps a lone quote from counting as its own pair. Both ends must be the same
    // kind of quote.
    return s.size() >= 2 && isQuote(s.front()) && s.back() == s.front();
}

void addOutside(QString *outside, const QString &text)
{
    // Callers that do not want the list pass null.
    if (outside)
        *outside += text::outsideGbk(text);
}

} // namespace

QString ReceiptFormatLine(const ini::IniFile &format, const QString &section, const QString &key)
{
    const QString v = format.readString(section, key);
    return quotedPair(v) ? v.mid(1, v.size() - 2) : v;
}

QString ReceiptFormatValue(const QString &line)
{
    // A line that already has quotes around it gets a second pair: "A" is stored as ""A"", and
    // ReceiptFormatLine takes off only the outer pair, giving "A" again. Without that, the line's
    // own quotes would be lost on reading.
    const bool blankEnds = !line.isEmpty() && (line.front().isSpace() || line.back().isSpace());
    return blankEnds || quotedPair(line) ? QLatin1Char('"') + line + QLatin1Char('"') : line;
}

devices::DeviceSetting portSettings(const ini::IniFile *defaultIni)
{
    if (!defaultIni)
        return {};
    // The function keeps the bare pointer, so defaultIni must outlive it and every ReceiptPrinter
    // it is given to. Without an INI an empty function is returned.
    return [defaultIni](const QString &port) { return defaultIni->readString(QStringLiteral("Devices"), port); };
}

// All but portSetting are held by reference: the objects must outlive the printer, and changes to
// them show in the next receipt.
ReceiptPrinter::ReceiptPrinter(db::Connection &c, const LoginState &login, const HostInfo &host,
                               const MachineSettings &machine, const AccountSetOptions &options,
                               devices::DeviceSetting portSetting)
    : m_c(c), m_login(login), m_host(host), m_machine(machine), m_options(options), m_portSetting(std::move(portSetting))
{
}

QString ReceiptPrinter::lookup(const QString &sql, const QVariantList &params) const
{
    return variantText(m_c.scalar(sql, params));
}

// Tries the plain fields, then the partner lookups, then the names handled one by one below. The
// second member of the result is the alignment: true pads as left-aligned text, false as a
// right-aligned number.
ReceiptPrinter::Value ReceiptPrinter::fieldValue(const QString &name, const db::Dataset &header, const db::Dataset &lines,
                                                 int lineRow) const
{
    const std::string key = name.toStdString();
    // Header fields read row 0, so an empty header dataset gives empty values rather than an
    // error.
    const auto h = [&](const char *col) { return cell(header, 0, QString::fromLatin1(col)); };
    const auto l = [&](const char *col) { return cell(lines, lineRow, QString::fromLatin1(col)); };

    if (const auto it = plainFields().find(key); it != plainFields().end()) {
        const Plain &p = it->second;
        const QVariant v = p.from == From::Header ? h(p.column) : l(p.column);
        if (p.decimals == kText)
            return {variantText(v), true};
        // For sl the entry holds kQty (-2), so QtyDecimals applies; price holds kPrice (-3) and
        // takes PriceDecimals; je holds 2 and uses it as it stands. A null or non-numeric value
        // converts to 0 before formatting.
        const int dec = p.decimals == kQty ? m_options.QtyDecimals : p.decimals == kPrice ? m_options.PriceDecimals : p.decimals;
        return {FormatNumber(12, dec, false, v.toDouble()), false};
    }
    if (const auto it = partnerLookups().find(key); it != partnerLookups().end())
        return {lookup(QString::fromLatin1(it->second), {variantText(h("DWBM"))}), true};
    if (key == "czybm")
        return {m_login.OperatorCode, true};
    if (key == "czymc")
        return {m_login.OperatorName, true};
    if (key == "jqh")
        return {m_host.MachineName, true};
    if (key == "rq")
        return {dateTimeText(h("RQ")), true};
    if (key == "now")
        return {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), true};
    if (key == "zk_add_tj")
        return {FormatNumber(12, 2, false, h("ZZK").toDouble() + h("TJE").toDouble()), false};
    if (key == "qz_prior") {
        // The partner's stored WLYE less this header's WJS: 150.30 and 50.10 give 100.20. Adding
        // 0.0 turns a negative zero into a plain one, so a tiny negative difference does not print
        // a minus sign. Unlike the other computed sum, this one is left-aligned text.
        const double wlye = m_c.scalar(QStringLiteral("select WLYE from BM_WLDW where BM=?"), {variantText(h("DWBM"))}).toDouble();
        // Money: rounded to cents so binary leftovers never print.
        return {shortest(text::roundHalfAway(wlye - h("WJS").toDouble(), 2) + 0.0), true};
    }
    if (key == "hwbh")
        return {lookup(QStringLiteral("select HWBH from BM_SP where BM=?"), {variantText(l("SPBM"))}), true};
    // Stock is looked up by the header's BMBM and the line's SPBM, one query each time the field
    // is expanded.
    if (key == "kcsl")
        return {lookup(QStringLiteral("select KCSL from KC_KCDTB where BMBM=? and SPBM=?"),
                       {variantText(h("BMBM")), variantText(l("SPBM"))}),
                true};
    // An unknown name prints as itself without its marks, so a misspelled field shows up on the
    // paper.
    return {name, true};
}

// Copies text up to a field, appends the padded value and goes on behind the closing mark. With
// "[" and "]" as marks, "Qty:[sl,8] pcs" has start 4 and end 9, so the field is "sl,8", the name
// sl and the width 8; pos becomes 10 and " pcs" is added by the tail.
QByteArray ReceiptPrinter::expandLine(const db::Dataset &header, const db::Dataset &lines, int lineRow,
                                      const QString &line, QString *outside) const
{
    const QString &open = m_machine.ReceiptFieldOpen;
    const QString &close = m_machine.ReceiptFieldClose;
    QByteArray out;
    qsizetype pos = 0;
    // An empty mark would match at every position, so if either is empty the line goes out as it
    // stands.
    while (!open.isEmpty() && !close.isEmpty()) {
        const qsizetype start = line.indexOf(open, pos);
        if (start < 0)
            break;
        // The search starts behind the opening mark, which lets both marks be the same text.
        const qsizetype end = line.indexOf(close, start + open.size());
        if (end < 0)
            break; // an unclosed field ends the expansion
        const QString field = line.mid(start + open.size(), end - start - open.size()).trimmed();
        QString name = field;
        int width = 0;
        if (const qsizetype comma = field.indexOf(QLatin1Char(',')); comma >= 0) {
            name = field.left(comma).trimmed();
            // A width that is not a number reads as 0, the same as no width.
            width = field.mid(comma + 1).trimmed().toInt();
        }
        const Value v = fieldValue(name, header, lines, lineRow);
        // Checked on the Unicode text, because in the GBK bytes a lost character is already a "?".
        // Literal text comes first to keep the printed order.
        addOutside(outside, line.mid(pos, start - pos));
        addOutside(outside, v.text);
        out += toGbk(line.mid(pos, start - pos));
        out += PadBytes(v.text, width, v.left ? QStringLiteral("L") : QStringLiteral("R"));
        // Search on after the field: an inserted value is never expanded again.
        pos = end + close.size();
    }
    addOutside(outside, line.mid(pos));
    out += toGbk(line.mid(pos));
    return out;
}

// Title and Footer are expanded once with line row 0, Data once for each line row. With no lines,
// Title and Footer still print and their line fields read as empty.
QByteArray ReceiptPrinter::receiptBytes(const db::Dataset &header, const db::Dataset &lines, ini::IniFile &format,
                                        QString *outside) const
{
    const QString pub = QStringLiteral("Public");
    // One more feed than the setting: 0 still feeds a line, -1 none.
    const auto blankLines = [&](const char *key) {
        // A setting of 2 gives three line ends and a missing one gives one; max keeps values below
        // -1 at none.
        return kLineEnd.repeated(std::max(0, format.readInteger(pub, QString::fromLatin1(key), 0) + 1));
    };
    // Keys count from 0, so a Count of 3 in Title reads T0, T1 and T2. A Count of 0 or less adds
    // nothing.
    const auto block = [&](const QString &section, QChar prefix, int lineRow) {
        QByteArray b;
        const int count = format.readInteger(section, QStringLiteral("Count"), 0);
        for (int i = 0; i < count; ++i)
            b += expandLine(header, lines, lineRow, ReceiptFormatLine(format, section, prefix + QString::number(i)), outside)
                + kLineEnd;
        return b;
    };
    // Must come before any text, since the two-byte characters below rely on this mode.
    QByteArray out("\x1c\x26"); // FS &: Chinese character mode
    out += blankLines("KH_BT");
    out += block(QStringLiteral("Title"), QLatin1Char('T'), 0);
    for (int row = 0; row < lines.rowCount(); ++row)
        out += block(QStringLiteral("Data"), QLatin1Char('D'), row);
    out += block(QStringLiteral("Footer"), QLatin1Char('F'), 0);
    out += blankLines("KH_BW");
    if (format.readBool(pub, QStringLiteral("QZ_Auto"), false))
        out += QByteArray("\x1b\x69"); // ESC i: cut
    // Comes last, after the cut, so the printer is not left in this mode for the next job.
    out += QByteArray("\x1c\x2e");     // FS .: leave Chinese character mode
    return out;
}

bool ReceiptPrinter::print(QWidget *parent, const db::Dataset &header, const db::Dataset &lines, ini::IniFile &format) const
{
    const auto fail = [&](const QString &why) {
        notify(parent, ui::failureText(QStringLiteral("打印"), why));
        return false;
    };
    const QString pub = QStringLiteral("Public");
    // The value is tried as the driver keyword, then as a port, then as a printer name. A printer
    // named like a port is therefore reached as the port.
    const QString port = format.readString(pub, QStringLiteral("XPPort"), QStringLiteral("LPT1")).trimmed();
    devices::Target target;
    if (port == QStringLiteral("驱动")) {
        QString name = format.readString(pub, QStringLiteral("XPPrinter")).trimmed();
        // The saved printer may not exist on this machine; an empty name then selects the default
        // one.
        if (!devices::ports().printers().contains(name))
            name.clear(); // the default printer
        target = devices::printerTarget(name);
    } else if (const auto t = devices::portTarget(port, m_portSetting)) {
        target = *t;
    } else if (devices::isPrinterName(port)) {
        target = devices::printerTarget(port);
    } else {
        // Never opened as a file: a path here would let a format write anywhere.
        return fail(QStringLiteral("打印端口[") + port + QStringLiteral("]不是COM、LPT、USB端口或打印机名称！"));
    }
    const bool printer = target.kind == devices::PortKind::Printer;

    QByteArray bytes;
    QString outside;
    try {
        // The bytes are complete before anything is opened, so a missing column or failed query
        // ends here with nothing sent.
        bytes = receiptBytes(header, lines, format, &outside);
    } catch (const db::DbError &e) {
        return fail(e.message());
    }
    std::unique_ptr<devices::Port> out;
    try {
        out = devices::ports().open(target);
    } catch (const devices::DeviceError &) {
        return fail(printer ? noDriver() : cannotOpen(port));
    }
    try {
        // close() sits inside the try so that an error on closing also counts as a failed print.
        out->write(bytes);
        out->close();
    } catch (const devices::DeviceError &e) {
        return fail(printer ? noDriver() : e.message());
    }
    // The receipt is already out, so this message does not change the answer.
    if (!outside.isEmpty())
        notify(parent, outsideGbkMessage(text::outsideGbk(outside)));
    return true;
}

QString outsideGbkMessage(const QString &characters)
{
    return QStringLiteral("小票中的字符[%1]不在GBK字符集中，已打印为“?”！").arg(characters);
}

QByteArray drawerKick(const QString &drawerCode)
{
    static const char *const kicks[] = {
        "\x1b\x70\x07",                 // 1
        "\x1b\x70\x00\x11\x08",         // 2
        "\x1b\x70\x00\x05\xff",         // 3
        "\x1b\x70\x00\x32\xc8",         // 4
        "\x1b\x70\x00\x3c\xff",         // 5
        "\x1b\x70\x00\x3c\xf0",         // 6
        "\x1b\x70\x00\x64\x96",         // 7
    };
    // "2" picks the second entry, while "12" is out of range and "3x" is no number, so both fall
    // back to 4.
    bool ok = false;
    int variant = drawerCode.left(2).trimmed().toInt(&ok);
    if (!ok || variant < 1 || variant > 7)
        variant = 4;
    // The length is given explicitly because entries 2 to 7 have a zero as their third byte;
    // measured as C strings they would end after two bytes.
    return QByteArray(kicks[variant - 1], variant == 1 ? 3 : 5);
}

// The kinds are tested in a fixed order by looking for a word inside the setting, so LPT wins over
// USB and COM if several occur. DrawerCode has two uses: its first two characters choose the kick
// for a port or printer, and for "指令" the whole text is the command line.
bool openCashDrawer(QWidget *parent, const MachineSettings &machine, const devices::DeviceSetting &portSetting)
{
    const QString port = machine.DrawerPort.trimmed();
    const QByteArray kick = drawerKick(machine.DrawerCode);
    const auto fail = [&](const QString &why) {
        notify(parent, ui::failureText(QStringLiteral("弹出钱箱"), why));
        return false;
    };
    // The port named inside the setting ("LPT1", "COM2", "USB001").
    const auto named = [&](const QString &prefix) -> std::optional<devices::Target> {
        // With prefix COM, a setting of "com2:" yields "com2". The digits are optional, so a bare
        // "COM" is passed on as well.
        const QRegularExpression re(prefix + QStringLiteral("\\d*"), QRegularExpression::CaseInsensitiveOption);
        return devices::portTarget(re.match(port).captured(0), portSetting);
    };
    // Whether the kick went out on the port the setting names.
    const auto kickOn = [&](const devices::Target &t, int baud) {
        // A device error only becomes false here; the caller picks the message that fits its kind
        // of port.
        try {
            auto out = devices::ports().open(t, baud);
            out->write(kick);
            out->close();
            return true;
        } catch (const devices::DeviceError &) {
            return false;
        }
    };
    const auto kickNamed = [&](const QString &prefix, int baud) {
        const auto t = named(prefix);
        return t && kickOn(*t, baud);
    };

    // fail shows the message and returns false, so the right-hand side runs only when the kick did
    // not go out.
    if (port.contains(QLatin1String("LPT"), Qt::CaseInsensitive))
        return kickNamed(QStringLiteral("LPT"), 0) || fail(cannotOpen(port));
    if (port.contains(QLatin1String("USB"), Qt::CaseInsensitive)) {
        if (kickNamed(QStringLiteral("USB"), 0))
            return true;
        notify(parent, QStringLiteral("打印机联机失败！"));
        return false;
    }
    if (port == QStringLiteral("驱动"))
        return kickOn(devices::printerTarget(QString()), 0) || fail(noDriver());
    if (port.contains(QLatin1String("COM"), Qt::CaseInsensitive)) {
        bool ok = false;
        // Only COM needs a speed; the other kinds pass 0. It is checked before opening, so a bad
        // setting gets its own message.
        const int baud = machine.DrawerBaud.trimmed().toInt(&ok);
        if (!ok || baud <= 0)
            return fail(QStringLiteral("钱箱波特率[") + machine.DrawerBaud + QStringLiteral("]不是合法的整数！"));
        return kickNamed(QStringLiteral("COM"), baud) || fail(cannotOpen(port));
    }
    if (port == QStringLiteral("指令")) {
        // The configured program with its arguments, never through a shell.
        QStringList args = QProcess::splitCommand(machine.DrawerCode);
        if (args.isEmpty())
            return fail(QStringLiteral("没有设置钱箱指令！"));
        const QString program = args.takeFirst();
        // True means the program was started; whether the drawer opened is not known here.
        if (!QProcess::startDetached(program, args))
            return fail(QStringLiteral("未能运行[") + program + QStringLiteral("]！"));
        return true;
    }
    return fail(port.isEmpty() ? QStringLiteral("没有设置钱箱端口！")
                               : QStringLiteral("钱箱端口[") + port + QStringLiteral("]无效！"));
}

} // namespace core

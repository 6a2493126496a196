/*
 * Numbers machine vouchers and stores them through the caller's connection. The prefix is built
 * from date, operator and type digit, and the greatest stored PZH with that prefix gives the
 * starting serial. A writer reads that serial once, at its first voucher, and afterwards counts in
 * memory. The header insert claims the number, and the lines follow under the ID it was stored
 * with.
 */
#include "MachineVoucher.h"

#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/text/Decimal.h"

#include <QDateTime>

namespace business {

namespace {

constexpr int kSerialDigits = 5;
constexpr int kMaxSerial = 99999;

int storedSerial(db::Connection &c, const QString &prefix)
{
    // The greatest text is also the greatest serial because serials are zero-padded: 00010 sorts
    // after 00009. Escaping keeps a % or _ in the operator code from acting as a wildcard.
    const QVariant top = c.scalar(QStringLiteral("select max(PZH) from JZPZ_ZB where PZH like ? escape '\\'"),
                                  {db::Dialect::escapeLike(prefix) + QLatin1Char('%')});
    const QString text = top.toString();
    if (text.size() < kSerialDigits)
        return 0;
    bool ok = false;
    const int n = text.right(kSerialDigits).toInt(&ok);
    // A tail that is not a number counts as 0, so numbering starts again from 1.
    return ok ? n : 0;
}

QString numberOf(const QString &prefix, int serial)
{
    if (serial > kMaxSerial)
        throw db::DbError(QStringLiteral("机制凭证号[%1]的流水号已用完！").arg(prefix));
    // Serial 42 becomes 00042. The limit check above keeps the serial at five digits, which
    // storedSerial relies on when it cuts the tail off.
    return prefix + QStringLiteral("%1").arg(serial, kSerialDigits, 10, QLatin1Char('0'));
}

} // namespace

QString machineVoucherPrefix(const QDate &date, const QString &operatorCode, int typeDigit)
{
    // 15 March 2024, operator 100012 and digit 8 give 240315, 0012 and 8, joined as 24031500128.
    return date.toString(QStringLiteral("yyyyMMdd")).right(6) + operatorCode.right(4) + QString::number(typeDigit);
}

QString NextMachineVoucherNo(db::Connection &c, const QDate &date, const QString &operatorCode, int typeDigit)
{
    const QString prefix = machineVoucherPrefix(date, operatorCode, typeDigit);
    return numberOf(prefix, storedSerial(c, prefix) + 1);
}

MachineVoucherWriter::MachineVoucherWriter(db::Connection &c, const QDate &date, const QString &operatorCode,
                                           int typeDigit)
    : m_c(c), m_date(date), m_operatorCode(operatorCode), m_type(typeDigit),
      m_prefix(machineVoucherPrefix(date, operatorCode, typeDigit))
{
}

QString MachineVoucherWriter::write(const MachineVoucher &v)
{
    // Serials start at 1, so 0 can stand for not read yet.
    if (m_next == 0)
        m_next = storedSerial(m_c, m_prefix) + 1;
    const QVariant rq = m_c.toDb(QDateTime(v.date, QTime()));
    // Empty and null texts are both bound as a null QString.
    auto opt = [](const QString &s) { return s.isEmpty() ? QVariant(QString()) : QVariant(s); };
    // Another session may store the same number between our read and our
    // insert: the insert then leaves the row alone and the next serial is
    // tried (PostgreSQL waits for the other unit to end before it decides).
    QString number;
    for (;;) {
        // The serial moves on even when the insert stores nothing, so each pass tries a new
        // number. The loop ends with a stored header or with the DbError of numberOf past 99999.
        number = numberOf(m_prefix, m_next++);
        const int n = m_c.exec(
            QStringLiteral("insert into JZPZ_ZB(ID,RQ,PZZ,FJS,ZDR,SHR,SH,DJLX,DJMC,DJID,PZH,SSNY) "
                           "values(?,?,?,?,?,?,?,?,?,?,?,?) on conflict(ID) do nothing"),
            {number + v.idSuffix, rq, v.word, v.attachments, v.maker, opt(v.auditor),
             v.audited ? QStringLiteral("T") : QStringLiteral("F"), v.kind, opt(v.sourceName), opt(v.sourceId),
             number, opt(v.period)});
        if (n == 1)
            break;
    }
    // The lines carry the header's full ID, suffix included, while the caller gets the bare number
    // back.
    const QString id = number + v.idSuffix;
    int xh = 0;
    for (const MachineVoucherLine &l : v.lines)
        m_c.exec(QStringLiteral("insert into JZPZ_MX(ID,XH,ZY,KM1BM,KM2BM,KM3BM,KMBM,KMQC,JFJE,DFJE,DWBM,BMBM,YGBM) "
                                "values(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 {id, ++xh, l.summary, opt(l.km1), opt(l.km2), opt(l.km3), l.kmbm, l.kmqc,
                  text::roundHalfAway(l.debit, 2), text::roundHalfAway(l.credit, 2), opt(l.dwbm), opt(l.bmbm),
                  opt(l.ygbm)});
    return number;
}

} // namespace business

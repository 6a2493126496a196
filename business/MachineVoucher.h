// Vouchers written by a program step (closing, fixed assets, depreciation,
// payroll, the voucher run): the machine number and the writer that puts a
// voucher's header and lines into the caller's unit of work.
//
// Machine number: yymmdd of the voucher date, the last four characters of
// the operator's code, one type digit, a five-digit serial. The serial is
// read inside the caller's unit from the greatest PZH of the prefix; a
// number another session stored meanwhile makes the writer step on to the
// next serial, so counters writing at once never fail on a duplicate.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

namespace db {
class Connection;
}

namespace business {

// Type digits of the machine voucher number.
namespace voucherType {
constexpr int Payroll = 3;
constexpr int AssetCard = 4;
constexpr int Depreciation = 5;
constexpr int Closing = 8;
constexpr int Generated = 9;
} // namespace voucherType

// yymmdd + the last four characters of operatorCode (fewer when shorter) + the digit.
QString machineVoucherPrefix(const QDate &date, const QString &operatorCode, int typeDigit);
// The next number of the prefix as stored now: the last five characters of
// the greatest PZH beginning with the prefix, plus one (1 when none).
// Joins the caller's transaction. Throws db::DbError past serial 99999.
QString NextMachineVoucherNo(db::Connection &c, const QDate &date, const QString &operatorCode, int typeDigit);

struct MachineVoucherLine {
    QString summary; // ZY
    QString km1, km2, km3, kmbm, kmqc;
    double debit = 0, credit = 0;
    QString dwbm, bmbm, ygbm;
};

struct MachineVoucher {
    QDate date;
    QString word = QStringLiteral("记"); // PZZ
    int attachments = 1;                  // FJS
    QString maker;                        // ZDR
    QString auditor;                      // SHR (empty for unaudited vouchers)
    bool audited = false;
    QString kind = QStringLiteral("SG"); // DJLX
    QString sourceName, sourceId;         // DJMC, DJID
    QString period;                       // SSNY of closing vouchers
    QString idSuffix;                     // "-1": ID = number + suffix, PZH = number
    std::vector<MachineVoucherLine> lines;
};

// Writes vouchers of one date, operator and type digit in the caller's open
// unit; a run of several continues the serial one by one.
class MachineVoucherWriter {
public:
    MachineVoucherWriter(db::Connection &c, const QDate &date, const QString &operatorCode, int typeDigit);
    // Header and lines; returns the number (PZH). Lines are numbered from 1
    // in the given order; amounts are stored to the cent.
    QString write(const MachineVoucher &v);
    const QString &prefix() const { return m_prefix; }

private:
    db::Connection &m_c;
    QDate m_date;
    QString m_operatorCode;
    int m_type;
    QString m_prefix;
    int m_next = 0; // 0: read from the stored numbers first
};

} // namespace business

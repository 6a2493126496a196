// Business lookups several windows share: the stock department of a
// department, price kinds and goods prices, the last prices to a partner,
// the price of the latest price adjustment, invoice and payment kinds; and
// the outside-program helpers: starting a program and waiting for it, the
// fingerprint program's file exchange, program resources and zip files.
#pragma once

#include "WindowRegistry.h"

#include <QDate>
#include <QString>
#include <QStringList>

class QWidget;

namespace db {
class Connection;
}
namespace ini {
class IniFile;
}

namespace BLL_2 {

// The server clock function of the connection's kind.
QString SqlNow(db::Connection &c);

// The department holding the stock of a department: the parent (FL) of a
// section ("科室"), else the department itself; empty without a row.
void CostDept(db::Connection &c, QString &deptCode);
// The same from a department row already at hand.
QString CostDeptOf(const QString &lx, const QString &bm, const QString &fl);

// "定价,批发价,零售价,会员价", with "成本价," in front when costs may be seen.
QString PriceKindNames(bool withCost);
// The BM_SP column of a price kind; an unknown name gives the fallback, or "LSJ".
QString PriceFieldOf(const QString &priceKind, const QString &fallback = {});
// A price column of a goods item; 0 falls back to the list price PRICE.
double GoodsPrice(db::Connection &c, const QString &column, const QString &goodsCode);
// A column of a goods item (0 without a row).
double GoodsValue(db::Connection &c, const QString &column, const QString &goodsCode);
// The unit price of the latest audited purchase receipt (sales ticket) of
// the goods item from (to) the partner; 0 without one.
double LastPurchasePrice(db::Connection &c, const QString &partnerCode, const QString &goodsCode);
double LastSalePrice(db::Connection &c, const QString &partnerCode, const QString &goodsCode);
// The price column of the latest audited price adjustment in force on the
// date for the department, a department below it (its code begins with the
// department's), or all ("%"); 0 without one. Ties on the date go to the
// later number; an empty department finds only "%".
double AdjustedPrice(db::Connection &c, const QString &deptCode, const QString &goodsCode, const QString &column,
                     const QDate &date);

// "收据,普通发票,增值税发票"
QString InvoiceKinds();
// "0,1,2,4,5,6,8,9"
QString PaymentKindCodes();
// The name of a settlement-method kind; empty for any other text.
QString PaymentKindName(const QString &code);

// Runs the program with its arguments (no shell) and waits without a time
// limit: its exit code, 0 when it could not be started. `ran` tells a normal
// exit apart from a failed start or a crash.
int RunAndWait(const QString &program, const QStringList &arguments, bool *ran = nullptr);

// Writes the program's resource (":/ravelo/<type>/<name>") to the file.
bool ExtractResource(const QString &type, const QString &name, const QString &filePath);
// Extracts every entry of the archive into the folder, recreating folders,
// keeping file modes and overwriting existing files. An entry with an
// absolute path or ".." is refused and nothing of the archive is written.
bool UnzipFile(const QString &zipFile, const QString &folder);

// The fingerprint program and its exchange file; the program's path is the
// setting [Public] FingerprintProgram (relative to the program folder).
struct FingerprintFiles {
    QString program;
    QString exchange; // Fingerprint.dat beside the program
};
FingerprintFiles fingerprintFiles(const ini::IniFile &defaultIni, const QString &programFolder);
// The capture window of the "设备(1)" path (mode "1"): the template or empty.
core::EntryPoint<QString(QWidget *owner, const QString &mode)> &fingerprintCaptureWindow();
// The verification of the "设备(1)" path: Ok when the finger on the reader
// matches the template, Cancelled when it does not or the reader failed
// (the window said why).
core::EntryPoint<core::Outcome(QWidget *owner, const QString &fingerprintTemplate)> &fingerprintVerifyWindow();
// A template of more than 10 characters, or empty.
QString CaptureFingerprint(const ini::IniFile &defaultIni, const QString &programFolder, QWidget *window);
// True when the finger on the reader matches the template: "设备(1)" in
// this process through the reader, any other setting through the program.
bool VerifyFingerprint(const QString &fingerprintTemplate, const ini::IniFile &defaultIni,
                       const QString &programFolder, QWidget *window);

} // namespace BLL_2

// The rules of the shift handover (交接班单, JBD) without its window: what
// the handing-over cashier has posted since the last handover (audited
// sales tickets, sales returns and member recharges of the cashier's
// department, audited by the cashier and not yet handed over), the cash and
// the money per settlement method, the confirmation that writes JBD_ZB and
// JBD_MX, stamps the counted bills and moves the float to the receiver, the
// deletion of the cashier's held bills and the handover's print variables.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace sales {

// The cashier handing over: the logged-in operator.
struct ShiftCashier {
    QString code, name, dept;
};

// What one kind of bill counted.
struct ShiftKind {
    QString kind;    // "XSD", "XTD", "CZD"
    QString caption; // 销售出库单, 销售退货单, 会员充值单
    QStringList ids; // the bills counted, in ID order
    double YJS = 0, EJS = 0, WJS = 0, TJE = 0, ZZK = 0; // tickets and returns only
    double cash = 0; // settlement rows of kind 0 (cash)
    int count() const { return int(ids.size()); }
};

// One settlement method that moved money in the shift.
struct ShiftMethod {
    QString BM, MC;
    double SK = 0; // received: tickets and recharges
    double TK = 0; // refunded: returns
    double YE() const;
};

struct ShiftFigures {
    std::array<ShiftKind, 3> kinds;
    std::vector<ShiftMethod> methods;
    double storedFloat = 0; // BM_YG.CSJE of the cashier when read
    // 营业现金: ticket cash - return cash + recharge cash.
    double YYJE() const;
};

// The figures as they stand, read once: every sum is taken over exactly the
// bills listed, which the confirmation stamps.
ShiftFigures ReadShiftFigures(db::Connection &c, const ShiftCashier &cashier);

// The first number from `proposed` on (the last four digits counted up)
// that no handover holds yet.
QString ProbeHandoverNumber(db::Connection &c, const QString &proposed);

// A receiving candidate: enabled staff of the cashier's department but the cashier.
struct ShiftReceiver {
    QString code, id, name, dept, loginName, storedPassword;
    QString menuRights, billRights, deptRights, otherRights;
};
std::vector<ShiftReceiver> ReceiverCandidates(db::Connection &c, const ShiftCashier &cashier);

struct HandoverInput {
    QString number;   // proposed; probed again inside the unit
    QDate date;       // the business date
    ShiftCashier cashier;
    QString deptName;
    ShiftReceiver receiver;
    ShiftFigures figures;
    double CSJE = 0;  // 初始现金 as shown
    std::optional<double> BBYE; // 留存现金 when typed
    QString BZ;
};

// "交(接)班成功！", "交(接)班失败！" and the refusals of the confirmation.
namespace shiftTexts {
QString noReceiver();      // "请先填写[接班人]！"
QString wrongPassword();   // "[密码]错,请重新填写!"
QString confirm();         // "您确信要交班吗？"
QString done();            // "交(接)班成功！"
QString failed();          // "交(接)班失败！"
QString billTaken(const QString &id);
QString floatChanged();
QString confirmDeleteHeld(); // "您确信要删除所有被挂起的单据？"
} // namespace shiftTexts

// The confirmation, one unit: the cashier's staff row is locked; each
// counted bill is stamped with the number while it is still audited and
// not handed over (else the unit fails); the cashier's float becomes 0
// while it still holds what was read, and the receiver's rises by BBYE;
// the header and its lines are written. Returns the number written.
// Throws core::PostingRefused (a refusal) or db::DbError.
QString ConfirmHandover(db::Connection &c, const HandoverInput &in);

// 删除挂单: the cashier's unaudited sales tickets, headers first (those
// still unaudited when deleted), then exactly their lines and settlement
// rows, in one unit. Returns the number of bills deleted.
int DeleteHeldBills(db::Connection &c, const QString &operatorName);

// The handover's template variable (decided by the first listed text the
// upper-cased name contains); nothing for names it does not know.
std::optional<QString> HandoverVariable(const QString &name, const db::Dataset &header, const db::Dataset &lines,
                                        int lineRow);

} // namespace sales

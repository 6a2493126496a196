// The voucher run without a screen: the audited documents of the ticked
// kinds, dated up to the generation day and not yet booked, each get their
// generated voucher (two for tickets and returns with a cost), audited, and
// the document's PZH its number; the reversal takes back the vouchers of
// one day. What a kind books is data (the kind rules below) read by one
// interpreter. Table names come only from that fixed table.
#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace db {
class Connection;
}

namespace accounting {

namespace texts {
// "根据[" + caption + "]编制记帐凭证失败！原因：" + reason
QString runFailed(const QString &caption, const QString &reason);
// caption + "反制作记帐凭证失败！原因：" + reason
QString reversalFailed(const QString &caption, const QString &reason);
// "[应收账款]没有对应的会计科目！"
QString roleWithoutAccount(const QString &role);
// "单据[RK001]生成的凭证借方和贷方金额合计不相等！"
QString unbalancedDocument(const QString &id);
} // namespace texts

// One generated line of a kind rule.
struct KindLine {
    enum class Side { Debit, Credit };
    enum class Shape {
        Partner,     // role + the document's partner as one more level
        DeptStock,   // 库存商品 + a department as one more level
        Pair,        // parent role / child role with a fixed text
        Single,      // one role alone
        Settlement,  // one line per settlement row with JSJE <> 0
        Detail,      // one line per line row
        OwnAccount,  // the header's own account columns (with a prefix)
    };
    // A test on the document: the amount expression (or a column) against zero or a text.
    struct When {
        enum class Op { NonZero, Positive, NotPositive, Is, IsNot } op;
        QString expr;
        QString text = {};
    };
    int voucher = 1; // 2: the cost voucher of tickets and returns
    Side side = Side::Debit;
    Shape shape = Shape::Single;
    QString role, role2;   // partner/single role; pair: parent and child
    QString amount;        // "ZJE", "YJS-XJS", "-ZJE"; rows: their amount column
    std::vector<When> when; // all must hold
    QString deptColumn = QStringLiteral("BMBM"); // department stock line: code and name columns
    QString deptNameColumn = QStringLiteral("BMMC");
    QString lineDeptColumn; // the line's BMBM from this column (the transfer); empty: the document's BMBM
    QString accountPrefix;  // OwnAccount: "ZR_", "ZC_" or ""
};

struct KindRule {
    QString kind;  // GG_PZ.ShortName
    QString word;  // PZZ
    QString extraCondition; // fixed SQL text after the date bound ("and QR='T'")
    bool twoVouchers = false;
    std::vector<KindLine> lines;

    QString headerTable() const { return kind + QStringLiteral("_ZB"); }
    QString settlementTable() const { return kind + QStringLiteral("_JS"); }
    QString lineTable() const { return kind + QStringLiteral("_MX"); }
    bool readsSettlement() const;
    bool readsLines() const;
    QStringList roles() const; // every role the rule names, in order
};

// The twenty kinds that can be booked; null for any other code.
const std::vector<KindRule> &kindRules();
const KindRule *kindRule(const QString &kind);

// The thirteen roles of the run.
const QStringList &runRoles();

// A row of the kind list (GG_PZ where IsVoucher='T').
struct KindChoice {
    QString kind, caption;
    bool ticked = false;
};
std::vector<KindChoice> voucherKindList(db::Connection &c);

// A generated voucher as the interpreter gives it, before it is written.
struct GeneratedLine {
    QString zy, km1, km2, km3, kmbm, kmqc, dwbm, bmbm;
    bool debit = true;
    qint64 cents = 0;
};
struct GeneratedVoucher {
    QString idSuffix; // "", "-1", "-2"
    std::vector<GeneratedLine> lines;
};
// Role name -> account code (empty when none).
using RoleCodes = QHash<QString, QString>;
// The vouchers of one document: its header values, its settlement and line
// rows (each a column map). Throws core::PostingRefused when a voucher does
// not balance in cents.
std::vector<GeneratedVoucher> bookDocument(const KindRule &rule, const RoleCodes &roles, const QVariantMap &header,
                                           const std::vector<QVariantMap> &settlementRows,
                                           const std::vector<QVariantMap> &lineRows);

struct KindOutcome {
    QString kind, caption;
    int booked = 0;    // documents
    int vouchers = 0;
    QString failure;   // the whole message shown, empty when it went through
};

// Run and reversal, one unit per kind; a kind that fails is rolled back and
// reported and the next one goes on.
class VoucherRun : public QObject {
    Q_OBJECT
public:
    struct Request {
        QDate day;
        QString operatorCode, operatorName;
        bool periodChecked = false; // enabled account set: the day must lie in the stored period
    };
    explicit VoucherRun(db::Connection &c, QObject *parent = nullptr);

    std::vector<KindOutcome> run(const Request &r, const std::vector<KindChoice> &kinds);
    std::vector<KindOutcome> reverse(const QDate &day, bool periodChecked, const std::vector<KindChoice> &kinds);

    // The latest day of a generated voucher; null when there is none.
    static QDate lastGenerationDay(db::Connection &c);
    // The roles as the run reads them (AccountCodeByName).
    static RoleCodes roleCodes(db::Connection &c);

signals:
    // "正在编制销售出库单..." before each ticked kind is started.
    void progress(const QString &status);
    // The message of a kind that failed, after its unit was rolled back.
    void failed(const QString &message);

private:
    KindOutcome runKind(const KindRule &rule, const KindChoice &k, const Request &r);
    void reverseKind(const KindRule &rule, const QDate &day, bool periodChecked);

    db::Connection &m_c;
    RoleCodes m_roles;
    QString m_prefix;
    int m_serial = 0;
};

} // namespace accounting

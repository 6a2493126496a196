// Fixed assets without a screen: the card's value rules, its opening by
// mode, save, delete and asset voucher; the month's depreciation rows,
// their workload, audit, unaudit, delete and the depreciation voucher.
// Each write is one unit; the running totals of a card (AccDepPerid,
// AccDepValue, RemainderValue) move only by relative updates or as opened.
#pragma once

#include "business/DocumentService.h"

#include <QDate>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace accounting {

namespace texts {
QString assetDepreciatedReopen(); // "该固定资产已计提折旧，请重新打开！"
QString assetChangedReopen();     // "该固定资产已被他人修改，请重新打开！"
// The month's row no longer describes the card it was generated from.
QString cardChangedSinceGeneration(const QString &code);
QString monthGenerated();         // "本期折旧已经生成，不能再生成！"
QString accountWithoutAccount(const QString &code); // "[1601]没有对应的会计科目！"
} // namespace texts

// The card's value rules (each runs when the named field changed), on row 0.
namespace cardRules {
void lastDepPeridChanged(db::Dataset &card); // AccDepPerid = LastDepPerid
void lastDepValueChanged(db::Dataset &card); // AccDepValue = LastDepValue, then orgValueChanged
void orgValueChanged(db::Dataset &card);     // RemainderValue = OrgValue - AccDepValue, then lifeOrNetChanged
void lifeOrNetChanged(db::Dataset &card);    // PerValue, PerRate, NetRate
} // namespace cardRules

// Captions by depreciation method: life, rate, amount, before entry.
struct MethodCaptions {
    bool workUnitShown = false;
    QString life, rate, amount, beforeEntry;
};
std::optional<MethodCaptions> captionsFor(const QString &depMode); // none for "不计提折旧"

// The path codes of an account (BM_KM.ID split), three entries, empty when missing.
QStringList accountPathOf(db::Connection &c, const QString &code);

class AssetCard {
public:
    enum class Mode { Add, Cut, Edit };
    static QString modeWord(Mode m); // "增加", "减少", "修改"

    AssetCard(db::Connection &c, Mode mode);
    ~AssetCard();

    enum class Opened { New, Existing, NotFound, Exists, Retired };
    // Opens the asset of the number (closing the one before): a new card in
    // mode 增加 with the category last chosen and the business date.
    Opened open(const QString &code, const QString &lastTypeCode, const QDate &businessDate);
    void close();
    bool isOpen() const;

    Mode mode() const { return m_mode; }
    // 增加, or 修改 of an asset in register.
    bool isAddition() const;
    // The card as opened carries depreciation audited since its entry.
    bool depreciatedSinceEntry() const;
    db::Dataset &card() { return *m_card; }
    db::Dataset &change() { return *m_change; }
    db::Dataset &attachments() { return *m_attachments; }
    QVariant value(const QString &column) const;
    void setValue(const QString &column, const QVariant &v);
    int appendAttachment();

    struct Dates {
        QDate in, use, cut;
        QString typeName;  // the category box's text
        QString lifeCaption; // the life caption without its closing "："
    };
    // The checks, then card, change row and attachments in one unit. A
    // refusal names the field to focus ("TypeCode", "CutMode" …); database
    // errors and a card depreciated meanwhile throw.
    std::optional<business::Refusal> save(const Dates &d);

    // The asset voucher: the change row's number or a new one (type 4) for
    // the business date; header, lines and change row in one unit. Returns
    // the voucher number. Throws core::PostingRefused or db::DbError.
    QString writeVoucher(const QDate &businessDate, const QString &operatorCode, const QString &operatorName);

    // Refusal text or empty; the deletion itself throws on database errors.
    QString deleteRefusal();
    void remove();

private:
    void openChange(const QString &kind);

    db::Connection &m_c;
    Mode m_mode;
    std::unique_ptr<db::Dataset> m_card, m_change, m_attachments;
    double m_openedAccDep = 0;
    bool m_new = false;
};

// The month "yyyymm" and its first day.
QString periodOf(int year, int month);

// One month's depreciation of a card, in cents: this month's amount, the
// accumulated depreciation and the net value after it. No month takes the
// net value below the salvage value (NetValue), and the month that ends the
// life takes exactly what is left down to it.
struct MonthAmount {
    double current = 0, accumulated = 0, remainder = 0;
};
// Straight line: the card's per-period amount, the last period of the life
// (counted from entry) what is left.
MonthAmount straightLineMonth(double orgValue, double accDepValue, double netValue, double perValue, double lifeSpan,
                              double periodsSinceEntry);
// The same from a card's columns (upper-case names).
MonthAmount straightLineMonth(const QVariantMap &card);
// Units of work: what is left × the work done / the work the life still
// holds (both counted from entry), rounded once; nothing without work.
MonthAmount workUnitsMonth(double orgValue, double lastDepValue, double netValue, double lifeSpan, double workSinceEntry,
                           double work);

class Depreciation {
public:
    explicit Depreciation(db::Connection &c) : m_c(c) {}

    // One unit: refused when the month has rows; the assets in register,
    // entered before the month, depreciated by a method and still within
    // their life counted from entry. Returns the rows written.
    int generate(int year, int month, const QDate &businessDate);
    // Recomputes a units-of-work row after its CurWork changed (the card
    // gives the work done before entry).
    void workChanged(db::Dataset &rows, int row);

    // Whole-month actions, one unit each; refusal texts or empty.
    QString auditRefusal(const QString &period);
    int audit(const QString &period, const QString &operatorName);
    QString unauditRefusal(const QString &period);
    int unaudit(const QString &period);
    QString deleteAllRefusal(const QString &period);
    void deleteAll(const QString &period);
    // One unaudited row; false when it was audited meanwhile.
    bool deleteRow(const QString &period, const QString &faCode);

    QString voucherRefusal(const QString &period);
    // Writes the voucher (type 5, business date) and stamps the month's
    // rows; returns its number.
    QString writeVoucher(const QString &period, const QDate &businessDate, const QString &operatorCode,
                         const QString &operatorName);
    // After the dialog: an unaudited voucher goes with its stamps. True when it stays.
    bool settleVoucher(const QString &period, const QString &number);

private:
    int moveMonth(const QString &period, bool audit, const QString &operatorName);
    // The month's row of the card still describes it (copied columns, in
    // register, running totals as the row went on from); locks both.
    bool describesCard(const QString &period, const QString &code);

    db::Connection &m_c;
};

} // namespace accounting

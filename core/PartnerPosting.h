// Partner balances and member totals moved by audits and un-audits. Both
// routines run inside the caller's unit of work (they join its transaction)
// and change the row by relative updates, so several counters posting on one
// partner at once lose nothing. Callers that post on several partners do so
// in code order, so two audits cannot deadlock.
#pragma once

#include <QDate>
#include <QString>
#include <stdexcept>
#include <vector>

namespace db {
class Connection;
}

namespace core {

// A posting the rules refuse; the unit of work rolls back and the caller
// reports message() in its own failure text.
class PostingRefused : public std::runtime_error {
public:
    explicit PostingRefused(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// "往来单位[K1]不存在！": a posting that found no partner row.
QString missingPartnerText(const QString &partnerCode);

// The balance and member-total columns of BM_WLDW hold 12 digits with 2
// places. What is posted to them is rounded there first (half away from
// zero), and what is written back is rounded there in the statement, so
// both kinds store the same value.
inline constexpr int kBalancePlaces = 2;
double balanceAmount(double amount);
// "ROUND(expr,2)"
QString storedBalance(const QString &expr);

// Adds (or subtracts) amount to one of YINSYE, YUSYE, YINFYE, YUFYE of the
// partner and recomputes WLYE. An amount of 0 changes nothing; a partner
// row that is gone is refused (PostingRefused), never posted nowhere.
void AdjustPartnerBalance(db::Connection &c, const QString &partnerCode, const QString &column, bool add,
                          double amount);

// The document-header values the member posting reads.
struct MemberDocument {
    double YJS = 0;  // amount of the document
    double BCJF = 0; // points earned by it
    double DXJF = 0; // points it redeems
    double CZJE = 0; // paid from the stored-value card
};

// Mode 0 subtracts the document (un-audit of a sale, audit of a return);
// any other mode adds it, and mode 1 also refuses a card balance below 0.
// Partners that are not members (DWLX 3) are left untouched; a partner
// row that is gone is refused.
void PostMemberConsumption(db::Connection &c, const QString &partnerCode, const MemberDocument &doc, int mode,
                           const QDate &serverDate, int pointsDecimals);

// The partner effects of one document or of many (a replayed batch) posted
// together: the rows are locked and read once, in code order, each effect
// is applied in its turn to what was read, with the rules, rounding and
// refusals of AdjustPartnerBalance and PostMemberConsumption, and every
// changed row is written by one statement. Joins the caller's unit.
class PartnerPostings {
public:
    // What a partner row that is gone gets: the refusal (an audit), or no
    // effect (a copy at the head office).
    enum class Missing { Refuse, Skip };

    // As AdjustPartnerBalance.
    void adjustBalance(const QString &partnerCode, const QString &column, bool add, double amount);
    // The column as it stands plus delta, nothing recomputed.
    void addToColumn(const QString &partnerCode, const QString &column, double delta);
    // As PostMemberConsumption.
    void postMember(const QString &partnerCode, const MemberDocument &doc, int mode, const QDate &serverDate);

    bool isEmpty() const { return m_steps.empty(); }
    void clear() { m_steps.clear(); }
    // Applies and writes what was queued, then forgets it. Throws
    // PostingRefused (the first step refused) or db::DbError.
    void post(db::Connection &c, int pointsDecimals, Missing missing = Missing::Refuse);

private:
    enum class Way { Balance, Direct, Member };
    struct Step {
        Way way;
        QString partner, column;
        double delta = 0;
        MemberDocument doc;
        int mode = 0;
        QDate day;
    };
    std::vector<Step> m_steps;
};

} // namespace core

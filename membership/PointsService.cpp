/*
 * Fills, checks and posts the points redemption document, and lists the points a member has
 * redeemed. setMember loads a partner into m_member, the state pointsRefusal compares typed points
 * with; afterLoad and fillNewHeader bring that state in line with the open document. checkHeader
 * repeats the points test before the header is accepted, and postEffects tests the stored balance
 * once more while it moves the points. pointsHistory stands apart from the service and merges
 * three document tables into one sorted list with a total.
 */
#include "PointsService.h"

#include "core/NumberEntry.h"
#include "core/PartnerPosting.h"
#include "core/RightsCheck.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"
#include "platform/text/Decimal.h"

#include <algorithm>
#include <cmath>

namespace membership {

namespace {

business::DocumentKindInfo makeDef()
{
    business::DocumentKindInfo s;
    s.kind = QStringLiteral("DFD");
    s.caption = QStringLiteral("兑现积分单");
    s.windowClass = QStringLiteral("TFormHY_DFD");
    s.mode = core::OpenMode::Modal;
    s.menuRight.clear(); // opened from the member windows under their own rights
    s.hasLines = false;
    s.goodsLines = false;
    s.voucherGuard = false; // no voucher is made of it
    s.exportButton = false;
    s.layoutButton = false;
    s.voucherButton = false;
    s.layoutKey = s.kind;
    s.navigatorInsert = false;
    s.navigatorDelete = false;
    s.lineInserts = business::LineInserts::Never;
    return s;
}

// The result carries the field name beside the message, so a refusal also tells which field it
// concerns. The caption must be UTF-8 and the field plain Latin-1.
business::Refusal required(const char *caption, const char *field)
{
    return {QStringLiteral("请先填写[") + QString::fromUtf8(caption) + QStringLiteral("]！"), QString::fromLatin1(field)};
}

} // namespace

const business::DocumentKindInfo &pointsDef()
{
    // Built on the first call and kept for the life of the program, so the reference handed to the
    // base class stays valid.
    static const business::DocumentKindInfo s = makeDef();
    return s;
}

QString pointsAboveRemainingText()
{
    return QStringLiteral("[兑现积分]不能大于[剩余积分]！");
}

PointsRedemptionService::PointsRedemptionService(business::DocumentSession &session)
    : business::DocumentService(pointsDef(), session)
{
}

bool PointsRedemptionService::setMember(const QString &code)
{
    // Cleared before the query, so an unknown code leaves found false and no earlier member's
    // balance behind. The header is not touched in that case.
    m_member = {};
    db::Rows r = connection().query(QStringLiteral("select BM,MC,SYJF from BM_WLDW where BM=?"), {code});
    if (!r.next())
        return false;
    m_member.found = true;
    m_member.code = r.text(QStringLiteral("BM"));
    m_member.name = r.text(QStringLiteral("MC"));
    m_member.remaining = r.value(QStringLiteral("SYJF")).toDouble();
    if (isOpen()) {
        // Code and name are written only when they differ, so loading a document whose partner is
        // unchanged sets nothing in the header.
        if (header().value(0, "DWBM").toString() != m_member.code)
            header().setValue(0, "DWBM", m_member.code);
        if (header().value(0, "DWMC").toString() != m_member.name)
            header().setValue(0, "DWMC", m_member.name);
    }
    return true;
}

void PointsRedemptionService::findPartners(db::Dataset &into, const QString &text)
{
    const db::Dialect &d = connection().dialect();
    // A typed lookup never offers the kinds the operator may not see.
    const QString hidden = core::partnerKindFilter(QStringLiteral("DWLX"), session().login.LoginName,
                                                   session().rights.OtherRights);
    // The brackets around the two matches keep the appended kind filter valid for both; without
    // them a hit on the exact code would escape it. The parameters follow the order of the text:
    // code first, then the initials pattern.
    into.load(QStringLiteral("select BM,MC,DZ,DH,SJ,DWLX,SYJF from BM_WLDW where (BM=? or %1)%2 order by BM")
                  .arg(d.likeClause(QStringLiteral("JP")), hidden),
              {text, db::Dialect::containsPattern(text)});
}

std::optional<QString> PointsRedemptionService::pointsRefusal(double points) const
{
    // The margin of 0.00005 absorbs floating point noise: with 100 remaining, 100.00004 passes and
    // 100.0001 is refused. Without a found member there is no limit to test.
    if (m_member.found && points > m_member.remaining + 0.00005)
        return pointsAboveRemainingText();
    return std::nullopt;
}

void PointsRedemptionService::fillNewHeader(int row)
{
    db::Dataset &h = header();
    const core::LoginState &login = session().login;
    // The server's date comes first, the local date only when the login holds no valid one; the
    // time is set to midnight.
    h.setValue(row, "RQ", QDateTime(login.ServerDate.isValid() ? login.ServerDate : QDate::currentDate(), QTime(0, 0)));
    h.setValue(row, "BMBM", login.OperatorDept);
    h.setValue(row, "BMMC",
               connection().scalar(QStringLiteral("select MC from BM_BM where BM=?"), {login.OperatorDept}).toString());
    h.setValue(row, "JBRBM", login.OperatorCode);
    h.setValue(row, "JBRMC", connection().scalar(QStringLiteral("select MC from BM_YG where BM=?"), {login.OperatorCode}).toString());
    // A new document names no member yet, so the balance of the one shown before must not limit
    // it.
    m_member = {};
}

std::optional<business::Refusal> PointsRedemptionService::checkHeader()
{
    // The tests run in a fixed order and the first failure is returned, so only one message
    // appears at a time. Text of blanks counts as empty.
    const auto empty = [&](const char *field) { return headerValue(QLatin1String(field)).toString().trimmed().isEmpty(); };
    if (empty("DWBM"))
        return required("会员", "DWBM");
    if (empty("BMBM"))
        return required("部门", "BMBM");
    if (empty("JBRBM"))
        return required("经办人", "JBRBM");
    // A value refused at entry is refused again here (the editor keeps it).
    if (const auto refusal = pointsRefusal(headerValue(QStringLiteral("DXJF")).toDouble()))
        return business::Refusal{*refusal, QStringLiteral("DXJF")};
    return std::nullopt;
}

void PointsRedemptionService::beforeWrite()
{
    // SHR and ZY are derived at each write, so ZY follows a changed member: for the name A it
    // becomes 兑现积分[A].
    db::Dataset &h = header();
    const QString shr = session().login.OperatorName;
    if (h.value(0, "SHR").toString() != shr)
        h.setValue(0, "SHR", shr);
    const QString zy = QStringLiteral("兑现积分[") + h.value(0, "DWMC").toString() + QLatin1Char(']');
    if (h.value(0, "ZY").toString() != zy)
        h.setValue(0, "ZY", zy);
}

void PointsRedemptionService::afterLoad()
{
    const QString code = isOpen() ? header().value(0, "DWBM").toString() : QString();
    if (code.isEmpty())
        m_member = {};
    else
        setMember(code);
}

void PointsRedemptionService::postEffects(const business::StoredBill &bill, bool audit)
{
    db::Connection &c = connection();
    const QString member = bill.headerValue(QStringLiteral("DWBM")).toString();
    const double points = core::balanceAmount(bill.headerNumber(QStringLiteral("DXJF")));
    // Redeeming moves points from the remaining to the redeemed total.
    const QString sign = audit ? QStringLiteral("+") : QStringLiteral("-"), back = audit ? QStringLiteral("-") : QStringLiteral("+");
    const QString moved = QStringLiteral("update BM_WLDW set DXJF=") + core::storedBalance(QStringLiteral("COALESCE(DXJF,0)") + sign + QLatin1Char('?'))
        + QStringLiteral(",SYJF=") + core::storedBalance(QStringLiteral("COALESCE(SYJF,0)") + back + QLatin1Char('?'))
        + QStringLiteral(" where BM=?");
    try {
        // The balance test sits in the update itself, so no other posting can spend the points
        // between test and change. Its fourth parameter repeats the points for that test.
        if (audit)
            // The stored remaining points must still cover the document.
            db::execOne(c, moved + QStringLiteral(" and COALESCE(SYJF,0)>=?"), {points, points, member, points});
        else
            db::execOne(c, moved, {points, points, member});
    } catch (const db::ConflictError &) {
        // The conflict alone does not tell why no row matched, so a second query separates a
        // missing partner from too small a balance.
        if (!c.scalar(QStringLiteral("select 1 from BM_WLDW where BM=?"), {member}).isValid())
            throw core::PostingRefused(core::missingPartnerText(member));
        throw core::PostingRefused(pointsAboveRemainingText());
    }
}

std::vector<PointsHistoryRow> pointsHistory(db::Connection &c, const QString &memberCode)
{
    std::vector<PointsHistoryRow> rows;
    // Appends the audited rows of one table. The sign turns returns negative: a ticket of 50, a
    // return of 20 and a redemption of 30 add up to 60. Without ownContent the query has no DXNR
    // column, and a fixed text stands in.
    const auto add = [&](const QString &sql, const QString &kind, double sign, bool ownContent) {
        db::Rows r = c.query(sql, {memberCode});
        while (r.next()) {
            PointsHistoryRow row;
            row.RQ = db::toDateTime(r.value(QStringLiteral("RQ")));
            row.LX = kind;
            row.ID = r.text(QStringLiteral("ID"));
            row.DXJF = sign * r.value(QStringLiteral("DXJF")).toDouble();
            row.DXNR = ownContent ? r.text(QStringLiteral("DXNR")) : QStringLiteral("用积分兑换现金");
            row.JBRMC = r.text(QStringLiteral("JBRMC"));
            row.BZ = r.text(QStringLiteral("BZ"));
            rows.push_back(row);
        }
    };
    add(QStringLiteral("select RQ,ID,DXJF,JBRMC,BZ from XSD_ZB where DWBM=? and DXJF>0 and SH='T'"), QStringLiteral("销售出库单"),
        1, false);
    add(QStringLiteral("select RQ,ID,DXJF,JBRMC,BZ from XTD_ZB where DWBM=? and DXJF>0 and SH='T'"), QStringLiteral("销售退货单"),
        -1, false);
    add(QStringLiteral("select RQ,ID,DXJF,DXNR,JBRMC,BZ from DFD_ZB where DWBM=? and SH='T'"), QStringLiteral("兑现积分单"), 1,
        true);
    std::stable_sort(rows.begin(), rows.end(), [](const PointsHistoryRow &a, const PointsHistoryRow &b) {
        return a.RQ != b.RQ ? a.RQ < b.RQ : a.ID < b.ID;
    });
    // The total is appended after the sort, because it has no date or number and must stay last.
    PointsHistoryRow total;
    total.LX = QStringLiteral("合  计");
    text::DecimalSum points(core::kColumnScale);
    for (const PointsHistoryRow &r : rows)
        points.add(r.DXJF);
    total.DXJF = points.toDouble();
    rows.push_back(total);
    return rows;
}

} // namespace membership

#include "PartnerPosting.h"

#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "platform/text/Decimal.h"

#include <QStringList>

namespace core {

PostingRefused::PostingRefused(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

QString missingPartnerText(const QString &partnerCode)
{
    return QStringLiteral("往来单位[") + partnerCode + QStringLiteral("]不存在！");
}

double balanceAmount(double amount)
{
    return text::roundHalfAway(amount, kBalancePlaces);
}

QString storedBalance(const QString &expr)
{
    return QStringLiteral("ROUND(") + expr + QLatin1Char(',') + QString::number(kBalancePlaces) + QLatin1Char(')');
}

namespace {

const QStringList &balanceColumns()
{
    static const QStringList c{QStringLiteral("YINSYE"), QStringLiteral("YUSYE"), QStringLiteral("YINFYE"),
                               QStringLiteral("YUFYE")};
    return c;
}

QString col(const QString &name)
{
    return QStringLiteral("COALESCE(%1,0)").arg(name);
}

// WLYE from the four balances, with one of them replaced by an expression.
QString totalBalance(const QString &changed, const QString &changedExpr)
{
    const auto term = [&](const QString &name) { return name == changed ? changedExpr : col(name); };
    return QStringLiteral("%1-%2-%3+%4")
        .arg(term(QStringLiteral("YINSYE")), term(QStringLiteral("YUSYE")), term(QStringLiteral("YINFYE")),
             term(QStringLiteral("YUFYE")));
}

QString stored(const QString &expr)
{
    return storedBalance(expr);
}

} // namespace

void AdjustPartnerBalance(db::Connection &c, const QString &partnerCode, const QString &column, bool add,
                          double amount)
{
    const QString name = column.trimmed().toUpper();
    if (!balanceColumns().contains(name))
        throw std::invalid_argument("AdjustPartnerBalance: not a balance column");
    const double delta = balanceAmount(add ? amount : -amount);
    if (delta == 0)
        return;
    const QString moved = QStringLiteral("(%1+?)").arg(col(name));
    if (c.exec(QStringLiteral("update BM_WLDW set %1=%2,WLYE=%3 where BM=?")
                   .arg(name, stored(moved), stored(totalBalance(name, moved))),
               {delta, delta, partnerCode})
        == 0)
        throw PostingRefused(missingPartnerText(partnerCode));
}

void PostMemberConsumption(db::Connection &c, const QString &partnerCode, const MemberDocument &doc, int mode,
                           const QDate &serverDate, int pointsDecimals)
{
    db::Transaction unit(c);
    const double sign = mode == 0 ? -1.0 : 1.0;
    const double yjs = balanceAmount(sign * doc.YJS);
    const double bcjf = balanceAmount(sign * doc.BCJF);
    const double dxjf = balanceAmount(sign * doc.DXJF);
    const double czje = balanceAmount(sign * doc.CZJE);

    QString sql = QStringLiteral("update BM_WLDW set LJXF=%1,LJJF=%2,DXJF=%3")
                      .arg(stored(col(QStringLiteral("LJXF")) + QStringLiteral("+?")),
                           stored(col(QStringLiteral("LJJF")) + QStringLiteral("+?")),
                           stored(col(QStringLiteral("DXJF")) + QStringLiteral("+?")));
    QVariantList params{yjs, bcjf, dxjf};
    if (mode != 0) {
        sql += QStringLiteral(",ZJXFRQ=?");
        params << c.toDb(QDateTime(serverDate, QTime(0, 0)));
    }
    if (doc.CZJE > 0) {
        const QString yusye = QStringLiteral("(%1-?)").arg(col(QStringLiteral("YUSYE")));
        sql += QStringLiteral(",CARD_XF=%1,CARD_YE=%2,YUSYE=%3,WLYE=%4")
                   .arg(stored(col(QStringLiteral("CARD_XF")) + QStringLiteral("+?")),
                        stored(col(QStringLiteral("CARD_YE")) + QStringLiteral("-?")), stored(yusye),
                        stored(totalBalance(QStringLiteral("YUSYE"), yusye)));
        params << czje << czje << czje << czje;
    }
    sql += QStringLiteral(" where BM=? and DWLX=3");
    params << partnerCode;
    if (c.exec(sql, params) == 0) {
        if (!c.scalar(QStringLiteral("select 1 from BM_WLDW where BM=?"), {partnerCode}).isValid())
            throw PostingRefused(missingPartnerText(partnerCode));
        unit.commit(); // not a member: nothing to post
        return;
    }

    // The row is ours until the unit ends (row lock on PostgreSQL, the write
    // transaction on SQLite), so what is read back below is current.
    db::Rows r = c.query(QStringLiteral("select BM,MC,LJJF,DXJF,CARD_YE,SJ_FLAG from BM_WLDW where BM=?"),
                         {partnerCode});
    if (!r.next()) {
        unit.commit();
        return;
    }
    const QString who = r.text(QStringLiteral("MC")) + QLatin1Char('(') + r.text(QStringLiteral("BM")) + QLatin1Char(')');
    const QVariant ljjfValue = r.value(QStringLiteral("LJJF"));
    const double ljjf = ljjfValue.toDouble();
    const double syjf = text::roundHalfAway(ljjf - r.value(QStringLiteral("DXJF")).toDouble(), pointsDecimals);
    if (doc.DXJF > 0 && syjf < 0)
        throw PostingRefused(who + QStringLiteral("没有足够的[剩余积分]兑现！"));
    if (mode == 1 && doc.CZJE > 0 && r.value(QStringLiteral("CARD_YE")).toDouble() < 0)
        throw PostingRefused(who + QStringLiteral("的卡中没有足够的金额支付！"));

    QString levelSql;
    QVariantList levelParams{syjf};
    if (!ljjfValue.isNull() && r.text(QStringLiteral("SJ_FLAG")).trimmed() == QLatin1String("T")) {
        // The highest level whose lower bound the points reach.
        db::Rows level = c.query(c.dialect().limit(QStringLiteral("select BM,JG,ZK from BM_HYJB where SX+XX>0 and SX<=? "
                                                                  "and (XX>? or XX=0) order by SX desc,BM"),
                                                   1),
                                 {ljjf, ljjf});
        if (level.next()) {
            levelSql = QStringLiteral(",HYJB=?,SYJG=?,SYZK=?");
            levelParams << level.value(QStringLiteral("BM")) << level.value(QStringLiteral("JG"))
                        << level.value(QStringLiteral("ZK"));
        }
    }
    levelParams << partnerCode;
    c.exec(QStringLiteral("update BM_WLDW set SYJF=?%1 where BM=?").arg(levelSql), levelParams);
    unit.commit();
}

} // namespace core

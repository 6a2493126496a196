/*
 * Reads the transfers and lines for the confirmation window and posts or takes back a transfer's
 * in side. ListTransfers and ListTransferLines only read. ConfirmTransfer receives the state the
 * operator saw, moves the stored QR from it to the opposite one, and turns the lines into inbound
 * stock steps for PostStock, all in one transaction.
 */
#include "KC_DRQRService.h"

#include "StockBills.h"
#include "core/RightsCheck.h"
#include "platform/db/Dataset.h"
#include "platform/db/Transaction.h"

namespace stock {

namespace texts {
QString takenByOther() { return QStringLiteral("该单已被他人确认或取消！"); }
// Only part of a sentence, from 后 to an open bracket; it travels with each stock step as its
// variant and is not shown by itself.
QString confirmVariant() { return QStringLiteral("后，调入部门当前行商品的库存数量("); }
QString confirmQuestion(const QString &action) { return QStringLiteral("您确信要执行[") + action + QStringLiteral("]吗?"); }
} // namespace texts

void ListTransfers(business::DocumentSession &s, db::Dataset &list, const TransferListFilter &f)
{
    db::Connection &c = *s.connection;
    // The end is the midnight after the last day, compared with <, so a transfer made at any hour
    // of that day is included: 1st to 3rd means from the 1st 00:00 up to, not including, the 4th
    // 00:00. The order of p follows the question marks in the SQL.
    QVariantList p{c.toDb(QDateTime(f.from, QTime())), c.toDb(QDateTime(f.to.addDays(1), QTime())),
                   f.confirmed ? QStringLiteral("T") : QStringLiteral("F")};
    QString sql = QStringLiteral("select ID,RQ,DCBMMC,DRBMMC,ZSL,ZJE,QR,QRR,BZ,DRBMBM from DBD_ZB "
                                 "where SH='T' and RQ>=? and RQ<? and coalesce(QR,'F')=?");
    // An empty department is treated like "%": the list is then limited by the operator's
    // department rights.
    if (f.dept.isEmpty() || f.dept == QLatin1String("%"))
        sql += core::deptFilter(QStringLiteral("DRBMBM"), QStringLiteral("and"), s.login.LoginName, s.rights.DeptRights);
    else
        sql += prefixCondition(c, QStringLiteral("DRBMBM"), f.dept, p);
    sql += QStringLiteral(" order by RQ,ID");
    list.load(sql, p);
}

void ListTransferLines(db::Connection &, db::Dataset &lines, const QString &transfer)
{
    lines.load(QStringLiteral("select XH,SPBM,SPMC,SX01,SX02,SX03,SX04,JLDW,SL,DJ,JE from DBD_MX where ID=? order by XH"),
               {transfer});
}

QString ConfirmAction(bool listedConfirmed)
{
    return listedConfirmed ? QStringLiteral("取消确认") : QStringLiteral("确认调入");
}

void ConfirmTransfer(business::DocumentSession &s, const QString &transfer, bool listedConfirmed)
{
    db::Connection &c = *s.connection;
    const QString from = listedConfirmed ? QStringLiteral("T") : QStringLiteral("F");
    const QString to = listedConfirmed ? QStringLiteral("F") : QStringLiteral("T");
    // A refusal or database error leaves through this block, so the QR move and the stock posting
    // stand or fall together.
    db::runInTransaction(c, [&] {
        // The stored QR moves first: of two confirmations at once one finds
        // the transfer already moved and posts nothing.
        if (c.exec(QStringLiteral("update DBD_ZB set QR=?,QRR=? where ID=? and SH='T' and coalesce(QR,'F')=?"),
                   {to, s.login.OperatorName, transfer, from})
            != 1)
            throw core::PostingRefused(texts::takenByOther());
        // The department is read from the stored transfer, after the update has claimed it, and
        // not from the list on screen.
        const QString dept = business::CostDept(
            c, c.scalar(QStringLiteral("select DRBMBM from DBD_ZB where ID=?"), {transfer}).toString());
        std::vector<business::StockStep> steps;
        db::Rows r = c.query(QStringLiteral("select SPBM,SL,JE from DBD_MX where ID=? order by XH desc"), {transfer});
        while (r.next()) {
            business::StockStep st;
            st.dept = dept;
            st.goods = r.value(0).toString();
            // Inbound for a cancel too; the direction is turned by ctx.audit alone.
            st.side = business::StockSide::Inbound;
            st.quantity = r.value(1).toDouble();
            // The goods come in at the line's amount JE, not at the out side's cost: 3 pieces at
            // 10 enter as quantity 3, value 30.
            st.value = r.value(2).toDouble();
            st.variant = texts::confirmVariant();
            steps.push_back(std::move(st));
        }
        business::StockPostingContext ctx;
        ctx.audit = !listedConfirmed; // a cancel takes the in side back
        ctx.actionWord = ConfirmAction(listedConfirmed);
        ctx.allowNegativeStock = s.options.AllowNegativeStock;
        ctx.priceDecimals = s.options.PriceDecimals;
        business::PostStock(c, ctx, steps);
    });
}

} // namespace stock

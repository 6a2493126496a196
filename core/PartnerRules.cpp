/*
 * Guards the deletion of a partner row and writes an administrator's corrections of its stored
 * columns. Corrections gather in m_changes through add as typed minus shown; isEmpty and write
 * judge them after the same rounding. For each partner left with a change, write builds one update
 * from the differences, then logs each column. It does not empty m_changes, so clearing after a
 * save is the caller's step.
 */
#include "PartnerRules.h"

#include "BLL_1.h"
#include "PartnerPosting.h"
#include "platform/db/Connection.h"
#include "platform/text/Decimal.h"
#include "platform/ui/Dialogs.h"

#include <QHash>
#include <cmath>

namespace core {

bool partnerDeleteRefused(db::Connection &c, const QString &code, QWidget *window, const QString &caption,
                          const QString &balanceText)
{
    db::Rows r = c.query(QStringLiteral("select YUSYE,YUFYE,YINSYE,YINFYE,WLYE,CARD_YE,SYJF from BM_WLDW where BM=?"),
                         {code});
    // Without a partner row the balance test is skipped, but the in-use checks below still run on
    // the code.
    if (r.next()) {
        for (int i = 0; i < 7; ++i) {
            // The tolerance keeps floating-point residue from counting as a balance: 0.00004
            // passes as zero, while 0.01 or -0.01 refuses the delete.
            if (std::fabs(r.value(i).toDouble()) >= 0.00005) {
                ui::showWarning(window, balanceText);
                return true;
            }
        }
    }
    // Documents and open items (DWBM), member cards and customer goods codes
    // (KHBM), goods' suppliers, staff's and the options' default partners.
    for (const char *column : {"DWBM", "KHBM", "GHSBM", "MRKH", "DEFAULT_KH", "DEFAULT_GHS"})
        if (BLL_1::CheckInUse(c, QString::fromLatin1(column), code, caption, window))
            return true;
    // Cards are named even where the dictionary copy lacks the table's row.
    if (c.tableExists(QStringLiteral("HY_CARD"))
        && c.scalar(c.dialect().limit(QStringLiteral("select 1 from HY_CARD where KHBM=?"), 1), {code}).isValid()) {
        ui::showWarning(window, QStringLiteral("该[") + caption + QStringLiteral("]在[会员卡]中已使用，不能删除！"));
        return true;
    }
    return false;
}

const QStringList &partnerBalanceColumns()
{
    static const QStringList c{QStringLiteral("YUSYE"), QStringLiteral("YUFYE"), QStringLiteral("YINSYE"),
                               QStringLiteral("YINFYE")};
    return c;
}

const QStringList &memberTotalColumns()
{
    static const QStringList c{QStringLiteral("LJXF"), QStringLiteral("LJJF"), QStringLiteral("DXJF"),
                               QStringLiteral("CARD_CZ"), QStringLiteral("CARD_XF")};
    return c;
}

QString correctableCaption(const QString &column)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("YUSYE"), QStringLiteral("预收账款")}, {QStringLiteral("YUFYE"), QStringLiteral("预付账款")},
        {QStringLiteral("YINSYE"), QStringLiteral("应收账款")}, {QStringLiteral("YINFYE"), QStringLiteral("应付账款")},
        {QStringLiteral("LJXF"), QStringLiteral("累计消费")},   {QStringLiteral("LJJF"), QStringLiteral("累计积分")},
        {QStringLiteral("DXJF"), QStringLiteral("兑现积分")},   {QStringLiteral("CARD_CZ"), QStringLiteral("累计充值")},
        {QStringLiteral("CARD_XF"), QStringLiteral("卡累计消费")}};
    return captions.value(column.trimmed().toUpper());
}

QString correctionLogText(const QString &column, double change, const QString &code)
{
    // A negative change brings its own minus sign, so only the plus is added: 12.5 on YUSYE of K1
    // gives "调整预收账款+12.50[K1]". The cut to 30 takes from the end, so a long code is shortened
    // before the amount is.
    return (QStringLiteral("调整") + correctableCaption(column) + (change > 0 ? QStringLiteral("+") : QString())
            + QString::number(change, 'f', 2) + QLatin1Char('[') + code + QLatin1Char(']'))
        .left(30);
}

bool BalanceCorrections::add(const QString &code, const QString &column, double typed, double shown)
{
    // Normalizing first lets " yusye" and "YUSYE" add up in one entry. The caption test also
    // matters to write, which puts the key into the SQL text as a column name: only the names in
    // the caption table get through.
    const QString name = column.trimmed().toUpper();
    if (correctableCaption(name).isEmpty())
        return false;
    // A new entry starts at 0. Typing 120 over 100 and then 90 over 120 leaves +20 - 30 = -10.
    m_changes[code][name] += typed - shown;
    return true;
}

bool BalanceCorrections::isEmpty() const
{
    // The entry of an edit that was taken back stays in the map with a sum of 0, so the amounts
    // are tested and not just the map.
    for (const auto &[code, changes] : m_changes)
        for (const auto &[column, change] : changes)
            if (std::fabs(balanceAmount(change)) >= 0.005)
                return false;
    return true;
}

QStringList BalanceCorrections::write(db::Connection &c, const LogWriter &who) const
{
    QStringList written;
    for (const auto &[code, changes] : m_changes) {
        std::map<QString, double> deltas;
        for (const auto &[column, change] : changes) {
            // After rounding, the smallest change that is not zero is 0.01, so the 0.005 limit
            // separates it from 0 without an exact comparison.
            const double d = balanceAmount(change);
            if (std::fabs(d) >= 0.005)
                deltas[column] = d;
        }
        // A partner whose edits cancel out gets no update, no log row and no place in the returned
        // codes.
        if (deltas.empty())
            continue;
        QStringList sets;
        QVariantList params;
        // Every right-hand side reads the row as it was before the statement,
        // so a total gets each changed column as (old + change).
        const auto term = [&](const QString &column) {
            const QString stored = QStringLiteral("COALESCE(%1,0)").arg(column);
            if (!deltas.count(column))
                return stored;
            // Each call that yields a placeholder also appends its value, so a term must be made
            // exactly once for each place it takes in the statement, and in that order.
            params << deltas.at(column);
            return QStringLiteral("(%1+?)").arg(stored);
        };
        for (const auto &[column, d] : deltas) {
            const QString t = term(column);
            sets << column + QLatin1Char('=') + storedBalance(t);
        }
        const auto touches = [&](const QStringList &columns) {
            for (const QString &col : columns)
                if (deltas.count(col))
                    return true;
            return false;
        };
        // The terms are made one after another: their placeholders bind in this order.
        const auto total = [&](const QString &column, const QStringList &parts, const QString &signs) {
            if (!touches(parts))
                return;
            // signs holds the operators between the parts, one fewer than there are parts. With
            // YINSYE alone changed by 5, the update sets YINSYE and WLYE, and the parameters are
            // 5, 5 and the code.
            QString expr;
            for (int i = 0; i < parts.size(); ++i) {
                const QString t = term(parts.at(i));
                expr += (i == 0 ? QString() : QString(signs.at(i - 1))) + t;
            }
            sets << column + QLatin1Char('=') + storedBalance(expr);
        };
        total(QStringLiteral("WLYE"),
              {QStringLiteral("YINSYE"), QStringLiteral("YUSYE"), QStringLiteral("YINFYE"), QStringLiteral("YUFYE")},
              QStringLiteral("--+"));
        total(QStringLiteral("SYJF"), {QStringLiteral("LJJF"), QStringLiteral("DXJF")}, QStringLiteral("-"));
        total(QStringLiteral("CARD_YE"), {QStringLiteral("CARD_CZ"), QStringLiteral("CARD_XF")}, QStringLiteral("-"));
        // The code goes last because its placeholder, in the where clause, follows those of the
        // set list.
        params << code;
        if (c.exec(QStringLiteral("update BM_WLDW set %1 where BM=?").arg(sets.join(QLatin1Char(','))), params) == 0)
            throw PostingRefused(missingPartnerText(code));
        for (const auto &[column, d] : deltas)
            WriteLog(c, who, correctionLogText(column, d, code));
        written << code;
    }
    return written;
}

} // namespace core

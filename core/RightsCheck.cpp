/*
 * Answers whether a login may do something and builds SQL conditions that narrow queries to what
 * it may see. Rights come as text lists of codes, and the login "admin" passes every check without
 * its lists being read. The lacks functions return true when the right is missing and can tell the
 * user so themselves. The filter functions return text to append to a WHERE clause, where an empty
 * string means no restriction.
 */
#include "RightsCheck.h"

#include "BLL_2.h"
#include "platform/db/Connection.h"

namespace core {

namespace {

struct BillAction {
    const char *word;
    char digit;
    const char *caption;
};

const BillAction kActions[] = {
    {"See", '1', "查看权"},   {"Add", '2', "新增权"},   {"Delete", '3', "删除权"},
    {"Export", '4', "导出权"}, {"Print", '5', "打印权"}, {"OK", '6', "审核权"},
    {"Not OK", '7', "反审权(取消审核权)"},
};

QString quoted(const QString &code)
{
    return QLatin1Char('\'') + code + QLatin1Char('\'');
}

} // namespace

bool isAdminLogin(const QString &loginName)
{
    return loginName == QLatin1String("admin");
}

// The quotes are part of the search, so code A1 is not found inside 'A10'.
bool rightListHas(const QString &list, const QString &code)
{
    return list.contains(quoted(code));
}

// Accepts both list forms. From '01','02' the outer quotes go first, leaving 01','02, which splits
// on ',' into 01 and 02. A list not wrapped in quotes splits on plain commas, and empty parts are
// dropped.
QStringList rightListCodes(const QString &list)
{
    const QString t = list.trimmed();
    if (t.isEmpty())
        return {};
    if (t.size() >= 2 && t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\'')))
        return t.mid(1, t.size() - 2).split(QStringLiteral("','"));
    return t.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

bool lacksRight(QWidget *window, const QString &code, const QString &loginName, const QString &otherRights,
                db::Connection *c)
{
    if (isAdminLogin(loginName) || rightListHas(otherRights, code))
        return false;
    // Without a window the check is silent and only answers.
    if (window) {
        QString caption;
        // The name only serves the message; if it cannot be read, the right is still refused.
        try {
            if (c && c->isOpen())
                caption = c->scalar(QStringLiteral("select MC from GG_QX where ZJF=?"), {code}).toString();
        } catch (const db::DbError &) {
        }
        BLL_2::ShowMsg(window, QStringLiteral("对不起，您没有[") + caption
                                   + QStringLiteral("]！\r\n\r\n请在[系统维护->权限设置->其它]中设置！"));
    }
    return true;
}

bool lacksBillRight(const QString &kind, const QString &action, const QString &loginName, const QString &billRights)
{
    if (isAdminLogin(loginName))
        return false;
    // Only the part before the first underscore counts: kind AB_2 with action Print looks for
    // 'AB5'.
    const QString base = kind.section(QLatin1Char('_'), 0, 0);
    const BillAction *a = nullptr;
    for (const BillAction &x : kActions)
        if (action == QLatin1String(x.word))
            a = &x;
    // An unknown action is refused, though admin has already passed above.
    if (!a) {
        BLL_2::ShowMsg(nullptr, QStringLiteral("权限错误！"));
        return true;
    }
    if (rightListHas(billRights, base + QLatin1Char(a->digit)))
        return false;
    BLL_2::ShowMsg(nullptr, QStringLiteral("对不起，您没有该单据的[") + QString::fromUtf8(a->caption)
                                + QStringLiteral("]！\r\n\r\n请在[系统维护->权限设置->单据]中设置！"));
    return true;
}

QString deptFilter(const QString &field, const QString &joiner, const QString &loginName, const QString &deptRights)
{
    if (isAdminLogin(loginName))
        return {};
    const QString head = QLatin1Char(' ') + joiner + QLatin1Char(' ') + field;
    const QStringList codes = rightListCodes(deptRights);
    // No codes must still produce a condition, because an empty result would lift the restriction.
    if (codes.isEmpty())
        return head + QStringLiteral("=''");
    QStringList literals;
    // Quotes inside a code are doubled to keep the literal whole. Codes 01 and 02 with joiner
    // "and" and field BM give " and BM in ('01','02')".
    for (QString code : codes)
        literals << quoted(code.replace(QLatin1Char('\''), QStringLiteral("''")));
    return head + QStringLiteral(" in (") + literals.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString partnerKindFilter(const QString &field, const QString &loginName, const QString &otherRights)
{
    if (isAdminLogin(loginName))
        return {};
    QStringList kinds;
    if (!rightListHas(otherRights, QStringLiteral("SEE_GHS")))
        kinds << QStringLiteral("1");
    if (!rightListHas(otherRights, QStringLiteral("HY_SEE")))
        kinds << QStringLiteral("3");
    if (kinds.isEmpty())
        return {};
    // Lacking only HY_SEE, field LB gives " and (LB is null or LB not in (3))". The null test is
    // needed because NOT IN is never true for NULL, and rows without a kind would vanish.
    return QStringLiteral(" and (%1 is null or %1 not in (%2))").arg(field, kinds.join(QLatin1Char(',')));
}

} // namespace core

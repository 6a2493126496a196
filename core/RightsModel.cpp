/*
 * Builds, reads, compares and stores the four rights lists, which are text columns on the staff
 * and group rows. saveRights and copyGroupToMembers work inside a transaction, and
 * copyGroupToMembers takes its source from readRights. widens only compares: a caller must ask it
 * before saving, because saveRights does not. Stored changes reach the running program through
 * reloadOperatorRights, which refreshes the data module's copy.
 */
#include "RightsModel.h"

#include "DMForm.h"
#include "RightsCheck.h"
#include "platform/db/Transaction.h"

namespace core {

QString quoteRight(const QString &code)
{
    return QLatin1Char('\'') + code + QLatin1Char('\'');
}

bool hasRight(const QString &list, const QString &code)
{
    return rightListHas(list, code);
}

// Codes A and B give 'A','B'; no codes give an empty string.
QString joinRights(const QStringList &codes)
{
    QStringList quoted;
    quoted.reserve(codes.size());
    for (const QString &c : codes)
        quoted << quoteRight(c);
    return quoted.join(QLatin1Char(','));
}

bool menuItemAllowed(const QString &loginName, const QString &menuRights, const QString &code)
{
    return isAdminLogin(loginName) || rightListHas(menuRights, code);
}

std::vector<BillKind> billKinds(db::Connection &c)
{
    std::vector<BillKind> kinds;
    db::Rows r = c.query(QStringLiteral("select TableName,BillName from GG_TB_ZB where BillName is not null and BillName<>'' order by ID"));
    // A dictionary table XSD_ZB gives the code XSD. A right is that code plus a digit, so XSD1 is
    // its view right.
    while (r.next())
        kinds.push_back({r.value(0).toString().left(3).toUpper(), r.value(1).toString()});
    // These codes are longer than three letters, so they are added whole, after the dictionary's.
    kinds.push_back({QStringLiteral("QCKCD"), QStringLiteral("期初库存单")});
    kinds.push_back({QStringLiteral("QCWLD"), QStringLiteral("期初往来单")});
    kinds.push_back({QStringLiteral("QCKMD"), QStringLiteral("期初科目单")});
    kinds.push_back({QStringLiteral("JZPZ"), QStringLiteral("记账凭证(单)")});
    return kinds;
}

// Digits count from 1: 4 reads index 3, the export caption, while 0 or 8 gives an empty text.
QString billRightCaption(int digit)
{
    static const char *const captions[] = {"查看权", "新增权", "删除权", "导出权", "打印权", "审核权", "反审权"};
    return digit >= 1 && digit <= 7 ? QString::fromUtf8(captions[digit - 1]) : QString();
}

namespace {
// A table name cannot be bound as a parameter, so it comes from these two constants.
QString subjectTable(Subject kind)
{
    return kind == Subject::Staff ? QStringLiteral("BM_YG") : QStringLiteral("BM_QXZ");
}
} // namespace

RightsLists readRights(db::Connection &c, Subject kind, const QString &code)
{
    RightsLists l;
    db::Rows r = c.query(QStringLiteral("select QX_CD,QX_DJ,QX_BM,QX_QT from %1 where BM=?").arg(subjectTable(kind)), {code});
    if (r.next()) {
        l.menu = r.value(0).toString();
        l.bill = r.value(1).toString();
        l.dept = r.value(2).toString();
        l.other = r.value(3).toString();
    }
    return l;
}

QString staffGroup(db::Connection &c, const QString &staffCode)
{
    return c.scalar(QStringLiteral("select QXZ from BM_YG where BM=?"), {staffCode}).toString();
}

void saveRights(db::Connection &c, Subject kind, const QString &code, const RightsLists &l, const QString &staffGroupCode)
{
    db::runInTransaction(c, [&] {
        int n;
        if (kind == Subject::Staff)
            n = c.exec(QStringLiteral("update BM_YG set QX_CD=?,QX_DJ=?,QX_BM=?,QX_QT=?,QXZ=? where BM=?"),
                       {l.menu, l.bill, l.dept, l.other, staffGroupCode, code});
        else
            n = c.exec(QStringLiteral("update BM_QXZ set QX_CD=?,QX_DJ=?,QX_BM=?,QX_QT=? where BM=?"),
                       {l.menu, l.bill, l.dept, l.other, code});
        // No updated row means the subject is gone; the throw keeps callers from reporting a save.
        if (n != 1)
            throw db::DbError(QStringLiteral("记录[%1]已不存在").arg(code));
    });
}

int copyGroupToMembers(db::Connection &c, const QString &groupCode)
{
    return db::runInTransaction(c, [&] {
        // The group's stored lists, not the editor's unsaved ticks.
        const RightsLists l = readRights(c, Subject::Group, groupCode);
        return c.exec(QStringLiteral("update BM_YG set QX_CD=?,QX_DJ=?,QX_BM=?,QX_QT=? where QXZ=?"),
                      {l.menu, l.bill, l.dept, l.other, groupCode});
    });
}

// Codes taken away do not count: from 'XSD1','XSD2' to 'XSD1' is false, the other way round true.
bool widens(const RightsLists &from, const RightsLists &to)
{
    const auto adds = [](const QString &held, const QString &next) {
        for (const QString &code : rightListCodes(next))
            if (!rightListHas(held, code))
                return true;
        return false;
    };
    return adds(from.menu, to.menu) || adds(from.bill, to.bill) || adds(from.dept, to.dept) || adds(from.other, to.other);
}

QString ownRightsRefusal()
{
    return QStringLiteral("对不起，您不能扩大自己的权限！\n\n请由管理员或其他有[权限设置]权的操作员设置。");
}

void reloadOperatorRights(TFormDM &dm)
{
    // Read before any assignment, so a throw leaves the old lists in place.
    const RightsLists l = readRights(dm.MainConnection, Subject::Staff, dm.Login.OperatorCode);
    dm.Rights.MenuRights = l.menu;
    dm.Rights.BillRights = l.bill;
    dm.Rights.DeptRights = l.dept;
    dm.Rights.OtherRights = l.other;
    // Asked last, once OtherRights holds the new list; the null window means no message.
    dm.Rights.HideCost = dm.LacksRight(nullptr, QStringLiteral("SEE_CB"));
}

} // namespace core

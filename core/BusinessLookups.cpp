#include "BusinessLookups.h"

#include "platform/db/Connection.h"
#include "platform/db/Dialect.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Dialogs.h"

#include <QDateTime>
#include <QRegularExpression>

namespace BLL_2 {

namespace {

void requireColumn(const QString &column)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!re.match(column).hasMatch())
        throw std::invalid_argument("not a column name: " + column.toStdString());
}

struct PriceKind {
    const char *name;
    const char *column;
};
constexpr PriceKind kPriceKinds[] = {
    {"成本价", "CBJJ"}, {"定价", "PRICE"}, {"批发价", "PFJ"}, {"零售价", "LSJ"}, {"会员价", "HYJ"}};

struct PaymentKind {
    int code;
    const char *name;
};
constexpr PaymentKind kPaymentKinds[] = {{0, "现金"},       {1, "存款"},       {2, "储值卡"},     {4, "代金券"},
                                         {5, "支付宝支付"}, {6, "微信支付"}, {8, "积分兑现金"}, {9, "多帐户"}};

double lastPrice(db::Connection &c, const char *header, const char *lines, const QString &partnerCode,
                 const QString &goodsCode)
{
    const QString sql = QStringLiteral("select M.DJ from %1 Z,%2 M where Z.ID=M.ID\n"
                                       "and Z.DWBM=?\n"
                                       "and M.SPBM=?\n"
                                       "and Z.SH='T' order by Z.RQ desc,Z.ID desc")
                            .arg(QLatin1String(header), QLatin1String(lines));
    return c.scalar(c.dialect().limit(sql, 1), {partnerCode, goodsCode}).toDouble();
}

} // namespace

QString SqlNow(db::Connection &c)
{
    return c.dialect().now();
}

QString CostDeptOf(const QString &lx, const QString &bm, const QString &fl)
{
    return lx.trimmed() == QStringLiteral("科室") ? fl : bm;
}

void CostDept(db::Connection &c, QString &deptCode)
{
    db::Rows r = c.query(QStringLiteral("select BM,FL,LX from BM_BM where BM=?"), {deptCode});
    deptCode = r.next() ? CostDeptOf(r.text(QStringLiteral("LX")), r.text(QStringLiteral("BM")), r.text(QStringLiteral("FL")))
                        : QString();
}

QString PriceKindNames(bool withCost)
{
    return withCost ? QStringLiteral("成本价,定价,批发价,零售价,会员价") : QStringLiteral("定价,批发价,零售价,会员价");
}

QString PriceFieldOf(const QString &priceKind, const QString &fallback)
{
    for (const PriceKind &k : kPriceKinds)
        if (priceKind == QString::fromUtf8(k.name))
            return QString::fromLatin1(k.column);
    return fallback.isEmpty() ? QStringLiteral("LSJ") : fallback;
}

double GoodsPrice(db::Connection &c, const QString &column, const QString &goodsCode)
{
    requireColumn(column);
    db::Rows r = c.query(QStringLiteral("select %1,PRICE from BM_SP where BM=?").arg(column), {goodsCode});
    if (!r.next())
        return 0;
    const double v = r.value(0).toDouble();
    return v != 0 ? v : r.value(1).toDouble();
}

double GoodsValue(db::Connection &c, const QString &column, const QString &goodsCode)
{
    requireColumn(column);
    return c.scalar(QStringLiteral("select %1 from BM_SP where BM=?").arg(column), {goodsCode}).toDouble();
}

double LastPurchasePrice(db::Connection &c, const QString &partnerCode, const QString &goodsCode)
{
    return lastPrice(c, "RKD_ZB", "RKD_MX", partnerCode, goodsCode);
}

double LastSalePrice(db::Connection &c, const QString &partnerCode, const QString &goodsCode)
{
    return lastPrice(c, "XSD_ZB", "XSD_MX", partnerCode, goodsCode);
}

double AdjustedPrice(db::Connection &c, const QString &deptCode, const QString &goodsCode, const QString &column,
                     const QDate &date)
{
    requireColumn(column);
    // The callers ask with the stock department, so an adjustment made for
    // one of its sections (a code below it) holds for it too, and "%" for
    // every department. An empty department asks for "%" only: its pattern
    // would otherwise take any department's prices. Validity is whole days,
    // both included, whatever time of day its dates were stored with; of two
    // bills of one date the later number wins.
    QString sql = QStringLiteral("select M.%1 from TJD_ZB Z,TJD_MX M where Z.ID=M.ID\n"
                                 "and M.SPBM=? and Z.SSSJ1<? and Z.SSSJ2>=? and Z.SH='T'\n")
                      .arg(column);
    // The day's bounds in local time, made once per date: a scan asks for
    // every line, and each local time asks the system for the time zone.
    thread_local QDate boundsDate;
    thread_local QVariant dayEnd, dayStart;
    if (date != boundsDate || !boundsDate.isValid()) {
        dayEnd = c.toDb(QDateTime(date.addDays(1), QTime(0, 0)));
        dayStart = c.toDb(QDateTime(date, QTime(0, 0)));
        boundsDate = date;
    }
    QVariantList params{goodsCode, dayEnd, dayStart};
    if (deptCode.isEmpty()) {
        sql += QStringLiteral("and Z.BMBM='%'");
    } else {
        // A prefix compared, not a bound LIKE pattern: SQLite plans a
        // statement again for every new pattern, and a scan asks each time.
        sql += QStringLiteral("and (substr(Z.BMBM,1,%1)=? or Z.BMBM='%')").arg(deptCode.size());
        params << deptCode;
    }
    sql += QStringLiteral(" order by Z.RQ desc,Z.ID desc");
    return c.scalar(c.dialect().limit(sql, 1), params).toDouble();
}

QString InvoiceKinds()
{
    return QStringLiteral("收据,普通发票,增值税发票");
}

QString PaymentKindCodes()
{
    return QStringLiteral("0,1,2,4,5,6,8,9");
}

QString PaymentKindName(const QString &code)
{
    bool ok = false;
    const int n = code.trimmed().toInt(&ok);
    if (!ok)
        return {};
    for (const PaymentKind &k : kPaymentKinds)
        if (k.code == n)
            return QString::fromUtf8(k.name);
    return {};
}

} // namespace BLL_2

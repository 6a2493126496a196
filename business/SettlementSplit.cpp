/*
 * Calculates and checks how one amount is split over several settlement methods, working on plain
 * structs without touching the database. In a sale, a typed amount passes CheckTender,
 * RecomputeTender derives change and kept amounts from SK, and its totals feed the checks made at
 * OK; a return sums JSJE directly. Empty rows must be dropped before HeaderMethodAfterOk, which
 * decides by the number of rows left. The result of EvaluatePromotion governs which coupon amounts
 * and numbers the other functions accept.
 */
#include "SettlementSplit.h"

#include "core/NumberEntry.h"
#include "platform/text/Decimal.h"

#include <cmath>

namespace business {

namespace {

using text::Decimal;

// Amounts, rates and thresholds as the decimals their columns hold.
Decimal dec(double v)
{
    // Doubles are brought to one fixed scale before they are added or compared, so that 0.1 + 0.2
    // does not come out above 0.3.
    return Decimal::of(v, core::kColumnScale);
}

// An amount to the cent.
double cents(const Decimal &v)
{
    return v.roundedTo(core::kMoneyScale).toDouble();
}

// The member pointer lets one loop total either JSJE or SK. The index in except is left out; the
// default -1 matches no row.
Decimal sumOf(const std::vector<SplitRow> &rows, double SplitRow::*field, int except = -1)
{
    Decimal total = Decimal::units(0, core::kColumnScale);
    for (size_t i = 0; i < rows.size(); ++i)
        if (int(i) != except)
            total += dec(rows[i].*field);
    return total;
}

} // namespace

QString AmountText(double value)
{
    return core::roundChecked(value, 2).text;
}

std::vector<SplitRow> BuildSplitRows(const std::vector<PayMethod> &methods)
{
    std::vector<SplitRow> rows;
    for (const PayMethod &m : methods) {
        if (m.LX == KindSeveral)
            continue;
        // The row holds its own copy of the method and starts with zero amounts, so it does not
        // depend on the list afterwards.
        SplitRow r;
        r.method = m;
        rows.push_back(r);
    }
    return rows;
}

PayMethod SeveralMethod(const std::vector<PayMethod> &methods)
{
    for (const PayMethod &m : methods)
        if (m.LX == KindSeveral)
            return m;
    // The empty result has LX 0, which equals KindCash, so a caller must test BM to see that
    // nothing was found.
    return {};
}

int InitialRow(const std::vector<SplitRow> &rows, const QString &headerMethod, const QString &severalCode,
               const QString &defaultMethod)
{
    // The test for an empty several code matters: without it an empty header method would equal it
    // and select the default method instead of falling back to the first row.
    const QString wanted = (!severalCode.isEmpty() && headerMethod == severalCode) ? defaultMethod : headerMethod;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].method.BM == wanted)
            return int(i);
    return rows.empty() ? -1 : 0;
}

double SettledTotal(const std::vector<SplitRow> &rows)
{
    return cents(sumOf(rows, &SplitRow::JSJE));
}

QString CheckReturnOk(const QString &kindCode, double yjs, double total)
{
    // Only this kind code is limited, and a total equal to the amount due passes.
    if (kindCode == QLatin1String("XTD_POS") && dec(yjs) < dec(total))
        return QStringLiteral("[结算金额]合计不能大于[应付]！");
    return {};
}

// Works from SK alone and overwrites JSJE on every row, so it must run again after any SK changes.
// With 80 due, 30 by card and 100 in cash, 130 is tendered: the cash row gives 50 change and keeps
// 50, kept is 80 and nonCash is 30.
TenderTotals RecomputeTender(std::vector<SplitRow> &rows, double yjs)
{
    TenderTotals t;
    const Decimal tendered = sumOf(rows, &SplitRow::SK), due = dec(yjs);
    Decimal kept = Decimal::units(0, core::kColumnScale), nonCash = kept;
    t.tendered = cents(tendered);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        SplitRow &r = *it;
        Decimal rowKept = dec(r.SK);
        if (r.method.LX == KindCash) {
            Decimal change = Decimal::units(0, core::kColumnScale);
            // Change is given only when this row's cash covers the whole excess. With 80 due, 100
            // by card and 10 in cash, the excess of 30 is more than the 10, so no change is given.
            if (tendered > due && tendered - due <= dec(r.SK))
                change = tendered - due;
            r.ZL = cents(change);
            rowKept = dec(r.SK) - change;
            t.change = r.ZL;
        } else {
            nonCash += dec(r.SK);
        }
        r.JSJE = cents(rowKept);
        kept += rowKept;
    }
    t.kept = cents(kept);
    t.nonCash = cents(nonCash);
    return t;
}

// Looks at one row only; the sum over all non-cash rows is left to CheckSalesOk.
QString CheckTender(const SplitRow &row, double value, double yjs, bool counterMode, const CouponPromotion &promo)
{
    const int lx = row.method.LX;
    if (row.paidByCode)
        return QStringLiteral("已支付成功，不能重复支付！");
    // Cash may exceed the amount due because the excess can go back as change.
    if (lx != KindCash && dec(value) > dec(yjs))
        return QStringLiteral("当前结算方式的[收款]不能大于[应收金额]！");
    // While a promotion runs, the coupon amount comes from entered coupon numbers, unless numbers
    // are ignored; then it is typed, up to the allowed value.
    if (lx == KindCoupon && promo.active) {
        if (!promo.ignoreNumbers)
            return QStringLiteral("当前结算方式不能直接输入[收款]！");
        if (dec(value) > dec(promo.allowed))
            return QStringLiteral("当前结算方式的[收款]不能大于可抵扣代金券金额(%1)！").arg(AmountText(promo.allowed));
    }
    if (counterMode && (lx == KindAlipay || lx == KindWxPay))
        return QStringLiteral("当前结算方式不能直接输入[收款]！");
    return {};
}

QString CheckTicketNumber(const SplitRow &row, const CouponPromotion &promo)
{
    if (row.method.LX == KindCoupon && promo.active && !promo.ignoreNumbers)
        return QStringLiteral("不能在[票据号码]中直接填写代金券的号码！");
    return {};
}

QString CheckSalesOk(double yjs, double nonCash)
{
    // Two cards of 30 each pass CheckTender against 50 due, but their 60 together is refused here.
    // Amounts due of 0 or less are not tested.
    if (dec(yjs).sign() > 0 && dec(nonCash) > dec(yjs))
        return QStringLiteral("所有非现金的[结算方式]，其[实收]合计不能大于[应收金额]！");
    return {};
}

QString counterRefundText()
{
    return QStringLiteral("本单应收金额为负数，只能以[现金]全额退款！\n\n顾客退货请使用[前台退货]。");
}

QString CheckCounterRefund(double yjs, const TenderTotals &totals)
{
    // Needs totals from a current RecomputeTender. With -20 due, -20 in cash passes, while -20 by
    // card makes nonCash -20 and is refused.
    if (dec(yjs).sign() >= 0 || (dec(totals.kept) == dec(yjs) && dec(totals.nonCash).sign() == 0))
        return {};
    return counterRefundText();
}

void DropEmptyRows(std::vector<SplitRow> &rows, bool bySk)
{
    // Sales go by SK because a used row can keep nothing: with 80 due, 80 by card and 20 in cash,
    // the cash is all change and its JSJE is 0, yet the row stays.
    std::vector<SplitRow> kept;
    for (const SplitRow &r : rows)
        if ((bySk ? r.SK : r.JSJE) != 0)
            kept.push_back(r);
    rows.swap(kept);
}

std::optional<PayMethod> HeaderMethodAfterOk(const std::vector<SplitRow> &rows, const std::vector<PayMethod> &methods,
                                             const QString &defaultMethod)
{
    if (rows.size() == 1)
        return rows.front().method;
    if (rows.size() >= 2) {
        const PayMethod several = SeveralMethod(methods);
        // Without a several-methods entry there is no code to put in the header, so it is left
        // unchanged.
        if (several.BM.isEmpty())
            return std::nullopt;
        return several;
    }
    for (const PayMethod &m : methods)
        if (m.BM == defaultMethod)
            return m;
    return std::nullopt;
}

// Does not change the rows; the caller gets the row index, amount and points to store.
PointsUse ExchangePoints(const std::vector<SplitRow> &rows, double yjs, double points, double pointsPerCashUnit)
{
    PointsUse use;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].method.LX == KindPoints) {
            use.row = int(i);
            break;
        }
    if (use.row < 0) {
        use.refusal = QStringLiteral("没有找到与[积分兑现金]相对应的结算方式！");
        return use;
    }
    // What the other rows leave open, the cash value of the points, and the
    // whole points an amount takes, all in decimal: 0.29 yuan at 100 points
    // a yuan takes 29 points.
    Decimal open = dec(yjs) - sumOf(rows, &SplitRow::SK, use.row);
    // The other rows may already exceed the amount due; points then have nothing to cover.
    if (open.sign() < 0)
        open = Decimal::units(0, core::kColumnScale);
    open = open.roundedTo(core::kMoneyScale);
    const Decimal rate = dec(pointsPerCashUnit);
    const Decimal value = rate.sign() > 0 ? Decimal::divide(dec(points), rate, core::kMoneyScale)
                                          : Decimal::units(0, core::kMoneyScale);
    // At 100 points a yuan, 500 points are worth 5.00. With 12.00 open, all 500 go for 5.00; with
    // 3.00 open, 300 points go.
    if (open > value) {
        use.DXJF = points;
        use.SK = value.toDouble();
    } else {
        use.SK = open.toDouble();
        // A fraction of a point is not charged: 0.33 at 10 points a yuan takes 3.
        use.DXJF = double((open * rate).floored());
    }
    use.message = QStringLiteral("本次共消耗%1点积分，剩余%2点积分。")
                      .arg(core::roundChecked(use.DXJF, 4).text, core::roundChecked(points - use.DXJF, 4).text);
    return use;
}

CouponPromotion EvaluatePromotion(const CouponOptions &options, double base, bool member)
{
    CouponPromotion p;
    if (!options.enabled)
        return p;
    // Set before the customer and amount are tested, so a sale that does not qualify still has an
    // active promotion with 0 allowed, and coupons stay restricted.
    p.active = true;
    p.ignoreNumbers = options.ignoreNumbers;
    p.voucherButton = !options.ignoreNumbers;
    const bool qualifies = !options.membersOnly || member;
    const Decimal amount = dec(base), step = dec(options.stepAmount), stepValue = dec(options.stepValue);
    if (!qualifies || amount < step)
        return p;
    double toSpend = 0, nextValue = 0;
    // With a step of 100 worth 10, a base of 250 reaches two steps: 20 is allowed, and 50 more
    // would allow 30. If either setting is zero, coupons may cover the whole base.
    if (!step.isZero() && !stepValue.isZero()) {
        // Whole steps reached: 300.00 reaches a step of 100 three times.
        const Decimal steps = Decimal::units(Decimal::wholeTimes(amount, step), 0);
        const Decimal next = steps + Decimal::units(1, 0);
        p.allowed = cents(steps * stepValue);
        nextValue = cents(next * stepValue);
        toSpend = cents(next * step - amount);
    } else {
        p.allowed = base;
    }
    p.panelText = QStringLiteral(" 消费已满%1元，可抵扣代金券%2元。").arg(AmountText(base), AmountText(p.allowed));
    // On an exact multiple, such as 300 with a step of 100, the distance is a full step and the
    // hint is left out.
    if (toSpend > 0 && toSpend < options.stepAmount)
        p.panelText += QStringLiteral("若再消费%1元，即可抵扣代金券%2元。").arg(AmountText(toSpend), AmountText(nextValue));
    return p;
}

bool HasToken(const QString &list, const QString &number)
{
    // Comparing whole entries keeps 123 from matching inside "1234,55".
    const QStringList parts = list.split(QLatin1Char(','));
    for (const QString &p : parts)
        if (p.trimmed() == number.trimmed())
            return true;
    return false;
}

// The row is written only after every check has passed, so a refusal leaves it as it was.
QString TakeCoupon(SplitRow &row, const QString &number, const std::optional<CouponInfo> &info, const QDate &today,
                   double allowed)
{
    const QString prefix = QStringLiteral("代金券编号(") + number;
    if (!info)
        return prefix + QStringLiteral(")不存在！");
    if (info->ZT == 1)
        return prefix + QStringLiteral(")已使用！");
    // Both dates are inclusive, and an invalid date sets no limit on its side.
    if (info->QQ.isValid() && info->QQ > today)
        return prefix + QStringLiteral(")尚未到使用期！");
    if (info->ZQ.isValid() && info->ZQ < today)
        return prefix + QStringLiteral(")已过期！");
    // Catches a number entered twice on this row, which the looked-up state may not show yet.
    if (!row.PH.isEmpty() && HasToken(row.PH, number))
        return prefix + QStringLiteral(")已使用！");
    Decimal total = dec(row.SK) + dec(info->MZ);
    // The last coupon may be used in part. With 50 allowed, 40 taken and a face value of 20, the
    // excess of 10 is cut and SK becomes 50; with 50 already taken the coupon would add nothing
    // and is refused.
    if (total > dec(allowed)) {
        if (dec(info->MZ) <= total - dec(allowed))
            return QStringLiteral("[代金券]用多了！");
        total = dec(allowed);
    }
    // The comma is the separator HasToken splits on.
    row.PH = row.PH.isEmpty() ? number : row.PH + QLatin1Char(',') + number;
    row.SK = cents(total);
    return {};
}

} // namespace business

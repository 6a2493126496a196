/*
 * Loads the enabled settlement methods and turns a chosen one into the settlement rows of a
 * dataset. The list from LoadPayMethods feeds both the lookup by code and the rebuild, so the
 * caller keeps it alive while it uses a method found in it. A rebuild ends by placing the amount,
 * which can also be done alone when the rows stay and only the amount changes.
 */
#include "SettlementRows.h"

#include "platform/db/Dataset.h"

namespace business {

std::vector<PayMethod> LoadPayMethods(db::Connection &c, const QString &kinds)
{
    // One placeholder and one bound integer per kind, kept in step: "0,1,9" gives "?,?,?" and the
    // values 0, 1 and 9.
    QStringList marks;
    QVariantList params;
    for (const QString &k : kinds.split(QLatin1Char(','), Qt::SkipEmptyParts))
        marks << QStringLiteral("?"), params << k.trimmed().toInt();
    std::vector<PayMethod> out;
    // Without kinds the condition becomes "in (null)", which is valid SQL and matches no row, so
    // the list comes back empty.
    db::Rows r = c.query(QStringLiteral("select * from BM_JSFS where QY_FLAG='T' and LX in (%1) order by BM")
                             .arg(marks.isEmpty() ? QStringLiteral("null") : marks.join(QLatin1Char(','))),
                         params);
    while (r.next()) {
        PayMethod m;
        m.BM = r.text(QStringLiteral("BM"));
        m.MC = r.text(QStringLiteral("MC"));
        m.LX = r.value(QStringLiteral("LX")).toInt();
        m.KM1BM = r.text(QStringLiteral("KM1BM"));
        m.KM2BM = r.text(QStringLiteral("KM2BM"));
        m.KM3BM = r.text(QStringLiteral("KM3BM"));
        m.KMBM = r.text(QStringLiteral("KMBM"));
        m.KMQC = r.text(QStringLiteral("KMQC"));
        out.push_back(std::move(m));
    }
    return out;
}

// The result points into the caller's vector and dangles once that vector is destroyed or
// reallocated.
const PayMethod *FindPayMethod(const std::vector<PayMethod> &methods, const QString &code)
{
    for (const PayMethod &m : methods)
        if (m.BM == code)
            return &m;
    return nullptr;
}

void RebuildSettlementRows(db::Dataset &rows, const QString &number, const PayMethod *method,
                           const std::vector<PayMethod> &methods, double firstAmount)
{
    // Removing from the end keeps the remaining indexes valid.
    while (rows.rowCount() > 0)
        rows.removeRow(rows.rowCount() - 1);
    // A null method leaves this empty, so the dataset ends without rows.
    std::vector<const PayMethod *> chosen;
    if (method && method->LX == KindSeveral) {
        for (const PayMethod &each : methods)
            if (each.LX != KindSeveral)
                chosen.push_back(&each);
    } else if (method) {
        chosen.push_back(method);
    }
    const bool hasKind = rows.columnIndex(QStringLiteral("LX")) >= 0;
    for (const PayMethod *each : chosen) {
        const int r = rows.appendRow();
        rows.setValue(r, QStringLiteral("ID"), number);
        rows.setValue(r, QStringLiteral("XH"), r + 1);
        rows.setValue(r, QStringLiteral("BM"), each->BM);
        rows.setValue(r, QStringLiteral("MC"), each->MC);
        rows.setValue(r, QStringLiteral("KM1BM"), each->KM1BM);
        rows.setValue(r, QStringLiteral("KM2BM"), each->KM2BM);
        rows.setValue(r, QStringLiteral("KM3BM"), each->KM3BM);
        rows.setValue(r, QStringLiteral("KMBM"), each->KMBM);
        rows.setValue(r, QStringLiteral("KMQC"), each->KMQC);
        if (hasKind)
            rows.setValue(r, QStringLiteral("LX"), each->LX);
    }
    // Runs after the loop because it needs the finished rows.
    PutAmountOnFirstRow(rows, firstAmount);
}

void PutAmountOnFirstRow(db::Dataset &rows, double amount)
{
    // Cells are written only when they differ, so a repeated call with the same amount sets
    // nothing. The other rows get null, not 0.
    for (int r = rows.rowCount() - 1; r >= 0; --r) {
        const QVariant want = r == 0 ? QVariant(amount) : QVariant();
        if (!db::sameValue(rows.value(r, QStringLiteral("JSJE")), want))
            rows.setValue(r, QStringLiteral("JSJE"), want);
        if (!rows.value(r, QStringLiteral("PH")).isNull())
            rows.setValue(r, QStringLiteral("PH"), QVariant());
    }
}

} // namespace business

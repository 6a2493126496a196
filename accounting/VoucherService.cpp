/*
 * Answers the questions the document frame puts to a voucher through its virtual methods, working
 * on the frame's header and line datasets. Unaudit is guarded twice, by a condition for the
 * frame's SQL and by a refusal with its own text, both keyed on DJLX being SG, the value
 * fillNewHeader gives. An exception from postEffects stops an audit or unaudit whose date lies
 * before the current period. applyTemplate stands apart and rewrites the line dataset.
 */
#include "VoucherService.h"

#include "core/PartnerPosting.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"

namespace accounting {

const business::DocumentKindInfo &voucherKind()
{
    return *business::documentKindInfo(QStringLiteral("JZPZ"));
}

// Bases are built in declaration order, so ownSession exists by the time DocumentService receives
// it.
VoucherService::VoucherService(business::DocumentSession session, bool dialogTexts)
    : OwnedSession{std::move(session)}, business::DocumentService(voucherKind(), ownSession), m_dialogTexts(dialogTexts)
{
}

void VoucherService::fillNewHeader(int row)
{
    db::Dataset &h = header();
    h.setValue(row, QStringLiteral("PZZ"), QStringLiteral("记帐"));
    h.setValue(row, QStringLiteral("FJS"), 1);
    h.setValue(row, QStringLiteral("DJLX"), QStringLiteral("SG"));
}

std::optional<business::Refusal> VoucherService::checkHeader()
{
    if (headerValue(QStringLiteral("PZZ")).toString().trimmed().isEmpty())
        return business::Refusal{m_dialogTexts ? QStringLiteral("还没有填写[凭证字]呢！") : QStringLiteral("请先填写[凭证字]！"),
                                 QStringLiteral("PZZ"), -1};
    return std::nullopt;
}

std::optional<business::Refusal> VoucherService::checkLines()
{
    return checkVoucherLines(*lines(), number());
}

QString VoucherService::unauditCondition(QVariantList &) const
{
    // Machine vouchers leave the audited state only through the step that wrote them.
    return QStringLiteral(" and DJLX='SG'");
}

std::optional<QString> VoucherService::unauditRefusal()
{
    // SH='T' limits the test to audited vouchers; when no value comes back, nothing is refused
    // here.
    const QVariant kind = connection().scalar(QStringLiteral("select DJLX from JZPZ_ZB where ID=? and SH='T'"), {number()});
    if (kind.isValid() && kind.toString() != QLatin1String("SG"))
        return texts::machineNoUnaudit();
    return std::nullopt;
}

void VoucherService::postEffects(const business::StoredBill &bill, bool audit)
{
    // The closing takes the options row first; waiting for it here means a
    // voucher is either counted by the closing or refused after it.
    const std::optional<QDate> start = currentPeriodStart(connection(), true);
    if (!start)
        return;
    // With a period starting 1 March, 28 February is refused, while 1 March and later pass.
    const QDate date = db::toDateTime(bill.headerValue(QStringLiteral("RQ"))).date();
    if (date.isValid() && date < *start)
        throw core::PostingRefused(audit ? texts::closedNoAudit() : texts::closedNoUnaudit());
}

void VoucherService::applyTemplate(const QString &templateCode, const QString &summary)
{
    db::Dataset &l = *lines();
    // Removing from the end leaves the indexes of the remaining rows unchanged.
    while (l.rowCount() > 0)
        l.removeRow(l.rowCount() - 1);
    db::Rows r = connection().query(
        QStringLiteral("select KM1BM,KM2BM,KM3BM,KMBM,KMQC,JFJE,DFJE from JZPZ_MB where BM=? order by XH"), {templateCode});
    while (r.next()) {
        const int row = l.appendRow();
        l.setValue(row, QStringLiteral("ID"), number());
        // Lines are numbered from 1: the first appended row is 0 and gets XH 1.
        l.setValue(row, QStringLiteral("XH"), row + 1);
        l.setValue(row, QStringLiteral("ZY"), summary);
        for (const char *col : {"KM1BM", "KM2BM", "KM3BM", "KMBM", "KMQC", "JFJE", "DFJE"})
            l.setValue(row, QLatin1String(col), r.value(QLatin1String(col)));
    }
}

} // namespace accounting

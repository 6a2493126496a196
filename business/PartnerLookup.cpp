/*
 * Builds and runs one query for enabled partners, matching typed text loosely and a given code
 * exactly, then narrows it by the caller's condition and the operator's rights.
 */
#include "PartnerLookup.h"

#include "core/RightsCheck.h"
#include "platform/db/Dataset.h"
#include "platform/db/Dialect.h"

namespace business {

void LoadPartners(db::Connection &c, const PartnerSearch &s, db::Dataset &into)
{
    const db::Dialect &d = c.dialect();
    const QString text = s.text.trimmed();
    QString sql = QStringLiteral("select * from BM_WLDW where QY_FLAG='T'");
    QVariantList params;
    if (s.typed) {
        const QString like = db::Dialect::containsPattern(text);
        // The brackets keep the or-terms together, so the conditions added later apply to each of
        // them. The parameters must follow this order.
        sql += QStringLiteral(" and (BM=? or %1 or %2 or %3)")
                   .arg(d.likeClause(QStringLiteral("JP")), d.likeClause(QStringLiteral("DH")), d.likeClause(QStringLiteral("SJ")));
        params << text << like << like << like;
    } else {
        sql += QStringLiteral(" and BM=?");
        params << text;
    }
    sql += s.extraCondition;
    sql += core::partnerKindFilter(QStringLiteral("DWLX"), s.loginName, s.otherRights);
    sql += QStringLiteral(" order by BM");
    into.load(sql, params);
}

} // namespace business

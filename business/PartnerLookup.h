// The partner step of the documents: a code typed into the partner field
// (or given by a picker, a default or a check box) looked up among the
// enabled partners. Typed text also matches pinyin initials, telephone and
// mobile; the kinds the operator may not see stay out of the query.
#pragma once

#include <QString>

namespace db {
class Connection;
class Dataset;
}

namespace business {

struct PartnerSearch {
    QString text;
    bool typed = false;
    QString loginName, otherRights; // the kinds hidden from the operator
    QString extraCondition;         // " and DWLX=1": more of the kind's own
};

// Every column of the matching BM_WLDW rows, by code.
void LoadPartners(db::Connection &c, const PartnerSearch &s, db::Dataset &into);

} // namespace business

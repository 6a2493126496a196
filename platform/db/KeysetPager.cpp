/*
 * Reads a long select into a Dataset page by page, continuing after the key values of the last
 * loaded row instead of counting an offset. open runs one query for the count and sums of the
 * whole result, then loads the first page; fetchMore appends the next one and fetchAll repeats
 * that to the end. The dataset must outlive the pager, which registers itself there.
 */
#include "KeysetPager.h"

#include "Dataset.h"

#include <algorithm>

namespace db {

KeysetPager::KeysetPager(Dataset &ds, int pageSize) : m_ds(ds), m_pageSize(std::max(1, pageSize))
{
    m_ds.setPager(this);
}

KeysetPager::~KeysetPager()
{
    // Another pager may have registered on the dataset since; its registration must stay.
    if (m_ds.pager() == this)
        m_ds.setPager(nullptr);
}

// The keys together must be unique and not null: the strict comparison skips rows that tie with
// the last one, and a null never compares as greater.
QString KeysetPager::pageStatement(bool after) const
{
    QStringList keys, marks;
    for (const QString &k : m_keys) {
        keys << QStringLiteral("P.") + k;
        marks << QStringLiteral("?");
    }
    QString sql = QStringLiteral("select * from (") + m_select + QStringLiteral(") P");
    // Row values compare key by key, as the order by sorts.
    if (after)
        sql += QStringLiteral(" where (") + keys.join(QLatin1Char(',')) + QStringLiteral(") > (") + marks.join(QLatin1Char(','))
               + QLatin1Char(')');
    // One row beyond the page is requested to show whether more follow: a page size of 50 gives
    // LIMIT 51.
    return sql + QStringLiteral(" order by ") + keys.join(QLatin1Char(',')) + QStringLiteral(" LIMIT ")
           + QString::number(m_pageSize + 1);
}

void KeysetPager::open(const QString &select, const QVariantList &params, const QStringList &keys, const QStringList &sums)
{
    // Stays false until the first page is in, so an exception below leaves the pager not open.
    m_open = false;
    m_more = false;
    m_select = select;
    m_params = params;
    m_keys = keys;
    m_sums.clear();
    m_count = 0;
    QString totals = QStringLiteral("select count(*)");
    for (const QString &c : sums)
        totals += QStringLiteral(",sum(P.") + c + QLatin1Char(')');
    Rows t = m_ds.connection().query(totals + QStringLiteral(" from (") + select + QStringLiteral(") P"), params);
    if (t.next()) {
        m_count = t.value(0).toLongLong();
        // Stored in upper case so that summed and total find a column in any spelling. A sum over
        // no rows is null and becomes 0.
        for (int i = 0; i < sums.size(); ++i)
            m_sums[sums.at(i).toUpper()] = t.value(i + 1).toDouble();
    }
    loadPage(true);
    m_open = true;
}

void KeysetPager::loadPage(bool first)
{
    if (first) {
        m_more = m_ds.load(pageStatement(false), m_params, m_pageSize);
        return;
    }
    const int last = m_ds.rowCount() - 1;
    QVariantList p = m_params;
    // The key marks stand after the inner select in the statement, so their values must follow its
    // parameters, in key order.
    for (const QString &k : m_keys)
        p << m_ds.value(last, k);
    m_more = m_ds.appendLoaded(pageStatement(true), p, m_pageSize);
}

void KeysetPager::fetchMore()
{
    if (!canFetchMore())
        return;
    // Without a last row there are no key values to continue from, so paging ends here.
    if (m_ds.rowCount() == 0) {
        m_more = false;
        return;
    }
    m_busy = true;
    try {
        loadPage(false);
    } catch (...) {
        m_busy = false;
        throw;
    }
    m_busy = false;
}

void KeysetPager::fetchAll()
{
    while (canFetchMore())
        fetchMore();
}

bool KeysetPager::summed(const QString &column) const
{
    return m_sums.count(column.toUpper()) > 0;
}

// Returns 0 for a column that was not summed as well; summed tells the two cases apart.
double KeysetPager::total(const QString &column) const
{
    const auto it = m_sums.find(column.toUpper());
    return it == m_sums.end() ? 0 : it->second;
}

} // namespace db

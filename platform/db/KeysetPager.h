// A long read-only result fetched page by page as its grid scrolls. Each
// page continues after the last key of the page before (keyset), so a page
// deep into the result costs what the first one does; the footer's count and
// sums are asked of the database over the whole result, not the rows loaded.
#pragma once

#include <QStringList>
#include <QVariant>
#include <map>

namespace db {

class Dataset;

class KeysetPager {
public:
    explicit KeysetPager(Dataset &ds, int pageSize = 500);
    ~KeysetPager();
    KeysetPager(const KeysetPager &) = delete;
    KeysetPager &operator=(const KeysetPager &) = delete;

    // select carries no order by; keys are result columns that order it
    // ascending and are unique together (never null). Loads the first page
    // and, when sums is not empty or count is asked, the totals.
    void open(const QString &select, const QVariantList &params, const QStringList &keys, const QStringList &sums = {});
    // The statement of the page after the given key values (none: the first).
    QString pageStatement(bool after) const;

    // Forgets the result (its rows were replaced by other ones).
    void close() { m_open = m_more = false; }
    bool isOpen() const { return m_open; }
    // Never while a page is being added (views ask again from its signals).
    bool canFetchMore() const { return m_open && m_more && !m_busy; }
    void fetchMore();
    // Every remaining row (before a print or an export of the whole list).
    void fetchAll();

    qint64 totalCount() const { return m_count; }
    bool summed(const QString &column) const;
    double total(const QString &column) const;
    int pageSize() const { return m_pageSize; }

private:
    void loadPage(bool first);

    Dataset &m_ds;
    int m_pageSize;
    QString m_select;
    QVariantList m_params;
    QStringList m_keys;
    std::map<QString, double> m_sums; // by upper-case column name
    qint64 m_count = 0;
    bool m_open = false, m_more = false, m_busy = false;
};

} // namespace db

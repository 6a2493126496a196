#include "Connection.h"

#include <QAtomicInteger>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>

namespace db {

DbError::DbError(const QString &message, const QString &statement, const QString &sqlState)
    : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement), m_sqlState(sqlState)
{
}

bool DbError::isRetryable() const
{
    return m_sqlState == QLatin1String("40001") || m_sqlState == QLatin1String("40P01");
}

ConnectionParams ConnectionParams::fromPgKeywords(const QString &text)
{
    ConnectionParams p;
    p.kind = Kind::PostgreSQL;
    p.host = QStringLiteral("127.0.0.1");
    p.user = QStringLiteral("postgres");
    p.database = QStringLiteral("postgres");
    const auto parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString k = part.left(eq).trimmed().toLower();
        const QString v = part.mid(eq + 1).trimmed();
        if (k == QLatin1String("host")) p.host = v;
        else if (k == QLatin1String("port")) p.port = v.toInt();
        else if (k == QLatin1String("user")) p.user = v;
        else if (k == QLatin1String("password")) p.password = v;
        else if (k == QLatin1String("dbname")) p.database = v;
    }
    return p;
}

QVariant Rows::value(const QString &column) const
{
    const QSqlRecord rec = m_q.record();
    int i = rec.indexOf(column);
    if (i < 0) {
        for (int c = 0; c < rec.count(); ++c) {
            if (rec.fieldName(c).compare(column, Qt::CaseInsensitive) == 0) {
                i = c;
                break;
            }
        }
    }
    return i < 0 ? QVariant() : m_q.value(i);
}

Connection::Connection()
{
    static QAtomicInteger<int> counter;
    m_name = QStringLiteral("ravelo-db-%1").arg(counter.fetchAndAddRelaxed(1));
}

Connection::~Connection()
{
    close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

void Connection::open(const ConnectionParams &params)
{
    close();
    m_params = params;
    m_depth = 0;
    m_rollbackOnly = false;
    const int timeout = params.timeoutSec > 0 ? params.timeoutSec : 15;
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
        : QSqlDatabase::addDatabase(params.kind == Kind::PostgreSQL ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_name);
    if (!db.isValid())
        throw DbError(QStringLiteral("数据库驱动不可用"));
    db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (params.kind == Kind::PostgreSQL) {
        db.setHostName(params.host);
        db.setPort(params.port);
        db.setDatabaseName(params.database);
        db.setUserName(params.user);
        db.setPassword(params.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(timeout));
    } else {
        db.setDatabaseName(params.file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(timeout * 1000));
    }
    if (!db.open()) {
        const QSqlError e = db.lastError();
        const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        db.setPassword(QString());
        throw DbError(text.trimmed(), {}, e.nativeErrorCode());
    }
    if (params.kind == Kind::SQLite) {
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    } else {
        exec(QStringLiteral("SET client_min_messages TO warning"));
    }
}

void Connection::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen())
        db.close();
    m_depth = 0;
    m_rollbackOnly = false;
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QVariant Connection::toDb(const QVariant &v) const
{
    if (m_params.kind != Kind::SQLite || !v.isValid() || v.isNull())
        return v;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return v;
    }
}

void Connection::bindAll(QSqlQuery &q, const QVariantList &params) const
{
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, toDb(params.at(i)));
}

bool Connection::isConnectionLost(const QSqlError &e)
{
    const QString state = e.nativeErrorCode();
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("57P02"))
        return true;
    const QString text = e.databaseText() + QLatin1Char(' ') + e.driverText();
    return e.type() == QSqlError::ConnectionError || text.contains(QLatin1String("server closed the connection"))
        || text.contains(QLatin1String("no connection to the server")) || text.contains(QLatin1String("terminating connection"))
        || text.contains(QLatin1String("connection to server"));
}

void Connection::reconnect()
{
    m_reconnectPending = false;
    const ConnectionParams p = m_params;
    try {
        open(p);
    } catch (const DbError &e) {
        if (m_reconnectFailed)
            m_reconnectFailed(e.message());
    }
}

void Connection::fail(const QSqlQuery &q, const QString &sql)
{
    const QSqlError e = q.lastError();
    if (m_params.kind == Kind::PostgreSQL && isConnectionLost(e)) {
        if (m_depth == 0)
            reconnect();
        else
            m_reconnectPending = true;
    }
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("数据库未连接");
    throw DbError(text, sql, e.nativeErrorCode());
}

Rows Connection::query(const QString &sql, const QVariantList &params)
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (params.isEmpty()) {
        if (!q.exec(sql))
            fail(q, sql);
    } else {
        if (!q.prepare(sql))
            fail(q, sql);
        bindAll(q, params);
        if (!q.exec())
            fail(q, sql);
    }
    return Rows(std::move(q));
}

int Connection::exec(const QString &sql, const QVariantList &params)
{
    Rows r = query(sql, params);
    return r.query().numRowsAffected();
}

QVariant Connection::scalar(const QString &sql, const QVariantList &params)
{
    Rows r = query(sql, params);
    return r.next() ? r.value(0) : QVariant();
}

QSqlQuery Connection::prepare(const QString &sql)
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(q, sql);
    return q;
}

void Connection::execPrepared(QSqlQuery &q, const QVariantList &params)
{
    bindAll(q, params);
    if (!q.exec())
        fail(q, q.lastQuery());
}

bool Connection::tableExists(const QString &table)
{
    if (m_params.kind == Kind::SQLite)
        return scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND lower(name)=lower(?)"),
                      {table}).toInt() > 0;
    return scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables "
                                 "WHERE table_schema=current_schema() AND table_name=lower(?)"),
                  {table}).toInt() > 0;
}

QStringList Connection::columnNames(const QString &table)
{
    QStringList names;
    const QSqlRecord rec = database().record(m_params.kind == Kind::PostgreSQL ? table.toLower() : table);
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i);
    return names;
}

QDateTime toDateTime(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    const QString s = v.toString().trimmed();
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            dt = d.startOfDay();
    }
    return dt;
}

} // namespace db

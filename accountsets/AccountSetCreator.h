// Creation of account-set databases: the rules behind the account-set
// window, callable without a screen. Every step reports its own failure in
// a message box (through the dialog layer) and returns false.
#pragma once

#include "Dictionary.h"
#include "SystemDatabase.h"
#include "platform/db/Connection.h"

#include <QDate>
#include <QString>
#include <functional>

namespace zt {

// One row of the registry GG_ZT as far as creation needs it.
struct RegistryRow {
    int xh = 0;
    QString mc;
    int dbType = 0;
    QString dbName1;     // SQLite file: a path, or a bare name in DATA/
    QString dbName2;     // PostgreSQL database
    QString serverName;  // host, optionally ",port" or ":port"
    QString userId;
    QString userPass;    // as stored: sealed, or plain from older versions
    int timeOut = 15;
    int lineNo = 1;
    QString sslMode;     // the set's 加密连接 (core::serverSslMode)
};

// Tables a formal set leaves empty: a substring test against this text, so
// a table whose name occurs anywhere inside it is skipped.
inline constexpr const char *FormalSkipText =
    "BM_SP,BM_CP,BM_YP,BM_SCCJ,BM_WLDW,BM_GHS,BM_DWLB,BM_GHSLB,BM_SPLB,BM_CPLB,BM_YPLB,BM_YG";

// The tables that get the size columns when CM_MAX is set, in this order.
QStringList sizeColumnTables();
// The fixed indexes, exactly as created after the tables.
QStringList fixedIndexStatements();

// A bare file name lies in <program folder>/DATA; a name without an
// extension gets ".db".
QString completeFileName(const QString &programFolder, const QString &name);
// Names that enter DDL: letters (Chinese included), digits and '_', at most
// 63 bytes in UTF-8.
bool isValidDatabaseName(const QString &name);

class AccountSetCreator {
public:
    using Progress = std::function<void(int done, int total, const QString &table)>;

    AccountSetCreator(db::Connection &mainConnection, db::Connection &ztConnection, QString programFolder);

    void setCmMax(int n) { m_cmMax = n; }
    int cmMax() const { return m_cmMax; }
    // Folder of the seed files; default <program folder>/ShareDATA when it
    // exists, else the seeds the program carries.
    void setSeedFolder(const QString &folder) { m_seedFolder = folder; }
    QString seedFolder() const;
    void setProgress(Progress p) { m_progress = std::move(p); }
    // Progress in percent of the time-out while waiting for a server.
    void setConnectProgress(std::function<void(int)> p) { m_connectProgress = std::move(p); }
    // Chooses the row's service line and resolves a dynamic server name
    // before connecting; false stops the connection without a message.
    using Resolver = std::function<bool(QString &server, int lineNo)>;
    void setServerResolver(Resolver r) { m_resolve = std::move(r); }

    bool ConnectAccessDB(const RegistryRow &row, bool open);
    bool CreateAccessDB(const RegistryRow &row);
    // mode 0: the server's maintenance database; 1 and 2: the row's database.
    bool ConnectSQLServerDB(const RegistryRow &row, int mode);
    bool CreateSQLServerDB(const RegistryRow &row);

    bool CreateTable();
    QString GetSQL(const QString &table);
    bool InputData(bool demo);

    // The whole creation of the row's database (both create buttons).
    bool create(const RegistryRow &row, bool demo);

    // Where a replaced SQLite file was moved (empty when none).
    const QString &lastBackupFile() const { return m_lastBackup; }

private:
    CreateStatements statementsFor(const QString &table);
    bool loadSeedTable(const QString &table, const QString &file);

    db::Connection &m_main;
    db::Connection &m_zt;
    QString m_folder;
    QString m_seedFolder;
    int m_cmMax = 0;
    Progress m_progress;
    Resolver m_resolve;
    std::function<void(int)> m_connectProgress;
    QString m_lastBackup;
};

} // namespace zt

// The data module: the one object that every window of both programs
// shares for the whole run. It owns the connections to the account set in
// use (MainConnection) and to the system database (ZTConnection), the two
// settings files of the program folder and the login state.
#pragma once

#include "platform/db/Connection.h"
#include "platform/ini/IniFile.h"

#include <QDate>
#include <QObject>
#include <memory>

class TFormDM : public QObject {
    Q_OBJECT
public:
    explicit TFormDM(const QString &programFolder, QObject *parent = nullptr);
    ~TFormDM() override;

    // The data module of this run (the last one created).
    static TFormDM *instance();

    const QString &programFolder() const { return m_programFolder; }
    // A path below the program folder.
    QString programPath(const QString &relative) const;

    // Opens ZTConnection on data/zt.db.
    void OpenSystemDatabase();
    void CloseDatabase();

    db::Connection MainConnection;
    db::Connection ZTConnection;
    std::unique_ptr<ini::IniFile> DefaultIni;
    std::unique_ptr<ini::IniFile> PrintFormatIni;

    // Login state.
    int DBType = 0;
    QString MachineName;
    QDate ServerDate;

private:
    QString m_programFolder;
};

// The data module of this run.
inline TFormDM &DM()
{
    return *TFormDM::instance();
}

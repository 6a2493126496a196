#include "DMForm.h"

#include <QDir>
#include <QHostInfo>

namespace {
TFormDM *g_instance = nullptr;
}

TFormDM::TFormDM(const QString &programFolder, QObject *parent) : QObject(parent), m_programFolder(programFolder)
{
    DefaultIni = std::make_unique<ini::IniFile>(programPath(QStringLiteral("Default.ini")));
    PrintFormatIni = std::make_unique<ini::IniFile>(programPath(QStringLiteral("PrintFormat.ini")));
    MachineName = QHostInfo::localHostName();
    ServerDate = QDate::currentDate();
    g_instance = this;
}

TFormDM::~TFormDM()
{
    CloseDatabase();
    if (g_instance == this)
        g_instance = nullptr;
}

TFormDM *TFormDM::instance()
{
    Q_ASSERT(g_instance);
    return g_instance;
}

QString TFormDM::programPath(const QString &relative) const
{
    return QDir(m_programFolder).filePath(relative);
}

void TFormDM::OpenSystemDatabase()
{
    db::ConnectionParams p;
    p.kind = db::Kind::SQLite;
    p.file = programPath(QStringLiteral("data/zt.db"));
    ZTConnection.open(p);
}

void TFormDM::CloseDatabase()
{
    MainConnection.close();
    ZTConnection.close();
}

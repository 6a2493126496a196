/*
 * Sets up and tears down the state the windows share, and offers the routines that read or refresh
 * it. The constructor opens the settings files and fills in local values; LoadOptions later
 * replaces the machine settings and reads the account-set options, for which MainConnection must
 * be open and the operator known. The receipt routines build a new printer object from the current
 * state on each call, so reloaded options take effect at once.
 */
#include "DMForm.h"

#include "ReceiptPrint.h"

#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QUrl>

namespace {
TFormDM *g_instance = nullptr;
}

TFormDM::TFormDM(const QString &programFolder, QObject *parent)
    : QObject(parent), m_programFolder(programFolder), m_installation(core::Installation::load(programFolder))
{
    DefaultIni = std::make_unique<ini::IniFile>(programPath(QStringLiteral("Default.ini")));
    PrintFormatIni = std::make_unique<ini::IniFile>(programPath(QStringLiteral("PrintFormat.ini")));
    // The local date stands in until GetServerNow has read the server's clock.
    Login.ServerDate = QDate::currentDate();
    Host = core::HostInfo::local();
    MainConnection.setReconnectFailed([](const QString &error) {
        ui::dialogs().message(nullptr, ui::Message{QStringLiteral("重连数据库发生错误：\r") + error, QStringLiteral("提示"),
                                                   ui::Icon::Error, ui::Buttons::Ok, ui::Button::Ok});
    });
    g_instance = this;
}

TFormDM::~TFormDM()
{
    CloseDatabase();
    // A newer data module may have taken over the pointer, and it must survive the end of an older
    // one.
    if (g_instance == this)
        g_instance = nullptr;
}

TFormDM *TFormDM::instance()
{
    // The assertion is gone in release builds, so code that may run without a data module has to
    // use instanceOrNull.
    Q_ASSERT(g_instance);
    return g_instance;
}

TFormDM *TFormDM::instanceOrNull()
{
    return g_instance;
}

QString TFormDM::programPath(const QString &relative) const
{
    // An absolute path is returned unchanged.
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

void TFormDM::GetHostInfo()
{
    Host = core::HostInfo::lookup();
}

void TFormDM::SetServiceLine(int line)
{
    if (line <= 0)
        line = DefaultIni->readInteger(QStringLiteral("Public"), QStringLiteral("LineNo"), 1);
    if (line >= 1 && line <= 5)
        Login.ServiceBaseURL = m_installation.serviceUrls[line - 1];
}

QDateTime TFormDM::GetServerNow()
{
    const QDateTime now = db::toDateTime(MainConnection.scalar(QStringLiteral("select ") + MainConnection.dialect().now()));
    // A failed reading is returned as an invalid time, and ServerDate keeps its earlier value.
    if (now.isValid())
        Login.ServerDate = now.date();
    return now;
}

void TFormDM::ApplySkin()
{
    QFile f(QStringLiteral(":/ravelo/skin.qss"));
    if (f.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(f.readAll()));
}

QString TFormDM::ExpandReceiptLine(const db::Dataset &header, const db::Dataset &lines, const QString &line)
{
    const core::ReceiptPrinter p(MainConnection, Login, Host, Machine, Options, core::portSettings(DefaultIni.get()));
    QStringDecoder gbk("GBK");
    // The printer delivers GBK bytes, which are turned back into text here. Row 0 is passed, so
    // line fields come from the first row.
    return gbk.decode(p.expandLine(header, lines, 0, line));
}

bool TFormDM::PrintReceipt(const db::Dataset &header, const db::Dataset &lines, ini::IniFile &format, QWidget *parent)
{
    const core::ReceiptPrinter p(MainConnection, Login, Host, Machine, Options, core::portSettings(DefaultIni.get()));
    return p.print(parent, header, lines, format);
}

bool TFormDM::OpenCashDrawer(QWidget *parent)
{
    return core::openCashDrawer(parent, Machine, core::portSettings(DefaultIni.get()));
}

void TFormDM::LoadOptions()
{
    Machine = core::MachineSettings::load(*DefaultIni);
    // Without an options row, or with a program that is too old, the method returns before the
    // cost right and the operator's department are set.
    switch (Options.load(MainConnection, Login.OperatorCode, ProgramVersion())) {
    case core::AccountSetOptions::Loaded::NoRow:
        return;
    case core::AccountSetOptions::Loaded::TooOld: {
        ui::Message m{QStringLiteral("当前软件版本过低！\r为了保证数据的一致性，请您升级到最新版本。"), QStringLiteral("升级提示"),
                      ui::Icon::Warning, ui::Buttons::Ok, ui::Button::Ok};
        ui::dialogs().message(nullptr, m);
        const QString updater = programPath(QStringLiteral("AutoUpdate"));
        // Started detached, so the updater keeps running after this program ends.
        if (QFile::exists(updater))
            QProcess::startDetached(updater, {}, m_programFolder);
        StopMark = true;
        return;
    }
    case core::AccountSetOptions::Loaded::Loaded:
        break;
    }
    // Passing no window makes this a silent test, without a refusal message.
    Rights.HideCost = LacksRight(nullptr, QStringLiteral("SEE_CB"));
    FillOperatorDept();
}

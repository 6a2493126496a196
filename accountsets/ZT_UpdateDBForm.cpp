/*
 * Builds the dialog that runs an upgrade script on the main connection. The memo is the one source
 * of that script: the constructor fills it with the statements for the connection's kind, a file
 * chosen by the user may replace them, and the start button splits whatever stands there into
 * lines and hands them to the upgrade. The check box changes visibility and window size alone, so
 * a hidden script still runs as it stands.
 */
#include "ZT_UpdateDBForm.h"

#include "Upgrade.h"
#include "core/DMForm.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormZT_UpdateDB::TFormZT_UpdateDB(QWidget *parent, bool fromSetup) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormZT_UpdateDB"));
    setWindowTitle(QStringLiteral("升级数据库(账套升级)"));
    auto *top = new QVBoxLayout(this);
    auto *note = new QLabel(QStringLiteral("账套升级将本版本的数据结构补齐到当前账套，升级前请先备份数据。\n"
                                           "升级在一个事务中进行：任何一条语句失败，账套保持升级前的状态。"),
                            this);
    top->addWidget(note);
    auto *bar = new QHBoxLayout;
    auto *start = new QPushButton(QStringLiteral("开始升级[&S]"), this);
    start->setObjectName(QStringLiteral("tbStart"));
    m_open = new QPushButton(QStringLiteral("打开脚本[&O]"), this);
    m_open->setObjectName(QStringLiteral("tbOpen"));
    auto *exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    exit->setObjectName(QStringLiteral("tbExit"));
    m_show = new QCheckBox(QStringLiteral("显示脚本"), this);
    m_show->setObjectName(QStringLiteral("CheckBox1"));
    for (QPushButton *b : {start, m_open, exit}) {
        // Inside a QDialog push buttons are auto-default, so without this Enter could press one of
        // them, the start button included.
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    bar->addStretch();
    bar->addWidget(m_show);
    top->addLayout(bar);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Joined with line breaks here and split on them again in script(), so one memo line is one
    // list entry.
    m_memo->setPlainText(zt::upgradeScript(DM().MainConnection.kind()).join(QLatin1Char('\n')));
    m_memo->setMinimumHeight(235);
    m_memo->hide();
    top->addWidget(m_memo);

    const bool admin = DM().Login.LoginName.toLower() == QLatin1String("admin");
    // The login name is lower-cased first, so "Admin" counts too. Others can still show and read
    // the script through the check box.
    if (fromSetup || !admin) {
        m_open->hide();
        m_memo->setReadOnly(true);
    }
    connect(start, &QPushButton::clicked, this, [this] { tbStartClick(); });
    connect(m_open, &QPushButton::clicked, this, &TFormZT_UpdateDB::tbOpenClick);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_show, &QCheckBox::toggled, this, &TFormZT_UpdateDB::CheckBox1Click);
}

QStringList TFormZT_UpdateDB::script() const
{
    return m_memo->toPlainText().split(QLatin1Char('\n'));
}

bool TFormZT_UpdateDB::tbStartClick()
{
    TFormDM &dm = DM();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const zt::UpgradeOutcome r = zt::upgradeDatabase(dm.MainConnection, &dm.ZTConnection, script(), dm.programFolder());
    // Restored before either message box opens, or the box would appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!r.ok) {
        ui::showFailure(this, QStringLiteral("账套升级"), r.statement + QStringLiteral("\r\n") + r.error);
        return false;
    }
    ui::showInfo(this, QStringLiteral("账套升级成功！"));
    return true;
}

void TFormZT_UpdateDB::tbOpenClick()
{
    const QString file = ui::dialogs().chooseFile(this, false, QStringLiteral("选择升级脚本文件"), DM().programFolder(),
                                                  QStringLiteral("文本文件 (*.txt)|*.txt"), QString());
    // A cancelled choice leaves the current script in place.
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ui::showWarning(this, QStringLiteral("文件[") + file + QStringLiteral("]无法打开！"));
        return;
    }
    m_memo->setPlainText(QString::fromUtf8(f.readAll()));
}

void TFormZT_UpdateDB::CheckBox1Click()
{
    // Taken before the visibility changes, since the layout may resize the memo afterwards. With h
    // at 235, showing grows the window by 235 and moves it up by 117, which keeps its middle about
    // where it was; hiding does the reverse.
    const int h = m_memo->height() > 0 ? m_memo->height() : 235;
    const bool show = m_show->isChecked();
    m_memo->setVisible(show);
    resize(width(), height() + (show ? h : -h));
    move(x(), y() + (show ? -h / 2 : h / 2));
}

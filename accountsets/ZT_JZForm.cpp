/*
 * A dialog that leads the operator through the year end: back up, carry forward, clean up, leave.
 * The buttons do not lock one another; the questions asked before the carry-forward and the
 * clean-up remind the operator of the order. Both of these take the year from year() and run on
 * the main connection, and the carry-forward then brings the program's own period settings in line
 * with the database.
 */
#include "ZT_JZForm.h"

#include "BackupForms.h"
#include "FormSupport.h"
#include "YearEnd.h"
#include "core/DMForm.h"
#include "core/WindowRegistry.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QGridLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TFormZT_JZ::TFormZT_JZ(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormZT_JZ"));
    setWindowTitle(QStringLiteral("帐套年终结转"));
    auto *top = new QVBoxLayout(this);
    auto *yearRow = new QHBoxLayout;
    yearRow->addWidget(new QLabel(QStringLiteral("结转数据所属年度："), this));
    m_year = new QLineEdit(this);
    m_year->setObjectName(QStringLiteral("Edit_ND"));
    // The validator limits typing but still lets the field stay empty or half filled, so year()
    // checks the text again.
    m_year->setValidator(new QIntValidator(1900, 9999, m_year));
    m_year->setMaxLength(4);
    yearRow->addWidget(m_year);
    yearRow->addStretch();
    top->addLayout(yearRow);
    auto *grid = new QGridLayout;
    const struct {
        const char *text, *name, *note;
    } steps[] = {
        {"第一步：备份帐套", "BitBtn1", "用于在结转失败时，恢复数据。"},
        {"第二步：帐套结转", "BitBtn2", "用于将“结转数据所属年度”的库存商品、应收应付余额及会计科目余额结转至下一年度。"},
        {"第三步：清理帐套", "BitBtn3", "用于将“结转数据所属年度”的业务数据清空，以便开始进行下一会计年度的业务处理。"},
        {"第四步：退    出", "BitBtn4", ""},
    };
    int row = 0;
    for (const auto &s : steps) {
        QPushButton *b = zt::makeButton(this, QString::fromUtf8(s.text), s.name);
        grid->addWidget(b, row, 0);
        auto *note = new QLabel(QString::fromUtf8(s.note), this);
        note->setWordWrap(true);
        grid->addWidget(note, row, 1);
        ++row;
        if (row == 1)
            connect(b, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
        else if (row == 2)
            connect(b, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
        else if (row == 3)
            connect(b, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
        else
            connect(b, &QPushButton::clicked, this, &QDialog::accept);
    }
    grid->setColumnStretch(1, 1);
    top->addLayout(grid);
    // The server's date is preferred; if it cannot be read, the local clock stands. The year
    // offered is the one before: opened in January 2025, the field shows 2024.
    int shown = QDate::currentDate().year();
    try {
        shown = DM().GetServerNow().date().year();
    } catch (const db::DbError &) {
    }
    m_year->setText(QString::number(shown - 1));
    resize(560, 260);
}

// An Enter that reaches the dialog moves to the next field, where QDialog would click the default
// button and could start a step.
void TFormZT_JZ::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// A result of 0 means the user has already been warned, so callers just return.
int TFormZT_JZ::year()
{
    const int y = m_year->text().trimmed().toInt();
    if (y <= 0) {
        ui::showWarning(this, QStringLiteral("请先填写[结转数据所属年度]!"));
        m_year->setFocus();
    }
    return y > 0 ? y : 0;
}

void TFormZT_JZ::BitBtn1Click()
{
    // The backup window of the year end is the menu's 数据备份, with its right.
    if (core::lacksMenuRight(QStringLiteral("XT_Backup"), this))
        return;
    TFormZT_Backup backup(this);
    ui::dialogs().runModal(backup);
}

bool TFormZT_JZ::BitBtn2Click()
{
    const int y = year();
    if (y == 0)
        return false;
    if (!ui::askYesNo(this, QStringLiteral("为确保数据安全，在结转前应先备份[%1]年帐套，您确信已经备份了吗？").arg(y)))
        return false;
    TFormDM &dm = DM();
    zt::YearEndContext ctx;
    ctx.year = y;
    ctx.operatorCode = dm.Login.OperatorCode;
    ctx.operatorName = dm.Login.OperatorName;
    ctx.numbering = dm.billNoContext();
    ctx.deptCondition = dm.DeptFilter(QStringLiteral("BM"), QStringLiteral("and"));
    // wait ends with the try block, before a message appears. A refusal is shown as a plain
    // warning and a database error as a failure; in both cases the settings below stay untouched.
    try {
        zt::WaitCursor wait;
        zt::carryForward(dm.MainConnection, ctx);
    } catch (const zt::YearEndRefused &e) {
        ui::showWarning(this, e.message());
        return false;
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("帐套结转"), e.message());
        return false;
    }
    // These are the values carryForward has just stored in GG_XTBL; without them the running
    // program would still hold the old period.
    dm.Options.StartYear = y + 1;
    dm.Options.StartMonth = 1;
    dm.Options.CurrentMonth = 1;
    ui::showInfo(this, QStringLiteral("帐套结转成功！"));
    return true;
}

bool TFormZT_JZ::BitBtn3Click()
{
    const int y = year();
    if (y == 0)
        return false;
    if (!ui::askYesNo(this, QStringLiteral("为确保数据安全，在清理%1年数据前，请您确认已经结转成功，继续吗？").arg(y)))
        return false;
    // cleanUpYear throws YearEndRefused for a year of 0 or less, which is not caught here; the
    // check on y above rules that out.
    try {
        zt::WaitCursor wait;
        zt::cleanUpYear(DM().MainConnection, y);
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("帐套清理"), e.message());
        return false;
    }
    ui::showInfo(this, QStringLiteral("帐套清理成功！"));
    return true;
}

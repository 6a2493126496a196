/*
 * Shows whether the account set is enabled and lets the operator switch it to the other state.
 * loadState reads the GG_XTBL row into m_enabled and the controls, so tabs, button text and
 * read-only flags follow from that one flag. btActionClick checks the right, asks, and writes the
 * opposite state in a transaction that succeeds only if the stored state is still the one shown.
 * After the commit it updates the options in DM and calls loadState again, which turns the button
 * round.
 */
#include "ZT_QYForm.h"

#include "core/DMForm.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

TFormZT_QY::TFormZT_QY(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormZT_QY"));
    setWindowTitle(QStringLiteral("账套启用状态设置"));
    auto *top = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    auto *on = new QLabel(QStringLiteral("    账套启用后，期初数据的录入结束，账务开始运行。\n"
                                         "    启用前，除期初单据外的其它业务单据应清理干净，期初库存、期初往来应与期初科目余额一致。"));
    auto *off = new QLabel(QStringLiteral("    取消启用仅用于清理数据等特殊情况，以便重新录入期初数据，一般情况下不建议使用。"));
    for (QLabel *l : {on, off})
        l->setWordWrap(true);
    m_tabs->addTab(on, QStringLiteral("账套启用"));
    m_tabs->addTab(off, QStringLiteral("账套取消启用"));
    top->addWidget(m_tabs);
    auto *form = new QFormLayout;
    m_year = new QSpinBox(this);
    m_year->setObjectName(QStringLiteral("QYND"));
    m_year->setRange(1900, 9999);
    m_firstMonth = new QSpinBox(this);
    m_firstMonth->setObjectName(QStringLiteral("QYYF"));
    m_firstMonth->setRange(1, 12);
    m_currentMonth = new QSpinBox(this);
    m_currentMonth->setObjectName(QStringLiteral("DQYF"));
    m_currentMonth->setRange(1, 12);
    // Display only: the action does not read this box but writes the first month into DQYF as
    // well.
    m_currentMonth->setReadOnly(true);
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("lbState"));
    form->addRow(QStringLiteral("启用年度："), m_year);
    form->addRow(QStringLiteral("启用月份："), m_firstMonth);
    form->addRow(QStringLiteral("当前月份："), m_currentMonth);
    form->addRow(QString(), m_state);
    top->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("btAction"));
    auto *exit = new QPushButton(QStringLiteral("退出(&E)"), this);
    exit->setObjectName(QStringLiteral("btExit"));
    for (QPushButton *b : {m_action, exit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    top->addLayout(buttons);
    connect(m_action, &QPushButton::clicked, this, [this] { btActionClick(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    try {
        loadState();
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取账套启用状态"), e.message());
    }
}

void TFormZT_QY::loadState()
{
    db::Rows r = DM().MainConnection.query(QStringLiteral("select QYBJ,QYND,QYYF,DQYF from GG_XTBL"));
    // With no row in GG_XTBL the account set counts as not enabled and the boxes get the current
    // year and month 1.
    const bool has = r.next();
    m_enabled = has && isTrueFlag(r.value(0));
    m_year->setValue(has && r.value(1).toInt() > 0 ? r.value(1).toInt() : QDate::currentDate().year());
    m_firstMonth->setValue(has && r.value(2).toInt() > 0 ? r.value(2).toInt() : 1);
    // Null or zero falls back to the first month, so that box must be filled before this line:
    // QYYF 4 with DQYF 0 shows 4.
    m_currentMonth->setValue(has && r.value(3).toInt() > 0 ? r.value(3).toInt() : m_firstMonth->value());
    m_tabs->setTabVisible(0, !m_enabled);
    m_tabs->setTabVisible(1, m_enabled);
    m_tabs->setCurrentIndex(m_enabled ? 1 : 0);
    m_state->setText(m_enabled ? QStringLiteral("账套已启用") : QStringLiteral("账套未启用"));
    m_action->setText(m_enabled ? QStringLiteral("账套取消启用") : QStringLiteral("账套启用"));
    m_year->setReadOnly(m_enabled);
    m_firstMonth->setReadOnly(m_enabled);
}

bool TFormZT_QY::btActionClick()
{
    TFormDM &dm = DM();
    // Kept before anything changes, because loadState rewrites the button text and the success
    // message must still name the action just done.
    const QString caption = m_action->text();
    if (dm.LacksRight(this, m_enabled ? QStringLiteral("ZTQXQY") : QStringLiteral("ZTQY")))
        return false;
    if (!ui::askYesNo(this, QStringLiteral("您确信要[") + caption + QStringLiteral("]吗?")))
        return false;
    const QString from = m_enabled ? QStringLiteral("T") : QStringLiteral("F");
    const QString to = m_enabled ? QStringLiteral("F") : QStringLiteral("T");
    const int year = m_year->value();
    const int month = m_firstMonth->value();
    try {
        // Only from the state shown: of two operators acting at once one wins.
        db::runInTransaction(dm.MainConnection, [&] {
            // A null QYBJ counts as 'F'. Enabling with 2024 and month 3 writes T, 2024, 3, 3 where
            // the flag is still F. If another station has enabled the set meanwhile, no row
            // matches and the conflict branch below reloads the real state.
            db::execOne(dm.MainConnection,
                        QStringLiteral("update GG_XTBL set QYBJ=?,QYND=?,QYYF=?,DQYF=? where coalesce(QYBJ,'F')=?"),
                        {to, year, month, month, from});
        });
    } catch (const db::ConflictError &) {
        ui::showFailure(this, caption, QStringLiteral("账套的启用状态已被其他用户改变。"));
        loadState();
        return false;
    } catch (const db::DbError &e) {
        ui::showFailure(this, caption, e.message());
        return false;
    }
    // Reached only after the commit, so the options in memory do not run ahead of the table when
    // the update fails.
    dm.Options.AccountSetEnabled = to == QLatin1String("T");
    dm.Options.StartYear = year;
    dm.Options.StartMonth = month;
    dm.Options.CurrentMonth = month;
    loadState();
    ui::showInfo(this, caption + QStringLiteral("成功！"));
    return true;
}

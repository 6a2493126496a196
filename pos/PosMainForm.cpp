/*
 * Builds the point of sale's main window from the button table in the pos rules and runs whatever
 * a click or a digit key asks for. Both routes end in runButton, which tests the button's enabled
 * state and the menu right before it opens a window, a popup menu or a dialog. The login, settings
 * and connection come from the shared DM() object, and ShowSystemInfo copies part of them into the
 * status panels. Closing goes through done, which logs the exit, saves settings and closes the
 * database once.
 */
#include "PosMainForm.h"

#include "PosRules.h"
#include "core/DMForm.h"
#include "core/ReLoginForm.h"
#include "core/WindowRegistry.h"
#include "platform/ui/Dialogs.h"

#include <QCursor>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// Whether the program offers the window (a library registered it for it).
bool offered(const QString &code)
{
    // programs is a bit set: one bit shared with the running program is enough. An entry without a
    // factory counts as not offered, since nothing could create its window.
    const core::WindowEntry *e = core::findWindow(code);
    return e && e->factory && (int(e->programs) & int(core::currentProgram())) != 0;
}

} // namespace

TFormPosMain::TFormPosMain(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPosMain"));
    TFormDM &dm = DM();
    setWindowTitle(pos::mainCaption(dm.installation().programTitle));
    setFixedSize(592, 366 + 24);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Only the ten buttons of this window are the counter's large ones; the
    // windows they open (children of this one) keep their own sizes.
    setStyleSheet(QStringLiteral(
        "#FormPosMain { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1f4e79, stop:1 #6fa8dc); }"
        "#FormPosMain > QPushButton { font: bold 16pt; min-height: 48px; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 0);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(12);
    const auto &buttons = pos::posButtons();
    // The position in the table sets the grid cell, while the key sets the object name and the
    // index in m_buttons. The last entry, key 0, has i = 9 and so lands in row 4, column 1, yet is
    // stored in m_buttons[0].
    for (int i = 0; i < int(buttons.size()); ++i) {
        const pos::PosButton &b = buttons[std::size_t(i)];
        auto *btn = new QPushButton(b.caption, this);
        btn->setObjectName(QStringLiteral("BitBtn%1").arg(b.key));
        // In a dialog, push buttons are auto-default, so Enter would press one. With this off,
        // Enter does not start a counter function by accident.
        btn->setAutoDefault(false);
        QFont f = btn->font();
        f.setBold(true);
        btn->setFont(f);
        grid->addWidget(btn, i / 2, i % 2);
        m_buttons[b.key] = btn;
    }
    layout->addLayout(grid);
    layout->addStretch(1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *dj = PopupMenu1->addAction(QStringLiteral("单据明细表(&D)"), this, &TFormPosMain::MXB_DJClick);
    dj->setObjectName(QStringLiteral("MXB_DJ"));
    dj->setEnabled(offered(QStringLiteral("XS202")));
    QAction *sp = PopupMenu1->addAction(QStringLiteral("商品明细表(&S)"), this, &TFormPosMain::MXB_SPClick);
    sp->setObjectName(QStringLiteral("MXB_SP"));
    sp->setEnabled(offered(QStringLiteral("XS203")));

    // The indexes are keys, not table positions, so the table has to hold every key from 0 to 9; a
    // gap would leave a null pointer here.
    connect(m_buttons[1], &QPushButton::clicked, this, &TFormPosMain::BitBtn1Click);
    connect(m_buttons[2], &QPushButton::clicked, this, &TFormPosMain::BitBtn2Click);
    connect(m_buttons[3], &QPushButton::clicked, this, &TFormPosMain::BitBtn3Click);
    connect(m_buttons[4], &QPushButton::clicked, this, &TFormPosMain::BitBtn4Click);
    connect(m_buttons[5], &QPushButton::clicked, this, &TFormPosMain::BitBtn5Click);
    connect(m_buttons[6], &QPushButton::clicked, this, &TFormPosMain::BitBtn6Click);
    connect(m_buttons[7], &QPushButton::clicked, this, &TFormPosMain::BitBtn7Click);
    connect(m_buttons[8], &QPushButton::clicked, this, &TFormPosMain::BitBtn8Click);
    connect(m_buttons[9], &QPushButton::clicked, this, &TFormPosMain::BitBtn9Click);
    connect(m_buttons[0], &QPushButton::clicked, this, &TFormPosMain::BitBtn0Click);
    // A button whose window is not in this program stays in its place, disabled.
    for (const pos::PosButton &b : buttons)
        if (!b.window.isEmpty() && !offered(b.window))
            m_buttons[b.key]->setEnabled(false);
    // Button 4 has no window of its own, so the loop above skips it. It stays usable as long as at
    // least one of its two menu entries can open.
    m_buttons[4]->setEnabled(dj->isEnabled() || sp->isEnabled());

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setStyleSheet(QStringLiteral("QStatusBar { background: palette(window); }"));
    const int widths[4] = {90, 90, 90, 150};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(StatusBar1);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        m_panels[i]->setMinimumWidth(widths[i]);
        // Only the last panel stretches and takes the spare width; the other three keep to their
        // minimum widths.
        StatusBar1->addWidget(m_panels[i], i == 3 ? 1 : 0);
    }
    layout->addWidget(StatusBar1);

    // Has to come after the panels are created, because it writes to all four.
    ShowSystemInfo();
}

QPushButton *TFormPosMain::button(int key) const
{
    return key >= 0 && key <= 9 ? m_buttons[key] : nullptr;
}

QString TFormPosMain::panelText(int panel) const
{
    // Panels count from 1 here but from 0 in the array: panel 4 reads m_panels[3]. A number
    // outside 1 to 4 gives an empty string.
    return panel >= 1 && panel <= 4 ? m_panels[panel - 1]->text() : QString();
}

void TFormPosMain::ShowSystemInfo()
{
    TFormDM &dm = DM();
    m_panels[0]->setText(dm.Login.AccountSetName);
    m_panels[1]->setText(dm.Login.OperatorName);
    m_panels[2]->setText(dm.Host.MachineName);
    // Only the birthday count is guarded: a database error empties panel 4 and shows a message,
    // but the window still comes up and the log entry below is still written.
    try {
        // Without a valid server date, the local machine's date stands in.
        const QDate today = dm.Login.ServerDate.isValid() ? dm.Login.ServerDate : QDate::currentDate();
        m_panels[3]->setText(pos::birthdayPanel(dm.MainConnection, today, pos::birthdayAlertDays(*dm.DefaultIni)));
    } catch (const db::DbError &e) {
        m_panels[3]->clear();
        ui::showFailure(this, QStringLiteral("统计过生日的会员"), e.message());
    }
    dm.WriteLog(QStringLiteral("进入系统(前台)"));
}

bool TFormPosMain::CheckRight(const QString &code, const QString &caption)
{
    const TFormDM &dm = DM();
    // The result is inverted compared with a usual permission test: false lets the caller go on.
    if (!pos::rightRefused(dm.Login.LoginName, dm.Rights.MenuRights, code))
        return false;
    ui::showWarning(this, pos::rightRefusalText(caption));
    return true;
}

int TFormPosMain::openModal(const QString &code)
{
    // The button checked its own right of the counter.
    const core::OpenResult r = core::openWindow(code, this, core::RightCheck::CheckedByCaller);
    // 0 stands both for a window that did not open and for one that ended with result 0, so
    // callers act only on results above 0.
    return r.opened() ? r.modalResult : 0;
}

void TFormPosMain::runButton(int key)
{
    QPushButton *b = button(key);
    const pos::PosButton *def = pos::posButton(key);
    // Digit keys come here without passing through the button widget, so the disabled state has to
    // be tested again.
    if (!b || !def || !b->isEnabled())
        return;
    // Buttons 8 and 0 have an empty right in the table and run without a check.
    if (!def->right.isEmpty() && CheckRight(def->right, def->rightCaption))
        return;
    TFormDM &dm = DM();
    switch (key) {
    case 1:
    case 2:
    case 5:
    case 9:
        openModal(def->window);
        break;
    case 3:
        // The handover makes the receiving cashier the operator; only panel 1 tells.
        if (openModal(def->window) == 1)
            m_panels[0]->setText(QStringLiteral("收银员：") + dm.Login.OperatorCode);
        break;
    case 4:
        // popup() returns at once; the chosen entry opens its window later through its own slot.
        // The right tested above therefore covers both entries.
        PopupMenu1->popup(QCursor::pos());
        break;
    // The braces give the local dialog its own scope; without them the later case labels would
    // jump over its initialisation, which C++ forbids.
    case 6: {
        TFormChangePass pass(this);
        ui::dialogs().runModal(pass);
        break;
    }
    case 7:
        // The right was tested first, so an operator without it sees that refusal and not this
        // one.
        if (dm.Login.ZTType == 0)
            ui::showWarning(this, pos::headOfficeRefusalText());
        else
            openModal(def->window);
        break;
    case 8:
        // Result 2 reloads the options, then refreshes the panels, which also writes another entry
        // to the log. Result 1 ends the main window, and anything else leaves it as it was.
        switch (openModal(def->window)) {
        case 2:
            dm.LoadOptions();
            ShowSystemInfo();
            break;
        case 1:
            close();
            break;
        default:
            break;
        }
        break;
    case 0:
        close();
        break;
    default:
        break;
    }
}

void TFormPosMain::BitBtn1Click() { runButton(1); }
void TFormPosMain::BitBtn2Click() { runButton(2); }
void TFormPosMain::BitBtn3Click() { runButton(3); }
void TFormPosMain::BitBtn4Click() { runButton(4); }
void TFormPosMain::BitBtn5Click() { runButton(5); }
void TFormPosMain::BitBtn6Click() { runButton(6); }
void TFormPosMain::BitBtn7Click() { runButton(7); }
void TFormPosMain::BitBtn8Click() { runButton(8); }
void TFormPosMain::BitBtn9Click() { runButton(9); }
void TFormPosMain::BitBtn0Click() { runButton(0); }

void TFormPosMain::MXB_DJClick()
{
    // No right check here: button 4 made it before showing the menu.
    openModal(QStringLiteral("XS202"));
}

void TFormPosMain::MXB_SPClick()
{
    openModal(QStringLiteral("XS203"));
}

void TFormPosMain::keyPressEvent(QKeyEvent *e)
{
    if (pos::isScreenLockKey(e->key(), e->modifiers())) {
        TFormLockScreen lock(this);
        ui::dialogs().runModal(lock);
        return;
    }
    const int key = pos::buttonOfKey(e->key(), e->modifiers());
    // 0 is a real button, so "no button" is -1 and the test must include 0. A digit is consumed
    // even when its button is disabled.
    if (key >= 0) {
        runButton(key);
        return;
    }
    // Esc closes through QDialog's reject.
    QDialog::keyPressEvent(e);
}

void TFormPosMain::done(int result)
{
    // Esc, the title bar's close button and close() all arrive here through QDialog's reject, so
    // this one override covers each way out. The cleanup runs before the dialog closes.
    FormClose();
    QDialog::done(result);
}

void TFormPosMain::FormClose()
{
    // done can be called more than once; the flag keeps the exit entry and the database close from
    // being repeated.
    if (m_closed)
        return;
    m_closed = true;
    TFormDM &dm = DM();
    dm.WriteLog(QStringLiteral("退出系统(前台)"));
    // The point of sale never starts the updater and writes no updater file.
    try {
        pos::writeUpdaterSettings(*dm.DefaultIni, dm.Login.ServiceBaseURL);
    } catch (const std::exception &) {
        // A settings file that cannot be written does not keep the program open.
    }
    // Stands after the catch so that a failed settings write does not skip it, and after WriteLog
    // so that the exit is logged before the database closes.
    dm.CloseDatabase();
}

// The data module's shared routines: thin entries over the core files that
// hold their rules (NumberEntry, RightsCheck, Numbering, Periods,
// SystemLog, Lookups, GridLayouts), fed with the module's own state.
#include "DMForm.h"

#include "BLL_2.h"
#include "GridLayouts.h"
#include "Lookups.h"
#include "NumberEntry.h"
#include "Numbering.h"
#include "Periods.h"
#include "RightsCheck.h"
#include "SetDisplayStyleForm.h"
#include "SystemLog.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

double TFormDM::RoundMoney(const QString &caption, double value)
{
    // Always two places, whatever the account set's options say, and the flag that RoundDigits
    // derives from its caption is always on here. The last argument tells the rule whether a
    // transaction is open; the count is asked of the Connection class, not of MainConnection
    // alone.
    return core::roundDigits(2, caption, value, true, db::Connection::openTransactions() > 0);
}

double TFormDM::RoundDigits(int decimals, const QString &caption, double value)
{
    // An empty caption switches the flag off, so a caller chooses that behaviour simply by leaving
    // the caption blank.
    return core::roundDigits(decimals, caption, value, !caption.isEmpty(), db::Connection::openTransactions() > 0);
}

bool TFormDM::LacksRight(QWidget *window, const QString &code)
{
    // Unlike the bill check below, this one also receives the window and the connection;
    // LacksBillRight decides from the login name and the loaded bill rights.
    return core::lacksRight(window, code, Login.LoginName, Rights.OtherRights, &MainConnection);
}

bool TFormDM::LacksBillRight(const QString &kind, const QString &action)
{
    return core::lacksBillRight(kind, action, Login.LoginName, Rights.BillRights);
}

QString TFormDM::DeptFilter(const QString &field, const QString &joiner) const
{
    return core::deptFilter(field, joiner, Login.LoginName, Rights.DeptRights);
}

QString TFormDM::PartnerKindFilter(const QString &field) const
{
    return core::partnerKindFilter(field, Login.LoginName, Rights.OtherRights);
}

// Gathers what the numbering rules need from the login and rights. The connection and OperatorID
// are pointers into this module, so the context must not outlive it, and numbering sees or changes
// the live OperatorID. The other login and rights values are set at the moment of the call, which
// is why each entry below builds a new context instead of keeping one.
core::BillNoContext TFormDM::billNoContext()
{
    core::BillNoContext ctx;
    ctx.connection = &MainConnection;
    ctx.operatorCode = Login.OperatorCode;
    ctx.operatorID = &Login.OperatorID;
    ctx.ztNo = Login.ZTNo;
    ctx.day = Login.ServerDate;
    ctx.loginName = Login.LoginName;
    ctx.operatorName = Login.OperatorName;
    ctx.otherRights = Rights.OtherRights;
    ctx.deptRights = Rights.DeptRights;
    return ctx;
}

// A NumberingError becomes a warning box and an empty result, so callers must check for an empty
// number before using it. Other exceptions, database errors among them, pass through to the
// caller.
QString TFormDM::NewBillNo(const QString &kind)
{
    core::BillNoContext ctx = billNoContext();
    try {
        return core::newBillNo(ctx, kind);
    } catch (const core::NumberingError &e) {
        BLL_2::ShowMsg(nullptr, e.message(), QStringLiteral("提示"), ui::Icon::Warning);
        return {};
    }
}

QString TFormDM::SaveBillSerial(const QString &kind, const QString &number)
{
    core::BillNoContext ctx = billNoContext();
    // No NumberingError is caught here, in contrast to NewBillNo; a caller has to be ready for
    // exceptions.
    return core::saveBillSerial(ctx, kind, number);
}

QString TFormDM::AdjacentBillNo(const QString &kind, const QString &current, const QString &direction)
{
    core::BillNoContext ctx = billNoContext();
    // Starts false so that the warning appears only when the search itself reports that there is
    // no earlier bill. The number found is returned in either case.
    bool noPrior = false;
    const QString n = core::adjacentBillNo(ctx, kind, current, direction, &noPrior);
    if (noPrior)
        BLL_2::ShowMsg(nullptr, core::noPriorBillText(), QStringLiteral("提示"), ui::Icon::Warning);
    return n;
}

QString TFormDM::ServerDateText() const
{
    return core::DateText(Login.ServerDate);
}

void TFormDM::ApplyPeriod(const QString &period, QDateEdit *from, QDateEdit *to) const
{
    core::ApplyPeriod(period, from, to, Login.ServerDate);
}

void TFormDM::WriteLog(const QString &text)
{
    // Each entry is signed with the operator and this computer's name and address as held in Login
    // and Host, so those must be filled before logging starts.
    core::WriteLog(MainConnection, {Login.OperatorCode, Login.OperatorName, Host.MachineName, Host.MachineAddress}, text);
}

QString TFormDM::LookupName(const QString &table, const QVariant &code)
{
    return core::LookupName(MainConnection, table, code);
}

QString TFormDM::LookupField(const QString &table, const QString &field, const QString &keyField, const QVariant &value)
{
    return core::LookupField(MainConnection, table, field, keyField, value);
}

bool TFormDM::RecordExists(const QString &table, const QString &field, const QVariant &value)
{
    return core::RecordExists(MainConnection, table, field, value);
}

bool TFormDM::CodeExists(QWidget *window, const QString &table, const QString &code)
{
    return core::CodeExists(window, MainConnection, table, code);
}

QString TFormDM::AccountCodeByName(const QString &roleName)
{
    return core::AccountCodeByName(MainConnection, roleName);
}

void TFormDM::FillDistinctCombo(const QString &expression, QComboBox *combo)
{
    core::FillDistinctCombo(MainConnection, expression, combo);
}

void TFormDM::OpenStaffList(db::Dataset &list, const QString &deptPrefix, const QString &all)
{
    // Whether the department prefix limits the staff shown is governed by the account set option
    // LimitStaffByDept, passed along here.
    core::OpenStaffList(list, deptPrefix, all, Options.LimitStaffByDept);
}

// Opens the list and, as a side effect, may set the operator's department. With rights wanted, the
// filter on BM is built with "and" as its joiner; without them an empty filter is passed.
void TFormDM::OpenDeptList(db::Dataset &list, bool withoutSections, bool withRights, const QString &all)
{
    const QString first =
        core::OpenDeptList(list, withoutSections, withRights ? DeptFilter(QStringLiteral("BM"), QStringLiteral("and")) : QString(), all);
    // Only an empty department is filled, so later lists never replace one already set. If this
    // list gives no first department, the next call tries again.
    if (Login.OperatorDept.isEmpty())
        Login.OperatorDept = first;
}

// Sets the operator's department without a window asking for a list. The work is done by the side
// effect of OpenDeptList; the dataset opened here is local and thrown away. It does nothing when a
// department is already known or the connection is closed.
void TFormDM::FillOperatorDept()
{
    if (!Login.OperatorDept.isEmpty() || !MainConnection.isOpen())
        return;
    try {
        db::Dataset list(MainConnection, QStringLiteral("BM_BM"), {QStringLiteral("BM")});
        // Rights are applied, so the default department is taken from those the operator may see.
        OpenDeptList(list, false, true, QString());
    } catch (const db::DbError &) {
        // Like the other options: the department stays empty and the first
        // department list fills it.
    }
}

void TFormDM::OpenAccountTree(db::Dataset &tree, const QString &indentMode, const QString &year)
{
    core::OpenAccountTree(MainConnection, tree, indentMode, year);
}

// Builds the context shared by the layout, format and setup calls. It is made per call, so a
// change of operator, cost right or captions takes effect the next time a grid is laid out.
core::GridLayoutContext TFormDM::gridContext()
{
    core::GridLayoutContext ctx;
    ctx.connection = &MainConnection;
    ctx.operatorCode = Login.OperatorCode;
    ctx.hideCost = Rights.HideCost;
    // Blank captions are appended too, which keeps each caption at the position of its attribute:
    // the third entry belongs to the third attribute even if the second is empty.
    for (const QString &caption : Options.GoodsAttrCaption)
        ctx.goodsAttrCaptions << caption;
    return ctx;
}

void TFormDM::ApplyGridLayout(ui::DataGrid &grid, const QString &windowKey, const QString &extraCost)
{
    core::ApplyGridLayout(grid, windowKey, extraCost, gridContext());
}

bool TFormDM::AddField(db::Dataset &ds, std::vector<ui::DataGridColumn> &columns, const QString &name, const QString &label,
                       bool visible, int width, int size, int kind)
{
    return core::AddField(ds, columns, name, label, visible, width, size, kind);
}

void TFormDM::SetBcdOnSetText(ui::DataGrid &grid)
{
    // Installs core::numberEntry as the grid's handler for typed numbers.
    core::SetBcdOnSetText(grid, core::numberEntry);
}

void TFormDM::ApplyFieldFormats(ui::DataGrid &grid)
{
    core::ApplyFieldFormats(grid, gridContext());
}

void TFormDM::ShowPriceColumns(ui::DataGrid &grid, const QString &allowed)
{
    core::ShowPriceColumns(grid, allowed, Rights.HideCost);
}

bool TFormDM::SortQueryByColumn(ui::DataGrid &grid, int column)
{
    return grid.sortByColumn(column);
}

void TFormDM::ShowGridSetup(ui::DataGrid &grid, const QString &windowKey, const QString &extraCost)
{
    // The form is a local object and works directly on the caller's grid, so it must finish before
    // this method returns. The lambda lends it LacksRight, which keeps the rights check in the
    // module.
    TFormSetDisplayStyle form(grid, windowKey, extraCost, gridContext(),
                              [this](QWidget *w, const QString &code) { return LacksRight(w, code); }, grid.window());
    ui::dialogs().runModal(form);
}

void TFormDM::AddFormTab(QWidget *window)
{
    ui::addFormTab(Pc, window);
}

void TFormDM::RemoveFormTab(QWidget *window)
{
    ui::removeFormTab(Pc, window);
}

void TFormDM::ActivateFormTab(QWidget *window)
{
    ui::activateFormTab(Pc, window);
}

void TFormDM::PlaceForm(QWidget *window, const QString &mode, const QString &style)
{
    ui::placeForm(window, mode, style, Main);
}

/*
 * Fills, sets and reads combo boxes of codes: each entry shows code, blank and name, and carries
 * the bare code as its item data, which showCode and codeOf work on.
 */
#include "DocumentFormParts.h"

#include "core/DMForm.h"
#include "core/Lookups.h"
#include "core/RightsCheck.h"

#include <QSignalBlocker>

namespace business {

void fillCodeBox(QComboBox &box, const db::Dataset &rows, const QString &nameColumn)
{
    // Blocked so that refilling does not reach connected slots as if the operator had chosen.
    const QSignalBlocker quiet(box);
    box.clear();
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString code = rows.value(r, QStringLiteral("BM")).toString();
        box.addItem(code + QLatin1Char(' ') + rows.value(r, nameColumn).toString().trimmed(), code);
    }
    // Qt selects the first item added to an empty box, so the selection is taken back here.
    box.setCurrentIndex(-1);
}

void showCode(QComboBox &box, const QString &code)
{
    const QSignalBlocker quiet(box);
    // findData gives -1 for a code not in the list, which leaves nothing selected.
    box.setCurrentIndex(code.isEmpty() ? -1 : box.findData(code));
}

QString codeOf(const QComboBox &box)
{
    return box.currentIndex() < 0 ? QString() : box.currentData().toString();
}

QString nameOf(const QComboBox &box)
{
    const QString text = box.currentIndex() < 0 ? QString() : box.currentText();
    // Cuts at the first blank, so "12 Main Store" gives "Main Store"; this relies on codes without
    // blanks.
    const int blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : text.mid(blank + 1);
}

void openDepartments(DocumentSession &s, QComboBox &box)
{
    db::Dataset list(*s.connection, QStringLiteral("BM_BM"), {QStringLiteral("BM")});
    core::OpenDeptList(list, false,
                       core::deptFilter(QStringLiteral("BM"), QStringLiteral("and"), s.login.LoginName, s.rights.DeptRights),
                       QString());
    fillCodeBox(box, list, QStringLiteral("MZ"));
}

void openStaff(DocumentSession &s, QComboBox &box, const QString &dept)
{
    // The dataset ends with this call; the box keeps its own copies.
    db::Dataset list(*s.connection, QStringLiteral("BM_YG"), {QStringLiteral("BM")});
    core::OpenStaffList(list, dept, QString(), s.options.LimitStaffByDept);
    fillCodeBox(box, list);
}

} // namespace business

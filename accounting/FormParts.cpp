/*
 * Turns short literal arguments into the column, window and report records the accounting windows
 * are built from, and answers their dialog keys and date variables. The functions keep no state
 * between calls. Codes and field names are read as Latin-1 while titles and captions are read as
 * UTF-8, so only the latter can hold Chinese text.
 */
#include "FormParts.h"

#include "core/NumberEntry.h"
#include "core/WindowRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

namespace accounting {

ui::DataGridColumn gridColumn(const char *field, const char *title, bool editable, int decimals, ui::FooterKind footer,
                              int width)
{
    ui::DataGridColumn c;
    c.column.field = QLatin1String(field);
    c.column.title = QString::fromUtf8(title);
    c.column.readOnly = !editable;
    if (editable)
        c.titleColor = QColor(Qt::blue);
    c.decimals = decimals;
    c.footer = footer;
    c.width = width;
    return c;
}

bool dialogKey(QDialog &dialog, QKeyEvent *e)
{
    // The return value, not the event's accepted flag, tells the caller that Escape was taken:
    // this branch leaves the flag as it was.
    if (e->key() == Qt::Key_Escape) {
        dialog.reject();
        return true;
    }
    int key = e->key();
    if (core::EnterAsTab(&dialog, QApplication::focusWidget(), key, 0)) {
        e->accept();
        return true;
    }
    return false;
}

void registerChild(const char *code, const char *caption, std::function<QWidget *(QWidget *)> factory)
{
    core::WindowEntry e;
    e.code = QLatin1String(code);
    e.caption = QString::fromUtf8(caption);
    // Derived from e.code, so it has to follow that assignment.
    e.menuRight = e.code.toUpper();
    e.factory = std::move(factory);
    core::registerWindow(std::move(e));
}

business::ReportDef accountingReport(const char *code, const char *caption, bool dates)
{
    business::ReportDef d;
    d.code = QLatin1String(code);
    d.caption = QString::fromUtf8(caption);
    d.buttons = business::BtnRun | business::BtnExport | business::BtnPrint | business::BtnFormat | business::BtnExit;
    d.department = false;
    d.printFormat = true;
    d.dates = dates;
    return d;
}

QString dateText(const QDate &d)
{
    // An invalid date gives an empty string.
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString dateVariable(const QString &name, const QDate &from, const QDate &to)
{
    if (name == QStringLiteral("起始日期"))
        return dateText(from);
    if (name == QStringLiteral("截止日期"))
        return dateText(to);
    return {};
}

} // namespace accounting

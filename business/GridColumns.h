// Short builders of grid columns for the row-editor windows.
#pragma once

#include "platform/ui/DataGrid.h"

namespace business {

inline ui::DataGridColumn textColumn(const QString &field, const QString &title, bool readOnly = false)
{
    // Every builder in this header starts from here, so a change to these lines reaches the
    // number, tick and hidden columns too.
    ui::DataGridColumn c;
    c.column.field = field;
    c.column.title = title;
    c.column.readOnly = readOnly;
    // An editable column gets a blue title; a read-only one carries QColor(), which is an invalid
    // colour.
    c.titleColor = readOnly ? QColor() : QColor(Qt::blue);
    return c;
}

inline ui::DataGridColumn numberColumn(const QString &field, const QString &title, int decimals = 2,
                                       bool readOnly = false)
{
    ui::DataGridColumn c = textColumn(field, title, readOnly);
    c.decimals = decimals;
    return c;
}

inline ui::DataGridColumn tickColumn(const QString &field, const QString &title, const QString &ticked = QStringLiteral("T"),
                                     const QString &cleared = QStringLiteral("F"))
{
    ui::DataGridColumn c = textColumn(field, title);
    // The tick pair defaults to T and F; a field stored with other values must pass its own.
    c.column.tick = true;
    c.column.tickedValue = ticked;
    c.column.clearedValue = cleared;
    return c;
}

inline ui::DataGridColumn hiddenColumn(const QString &field, const QString &title)
{
    ui::DataGridColumn c = textColumn(field, title);
    // MasterWindow's print and export skip invisible columns, so this field appears in neither.
    c.visible = false;
    return c;
}

} // namespace business

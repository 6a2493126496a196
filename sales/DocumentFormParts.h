// Small builders the sales document windows share for their grids and rows.
#pragma once

#include "platform/ui/DataGrid.h"

#include <QHBoxLayout>
#include <QLabel>

namespace sales::parts {

// A grid column; editable columns get a blue title.
inline ui::DataGridColumn column(const char *field, const char *title, bool readOnly, int decimals = -1,
                                 ui::FooterKind footer = ui::FooterKind::None)
{
    ui::DataGridColumn c;
    c.column.field = QString::fromLatin1(field);
    c.column.title = QString::fromUtf8(title);
    c.column.readOnly = readOnly;
    c.decimals = decimals;
    c.footer = footer;
    if (!readOnly)
        c.titleColor = Qt::blue;
    return c;
}

inline QLabel *label(QWidget *parent, QHBoxLayout *row, const QString &text)
{
    auto *l = new QLabel(text, parent);
    row->addWidget(l);
    return l;
}

} // namespace sales::parts

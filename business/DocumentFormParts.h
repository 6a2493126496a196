// Small pieces the document windows share: the code lists of departments,
// staff and settlement methods in combo boxes, and builders of grid columns
// and labels.
#pragma once

#include "DocumentService.h"
#include "platform/ui/DataGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace business {

// Fills the box with "code name" items (the code as item data) from the
// rows of the dataset, keeping the signals quiet.
void fillCodeBox(QComboBox &box, const db::Dataset &rows, const QString &nameColumn = QStringLiteral("MC"));
// Selects the code's item (none for an unknown or empty code), quietly.
void showCode(QComboBox &box, const QString &code);
QString codeOf(const QComboBox &box);
QString nameOf(const QComboBox &box);

// The operator's departments (sections included) and the enabled staff of
// a department into the boxes.
void openDepartments(DocumentSession &s, QComboBox &box);
void openStaff(DocumentSession &s, QComboBox &box, const QString &dept);

namespace parts {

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

// The column whose footer names the totals row ("合  计"; some windows
// write "合 计" or "合计").
inline ui::DataGridColumn totalsLabel(ui::DataGridColumn c, const char *text = "合  计")
{
    c.footer = ui::FooterKind::Text;
    c.footerText = QString::fromUtf8(text);
    return c;
}

// The goods columns a line grid starts with: number, code (editable, with
// the totals label), barcode, name, the four attributes and the unit.
inline std::vector<ui::DataGridColumn> goodsColumns()
{
    return {column("XH", "序号", true),   totalsLabel(column("SPBM", "商品编码", false)),
            column("SPTM", "条码", true), column("SPMC", "商品名称", true),
            column("SX01", "属性1", true), column("SX02", "属性2", true),
            column("SX03", "属性3", true), column("SX04", "属性4", true),
            column("JLDW", "单位", true)};
}

// A header control of the row; tag 5 freezes it once the bill is audited.
template <class W>
W *editor(QWidget *parent, QHBoxLayout *row, const char *name, int tag = 5)
{
    auto *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setProperty("tag", tag);
    row->addWidget(w);
    return w;
}

inline QLabel *label(QWidget *parent, QHBoxLayout *row, const QString &text)
{
    auto *l = new QLabel(text, parent);
    row->addWidget(l);
    return l;
}

} // namespace parts

} // namespace business

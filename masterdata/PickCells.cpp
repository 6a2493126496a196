/*
 * Builds the line editors for a grid's registered columns. setField records per field name whether
 * the editor gets a button and a byte limit; createEditor looks the column up and leaves
 * unregistered ones to the base class. A click on the button closes the editor and then calls the
 * Pick function with the dataset row and field.
 */
#include "PickCells.h"

#include "platform/ui/DataGrid.h"

#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>

namespace masterdata {

int gbkBytes(const QString &text)
{
    // Every character GBK has beyond ASCII takes two bytes.
    int bytes = 0;
    // Walks UTF-16 units: "A4纸" counts 1+1+2 = 4, and a character stored as a surrogate pair
    // counts four.
    for (const QChar ch : text)
        bytes += ch.unicode() < 0x80 ? 1 : 2;
    return bytes;
}

QValidator::State GbkBytesValidator::validate(QString &input, int &) const
{
    // Invalid rather than Intermediate makes the line edit refuse the change at once; a text of
    // exactly m_max bytes still passes.
    return gbkBytes(input) <= m_max ? Acceptable : Invalid;
}

namespace {

QIcon ellipsisIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    for (int x : {3, 7, 11})
        p.drawEllipse(QRectF(x, 10, 2.2, 2.2));
    return QIcon(pm);
}

} // namespace

PickCellDelegate::PickCellDelegate(ui::DataGrid *grid, Pick pick)
    : QStyledItemDelegate(grid), m_grid(grid), m_pick(std::move(pick))
{
}

void PickCellDelegate::setField(const QString &field, bool button, int maxBytes)
{
    // Keys are upper case, as in createEditor's lookup, so case does not matter; a second call for
    // a field replaces its entry.
    m_cells.insert(field.toUpper(), {button, maxBytes});
}

QWidget *PickCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString field = m_grid->fieldName(index.column()).toUpper();
    const auto it = m_cells.constFind(field);
    if (it == m_cells.constEnd())
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    if (it->maxBytes > 0)
        edit->setValidator(new GbkBytesValidator(it->maxBytes, edit));
    if (it->button) {
        QAction *pick = edit->addAction(ellipsisIcon(), QLineEdit::TrailingPosition);
        pick->setText(QStringLiteral("..."));
        pick->setToolTip(QStringLiteral("选择"));
        // The view row is turned into a dataset row here, and the click hands on this stored
        // value.
        const int row = m_grid->datasetRow(index.row());
        auto *self = const_cast<PickCellDelegate *>(this);
        QPointer<QLineEdit> guard(edit);
        connect(pick, &QAction::triggered, self, [self, guard, row, field] {
            // The editor closes without taking its text; the picker runs
            // once the button's click has returned.
            if (guard)
                emit self->closeEditor(guard, QAbstractItemDelegate::NoHint);
            QMetaObject::invokeMethod(
                self, [self, row, field] { self->m_pick(row, field); }, Qt::QueuedConnection);
        });
    }
    return edit;
}

} // namespace masterdata

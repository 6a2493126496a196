#include "CellEditors.h"

#include "DataGrid.h"
#include "platform/db/Connection.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace ui {

namespace {

// The typed text and the button of a picker cell.
class ButtonEditor : public QWidget {
public:
    explicit ButtonEditor(QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        edit = new QLineEdit(this);
        edit->setFrame(false);
        button = new QToolButton(this);
        button->setText(QStringLiteral("…"));
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(edit, 1);
        row->addWidget(button);
        setFocusProxy(edit);
        setAutoFillBackground(true);
    }
    QLineEdit *edit;
    QToolButton *button;
};

} // namespace

CellEditors::CellEditors(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid)
{
    grid->setItemDelegate(this);
}

void CellEditors::setPickList(const QString &field, const QStringList &texts)
{
    Editor e;
    e.kind = Kind::PickList;
    e.texts = texts;
    m_editors[field.toUpper()] = std::move(e);
}

void CellEditors::setLookup(const QString &field, std::function<std::vector<Item>()> items)
{
    Editor e;
    e.kind = Kind::Lookup;
    e.items = std::move(items);
    m_editors[field.toUpper()] = std::move(e);
}

void CellEditors::setDate(const QString &field)
{
    Editor e;
    e.kind = Kind::Date;
    m_editors[field.toUpper()] = std::move(e);
}

void CellEditors::setButton(const QString &field, std::function<void(int)> pressed)
{
    Editor e;
    e.kind = Kind::Button;
    e.pressed = std::move(pressed);
    m_editors[field.toUpper()] = std::move(e);
}

bool CellEditors::press(const QString &field, int row) const
{
    const auto it = m_editors.find(field.toUpper());
    if (it == m_editors.end() || it->second.kind != Kind::Button || !it->second.pressed)
        return false;
    it->second.pressed(row);
    return true;
}

QStringList CellEditors::choices(const QString &field) const
{
    const auto it = m_editors.find(field.toUpper());
    if (it == m_editors.end())
        return {};
    if (it->second.kind == Kind::PickList)
        return it->second.texts;
    QStringList out;
    if (it->second.kind == Kind::Lookup)
        for (const Item &i : itemsOf(it->second))
            out << i.caption;
    return out;
}

const CellEditors::Editor *CellEditors::editorOf(const QModelIndex &index) const
{
    const auto it = m_editors.find(m_grid->fieldName(index.column()).toUpper());
    return it == m_editors.end() ? nullptr : &it->second;
}

std::vector<CellEditors::Item> CellEditors::itemsOf(const Editor &e) const
{
    return e.items ? e.items() : std::vector<Item>{};
}

QWidget *CellEditors::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Editor *e = editorOf(index);
    if (!e)
        return QStyledItemDelegate::createEditor(parent, option, index);
    switch (e->kind) {
    case Kind::PickList:
    case Kind::Lookup: {
        auto *box = new QComboBox(parent);
        if (e->kind == Kind::PickList)
            for (const QString &t : e->texts)
                box->addItem(t, t);
        else
            for (const Item &i : itemsOf(*e))
                box->addItem(i.caption, i.code);
        // A choice from the list is the cell's value at once.
        connect(box, &QComboBox::activated, this, [this, box] {
            auto *self = const_cast<CellEditors *>(this);
            emit self->commitData(box);
            emit self->closeEditor(box, QAbstractItemDelegate::NoHint);
        });
        return box;
    }
    case Kind::Date: {
        auto *date = new QDateEdit(parent);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        date->setCalendarPopup(true);
        return date;
    }
    case Kind::Button: {
        auto *w = new ButtonEditor(parent);
        const int row = m_grid->datasetRow(index.row());
        const QString field = m_grid->fieldName(index.column());
        connect(w->button, &QToolButton::clicked, this, [this, w, row, field] {
            auto *self = const_cast<CellEditors *>(this);
            // The typed text is left; the picker decides the cell.
            emit self->closeEditor(w, QAbstractItemDelegate::NoHint);
            QTimer::singleShot(0, self, [self, field, row] { self->press(field, row); });
        });
        return w;
    }
    }
    return nullptr;
}

void CellEditors::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const Editor *e = editorOf(index);
    const QVariant v = index.data(Qt::EditRole);
    if (auto *box = qobject_cast<QComboBox *>(editor); box && e) {
        int at = -1;
        for (int i = 0; i < box->count() && at < 0; ++i)
            if (box->itemData(i).toString() == v.toString())
                at = i;
        box->setCurrentIndex(at);
        return;
    }
    if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        const QDateTime dt = db::toDateTime(v);
        date->setDate(dt.isValid() ? dt.date() : QDate::currentDate());
        return;
    }
    if (auto *w = dynamic_cast<ButtonEditor *>(editor)) {
        w->edit->setText(v.toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void CellEditors::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const Editor *e = editorOf(index);
    if (auto *box = qobject_cast<QComboBox *>(editor); box && e) {
        const QVariant chosen = box->currentIndex() >= 0 ? box->itemData(box->currentIndex()) : QVariant();
        // Unchanged is no edit: the window's rules run on real choices only.
        if (chosen.toString() != index.data(Qt::EditRole).toString())
            model->setData(index, chosen.toString().isEmpty() ? QVariant() : chosen, Qt::EditRole);
        return;
    }
    if (auto *date = qobject_cast<QDateEdit *>(editor)) {
        const QDateTime dt(date->date(), QTime(0, 0));
        if (db::toDateTime(index.data(Qt::EditRole)) != dt)
            model->setData(index, dt, Qt::EditRole);
        return;
    }
    if (auto *w = dynamic_cast<ButtonEditor *>(editor)) {
        if (w->edit->text() != index.data(Qt::EditRole).toString())
            model->setData(index, w->edit->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

QString CellEditors::displayText(const QVariant &value, const QLocale &locale) const
{
    // The grid's own date forms (a chosen delegate replaces the default one).
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default: return QStyledItemDelegate::displayText(value, locale);
    }
}

} // namespace ui

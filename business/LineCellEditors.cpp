#include "LineCellEditors.h"

#include "core/BLL_2.h"
#include "core/NumberEntry.h"
#include "platform/db/Connection.h"
#include "platform/ui/DataGrid.h"

#include <QAbstractSpinBox>
#include <QLineEdit>

namespace business {

namespace {

const QString kDiscount = QStringLiteral("ZK");


// What a cell's value reads as in its editor; also what "left as it was" means.
QString editText(const QVariant &v)
{
    return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 15);
}

// A text box with up/down buttons stepping the number in it by one.
class StepBox : public QAbstractSpinBox {
public:
    StepBox(QWidget *parent, bool mayStep) : QAbstractSpinBox(parent), m_mayStep(mayStep) { setFrame(false); }
    QLineEdit *edit() const { return lineEdit(); }
    void stepBy(int steps) override
    {
        if (!m_mayStep)
            return;
        bool ok = false;
        const double v = lineEdit()->text().trimmed().toDouble(&ok);
        lineEdit()->setText(editText((ok ? v : 0) + steps));
    }
    // Any text may be typed: the number check judges it on commit.
    QValidator::State validate(QString &, int &) const override { return QValidator::Acceptable; }

protected:
    StepEnabled stepEnabled() const override { return m_mayStep ? (StepUpEnabled | StepDownEnabled) : StepNone; }

private:
    bool m_mayStep;
};

QLineEdit *textOf(QWidget *editor)
{
    if (auto *box = dynamic_cast<StepBox *>(editor))
        return box->edit();
    return qobject_cast<QLineEdit *>(editor);
}

} // namespace

LineCellEditors::LineCellEditors(ui::DataGrid *grid, db::Connection &c, QStringList numberFields)
    : QStyledItemDelegate(grid), m_grid(grid),
      m_numberFields(numberFields.isEmpty() ? QStringList{QStringLiteral("SL"), QStringLiteral("PRICE"), kDiscount,
                                                          QStringLiteral("DJ"), QStringLiteral("JE")}
                                            : std::move(numberFields)),
      m_c(c)
{
}

bool LineCellEditors::isNumberField(const QString &field) const
{
    return m_numberFields.contains(field);
}

QString LineCellEditors::fieldOf(const QModelIndex &index) const
{
    return m_grid->fieldName(index.column()).toUpper();
}

bool LineCellEditors::mayDiscount(const QModelIndex &index) const
{
    const db::Dataset *l = m_grid->dataset();
    if (!l)
        return false;
    // Lines without a DZ flag (purchase and stock documents) always take one.
    if (l->columnIndex(QStringLiteral("DZ")) < 0)
        return true;
    return l->value(m_grid->datasetRow(index.row()), QStringLiteral("DZ")).toString() == QLatin1String("T");
}

bool LineCellEditors::fits(const QModelIndex &index, const QString &text) const
{
    db::Dataset *l = m_grid->dataset();
    if (!l)
        return false;
    const QString field = fieldOf(index);
    const int scale = m_c.columnScale(l->table(), field);
    const core::NumberField f{l, m_grid->datasetRow(index.row()), field, scale < 0 ? 2 : scale,
                              m_grid->gridColumn(index.column()).column.title};
    if (core::IsBadNumber(f, text))
        return false;
    if (field == kDiscount && !mayDiscount(index)) {
        BLL_2::ShowMsg(m_grid->window(), QStringLiteral("该商品不允许打折！"));
        return false;
    }
    return true;
}

QWidget *LineCellEditors::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    const QString field = fieldOf(index);
    if (!isNumberField(field))
        return QStyledItemDelegate::createEditor(parent, option, index);
    if (field == kDiscount)
        return new StepBox(parent, mayDiscount(index));
    auto *e = new QLineEdit(parent);
    e->setFrame(false);
    return e;
}

void LineCellEditors::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    QLineEdit *e = isNumberField(fieldOf(index)) ? textOf(editor) : nullptr;
    if (!e)
        return QStyledItemDelegate::setEditorData(editor, index);
    e->setText(editText(index.data(Qt::EditRole)));
}

void LineCellEditors::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    QLineEdit *e = isNumberField(fieldOf(index)) ? textOf(editor) : nullptr;
    if (!e)
        return QStyledItemDelegate::setModelData(editor, model, index);
    const QString text = e->text().trimmed();
    if (text == editText(index.data(Qt::EditRole)))
        return; // left as it was: no entry
    if (!fits(index, text))
        return;
    model->setData(index, text.isEmpty() ? QVariant() : QVariant(text.toDouble()), Qt::EditRole);
}

} // namespace business

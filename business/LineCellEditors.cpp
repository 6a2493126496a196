/*
 * Gives number cells of a line grid their typed-number editing, with extra handling for the
 * discount field ZK. The constructor registers a column spec for each number field; createEditor
 * then hands ZK cells a stepping box and leaves other cells to the base class. The box carries its
 * spec and its starting text from createEditor and setEditorData to setModelData, which compares,
 * checks and only then writes to the model. The line's DZ flag is read twice, for the buttons and
 * again on commit.
 */
#include "LineCellEditors.h"

#include "core/BLL_2.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DataGrid.h"

#include <QAbstractSpinBox>
#include <QLineEdit>

namespace business {

namespace {

const QString kDiscount = QStringLiteral("ZK");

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
        // Text that is no number counts as zero, so one step up from "abc" gives 1 and from "12.5"
        // gives 13.5. Only the text changes here; the range is judged on commit.
        lineEdit()->setText(ui::numberEditText((ok ? v : 0) + steps));
    }
    // Any text may be typed: the number check judges it on commit.
    QValidator::State validate(QString &, int &) const override { return QValidator::Acceptable; }
    // State of one edit: spec is set when the box is created, shown when it is filled, and both
    // are read on commit.
    db::ColumnSpec spec;
    QString shown;

protected:
    StepEnabled stepEnabled() const override { return m_mayStep ? (StepUpEnabled | StepDownEnabled) : StepNone; }

private:
    bool m_mayStep;
};

} // namespace

LineCellEditors::LineCellEditors(ui::DataGrid *grid, db::Connection &c, QStringList numberFields)
    : ui::CellEditors(grid), m_grid(grid)
{
    if (numberFields.isEmpty())
        numberFields = QStringList{QStringLiteral("SL"), QStringLiteral("PRICE"), kDiscount, QStringLiteral("DJ"),
                                   QStringLiteral("JE")};
    const QString table = grid->dataset() ? grid->dataset()->table() : QString();
    for (const QString &f : numberFields) {
        const db::ColumnSpec *known = table.isEmpty() ? nullptr : c.columnSpec(table, f);
        db::ColumnSpec spec;
        // A field the table does not know, or holds as another type, is still edited as a number,
        // with two decimals.
        if (known && (known->type == db::ColumnSpec::Type::Decimal || known->type == db::ColumnSpec::Type::Integer)) {
            spec = *known;
        } else {
            spec.type = db::ColumnSpec::Type::Decimal;
            spec.scale = 2;
        }
        setNumber(f, spec);
        m_discount = m_discount || f.toUpper() == kDiscount;
    }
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

QWidget *LineCellEditors::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    // Without a number spec for the cell, ZK falls through to the base editor, and setModelData
    // then takes the base path as well.
    if (m_discount && fieldOf(index.column()).toUpper() == kDiscount)
        if (const std::optional<db::ColumnSpec> spec = numberSpec(index)) {
            auto *box = new StepBox(parent, mayDiscount(index));
            box->spec = *spec;
            return box;
        }
    return ui::CellEditors::createEditor(parent, option, index);
}

void LineCellEditors::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = dynamic_cast<StepBox *>(editor)) {
        // The same formatted text is kept and displayed, so the commit can tell an untouched box
        // from a typed entry.
        box->shown = ui::numberEditText(index.data(Qt::EditRole));
        box->edit()->setText(box->shown);
        return;
    }
    ui::CellEditors::setEditorData(editor, index);
}

void LineCellEditors::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = dynamic_cast<StepBox *>(editor);
    if (!box)
        return ui::CellEditors::setModelData(editor, model, index);
    const QString typed = box->edit()->text().trimmed();
    // This comes before both checks, so merely passing through a ZK cell of a line that takes no
    // discount shows no message.
    if (typed == box->shown)
        return; // left as it was: no entry
    QVariant value;
    if (!ui::takeTypedNumber(m_grid->window(), box->spec, typed, ui::columnCaption(*m_grid, index.column()), value))
        return;
    // Stepping is blocked on such a line but typing is not, so the typed value is refused here,
    // before the model is touched.
    if (!mayDiscount(index)) {
        BLL_2::ShowMsg(m_grid->window(), QStringLiteral("该商品不允许打折！"));
        return;
    }
    model->setData(index, value, Qt::EditRole);
}

} // namespace business

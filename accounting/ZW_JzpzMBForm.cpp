/*
 * Edits voucher templates in a dialog with two grids: the templates on the left and the lines of
 * the selected template on the right. Both grids show datasets held by m_book, and a change of the
 * current template row calls its select(). Typed cell values pass through the onSetText handlers,
 * which look up codes, summaries, accounts and amounts before anything is stored. Accounts reach a
 * line by typed code or by the chooser, and both ways end in putAccount. Saving goes through
 * m_book.save(), and leaving with unsaved changes asks first.
 */
#include "ZW_JzpzMBForm.h"

#include "FormParts.h"

#include "core/BLL_2.h"
#include "core/GridLayouts.h"
#include "core/Lookups.h"
#include "core/NumberEntry.h"
#include "core/WindowRegistry.h"
#include "platform/ui/CellEditors.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QStyledItemDelegate>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace accounting {

namespace {

const QString kTip = QStringLiteral("提示：");

// The account cell: a drop-down over the chart that also takes a typed code.
class AccountCodeEditor : public QStyledItemDelegate {
public:
    AccountCodeEditor(db::Connection &c, QObject *parent) : QStyledItemDelegate(parent), m_c(c) {}
    // Runs each time a cell starts editing, so the drop-down is read afresh from BM_KM. Each entry
    // shows code and name, while its item data holds the bare code that the other two methods work
    // with.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);
        box->setEditable(true);
        // Typed text must not become an entry of its own, as it would have no code in its item
        // data.
        box->setInsertPolicy(QComboBox::NoInsert);
        // A failed query leaves the list empty, but the box stays editable, so a code can still be
        // typed.
        try {
            db::Dataset list(m_c, QStringLiteral("BM_KM"), {QStringLiteral("ID")});
            list.load(QStringLiteral("select ID,BM,MC,QC,CC from BM_KM where CC>=0 order by BM"));
            core::OpenAccountTree(m_c, list, QStringLiteral("fc"), QString());
            for (int r = 0; r < list.rowCount(); ++r)
                box->addItem(list.value(r, QStringLiteral("BM")).toString() + QLatin1Char(' ')
                                 + list.value(r, QStringLiteral("MC")).toString(),
                             list.value(r, QStringLiteral("BM")));
        } catch (const db::DbError &) {
        }
        // Picking an entry commits and closes at once, without waiting for the cell to lose focus.
        // The const_cast is needed because createEditor is const while the two signals are not.
        connect(box, &QComboBox::activated, this, [this, box] {
            auto *self = const_cast<AccountCodeEditor *>(this);
            emit self->commitData(box);
            emit self->closeEditor(box, QAbstractItemDelegate::NoHint);
        });
        return box;
    }
    // The order matters: setCurrentIndex puts the whole caption in the edit field, and setEditText
    // then replaces it with the bare stored code. A code missing from the list gives index -1 and
    // is still shown as text.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        box->setCurrentIndex(box->findData(index.data(Qt::EditRole)));
        box->setEditText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        // A chosen row gives its code; typed text is a code (before any blank).
        const int at = box->findText(box->currentText());
        // With an entry "1001 Cash", picking it matches the caption and yields its data "1001".
        // Typing "1001" or "1001 abc" matches no caption, so the text up to the first blank is
        // taken, again "1001".
        const QString code = at >= 0 ? box->itemData(at).toString() : box->currentText().trimmed().section(QLatin1Char(' '), 0, 0);
        model->setData(index, code, Qt::EditRole);
    }

private:
    // Held by reference, so the connection must outlive the delegate.
    db::Connection &m_c;
};

} // namespace

TFormZW_JzpzMB::TFormZW_JzpzMB(db::Connection &c, QWidget *owner) : QDialog(owner), m_book(c)
{
    setObjectName(QStringLiteral("TFormZW_JzpzMB"));
    setWindowTitle(QStringLiteral("记账凭证模板管理"));
    resize(900, 480);
    auto *root = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    root->addLayout(bar);
    auto tool = [&](const char *name, const QString &text) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        bar->addWidget(b);
        return b;
    };
    tbSave = tool("tbSave", QStringLiteral("保存[&S]"));
    tbADD = tool("tbADD", QStringLiteral("增加[&A]"));
    tbDelete = tool("tbDelete", QStringLiteral("删除[&D]"));
    tbExit = tool("tbExit", QStringLiteral("退出[&E]"));
    bar->addSpacing(20);
    navInsert = tool("navInsert", QStringLiteral("增加行"));
    navDelete = tool("navDelete", QStringLiteral("删除行"));
    bar->addStretch();

    auto *body = new QHBoxLayout;
    root->addLayout(body, 1);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh2 = new ui::DataGrid(this);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    body->addWidget(DBGridEh1, 2);
    body->addWidget(DBGridEh2, 3);

    // The templates and lines are loaded before the grids are bound to them below.
    m_book.load();
    auto flag = gridColumn("QY_FLAG", "启用", true);
    flag.column.tick = true;
    DBGridEh1->setDataset(m_book.templates(), {gridColumn("BM", "模板编码", true, -1, ui::FooterKind::None, 70), gridColumn("MC", "模板名称", true, -1, ui::FooterKind::None, 130),
                                               gridColumn("ZY", "摘要", true, -1, ui::FooterKind::None, 130), flag});
    DBGridEh2->setDataset(m_book.lines(), {gridColumn("KMBM", "科目编码", true, -1, ui::FooterKind::None, 110), gridColumn("KMQC", "科目全称", false, -1, ui::FooterKind::None, 200),
                                           gridColumn("JFJE", "借方金额", true, 2, ui::FooterKind::None, 90), gridColumn("DFJE", "贷方金额", true, 2, ui::FooterKind::None, 90)});
    // A database error while applying the layout is swallowed, so the window still opens.
    try {
        core::GridLayoutContext ctx;
        ctx.connection = &m_book.connection();
        core::ApplyGridLayout(*DBGridEh2, QStringLiteral("TFormZW_JzpzMB"), QString(), ctx);
    } catch (const db::DbError &) {
    }

    // Summary: typed text looked up as on voucher lines; the button picks.
    auto *headEditors = new ui::CellEditors(DBGridEh1);
    // The chosen summary's name is stored, not its code; a cancelled choice leaves the cell as it
    // was.
    headEditors->setButton(QStringLiteral("ZY"), [this](int r) {
        const core::Picked p = core::entryPoints().chooseCode(QStringLiteral("摘要"), QString(), QStringLiteral("BM_ZY"));
        if (p.ok())
            m_book.templates().setValue(r, QStringLiteral("ZY"), p.name);
    });
    // Returning true lets the typed value be stored as it is. Returning false means it was refused
    // or that the handler has already written the cell itself.
    DBGridEh1->datasetModel()->onSetText = [this](int r, const QString &field, const QVariant &v) {
        db::Dataset &t = m_book.templates();
        if (field == QLatin1String("BM")) {
            // A template code must be unique among the rows in the window, which may not be saved
            // yet, and then in BM_PZMB. The table is asked only if the code differs from the row's
            // present one, so retyping "01" over "01" does not collide with itself.
            const QString code = v.toString().trimmed();
            for (int i = 0; i < t.rowCount(); ++i)
                if (i != r && t.value(i, QStringLiteral("BM")).toString() == code) {
                    BLL_2::ShowMsg(this, QStringLiteral("该编码已存在!"));
                    return false;
                }
            return !(code != t.value(r, QStringLiteral("BM")).toString()
                     && core::CodeExists(this, m_book.connection(), QStringLiteral("BM_PZMB"), code));
        }
        if (field == QLatin1String("ZY")) {
            // One match replaces the typed text, and several open the chooser narrowed by it,
            // where cancelling keeps the old summary. With no match, or with empty text, control
            // falls through and the text is stored as typed.
            const QString typed = v.toString().trimmed();
            QStringList matches;
            if (!typed.isEmpty())
                matches = summaryMatches(m_book.connection(), typed);
            if (matches.size() == 1) {
                t.setValue(r, QStringLiteral("ZY"), matches.first());
                return false;
            }
            if (matches.size() > 1) {
                const core::Picked p = core::entryPoints().chooseCode(QStringLiteral("摘要"), typed, QStringLiteral("BM_ZY"));
                if (p.ok())
                    t.setValue(r, QStringLiteral("ZY"), p.name);
                return false;
            }
        }
        return true;
    };
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &now) {
        // Grid rows and dataset rows are numbered separately, so the row is translated first; -1
        // stands for no current template. The comparison avoids selecting the same template again.
        const int r = now.isValid() ? DBGridEh1->datasetRow(now.row()) : -1;
        if (r != m_book.current())
            m_book.select(r);
    });

    // Lines: the account by drop-down (captions indented by level) or by typed code.
    new ui::CellEditors(DBGridEh2);
    // The view does not take ownership of a column delegate, so the grid is passed as its parent
    // to have it freed.
    DBGridEh2->setItemDelegateForColumn(DBGridEh2->columnOfField(QStringLiteral("KMBM")),
                                        new AccountCodeEditor(m_book.connection(), DBGridEh2));
    DBGridEh2->datasetModel()->onSetText = [this](int r, const QString &field, const QVariant &v) {
        if (field == QLatin1String("KMBM"))
            return SQL_MXKMBMSetText(r, v.toString().trimmed());
        if (field == QLatin1String("JFJE") || field == QLatin1String("DFJE")) {
            // Only text needs parsing; a value that is already numeric is stored directly. If the
            // column has no specification, a decimal with two places is assumed. Text that is not
            // accepted leaves the old amount in place.
            QVariant amount = v;
            if (v.typeId() == QMetaType::QString
                && !ui::takeTypedNumber(this, m_book.lines().columnSpec(field).value_or(db::ColumnSpec{db::ColumnSpec::Type::Decimal, -1, -1, 2}), v.toString(),
                                        field == QLatin1String("JFJE") ? QStringLiteral("借方金额") : QStringLiteral("贷方金额"),
                                        amount))
                return false;
            m_book.lines().setValue(r, field, amount);
            return false;
        }
        return true;
    };
    connect(DBGridEh2, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        if (i.isValid())
            ShowKM(DBGridEh2->datasetRow(i.row()));
    });
    // Moving from an empty account cell to another column of the same line opens the account
    // chooser. Moving to another line does not, so an unfinished line can be left without a
    // prompt.
    connect(DBGridEh2->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                if (!before.isValid() || now.row() != before.row() || DBGridEh2->fieldName(before.column()) != QLatin1String("KMBM"))
                    return;
                const int r = DBGridEh2->datasetRow(before.row());
                // The row left behind may no longer exist in the dataset, hence the range check
                // before reading it.
                if (r >= 0 && r < m_book.lines().rowCount() && m_book.lines().value(r, QStringLiteral("KMBM")).toString().isEmpty())
                    ShowKM(r);
            });

    connect(tbSave, &QToolButton::clicked, this, &TFormZW_JzpzMB::tbSaveClick);
    connect(tbADD, &QToolButton::clicked, this, &TFormZW_JzpzMB::tbADDClick);
    connect(tbDelete, &QToolButton::clicked, this, &TFormZW_JzpzMB::tbDeleteClick);
    connect(tbExit, &QToolButton::clicked, this, &TFormZW_JzpzMB::tbExitClick);
    // A new line belongs to the current template, so nothing happens when there is none.
    connect(navInsert, &QToolButton::clicked, this, [this] {
        if (m_book.current() < 0)
            return;
        const int r = m_book.addLine();
        DBGridEh2->setCurrentIndex(DBGridEh2->model()->index(DBGridEh2->viewRow(r), 0));
        DBGridEh2->setFocus();
    });
    connect(navDelete, &QToolButton::clicked, this, [this] {
        const QModelIndex at = DBGridEh2->currentIndex();
        if (at.isValid())
            m_book.lines().removeRow(DBGridEh2->datasetRow(at.row()));
    });
    // Done last, because the selection handler connected above must already be in place to select
    // the first template in m_book.
    if (m_book.templates().rowCount() > 0)
        DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(0, 0));
}

// Works on a copy, so the caller's choice keeps its auxiliary kind.
void TFormZW_JzpzMB::putAccount(int row, const AccountChoice &a)
{
    // Template lines carry no auxiliary item.
    AccountChoice plain = a;
    plain.auxKind.clear();
    applyAccount(m_book.lines(), row, plain, std::nullopt);
}

// Returns false on every path, because the line is either written here or left unchanged, and the
// raw text must not be stored over it. If several accounts share the code, the first one found is
// used.
bool TFormZW_JzpzMB::SQL_MXKMBMSetText(int row, const QString &code)
{
    if (code.isEmpty()) {
        // The account is spread over five fields, which are cleared together so that no part of
        // the former account stays on the line.
        for (const char *col : {"KM1BM", "KM2BM", "KM3BM", "KMBM", "KMQC"})
            m_book.lines().setValue(row, QLatin1String(col), QString());
        return false;
    }
    const std::vector<AccountChoice> found = accountsOfCode(m_book.connection(), code);
    if (found.empty()) {
        BLL_2::ShowMsg(this, QStringLiteral("科目编码[") + code + QStringLiteral("]不存在！"));
        return false;
    }
    putAccount(row, found.front());
    return false;
}

// Also reached by double-click and on leaving an empty account cell. A cancelled choice or an
// empty path leaves the line untouched.
void TFormZW_JzpzMB::ShowKM(int row)
{
    if (row < 0 || row >= m_book.lines().rowCount())
        return;
    QStringList path;
    const core::Picked p = core::entryPoints().chooseAccountPath(QStringLiteral("1"), path);
    if (!p.ok() || path.isEmpty())
        return;
    // The path is looked up as comma-joined text, for example "1001,100101". If no account is
    // found for it, the line takes the path and name the chooser returned.
    const auto a = accountOfPath(m_book.connection(), path.join(QLatin1Char(',')));
    putAccount(row, a ? *a : AccountChoice{path, p.name, QString()});
}

void TFormZW_JzpzMB::tbADDClick()
{
    const int r = m_book.addTemplate();
    // The new dataset row is translated to its grid row, and the cursor goes to column 1, the
    // template name.
    DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(r), 1));
    DBGridEh1->setFocus();
}

void TFormZW_JzpzMB::tbDeleteClick()
{
    const QModelIndex at = DBGridEh1->currentIndex();
    if (!at.isValid())
        return;
    // No is the preset answer, so a stray Enter does not delete the template.
    if (BLL_2::ShowMsg(this, QStringLiteral("您确信要删除当前行模板吗?"), kTip, ui::Icon::Question, ui::Buttons::YesNo,
                       ui::Button::No)
        != ui::Button::Yes)
        return;
    try {
        m_book.removeTemplate(DBGridEh1->datasetRow(at.row()));
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("删除失败！"), e.message());
    }
}

// Returns true only after a successful save. A refusal shows its text and, if it names a row,
// moves the cursor to that template; a database error is reported with its reason.
bool TFormZW_JzpzMB::tbSaveClick()
{
    try {
        if (const auto refusal = m_book.save()) {
            BLL_2::ShowMsg(this, refusal->text);
            if (refusal->row >= 0)
                DBGridEh1->setCurrentIndex(DBGridEh1->model()->index(DBGridEh1->viewRow(refusal->row), 0));
            return false;
        }
    } catch (const db::DbError &e) {
        BLL_2::ShowMsgReason(this, QStringLiteral("保存失败！"), e.message());
        return false;
    }
    BLL_2::ShowMsg(this, QStringLiteral("保存成功！"), kTip, ui::Icon::Information);
    return true;
}

// Returns true if the window may close: at once when nothing has changed, otherwise only on an
// explicit Yes.
bool TFormZW_JzpzMB::FormCloseQuery()
{
    if (!m_book.hasChanges())
        return true;
    return BLL_2::ShowMsg(this, QStringLiteral("数据还没有保存，您确信要退出吗？"), kTip, ui::Icon::Question,
                          ui::Buttons::YesNo, ui::Button::No)
           == ui::Button::Yes;
}

void TFormZW_JzpzMB::tbExitClick()
{
    if (FormCloseQuery()) {
        // Set before reject(), so that a close event arising from it does not ask the same
        // question again.
        m_closing = true;
        reject();
    }
}

// Covers closing by the window frame; ignoring the event keeps the dialog open.
void TFormZW_JzpzMB::closeEvent(QCloseEvent *e)
{
    if (!m_closing && !FormCloseQuery()) {
        e->ignore();
        return;
    }
    e->accept();
}

void TFormZW_JzpzMB::keyPressEvent(QKeyEvent *e)
{
    // Escape is taken here because QDialog would otherwise reject the dialog by itself, bypassing
    // the question about unsaved changes.
    if (e->key() == Qt::Key_Escape) {
        tbExitClick();
        return;
    }
    if (!dialogKey(*this, e))
        QDialog::keyPressEvent(e);
}

} // namespace accounting

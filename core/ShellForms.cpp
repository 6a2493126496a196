/*
 * Builds the program's small shell windows: a notice editor, a one-line input dialog, an about
 * box, an editable list of questions with answers, and a ten-step operation guide. The windows lay
 * out their widgets in code and reach the database and the settings through DM(). Database work
 * throws db::DbError, which the forms catch and turn into a failure message, so a failed read
 * still leaves a window open. In the question list, the grid and the answer memo share one
 * dataset: edits collect there and are written by post(), while showAnswer() copies the current
 * row back into the memo.
 */
#include "ShellForms.h"

#include "DMForm.h"
#include "ShellWidgets.h"
#include "platform/db/Dataset.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/NavigatorBar.h"
#include "BLL_2.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <QApplication>

namespace core {

// Lets db::DbError pass to the caller. A null MSG comes back as an empty string.
QString readNotice(db::Connection &c)
{
    return c.scalar(QStringLiteral("select MSG from GG_XTBL")).toString();
}

// Replaces the notice inside a transaction and throws db::DbError on failure, so a normal return
// means the text was stored.
void saveNotice(db::Connection &c, const QString &text)
{
    // The update has no where clause, so it sets MSG in every row of the table. An empty table
    // changes 0 rows without an SQL error; the throw turns that into a failure, otherwise the user
    // would be told the text was saved.
    db::runInTransaction(c, [&] {
        if (c.exec(QStringLiteral("update GG_XTBL set MSG=?"), {text}) == 0)
            throw db::DbError(QStringLiteral("账套选项表中没有记录"));
    });
}

} // namespace core

using core::addButton;

TFormMsg::TFormMsg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormMsg"));
    setWindowTitle(QStringLiteral("公告信息"));
    resize(520, 360);
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    connect(addButton(this, bar, "btSave", QStringLiteral("保存[&S]")), &QPushButton::clicked, this, &TFormMsg::btSaveClick);
    connect(addButton(this, bar, "btClear", QStringLiteral("清空[&C]")), &QPushButton::clicked, this, &TFormMsg::btClearClick);
    connect(addButton(this, bar, "btExit", QStringLiteral("退出[&E]")), &QPushButton::clicked, this, &QDialog::reject);
    bar->addStretch();
    lay->addLayout(bar);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("DBMemo1"));
    lay->addWidget(m_memo, 1);
    // A failed read is reported, but the dialog still opens, with an empty memo.
    try {
        m_memo->setPlainText(core::readNotice(DM().MainConnection));
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取"), e.message());
    }
}

void TFormMsg::btSaveClick()
{
    try {
        core::saveNotice(DM().MainConnection, m_memo->toPlainText());
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("保存"), e.message());
        // Leaves before the success message; the dialog stays open with the text, so the user can
        // try again.
        return;
    }
    BLL_2::ShowMsg(this, QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Icon::Information);
}

void TFormMsg::btClearClick()
{
    // Empties just the memo. The stored notice stays as it is until btSaveClick() runs.
    m_memo->clear();
}

// The mode selects the variant: 1 masks the typed text, 2 offers OK without a cancel button, and
// other values give a plain edit with both buttons.
TFormInputQuery::TFormInputQuery(const QString &caption, const QString &prompt, const QString &text, int mode, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormInputQuery"));
    setWindowTitle(caption);
    auto *lay = new QVBoxLayout(this);
    auto *label = new QLabel(prompt, this);
    label->setObjectName(QStringLiteral("Label1"));
    lay->addWidget(label);
    m_edit = new QLineEdit(text, this);
    m_edit->setObjectName(QStringLiteral("Edit1"));
    if (mode == 1)
        ui::maskPassword(m_edit);
    lay->addWidget(m_edit);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = addButton(this, row, "btOK", QStringLiteral("确定[&O]"));
    m_cancel = addButton(this, row, "btCancel", QStringLiteral("取消[&C]"));
    ok->setDefault(true);
    lay->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (mode == 2) {
        // OK alone, where the cancel button stood, and first in the tab order.
        m_cancel->hide();
        // Taking OK out and adding it again moves it behind the hidden cancel button, to the right
        // end of the row. Focus then starts on OK, so Enter confirms the given text unchanged.
        row->removeWidget(ok);
        row->addWidget(ok);
        setTabOrder(ok, m_edit);
        ok->setFocus();
    }
}

// Returns what the edit holds however the dialog ended; the caller tells OK from cancel by the
// dialog's result.
QString TFormInputQuery::text() const
{
    return m_edit->text();
}

TFormAbout::TFormAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("关于本软件"));
    auto *lay = new QVBoxLayout(this);
    auto *title = new QLabel(DM().installation().programTitle, this);
    title->setObjectName(QStringLiteral("lbTitle"));
    QFont f = title->font();
    // The title is enlarged relative to the default font, for example from 9 to 15 points.
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    lay->addWidget(title, 0, Qt::AlignCenter);
    auto *version = new QLabel(ProgramVersion(), this);
    version->setObjectName(QStringLiteral("lbVersion"));
    lay->addWidget(version, 0, Qt::AlignCenter);
    auto *row = new QHBoxLayout;
    row->addStretch();
    connect(addButton(this, row, "btOK", QStringLiteral("确定[&O]")), &QPushButton::clicked, this, &QDialog::accept);
    row->addStretch();
    lay->addLayout(row);
}

// The dataset is created first because the model is built on it, and the grid, navigator and
// signal connections follow in turn. Refresh() comes last since it uses the model, the grid and
// the memo.
TFormRjyl::TFormRjyl(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormRjyl"));
    setWindowTitle(QStringLiteral("日积月累"));
    // Closing destroys the form, so it must be created with new, and pointers to it are invalid
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    core::closeOnEscape(this);
    m_rows = std::make_unique<db::Dataset>(DM().MainConnection, QStringLiteral("GG_RJYL"), QStringList{QStringLiteral("ID")});
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    connect(addButton(this, bar, "btExit", QStringLiteral("退出(&E)")), &QPushButton::clicked, this, &QWidget::close);
    bar->addStretch();
    lay->addLayout(bar);
    auto *split = new QSplitter(this);
    m_model = new db::DatasetModel(*m_rows, this);
    m_model->setColumns({{QStringLiteral("ID"), QStringLiteral("序号")}, {QStringLiteral("QUESTION"), QStringLiteral("常见问题")}});
    // A finished cell edit is written to the database at once, without waiting for the navigator's
    // Post.
    m_model->onEdited = [this](int, const QString &) { post(); };
    m_grid = new QTableView(split);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_answer = new QPlainTextEdit(split);
    m_answer->setObjectName(QStringLiteral("DBMemo1"));
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    m_navigator = new ui::NavigatorBar(m_grid, this);
    m_navigator->addAction(ui::NavigatorBar::Insert, [this] { Append(); });
    m_navigator->addAction(ui::NavigatorBar::Delete, [this] { DeleteCurrent(); });
    m_navigator->addAction(ui::NavigatorBar::Edit, [this] { Edit(); });
    m_navigator->addAction(ui::NavigatorBar::Post, [this] { Post(); });
    m_navigator->addAction(ui::NavigatorBar::Cancel, [this] { Cancel(); });
    m_navigator->addAction(ui::NavigatorBar::Refresh, [this] { Refresh(); });
    lay->addWidget(m_navigator);
    lay->addWidget(split, 1);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TFormRjyl::showAnswer);
    connect(m_answer, &QPlainTextEdit::textChanged, this, [this] {
        const int r = currentRow();
        // setPlainText() in showAnswer() also emits textChanged. Without the m_loading check,
        // merely moving to another row would write the answer back as if it had been typed.
        if (m_loading || r < 0)
            return;
        m_rows->setValue(r, QStringLiteral("ANSWER"), m_answer->toPlainText());
    });
    // The answer is posted when the memo is left.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *) {
        if (old == m_answer)
            post();
    });
    Refresh();
}

// Defined here, where db::Dataset is a complete type and m_rows can be deleted.
TFormRjyl::~TFormRjyl() = default;

// Gives -1 when the grid has no current cell; callers must check for that before using the row.
int TFormRjyl::currentRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Fills the memo from the current row, or empties it when there is none. m_loading must be set
// around the change so that the textChanged handler ignores it.
void TFormRjyl::showAnswer()
{
    m_loading = true;
    const int r = currentRow();
    m_answer->setPlainText(r < 0 ? QString() : m_rows->value(r, QStringLiteral("ANSWER")).toString());
    m_loading = false;
}

// Writes pending changes, and returns at once when there are none, so the several events that lead
// here can call it freely. A failure is shown and not passed on, so callers continue either way.
void TFormRjyl::post()
{
    if (!m_rows->hasChanges())
        return;
    try {
        m_rows->applyChanges();
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("保存"), e.message());
    }
}

void TFormRjyl::Refresh()
{
    try {
        m_rows->load(QStringLiteral("select * from GG_RJYL order by ID"));
    } catch (const db::DbError &e) {
        ui::showFailure(this, QStringLiteral("读取"), e.message());
    }
    if (m_rows->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 0));
    // Called directly because currentRowChanged need not fire, for instance when the table is
    // empty or the current row number stays the same.
    showAnswer();
}

void TFormRjyl::Edit()
{
    const QModelIndex at = m_grid->currentIndex();
    if (at.isValid())
        m_grid->edit(at);
}

// Differs from post() in that it first commits an open cell editor; text still being typed is not
// in the dataset yet and would be left out.
void TFormRjyl::Post()
{
    // A cell being typed into is taken as it stands.
    if (QWidget *editor = m_grid->indexWidget(m_grid->currentIndex())) {
        // commitData and closeEditor are protected slots of the view, so they are called by name
        // through the meta-object. The commit has to come before the close.
        QMetaObject::invokeMethod(m_grid, "commitData", Q_ARG(QWidget *, editor));
        QMetaObject::invokeMethod(m_grid, "closeEditor", Q_ARG(QWidget *, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
    post();
}

void TFormRjyl::Cancel()
{
    // Closes the editor without committing it, so the typed text is dropped before the dataset's
    // changes are cancelled.
    if (QWidget *editor = m_grid->indexWidget(m_grid->currentIndex()))
        QMetaObject::invokeMethod(m_grid, "closeEditor", Q_ARG(QWidget *, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::RevertModelCache));
    // The position is read before cancelling and then clamped. With 5 stored rows and a new one at
    // row 5, the cancel leaves 5 rows and min(5, 4) selects row 4; no current cell gives -1, which
    // becomes 0.
    const QModelIndex at = m_grid->currentIndex();
    m_rows->cancelChanges();
    // The row stays current (the last one when a new row went away).
    if (m_rows->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(std::min(std::max(at.row(), 0), m_rows->rowCount() - 1), std::max(at.column(), 0)));
    showAnswer();
}

void TFormRjyl::Append()
{
    // Earlier edits are written first, so they do not depend on whether the new row is later kept
    // or cancelled.
    post();
    const int r = m_rows->appendRow();
    m_grid->setCurrentIndex(m_model->index(r, 0));
    m_grid->edit(m_model->index(r, 0));
}

void TFormRjyl::DeleteCurrent()
{
    const int r = currentRow();
    if (r < 0)
        return;
    m_rows->removeRow(r);
    // The removal is written at once. showAnswer() follows because the next row can move up into
    // the same row number, leaving the memo with the deleted row's answer.
    post();
    showAnswer();
}

namespace {
// Texts of one guide step, in UTF-8: button is the button's caption and part of the page heading,
// page is the page's tooltip, and text is the page's content.
struct GuideStep {
    const char *button;
    const char *page;
    const char *text;
};
// Order matters: entry i becomes step i + 1. The constructor's loop bound, its indexes 7 and 8 for
// the framed steps, and the range check in ShowStep() all have to match this table.
const GuideStep kSteps[] = {
    {"1.打开软件(开始)", "开始",
     "登录窗口中选择账套，输入用户名(新账套的管理员为 admin)和密码，点[登录]进入系统。\n\n"
     "首次使用请先在[系统维护->密码修改]中修改管理员密码。"},
    {"2.录入基础资料", "录入基础资料",
     "菜单：基础资料\n\n依次录入部门资料、员工资料、单位类别、往来单位、商品类别、商品资料、会计科目和结算方式。"},
    {"3.设置帐套选项", "设置帐套选项", "菜单：系统维护->账套选项\n\n填写本单位的全称、简称、地址、电话，并设置库存、价格和积分等选项。"},
    {"4.录入期初数据", "录入期初数据",
     "菜单：系统维护->期初建账\n\n录入期初商品库存、期初往来余额和期初科目余额，并审核。"},
    {"5.启用帐套", "帐套启用", "菜单：系统维护->账套启用\n\n核对期初数据无误后启用账套，启用后才能录入业务单据。"},
    {"6.录入业务单据", "录入业务单据", "菜单：业务管理\n\n录入采购、销售、库存和收付款单据，保存后审核。"},
    {"7.进销存业务查询", "进销存业务查询", "菜单：业务报表\n\n按日期、部门、商品等条件查询进货、销售、库存和结算报表。"},
    {"8.编制记帐凭证", "编制记帐凭证", "菜单：账务管理->编制记账凭证\n\n由已审核的业务单据生成记账凭证，也可在[登记记账凭证]中手工录入。"},
    {"9.月末结转损益", "月末结转损益", "菜单：账务管理->月末结转损益\n\n每月末结转损益类科目，进入下一会计期间。"},
    {"10.年终结转(结束)", "年终结转", "菜单：系统维护->年终结转\n\n年度结束时结转余额，开始新的会计年度。"},
};
} // namespace

TFormOperationGuide::TFormOperationGuide(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormOperationGuide"));
    setWindowTitle(QStringLiteral("操作向导(操作流程)"));
    // At least the old size, and as large as its steps need.
    setMinimumSize(640, 430);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral(" 请新用户按照以下步骤启用软件。"), this));
    auto *body = new QHBoxLayout;
    auto *steps = new QVBoxLayout;
    auto *frame = new QGroupBox(QStringLiteral("若不使用会计功能,这两步可以不做"), this);
    auto *frameLay = new QVBoxLayout(frame);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    for (int i = 0; i < 10; ++i) {
        const GuideStep &s = kSteps[i];
        m_buttons << QString::fromUtf8(s.button);
        auto *b = new QPushButton(m_buttons.last(), this);
        b->setObjectName(QStringLiteral("btStep%1").arg(i + 1));
        (i == 7 || i == 8 ? frameLay : steps)->addWidget(b);
        // The frame enters the column when step 8 is reached, so it sits between the buttons of
        // steps 7 and 10. Step 9 then goes into the frame, whose caption says these two can be
        // skipped if accounting is not used.
        if (i == 7)
            steps->addWidget(frame);
        connect(b, &QPushButton::clicked, this, [this, i] { ShowStep(i + 1); });
        auto *page = new QPlainTextEdit(QString::fromUtf8(s.text), m_pages);
        page->setObjectName(QStringLiteral("Memo%1").arg(i + 1));
        page->setReadOnly(true);
        page->setToolTip(QString::fromUtf8(s.page));
        m_pages->addWidget(page);
    }
    steps->addStretch();
    body->addLayout(steps);
    auto *right = new QVBoxLayout;
    m_pageCaption = new QLabel(this);
    m_pageCaption->setObjectName(QStringLiteral("lbPage"));
    right->addWidget(m_pageCaption);
    right->addWidget(m_pages, 1);
    body->addLayout(right, 1);
    lay->addLayout(body, 1);
    auto *bottom = new QHBoxLayout;
    m_dontShow = new QCheckBox(QStringLiteral("下次进入软件时不再显示<<操作向导>>窗口"), this);
    m_dontShow->setObjectName(QStringLiteral("CheckBox1"));
    m_dontShow->setChecked(DM().DefaultIni->readBool(QStringLiteral("Public"), QStringLiteral("ShowOperationGuide"), true));
    bottom->addWidget(m_dontShow);
    bottom->addStretch();
    connect(addButton(this, bottom, "btClose", QStringLiteral("关闭<<操作向导>>窗口")), &QPushButton::clicked, this,
            &QDialog::accept);
    lay->addLayout(bottom);
    ShowStep(1);
}

void TFormOperationGuide::ShowStep(int step)
{
    // Steps count from 1 while pages and captions count from 0. Numbers outside 1 to 10 are
    // ignored and the current page stays, which also keeps the m_buttons index in range.
    if (step < 1 || step > 10)
        return;
    m_pages->setCurrentIndex(step - 1);
    m_pageCaption->setText(QStringLiteral("【") + m_buttons[step - 1] + QStringLiteral("】操作说明"));
}

int TFormOperationGuide::currentStep() const
{
    return m_pages->currentIndex() + 1;
}

QString TFormOperationGuide::pageCaption() const
{
    return m_pageCaption->text();
}

// Both accept() and reject() end here, so the check box is stored whether the dialog is closed by
// its button or by Escape.
void TFormOperationGuide::done(int r)
{
    DM().DefaultIni->writeBool(QStringLiteral("Public"), QStringLiteral("ShowOperationGuide"), m_dontShow->isChecked());
    QDialog::done(r);
}

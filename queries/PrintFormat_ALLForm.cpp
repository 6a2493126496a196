/*
 * Shows the print-format settings of one document kind or report and writes them back when the
 * dialog closes. The constructor builds the fields from what PrintFormatSetup offers and fills
 * them from its values; shownValues() gathers them again and done() hands them to store(). There
 * is no cancel: the exit button, Escape and the close box all pass through done(). The browse and
 * design buttons work on the text in the file box and store nothing themselves.
 */
#include "PrintFormat_ALLForm.h"

#include "core/DMForm.h"
#include "platform/db/DbError.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// m_group is initialised from the group code before m_setup, which uses it; the declaration order
// in the class has to stay that way. Loading the setup queries the database, so construction can
// throw, and editPrintFormat catches that.
TFormPrintFormat_ALL::TFormPrintFormat_ALL(QWidget *owner, const QString &code, const QString &group)
    : QDialog(owner), m_group(core::formatGroup(group)), m_setup(DM(), m_group, code)
{
    setObjectName(QStringLiteral("TFormPrintFormat_ALL"));
    setWindowTitle(m_setup.caption());
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("edFileName"));
    m_preview = new QCheckBox(QStringLiteral("打印前预览"), this);
    m_preview->setObjectName(QStringLiteral("cbPreview"));
    auto *browse = new QPushButton(QStringLiteral("浏览[&B]"), this);
    browse->setObjectName(QStringLiteral("btBrowse"));
    auto *design = new QPushButton(QStringLiteral("设计[&D]"), this);
    design->setObjectName(QStringLiteral("btDesign"));
    auto *exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    exit->setObjectName(QStringLiteral("btExit"));
    connect(browse, &QPushButton::clicked, this, &TFormPrintFormat_ALL::btBrowseClick);
    connect(design, &QPushButton::clicked, this, &TFormPrintFormat_ALL::btDesignClick);
    // accept() ends in done(), where the values are stored, so the button needs no save step of
    // its own.
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);

    auto *form = new QFormLayout;
    auto *folder = new QLabel(m_setup.designFolder(), this);
    folder->setObjectName(QStringLiteral("lbFolder"));
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QStringLiteral("系统默认的打印格式存放位置是："), folder);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    fileRow->addWidget(design);
    form->addRow(QStringLiteral("打印格式文件："), fileRow);
    form->addRow(QString(), m_preview);
    // The lines and copies boxes exist only for kinds that have the option. Otherwise the pointers
    // stay null, and code that uses them has to test for that.
    if (m_setup.linesOption()) {
        m_rows = new QLineEdit(this);
        m_rows->setObjectName(QStringLiteral("edAllRows"));
        form->addRow(QStringLiteral("每页打印行数："), m_rows);
    }
    if (m_setup.copiesOption()) {
        m_copies = new QLineEdit(this);
        m_copies->setObjectName(QStringLiteral("edAllCopies"));
        form->addRow(QStringLiteral("打印份数："), m_copies);
    }
    auto *note = new QTextBrowser(this);
    note->setObjectName(QStringLiteral("mmNote"));
    note->setPlainText(QStringLiteral(
        "“设计”：在设计器中打开打印格式文件，修改后保存。不带路径的文件名在上面的存放位置中查找。\n"
        "“浏览”：选择其他的打印格式文件。\n"
        "文件类型“小票打印格式”用于不需要驱动程序的小票打印机。\n"
        "“每页打印行数”只对固定行数的格式有效。\n"
        "设计器中：用鼠标拖动对象改变位置，在右侧修改内容、位置、大小、字号、对齐和边框；"
        "方括号中为字段或变量，例如 [SQL_MX.\"SPMC\"]、[SUM(SQL_MX.\"JE\")]、第[PAGE#]页。"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(exit);
    layout->addLayout(buttons);
    resize(720, 480);

    const queries::SetupValues &v = m_setup.values();
    m_file->setText(v.fileName);
    m_preview->setChecked(v.preview);
    if (m_rows)
        m_rows->setText(v.allRows);
    if (m_copies)
        m_copies->setText(v.allCopies);
}

// A box that was not created returns the value loaded at the start, so store() receives a complete
// set and not a blank that looks like an entry.
queries::SetupValues TFormPrintFormat_ALL::shownValues() const
{
    queries::SetupValues v;
    v.fileName = m_file->text().trimmed();
    v.preview = m_preview->isChecked();
    v.allRows = m_rows ? m_rows->text() : m_setup.values().allRows;
    v.allCopies = m_copies ? m_copies->text() : m_setup.values().allCopies;
    return v;
}

void TFormPrintFormat_ALL::btBrowseClick()
{
    const QString file = ui::dialogs().chooseFile(this, false, QStringLiteral("选择“") + m_setup.fullName() + QStringLiteral("”打印格式文件"),
                                                  m_setup.designFolder(), queries::formatFileFilter(m_group), QString());
    // An empty answer keeps the present name. A chosen file goes into the box exactly as the
    // chooser returns it.
    if (!file.isEmpty())
        m_file->setText(file);
}

void TFormPrintFormat_ALL::btDesignClick()
{
    // Opens the name now in the box, even if it differs from the stored one.
    queries::designFormat(this, m_group, m_setup.fullName(), m_setup.designFile(m_file->text().trimmed()));
}

// Every way of closing the dialog arrives here, and m_stored lets only the first call write.
void TFormPrintFormat_ALL::done(int r)
{
    if (!m_stored) {
        // Set before the attempt, not after it: a failed save is shown once, the dialog still
        // closes, and a further call does not try again.
        m_stored = true;
        try {
            m_setup.store(shownValues());
        } catch (const db::DbError &e) {
            ui::showFailure(this, QStringLiteral("保存"), e.message());
        } catch (const std::exception &e) {
            ui::showFailure(this, QStringLiteral("保存"), QString::fromUtf8(e.what()));
        }
    }
    QDialog::done(r);
}

namespace queries {

void editPrintFormat(QWidget *parent, core::FormatGroup g, const QString &code)
{
    // Created inside the try but run outside it, so a database error while loading is shown as a
    // failed opening and no dialog appears. The pointer also destroys the dialog on return,
    // although it has a parent. The modal result is not needed, since done() has already stored
    // the values.
    std::unique_ptr<TFormPrintFormat_ALL> w;
    try {
        w = std::make_unique<TFormPrintFormat_ALL>(parent, code, core::formatGroupCode(g));
    } catch (const db::DbError &e) {
        ui::showFailure(parent, QStringLiteral("打开"), e.message());
        return;
    }
    ui::dialogs().runModal(*w);
}

} // namespace queries

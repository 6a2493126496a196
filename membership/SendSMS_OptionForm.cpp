/*
 * Builds the dialog for the SMS account and the two notice templates, fills it from the ini file
 * and writes it back when it closes. There is no cancel: the exit button and Esc end in done(),
 * which saves unless writeSettings() has already run. An event filter on the two editors remembers
 * which one had the focus last, and a double-click in the placeholder list inserts there.
 */
#include "SendSMS_OptionForm.h"

#include "Sms.h"
#include "core/DMForm.h"
#include "platform/ui/Dialogs.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace membership {

namespace {

// Gives the buttons ids that equal their position in captions, so checkedId() can be stored as the
// setting and button(value) finds the button again. Changing the order of the captions therefore
// changes the meaning of values already stored. The owner deletes the group and its buttons.
QButtonGroup *radioGroup(QWidget *owner, QBoxLayout *layout, const QStringList &captions, const QString &name)
{
    auto *g = new QButtonGroup(owner);
    g->setObjectName(name);
    for (int i = 0; i < captions.size(); ++i) {
        auto *rb = new QRadioButton(captions.at(i), owner);
        rb->setObjectName(name + QString::number(i));
        g->addButton(rb, i);
        layout->addWidget(rb);
    }
    return g;
}

} // namespace

TFormSendSMS_Option::TFormSendSMS_Option(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormSendSMS_Option"));
    setWindowTitle(QStringLiteral("短信帐户设置"));
    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    outer->addLayout(left, 1);
    auto *account = new QFormLayout;
    left->addLayout(account);
    UserIdEdit = new QLineEdit(this);
    UserIdEdit->setObjectName(QStringLiteral("UserIdEdit"));
    UserNameEdit = new QLineEdit(this);
    UserNameEdit->setObjectName(QStringLiteral("UserNameEdit"));
    PwdMsk = new QLineEdit(this);
    PwdMsk->setObjectName(QStringLiteral("PwdMsk"));
    ui::maskPassword(PwdMsk);
    account->addRow(QStringLiteral("企业ID号："), UserIdEdit);
    account->addRow(QStringLiteral("账号："), UserNameEdit);
    account->addRow(QStringLiteral("密码："), PwdMsk);
    auto *provider = new QHBoxLayout;
    provider->addWidget(new QLabel(QStringLiteral("供应商："), this));
    rbProviderType = radioGroup(this, provider, {QStringLiteral("A类"), QStringLiteral("B类")}, QStringLiteral("rbProviderType"));
    provider->addStretch(1);
    left->addLayout(provider);
    const QStringList ways{QStringLiteral("从不发送"), QStringLiteral("直接发送"), QStringLiteral("确认后发送")};
    // Takes the editor and group pointers by reference, so that one call creates the widgets and
    // fills the two member fields as well.
    auto notice = [&](const QString &caption, QPlainTextEdit *&editor, QButtonGroup *&way, const QString &editorName,
                      const QString &wayName) {
        auto *box = new QGroupBox(caption, this);
        auto *v = new QVBoxLayout(box);
        editor = new QPlainTextEdit(box);
        editor->setObjectName(editorName);
        // The filter lets the dialog see FocusIn on this editor without a subclass of its own.
        editor->installEventFilter(this);
        v->addWidget(editor);
        auto *h = new QHBoxLayout;
        way = radioGroup(box, h, ways, wayName);
        h->addStretch(1);
        v->addLayout(h);
        left->addWidget(box);
    };
    notice(QStringLiteral("充值短信模版"), RichEdit1, rbSendWay1, QStringLiteral("RichEdit1"), QStringLiteral("rbSendWay1"));
    notice(QStringLiteral("消费短信模版"), RichEdit2, rbSendWay2, QStringLiteral("RichEdit2"), QStringLiteral("rbSendWay2"));
    auto *note = new QLabel(QStringLiteral("注意：短信内容须遵守国家法律法规及运营商的规定，不得发送违法、欺诈、骚扰等信息，"
                                           "营销类短信请在内容中注明退订方式。"),
                            this);
    note->setWordWrap(true);
    left->addWidget(note);

    auto *right = new QVBoxLayout;
    outer->addLayout(right);
    right->addWidget(new QLabel(QStringLiteral("插入模版变量(双击)"), this));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // These texts are the very keys that expandTemplate() replaces.
    ListBox1->addItems(placeholders());
    right->addWidget(ListBox1, 1);
    auto *exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    exit->setObjectName(QStringLiteral("BitBtn2"));
    // Push buttons in a QDialog are auto-default, so Enter in one of the line edits would
    // otherwise press this button and close the window.
    exit->setAutoDefault(false);
    right->addWidget(exit);
    // Although this is reject, the entries are still saved, because done() ignores the result code
    // when it decides to write.
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { insertPlaceholder(item->text()); });

    const SmsSettings s = readSmsSettings(*DM().DefaultIni);
    UserIdEdit->setText(s.userId);
    UserNameEdit->setText(s.userName);
    // A stored type other than 1, such as 5, selects the first button, and the next write then
    // stores 0.
    if (QAbstractButton *b = rbProviderType->button(s.providerType == 1 ? 1 : 0))
        b->setChecked(true);
    // An empty template is shown as the default text, and closing the window stores that text like
    // any typed one.
    RichEdit1->setPlainText(s.content1.isEmpty() ? defaultRechargeTemplate() : s.content1);
    RichEdit2->setPlainText(s.content2.isEmpty() ? defaultSaleTemplate() : s.content2);
    // Keeps the lookup inside the three existing ids: a stored 7 selects button 2, and -1 selects
    // button 0.
    if (QAbstractButton *b = rbSendWay1->button(std::clamp(s.way1, 0, 2)))
        b->setChecked(true);
    if (QAbstractButton *b = rbSendWay2->button(std::clamp(s.way2, 0, 2)))
        b->setChecked(true);
    // insertPlaceholder() uses this pointer without a test, so it needs a value before either
    // editor has had the focus.
    m_lastEditor = RichEdit1;
    resize(720, 520);
}

bool TFormSendSMS_Option::eventFilter(QObject *watched, QEvent *e)
{
    // Clicking the list takes the focus away from the editor, so the editor has to be remembered
    // when it gains the focus. The event is passed on afterwards, not consumed.
    if (e->type() == QEvent::FocusIn) {
        if (watched == RichEdit1)
            m_lastEditor = RichEdit1;
        else if (watched == RichEdit2)
            m_lastEditor = RichEdit2;
    }
    return QDialog::eventFilter(watched, e);
}

void TFormSendSMS_Option::insertPlaceholder(const QString &text)
{
    // Goes in at the text cursor and replaces a selection if there is one.
    m_lastEditor->insertPlainText(text.trimmed());
}

void TFormSendSMS_Option::writeSettings()
{
    // Starts from the stored values so that an empty password box keeps the old password instead
    // of erasing it.
    SmsSettings s = readSmsSettings(*DM().DefaultIni);
    s.userId = UserIdEdit->text().trimmed();
    s.userName = UserNameEdit->text().trimmed();
    if (!PwdMsk->text().isEmpty())
        s.password = PwdMsk->text();
    // checkedId() is -1 when no button is checked, which would otherwise be stored as the type.
    s.providerType = std::max(0, rbProviderType->checkedId());
    s.content1 = RichEdit1->toPlainText().trimmed();
    s.content2 = RichEdit2->toPlainText().trimmed();
    s.way1 = std::max(0, rbSendWay1->checkedId());
    s.way2 = std::max(0, rbSendWay2->checkedId());
    writeSmsSettings(*DM().DefaultIni, s);
    // Keeps done() from writing a second time after a direct call.
    m_written = true;
}

void TFormSendSMS_Option::done(int r)
{
    if (!m_written)
        writeSettings();
    QDialog::done(r);
}

} // namespace membership

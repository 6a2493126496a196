/*
 * Loads the [JK] settings into the fields when the dialog is built and writes them back when the
 * operator saves. The password text read at the start is kept in m_stored, and btSaveClick decides
 * from it and from the typed text what goes back to the file. The key is not kept here at all: its
 * stored value is just tested for being there, to choose the hint in its field. Saving leaves the
 * dialog open, so it can be done several times in a row.
 */
#include "ZT_JK_DatabaseForm.h"

#include "HeadOffice.h"
#include "accountsets/FormSupport.h"
#include "core/DMForm.h"
#include "platform/crypto/Secrets.h"
#include "platform/ini/IniFile.h"
#include "platform/ui/Dialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace zt;

TFormZT_JK_Database::TFormZT_JK_Database(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormZT_JK_Database"));
    setWindowTitle(QStringLiteral("总店数据库服务器(SQLServer)配置"));
    auto *top = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    m_server = edit("Edit_server");
    m_user = edit("Edit_user");
    m_password = edit("Edit_password");
    ui::maskPassword(m_password);
    m_dbname = edit("Edit_dbname");
    m_key = edit("Edit_key");
    ui::maskPassword(m_key);
    auto *serverRow = new QHBoxLayout;
    serverRow->addWidget(m_server);
    serverRow->addWidget(new QLabel(QStringLiteral("-> 请填服务器名称、IP或IP伺服器帐号"), this));
    auto *serverLabel = new QLabel(QStringLiteral("服务器："), this);
    serverLabel->setBuddy(m_server); // the field carries the label's name
    form->addRow(serverLabel, serverRow);
    form->addRow(QStringLiteral("用户名："), m_user);
    form->addRow(QStringLiteral("密  码："), m_password);
    form->addRow(QStringLiteral("数据库："), m_dbname);
    form->addRow(QStringLiteral("数据密钥："), m_key);
    top->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *save = makeButton(this, QStringLiteral("保存[&S]"), "btSave");
    QPushButton *exit = makeButton(this, QStringLiteral("退出[&E]"), "btExit");
    buttons->addWidget(save);
    buttons->addWidget(exit);
    top->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] { btSaveClick(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    // DefaultIni must be loaded before the dialog is built, as it is used here without a test.
    const ini::IniFile &ini = *DM().DefaultIni;
    const QString jk = QStringLiteral("JK");
    m_server->setText(ini.readString(jk, QStringLiteral("Server")));
    m_user->setText(ini.readString(jk, QStringLiteral("User")));
    m_dbname->setText(ini.readString(jk, QStringLiteral("Dbname")));
    m_stored = ini.readString(jk, QStringLiteral("Password"));
    if (!m_stored.isEmpty())
        m_password->setPlaceholderText(QStringLiteral("(已保存，不修改请留空)"));
    if (!ini.readString(jk, QStringLiteral("Key")).isEmpty())
        m_key->setPlaceholderText(QStringLiteral("(已保存，不修改请留空)"));
}

bool TFormZT_JK_Database::btSaveClick()
{
    ini::IniFile &ini = *DM().DefaultIni;
    const QString jk = QStringLiteral("JK");
    // The key is checked before the first write, so a refused key leaves all the settings as they
    // were.
    if (!m_key->text().isEmpty()) {
        if (const QString problem = storeKeyProblem(m_key->text()); !problem.isEmpty()) {
            ui::showWarning(this, problem);
            return false;
        }
    }
    try {
        if (!m_key->text().isEmpty())
            setStoreKeyText(ini, QString(), m_key->text());
        ini.writeString(jk, QStringLiteral("Server"), m_server->text());
        ini.writeString(jk, QStringLiteral("User"), m_user->text());
        // A typed password replaces the stored one; an older plain value is sealed now.
        QString stored = m_stored;
        // A value that is already sealed passes both branches unchanged; sealing it again would
        // wrap the sealed text a second time. With nothing typed and nothing stored, an empty
        // Password is written.
        if (!m_password->text().isEmpty())
            stored = crypto::sealSecret(m_password->text());
        else if (!stored.isEmpty() && !crypto::isSealedSecret(stored))
            stored = crypto::sealSecret(stored);
        ini.writeString(jk, QStringLiteral("Password"), stored);
        ini.writeString(jk, QStringLiteral("Dbname"), m_dbname->text());
        // Set after the last write has succeeded: if one of them throws, m_stored keeps the old
        // value, and the next try starts from it again.
        m_stored = stored;
    } catch (const std::exception &e) {
        ui::showFailure(this, QStringLiteral("保存"), errorText(e));
        return false;
    }
    // The typed secrets are cleared after a successful save; on a failure they stay in their
    // fields, so the operator can try again without typing them anew.
    m_password->clear();
    if (!m_key->text().isEmpty()) {
        m_key->clear();
        m_key->setPlaceholderText(QStringLiteral("(已保存，不修改请留空)"));
    }
    m_password->setPlaceholderText(m_stored.isEmpty() ? QString() : QStringLiteral("(已保存，不修改请留空)"));
    ui::dialogs().message(this, ui::Message{QStringLiteral("保存成功！"), QStringLiteral("提示："), ui::Icon::Information, ui::Buttons::Ok,
                                            ui::Button::Ok});
    return true;
}

void TFormZT_JK_Database::keyPressEvent(QKeyEvent *e)
{
    // QDialog would press its default button on Enter; here Enter steps to the next field, so it
    // does not save half-filled settings.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

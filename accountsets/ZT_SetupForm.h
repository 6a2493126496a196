// The account-set window "账套管理": the registry grid and the creation of
// account-set databases of both kinds.
#pragma once

#include "AccountSetCreator.h"
#include "Registry.h"
#include "platform/db/DatasetModel.h"

#include <QDialog>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;
class QHBoxLayout;

class TFormZT_Setup : public QDialog {
    Q_OBJECT
public:
    explicit TFormZT_Setup(QWidget *parent = nullptr);
    ~TFormZT_Setup() override;

    zt::Registry &registry() { return m_registry; }
    zt::AccountSetCreator &creator() { return m_creator; }
    int currentRow() const;
    // The server logins of the chosen PostgreSQL account set.
    void openUserManager();
    // The set's 加密连接: verifying the certificate, or encrypting only.
    QComboBox *sslModeBox() const { return m_sslMode; }
    void setCurrentRow(int row);

    bool ConnectAccessDB(bool open);
    bool CreateAccessDB();
    bool ConnectSQLServerDB(int mode);
    bool CreateSQLServerDB();
    bool CreateTable();
    QString GetSQL(const QString &table);
    bool InputData(bool demo);

public slots:
    // Both create buttons; tag 0 formal, 1 demonstration.
    void btCreateClick(int tag);
    void btInsertClick();
    void btDeleteClick();
    // Connects the row's database and runs the upgrade on it.
    void btUpdateClick();
    // Compaction of a SQLite file, or VACUUM (ANALYZE) of a server database.
    void btPublicClick();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void done(int r) override;

private:
    void buildUi();
    void showKindTab();
    void loadFields();
    void fieldEdited(const QString &column, const QString &text);
    void runGuarded(const std::function<void()> &fn);
    zt::RegistryRow currentRegistryRow();

    zt::Registry m_registry;
    zt::AccountSetCreator m_creator;
    db::DatasetModel *m_model = nullptr;

    QTableView *m_grid = nullptr;
    QTabWidget *m_pages = nullptr;
    QWidget *m_tabFile = nullptr;
    QWidget *m_tabServer = nullptr;
    QWidget *m_buttonRow = nullptr;
    QLineEdit *m_dbName1 = nullptr;
    QLineEdit *m_serverName = nullptr;
    QLineEdit *m_userId = nullptr;
    QLineEdit *m_userPass = nullptr;
    QLineEdit *m_dbName2 = nullptr;
    QComboBox *m_sslMode = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QLabel *m_defaultPath = nullptr;
    QPushButton *m_btPublic = nullptr;
    QAction *m_clearPass = nullptr;
    bool m_loading = false;
};

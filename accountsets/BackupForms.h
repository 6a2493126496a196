// "数据备份" and "数据恢复" of the connected account set, with the backup
// log GG_LOG_BF.
#pragma once

#include <QDialog>

class QLineEdit;
class QTableWidget;

class TFormZT_Backup : public QDialog {
    Q_OBJECT
public:
    explicit TFormZT_Backup(QWidget *parent = nullptr);

    // The folder the backup goes to (the field, or the program's backup folder).
    QString targetFolder() const;
    // True after a backup was written and logged.
    bool btBackupClick();
    // The folder chooser of the backup folder, starting at the folder shown
    // or the program's backup folder; a chosen folder goes into the field.
    void btPathClick();

protected:
    void done(int r) override;

private:
    QLineEdit *m_name = nullptr;
    QLineEdit *m_folder = nullptr;
};

class TFormZT_Restore : public QDialog {
    Q_OBJECT
public:
    explicit TFormZT_Restore(QWidget *parent = nullptr);

    void loadLog();
    void setAllTicks(bool ticked);
    void setTick(int row, bool ticked);
    // Deletes the ticked log rows, and their files where they lie in a backup folder.
    void btDeleteClick();
    bool btRestoreClick();
    void setFile(const QString &file);

private:
    QTableWidget *m_log = nullptr;
    QLineEdit *m_file = nullptr;
    bool m_loading = false;
};

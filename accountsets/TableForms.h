// "账套数据清理" and "数据导入导出": whole tables of the account set chosen
// from its dictionary copy, by table or by group.
#pragma once

#include "TableTransfer.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QTableWidget;

// The table list with its group boxes, shared by both windows.
class TableChoice : public QWidget {
    Q_OBJECT
public:
    TableChoice(QWidget *parent, bool withSystemGroup, bool warnOnBasic);
    void load(const QString &sql);
    void tickGroup(int group, bool ticked);
    void tickTable(const QString &table, bool ticked);
    QStringList ticked() const;
    int rowCount() const;

private:
    QTableWidget *m_list = nullptr;
    bool m_warnOnBasic = false;
};

class TFormZT_Clear : public QDialog {
    Q_OBJECT
public:
    explicit TFormZT_Clear(QWidget *parent = nullptr);
    TableChoice *tables() const { return m_tables; }
    bool btStartClick();
    bool btDeleteGoodsClick();

private:
    TableChoice *m_tables = nullptr;
    QProgressBar *m_progress = nullptr;
};

class TFormZT_InOut : public QDialog {
    Q_OBJECT
public:
    explicit TFormZT_InOut(QWidget *parent = nullptr);
    TableChoice *tables() const { return m_tables; }
    // 0 import (add), 1 import (replace), 2 export.
    void setOperation(int op);
    void setFileKind(zt::FileKind kind);
    void setFolder(const QString &folder);
    // The folder browse ("选择文件存放位置"), starting at the folder shown or
    // the program's backup folder.
    void btPathClick();
    bool btStartClick();

protected:
    void done(int r) override;

private:
    TableChoice *m_tables = nullptr;
    QLineEdit *m_folder = nullptr;
    QRadioButton *m_ops[3] = {};
    QRadioButton *m_kinds[3] = {};
    QProgressBar *m_progress = nullptr;
};

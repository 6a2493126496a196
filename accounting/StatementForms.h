// 利润表 and 资产负债表 on the report frame, and their definition dialogs
// (the stored lines edited in place: no line added or removed).
#pragma once

#include "Statements.h"
#include "business/ReportFrame.h"
#include "platform/db/Dataset.h"

#include <QDialog>
#include <memory>

namespace ui {
class DataGrid;
}

namespace accounting {

class TFormZW_LRB : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormZW_LRB(QWidget *parent = nullptr);
    QToolButton *tbDefine = nullptr;

public slots:
    void tbDefineClick();

protected:
    bool runReport() override;
    QString pageHeader() const override;
    QString frReport1GetValue(const QString &name) const override;
};

class TFormZW_ZCFZB : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormZW_ZCFZB(QWidget *parent = nullptr);
    QToolButton *tbDefine = nullptr, *tbSZBL = nullptr;

public slots:
    void tbDefineClick();
    void tbSZBLClick();

protected:
    bool runReport() override;
    QString pageHeader() const override;
    QString frReport1GetValue(const QString &name) const override;
};

// The definition dialogs: one grid over the stored lines, 保存 and 退出.
class DefinitionDialog : public QDialog {
    Q_OBJECT
public:
    bool tbSaveClick();
    db::Dataset &rows() { return *m_rows; }
    ui::DataGrid *DBGridEh1 = nullptr;

protected:
    DefinitionDialog(db::Connection &c, const QString &table, const QString &objectName, const QString &caption,
                     QWidget *owner);
    // The definition's own check before the save; the text names the fault.
    virtual std::optional<QString> check() const { return std::nullopt; }
    void keyPressEvent(QKeyEvent *e) override;
    db::Connection &m_c;
    std::unique_ptr<db::Dataset> m_rows;
};

class TFormZW_LRB_DY : public DefinitionDialog {
    Q_OBJECT
public:
    TFormZW_LRB_DY(db::Connection &c, QWidget *owner = nullptr);
};

class TFormZW_ZCFZB_DY : public DefinitionDialog {
    Q_OBJECT
public:
    TFormZW_ZCFZB_DY(db::Connection &c, QWidget *owner = nullptr);

protected:
    std::optional<QString> check() const override;
};

void registerStatementWindows();

} // namespace accounting

// The small code tables kept in one grid: positions, member levels,
// recharge types and settlement methods.
#pragma once

#include "MasterWindow.h"

namespace masterdata {

// A flat table keyed by BM whose new rows take the next code after the
// last row's.
class CodeTableWindow : public MasterWindow {
    Q_OBJECT
public:
    CodeTableWindow(const QString &caption, const QString &table, const QString &firstCode,
                    std::vector<ui::DataGridColumn> columns, bool child, QWidget *parent,
                    bool exportAndPrint = true);

protected:
    void initRow(int row) override;
    QString rowError(int row) override;
    void edited(int row, const QString &field) override;
    virtual void defaults(int /*row*/) {}

    QString m_table;
    QString m_firstCode;
};

class TFormZL_ZW : public CodeTableWindow {
    Q_OBJECT
public:
    explicit TFormZL_ZW(QWidget *parent = nullptr);
};

class TFormZL_CZLX : public CodeTableWindow {
    Q_OBJECT
public:
    explicit TFormZL_CZLX(QWidget *parent = nullptr);
};

class TFormZL_HYJB : public CodeTableWindow {
    Q_OBJECT
public:
    explicit TFormZL_HYJB(QWidget *parent = nullptr);
    // 更新: pushes the level values to the members (after saving).
    void pushToMembers();

protected:
    void defaults(int row) override;
    void edited(int row, const QString &field) override;
};

class TFormZL_JSFS : public CodeTableWindow {
    Q_OBJECT
public:
    explicit TFormZL_JSFS(QWidget *parent = nullptr);
    // Sets the row's account from its path (first level code first).
    void setAccount(int row, const QStringList &path, const QString &fullName);

protected:
    void defaults(int row) override;
    QString rowError(int row) override;
    bool prepareSave() override;
    void edited(int row, const QString &field) override;
};

} // namespace masterdata

// The ledger and balance windows on the report frame: 总账 and 明细账 (one
// class), 科目余额表 and 科目试算平衡表, each with its account tree where it
// has one. Their results come from Ledgers.h.
#pragma once

#include "Ledgers.h"
#include "business/ReportFrame.h"

#include <QTreeWidget>

namespace accounting {

// The account tree of the ledgers: five class nodes (and "全部" when asked),
// children read when a node is first clicked.
class AccountTree : public QTreeWidget {
    Q_OBJECT
public:
    AccountTree(db::Connection &c, bool withAll, QWidget *parent);
    // The code of the selected node ("%" for 全部), empty when none.
    QString selectedCode() const;
    // Selects the node of a code, loading the branches on the way.
    bool selectCode(const QString &code);
    void expandNode(QTreeWidgetItem *node);

private:
    db::Connection &m_c;
};

// 总账 (detail false) and 明细账 (detail true).
class TFormZW_ZZ : public business::TFormReport {
    Q_OBJECT
public:
    TFormZW_ZZ(bool detail, QWidget *parent = nullptr);

    AccountTree *tv_km = nullptr;
    QToolButton *tbFzhs = nullptr;
    QLabel *Label_KM = nullptr;
    bool isDetail() const { return m_detail; }
    const QString &accountName() const { return m_name; }

public slots:
    void tbFzhsClick();
    // Opens the voucher (the number column's button) or the source document (double-click).
    void OpenJZPZ(int row);
    void DBGridEh1DblClick(int row);

protected:
    bool runReport() override;
    QString outputTitle() const override { return m_title; }
    QString pageHeader() const override;
    QString frReport1GetValue(const QString &name) const override;

private:
    bool m_detail;
    QString m_auxKind, m_auxCode, m_auxName;
    QString m_name, m_title;
};

class TFormZW_KMYEB : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormZW_KMYEB(QWidget *parent = nullptr);
    AccountTree *tv_km = nullptr;

protected:
    bool runReport() override;
    bool rowShown(int row) const override;
    QString pageHeader() const override;
    QString frReport1GetValue(const QString &name) const override;
};

class TFormZW_KMSSPHB : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormZW_KMSSPHB(QWidget *parent = nullptr);

protected:
    bool runReport() override;
    QString pageHeader() const override;
    QString frReport1GetValue(const QString &name) const override;
};

// First day of the business date's month and the business date.
void setMonthToDate(business::TFormReport &w);

void registerLedgerWindows();

} // namespace accounting

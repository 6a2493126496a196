// The shift report windows on the report frame (rules in ShiftReports.h):
// TFormXS201 交接班记录 with its drill-down TFormXS204 交(接)班单结算情况,
// TFormXS202 单据明细表 opening a listed document in its counter window,
// and TFormXS203 商品明细表. Each is shown modally for one use.
#pragma once

#include "ShiftReports.h"
#include "business/ReportFrame.h"

class QCheckBox;
class QDialog;
class QRadioButton;

namespace sales {

class TFormXS201 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormXS201(QWidget *parent = nullptr);
    QToolButton *tbOpen = nullptr;
public slots:
    void tbOpenClick();

protected:
    bool runReport() override;
    QString pageHeader() const override;
};

class TFormXS202 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormXS202(QWidget *parent = nullptr);
    QRadioButton *RBTickets = nullptr, *RBReturns = nullptr, *RBRecharges = nullptr;
    QRadioButton *RBOpenShift = nullptr, *RBToday = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    ShiftDocKind kind() const;
public slots:
    void RadioGroup2Click();
    void DBGridEh1DblClick();

protected:
    bool runReport() override;
};

class TFormXS203 : public business::TFormReport {
    Q_OBJECT
public:
    explicit TFormXS203(QWidget *parent = nullptr);
    QRadioButton *RBOpenShift = nullptr, *RBToday = nullptr;

protected:
    bool runReport() override;
};

class TFormXS204 : public business::TFormReport {
    Q_OBJECT
public:
    TFormXS204(const QString &number, QWidget *parent = nullptr);

protected:
    bool runReport() override;

private:
    QString m_number;
};

enum class ShiftReportKind { Handovers, Documents, Goods, HandoverLines };
// The report in a modal host of its own (number: the handover of the
// lines); showShiftReport shows it and frees it.
QDialog *shiftReportHost(QWidget *owner, ShiftReportKind kind, const QString &number = {});
void showShiftReport(QWidget *owner, ShiftReportKind kind, const QString &number = {});

} // namespace sales

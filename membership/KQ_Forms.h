// 考勤管理 and its three windows: the sign-in desk, the shifts, the record
// list and the summary. All modal; the rules are Attendance's.
#pragma once

#include "Attendance.h"
#include "business/MasterWindow.h"

#include <QDateTime>
#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStandardItemModel;
class QTimer;
namespace db {
class Dataset;
}
namespace ui {
class DataGrid;
}

namespace membership {

class ServerClock;

class TFormKQ_Main : public QDialog {
    Q_OBJECT
public:
    explicit TFormKQ_Main(QWidget *parent = nullptr);
    ~TFormKQ_Main() override;

    // The last server time read ("now" of every rule) and the record's day.
    QDateTime now() const { return m_now; }
    QDate recordDay() const { return m_day; }
    // Tests set the clock's answer.
    void setNow(const QDateTime &now);
    // Sets the sign type: the record's day is taken again and the shift preselected.
    void setSignType(SignType type);
    SignType signType() const;
    void loadShifts();
    int currentShift() const;
    const std::vector<Shift> &shifts() const { return m_shifts; }

    void Edit_YGBMExit();
    void btSignClick();
    void btShiftsClick();
    void btRecordsClick();
    void btSummaryClick();

    QLabel *lbTime = nullptr;
    QRadioButton *rbIn = nullptr, *rbOut = nullptr;
    QComboBox *cbShift = nullptr;
    QLineEdit *Edit_YGBM = nullptr, *Edit_YGMC = nullptr, *Edit_BZ = nullptr;
    QCheckBox *cbAbsent = nullptr, *cbLeave = nullptr;
    QComboBox *cbReason = nullptr;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void clearEmployee();
    void showTime();

    std::vector<Shift> m_shifts;
    QStandardItemModel *m_shiftModel = nullptr;
    Employee m_employee;
    bool m_employeeChanged = false;
    QDateTime m_now;
    QDate m_day;
    QTimer *m_timer = nullptr;
    std::unique_ptr<ServerClock> m_clock;
};

class TFormKQ_BC : public business::MasterWindow {
    Q_OBJECT
public:
    explicit TFormKQ_BC(QWidget *parent = nullptr);

protected:
    void initRow(int row) override;
    QString rowError(int row) override;
    void edited(int row, const QString &field) override;
};

// The record list and the summary share their filters.
class AttendanceReport : public QDialog {
    Q_OBJECT
public:
    AttendanceReport(const QString &caption, bool summary, QWidget *parent);
    ~AttendanceReport() override;

    void tbRunClick();
    void tbDCClick();
    void tbPrintClick();
    RecordFilter filter() const;
    ui::DataGrid *grid() const { return DBGridEh1; }
    db::Dataset *rows() const { return m_rows.get(); }

    QDateEdit *dtFrom = nullptr, *dtTo = nullptr;
    QComboBox *cbPeriod = nullptr, *cbDept = nullptr, *cbStaff = nullptr;
    std::vector<QRadioButton *> rbStatus;

private:
    void fillStaff();

    bool m_summary;
    ui::DataGrid *DBGridEh1 = nullptr;
    std::unique_ptr<db::Dataset> m_rows;
    std::unique_ptr<db::Dataset> m_depts, m_staff;
};

class TFormKQ_MXB : public AttendanceReport {
    Q_OBJECT
public:
    explicit TFormKQ_MXB(QWidget *parent = nullptr);
};

class TFormKQ_HZB : public AttendanceReport {
    Q_OBJECT
public:
    explicit TFormKQ_HZB(QWidget *parent = nullptr);
};

} // namespace membership

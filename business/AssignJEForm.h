// The two modal split dialogs "结算金额分配": TFormAssignJE1 (one amount per
// method; purchase receipt and return, sales and counter returns) and
// TFormAssignJE2 (tender, change and amount kept; sales ticket and counter
// sale, with points, coupons and barcode payments at the counter). Both
// edit the caller's header and settlement rows in memory; the caller saves.
// Closing without OK puts rows and header totals back as they were when the
// dialog opened, except a barcode payment that was taken, which stays.
#pragma once

#include "PaymentProgram.h"
#include "SettlementSplit.h"

#include <QDialog>
#include <array>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QTableWidget;

namespace db {
class Connection;
class Dataset;
} // namespace db

namespace business {

// What the dialogs need of the session.
struct SplitContext {
    QString defaultMethod;      // DefaultSettlementMethod
    double pointsPerCashUnit = 0;
    QDate serverDate;
    QString operatorCode;
    QString programFolder;      // where the payment program's folder lies
    // The coupon of a number (DJQ_MX joined with DJQ_ZB), empty when none.
    std::function<std::optional<CouponInfo>(const QString &number)> findCoupon;
};

// The coupon of a number in the account set (bound parameter), or none.
// A number may stand in several batches: the row taken is a free one before
// a used one, then the lowest batch. UseCoupon marks that same row as paid
// by the bill; false when no free row of the number is left.
std::optional<CouponInfo> FindCoupon(db::Connection &c, const QString &number);
bool UseCoupon(db::Connection &c, const QString &number, const QString &bill);

class AssignJEBase : public QDialog {
public:
    void reject() override;

protected:
    AssignJEBase(QWidget *owner, db::Dataset &header, db::Dataset &rows, std::vector<PayMethod> methods,
                 SplitContext context, bool sales);
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    // The dialog's keys, seen before the grid; true when taken.
    virtual bool handleKey(QKeyEvent *e);
    // Enter in the grid: the next row, from the last back to the first.
    virtual void enterInGrid() { nextRow(); }
    void nextRow();
    // One footer cell: row 0 or 1 under a grid column.
    void setFooter(int row, int column, const QString &text);

    // Loads rows from the caller, building one per method when there are none.
    void start();
    // Rows were just built; `current` is the row the focus goes to.
    virtual void rowsBuilt(int /*current*/) {}
    virtual void recompute() = 0;
    // Footer rows from the header's totals.
    virtual void fillFooters() = 0;
    virtual void confirm() = 0;
    virtual void reset();
    // Rows and header of the caller from the split.
    void writeBack();
    // Confirmed: empty rows dropped, the header method chosen, result 1.
    void finish(bool bySk, bool setsHeaderMethod);
    void refreshGrid();
    double header(const char *column) const;
    void setHeader(const char *column, double value);
    void warn(const QString &text);
    int currentRow() const;

    db::Dataset &m_header;
    db::Dataset &m_rowsDs;
    std::vector<PayMethod> m_methods;
    SplitContext m_ctx;
    bool m_sales;
    std::vector<SplitRow> m_rows;
    double m_yjs = 0;
    bool m_audited = false;
    bool m_confirmed = false;
    QTableWidget *m_grid = nullptr;
    QTableWidget *m_footer = nullptr; // the two footer rows
    QPushButton *m_ok = nullptr;
    QPushButton *m_reset = nullptr;
    bool m_filling = false;

private:
    struct Snapshot {
        std::vector<std::vector<QVariant>> rows;
        std::vector<std::pair<QString, QVariant>> header;
    } m_snapshot;
    void takeSnapshot();
    void restoreSnapshot();
    void cellEdited(int row, int column);
    virtual bool editAmount(int row, const QString &text) = 0;
    virtual void editTicket(int row, const QString &text) { m_rows[size_t(row)].PH = text; }
};

class TFormAssignJE1 : public AssignJEBase {
public:
    TFormAssignJE1(QWidget *owner, db::Dataset &header, db::Dataset &rows, std::vector<PayMethod> methods,
                   const QString &kindCode, SplitContext context);

private:
    void recompute() override;
    void confirm() override;
    bool editAmount(int row, const QString &text) override;
    void fillFooters() override;
    QString m_kind;
};

class TFormAssignJE2 : public AssignJEBase {
public:
    // `options` given: counter mode with its coupon promotion.
    TFormAssignJE2(QWidget *owner, db::Dataset &header, db::Dataset &rows, std::vector<PayMethod> methods,
                   std::optional<CouponOptions> options, std::function<void(int, double)> display,
                   SplitContext context);
    void setMember(bool member, double points);
    void reject() override;

    void exchangePoints();
    void takeCoupon();
    void pay(PayService service);

private:
    void showEvent(QShowEvent *e) override;
    void recompute() override;
    void confirm() override;
    void reset() override;
    bool editAmount(int row, const QString &text) override;
    void editTicket(int row, const QString &text) override;
    int rowOfKind(int kind) const;
    void rowsBuilt(int current) override;
    bool handleKey(QKeyEvent *e) override;
    void enterInGrid() override;
    void fillFooters() override;

    std::optional<CouponOptions> m_options;
    std::function<void(int, double)> m_display;
    bool m_member = false;
    double m_points = 0;
    CouponPromotion m_promo;
    TenderTotals m_totals;
    QLabel *m_panel = nullptr;
    QFrame *m_large = nullptr;
    std::array<QLabel *, 4> m_figures{}; // 应收, 收款, 欠款, 找零
    QPushButton *m_exchange = nullptr, *m_wx = nullptr, *m_ali = nullptr, *m_voucher = nullptr;
};

} // namespace business

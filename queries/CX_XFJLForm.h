// 客户消费记录: a customer's recharges, sales, returns and points redemptions
// of the year (or since the first document), with the goods lines of the
// chosen sale and the running totals of spending, points and card money.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
namespace db {
class Connection;
class Dataset;
}
namespace ui {
class DataGrid;
}

namespace queries {

struct ConsumptionRow {
    int SORT = 0; // 1 recharge, 2 sale, 3 return, 4 redemption; 0 the totals row
    QDateTime RQ;
    QString LX, ID;
    std::optional<double> ZSL, YJS, EJS, WJS, BCJF, DXJF, CZJE, CZXF;
    QString BMMC, JBRMC, BZ;
};

struct Consumption {
    std::vector<ConsumptionRow> rows; // the totals row first, then by date, kind and number
    QDate start;
    double openingSpending = 0;
    double openingPoints[3] = {0, 0, 0}; // earned, redeemed, left
    double openingCard[3] = {0, 0, 0};   // recharged, spent, balance
    double sumYJS = 0, sumBCJF = 0, sumDXJF = 0, sumCZJE = 0, sumCZXF = 0;
    QString spendingLine() const;
    QStringList pointsLines() const;
    QStringList cardLines() const;
};

// Returns count against every sum and show negated.
Consumption consumptionHistory(db::Connection &c, const QString &partner, const QDate &today);
// caption + total + "  (上年结转" + opening + " + 本年发生" + year + ")", each "%10.2f".
QString summaryLine(const QString &caption, double opening, double year);

class TFormCX_XFJL : public QDialog {
    Q_OBJECT
public:
    TFormCX_XFJL(QWidget *owner, const QString &partner);
    ~TFormCX_XFJL() override;

    ui::DataGrid *DBGridEh1 = nullptr, *DBGridEh2 = nullptr;
    QLabel *lbLJXF = nullptr;
    QPlainTextEdit *Memo1 = nullptr, *Memo2 = nullptr;
    db::Dataset &history() { return *m_rows; }
    db::Dataset &lines() { return *m_lines; }
    const Consumption &consumption() const { return m_data; }

public slots:
    void ClientDataSet1AfterScroll();

private:
    Consumption m_data;
    std::unique_ptr<db::Dataset> m_rows, m_lines;
};

} // namespace queries

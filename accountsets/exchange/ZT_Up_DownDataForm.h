// "门店上传.下载数据": the counter's exchange with its head office: the
// store's audited documents of a range of days go straight into the head
// office's database, its base data and recent price adjustments come down.
#pragma once

#include "ExchangeList.h"
#include "platform/db/Connection.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

class TFormZT_Up_DownData : public QDialog {
    Q_OBJECT
public:
    explicit TFormZT_Up_DownData(QWidget *parent = nullptr);
    ~TFormZT_Up_DownData() override;

    // Opens the connection on the head office; false after telling the
    // operator why. Tests put their own.
    using Connector = std::function<bool(db::Connection &con, QWidget *window)>;
    void setConnector(Connector c) { m_connect = std::move(c); }

    // The tables offered for upload, fixed by name.
    static const QStringList &uploadTables();

    QTabWidget *pages() const { return m_pages; }
    QTableWidget *tableList() const { return m_list; }
    QDateEdit *fromDate() const { return m_from; }
    QDateEdit *toDate() const { return m_to; }
    QCheckBox *partnersBox() const { return m_partners; }
    QCheckBox *pricesBox() const { return m_prices; }
    QString memoText(int page) const;

    void PageControl1Change();
    void CheckBox1Click(bool ticked);
    // True after a clean run.
    bool BitBtn11Click();
    bool BitBtn21Click();
    void btSetupClick();

protected:
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QStringList tickedTables() const;
    void addLine(int page, const QString &line);

    QTabWidget *m_pages = nullptr;
    QLabel *m_caption = nullptr;
    QTableWidget *m_list = nullptr;
    QCheckBox *m_all = nullptr;
    QDateEdit *m_from = nullptr, *m_to = nullptr;
    QCheckBox *m_partners = nullptr, *m_prices = nullptr;
    QPlainTextEdit *m_memo[2] = {nullptr, nullptr};
    std::vector<zt::ExchangeListRow> m_rows;
    bool m_filling = false;
    db::Connection m_hq; // Con_DB
    Connector m_connect;
};

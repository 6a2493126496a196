// "帐套数据接口": the exchange between the head office and its stores. On
// the head office: receiving the stores' business-data files and exporting
// base data; on a store: exporting or uploading its business data and
// receiving base data. A run works on the tables ticked when it starts.
#pragma once

#include "ExchangeRules.h"
#include "platform/db/Connection.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTabWidget;
class QTableWidget;

class TFormZT_JK : public QWidget {
    Q_OBJECT
public:
    explicit TFormZT_JK(QWidget *parent = nullptr);
    ~TFormZT_JK() override;

    QTabWidget *pages() const { return m_pages; }
    QTableWidget *tableList() const { return m_tables; }
    QTableWidget *storeGrid() const { return m_stores; }
    QPlainTextEdit *memo(int tab) const { return m_memo[tab]; }
    // The connection to the head office (or nothing while closed).
    db::Connection &headOffice() { return m_con; }

    // The exchanged tables ticked now, in list order.
    std::vector<zt::ExchangedTable> tickedTables() const;

    void PageControl1Change(int index);
    void CheckBox1Click(bool checked);
    void CheckBoxAllClick(bool checked);
    // Tab 1: receives the ticked stores' files; true after a clean run.
    bool BitBtn11Click();
    // Tab 3: the file export and the direct upload; true after a clean run.
    bool BitBtn31Click();
    bool BitBtn32Click();
    // Tabs 2 and 4: the base data of the head office (ZT_JKBaseTabs.cpp).
    bool BitBtn21Click();
    bool BitBtn41Click();
    bool BitBtn42Click();
    // "总店数据库配置[&S]".
    void btSetupClick();
    // Tab 1: the data key of the store in the current row.
    void btKeyClick();
    // Writes the settings and the stores' files (also on closing).
    void saveState();

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

    // The window's parts the base-data tabs use.
    QLineEdit *file2() const { return m_file2; }
    QLineEdit *file4() const { return m_file4; }
    QCheckBox *tjdExport() const { return m_tjdExport; }
    QCheckBox *tjdImport() const { return m_tjdImport; }
    void add(int tab, const QString &line);
    void progress(const QString &table, int done, int total);
    void setRunning(bool running);

private:
    void buildUi();
    void fillStores();
    QString storeCode() const;

    QTabWidget *m_pages = nullptr;
    QLabel *m_listCaption = nullptr;
    QCheckBox *m_all = nullptr;
    QTableWidget *m_tables = nullptr;
    QTableWidget *m_stores = nullptr;
    QCheckBox *m_allStores = nullptr;
    QCheckBox *m_wldwImport = nullptr, *m_wldwExport = nullptr, *m_tjdImport = nullptr, *m_tjdExport = nullptr;
    QLineEdit *m_file2 = nullptr, *m_file3 = nullptr, *m_file4 = nullptr;
    QDateEdit *m_from = nullptr, *m_to = nullptr;
    QPlainTextEdit *m_memo[4] = {};
    QProgressBar *m_bar = nullptr;
    bool m_filling = false;
    db::Connection m_con;
};

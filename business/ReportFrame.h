// The window half of every report window: tool bar, selectors (dates and
// period, department, goods category, grouping, ranking), the result grid
// with two-line titles, and the common mechanics (condition dialog, run
// frame, ranking, chart, print with the report's format or as a plain
// table, export, grid layout with the cost columns hidden, Enter as Tab).
// A report derives from it, adds its own fields and controls and computes
// its result in runReport() with the rules of ReportRules.
#pragma once

#include "ReportRules.h"
#include "core/WindowRegistry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;
class QTreeWidget;
namespace db {
class Dataset;
}
namespace report {
class DataSource;
}
namespace ui {
class DataGrid;
}

namespace business {

enum ReportButton {
    BtnRun = 1,
    BtnChart = 2,
    BtnCondition = 4,
    BtnExport = 8,
    BtnPrint = 16,
    BtnFormat = 32,
    BtnExit = 64,
    BtnStandard = BtnRun | BtnExport | BtnPrint | BtnExit,
};

// A report window's declaration; each report writes its own as data
// (designated initializers), and registerReportWindows() registers the
// window from it.
struct ReportDef {
    QString code;          // "XS101": window code and print-format code
    QString printCode;     // the print format's code when it differs ("KC001" of TFormKc001)
    QString caption;
    QString menuRight;     // the menu command that opens it
    int buttons = BtnStandard;
    bool dates = true;     // both pickers; false: one date ("开单日期：")
    bool noDates = false;  // no date at all (stock as it stands)
    bool yearStart = false; // the from date starts on 1 January
    bool department = true;
    QString deptLabel = QStringLiteral("部    门：");
    bool category = false;
    bool categoryTree = false; // the categories as a tree beside the grid instead of the combo box
    QString conditionCode;  // "XS_101"
    bool printFormat = false;
    bool enterAsTab = true;
    // Ranking choices (caption, field); empty: none.
    std::vector<std::pair<QString, QString>> ranking;
    int rankingColumns = 2;
    // Chart: title, label field, value field.
    QString chartTitle, chartLabel, chartValue;
    // Plain-table printing.
    bool landscape = false;
    int paper = 9; // 9 A4, 8 A3
    int titleAlign = 0; // 0 left, 1 centred
    QString footerColon = QStringLiteral("：");
    // The word before the date in the plain table's footer; empty: no footer.
    QString footerWord = QStringLiteral("制表日期");
};

// The grid's shown columns over its dataset, titled as shown: what print
// and export take of a list window.
std::unique_ptr<report::DataSource> shownColumns(const db::Dataset &ds, const ui::DataGrid &grid);

// A goods list beside the result grid that picks the goods item a run
// reads, narrowed by a search field and a typed text.
struct GoodsList {
    QComboBox *filterItems = nullptr;
    QLineEdit *filterContent = nullptr;
    ui::DataGrid *grid = nullptr;
    std::unique_ptr<db::Dataset> rows;
    bool waitsForEnter = false; // with forced paging the typed text is applied on Enter
    ~GoodsList();
    // The row under the list's current cell, or -1.
    int currentRow() const;
};

// Which grouping a summary's choice names: its name, whether it is date-like
// (the name column hidden), and whether the module knows it.
struct GroupChoice {
    QString choice;
    bool dateLike = false;
    bool known = false;
};

// A report whose window is nothing but data (TFormDeclaredReport): its
// fields, its rule and its page header; with groupings, a summary whose key
// and name columns follow the grouping chosen in 汇总方式.
struct ReportSpec {
    std::vector<ReportField> fields;
    QString key;
    // The rule; it reads with the grouping last chosen.
    std::function<void(db::Connection &, ReportTable &, const ReportScope &)> run;
    QString headerWord;        // "日期范围:" before the dates of the page header
    bool headerTimes = false;  // the header's dates with their times
    bool dayVariables = false; // print variables 起始日期 and 截止日期 as days
    QString extraCostColumns;
    bool pictures = false; // a double click shows the picture of the row's SPBM
    QStringList groupings;
    QString firstGrouping;
    std::function<GroupChoice(db::Connection &, const QString &)> choose;
    QString monthPeriod;          // the period the 年月 grouping presets
    bool monthSetsDates = false;  // and sets its dates even when it was chosen already
    bool titleNamesGrouping = true;
    std::function<bool(const ReportTable &, int)> chartRow; // empty: the frame's
};


// The row of the grid's dataset under its current cell, or -1.
int currentRow(const ui::DataGrid *grid);
// The goods attribute captions of the options (SX01..SX03).
QStringList goodsAttrCaptions();

class TFormReport : public QWidget {
    Q_OBJECT
public:
    TFormReport(ReportDef def, QWidget *parent = nullptr);
    ~TFormReport() override;

    const ReportDef &def() const { return m_def; }
    ReportTable &table() { return m_table; }
    const ReportTable &table() const { return m_table; }
    // The shown rows (in shown order) and the grid over them.
    db::Dataset &shown() { return *m_shown; }
    ui::DataGrid *grid() const { return DBGridEh1; }

    // The filter row and goods list beside the result of the reports that have them.
    QComboBox *ComboBox_FilterItems = nullptr;
    QLineEdit *Edit_FilterContent = nullptr;
    ui::DataGrid *DBGridEh_Goods = nullptr;

    // Controls other code and tests find by name.
    QToolButton *tbHZ = nullptr, *tbChart = nullptr, *tbTJ = nullptr, *tbDC = nullptr, *tbPrint = nullptr,
                *tbPrintFormat = nullptr, *tbExit = nullptr;
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QComboBox *ComboBox_sd = nullptr, *DBLookupComboboxEh_BM = nullptr, *DBLookupComboboxEh_LB = nullptr,
              *ComboBox1 = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    QTreeWidget *TreeView_LB = nullptr; // the category tree (categoryTree)
    ui::DataGrid *DBGridEh1 = nullptr;

    // The stored condition of the dialog (kept until it is confirmed again).
    const SqlCondition &storedCondition() const { return m_condition; }
    void setStoredCondition(SqlCondition c) { m_condition = std::move(c); }
    // The from and to dates of the last run.
    QDate fromDate() const { return m_from; }
    QDate toDate() const { return m_to; }
    // "yyyy-MM-dd 00:00:00" and "yyyy-MM-dd 23:59:59" of the last run.
    QString fromText() const;
    QString toText() const;
    QString chosenDept() const;
    QString chosenCategory() const;
    int rankingIndex() const;
    void setRankingIndex(int i);
    // The selectors' choices and the login state for one run.
    ReportScope scope() const;
    // A run's own refusal (an account not chosen, a range across years):
    // shown once the run's read has ended, never inside it. Returns false,
    // for runReport to return.
    bool refuseRun(const QString &text)
    {
        m_refusal = text;
        return false;
    }

public slots:
    void tbHZClick();
    void tbChartClick();
    void tbTJClick();
    void tbDCClick();
    void tbPrintClick();
    void tbPrintFormatClick();
    void tbExitClick();
    void ComboBox_sdChange();
    void RadioGroup1Click();

protected:
    // Fields of the result (called once by the report's constructor), then
    // the grid is built over them.
    void setFields(std::vector<ReportField> fields, const QString &key);
    // Before the run's read, where a question may still be asked (a typed
    // code looked up); false stops the run.
    virtual bool beforeRun() { return true; }
    // The report's queries into table(); false stops the run (a message was shown).
    virtual bool runReport() = 0;
    // Title of print and export (grouped reports add the grouping).
    virtual QString outputTitle() const { return m_def.caption; }
    virtual QString pageHeader() const { return {}; }
    // Footer of the plain table; by default the word and the business date.
    virtual QString pageFooter() const;
    // Extra cost columns hidden for an operator without the cost right.
    virtual QString extraCostColumns() const { return {}; }
    // Print variables of the report's format; empty when unknown.
    virtual QString frReport1GetValue(const QString &name) const;
    // 起始日期 and 截止日期 as days (yyyy-MM-dd) for the formats that print days.
    std::optional<QString> dayVariable(const QString &name) const;
    // After every run and re-ranking, before the rows are shown (filters).
    virtual bool rowShown(int /*row*/) const { return true; }
    // Rows of the chart (the totals row left out by default).
    virtual bool chartRow(int row) const;

    // Conditions of a run.
    SqlCondition dates(const QString &column) const
    {
        return m_def.noDates ? SqlCondition{} : dateRange(column, m_from, m_to);
    }
    SqlCondition department(const QString &column) const;
    SqlCondition category(const QString &column) const;
    db::Connection &connection() const;

    // Rebuilds the shown rows from the table in its order and applies the layout.
    void showTable();
    // Empties the result (a grouping change).
    void clearResult();
    void relabel(const QString &field, const QString &label, bool visible);

    QHBoxLayout *selectorRow() const { return m_selectors; }
    QHBoxLayout *secondRow() const { return m_second; }
    QHBoxLayout *bodyRow() const { return m_body; }
    QVBoxLayout *toolArea() const { return m_toolArea; }
    QToolButton *addTool(const QString &objectName, const QString &caption);
    // Puts a tool button just before another (a report's own buttons ahead of 退出).
    void moveToolBefore(QToolButton *tool, QToolButton *before);
    QComboBox *addGrouping(const QStringList &items);
    // The key and name columns titled by the chosen grouping: a date-like
    // grouping shows the key alone under the choice's name.
    void showGrouping(const QString &choice, bool dateLike);
    // A double click on a result row shows the picture of its goods code.
    void picturesOnDoubleClick(const QString &field, bool withTip);
    // A list beside the result grid (movable splitter; the result takes stretch parts).
    ui::DataGrid *addSideList(const char *name, int stretch);
    // The goods list with "过滤：", its search field and text at the start of
    // the second row; each change of them lists again, a double click runs.
    // Sets ComboBox_FilterItems, Edit_FilterContent and DBGridEh_Goods.
    void addGoodsList(GoodsList &list, const char *name, const QStringList &titles, int stretch);
    void filterGoods(GoodsList &list);
    bool eventFilter(QObject *watched, QEvent *event) override;

    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void build();
    std::unique_ptr<report::DataSource> shownSource() const;

    ReportDef m_def;
    ReportTable m_table;
    std::unique_ptr<db::Dataset> m_shown;
    std::vector<int> m_shownRows;
    SqlCondition m_condition;
    QDate m_from, m_to;
    QHBoxLayout *m_tools = nullptr;
    QHBoxLayout *m_selectors = nullptr;
    QHBoxLayout *m_second = nullptr;
    QHBoxLayout *m_body = nullptr;
    QVBoxLayout *m_toolArea = nullptr;
    std::vector<QRadioButton *> m_rankButtons;
    bool m_fieldsSet = false;
    QString m_refusal;
    GoodsList *m_goodsList = nullptr;
};

// Prints through the report format of the code when one is set (its
// preview, or printed directly and "打印完成！"); false when none is set.
bool printWithFormat(QWidget *window, const QString &code, const report::DataSource &lines, const QString &title,
                     const std::function<QString(const QString &)> &variable);

// Registers a report window as a child window opened by its menu item.
template <class Window>
void registerReportWindow(const char *code, const char *caption, const char *menuRight)
{
    core::WindowEntry e;
    e.code = QString::fromLatin1(code);
    e.caption = QString::fromUtf8(caption);
    e.menuRight = QString::fromLatin1(menuRight);
    e.factory = [](QWidget *parent) -> QWidget * { return new Window(parent); };
    core::registerWindow(std::move(e));
}

// The window of a report declared as data.
class TFormDeclaredReport : public TFormReport {
    Q_OBJECT
public:
    TFormDeclaredReport(ReportDef def, ReportSpec spec, QWidget *parent = nullptr);

private:
    void ComboBox1Change();
    bool runReport() override;
    QString outputTitle() const override;
    QString pageHeader() const override;
    QString extraCostColumns() const override { return m_spec.extraCostColumns; }
    QString frReport1GetValue(const QString &name) const override;
    bool chartRow(int row) const override;

    ReportSpec m_spec;
    GroupChoice m_group;
};

// The order or bill detail: one row per goods item (SPBM) whose picture a
// double click shows, the page header naming the order or bill dates.
ReportSpec goodsDetail(std::vector<ReportField> fields, std::function<void(db::Connection &, ReportTable &, const ReportScope &)> run,
                       bool orders);

// A summary's grouping (a module's type with choice and dateLike), chosen
// by of, known when known says so, read by run.
template <class Grouping, class Of, class Known, class Run>
void groupBy(ReportSpec &s, Of of, Known known, Run run)
{
    auto g = std::make_shared<Grouping>();
    s.choose = [g, of, known](db::Connection &c, const QString &text) {
        *g = of(c, text);
        return GroupChoice{g->choice, g->dateLike, known(*g)};
    };
    s.run = [g, run](db::Connection &c, ReportTable &t, const ReportScope &r) { run(c, t, r, *g); };
}

// Registers a report declared as data: its window is made from the
// declaration and a new spec of its own.
void registerReportWindow(const ReportDef &def, std::function<ReportSpec()> spec);

} // namespace business

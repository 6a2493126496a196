// "账套选项": the options row GG_XTBL, the decimal places GG_TB_XS, the
// account roles GG_KM, the promotion periods GG_CXSD and this computer's
// counter settings in Default.ini.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QVariant>

class QLabel;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace zt {
// Colour names as stored ("clGreen", or "$00BBGGRR"), one mapping both ways;
// an unknown name gives an invalid colour.
QColor colourFromName(const QString &name);
QString nameOfColour(const QColor &c);
QStringList colourNames();
} // namespace zt

class TFormZT_Option : public QDialog {
    Q_OBJECT
public:
    explicit TFormZT_Option(QWidget *parent = nullptr);

    // The editor of a GG_XTBL column or a Default.ini key ("Section/Key").
    QWidget *editor(const QString &name) const { return m_editors.value(name.toUpper()); }
    void setValue(const QString &name, const QVariant &v);
    QVariant value(const QString &name) const;
    // True when everything was written.
    bool btSaveClick();
    // Promotion periods: a new row (ZK 100, now to now, enabled) at the end,
    // and the removal of one; the grid also takes Insert and Ctrl+Delete.
    void addPeriod();
    void deletePeriod(int row);
    // The default supplier or customer typed into its field (typed) or
    // chosen by code: the field takes the partner found, the name beside it
    // its name; nothing found empties both.
    void partnerEntered(const QString &column, bool typed);
    void btPartnerClick(const QString &column);
    // The name shown beside DEFAULT_GHS or DEFAULT_KH.
    QString partnerName(const QString &column) const;
    // The button of a role's account cell: the account picker, whose deepest
    // path code the cell takes; true when an account was chosen.
    bool btRoleAccountClick(int row);
    // "测试钱箱": the drawer settings shown go to the login state at once and
    // the drawer is kicked; true when the kick went out.
    bool btTestDrawerClick();
    // The browse of "商品条码库文件：": a library file chosen in the program's
    // DATA folder is kept by its name alone.
    void btCodeBarClick();
    // The message for a number field's text that does not fit, "" when it fits.
    QString badNumber(const QString &name) const;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QWidget *addEditor(QWidget *page, const QString &name, const QString &caption, int kind, const QStringList &items = {});
    void load();
    void decimalEdited(int row);
    void setPeriodRow(int row, const QDateTime &from, const QDateTime &to, double zk, bool on);
    void renumberPeriods();
    void numberEdited(const QString &name);
    void showAdvertising();

    QTabWidget *m_tabs = nullptr;
    QTableWidget *m_decimals = nullptr;
    QTableWidget *m_roles = nullptr;
    QTableWidget *m_periods = nullptr;
    QHash<QString, QLabel *> m_partnerNames;
    bool m_periodsChanged = false;
    QHash<QString, QWidget *> m_editors;
    QHash<QString, int> m_kinds;
    QHash<QString, QString> m_captions; // number fields: the caption their messages name
    QHash<QString, QString> m_goodNumbers; // number fields: the last text that fitted
    QHash<QString, QVariant> m_stored; // GG_XTBL as read, to write only changed columns
    QHash<int, QVariant> m_decimalStored;
    QHash<int, QString> m_roleStored;
    bool m_loading = false;
};

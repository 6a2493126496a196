// "账套选项": the options row GG_XTBL, the decimal places GG_TB_XS, the
// account roles GG_KM and this computer's counter settings in Default.ini.
#pragma once

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QVariant>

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

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    QWidget *addEditor(QWidget *page, const QString &name, const QString &caption, int kind, const QStringList &items = {});
    void load();
    void decimalEdited(int row);

    QTabWidget *m_tabs = nullptr;
    QTableWidget *m_decimals = nullptr;
    QTableWidget *m_roles = nullptr;
    QHash<QString, QWidget *> m_editors;
    QHash<QString, int> m_kinds;
    QHash<QString, QVariant> m_stored; // GG_XTBL as read, to write only changed columns
    QHash<int, QVariant> m_decimalStored;
    QHash<int, QString> m_roleStored;
    bool m_loading = false;
};

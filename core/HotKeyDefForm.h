// The hot-key definition window "热键(快捷键)定义": the commands of one scope
// with their combinations; only the combinations change.
#pragma once

#include <QDialog>
#include <memory>

class QComboBox;
class QTableView;
namespace db {
class Dataset;
class DatasetModel;
} // namespace db

class TFormHotKeyDef : public QDialog {
    Q_OBJECT
public:
    explicit TFormHotKeyDef(const QString &windowKey, QWidget *parent = nullptr);
    ~TFormHotKeyDef() override;

    QComboBox *scope() const { return m_scope; }
    db::Dataset &rows() { return *m_rows; }
    QTableView *grid() const { return m_grid; }
    // Sets the row's modifiers and main key (0 for none) as the grid would.
    void setCombination(int row, bool ctrl, bool alt, bool shift, int virtualKey);

public slots:
    void LoadScope();
    void btSaveClick();
    void btPrintClick();
    void btExportClick();
    void reject() override;

private:
    void recompute(int row);
    QString keyName(int vk) const;

    std::unique_ptr<db::Dataset> m_rows;
    db::DatasetModel *m_model = nullptr;
    QComboBox *m_scope = nullptr;
    QTableView *m_grid = nullptr;
    QList<QPair<int, QString>> m_keys; // GG_KEY_LIST in order
    bool m_rightChecked = false;
};

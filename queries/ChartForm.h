// The chart of a report's result: bar, pie or line over one numeric column,
// the rows named by the label column.
#pragma once

#include "core/WindowRegistry.h"

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QChartView;
class QChart;

namespace queries {

class TFormChart : public QDialog {
    Q_OBJECT
public:
    // hideCost leaves the cost and margin columns out of the choice.
    TFormChart(QWidget *owner, core::ChartData data, bool hideCost);

    QGroupBox *RadioGroup1 = nullptr; // 图表类型: 柱状, 饼状, 曲线
    QGroupBox *RadioGroup2 = nullptr; // 数据类型: the numeric columns
    // The numeric fields offered, in field order.
    const QStringList &valueFields() const { return m_valueFields; }
    QChart *chart() const;
    int chartType() const;
    QString valueField() const;
    void choose(int chartType, const QString &field);

public slots:
    void RadioGroupClick();

private:
    core::ChartData m_data;
    QStringList m_valueFields;
    QButtonGroup *m_types = nullptr;
    QButtonGroup *m_values = nullptr;
    QChartView *m_view = nullptr;
};

} // namespace queries

/*
 * Draws a report's result as a bar, pie or line chart over one numeric column at a time. The
 * constructor builds one group of radio buttons for the chart types and one for the numeric fields
 * of m_data, then wires both to RadioGroupClick. That method reads the checked buttons, builds a
 * fresh chart from the rows and swaps it into the view; choose sets the buttons from code and ends
 * in the same redraw. A button's id in m_values is its index in m_valueFields, which valueField
 * and choose rely on.
 */
#include "ChartForm.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineSeries>
#include <QPieSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QValueAxis>
#include <QVBoxLayout>

namespace queries {

namespace {

// The position is the chart type that RadioGroupClick tests: 0 bars, 1 pie, otherwise the line. A
// new order must be followed there.
const QStringList kTypes = {QStringLiteral("柱状"), QStringLiteral("饼状"), QStringLiteral("曲线")};

int fieldIndex(const core::ChartData &d, const QString &name)
{
    for (int i = 0; i < int(d.fields.size()); ++i)
        if (d.fields[std::size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

TFormChart::TFormChart(QWidget *owner, core::ChartData data, bool hideCost) : QDialog(owner), m_data(std::move(data))
{
    setObjectName(QStringLiteral("TFormChart"));
    setWindowTitle(m_data.title + QStringLiteral("分析"));
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    RadioGroup1 = new QGroupBox(QStringLiteral("图表类型"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *typeRow = new QHBoxLayout(RadioGroup1);
    m_types = new QButtonGroup(this);
    for (int i = 0; i < kTypes.size(); ++i) {
        auto *rb = new QRadioButton(kTypes[i], RadioGroup1);
        rb->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
        m_types->addButton(rb, i);
        typeRow->addWidget(rb);
    }
    m_types->button(0)->setChecked(true);
    RadioGroup2 = new QGroupBox(QStringLiteral("数据类型"), this);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    auto *valueRow = new QHBoxLayout(RadioGroup2);
    m_values = new QButtonGroup(this);
    static const QStringList cost = {QStringLiteral("XSCB"), QStringLiteral("XSML"), QStringLiteral("XSMLL")};
    // Skipped fields take no id, so ids count only the offered ones: if the second of three
    // numeric fields is hidden, the third gets id 1.
    for (const core::ChartData::Field &f : m_data.fields) {
        if (!f.number || (hideCost && cost.contains(f.name.toUpper())))
            continue;
        auto *rb = new QRadioButton(QString(f.label).remove(QLatin1Char('|')), RadioGroup2);
        rb->setObjectName(QStringLiteral("RadioGroup2_") + f.name);
        m_values->addButton(rb, int(m_valueFields.size()));
        m_valueFields << f.name;
        valueRow->addWidget(rb);
    }
    // Falls back to the first offered field when the report's own valueField is missing or was
    // left out as a cost column.
    int chosen = 0;
    for (int i = 0; i < m_valueFields.size(); ++i)
        if (m_valueFields[i].compare(m_data.valueField, Qt::CaseInsensitive) == 0)
            chosen = i;
    if (!m_valueFields.isEmpty())
        m_values->button(chosen)->setChecked(true);
    top->addWidget(RadioGroup1);
    top->addWidget(RadioGroup2, 1);
    auto *exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    exit->setObjectName(QStringLiteral("tbExit"));
    top->addWidget(exit);
    outer->addLayout(top);
    m_view = new QChartView(this);
    m_view->setRenderHint(QPainter::Antialiasing);
    outer->addWidget(m_view, 1);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    // Toggled rather than clicked, so that a choice by keyboard or an
    // assistive tool redraws as well.
    for (QButtonGroup *g : {m_types, m_values})
        connect(g, &QButtonGroup::idToggled, this, [this](int, bool on) {
            // A change of choice toggles one button off and another on; reacting only to the one
            // switched on gives a single redraw.
            if (on)
                RadioGroupClick();
        });
    resize(900, 600);
    // The starting buttons were checked before the groups were connected, so the first chart has
    // to be drawn explicitly.
    RadioGroupClick();
}

// The pointer holds only until the next redraw, which deletes this chart.
QChart *TFormChart::chart() const
{
    return m_view->chart();
}

int TFormChart::chartType() const
{
    return m_types->checkedId();
}

QString TFormChart::valueField() const
{
    const int i = m_values->checkedId();
    return i >= 0 ? m_valueFields.value(i) : QString();
}

void TFormChart::choose(int type, const QString &field)
{
    // Blocked so that changing both groups does not redraw twice. An unknown type or field leaves
    // its group as it was.
    const QSignalBlocker a(m_types), b(m_values);
    if (auto *t = m_types->button(type))
        t->setChecked(true);
    const int i = m_valueFields.indexOf(field);
    if (i >= 0)
        m_values->button(i)->setChecked(true);
    RadioGroupClick();
}

void TFormChart::RadioGroupClick()
{
    auto *chart = new QChart;
    const int type = std::max(chartType(), 0);
    chart->setTitle(m_data.title + kTypes[type] + QStringLiteral("图"));
    const int label = fieldIndex(m_data, m_data.labelField);
    const int value = fieldIndex(m_data, valueField());
    if (value >= 0) {
        QStringList names;
        QList<double> values;
        for (const auto &row : m_data.rows) {
            names << (label >= 0 ? row[std::size_t(label)].toString().trimmed() : QString());
            values << row[std::size_t(value)].toDouble();
        }
        const QString seriesName = QString(m_data.fields[std::size_t(value)].label).remove(QLatin1Char('|'));
        if (type == 1) {
            auto *pie = new QPieSeries(chart);
            // Zero and negative values get no slice, so the percentages are shares of the positive
            // rows only.
            for (int i = 0; i < values.size(); ++i)
                if (values[i] > 0)
                    pie->append(names[i], values[i]);
            // A second pass, because a slice's percentage is final only once all are added: 30
            // beside 90 becomes 25.0%.
            for (QPieSlice *s : pie->slices()) {
                s->setLabel(QStringLiteral("%1 %2%").arg(s->label()).arg(s->percentage() * 100, 0, 'f', 1));
                s->setLabelVisible(true);
            }
            chart->addSeries(pie);
            chart->legend()->setVisible(true);
        } else {
            auto *axisX = new QBarCategoryAxis(chart);
            axisX->append(names);
            auto *axisY = new QValueAxis(chart);
            if (type == 0) {
                auto *set = new QBarSet(seriesName);
                for (double v : values)
                    *set << v;
                auto *bars = new QBarSeries(chart);
                bars->append(set);
                bars->setLabelsVisible(true);
                chart->addSeries(bars);
                chart->addAxis(axisX, Qt::AlignBottom);
                chart->addAxis(axisY, Qt::AlignLeft);
                bars->attachAxis(axisX);
                bars->attachAxis(axisY);
            } else {
                auto *line = new QLineSeries(chart);
                line->setName(seriesName);
                for (int i = 0; i < values.size(); ++i)
                    line->append(i, values[i]);
                line->setPointLabelsVisible(true);
                line->setPointLabelsFormat(QStringLiteral("@yPoint"));
                chart->addSeries(line);
                auto *axisN = new QValueAxis(chart);
                // Puts each point over the middle of its category: three rows give -0.5 to 2.5,
                // with the points at 0, 1 and 2. The lower limit of 1 keeps the range from
                // collapsing when there are no rows. axisX carries the visible names.
                axisN->setRange(-0.5, std::max<qsizetype>(values.size(), 1) - 0.5);
                axisN->setVisible(false);
                chart->addAxis(axisN, Qt::AlignBottom);
                chart->addAxis(axisX, Qt::AlignBottom);
                chart->addAxis(axisY, Qt::AlignLeft);
                line->attachAxis(axisN);
                line->attachAxis(axisY);
            }
            // Both start at 0, so the zero line stays in range. A highest value of 200 gives 0 to
            // 220, leaving headroom, and all zeros give 0 to 1 rather than an empty range.
            double lo = 0, hi = 0;
            for (double v : values) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            axisY->setRange(lo, hi > lo ? hi * 1.1 : lo + 1);
        }
    }
    QChart *old = m_view->chart();
    m_view->setChart(chart);
    // setChart hands the former chart back to the caller, so it must be deleted here, after the
    // swap.
    delete old;
}

} // namespace queries

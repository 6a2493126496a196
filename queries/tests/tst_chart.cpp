// The chart window over a report's rows: the numeric columns offered (no
// cost columns without the cost right), bars, pie and line.
#include "queries/ChartForm.h"

#include <QChart>
#include <QGroupBox>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// Builds the data the chart test runs on: one text column and two numeric ones. Each row holds the
// label first and then its numbers in the order of the numeric fields, so 日用 has 70.0 for SXJE and
// -22.3 for XSML.
core::ChartData salesRows()
{
    core::ChartData d;
    d.title = QStringLiteral("销售开单情况");
    d.labelField = QStringLiteral("MC");
    d.valueField = QStringLiteral("SXJE");
    // The bar inside a caption parts a group heading from the column's own name; the radio button
    // for XSML has to show the two joined, without the bar.
    d.fields = {{QStringLiteral("MC"), QStringLiteral("名称"), false},
                {QStringLiteral("SXJE"), QStringLiteral("实际销售|金额"), true},
                {QStringLiteral("XSML"), QStringLiteral("实际销售|毛利"), true}};
    d.rows = {{QStringLiteral("饮料"), 160.0, 40.0}, {QStringLiteral("日用"), 70.0, -22.3}};
    return d;
}

TEST(Chart, TypesTitlesAndTheColumnsOffered)
{
    queries::TFormChart chart(nullptr, salesRows(), false);
    EXPECT_EQ(chart.windowTitle(), QStringLiteral("销售开单情况分析"));
    EXPECT_EQ(chart.valueFields(), (QStringList{QStringLiteral("SXJE"), QStringLiteral("XSML")}));
    EXPECT_EQ(chart.valueField(), QStringLiteral("SXJE"));
    EXPECT_EQ(chart.chart()->title(), QStringLiteral("销售开单情况柱状图"));
    EXPECT_EQ(chart.chart()->series().size(), 1);
    EXPECT_FALSE(chart.chart()->axes().isEmpty());
    // setChecked emits toggled but not clicked, so the pie appears only if the form reacts to the
    // button's state.
    chart.findChild<QRadioButton *>(QStringLiteral("RadioGroup1_1"))->setChecked(true); // 饼状, chosen without a click
    EXPECT_EQ(chart.chart()->title(), QStringLiteral("销售开单情况饼状图"));
    EXPECT_TRUE(chart.chart()->axes().isEmpty()) << "a pie has no axes";
    // Changes the type and the column in one call; 2 is the line, after 1 for the pie.
    chart.choose(2, QStringLiteral("XSML"));
    EXPECT_EQ(chart.chart()->title(), QStringLiteral("销售开单情况曲线图"));
    auto *label = chart.findChild<QRadioButton *>(QStringLiteral("RadioGroup2_XSML"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("实际销售毛利"));

    // The same rows with the last argument true: XSML must drop out while SXJE stays.
    queries::TFormChart hidden(nullptr, salesRows(), true);
    EXPECT_EQ(hidden.valueFields(), QStringList{QStringLiteral("SXJE")}) << "no margin without the cost right";
}

} // namespace

// SPDX-License-Identifier: MIT
// The History tab's controls as they are made and laid out: the rows of choices, the charts or their
// figures, the scans and the changes; what they do is in historytab.cpp.
#include "historytab.h"

#include "app/accessibility.h"
#include "app/changesmodel.h"
#include "app/changesview.h"
#include "app/splitterstate.h"
#include "history/scans/comparepreset.h"
#include "settings/settings.h"

#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace history;

void HistoryTab::makeControls()
{
    m_categoryBox = new QComboBox(this);
    for (Category c : allCategories())
        m_categoryBox->addItem(categoryCaption(c));
    m_categoryBox->setCurrentIndex(int(allCategories().indexOf(m_category)));
    m_includePrivate = new QCheckBox(u"Include Private Works"_s, this);
    auto *measureGroup = new QButtonGroup(this);
    for (Measure m : allMeasures()) {
        auto *button = new QRadioButton(measureCaption(m), this);
        button->setChecked(m == m_measure);
        measureGroup->addButton(button);
        m_measureButtons.append(button);
    }
    m_totalsView = new QRadioButton(u"Totals per scan"_s, this);
    m_totalsView->setToolTip(u"The category's totals at each scan"_s);
    m_gainsView = new QRadioButton(u"Gains per day"_s, this);
    m_gainsView->setToolTip(u"What was gained from one scan to the next, divided by the days between them"_s);
    m_totalsView->setChecked(true);
    auto *viewGroup = new QButtonGroup(this);
    viewGroup->addButton(m_totalsView);
    viewGroup->addButton(m_gainsView);
    m_compareBox = new QComboBox(this);
    for (Preset p : comparePresets())
        m_compareBox->addItem(presetCaption(p));
    // Shown, never chosen here: the scan picked in the list names no preset.
    m_compareBox->addItem(u"A scan picked in the list"_s);
    m_import = new QPushButton(u"Import Exports..."_s, this);
    m_export = new QPushButton(u"Export changes"_s, this);
    m_chartOrTable = new QPushButton(u"Show as &table"_s, this);
    m_chartOrTable->setToolTip(u"The figures the charts draw, as a table; again to see the charts"_s);
    m_dailyScan = new QPushButton(u"Daily scan..."_s, this);
    m_dailyScan->setToolTip(
        u"Have the tool scan every shop by itself each day, and tell you when something sold"_s);
    // A screen reader names a box by its label (it reads the chosen category as the box's text).
    auto *categoryLabel = new QLabel(u"Category:"_s, this);
    categoryLabel->setBuddy(m_categoryBox);
    auto *compareLabel = new QLabel(u"Compare with:"_s, this);
    compareLabel->setBuddy(m_compareBox);
    const int gap = fontMetrics().horizontalAdvance(u'x') * 2;
    auto *top = new QHBoxLayout;
    top->addWidget(categoryLabel);
    top->addWidget(m_categoryBox);
    top->addWidget(m_includePrivate);
    top->addSpacing(gap);
    // One group for a screen reader each: "Measure" and "Chart", and what is chosen in it.
    auto *measureSwitch = new AccessibleGroup(u"Measure"_s, this);
    auto *measureRow = new QHBoxLayout(measureSwitch);
    measureRow->setContentsMargins(0, 0, 0, 0);
    measureRow->addWidget(new QLabel(u"Measure:"_s, measureSwitch));
    for (QRadioButton *b : std::as_const(m_measureButtons))
        measureRow->addWidget(b);
    top->addWidget(measureSwitch);
    top->addStretch(1);
    // A second row, so the tab fits the window's design width.
    auto *second = new QHBoxLayout;
    auto *viewSwitch = new AccessibleGroup(u"Chart"_s, this);
    auto *switchRow = new QHBoxLayout(viewSwitch);
    switchRow->setContentsMargins(0, 0, 0, 0);
    switchRow->addWidget(m_totalsView);
    switchRow->addWidget(m_gainsView);
    second->addWidget(viewSwitch);
    second->addSpacing(gap);
    second->addWidget(compareLabel);
    second->addWidget(m_compareBox);
    second->addSpacing(gap);
    second->addWidget(m_chartOrTable);
    second->addStretch(1);
    second->addWidget(m_import);
    second->addWidget(m_export);
    second->addWidget(m_dailyScan);

    // What the daily scans found while the window was closed, until the window is closed again.
    m_since = new QLabel(m_sinceText, this);
    m_since->setObjectName(u"sinceLastLooked"_s);
    m_since->setTextFormat(Qt::PlainText);
    m_since->setWordWrap(true);
    m_since->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_since->setVisible(!m_sinceText.isEmpty());
    m_notice = new QLabel(this);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_scanView = new QTreeView(this);
    m_scanView->setAccessibleName(u"Saved scans"_s);
    m_scanView->setModel(m_scans);
    m_scanView->setRootIsDecorated(false);
    m_scanView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_scanView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_scanView->setUniformRowHeights(true);
    m_scanView->header()->setStretchLastSection(false);
    accessibility::keepCellInterfaces(m_scanView);

    // The category's chart above, the selected works' below it on the same time axis; or, while there
    // is nothing to compare, what the area will show and when.
    m_chart = new QChart;
    m_chartView = new QChartView(m_chart, this);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumHeight(200);
    m_worksChart = new QChart;
    m_worksChartView = new QChartView(m_worksChart, this);
    m_worksChartView->setRenderHint(QPainter::Antialiasing);
    m_worksChartView->setMinimumHeight(150);
    m_chartBuilder = new HistoryChart(m_chartView, m_worksChartView, this);
    m_chartMessage = new QLabel(this);
    m_chartMessage->setTextFormat(Qt::PlainText);
    m_chartMessage->setWordWrap(true);
    m_chartMessage->setAlignment(Qt::AlignCenter);
    auto *charts = new QWidget(this);
    auto *chartsColumn = new QVBoxLayout(charts);
    chartsColumn->setContentsMargins(0, 0, 0, 0);
    chartsColumn->setSpacing(0);
    chartsColumn->addWidget(m_chartView, 3);
    chartsColumn->addWidget(m_worksChartView, 2);
    // The charts' figures as a table, for the keyboard and a screen reader ("Show as table").
    m_figuresView = new QTreeView(this);
    m_figuresView->setAccessibleName(u"Figures of the charts"_s);
    m_figuresView->setModel(m_chartBuilder->figures());
    m_figuresView->setRootIsDecorated(false);
    m_figuresView->setUniformRowHeights(true);
    accessibility::keepCellInterfaces(m_figuresView);
    m_chartArea = new QStackedWidget(this);
    m_chartArea->addWidget(charts);
    m_chartArea->addWidget(m_chartMessage);
    m_chartArea->addWidget(m_figuresView);
    connect(m_chartOrTable, &QPushButton::clicked, this, [this] {
        m_figuresShown = !m_figuresShown;
        m_chartOrTable->setText(m_figuresShown ? u"Show as &chart"_s : u"Show as &table"_s);
        showSelectedWork();
    });

    m_changesView = new QTreeView(this);
    m_changesView->setAccessibleName(u"Changes"_s);
    m_changesView->setModel(new ChangesHeaderModel(this));
    static_cast<QIdentityProxyModel *>(m_changesView->model())->setSourceModel(m_changes);
    m_changesView->setRootIsDecorated(false);
    m_changesView->setUniformRowHeights(true);
    m_changesView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_changesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_changesView->setSortingEnabled(true);
    m_changesView->sortByColumn(ChangesModel::ViewsDelta, Qt::DescendingOrder);
    m_changesView->setItemDelegateForColumn(ChangesModel::Trend, new TrendDelegate(m_changesView));
    m_changesView->header()->resizeSection(0, m_changesView->fontMetrics().horizontalAdvance(u'x') * 40);
    m_changesView->header()->resizeSection(
        ChangesModel::Trend, m_changesView->fontMetrics().horizontalAdvance(u'x') * 18);
    // The trend where one looks first, beside the title: the figures after it are wider than the view.
    m_changesView->header()->moveSection(ChangesModel::Trend, ChangesModel::Item);
    accessibility::keepCellInterfaces(m_changesView);
    m_trendLine = new QLabel(this);
    m_trendLine->setTextFormat(Qt::PlainText);
    m_trendLine->setWordWrap(true);
    m_trendLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_trendLine->hide();
    auto *changesPane = new QWidget(this);
    auto *changesColumn = new QVBoxLayout(changesPane);
    changesColumn->setContentsMargins(0, 0, 0, 0);
    changesColumn->addWidget(m_trendLine);
    changesColumn->addWidget(m_changesView, 1);

    // The chart above, the scans and the changes side by side below it.
    auto *lower = new QSplitter(Qt::Horizontal, this);
    lower->addWidget(m_scanView);
    lower->addWidget(changesPane);
    lower->setStretchFactor(1, 1);
    lower->setChildrenCollapsible(false);
    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setObjectName(u"historySplit"_s);
    m_split->addWidget(m_chartArea);
    m_split->addWidget(lower);
    m_split->setChildrenCollapsible(false);
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({1, 1});
    keepSplitterState(m_split, Settings::Key::HistorySplit);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(second);
    layout->addWidget(m_since);
    layout->addWidget(m_notice);
    layout->addWidget(m_split, 1);

    // As the eye reads the tab: the row of controls, the scans, the changes; the charts have no keys.
    for (QChartView *v : {m_chartView, m_worksChartView}) {
        v->setFocusPolicy(Qt::NoFocus);
        v->viewport()->setFocusPolicy(Qt::NoFocus);
    }
    QList<QWidget *> order = {m_categoryBox, m_includePrivate};
    for (QRadioButton *b : std::as_const(m_measureButtons))
        order.append(b);
    order << m_totalsView << m_gainsView << m_compareBox << m_import << m_export << m_scanView
          << m_changesView;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

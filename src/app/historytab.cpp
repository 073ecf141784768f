// SPDX-License-Identifier: MIT
#include "historytab.h"

#include "app/accessibility.h"
#include "history/changescsvwriter.h"
#include "history/changesmodel.h"
#include "outputs/fileidentity.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <QValueAxis>

using namespace Qt::StringLiterals;
using namespace history;

namespace {

const QList<Category> kCategories
    = {Category::Art, Category::Clothing, Category::Calendars, Category::Writing};

QStandardItem *numberItem(qint64 n)
{
    auto *item = new QStandardItem(QString::number(n));
    item->setData(n, Qt::UserRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setEditable(false);
    return item;
}

} // namespace

HistoryTab::HistoryTab(HistoryStore *store, Fill when, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    accessibility::setRole(this, QAccessible::Pane);
    setAccessibleName(u"History"_s);
    m_scans = new QStandardItemModel(0, 4, this);
    m_scans->setHorizontalHeaderLabels({u"Date and time"_s, u"Works"_s, u"Total views"_s, u"Total sales"_s});
    m_changes = new ChangesModel(this);
    if (when == Fill::Now)
        fill();
}

void HistoryTab::fill()
{
    if (m_filled)
        return;
    m_filled = true;
    m_categoryBox = new QComboBox(this);
    for (Category c : kCategories)
        m_categoryBox->addItem(categoryCaption(c));
    m_categoryBox->setCurrentIndex(int(kCategories.indexOf(m_category)));
    m_includePrivate = new QCheckBox(u"Include Private Works"_s, this);
    m_import = new QPushButton(u"Import Exports..."_s, this);
    m_export = new QPushButton(u"Export changes"_s, this);
    // A screen reader names a box by its label (it reads the chosen category as the box's text).
    auto *categoryLabel = new QLabel(u"Category:"_s, this);
    categoryLabel->setBuddy(m_categoryBox);
    auto *top = new QHBoxLayout;
    top->addWidget(categoryLabel);
    top->addWidget(m_categoryBox);
    top->addWidget(m_includePrivate);
    top->addStretch(1);
    top->addWidget(m_import);
    top->addWidget(m_export);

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

    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chartView = new QChartView(m_chart, this);
    m_chartView->setAccessibleName(u"Chart of the total views and sales per scan"_s);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumHeight(200);

    m_changesView = new QTreeView(this);
    m_changesView->setAccessibleName(u"Changes"_s);
    m_changesView->setModel(m_changes);
    m_changesView->setRootIsDecorated(false);
    m_changesView->setUniformRowHeights(true);
    m_changesView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_changesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_changesView->setSortingEnabled(true);
    m_changesView->sortByColumn(ChangesModel::ViewsDelta, Qt::DescendingOrder);
    m_changesView->header()->resizeSection(0, m_changesView->fontMetrics().horizontalAdvance(u'x') * 40);

    auto *upper = new QSplitter(Qt::Horizontal, this);
    upper->addWidget(m_scanView);
    upper->addWidget(m_chartView);
    upper->setStretchFactor(1, 2);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(upper);
    split->addWidget(m_changesView);
    split->setStretchFactor(1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_notice);
    layout->addWidget(split, 1);

    // As the eye reads the tab: the row of controls, the scans, the changes; the chart has no keys.
    m_chartView->setFocusPolicy(Qt::NoFocus);
    m_chartView->viewport()->setFocusPolicy(Qt::NoFocus);
    const QList<QWidget *> order
        = {m_categoryBox, m_includePrivate, m_import, m_export, m_scanView, m_changesView};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    connect(m_categoryBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < kCategories.size() && kCategories.at(index) != m_category) {
            m_category = kCategories.at(index);
            refresh();
        }
    });
    connect(m_includePrivate, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(m_scanView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) {
            if (current.isValid() && current.row() != m_comparedRow)
                compareWithRow(current.row());
        });
    connect(m_changesView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this] { showSelectedWork(); });
    connect(m_export, &QPushButton::clicked, this, &HistoryTab::exportChanges);
    connect(m_import, &QPushButton::clicked, this, &HistoryTab::importExports);

    refresh();
}

void HistoryTab::showEvent(QShowEvent *event)
{
    fill(); // opened for the first time
    QWidget::showEvent(event);
}

void HistoryTab::setCategory(Category category)
{
    if (!m_filled) {
        m_category = category;
        fill();
        return;
    }
    m_categoryBox->setCurrentIndex(int(kCategories.indexOf(category)));
}

void HistoryTab::showScans(Category category)
{
    if (!m_filled) {
        m_category = category;
        fill();
        return;
    }
    // Another category is read by the change of the box itself.
    if (category != m_category)
        setCategory(category);
    else
        refresh();
}

QString HistoryTab::noticeText() const
{
    return m_notice ? m_notice->text() : QString();
}

void HistoryTab::refresh()
{
    if (!m_filled) {
        fill(); // reads the store itself
        return;
    }
    const bool on = m_store && m_store->isOpen();
    m_scanInfos.clear();
    m_scans->removeRows(0, m_scans->rowCount());
    m_changes->setRows({});
    m_comparedRow = -1;
    m_import->setEnabled(on);
    m_export->setEnabled(false);
    if (!on) {
        m_notice->setText(m_store
                ? m_store->errorString()
                : u"The history is off for this run (--no-history): scans are not saved and "
                  "nothing is compared. Start the tool without --no-history to keep them."_s);
        showChart();
        return;
    }
    const Read<QList<ScanInfo>> read = m_store->scans(m_category);
    if (!read.ok) {
        m_notice->setText(read.errorString);
        showChart();
        return;
    }
    const QList<ScanInfo> &oldestFirst = read.value;
    for (auto it = oldestFirst.crbegin(); it != oldestFirst.crend(); ++it)
        m_scanInfos.append(*it);
    const bool withPrivate = m_includePrivate->isChecked();
    const QLocale locale;
    for (const ScanInfo &s : std::as_const(m_scanInfos)) {
        auto *when = new QStandardItem(locale.toString(s.takenAt, QLocale::ShortFormat));
        when->setEditable(false);
        when->setToolTip(s.importedFrom.isEmpty()
                ? u"Scan %1 of %2"_s.arg(s.number).arg(categoryCaption(s.category))
                : u"Scan %1 of %2, imported from %3"_s.arg(s.number).arg(
                    categoryCaption(s.category), s.importedFrom));
        m_scans->appendRow({when, numberItem(s.works(withPrivate)), numberItem(s.views(withPrivate)),
            numberItem(s.sales(withPrivate))});
    }
    const QString name = categoryCaption(m_category);
    if (m_scanInfos.isEmpty()) {
        m_notice->setText(
            u"No scans of %1 are in the history yet. Scan %1 on the RedBubble tab, or bring in "
            "earlier CSV exports with \"Import Exports...\"; every finished scan is kept here (%2)."_s.arg(
                name, m_store->path()));
    } else if (m_scanInfos.size() == 1) {
        m_notice->setText(
            u"One scan of %1 is in the history. Scan %1 again later, or import earlier exports, "
            "to see what changed."_s.arg(name));
    }
    showChart();
    if (m_scanInfos.size() >= 2)
        compareWithRow(1);
}

void HistoryTab::compareWithRow(int row)
{
    fill();
    if (!m_store || row < 0 || row >= m_scanInfos.size())
        return;
    m_comparedRow = row;
    {
        const QSignalBlocker blocker(m_scanView->selectionModel());
        m_scanView->selectionModel()->setCurrentIndex(
            m_scans->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    if (row == 0) {
        m_changes->setRows({});
        m_export->setEnabled(false);
        m_notice->setText(
            u"This is the latest scan. Pick an earlier scan in the list to compare the latest with."_s);
        showSelectedWork();
        return;
    }
    showComparison();
}

void HistoryTab::showComparison()
{
    const ScanInfo &earlier = m_scanInfos.at(m_comparedRow);
    const ScanInfo &latest = m_scanInfos.constFirst();
    const Comparison c = m_store->compare(earlier.id, latest.id, m_includePrivate->isChecked());
    if (!c.ok) {
        m_changes->setRows({});
        m_export->setEnabled(false);
        m_notice->setText(c.errorString);
        return;
    }
    m_changes->setRows(c.rows);
    const QHeaderView *header = m_changesView->header();
    m_changes->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    m_export->setEnabled(true);
    const QLocale locale;
    m_notice->setText(
        u"Changes from %1 to the latest scan of %2 (%3): %4 works."_s
            .arg(locale.toString(earlier.takenAt, QLocale::ShortFormat), categoryCaption(m_category),
                locale.toString(latest.takenAt, QLocale::ShortFormat))
            .arg(c.rows.size())
        + (c.earlierPublicOnly ? u" "_s + c.scopeNote() : QString()));
    showSelectedWork();
}

void HistoryTab::showChart()
{
    showSelectedWork();
}

void HistoryTab::showSelectedWork()
{
    m_chart->removeAllSeries();
    // A removed axis is handed back, not deleted.
    for (QAbstractAxis *axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    if (m_scanInfos.isEmpty())
        return;
    const bool withPrivate = m_includePrivate->isChecked();
    auto *views = new QLineSeries;
    views->setName(u"Total views"_s);
    auto *sales = new QLineSeries;
    sales->setName(u"Total sales"_s);
    qint64 maxViews = 1, maxSales = 1;
    for (auto it = m_scanInfos.crbegin(); it != m_scanInfos.crend(); ++it) {
        const double x = double(it->takenAt.toMSecsSinceEpoch());
        views->append(x, double(it->views(withPrivate)));
        sales->append(x, double(it->sales(withPrivate)));
        maxViews = qMax(maxViews, it->views(withPrivate));
        maxSales = qMax(maxSales, it->sales(withPrivate));
    }
    QList<QLineSeries *> onViews = {views};
    QList<QLineSeries *> onSales = {sales};

    const QModelIndex current = m_changesView->currentIndex();
    const ChangeRow *work = current.isValid() ? m_changes->changeRow(current.row()) : nullptr;
    if (work) {
        auto *workViews = new QLineSeries;
        workViews->setName(u"Views of %1"_s.arg(work->title));
        auto *workSales = new QLineSeries;
        workSales->setName(u"Sales of %1"_s.arg(work->title));
        const Read<QList<WorkPoint>> series = m_store->workSeries(m_category, work->address, withPrivate);
        if (!series.ok)
            m_notice->setText(series.errorString);
        for (const WorkPoint &p : series.value) {
            const double x = double(p.takenAt.toMSecsSinceEpoch());
            workViews->append(x, double(p.views));
            workSales->append(x, double(p.sales));
        }
        onViews.append(workViews);
        onSales.append(workSales);
    }

    auto *time = new QDateTimeAxis;
    time->setFormat(u"yyyy-MM-dd"_s);
    time->setTitleText(u"Scan"_s);
    auto *viewAxis = new QValueAxis;
    viewAxis->setTitleText(u"Views"_s);
    viewAxis->setLabelFormat(u"%d"_s);
    viewAxis->setRange(0, double(maxViews) * 1.05);
    auto *salesAxis = new QValueAxis;
    salesAxis->setTitleText(u"Sales"_s);
    salesAxis->setLabelFormat(u"%d"_s);
    salesAxis->setRange(0, double(maxSales) * 1.05);
    m_chart->addAxis(time, Qt::AlignBottom);
    m_chart->addAxis(viewAxis, Qt::AlignLeft);
    m_chart->addAxis(salesAxis, Qt::AlignRight);
    const qint64 first = m_scanInfos.constLast().takenAt.toMSecsSinceEpoch();
    const qint64 last = m_scanInfos.constFirst().takenAt.toMSecsSinceEpoch();
    // One scan, or scans at one moment: a day either side, so the axis has a width.
    const qint64 pad = last > first ? 0 : 24LL * 60 * 60 * 1000;
    time->setRange(QDateTime::fromMSecsSinceEpoch(first - pad), QDateTime::fromMSecsSinceEpoch(last + pad));
    for (QLineSeries *s : onViews) {
        s->setPointsVisible(true);
        m_chart->addSeries(s);
        s->attachAxis(time);
        s->attachAxis(viewAxis);
    }
    for (QLineSeries *s : onSales) {
        s->setPointsVisible(true);
        m_chart->addSeries(s);
        s->attachAxis(time);
        s->attachAxis(salesAxis);
    }
}

void HistoryTab::exportChanges()
{
    fill();
    if (m_changes->rowCount() == 0 && m_comparedRow < 1)
        return;
    QPointer<HistoryTab> self(this);
    m_dialogs.saveFile(
        this, {u"Export changes to"_s, {}, u"Comma Separated Values (*.csv)"_s}, [self](const QString &path) {
            if (self && !path.isEmpty())
                self->writeChanges(path);
        });
}

void HistoryTab::writeChanges(const QString &path)
{
    if (m_store && isHistoryFile(path, m_store->path())) {
        const QString text
            = u"The changes were not exported to %1: that file is the history of your scans, "
              "which they would replace. Choose another file or folder and try again."_s.arg(path);
        m_notice->setText(text);
        emit statusMessage(text);
        return;
    }
    ChangesCsvWriter writer;
    if (writer.write(*m_changes, path)) {
        const QString text = u"Exported changes to "_s + path;
        m_notice->setText(text);
        emit statusMessage(text);
    } else {
        const QString text
            = u"The changes were not exported to %1: %2. Choose another file or folder and try again."_s.arg(
                path, writer.errorString());
        m_notice->setText(text);
        emit statusMessage(text);
    }
}

void HistoryTab::importExports()
{
    fill();
    if (!m_store || !m_store->isOpen())
        return;
    QPointer<HistoryTab> self(this);
    m_dialogs.openFiles(this, {u"Import Exports"_s, {}, u"Comma Separated Values (*.csv);;All files (*)"_s},
        [self](const QStringList &paths) {
            if (self && !paths.isEmpty())
                self->importFiles(paths);
        });
}

void HistoryTab::importFiles(const QStringList &paths)
{
    const QList<ImportResult> results = m_store->importExports(m_category, paths);
    QStringList lines;
    int imported = 0;
    for (const ImportResult &r : results) {
        lines.append(r.message());
        imported += r.outcome == ImportResult::Outcome::Imported;
    }
    refresh();
    const QString summary = u"%1 of %2 files imported into the history of %3."_s.arg(imported)
                                .arg(results.size())
                                .arg(categoryCaption(m_category));
    m_notice->setText(summary + u'\n' + lines.join(u'\n'));
    emit statusMessage(summary);
}

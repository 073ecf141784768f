// SPDX-License-Identifier: MIT
#include "historytab.h"

#include "app/accessibility.h"
#include "app/changesmodel.h"
#include "app/messagebox.h"
#include "outputs/changescsvwriter.h"
#include "outputs/keptfiles.h"
#include "session/scansession.h"
#include "settings/settings.h"

#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QValueAxis>

using namespace Qt::StringLiterals;
using namespace history;

namespace {

const QList<Category> kCategories
    = {Category::Art, Category::Clothing, Category::Calendars, Category::Writing};

// The changes as the view shows them: a count column's first click sorts the largest first, which is
// what a person looking for rising works wants; the title and the state start from A.
class ChangesHeaderModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole)
            return int(HistoryTab::isCountColumn(section) ? Qt::DescendingOrder : Qt::AscendingOrder);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

QStandardItem *numberItem(qint64 n)
{
    auto *item = new QStandardItem(QLocale().toString(n));
    item->setData(n, Qt::UserRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setEditable(false);
    return item;
}

} // namespace

HistoryTab::HistoryTab(ScanSession *session, Fill when, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_store(session->store())
    , m_offReason(session->offReason())
{
    accessibility::setRole(this, QAccessible::Pane);
    setAccessibleName(u"History"_s);
    m_scans = new QStandardItemModel(0, 4, this);
    m_scans->setHorizontalHeaderLabels({u"Date and time"_s, u"Works"_s, u"Total views"_s, u"Total sales"_s});
    m_changes = new ChangesModel(this);
    connect(m_session, &ScanSession::storeChanged, this, &HistoryTab::handleStoreChanged);
    connect(
        m_session, &ScanSession::scanSaved, this, [this](const ScanInfo &scan) { showScans(scan.category); });
    connect(m_session, &ScanSession::scansImported, this, [this] {
        if (m_filled)
            refresh();
    });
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
    m_totalsView = new QRadioButton(u"Totals per scan"_s, this);
    m_totalsView->setToolTip(u"The category's total views and sales at each scan"_s);
    m_gainsView = new QRadioButton(u"Gains per day"_s, this);
    m_gainsView->setToolTip(u"What was gained from one scan to the next, divided by the days between them"_s);
    m_totalsView->setChecked(true);
    auto *viewGroup = new QButtonGroup(this);
    viewGroup->addButton(m_totalsView);
    viewGroup->addButton(m_gainsView);
    m_import = new QPushButton(u"Import Exports..."_s, this);
    m_export = new QPushButton(u"Export changes"_s, this);
    // A screen reader names a box by its label (it reads the chosen category as the box's text).
    auto *categoryLabel = new QLabel(u"Category:"_s, this);
    categoryLabel->setBuddy(m_categoryBox);
    auto *top = new QHBoxLayout;
    top->addWidget(categoryLabel);
    top->addWidget(m_categoryBox);
    top->addWidget(m_includePrivate);
    top->addSpacing(fontMetrics().horizontalAdvance(u'x') * 2);
    // One group for a screen reader: "Chart", and the view chosen in it.
    auto *viewSwitch = new AccessibleGroup(u"Chart"_s, this);
    auto *switchRow = new QHBoxLayout(viewSwitch);
    switchRow->setContentsMargins(0, 0, 0, 0);
    switchRow->addWidget(m_totalsView);
    switchRow->addWidget(m_gainsView);
    top->addWidget(viewSwitch);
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
    m_scanView->setUniformRowHeights(true);
    m_scanView->header()->setStretchLastSection(false);

    m_chart = new QChart;
    m_chartView = new QChartView(m_chart, this);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumHeight(200);
    m_chartBuilder = new HistoryChart(m_chartView, this);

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
    m_changesView->header()->resizeSection(0, m_changesView->fontMetrics().horizontalAdvance(u'x') * 40);

    // The chart above, the scans and the changes side by side below it.
    auto *lower = new QSplitter(Qt::Horizontal, this);
    lower->addWidget(m_scanView);
    lower->addWidget(m_changesView);
    lower->setStretchFactor(1, 1);
    lower->setChildrenCollapsible(false);
    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setObjectName(u"historySplit"_s);
    m_split->addWidget(m_chartView);
    m_split->addWidget(lower);
    m_split->setChildrenCollapsible(false);
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({1, 1});
    const QByteArray splitState = Settings::instance().value(Settings::Key::HistorySplit).toByteArray();
    if (!splitState.isEmpty())
        m_split->restoreState(splitState);
    connect(m_split, &QSplitter::splitterMoved, this,
        [this] { Settings::instance().setValue(Settings::Key::HistorySplit, m_split->saveState()); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_notice);
    layout->addWidget(m_split, 1);

    // As the eye reads the tab: the row of controls, the scans, the changes; the chart has no keys.
    m_chartView->setFocusPolicy(Qt::NoFocus);
    m_chartView->viewport()->setFocusPolicy(Qt::NoFocus);
    const QList<QWidget *> order = {m_categoryBox, m_includePrivate, m_totalsView, m_gainsView, m_import,
        m_export, m_scanView, m_changesView};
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
    connect(m_changesView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { showSelectedWork(); });
    connect(m_gainsView, &QRadioButton::toggled, this,
        [this](bool gains) { setChartView(gains ? HistoryChart::View::Gains : HistoryChart::View::Totals); });
    connect(m_export, &QPushButton::clicked, this, &HistoryTab::exportChanges);
    connect(m_import, &QPushButton::clicked, this, &HistoryTab::importExports);

    refresh();
}

void HistoryTab::handleStoreChanged()
{
    m_store = m_session->store();
    m_offReason = m_session->offReason();
    // A tab not filled yet reads the store when it is.
    if (m_filled)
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
        m_notice->setText(m_store ? m_store->errorString()
                : !m_offReason.isEmpty()
                ? m_offReason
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
        auto *when = new QStandardItem(locale.toString(s.takenAt.toLocalTime(), QLocale::ShortFormat));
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
    sizeScanColumns();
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
    QList<ScanInfo> oldestFirst(m_scanInfos.crbegin(), m_scanInfos.crend());
    const bool withPrivate = m_includePrivate->isChecked();
    QList<int> rows;
    const QModelIndexList selected = m_changesView->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end()); // as the table lists them
    QList<HistoryChart::Work> works;
    for (int row : std::as_const(rows)) {
        const ChangeRow *work = m_changes->changeRow(row);
        if (!work || !m_store)
            continue;
        const Read<QList<WorkPoint>> series = m_store->workSeries(m_category, work->address, withPrivate);
        if (!series.ok)
            m_notice->setText(series.errorString);
        works.append({work->address, work->title, series.value});
    }
    m_chartBuilder->show(oldestFirst, withPrivate, works);
    const bool gains = m_chartBuilder->view() == HistoryChart::View::Gains;
    QString name = gains ? u"Chart of the views and sales gained per day between scans"_s
                         : u"Chart of the total views and sales per scan"_s;
    if (!works.isEmpty())
        name += works.size() == 1 ? u", with the selected work"_s : u", with the selected works"_s;
    m_chartView->setAccessibleName(name);
}

void HistoryTab::setChartView(HistoryChart::View view)
{
    fill();
    {
        const QSignalBlocker blocker(m_gainsView);
        m_gainsView->setChecked(view == HistoryChart::View::Gains);
        m_totalsView->setChecked(view == HistoryChart::View::Totals);
    }
    m_chartBuilder->setView(view);
    showSelectedWork();
}

bool HistoryTab::isCountColumn(int column)
{
    static const QList<int> counts = {ChangesModel::Sales, ChangesModel::SalesDelta, ChangesModel::Comments,
        ChangesModel::CommentsDelta, ChangesModel::Favourites, ChangesModel::FavouritesDelta,
        ChangesModel::Views, ChangesModel::ViewsDelta, ChangesModel::ViewsPerDay};
    return counts.contains(column);
}

void HistoryTab::sizeScanColumns()
{
    // The whole date and the totals without a side scroll: the list is as wide as its columns.
    QHeaderView *header = m_scanView->header();
    for (int c = 0; c < m_scans->columnCount(); ++c)
        m_scanView->resizeColumnToContents(c);
    const int width = header->length() + 2 * m_scanView->frameWidth()
        + m_scanView->verticalScrollBar()->sizeHint().width();
    m_scanView->setMinimumWidth(width);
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
    // The message tells what happened; the line above the lists keeps saying what is compared.
    ChangesCsvWriter writer;
    if (writer.write(m_changes->changeRows(), path)) {
        showMessage(u"Exported changes to "_s + path, QMessageBox::Information);
        emit statusMessage(u"Exported changes to "_s + path);
    } else if (writer.refusedKeptFile()) {
        const QString what = outputs::keptFileDescription(*writer.keptFile(), path);
        showMessage(u"The changes were not exported to %1: %2, which they would replace.\n\nChoose another "
                    "file or folder and export again."_s.arg(path, what),
            QMessageBox::Warning);
        emit statusMessage(u"Changes not exported: "_s + what);
    } else {
        showMessage(u"Could not export the changes to %1\n\n%2\n\nChoose another file or folder and export "
                    "again."_s.arg(path, writer.errorString()),
            QMessageBox::Warning);
        emit statusMessage(u"Changes not exported to %1: %2"_s.arg(path, writer.errorString()));
    }
}

QMessageBox *HistoryTab::showMessage(const QString &text, QMessageBox::Icon icon)
{
    m_lastMessage = openMessage(this, text, icon);
    return m_lastMessage;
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
    // The session tells every tab of the scans that came in, this one too.
    const QList<ImportResult> results = m_session->importExports(m_category, paths);
    QStringList lines;
    int imported = 0;
    for (const ImportResult &r : results) {
        lines.append(r.message());
        imported += r.outcome == ImportResult::Outcome::Imported;
    }
    const QString summary = u"%1 of %2 files imported into the history of %3."_s.arg(imported)
                                .arg(results.size())
                                .arg(categoryCaption(m_category));
    m_notice->setText(summary + u'\n' + lines.join(u'\n'));
    emit statusMessage(summary);
}

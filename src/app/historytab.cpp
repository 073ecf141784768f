// SPDX-License-Identifier: MIT
#include "historytab.h"

#include "app/accessibility.h"
#include "app/changesmodel.h"
#include "app/messagebox.h"
#include "history/scans/comparepreset.h"
#include "outputs/changescsvwriter.h"
#include "outputs/keptfiles.h"
#include "session/scansession.h"
#include "settings/settings.h"

#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;
using namespace history;

namespace {

// The category box's index is looked up in this list, and setCategory() turns a category back into
// an index with it, so the box must list its entries in this same order.
const QList<Category> kCategories = allCategories();

// Item i of the compare box stands for preset i here. The box has one more entry, at index
// kPresets.size(), which stands for a comparison that no preset names.
const QList<HistoryTab::Preset> &kPresets = comparePresets();

// Measure button i is paired with measure i, both when a toggle is handled and when setMeasure()
// looks up the button to check.
const QList<Measure> kMeasures = allMeasures();

// Makes a read-only cell that shows the number in the user's locale and keeps the plain number
// under Qt::UserRole, so code can read the value without parsing grouped text. The caller owns the
// item until a model takes it.
QStandardItem *numberItem(qint64 n)
{
    auto *item = new QStandardItem(QLocale().toString(n));
    item->setData(n, Qt::UserRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setEditable(false);
    return item;
}

} // namespace

// Makes the two models and listens to the session; the controls stay null until fill() makes them.
// Methods that can run before then must check m_filled, test the control's pointer or call fill()
// first.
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
    // A saved scan fills a tab that was waiting to be shown, and moves the tab to the scan's
    // category, because showScans() does both.
    connect(
        m_session, &ScanSession::scanSaved, this, [this](const ScanInfo &scan) { showScans(scan.category); });
    // An unfilled tab can skip the news: its first fill() reads the store with the imported scans
    // already in it.
    connect(m_session, &ScanSession::scansImported, this, [this] {
        if (m_filled)
            refresh();
    });
    if (when == Fill::Now)
        fill();
}

// Runs once, however often it is called: makes the controls, connects them, then does the first
// read. The handlers are connected after makeControls(), so values set while the controls are made
// do not reach them.
void HistoryTab::fill()
{
    if (m_filled)
        return;
    // Set before anything else runs, because refresh() and several setters call fill() themselves;
    // with the flag still false the refresh() at the end would come back here.
    m_filled = true;
    makeControls();

    // The index is -1 when the box has no current entry. The comparison with m_category skips a
    // second read when the box merely catches up with a category already set.
    connect(m_categoryBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < kCategories.size() && kCategories.at(index) != m_category) {
            m_category = kCategories.at(index);
            m_chosen.clear(); // another category's works
            refresh();
        }
    });
    connect(m_includePrivate, &QCheckBox::toggled, this, [this] { refresh(); });
    for (qsizetype i = 0; i < m_measureButtons.size(); ++i) {
        // Choosing another measure toggles two buttons, the old one off and the new one on; acting
        // on the one that goes on makes it a single change.
        connect(m_measureButtons.at(i), &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                setMeasure(kMeasures.at(i));
        });
    }
    // When refresh() empties the scan list there is no current row left, and the validity check
    // skips that. The row already compared is skipped too, so the same comparison is not read
    // twice.
    connect(m_scanView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &current) {
            if (current.isValid() && current.row() != m_comparedRow)
                compareWithRow(current.row());
        });
    // activated comes from the user's choice and not from setCurrentIndex(), so showPresets() can
    // move the box without starting a comparison.
    connect(m_compareBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < kPresets.size())
            setPreset(kPresets.at(index));
        else
            showPresets(); // the list's own entry: nothing to choose
    });
    connect(m_changesView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_choosing)
            return;
        keepChosenWorks();
        showSelectedWork();
    });
    // The summary names works by their row in the table, so it is worked out again when sorting
    // moves the rows.
    connect(m_changes, &QAbstractItemModel::layoutChanged, this, [this] {
        if (m_trendsShown)
            showTrendSummary();
    });
    // One connection serves both buttons: the gains button going off means the totals view.
    connect(m_gainsView, &QRadioButton::toggled, this,
        [this](bool gains) { setChartView(gains ? HistoryChart::View::Gains : HistoryChart::View::Totals); });
    connect(m_export, &QPushButton::clicked, this, &HistoryTab::exportChanges);
    connect(m_import, &QPushButton::clicked, this, &HistoryTab::importExports);
    connect(m_dailyScan, &QPushButton::clicked, this, &HistoryTab::dailyScanClicked);

    refresh();
}

// Takes the new store pointer even when the tab is not filled, since the old store may be gone
// after this returns and m_store must not keep pointing at it.
void HistoryTab::handleStoreChanged()
{
    m_store = m_session->store();
    m_offReason = m_session->offReason();
    m_chosen.clear(); // another shop's works
    // A tab not filled yet reads the store when it is.
    if (m_filled)
        refresh();
}

void HistoryTab::setSinceLastLooked(const QString &text)
{
    // Kept apart from the label, because the text may arrive before fill() has made the label.
    m_sinceText = text;
    if (m_since) {
        m_since->setText(text);
        m_since->setVisible(!text.isEmpty());
    }
}

void HistoryTab::showEvent(QShowEvent *event)
{
    fill(); // opened for the first time
    QWidget::showEvent(event);
}

// Before the first fill the category is set directly, so the first read is already the right one.
// Later the box is moved and its change handler does the work; asking for the category already
// shown changes no index and reads nothing.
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

// Clears everything drawn from the store, reads the category's scans, picks the earlier scan and
// compares, then leaves the trends to a later turn of the event loop. The early returns still
// update the presets, the chart and the trend line, so none of them keeps showing the previous
// state. The chosen works survive in m_chosen.
void HistoryTab::refresh()
{
    if (!m_filled) {
        fill(); // reads the store itself
        return;
    }
    const bool on = m_store && m_store->isOpen();
    m_scanInfos.clear();
    m_scans->removeRows(0, m_scans->rowCount());
    {
        // A selection change reported while the rows go would reach keepChosenWorks() and empty
        // m_chosen, and the works could not be selected again in the new rows.
        const QSignalBlocker blocker(m_changesView->selectionModel());
        m_changes->setRows({});
    }
    m_changes->setTrends({});
    m_trendsShown = false;
    // Makes trend reads that are still waiting out of date. A read scheduled at step 4 finds step
    // 5 after another refresh and does nothing, so one read follows a burst of refreshes.
    ++m_trendStep;
    // The sums depend on the category and on whether private works count; a change of either comes
    // through here, so they are read afresh when next needed.
    m_sums.reset();
    m_comparedRow = -1;
    m_import->setEnabled(on);
    m_export->setEnabled(false);
    if (!on) {
        // A store that exists but is not open gives its own error; with no store the session's
        // reason comes next, and the --no-history text is left for when there is none.
        m_notice->setText(m_store ? m_store->errorString()
                : !m_offReason.isEmpty()
                ? m_offReason
                : u"The history is off for this run (--no-history): scans are not saved and "
                  "nothing is compared. Start the tool without --no-history to keep them."_s);
        showPresets();
        showChart();
        showTrendSummary();
        return;
    }
    const Read<QList<ScanInfo>> read = m_store->scans(m_category);
    if (!read.ok) {
        m_notice->setText(read.errorString);
        showPresets();
        showChart();
        showTrendSummary();
        return;
    }
    const QList<ScanInfo> &oldestFirst = read.value;
    // Reversed so that an index into m_scanInfos is also the row in the scan list, with the latest
    // scan at 0. The comparison and the preset rows rely on this.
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
    if (m_scanInfos.size() < 2) {
        showPresets();
        showChart();
        showTrendSummary();
        return;
    }
    // The choice remembered; the first time, since yesterday when a scan is that old.
    const std::optional<Preset> remembered
        = presetFromWord(Settings::instance().value(Settings::Key::HistoryCompareWith).toString());
    std::optional<int> row;
    if (remembered) {
        // When no scan is old enough for the remembered preset, the previous scan stands in for
        // now. The setting is not overwritten, so the remembered preset applies again once a scan
        // is old enough.
        row = presetRow(m_scanInfos, *remembered);
        m_preset = row ? remembered : std::optional<Preset>(Preset::PreviousScan);
    } else {
        row = presetRow(m_scanInfos, Preset::DayAgo);
        m_preset = row ? Preset::DayAgo : Preset::PreviousScan;
    }
    if (!row)
        row = presetRow(m_scanInfos, Preset::PreviousScan);
    // The row has a value here because at least two scans are listed, so there is a previous scan
    // to fall back on.
    compareWithRow(*row);
    // The trends after the comparison shows: the table is there at once, its trend column a moment later.
    QTimer::singleShot(0, this, [this, step = m_trendStep] {
        if (step == m_trendStep)
            readTrends();
    });
}

void HistoryTab::setPreset(Preset preset)
{
    fill();
    // Looked up before anything is stored, so a preset that names no scan changes neither the
    // setting nor the comparison. showPresets() then puts the box back to the scan being compared.
    const std::optional<int> row = presetRow(m_scanInfos, preset);
    if (!row) {
        showPresets();
        return;
    }
    Settings::instance().setValue(Settings::Key::HistoryCompareWith, presetWord(preset));
    m_preset = preset;
    compareWithRow(*row);
}

void HistoryTab::showPresets()
{
    // Each preset is on while a scan is that old; the box shows what the compared scan is.
    auto *items = qobject_cast<QStandardItemModel *>(m_compareBox->model());
    std::optional<int> shown;
    for (qsizetype i = 0; i < kPresets.size(); ++i) {
        const std::optional<int> row = presetRow(m_scanInfos, kPresets.at(i));
        if (QStandardItem *item = items ? items->item(int(i)) : nullptr)
            item->setEnabled(row.has_value());
        // Several presets can name the same row: with two scans a day apart, the previous scan and
        // the one from a day ago are both row 1. m_preset decides which is shown, and without it
        // the box falls to its extra entry.
        if (!shown && m_comparedRow >= 1 && row == m_comparedRow && m_preset == kPresets.at(i))
            shown = int(i);
    }
    // The extra entry can be displayed but not picked, as it names no scan to compare with.
    if (QStandardItem *picked = items ? items->item(int(kPresets.size())) : nullptr)
        picked->setEnabled(false);
    const QSignalBlocker blocker(m_compareBox);
    m_compareBox->setCurrentIndex(shown.value_or(int(kPresets.size())));
    m_compareBox->setEnabled(m_scanInfos.size() >= 2);
}

// The scan list, the presets and refresh() all come through here, so the compared row, the list's
// current row and the box stay in step. A row outside the list, or a missing store, changes
// nothing.
void HistoryTab::compareWithRow(int row)
{
    fill();
    if (!m_store || row < 0 || row >= m_scanInfos.size())
        return;
    // A scan picked in the list keeps the preset only when it is the one the preset names.
    if (m_preset && presetRow(m_scanInfos, *m_preset) != row)
        m_preset.reset();
    m_comparedRow = row;
    {
        // Moving the current row would otherwise report a change back to this tab, although the
        // comparison is already under way.
        const QSignalBlocker blocker(m_scanView->selectionModel());
        m_scanView->selectionModel()->setCurrentIndex(
            m_scans->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    showPresets();
    if (row == 0) {
        {
            const QSignalBlocker blocker(m_changesView->selectionModel());
            m_changes->setRows({});
        }
        m_export->setEnabled(false);
        m_notice->setText(
            u"This is the latest scan. Pick an earlier scan in the list to compare the latest with."_s);
        // m_chosen still holds its addresses, but no row matches them while the table is empty, so
        // no work is charted. The next comparison selects them again.
        showSelectedWork();
        showTrendSummary();
        return;
    }
    showComparison();
}

// Expects m_store to be set and m_comparedRow to be a listed row other than 0; compareWithRow()
// checks both before calling.
void HistoryTab::showComparison()
{
    const ScanInfo &earlier = m_scanInfos.at(m_comparedRow);
    const ScanInfo &latest = m_scanInfos.constFirst();
    const Comparison c = m_store->compare(earlier.id, latest.id, m_includePrivate->isChecked());
    if (!c.ok) {
        {
            const QSignalBlocker blocker(m_changesView->selectionModel());
            m_changes->setRows({});
        }
        m_export->setEnabled(false);
        m_notice->setText(c.errorString);
        showSelectedWork();
        showTrendSummary();
        return;
    }
    {
        // The works chosen for the chart stay chosen in the new rows.
        const QSignalBlocker blocker(m_changesView->selectionModel());
        m_changes->setRows(c.rows);
    }
    const QHeaderView *header = m_changesView->header();
    // New rows must be put in the order the header shows before chooseRows() runs, because the
    // selection is made by row number.
    m_changes->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    chooseRows();
    m_export->setEnabled(true);
    const QLocale locale;
    m_notice->setText(
        u"Changes from %1 to the latest scan of %2 (%3): %4 works."_s
            .arg(locale.toString(earlier.takenAt, QLocale::ShortFormat), categoryCaption(m_category),
                locale.toString(latest.takenAt, QLocale::ShortFormat))
            .arg(c.rows.size())
        + (c.earlierPublicOnly ? u" "_s + c.scopeNote() : QString()));
    showSelectedWork();
    showTrendSummary();
}

// Replaces the chosen works with the selected ones. The selection lists rows in the order they
// were picked, so they are sorted to follow the table.
void HistoryTab::keepChosenWorks()
{
    m_chosen.clear();
    QList<int> rows;
    const QModelIndexList selected = m_changesView->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    for (int row : std::as_const(rows)) {
        if (const ChangeRow *work = m_changes->changeRow(row))
            m_chosen.append(work->address);
    }
}

// Selects the chosen works again after the rows were replaced and drops those no longer listed.
// With A and B chosen and new rows B, C, A, rows 0 and 2 are selected and m_chosen becomes B, A.
void HistoryTab::chooseRows()
{
    QItemSelection selection;
    QStringList still;
    const QList<ChangeRow> &rows = m_changes->changeRows();
    for (int row = 0; row < rows.size(); ++row) {
        if (m_chosen.contains(rows.at(row).address)) {
            // The range spans all columns because selectedRows(), which keepChosenWorks() reads,
            // returns just the rows that are selected across their full width.
            selection.select(m_changesView->model()->index(row, 0),
                m_changesView->model()->index(row, m_changesView->model()->columnCount() - 1));
            still.append(rows.at(row).address);
        }
    }
    // The flag holds back this tab's handler alone; the view still hears selectionChanged and
    // repaints from it.
    m_choosing = true;
    m_changesView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_choosing = false;
    // In the order the table lists them.
    m_chosen = still;
}

// Fills the trend column for the comparison on screen. If the read fails, the error goes to the
// notice, m_trendsShown stays false and trendsRead is not emitted.
void HistoryTab::readTrends()
{
    if (!m_store || m_scanInfos.size() < 2)
        return;
    const Read<Trends> read = m_store->trends(m_category, m_includePrivate->isChecked(), kTrendScans);
    if (!read.ok) {
        m_notice->setText(read.errorString);
        return;
    }
    m_changes->setTrends(read.value);
    m_trendsShown = true;
    const QHeaderView *header = m_changesView->header();
    // The rows were sorted before the trends were there, so a table sorted by that column has to
    // be sorted again now that it has values.
    if (header->sortIndicatorSection() == ChangesModel::Trend)
        m_changes->sort(ChangesModel::Trend, header->sortIndicatorOrder());
    showTrendSummary();
    emit trendsRead();
}

QString HistoryTab::workLabel(const ChangeRow &row) const
{
    // The number from the address tells apart works of one title.
    const QList<ChangeRow> &rows = m_changes->changeRows();
    const bool shared = std::count_if(rows.cbegin(), rows.cend(), [&row](const ChangeRow &r) {
        return r.title == row.title && r.address != row.address;
    }) > 0;
    return HistoryChart::workLabel(row.title, row.address, shared);
}

QString HistoryTab::trendSummary() const
{
    // isHidden() tells whether the line itself was hidden, so the text is returned even while the
    // whole tab is off screen.
    return m_trendLine && !m_trendLine->isHidden() ? m_trendLine->text() : QString();
}

void HistoryTab::showTrendSummary()
{
    const Trends &trends = m_changes->trends();
    QString text;
    // Faster or slower compares one gain with another, and each gain takes two scans, so three
    // scans are the least that can tell.
    if (m_trendsShown && trends.scans.size() >= 3 && m_changes->rowCount() > 0) {
        QList<const TrendLine *> lines;
        // One entry is added for each row, in table order, so that the tally's fastest and slowest
        // positions can be used as row numbers below. A negative position means there is no such
        // work.
        for (int row = 0; row < m_changes->rowCount(); ++row)
            lines.append(m_changes->trendLine(row));
        const TrendTally tally = tallyTrends(lines);
        const QString since = QLocale().toString(trends.scans.constFirst().toLocalTime().date(), u"d MMM"_s);
        const QString word = measureWord(m_measure);
        text = tally.rising == 1
            ? u"Since %1: 1 work gains %2 faster"_s.arg(since, word)
            : u"Since %1: %2 works gain %3 faster"_s.arg(since).arg(tally.rising).arg(word);
        text += u", %1 slower"_s.arg(tally.falling);
        if (tally.fastest >= 0)
            text += u"; fastest: "_s + workLabel(*m_changes->changeRow(int(tally.fastest)));
        if (tally.slowest >= 0)
            text += u"; slowing most: "_s + workLabel(*m_changes->changeRow(int(tally.slowest)));
        text += u'.';
    }
    // An empty text also hides the line, so a summary that no longer applies takes up no space.
    m_trendLine->setText(text);
    m_trendLine->setVisible(!text.isEmpty());
}

void HistoryTab::showChart()
{
    showSelectedWork();
}

QString HistoryTab::chartMessage() const
{
    return m_chartArea && m_chartArea->currentWidget() == m_chartMessage ? m_chartMessage->text() : QString();
}

// Redraws the category chart and the chart of the chosen works from the present scans, measure and
// view. Each chosen work's series is read from the store again on every call.
void HistoryTab::showSelectedWork()
{
    const bool on = m_store && m_store->isOpen();
    const QString name = categoryCaption(m_category);
    // Nothing changes before a second scan: no axes to show for it.
    if (m_scanInfos.size() < 2) {
        // Hands over empty data so the charts do not keep the lines of the category or store shown
        // before.
        m_chartBuilder->show({}, name, {}, {});
        m_chartMessage->setText(!on ? u"No chart while the history is off."_s
                : m_scanInfos.isEmpty()
                ? u"No scan of %1 yet: scan %1 on the RedBubble tab, or bring in earlier CSV exports with "
                  "\"Import Exports...\"; the chart shows what changes from the second scan on."_s.arg(name)
                : u"One scan of %1 so far: the chart shows what changes from the second scan on."_s.arg(
                    name));
        m_chartArea->setCurrentWidget(m_chartMessage);
        m_chartView->setAccessibleName(m_chartMessage->text());
        return;
    }
    // These numbers are page positions in the stack, 0 for the charts and 2 for the table of
    // figures, so they depend on the order in which the pages are added.
    m_chartArea->setCurrentIndex(m_figuresShown ? 2 : 0);
    // The list runs newest first, while the chart takes its scans in order of time.
    QList<ScanInfo> oldestFirst(m_scanInfos.crbegin(), m_scanInfos.crend());
    const bool withPrivate = m_includePrivate->isChecked();

    // The favourites and comments are summed from the scans' works, read once a category.
    if (m_store && !m_sums && m_measure != Measure::Views && m_measure != Measure::Sales) {
        const Read<QList<ScanSums>> sums = m_store->scanSums(m_category, withPrivate);
        if (!sums.ok)
            m_notice->setText(sums.errorString);
        // Set after a failed read as well, so the read is not repeated at each redraw; refresh()
        // clears it for another try.
        m_sums = sums.value;
    }
    const HistoryChart::CategorySeries category = HistoryChart::categorySeries(
        oldestFirst, withPrivate, m_measure, m_sums ? *m_sums : QList<ScanSums>());

    QList<HistoryChart::Work> works;
    for (const QString &address : std::as_const(m_chosen)) {
        const ChangeRow *work = nullptr;
        for (const ChangeRow &r : m_changes->changeRows()) {
            if (r.address == address) {
                work = &r;
                break;
            }
        }
        // A chosen work may have no row, as when the latest scan itself is picked and the table is
        // empty; it is left out of the chart but stays chosen.
        if (!work || !m_store)
            continue;
        const Read<QList<WorkPoint>> series = m_store->workSeries(m_category, work->address, withPrivate);
        if (!series.ok)
            m_notice->setText(series.errorString);
        works.append({work->address, workLabel(*work), series.value});
    }
    m_chartBuilder->show(oldestFirst, name, category, works);
    const bool gains = m_chartBuilder->view() == HistoryChart::View::Gains;
    const QString word = measureWord(m_measure);
    m_chartView->setAccessibleName(gains ? u"Chart of the %1 gained per day between scans"_s.arg(word)
                                         : u"Chart of the total %1 per scan"_s.arg(word));
    // The singular wording is for exactly one work; none and several share the plural.
    m_worksChartView->setAccessibleName(works.size() == 1
            ? (gains ? u"Chart of the %1 the selected work gained per day"_s.arg(word)
                     : u"Chart of the selected work's %1 per scan"_s.arg(word))
            : (gains ? u"Chart of the %1 the selected works gained per day"_s.arg(word)
                     : u"Chart of the selected works' %1 per scan"_s.arg(word)));
}

void HistoryTab::setChartView(HistoryChart::View view)
{
    fill();
    {
        // Checking the gains button would otherwise fire its toggled signal and call this method
        // again from within.
        const QSignalBlocker blocker(m_gainsView);
        m_gainsView->setChecked(view == HistoryChart::View::Gains);
        m_totalsView->setChecked(view == HistoryChart::View::Totals);
    }
    m_chartBuilder->setView(view);
    showSelectedWork();
}

// May pass through twice. Asked for a measure whose button is off, it checks the button and
// returns; the button's toggle calls it again, and this time the button is on and the change is
// made.
void HistoryTab::setMeasure(Measure measure)
{
    fill();
    const qsizetype at = kMeasures.indexOf(measure);
    if (at >= 0 && !m_measureButtons.at(at)->isChecked()) {
        m_measureButtons.at(at)->setChecked(true); // comes back here through its toggle
        return;
    }
    // Stops a repeated request here, before the charts and the table are worked out again for the
    // same measure.
    if (measure == m_measure)
        return;
    m_measure = measure;
    m_chartBuilder->setMeasure(measure);
    m_changes->setMeasure(measure);
    const QHeaderView *header = m_changesView->header();
    // The trend column follows the measure, so a table sorted by it is out of order once the
    // measure changes.
    if (header->sortIndicatorSection() == ChangesModel::Trend)
        m_changes->sort(ChangesModel::Trend, header->sortIndicatorOrder());
    showTrendSummary();
    showSelectedWork();
}

bool HistoryTab::isCountColumn(int column)
{
    return ChangesModel::isCountColumn(column);
}

void HistoryTab::sizeScanColumns()
{
    // The whole date and the totals without a side scroll: the list is as wide as its columns.
    QHeaderView *header = m_scanView->header();
    for (int c = 0; c < m_scans->columnCount(); ++c)
        m_scanView->resizeColumnToContents(c);
    // Leaves room for the vertical scroll bar even while it is not shown. Columns of 400 pixels in
    // all, a frame of 1 and a bar of 16 give 400 + 2 + 16 = 418.
    const int width = header->length() + 2 * m_scanView->frameWidth()
        + m_scanView->verticalScrollBar()->sizeHint().width();
    m_scanView->setMinimumWidth(width);
}

void HistoryTab::exportChanges()
{
    fill();
    // A comparison that found no works can still be exported; the export stops when there are no
    // rows and no earlier scan is compared either.
    if (m_changes->rowCount() == 0 && m_comparedRow < 1)
        return;
    // The tab may be gone by the time the dialog is answered, so the callback holds a guarded
    // pointer and checks it. An empty path writes nothing.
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
    // Writes the rows as the table holds them when the path arrives, in their present order.
    if (writer.write(m_changes->changeRows(), path)) {
        showMessage(u"Exported changes to "_s + path, QMessageBox::Information);
        emit statusMessage(u"Exported changes to "_s + path);
    } else if (writer.refusedKeptFile()) {
        // keptFile() is read just in this branch, where the writer has said that it refused
        // because of such a file.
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
    // Held by a QPointer, so lastMessage() turns null when the box is deleted.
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
        // The comparison adds 1 for an imported file and 0 for any other outcome.
        imported += r.outcome == ImportResult::Outcome::Imported;
    }
    const QString summary = u"%1 of %2 files imported into the history of %3."_s.arg(imported)
                                .arg(results.size())
                                .arg(categoryCaption(m_category));
    // Set after the import has returned, so it replaces a notice that a refresh during the import
    // wrote. The notice lists each result on its own line; the status bar gets the summary alone,
    // such as 2 of 3 files.
    m_notice->setText(summary + u'\n' + lines.join(u'\n'));
    emit statusMessage(summary);
}

// SPDX-License-Identifier: MIT
#include "earningstab.h"

#include "app/accessibility.h"
#include "app/earningschart.h"
#include "app/earningsworksmodel.h"
#include "app/splitterstate.h"
#include "session/scansession.h"
#include "settings/settings.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace earnings;

namespace {

// Builds and runs the earnings page: filters on top, works below them, then the chosen row's
// lines, a monthly chart and three summary lists. The widgets are made once, by fill(), which may
// wait until the page is first shown. From there refresh() reads the store into memory, and
// showPeriod() recomputes the sums from that copy whenever the period or currency changes, without
// reading again. Resetting the works leads to showSelectedRow(), which lists the lines behind a
// row. Code that sets the filters itself blocks their signals, so that half-set values are not
// summed.
struct PeriodEntry
{
    PeriodChoice choice;
    QString caption;
};

// A choice's place here is also its index in the period box, which is filled from this list;
// period(), showPeriodDates() and setPeriod() go from one to the other by index. The first entry
// is what the box starts on.
const QList<PeriodEntry> kPeriods = {{PeriodChoice::All, u"All"_s},
    {PeriodChoice::Last30Days, u"Last 30 days"_s}, {PeriodChoice::ThisYear, u"This year"_s},
    {PeriodChoice::LastYear, u"Last year"_s}, {PeriodChoice::Dates, u"From/to dates"_s}};

QStandardItem *textItem(const QString &text)
{
    auto *item = new QStandardItem(text);
    // Sorting reads this role and not the shown text. Callers may put another value over it, as
    // the order number and the order date in showSelectedRow() do.
    item->setData(text, EarningsWorksModel::SortRole);
    item->setToolTip(text);
    item->setEditable(false);
    return item;
}

QStandardItem *numberItem(qint64 n)
{
    auto *item = new QStandardItem(QLocale().toString(n));
    // The number itself is the sort key: as texts, "1,234" would come before "9".
    item->setData(n, EarningsWorksModel::SortRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setEditable(false);
    return item;
}

QStandardItem *centsItem(Cents cents)
{
    auto *item = new QStandardItem(localizedCents(cents, QLocale()));
    item->setToolTip(item->text());
    // The key is the whole number of cents, so the locale's separators in the text play no part in
    // the order.
    item->setData(cents, EarningsWorksModel::SortRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setEditable(false);
    return item;
}

QStandardItemModel *tableModel(const QStringList &headers, QObject *parent)
{
    auto *model = new QStandardItemModel(0, int(headers.size()), parent);
    model->setHorizontalHeaderLabels(headers);
    // Without this the model would sort by the shown text and pass over the keys that textItem(),
    // numberItem() and centsItem() set.
    model->setSortRole(EarningsWorksModel::SortRole);
    return model;
}

QTreeView *tableView(const QString &name, QAbstractItemModel *model, QWidget *parent)
{
    auto *view = new QTreeView(parent);
    view->setAccessibleName(name);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSortingEnabled(true);
    // Every header whole: a column is as wide as its caption at least.
    view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->header()->setStretchLastSection(false);
    accessibility::keepCellInterfaces(view);
    return view;
}

// A header whose captions may take two lines: broken at the space nearest their middle, a column of
// figures needs no more room than its figures, and the caption is still whole.
class TwoLineHeader : public QHeaderView
{
public:
    using QHeaderView::QHeaderView;

protected:
    // Tries a break at each space and keeps the one whose longer half is shortest, then swaps the
    // caption's full width for that half in the one-line size. If the one-line size is 90 wide,
    // the caption 70 and its best halves 40 and 26, the result is 90 - 70 + 40 + 2 = 62. A caption
    // without a space keeps its full width. The height grows by a line either way; the wrapping
    // itself comes from the TextWordWrap alignment that fill() sets on the header.
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        const QSize oneLine = QHeaderView::sectionSizeFromContents(logicalIndex);
        const QString caption
            = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
        const QFontMetrics metrics(font());
        const int whole = metrics.horizontalAdvance(caption);
        int widest = whole;
        for (qsizetype i = caption.indexOf(u' '); i >= 0; i = caption.indexOf(u' ', i + 1))
            widest = std::min(widest,
                std::max(metrics.horizontalAdvance(caption.first(i)),
                    metrics.horizontalAdvance(caption.sliced(i + 1))));
        return {oneLine.width() - whole + widest + 2, oneLine.height() + metrics.lineSpacing()};
    }
};

QString shortDate(const QDate &day)
{
    return QLocale().toString(day, QLocale::ShortFormat);
}

// A caption above a list, and the list: one column of the tab.
QWidget *captioned(const QString &caption, QWidget *view, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *label = new QLabel(caption, box);
    label->setBuddy(view);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(label);
    column->addWidget(view, 1);
    return box;
}

// Sorts the model again as its view's header says: rows added to a QStandardItemModel stay where they
// were put.
void resort(QTreeView *view)
{
    const QHeaderView *h = view->header();
    view->model()->sort(h->sortIndicatorSection(), h->sortIndicatorOrder());
}

// Replaces the model's rows with one per group, in the order given; the caller sorts afterwards
// with resort(). A group with an empty name is shown under the caption in `none`.
void fillGroups(QStandardItemModel *model, const QList<GroupTotal> &groups, const QString &none)
{
    model->removeRows(0, model->rowCount());
    for (const GroupTotal &g : groups)
        model->appendRow(
            {textItem(g.name.isEmpty() ? none : g.name), numberItem(g.units), centsItem(g.earnings)});
}

} // namespace

// The signals are connected even when filling is put off, so the slots can run before there are
// widgets and have to check m_filled first. The store may be null; the session's reason is then
// kept for offText().
EarningsTab::EarningsTab(ScanSession *session, Fill when, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_store(session->store())
    , m_offReason(session->offReason())
{
    accessibility::setRole(this, QAccessible::Pane);
    setAccessibleName(u"Earnings"_s);
    connect(m_session, &ScanSession::storeChanged, this, &EarningsTab::handleStoreChanged);
    // A scan saved or an export imported changes the works the lines are linked to.
    connect(m_session, &ScanSession::scanSaved, this, &EarningsTab::handleHistoryChanged);
    connect(m_session, &ScanSession::scansImported, this, &EarningsTab::handleHistoryChanged);
    connect(m_session, &ScanSession::salesImported, this, &EarningsTab::handleHistoryChanged);
    if (when == Fill::Now)
        fill();
}

// Makes the widgets on the first call and returns at once on later ones, so methods that need the
// widgets can simply call it first. The filters are connected near the end, after their starting
// values are set, so that building the page does not run showPeriod(); the closing refresh() does
// the one read.
void EarningsTab::fill()
{
    if (m_filled)
        return;
    // Set before anything else because refresh(), called at the end, would otherwise call fill()
    // again.
    m_filled = true;

    m_periodBox = new QComboBox(this);
    for (const PeriodEntry &p : kPeriods)
        m_periodBox->addItem(p.caption);
    auto *periodLabel = new QLabel(u"Period:"_s, this);
    periodLabel->setBuddy(m_periodBox);
    const QDate today = m_today();
    // The person's own short date, as every date on the tab.
    const QString dateForm = QLocale().dateFormat(QLocale::ShortFormat);
    m_from = new QDateEdit(QDate(today.year(), 1, 1), this);
    m_from->setCalendarPopup(true);
    m_from->setDisplayFormat(dateForm);
    m_from->setAccessibleName(u"From"_s);
    m_to = new QDateEdit(today, this);
    m_to->setCalendarPopup(true);
    m_to->setDisplayFormat(dateForm);
    m_to->setAccessibleName(u"To"_s);
    auto *fromLabel = new QLabel(u"From:"_s, this);
    fromLabel->setBuddy(m_from);
    auto *toLabel = new QLabel(u"To:"_s, this);
    toLabel->setBuddy(m_to);
    // The period box starts on "All", and its change handler is not connected yet, so the date
    // fields are switched off by hand.
    m_from->setEnabled(false);
    m_to->setEnabled(false);
    m_currencyBox = new QComboBox(this);
    m_currencyLabel = new QLabel(u"Currency:"_s, this);
    m_currencyLabel->setBuddy(m_currencyBox);
    m_currencyBox->setToolTip(
        u"The reports hold sales in more than one currency: sums are of one at a time"_s);
    m_currencyLabel->hide();
    m_currencyBox->hide();
    m_import = new QPushButton(u"Import Sales Reports..."_s, this);
    m_import->setObjectName(u"cmdImportSales"_s);
    m_import->setToolTip(
        u"Take the sales reports you downloaded from the site's sales page into the history"_s);
    m_openSales = new QPushButton(u"Open the &sales page"_s, this);
    m_openSales->setObjectName(u"cmdOpenSalesPage"_s);
    m_openSales->setToolTip(
        u"Show your account's home page on the \"Edits\" tab, which links the sales page, "
        "where the reports are downloaded (Alt+S)"_s);

    auto *top = new QHBoxLayout;
    top->addWidget(periodLabel);
    top->addWidget(m_periodBox);
    top->addWidget(fromLabel);
    top->addWidget(m_from);
    top->addWidget(toLabel);
    top->addWidget(m_to);
    top->addSpacing(fontMetrics().horizontalAdvance(u'x') * 2);
    top->addWidget(m_currencyLabel);
    top->addWidget(m_currencyBox);
    top->addStretch(1);
    top->addWidget(m_openSales);
    top->addWidget(m_import);

    m_notice = new QLabel(this);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_importList = new QListWidget(this);
    m_importList->setAccessibleName(u"What the last import did"_s);
    m_importList->hide();

    m_works = new EarningsWorksModel(this);
    m_worksView = tableView(u"Earnings per work"_s, m_works, this);
    m_worksView->setObjectName(u"lvEarnings"_s);
    // The new header takes the place of the one tableView() set up and brings none of its
    // settings, so clicking, the sort arrow and the resize modes are given again here.
    auto *twoLines = new TwoLineHeader(Qt::Horizontal, m_worksView);
    twoLines->setDefaultAlignment(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap));
    twoLines->setSectionsClickable(true);
    twoLines->setSortIndicatorShown(true);
    m_worksView->setHeader(twoLines);
    m_worksView->setSortingEnabled(true);
    m_worksView->sortByColumn(EarningsWorksModel::Earnings, Qt::DescendingOrder);
    // The table has the tab's width: the figures as wide as their headers and texts, the title first and
    // given what is left, the address a fixed room (its tooltip has it whole).
    QHeaderView *worksHeader = m_worksView->header();
    // The mode for the whole header comes first because it applies to all its sections and would
    // undo the exceptions made for the title and the item below.
    worksHeader->setSectionResizeMode(QHeaderView::ResizeToContents);
    worksHeader->setStretchLastSection(false);
    worksHeader->setSectionResizeMode(EarningsWorksModel::Title, QHeaderView::Stretch);
    worksHeader->setSectionResizeMode(EarningsWorksModel::Item, QHeaderView::Interactive);
    worksHeader->resizeSection(
        EarningsWorksModel::Item, m_worksView->fontMetrics().horizontalAdvance(u'x') * 12);
    worksHeader->setMinimumSectionSize(m_worksView->fontMetrics().horizontalAdvance(u'x') * 6);
    m_worksView->setTextElideMode(Qt::ElideMiddle);
    accessibility::addHeaderSortActions(m_worksView, [this](int column) {
        const QHeaderView *h = m_worksView->header();
        const bool again = h->sortIndicatorSection() == column;
        // A column not sorted by yet starts in the order the model names for it; the column
        // already sorted by is turned round. From earnings descending, the same action gives
        // earnings ascending.
        const auto first
            = Qt::SortOrder(m_works->headerData(column, Qt::Horizontal, Qt::InitialSortOrderRole).toInt());
        const Qt::SortOrder order = again
            ? (h->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder)
            : first;
        m_worksView->sortByColumn(column, order);
    });

    m_lines = tableModel({u"Order date"_s, u"Order #"_s, u"Product"_s, u"Quantity"_s, u"Earnings"_s,
                             u"Retail"_s, u"Status"_s, u"Destination"_s},
        this);
    m_linesView = tableView(u"Sales lines of the selected row"_s, m_lines, this);
    m_products = tableModel({u"Product"_s, u"Units"_s, u"Earnings"_s}, this);
    m_productsView = tableView(u"Earnings per product"_s, m_products, this);
    m_countries = tableModel({u"Destination country"_s, u"Units"_s, u"Earnings"_s}, this);
    m_countriesView = tableView(u"Earnings per destination country"_s, m_countries, this);
    m_neverSold = tableModel({u"Title"_s, u"Views (latest scan)"_s, u"Item"_s}, this);
    m_neverSoldView = tableView(u"Works that never sold in the period"_s, m_neverSold, this);
    // The largest first: the best sellers, the busiest countries, the most viewed unsold works, the
    // latest lines.
    m_productsView->sortByColumn(2, Qt::DescendingOrder);
    m_countriesView->sortByColumn(2, Qt::DescendingOrder);
    m_neverSoldView->sortByColumn(1, Qt::DescendingOrder);
    m_linesView->sortByColumn(0, Qt::DescendingOrder);
    m_sharedNote = new QLabel(this);
    m_sharedNote->setObjectName(u"lblSharedTitles"_s);
    m_sharedNote->setTextFormat(Qt::PlainText);
    m_sharedNote->setWordWrap(true);
    m_sharedNote->hide();

    m_chartView = new QChartView(new QChart, this);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumHeight(160);
    m_chartView->setAccessibleName(u"Chart of the earnings per month"_s);
    m_chartView->setFocusPolicy(Qt::NoFocus);
    m_chartView->viewport()->setFocusPolicy(Qt::NoFocus);
    // Made after the view has its chart, because the constructor already works on both the chart
    // and the view's viewport.
    m_chartBuilder = new EarningsChart(m_chartView, this);
    // The chart's figures as a table: what a keyboard and a screen reader can read.
    m_monthsView = tableView(u"Earnings per month"_s, m_chartBuilder->monthsModel(), this);
    // The months keep the order of the bars. This model has no sort keys, so a click on the header
    // would sort by text and put "Apr 24" before "Jan 24".
    m_monthsView->setSortingEnabled(false);
    m_chartStack = new QStackedWidget(this);
    m_chartStack->addWidget(m_chartView);
    m_chartStack->addWidget(m_monthsView);
    m_chartOrTable = new QPushButton(this);
    m_chartOrTable->setObjectName(u"cmdChartOrTable"_s);
    auto *chartBox = new QWidget(this);
    auto *chartColumn = new QVBoxLayout(chartBox);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartColumn->addWidget(m_chartStack, 1);
    chartColumn->addWidget(m_chartOrTable, 0, Qt::AlignLeft);
    // Starts with the chart in front and gives the button its first caption and tooltip.
    showChartOrTable(false);

    auto *neverSoldBox = captioned(u"Never sold in the period"_s, m_neverSoldView, this);
    // The cast relies on captioned() giving its box a QVBoxLayout; the note goes below the list
    // there.
    static_cast<QVBoxLayout *>(neverSoldBox->layout())->addWidget(m_sharedNote);

    // The works across the tab's width; below them the selected row's lines, the months, and the
    // products, countries and unsold works.
    auto *sums = new QSplitter(Qt::Vertical, this);
    sums->addWidget(captioned(u"Per product"_s, m_productsView, sums));
    sums->addWidget(captioned(u"Per destination country"_s, m_countriesView, sums));
    sums->addWidget(neverSoldBox);
    sums->setChildrenCollapsible(false);
    auto *below = new QSplitter(Qt::Horizontal, this);
    below->addWidget(captioned(u"Lines of the selected row"_s, m_linesView, below));
    below->addWidget(chartBox);
    below->addWidget(sums);
    below->setChildrenCollapsible(false);
    below->setStretchFactor(0, 3);
    below->setStretchFactor(1, 2);
    below->setStretchFactor(2, 2);
    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setObjectName(u"earningsSplit"_s);
    m_split->addWidget(captioned(u"Works"_s, m_worksView, m_split));
    m_split->addWidget(below);
    m_split->setStretchFactor(0, 3);
    m_split->setStretchFactor(1, 2);
    m_split->setChildrenCollapsible(false);
    keepSplitterState(m_split, Settings::Key::EarningsSplit);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_notice);
    layout->addWidget(m_importList);
    layout->addWidget(m_split, 1);

    // As the eye reads the tab: the row of controls, the works and their lines, the months, then the
    // sums.
    const QList<QWidget *> order
        = {m_periodBox, m_from, m_to, m_currencyBox, m_openSales, m_import, m_importList, m_worksView,
            m_linesView, m_monthsView, m_chartOrTable, m_productsView, m_countriesView, m_neverSoldView};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    // The dates are brought up to date before the sums, because showPeriod() takes the period from
    // the date fields when "From/to dates" is chosen. showPeriodDates() blocks the fields'
    // signals, so a change of period sums once.
    connect(m_periodBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        const bool dates
            = index >= 0 && index < kPeriods.size() && kPeriods.at(index).choice == PeriodChoice::Dates;
        m_from->setEnabled(dates);
        m_to->setEnabled(dates);
        showPeriodDates();
        showPeriod();
    });
    // Runs for changes to the fields made with their signals on. Once the flag is set,
    // showPeriodDates() no longer overwrites the dates while "From/to dates" is chosen.
    const auto dateEdited = [this] {
        m_datesEdited = true;
        showPeriod();
    };
    connect(m_from, &QDateEdit::dateChanged, this, dateEdited);
    connect(m_to, &QDateEdit::dateChanged, this, dateEdited);
    connect(m_currencyBox, &QComboBox::currentIndexChanged, this, [this] { showPeriod(); });
    // The row chosen by the keyboard, the mouse, or a screen reader's selection.
    connect(m_worksView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this] { showSelectedRow(); });
    // One move can raise both signals. The second run gives the same list, since showSelectedRow()
    // empties it and starts again.
    connect(m_worksView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { showSelectedRow(); });
    // A model reset clears the selection without a selection signal; without this connection the
    // lines of a row that is gone would stay listed.
    connect(m_works, &QAbstractItemModel::modelReset, this, [this] { showSelectedRow(); });
    connect(m_import, &QPushButton::clicked, this, &EarningsTab::importSalesReports);
    connect(m_openSales, &QPushButton::clicked, this, &EarningsTab::salesPageWanted);
    connect(m_chartOrTable, &QPushButton::clicked, this,
        [this] { showChartOrTable(m_chartStack->currentWidget() == m_chartView); });

    refresh();
}

void EarningsTab::showEvent(QShowEvent *event)
{
    fill(); // opened for the first time
    // A store that changed while the page was hidden has only been cleared from it; the new one is
    // read now. After a first fill the flag is already off, so the store is not read twice.
    if (m_stale)
        refresh();
    QWidget::showEvent(event);
}

// A page not filled yet has nothing to update: fill() will read the store as it is by then.
void EarningsTab::handleHistoryChanged()
{
    if (m_filled)
        refresh();
}

// Takes over the session's new store, or the reason there is none, and drops the messages of the
// last import. A visible page reads the new store at once. A hidden one is emptied, so that it
// holds nothing of the old store, and marked stale for showEvent().
void EarningsTab::handleStoreChanged()
{
    m_store = m_session->store();
    m_offReason = m_session->offReason();
    m_importMessages.clear();
    if (!m_filled)
        return;
    m_importList->clear();
    m_importList->hide();
    if (isVisible()) {
        refresh();
        return;
    }
    clearShown();
    m_stale = true;
}

QString EarningsTab::noticeText() const
{
    return m_notice ? m_notice->text() : QString();
}

// The currency the sums are in. The box keeps its entry while hidden, so this also answers when
// the history has just one currency. It is empty before fill() and when there are no lines.
QString EarningsTab::currency() const
{
    return m_currencyBox ? m_currencyBox->currentText() : QString();
}

// The period the filters stand for now. Before fill() it is a default Period, and an index outside
// the list counts as "All".
Period EarningsTab::period() const
{
    if (!m_periodBox)
        return {};
    const int index = m_periodBox->currentIndex();
    const PeriodChoice choice
        = index >= 0 && index < kPeriods.size() ? kPeriods.at(index).choice : PeriodChoice::All;
    return periodOf(choice, m_today(), m_from->date(), m_to->date());
}

// Says why nothing can be shown, for callers that found the store missing or closed. A store that
// exists speaks for itself with its error text; without one, the session's reason comes before the
// general text about the option.
QString EarningsTab::offText() const
{
    if (m_store)
        return m_store->errorString();
    if (!m_offReason.isEmpty())
        return m_offReason;
    return u"The history is off for this run (--no-history): sales reports cannot be imported or shown. "
           "Start the tool without --no-history to keep them."_s;
}

// Empties the data in memory and, once the page is filled, what is shown of it. The data goes even
// when there are no widgets. The messages of the last import are left alone; handleStoreChanged()
// clears those.
void EarningsTab::clearShown()
{
    m_data = {};
    m_links.clear();
    m_currencies.clear();
    if (!m_filled)
        return;
    {
        // Emptying the box changes its index, which would run showPeriod() in the middle of the
        // clearing.
        const QSignalBlocker blocker(m_currencyBox);
        m_currencyBox->clear();
    }
    m_currencyBox->hide();
    m_currencyLabel->hide();
    m_works->setRows({}, {});
    m_lines->removeRows(0, m_lines->rowCount());
    m_products->removeRows(0, m_products->rowCount());
    m_countries->removeRows(0, m_countries->rowCount());
    m_neverSold->removeRows(0, m_neverSold->rowCount());
    m_sharedNote->clear();
    m_sharedNote->hide();
    m_chartBuilder->show({}, {});
    m_notice->clear();
}

// Reads the whole history again and shows it under the filters as they stand. The page is cleared
// first, so when the store is off or the read fails, the notice with the reason stands over empty
// tables and not over old figures.
void EarningsTab::refresh()
{
    if (!m_filled) {
        fill(); // reads the store itself
        return;
    }
    m_stale = false;
    // Must be taken before clearShown(), which empties the currency box.
    const QString chosen = currency();
    clearShown();
    const bool on = m_store && m_store->isOpen();
    m_import->setEnabled(on);
    if (!on) {
        m_notice->setText(offText());
        return;
    }
    history::Read<history::EarningsData> read = m_store->earningsData();
    if (!read.ok) {
        m_notice->setText(read.errorString);
        return;
    }
    m_data = std::move(read.value);
    // The links are worked out from these lines and works, so they have to be renewed together
    // with them.
    m_links = linkLines(m_data.lines, m_data.works);
    m_currencies = currenciesOf(m_data.lines);
    {
        const QSignalBlocker blocker(m_currencyBox);
        m_currencyBox->addItems(m_currencies);
        // Keeps the currency chosen before if the new lines still have it. With EUR chosen and
        // only GBP and USD now held, indexOf() gives -1 and the first entry is taken.
        const qsizetype kept = m_currencies.indexOf(chosen);
        m_currencyBox->setCurrentIndex(kept >= 0 ? int(kept) : 0);
    }
    // Sums never mix currencies: the chooser is there when there is a choice.
    const bool several = m_currencies.size() > 1;
    m_currencyBox->setVisible(several);
    m_currencyLabel->setVisible(several);
    showPeriodDates();
    showPeriod();
}

// Sets the filters from code. An invalid date leaves its field as it was. For "From/to dates" with
// 1 and 31 March, the fields are set silently, the dates count as edited, and the change of the
// period box then sums March without resetting the fields.
void EarningsTab::setPeriod(PeriodChoice choice, const QDate &from, const QDate &to)
{
    fill();
    const QSignalBlocker fromBlocker(m_from);
    const QSignalBlocker toBlocker(m_to);
    if (from.isValid())
        m_from->setDate(from);
    if (to.isValid())
        m_to->setDate(to);
    // The blocked signals do not reach the handler that sets this flag, so it is set here.
    m_datesEdited = m_datesEdited || from.isValid() || to.isValid();
    for (qsizetype i = 0; i < kPeriods.size(); ++i) {
        if (kPeriods.at(i).choice == choice) {
            // Choosing the entry that is already current raises no signal, so the sums are called
            // for directly.
            if (m_periodBox->currentIndex() == int(i))
                showPeriod();
            else
                m_periodBox->setCurrentIndex(int(i));
        }
    }
}

void EarningsTab::setCurrency(const QString &currency)
{
    fill();
    // A currency the history does not hold gives -1 and leaves the choice as it is.
    const int index = m_currencyBox->findText(currency);
    if (index >= 0)
        m_currencyBox->setCurrentIndex(index);
}

// Works out everything that depends on the period and the currency from the lines in memory and
// puts it into the tables, the chart, the note and the notice. It does nothing while the store is
// missing or closed, so the reason refresh() put in the notice stays.
void EarningsTab::showPeriod()
{
    if (!m_filled || !m_store || !m_store->isOpen())
        return;
    const QString code = currency();
    const Period p = period();
    const PeriodSummary summary = summarize(m_data.lines, m_links, m_data.works, p, code);
    const QStringList tops = topProducts(summary.rows, m_data.lines, m_links, p);
    m_works->setRows(summary.rows, tops);
    const QHeaderView *header = m_worksView->header();
    // The rows were set in the summary's order, while the header still points to the column and
    // direction chosen before, so the sort is applied again.
    m_works->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());

    fillGroups(m_products, earningsPerProduct(m_data.lines, p, code), u"(no product named)"_s);
    fillGroups(m_countries, earningsPerCountry(m_data.lines, p, code), u"(no country named)"_s);
    resort(m_productsView);
    resort(m_countriesView);
    m_chartBuilder->show(earningsPerMonth(m_data.lines, p, code), code);

    m_neverSold->removeRows(0, m_neverSold->rowCount());
    // What comes back are indexes into m_data.works. The call takes no currency, so the list is
    // the same whichever one is chosen.
    for (qsizetype w : neverSold(m_data.inLatestScan, m_data.works, m_data.lines, m_links, p)) {
        const Work &work = m_data.works.at(w);
        m_neverSold->appendRow({textItem(work.title), numberItem(work.views), textItem(work.item)});
    }
    resort(m_neverSoldView);
    // The works of the latest scans whose title went to "several works": left out above, told here.
    qsizetype sharing = 0;
    const QList<qsizetype> shared = sharingTitlesWithLines(m_data.works, m_data.lines, m_links, p);
    // Only works of the latest scans are counted: if works 2, 5 and 9 share titles and the latest
    // scans hold 1, 2 and 5, the count is 2.
    for (qsizetype w : std::as_const(m_data.inLatestScan))
        sharing += shared.contains(w);
    m_sharedNote->setText(sharing == 0 ? QString()
            : sharing == 1
            ? u"1 work shares its title with other works: its sales are under \"several works\""_s
            : u"%1 works share their titles with other works: their sales are under \"several works\""_s.arg(
                QLocale().toString(sharing)));
    m_sharedNote->setVisible(sharing > 0);

    // Without lines there are no figures or order dates to report, so the notice explains how to
    // import and the text below is not built.
    if (m_data.lines.isEmpty()) {
        m_notice->setText(
            u"Import sales reports: download them from the sales page of the site in either pane (each is "
            "saved in your download folder and offered for import), or take in reports you saved before "
            "with \"Import Sales Reports...\". Their lines are linked to your works by title."_s);
        return;
    }
    // The values go in through a single arg() call, so a percent sign in one of them is not taken
    // for a place to fill.
    QString text = u"In this period: %1 units sold, %2 %3 earned. The history holds %4 sales lines, ordered "
                   "from %5 to %6; cancelled ones count nowhere."_s.arg(QLocale().toString(summary.units),
                       localizedCents(summary.earnings, QLocale()), code, QLocale().toString(summary.lines),
                       shortDate(summary.firstOrder), shortDate(summary.lastOrder));
    if (m_data.works.isEmpty())
        text += u" No scan is in the history yet: scan your works on the RedBubble tab to link the lines "
                "to them."_s;
    m_notice->setText(text);
}

// Lists the sales lines behind the chosen work row, starting from an empty list. It asks for the
// period again and so follows the filters. If the model has no row at the place found, the list
// stays empty.
void EarningsTab::showSelectedRow()
{
    m_lines->removeRows(0, m_lines->rowCount());
    const QItemSelectionModel *selection = m_worksView->selectionModel();
    const QModelIndexList selected = selection->selectedRows();
    // The selected row comes first; with none selected the current row stands in, as when the
    // keyboard has moved without selecting. With neither, the row is -1.
    const int at = selected.isEmpty() ? selection->currentIndex().row() : selected.constFirst().row();
    const EarningsRow *row = m_works->rowAt(at);
    if (!row)
        return;
    const QColor cancelledColour = palette().color(QPalette::Disabled, QPalette::Text);
    for (qsizetype i : linesOf(*row, m_data.lines, m_links, period())) {
        const SalesLine &l = m_data.lines.at(i);
        // An order's number is a name, not a count: no digit groups.
        QStandardItem *order = textItem(QString::number(l.orderNumber));
        // Replaces the text key, by which order 1000 would come before order 999.
        order->setData(l.orderNumber, EarningsWorksModel::SortRole);
        QList<QStandardItem *> cells = {textItem(shortDate(l.orderDate)), order, textItem(l.product),
            numberItem(l.quantity), centsItem(l.artistMargin), centsItem(l.retailPrice),
            textItem(l.isCancelled() ? l.status + u" (counts nowhere)"_s : l.status),
            textItem(l.destinationCountry)};
        // The date itself is the key, as short dates sorted as text would not be in order of time.
        cells.first()->setData(l.orderDate, EarningsWorksModel::SortRole);
        // Cancelled lines stay in the list, grey and italic, and their status says that they are
        // not in the sums.
        if (l.isCancelled()) {
            for (QStandardItem *c : std::as_const(cells)) {
                c->setForeground(cancelledColour);
                QFont f = c->font();
                f.setItalic(true);
                c->setFont(f);
            }
        }
        m_lines->appendRow(cells);
    }
    resort(m_linesView);
}

// With 8 messages, rows 20 high and a frame of 1, the height is 5 * 20 + 2 + 2 = 104. When the
// list gives no row height, the font's height is used.
void EarningsTab::fitImportList()
{
    // As tall as its lines, up to five; more scroll.
    const int rows = std::min(m_importList->count(), 5);
    const int rowHeight
        = m_importList->sizeHintForRow(0) > 0 ? m_importList->sizeHintForRow(0) : fontMetrics().height();
    m_importList->setFixedHeight(rows * rowHeight + 2 * m_importList->frameWidth() + 2);
    m_importList->show();
}

void EarningsTab::importSalesReports()
{
    fill();
    if (!m_store || !m_store->isOpen())
        return;
    // The answer may come after the page is gone; the guarded pointer is then null and the
    // callback does nothing.
    QPointer<EarningsTab> self(this);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The dialog starts in the download folder if there is one, and otherwise gets an empty path.
    // An empty list of files means that nothing was chosen, and the messages of the last import
    // stay.
    m_dialogs.openFiles(this,
        {u"Import Sales Reports"_s, QFileInfo(downloads).isDir() ? downloads : QString(),
            u"Sales reports (*.csv);;All files (*)"_s, u"importSalesDialog"_s},
        [self](const QStringList &paths) {
            if (self && !paths.isEmpty())
                self->importFiles(paths);
        });
}

// Hands the files to the session and lists one message per result. If the store is missing or
// closed, the list gets a single message with the reason. The tables are not updated here: that
// happens through salesImported, which leads to refresh().
void EarningsTab::importFiles(const QStringList &paths)
{
    fill();
    if (!m_store || !m_store->isOpen()) {
        const QString why = u"Sales reports not imported: "_s + offText();
        m_importMessages = {why};
        m_importList->clear();
        m_importList->addItem(why);
        fitImportList();
        return;
    }
    // The session tells every tab of the lines that came in, this one too.
    const QList<history::SalesImportResult> results = m_session->importSalesReports(paths);
    // Set after the import because the messages come from its results. The refresh that an import
    // causes does not touch this list.
    m_importMessages.clear();
    for (const history::SalesImportResult &r : results)
        m_importMessages.append(r.message());
    m_importList->clear();
    m_importList->addItems(m_importMessages);
    fitImportList();
    // What became of the files stands once, here: the status bar and the download bar do not repeat it.
}

// Makes the date fields show the span of the chosen period. Dates the person has edited are kept
// while "From/to dates" is chosen; another choice overwrites them. Each end falls back by itself:
// first the period's own date, then the first or last order held, then 1 January of this year or
// today.
void EarningsTab::showPeriodDates()
{
    if (!m_filled)
        return;
    const int index = m_periodBox->currentIndex();
    const PeriodChoice choice
        = index >= 0 && index < kPeriods.size() ? kPeriods.at(index).choice : PeriodChoice::All;
    if (choice == PeriodChoice::Dates && m_datesEdited)
        return;
    // The lines held, from the first order to the last: what "All" is, and where "From/to dates" starts.
    QDate first, last;
    for (const SalesLine &l : std::as_const(m_data.lines)) {
        // A line without a valid order date must not become the first or last order.
        if (!l.orderDate.isValid())
            continue;
        if (first.isNull() || l.orderDate < first)
            first = l.orderDate;
        if (last.isNull() || l.orderDate > last)
            last = l.orderDate;
    }
    // For "From/to dates" an empty period is used, so that both ends fall back to the orders. With
    // orders from 2 May 2023 to 10 March 2024, the fields start on those two days.
    const Period p = choice == PeriodChoice::Dates ? Period {} : periodOf(choice, m_today());
    const QDate today = m_today();
    const QDate from = !p.from.isNull() ? p.from : !first.isNull() ? first : QDate(today.year(), 1, 1);
    const QDate to = !p.to.isNull() ? p.to : !last.isNull() ? last : today;
    // Without the blockers, setting the fields would count as an edit by the person, and the dates
    // would then stay fixed under "From/to dates".
    const QSignalBlocker fromBlocker(m_from);
    const QSignalBlocker toBlocker(m_to);
    m_from->setDate(from);
    m_to->setDate(to);
}

// `table` says what to show now, and the button offers the other one. The cast gives both sides of
// the choice a common type, since the two views are of different classes.
void EarningsTab::showChartOrTable(bool table)
{
    m_chartStack->setCurrentWidget(table ? static_cast<QWidget *>(m_monthsView) : m_chartView);
    m_chartOrTable->setText(table ? u"Show as &chart"_s : u"Show as &table"_s);
    m_chartOrTable->setToolTip(table
            ? u"Draw the earnings per month as bars again (Alt+C)"_s
            : u"The earnings per month as a table a screen reader can read (Alt+T)"_s);
}

// Like the two getters below, this can be called before fill(), when the widgets do not exist, and
// then gives an empty value.
QString EarningsTab::sharedTitlesText() const
{
    return m_sharedNote ? m_sharedNote->text() : QString();
}

QDate EarningsTab::shownFrom() const
{
    return m_from ? m_from->date() : QDate();
}

QDate EarningsTab::shownTo() const
{
    return m_to ? m_to->date() : QDate();
}

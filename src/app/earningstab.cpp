// SPDX-License-Identifier: MIT
#include "earningstab.h"

#include "app/accessibility.h"
#include "app/earningschart.h"
#include "app/earningsworksmodel.h"
#include "session/scansession.h"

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
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace earnings;

namespace {

struct PeriodEntry
{
    PeriodChoice choice;
    QString caption;
};

const QList<PeriodEntry> kPeriods = {{PeriodChoice::All, u"All"_s},
    {PeriodChoice::Last30Days, u"Last 30 days"_s}, {PeriodChoice::ThisYear, u"This year"_s},
    {PeriodChoice::LastYear, u"Last year"_s}, {PeriodChoice::Dates, u"From/to dates"_s}};

QStandardItem *textItem(const QString &text)
{
    auto *item = new QStandardItem(text);
    item->setData(text, EarningsWorksModel::SortRole);
    item->setToolTip(text);
    item->setEditable(false);
    return item;
}

QStandardItem *numberItem(qint64 n)
{
    auto *item = new QStandardItem(QLocale().toString(n));
    item->setData(n, EarningsWorksModel::SortRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setEditable(false);
    return item;
}

QStandardItem *centsItem(Cents cents)
{
    auto *item = new QStandardItem(centsText(cents));
    item->setData(cents, EarningsWorksModel::SortRole);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setEditable(false);
    return item;
}

QStandardItemModel *tableModel(const QStringList &headers, QObject *parent)
{
    auto *model = new QStandardItemModel(0, int(headers.size()), parent);
    model->setHorizontalHeaderLabels(headers);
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
    return view;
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

void fillGroups(QStandardItemModel *model, const QList<GroupTotal> &groups, const QString &none)
{
    model->removeRows(0, model->rowCount());
    for (const GroupTotal &g : groups)
        model->appendRow(
            {textItem(g.name.isEmpty() ? none : g.name), numberItem(g.units), centsItem(g.earnings)});
}

} // namespace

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

void EarningsTab::fill()
{
    if (m_filled)
        return;
    m_filled = true;

    m_periodBox = new QComboBox(this);
    for (const PeriodEntry &p : kPeriods)
        m_periodBox->addItem(p.caption);
    auto *periodLabel = new QLabel(u"Period:"_s, this);
    periodLabel->setBuddy(m_periodBox);
    const QDate today = m_today();
    m_from = new QDateEdit(QDate(today.year(), 1, 1), this);
    m_from->setCalendarPopup(true);
    m_from->setDisplayFormat(u"yyyy-MM-dd"_s);
    m_from->setAccessibleName(u"From"_s);
    m_to = new QDateEdit(today, this);
    m_to->setCalendarPopup(true);
    m_to->setDisplayFormat(u"yyyy-MM-dd"_s);
    m_to->setAccessibleName(u"To"_s);
    auto *fromLabel = new QLabel(u"From:"_s, this);
    fromLabel->setBuddy(m_from);
    auto *toLabel = new QLabel(u"To:"_s, this);
    toLabel->setBuddy(m_to);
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
    m_worksView->sortByColumn(EarningsWorksModel::Earnings, Qt::DescendingOrder);
    m_worksView->header()->resizeSection(0, m_worksView->fontMetrics().horizontalAdvance(u'x') * 32);
    accessibility::addHeaderSortActions(m_worksView, [this](int column) {
        const QHeaderView *h = m_worksView->header();
        const bool again = h->sortIndicatorSection() == column;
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
    for (QTreeView *v : {m_productsView, m_countriesView, m_neverSoldView})
        v->header()->resizeSection(0, v->fontMetrics().horizontalAdvance(u'x') * 24);
    // The largest first: the best sellers, the busiest countries, the most viewed unsold works, the
    // latest lines.
    m_productsView->sortByColumn(2, Qt::DescendingOrder);
    m_countriesView->sortByColumn(2, Qt::DescendingOrder);
    m_neverSoldView->sortByColumn(1, Qt::DescendingOrder);
    m_linesView->sortByColumn(0, Qt::DescendingOrder);

    m_chartView = new QChartView(new QChart, this);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumHeight(220);
    m_chartView->setAccessibleName(u"Chart of the earnings per month"_s);
    m_chartView->setFocusPolicy(Qt::NoFocus);
    m_chartView->viewport()->setFocusPolicy(Qt::NoFocus);
    m_chartBuilder = new EarningsChart(m_chartView, this);

    // The works and the selected row's lines on the left; the month, product, country and unsold works
    // on the right.
    auto *left = new QSplitter(Qt::Vertical, this);
    left->addWidget(captioned(u"Works"_s, m_worksView, left));
    left->addWidget(captioned(u"Lines of the selected row"_s, m_linesView, left));
    left->setStretchFactor(0, 3);
    left->setStretchFactor(1, 1);
    left->setChildrenCollapsible(false);
    auto *sums = new QSplitter(Qt::Horizontal, this);
    sums->addWidget(captioned(u"Per product"_s, m_productsView, sums));
    sums->addWidget(captioned(u"Per destination country"_s, m_countriesView, sums));
    sums->setChildrenCollapsible(false);
    auto *right = new QSplitter(Qt::Vertical, this);
    right->addWidget(m_chartView);
    right->addWidget(sums);
    right->addWidget(captioned(u"Never sold in the period"_s, m_neverSoldView, right));
    right->setChildrenCollapsible(false);
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 2);
    right->setStretchFactor(2, 2);
    right->setSizes({3000, 2000, 2000});
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(u"earningsSplit"_s);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_notice);
    layout->addWidget(m_importList);
    layout->addWidget(split, 1);

    // As the eye reads the tab: the row of controls, the works and their lines, then the right side.
    const QList<QWidget *> order = {m_periodBox, m_from, m_to, m_currencyBox, m_import, m_importList,
        m_worksView, m_linesView, m_productsView, m_countriesView, m_neverSoldView};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    connect(m_periodBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        const bool dates
            = index >= 0 && index < kPeriods.size() && kPeriods.at(index).choice == PeriodChoice::Dates;
        m_from->setEnabled(dates);
        m_to->setEnabled(dates);
        showPeriod();
    });
    connect(m_from, &QDateEdit::dateChanged, this, [this] { showPeriod(); });
    connect(m_to, &QDateEdit::dateChanged, this, [this] { showPeriod(); });
    connect(m_currencyBox, &QComboBox::currentIndexChanged, this, [this] { showPeriod(); });
    connect(m_worksView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this] { showSelectedRow(); });
    connect(m_works, &QAbstractItemModel::modelReset, this, [this] { showSelectedRow(); });
    connect(m_import, &QPushButton::clicked, this, &EarningsTab::importSalesReports);

    refresh();
}

void EarningsTab::showEvent(QShowEvent *event)
{
    fill(); // opened for the first time
    if (m_stale)
        refresh();
    QWidget::showEvent(event);
}

void EarningsTab::handleHistoryChanged()
{
    if (m_filled)
        refresh();
}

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

QString EarningsTab::currency() const
{
    return m_currencyBox ? m_currencyBox->currentText() : QString();
}

Period EarningsTab::period() const
{
    if (!m_periodBox)
        return {};
    const int index = m_periodBox->currentIndex();
    const PeriodChoice choice
        = index >= 0 && index < kPeriods.size() ? kPeriods.at(index).choice : PeriodChoice::All;
    return periodOf(choice, m_today(), m_from->date(), m_to->date());
}

QString EarningsTab::offText() const
{
    if (m_store)
        return m_store->errorString();
    if (!m_offReason.isEmpty())
        return m_offReason;
    return u"The history is off for this run (--no-history): sales reports cannot be imported or shown. "
           "Start the tool without --no-history to keep them."_s;
}

void EarningsTab::clearShown()
{
    m_data = {};
    m_links.clear();
    m_currencies.clear();
    if (!m_filled)
        return;
    {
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
    m_chartBuilder->show({}, {});
    m_notice->clear();
}

void EarningsTab::refresh()
{
    if (!m_filled) {
        fill(); // reads the store itself
        return;
    }
    m_stale = false;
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
    m_links = linkLines(m_data.lines, m_data.works);
    m_currencies = currenciesOf(m_data.lines);
    {
        const QSignalBlocker blocker(m_currencyBox);
        m_currencyBox->addItems(m_currencies);
        const qsizetype kept = m_currencies.indexOf(chosen);
        m_currencyBox->setCurrentIndex(kept >= 0 ? int(kept) : 0);
    }
    // Sums never mix currencies: the chooser is there when there is a choice.
    const bool several = m_currencies.size() > 1;
    m_currencyBox->setVisible(several);
    m_currencyLabel->setVisible(several);
    showPeriod();
}

void EarningsTab::setPeriod(PeriodChoice choice, const QDate &from, const QDate &to)
{
    fill();
    const QSignalBlocker fromBlocker(m_from);
    const QSignalBlocker toBlocker(m_to);
    if (from.isValid())
        m_from->setDate(from);
    if (to.isValid())
        m_to->setDate(to);
    for (qsizetype i = 0; i < kPeriods.size(); ++i) {
        if (kPeriods.at(i).choice == choice) {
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
    const int index = m_currencyBox->findText(currency);
    if (index >= 0)
        m_currencyBox->setCurrentIndex(index);
}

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
    m_works->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());

    fillGroups(m_products, earningsPerProduct(m_data.lines, p, code), u"(no product named)"_s);
    fillGroups(m_countries, earningsPerCountry(m_data.lines, p, code), u"(no country named)"_s);
    resort(m_productsView);
    resort(m_countriesView);
    m_chartBuilder->show(earningsPerMonth(m_data.lines, p, code), code);

    m_neverSold->removeRows(0, m_neverSold->rowCount());
    for (qsizetype w : neverSold(m_data.inLatestScan, m_data.works, m_data.lines, m_links, p)) {
        const Work &work = m_data.works.at(w);
        m_neverSold->appendRow({textItem(work.title), numberItem(work.views), textItem(work.item)});
    }
    resort(m_neverSoldView);

    if (m_data.lines.isEmpty()) {
        m_notice->setText(
            u"Import sales reports: download them from the sales page of the site in either pane (each is "
            "saved in your download folder and offered for import), or take in reports you saved before "
            "with \"Import Sales Reports...\". Their lines are linked to your works by title."_s);
        return;
    }
    QString text = u"In this period: %1 units sold, %2 %3 earned. The history holds %4 sales lines, ordered "
                   "from %5 to %6; cancelled ones count nowhere."_s.arg(QLocale().toString(summary.units),
                       centsText(summary.earnings), code, QLocale().toString(summary.lines),
                       summary.firstOrder.toString(Qt::ISODate), summary.lastOrder.toString(Qt::ISODate));
    if (m_data.works.isEmpty())
        text += u" No scan is in the history yet: scan your works on the RedBubble tab to link the lines "
                "to them."_s;
    m_notice->setText(text);
}

void EarningsTab::showSelectedRow()
{
    m_lines->removeRows(0, m_lines->rowCount());
    const EarningsRow *row = m_works->rowAt(m_worksView->selectionModel()->currentIndex().row());
    if (!row)
        return;
    const QColor cancelledColour = palette().color(QPalette::Disabled, QPalette::Text);
    for (qsizetype i : linesOf(*row, m_data.lines, m_links, period())) {
        const SalesLine &l = m_data.lines.at(i);
        // An order's number is a name, not a count: no digit groups.
        QStandardItem *order = textItem(QString::number(l.orderNumber));
        order->setData(l.orderNumber, EarningsWorksModel::SortRole);
        QList<QStandardItem *> cells = {textItem(l.orderDate.toString(Qt::ISODate)), order,
            textItem(l.product), numberItem(l.quantity), centsItem(l.artistMargin), centsItem(l.retailPrice),
            textItem(l.isCancelled() ? l.status + u" (counts nowhere)"_s : l.status),
            textItem(l.destinationCountry)};
        cells.first()->setData(l.orderDate, EarningsWorksModel::SortRole);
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
    QPointer<EarningsTab> self(this);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    m_dialogs.openFiles(this,
        {u"Import Sales Reports"_s, QFileInfo(downloads).isDir() ? downloads : QString(),
            u"Sales reports (*.csv);;All files (*)"_s, u"importSalesDialog"_s},
        [self](const QStringList &paths) {
            if (self && !paths.isEmpty())
                self->importFiles(paths);
        });
}

void EarningsTab::importFiles(const QStringList &paths)
{
    fill();
    if (!m_store || !m_store->isOpen()) {
        const QString why = u"Sales reports not imported: "_s + offText();
        m_importMessages = {why};
        m_importList->clear();
        m_importList->addItem(why);
        fitImportList();
        emit statusMessage(why);
        return;
    }
    // The session tells every tab of the lines that came in, this one too.
    const QList<history::SalesImportResult> results = m_session->importSalesReports(paths);
    m_importMessages.clear();
    qsizetype taken = 0;
    for (const history::SalesImportResult &r : results) {
        m_importMessages.append(r.message());
        taken += r.ok;
    }
    m_importList->clear();
    m_importList->addItems(m_importMessages);
    fitImportList();
    const QString summary = results.size() == 1
        ? m_importMessages.constFirst()
        : u"%1 of %2 sales reports imported."_s.arg(taken).arg(results.size());
    emit statusMessage(summary);
}

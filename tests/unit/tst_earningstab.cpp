// SPDX-License-Identifier: MIT
// The Earnings tab on its own: its table of works sorts numbers as numbers, the tab says how to bring
// reports in or why it cannot, the import goes through the dialogs seam and lists each file's fate,
// and another shop's history is read when the tab is next shown.
#include "app/earningstab.h"
#include "app/earningsworksmodel.h"
#include "app/filedialogs.h"
#include "history/historystore.h"
#include "scan/statstable.h"
#include "session/scansession.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;
using namespace earnings;

namespace {

// Builds one row of the works table by hand, without the linker or a store. Only a Match::Work row
// gets a position, an item address and the views passed in; the other matches get -1, no address
// and 0 views, whatever the caller passes.
EarningsRow row(Match match, const QString &title, qint64 units, Cents earned, qint64 views)
{
    EarningsRow r;
    r.match = match;
    r.work = match == Match::Work ? 0 : -1;
    r.title = title;
    r.item = match == Match::Work ? u"http://127.0.0.1:1/works/"_s + title + u"/edit"_s : QString();
    r.currency = u"USD"_s;
    r.units = units;
    r.earnings = earned;
    r.retail = earned * 3;
    // The day follows from the units, so sorting by last sold has distinct dates to work on: 9
    // units give 10 January, 10 give the 11th, 100 give the 17th (100 % 28 + 1) and 1 gives the
    // 2nd. The modulo keeps the day between 1 and 28.
    r.lastSold = QDate(2024, 1, int(units % 28) + 1);
    r.views = match == Match::Work ? views : 0;
    return r;
}

// The currency stands only in the three price headings, not in the lines below them. A report in
// another currency is therefore this header with "USD" replaced.
const QByteArray kHeader = "Order Date,Ship Date,Work,Order #,Product,Fulfilment Country,Destination Country,"
                           "Destination State,Status,Quantity,Retail Price (USD),Manufacturing Price (USD),"
                           "Artist Margin (USD)\r\n";

// Writes a report into the test's folder and returns its path, or an empty string if opening fails
// or fewer bytes are written than given. Without the Text flag the \r\n line ends reach the disk
// unchanged on every platform, and the file is closed on return, so an import can read it at once.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return {};
    return f.fileName();
}

// Makes a row as a scan stores it: views are text here, and the number n alone makes the address,
// so two works may share a title and still differ.
StatsTable::Row work(const QString &title, int n, const QString &views)
{
    StatsTable::Row r;
    r[StatsTable::Title] = title;
    r[StatsTable::Item] = u"http://127.0.0.1:1/works/%1/edit"_s.arg(n);
    r[StatsTable::Views] = views;
    return r;
}

// Reads one column as the texts a view would show, from the top row down. A single comparison thus
// checks the order of the rows as well as the formatting of the cells.
QStringList column(const QAbstractItemModel &m, int c)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, c).data().toString();
    return out;
}

} // namespace

// The first two tests drive EarningsWorksModel alone with rows made by hand; the others drive a
// whole EarningsTab over a ScanSession, with a history store in a temporary folder or with none.
// In those, the store is declared before the session and the session before the tab, so that
// destruction runs the other way and the tab never outlives what it points to. Checks follow each
// call directly, without spinning the event loop, so the tab has to update synchronously.
class TestEarningsTab : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void worksSortAsNumbers_data();
    void worksSortAsNumbers();
    void rowsOfNoSingleWork();
    void historyOff();
    void importListsEachFile();
    void anotherShopIsReadWhenShown();
    void showsTheReports();
};

// QtTest runs this slot once before the others, so the paths are switched before a tab is built.
void TestEarningsTab::initTestCase()
{
    // A config and download folder of the test's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestEarningsTab::worksSortAsNumbers_data()
{
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("titles");
    // As texts, 9 would come before 10 and 100.
    QTest::newRow("units, largest first") << int(EarningsWorksModel::Units) << int(Qt::DescendingOrder)
                                          << QStringList {u"c"_s, u"b"_s, u"a"_s, u"several"_s};
    // In cents: 5, 900, 5000 and 20000. Sorted as the texts shown, 200.00 would come before 50.00
    // and 9.00.
    QTest::newRow("earnings, smallest first") << int(EarningsWorksModel::Earnings) << int(Qt::AscendingOrder)
                                              << QStringList {u"several"_s, u"a"_s, u"c"_s, u"b"_s};
    // 20.00 per 1,000 views for b, 9.00 for a, 0.50 for c; the row of several works has no views.
    QTest::newRow("per 1,000 views") << int(EarningsWorksModel::EarningsPer1000Views)
                                     << int(Qt::DescendingOrder)
                                     << QStringList {u"b"_s, u"a"_s, u"c"_s, u"several"_s};
    QTest::newRow("views") << int(EarningsWorksModel::Views) << int(Qt::DescendingOrder)
                           << QStringList {u"c"_s, u"b"_s, u"a"_s, u"several"_s};
    // The dates come from the units in row(): 17, 11, 10 and 2 January.
    QTest::newRow("last sold, latest first") << int(EarningsWorksModel::LastSold) << int(Qt::DescendingOrder)
                                             << QStringList {u"c"_s, u"b"_s, u"a"_s, u"several"_s};
    QTest::newRow("title") << int(EarningsWorksModel::Title) << int(Qt::AscendingOrder)
                           << QStringList {u"a"_s, u"b"_s, u"c"_s, u"several"_s};
}

// Runs once per data row: fills the model in the order a, b, c, several, sorts it by the column
// under test and reads the titles back. The model tester stays attached throughout and fails the
// test if the model breaks the item model rules while it is filled or sorted.
void TestEarningsTab::worksSortAsNumbers()
{
    QFETCH(int, sortColumn);
    QFETCH(int, order);
    QFETCH(QStringList, titles);
    EarningsWorksModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The second list holds the top products, matched to the rows by position: "Mug" belongs to b.
    // The sort has to move both together, which the checks on b's product below would catch.
    model.setRows(
        {row(Match::Work, u"a"_s, 9, 900, 1000), row(Match::Work, u"b"_s, 10, 20000, 10000),
            row(Match::Work, u"c"_s, 100, 5000, 100000), row(Match::SeveralWorks, u"several"_s, 1, 5, 0)},
        {u"Sticker"_s, u"Mug"_s, u"Poster"_s, u"Sticker"_s});
    // A selected row stays selected across a sort.
    QPersistentModelIndex b = model.index(1, 0);
    // The index on b was taken before this call, so it only follows b if the model updates its
    // persistent indexes while sorting. Otherwise b.row() would name another work's row.
    model.sort(sortColumn, Qt::SortOrder(order));
    QCOMPARE(column(model, EarningsWorksModel::Title), titles);
    QCOMPARE(b.data().toString(), u"b"_s);
    QCOMPARE(model.topProductAt(b.row()), u"Mug"_s);
    QCOMPARE(model.index(b.row(), EarningsWorksModel::TopProduct).data().toString(), u"Mug"_s);
}

// Covers the cells that depend on the kind of match and on missing views, as well as how cents and
// dates are written: 1234 cents read 12.34, and three times that, 3702, reads 37.02.
void TestEarningsTab::rowsOfNoSingleWork()
{
    EarningsWorksModel model;
    model.setRows({row(Match::Work, u"a"_s, 2, 1234, 0), row(Match::SeveralWorks, u"twins"_s, 1, 5, 0),
                      row(Match::NoWork, u"gone"_s, 1, 5, 0)},
        {});
    const auto cell = [&](int r, int c) { return model.index(r, c).data().toString(); };
    QCOMPARE(cell(0, EarningsWorksModel::Item), u"http://127.0.0.1:1/works/a/edit"_s);
    QCOMPARE(cell(0, EarningsWorksModel::Earnings), u"12.34"_s);
    QCOMPARE(cell(0, EarningsWorksModel::Retail), u"37.02"_s);
    // A work with no views shows a 0, while the row of no work further down shows an empty cell:
    // nothing was counted there.
    QCOMPARE(cell(0, EarningsWorksModel::Views), u"0"_s);
    QCOMPARE(cell(0, EarningsWorksModel::EarningsPer1000Views), QString()); // no views, no ratio
    // The person's own short date, as every date on the tab.
    QCOMPARE(
        cell(0, EarningsWorksModel::LastSold), QLocale().toString(QDate(2024, 1, 3), QLocale::ShortFormat));
    QCOMPARE(cell(1, EarningsWorksModel::Item), u"several works"_s);
    QCOMPARE(cell(2, EarningsWorksModel::Item), u"no work"_s);
    QCOMPARE(cell(2, EarningsWorksModel::Views), QString());
    QCOMPARE(cell(2, EarningsWorksModel::EarningsPer1000Views), QString());
    QCOMPARE(model.headerData(EarningsWorksModel::EarningsPer1000Views, Qt::Horizontal).toString(),
        u"Earnings per 1,000 views"_s);
}

// A session without a store stands for the history being off. The tab still fills itself on
// construction, but with a notice and a disabled button.
void TestEarningsTab::historyOff()
{
    ScanSession session(nullptr);
    EarningsTab tab(&session);
    QVERIFY(tab.isFilled());
    QVERIFY(tab.noticeText().contains(u"--no-history"_s));
    QVERIFY(!tab.importButton()->isEnabled());
    // A report offered for import with the history off says why nothing happened, on the tab's list.
    tab.importFiles({u"/nowhere/sales.csv"_s});
    // The size is checked first because a failed QCOMPARE leaves the test, so first() below is
    // never called on an empty list.
    QCOMPARE(tab.importMessages().size(), 1);
    QVERIFY(tab.importMessages().first().startsWith(u"Sales reports not imported: "_s));
    auto *list = tab.findChild<QListWidget *>();
    QVERIFY(list && list->count() == 1);
    QCOMPARE(list->item(0)->text(), tab.importMessages().first());
}

// With Fill::Later the tab reads nothing until it is shown. The import then goes through a
// replaced dialog, so no real one opens and the picked paths are known.
void TestEarningsTab::importListsEachFile()
{
    QTemporaryDir dir;
    history::HistoryStore store(dir.filePath(u"history.sqlite"_s));
    QVERIFY(store.isOpen());
    ScanSession session(&store);
    EarningsTab tab(&session, EarningsTab::Fill::Later);
    QVERIFY(!tab.isFilled());
    tab.show();
    QVERIFY(tab.isFilled());
    QVERIFY2(tab.noticeText().startsWith(u"Import sales reports: "_s), qPrintable(tab.noticeText()));

    // Neither file is written, so there is nothing to import from them; each must still get its
    // line.
    const QStringList picked = {dir.filePath(u"one.csv"_s), dir.filePath(u"two.csv"_s)};
    FileDialogRequest asked;
    FileDialogs dialogs;
    dialogs.openFiles = [&](QWidget *, const FileDialogRequest &request,
                            const std::function<void(const QStringList &)> &chosen) {
        // The request is kept to check the caption after the click. Calling chosen here, inside
        // the click, means the import is over when click() returns.
        asked = request;
        chosen(picked);
    };
    tab.setFileDialogs(dialogs);
    tab.importButton()->click();
    QCOMPARE(asked.caption, u"Import Sales Reports"_s);
    // Each file has its line, in the order picked, named by its file.
    const QStringList messages = tab.importMessages();
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages.at(0).startsWith(u"one.csv: "_s), qPrintable(messages.at(0)));
    QVERIFY2(messages.at(1).startsWith(u"two.csv: "_s), qPrintable(messages.at(1)));
    auto *list = tab.findChild<QListWidget *>();
    // A child widget only counts as visible when its window is shown too, so this relies on
    // tab.show() above.
    QVERIFY(list && list->isVisible());
    QCOMPARE(list->count(), 2);

    // A cancelled dialog imports nothing: the last import's lines stay.
    dialogs.openFiles
        = [](QWidget *, const FileDialogRequest &, const std::function<void(const QStringList &)> &) {};
    // This dialog never calls chosen, which is how a cancelled one looks to the tab.
    tab.setFileDialogs(dialogs);
    tab.importButton()->click();
    QCOMPARE(tab.importMessages(), messages);
    QCOMPARE(list->count(), 2);
}

// Swaps the session's store under the same tab, first hidden and then shown. The tab is never told
// directly: it has to notice through the session.
void TestEarningsTab::anotherShopIsReadWhenShown()
{
    QTemporaryDir dir;
    history::HistoryStore store(dir.filePath(u"history.sqlite"_s));
    ScanSession session(&store);
    EarningsTab tab(&session);
    QVERIFY(tab.noticeText().startsWith(u"Import sales reports: "_s));
    // Hidden, the tab forgets what it showed and reads the new store when shown.
    session.setStore(nullptr);
    // The empty notice shows that the old text is gone and the new store not yet read.
    QCOMPARE(tab.noticeText(), QString());
    tab.show();
    QVERIFY(tab.noticeText().contains(u"--no-history"_s));
    // Shown, it reads the new one at once.
    session.setStore(&store);
    QVERIFY(tab.noticeText().startsWith(u"Import sales reports: "_s));
    QVERIFY(tab.importButton()->isEnabled());
}

// Goes the whole way from a saved scan and two report files to each table of the tab, then changes
// currency, period and import on the same tab. Each step builds on the state the previous one
// left, so their order matters.
void TestEarningsTab::showsTheReports()
{
    QTemporaryDir dir;
    history::HistoryStore store(dir.filePath(u"history.sqlite"_s));
    // The scan comes first because it supplies the titles that report lines are linked to and the
    // views behind the ratios and the never-sold list.
    QVERIFY(
        store
            .saveScan(Category::Art, QDateTime(QDate(2024, 3, 1), QTime(12, 0)),
                QList<StatsTable::Row> {work(u"Owl"_s, 1, u"1000"_s), work(u"Fox & Hound"_s, 2, u"0200"_s),
                    work(u"Quiet Pond"_s, 3, u"0050"_s), work(u"Empty Room"_s, 4, u"0300"_s)},
                false)
            .ok);
    // The margin is for the whole line: Owl's two stickers earn 1.50 together, not 3.00. "Fox
    // &amp; Hound" has to link to the scanned "Fox & Hound", and "Lost Work" matches no scanned
    // title.
    const QString usd = writeFile(dir, u"usd.csv"_s,
        kHeader
            + " 3 Jan 24,N/A,Owl,1,Sticker,United States,Australia,none,paid,2,6.00,3.00,1.50\r\n"
              " 4 Jan 24,N/A,Owl,2,Mug,United States,Japan,none,cancelled,1,15.00,8.00,5.00\r\n"
              " 5 Feb 24,N/A,Fox &amp; Hound,3,Poster,United States,Japan,none,pending,1,20.00,10.00,4.00\r\n"
              " 6 Feb 24,N/A,Lost Work,4,Sticker,United States,Japan,none,to be paid,1,3.00,1.50,0.75\r\n");
    const QString aud = writeFile(dir, u"aud.csv"_s,
        QByteArray(kHeader).replace("USD", "AUD")
            + " 7 Mar 24,N/A,Owl,5,Sticker,Australia,Australia,none,paid,1,4.50,2.00,1.25\r\n");
    ScanSession session(&store);
    EarningsTab tab(&session);
    // A fixed today makes the last 30 days below independent of when the test runs.
    tab.setClock([] { return QDate(2024, 3, 1); });
    tab.show();
    tab.importFiles({usd, aud});
    // Each file's line as the history words it.
    const auto said = [](const QString &path, qsizetype fresh, qsizetype known) {
        history::SalesImportResult r;
        r.ok = true;
        r.path = path;
        r.counts.newLines = fresh;
        r.counts.known = known;
        return r.message();
    };
    // Expected texts come from the history's own message(), so only the counts are fixed here. The
    // cancelled mug is one of the four new lines: it is stored, though it earns nothing.
    QCOMPARE(tab.importMessages(), QStringList({said(usd, 4, 0), said(aud, 1, 0)}));

    // Two currencies: the one with the most sales first, a chooser to see the other.
    QCOMPARE(tab.currencies(), QStringList({u"USD"_s, u"AUD"_s}));
    QCOMPARE(tab.currency(), u"USD"_s);
    // Found by its place among the tab's combo boxes, so a box added ahead of it would shift this
    // lookup.
    auto *currencyBox = tab.findChildren<QComboBox *>().at(1);
    QVERIFY(currencyBox->isVisible());
    EarningsWorksModel *works = tab.worksModel();
    QCOMPARE(
        column(*works, EarningsWorksModel::Title), QStringList({u"Fox & Hound"_s, u"Owl"_s, u"Lost Work"_s}));
    QCOMPARE(column(*works, EarningsWorksModel::Earnings), QStringList({u"4.00"_s, u"1.50"_s, u"0.75"_s}));
    QCOMPARE(column(*works, EarningsWorksModel::Units), QStringList({u"1"_s, u"2"_s, u"1"_s}));
    // Fox: 4.00 over 200 views gives 20.00. Owl: 1.50 over 1,000 gives 1.50. Lost Work has no
    // views to divide by, so its cell is empty.
    QCOMPARE(column(*works, EarningsWorksModel::EarningsPer1000Views),
        QStringList({u"20.00"_s, u"1.50"_s, QString()}));
    QCOMPARE(column(*works, EarningsWorksModel::Item).at(2), u"no work"_s);
    QCOMPARE(column(*works, EarningsWorksModel::TopProduct),
        QStringList({u"Poster"_s, u"Sticker"_s, u"Sticker"_s}));
    QCOMPARE(column(*tab.productsModel(), 0), QStringList({u"Poster"_s, u"Sticker"_s}));
    // Stickers add up across works: 1.50 from Owl and 0.75 from Lost Work make 2.25.
    QCOMPARE(column(*tab.productsModel(), 2), QStringList({u"4.00"_s, u"2.25"_s}));
    // Japan has 4.00 + 0.75 = 4.75 and Australia 1.50; the cancelled mug to Japan adds nothing.
    QCOMPARE(column(*tab.countriesModel(), 0), QStringList({u"Japan"_s, u"Australia"_s}));
    // Most views first: 300 before 50.
    QCOMPARE(column(*tab.neverSoldModel(), 0), QStringList({u"Empty Room"_s, u"Quiet Pond"_s}));
    // 2 + 1 + 1 units and 1.50 + 4.00 + 0.75 USD, with the cancelled mug left out of both.
    QVERIFY2(tab.noticeText().startsWith(u"In this period: 4 units sold, 6.25 USD earned."_s),
        qPrintable(tab.noticeText()));

    // The Owl's lines: the cancelled mug is shown as such and counts nowhere.
    tab.worksView()->setCurrentIndex(works->index(1, 0));
    // Row 1 is Owl in USD, so its AUD sticker is not among these lines. The newest comes first:
    // the mug of 4 January, then the sticker of the 3rd.
    QCOMPARE(tab.linesModel()->rowCount(), 2);
    QCOMPARE(column(*tab.linesModel(), 6), QStringList({u"cancelled (counts nowhere)"_s, u"paid"_s}));

    // Another currency never mixes with the first.
    tab.setCurrency(u"AUD"_s);
    QCOMPARE(column(*works, EarningsWorksModel::Title), QStringList({u"Owl"_s}));
    QCOMPARE(column(*works, EarningsWorksModel::Earnings), QStringList({u"1.25"_s}));

    // February only, in dollars: the Owl did not sell then.
    tab.setCurrency(u"USD"_s);
    tab.setPeriod(PeriodChoice::Dates, QDate(2024, 2, 1), QDate(2024, 2, 29));
    QCOMPARE(column(*works, EarningsWorksModel::Title), QStringList({u"Fox & Hound"_s, u"Lost Work"_s}));
    // Owl's January sale lies outside the period, so it joins the list, ahead of the others with
    // its 1,000 views.
    QCOMPARE(column(*tab.neverSoldModel(), 0), QStringList({u"Owl"_s, u"Empty Room"_s, u"Quiet Pond"_s}));
    // The last 30 days from the first of March are February's too.
    tab.setPeriod(PeriodChoice::Last30Days);
    // Counting today, 30 days back from 1 March 2024 start on 1 February, as that February has 29
    // days. The sales of 5 and 6 February are in, those of January out.
    QCOMPARE(column(*works, EarningsWorksModel::Title), QStringList({u"Fox & Hound"_s, u"Lost Work"_s}));
    // The same report again: known lines, no units doubled.
    tab.setPeriod(PeriodChoice::All);
    tab.importFiles({usd});
    QCOMPARE(tab.importMessages(), QStringList({said(usd, 0, 4)}));
    // Owl still has 2 units, not 4.
    QCOMPARE(column(*works, EarningsWorksModel::Units), QStringList({u"1"_s, u"2"_s, u"1"_s}));
}

// The tab is made of widgets, so this main has to create a QApplication; the guiless one would not
// do.
QTEST_MAIN(TestEarningsTab)

#include "tst_earningstab.moc"

// SPDX-License-Identifier: MIT
#include "app/changesmodel.h"
#include "app/historytab.h"
#include "session/scansession.h"
#include "settings/settings.h"
#include "text/numberformat.h"
#include "widgetinput.h"

#include "app/design.h"

#include <QAbstractAxis>
#include <QAccessible>
#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QValueAxis>

using namespace Qt::StringLiterals;
using namespace history;

namespace {

// Builds one scan's rows from bare numbers. A work is known by its index: index 0 gives "Work 0"
// at ".../works/0/edit" in each call, so two calls with lists in the same order describe two scans
// of the same works, and a longer list adds new works at the end.
QList<StatsTable::Row> rows(const QList<qint64> &views, const QList<qint64> &sales = {})
{
    QList<StatsTable::Row> out;
    for (qsizetype i = 0; i < views.size(); ++i) {
        StatsTable::Row r;
        // Counts go in as zero-padded text, as in the CSV exports: a view count of 7 becomes
        // "0007", and the sequence number starts at 1, "00001".
        r[StatsTable::Seq] = text::zeroPadded(i + 1, 5);
        r[StatsTable::Title] = u"Work %1"_s.arg(i);
        r[StatsTable::Item] = u"http://127.0.0.1/works/%1/edit"_s.arg(i);
        r[StatsTable::Saleable] = u"Available on 1 product"_s;
        r[StatsTable::Views] = text::zeroPadded(views.at(i), 4);
        // A sales list shorter than the views list is filled up with 1, so a test that passes no
        // sales gets one sale for each work in each scan and hence no change in sales between
        // scans.
        r[StatsTable::Sales] = text::zeroPadded(i < sales.size() ? sales.at(i) : 1, 4);
        out.append(r);
    }
    return out;
}

// The chart's series of that name and kind (a line, or the area series that draws bars).
template<typename Series> Series *named(const QChart *chart, const QString &name)
{
    // Stops at the first series with the name. If that one is of another kind the cast gives null
    // and the search does not go on, so a null result means either no such name or the wrong kind
    // of series.
    const QList<QAbstractSeries *> all = chart->series();
    for (QAbstractSeries *s : all) {
        if (s->name() == name)
            return qobject_cast<Series *>(s);
    }
    return nullptr;
}

// Null when the name belongs to bars, which lets chartViews check the kind of drawing as well as
// the name.
QLineSeries *seriesNamed(const QChart *chart, const QString &name)
{
    return named<QLineSeries>(chart, name);
}

// The counterpart of seriesNamed for the gains view; the result can be handed to barTops, which
// does not check for null.
QAreaSeries *barsNamed(const QChart *chart, const QString &name)
{
    return named<QAreaSeries>(chart, name);
}

// The bars an area series draws, as (from, value) and (to, value) of each: every bar from zero.
QList<QPointF> barTops(QAreaSeries *bars)
{
    QList<QPointF> tops;
    const QList<QPointF> outline = bars->upperSeries()->points();
    // Each bar takes four points of the outline: (from, 0), (from, value), (to, value), (to, 0).
    // The two in the middle are kept, so a bar of 20 over the first day gives (day 0, 20) and (day
    // 1, 20). Points left over after the last full group of four are not looked at.
    for (qsizetype i = 0; i + 3 < outline.size(); i += 4) {
        // A bar that does not start and end on zero makes the whole result empty, so the caller's
        // comparison with the expected tops fails rather than passing on part of the outline.
        if (outline.at(i).y() != 0 || outline.at(i + 3).y() != 0)
            return {};
        tops << outline.at(i + 1) << outline.at(i + 2);
    }
    return tops;
}

// Returns the full list, unlike axisOf, so that a test can count the axes and notice a second
// value axis on one series.
QList<QAbstractAxis *> axesOf(QAbstractSeries *series, Qt::Orientation orientation)
{
    QList<QAbstractAxis *> out;
    const QList<QAbstractAxis *> axes = series->attachedAxes();
    for (QAbstractAxis *a : axes) {
        if (a->orientation() == orientation)
            out.append(a);
    }
    return out;
}

// Names come in the order the series were added to the chart. Tests that select several works at
// once sort them before comparing.
QStringList seriesNames(const QChart *chart)
{
    QStringList names;
    const QList<QAbstractSeries *> all = chart->series();
    for (const QAbstractSeries *s : all)
        names.append(s->name());
    return names;
}

// Gives the first axis of that orientation or null; callers cast it to QDateTimeAxis or QValueAxis
// and check the result, which covers a missing axis and one of the wrong type together.
QAbstractAxis *axisOf(QAbstractSeries *series, Qt::Orientation orientation)
{
    const QList<QAbstractAxis *> axes = series->attachedAxes();
    for (QAbstractAxis *a : axes) {
        if (a->orientation() == orientation)
            return a;
    }
    return nullptr;
}

// A fixed instant in UTC, so the milliseconds expected on the chart's time axis are the same in
// whatever time zone the tests run. Texts shown to the user are compared after toLocalTime().
const QDateTime kT0(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);

// Three works over three scans two days apart, then one more a day later, in Writing.
void fillHistory(HistoryStore &store)
{
    // The totals many tests rely on: views 100 + 2000 = 2100, then 140 + 2100 + 7 = 2247, then 150
    // + 2400 + 9 = 2559; sales 11, 13 and 17. Work 2 is missing from the first scan, so against
    // that scan it counts as new. Changing a number here changes the expected values in several
    // tests. The function returns void because QVERIFY leaves it with a plain return.
    QVERIFY(store.saveScan(Category::Writing, kT0, rows({100, 2000}, {1, 10}), false).ok);
    QVERIFY(store.saveScan(Category::Writing, kT0.addDays(2), rows({140, 2100, 7}, {1, 12, 0}), false).ok);
    QVERIFY(store.saveScan(Category::Writing, kT0.addDays(3), rows({150, 2400, 9}, {2, 15, 0}), false).ok);
}

} // namespace

// Qt Test calls the private slots in the order they are declared; a slot ending in _data fills the
// table whose rows the slot of the same name then runs through one by one. A typical test builds a
// temporary folder, a store in it, a session on the store and a tab on the session, in that order.
// Locals are destroyed in reverse, so the tab goes before the session and store it was given, and
// the folder goes last.
class TestHistoryTab : public QObject
{
    Q_OBJECT
private slots:
    void historyOff();
    void emptyHistorySaysHowToFillIt();
    void comparesTheLatestWithAnEarlierScan();
    void exportAndImportThroughTheDialogs();
    void changesNeverReplaceTheHistory_data();
    void changesNeverReplaceTheHistory();
    void chartViews_data();
    void chartViews();
    void selectedWorksHaveAChartOfTheirOwn();
    void worksOfOneTitleCarryTheirNumbers();
    void selectionSurvivesAnotherEarlierScan();
    void valueAxesFitTheData_data();
    void valueAxesFitTheData();
    void presetsNameTheirScan_data();
    void presetsNameTheirScan();
    void presetsInTheTab();
    void trendOrder();
    void chartSaysWhatItWillShow_data();
    void chartSaysWhatItWillShow();
    void dailyScanAndWhatItFound();
    void chartsAsATable();
    void tooltipStaysOnItsPoint_data();
    void tooltipStaysOnItsPoint();
    void ticksFitTheSpan_data();
    void ticksFitTheSpan();
    void longTitlesAreElidedInTheMiddle();
    void countColumnsSortLargestFirst_data();
    void countColumnsSortLargestFirst();
    void chartIsTheMainViewAndKeepsItsSplit();
    void scanListShowsWholeDates();
    void chartSwitchIsNamedAndReachable();
    void anotherStore_data();
    void anotherStore();

private slots:
    // Qt Test recognises this name and calls it once before the first test, wherever it stands
    // among the slots.
    void initTestCase();
};

void TestHistoryTab::initTestCase()
{
    // The split is remembered in the tool's settings: the tests' own, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    // Expected texts such as "2,559" and "1 May" depend on the default locale. It is set before
    // any tab is built because it applies to default QLocale objects created from then on.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

// Two ways to be without a history: a session with no store at all, and a store whose file is not
// a database. In both the tab must still be built and explain itself in its notice, in the second
// case with the path of the file concerned.
void TestHistoryTab::historyOff()
{
    ScanSession noneSession(nullptr);
    HistoryTab none(&noneSession);
    QVERIFY(none.noticeText().contains(u"off"_s));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"history.sqlite"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // An SQLite database starts with a fixed header, so a block of the letter x cannot be read as
    // one.
    f.write(QByteArray(4096, 'x'));
    // Closed before the store is made, so the bytes are written out and no handle of the test's
    // own is left on the file when the store opens it.
    f.close();
    HistoryStore store(path);
    ScanSession session(&store);
    HistoryTab tab(&session);
    QVERIFY2(tab.noticeText().contains(path), qPrintable(tab.noticeText()));
    QCOMPARE(tab.scansModel()->rowCount(), 0);
}

// No category is set here, so the notice also shows that a new tab starts with Art.
void TestHistoryTab::emptyHistorySaysHowToFillIt()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    ScanSession session(&store);
    HistoryTab tab(&session);
    QVERIFY2(tab.noticeText().contains(u"Import Exports..."_s), qPrintable(tab.noticeText()));
    QVERIFY(tab.noticeText().contains(u"No scans of Art"_s));
}

// Three scans a day apart with view totals of 30, 40 and 67. As the scan before the latest is also
// yesterday's, the first comparison is the same whether the tab goes by the previous scan or by
// the day.
void TestHistoryTab::comparesTheLatestWithAnEarlierScan()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    const QDateTime t0(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    QVERIFY(store.saveScan(Category::Writing, t0, rows({10, 20}), false).ok);
    QVERIFY(store.saveScan(Category::Writing, t0.addDays(1), rows({15, 20, 5}), false).ok);
    QVERIFY(store.saveScan(Category::Writing, t0.addDays(2), rows({40, 21, 6}), false).ok);
    ScanSession session(&store);
    HistoryTab tab(&session);
    tab.setCategory(Category::Writing);
    QCOMPARE(tab.scansModel()->rowCount(), 3);
    // Newest first; the one before the latest is compared at first.
    QCOMPARE(tab.scansModel()->index(0, 2).data().toString(), u"67"_s);
    // Row 2 is the oldest scan: 10 + 20 = 30. Column 2 of the scan list holds the total of views.
    QCOMPARE(tab.scansModel()->index(2, 2).data().toString(), u"30"_s);
    QCOMPARE(tab.changesModel()->rowCount(), 3);
    // Sorted by the change in views, largest first.
    QCOMPARE(tab.changesModel()->index(0, ChangesModel::ViewsDelta).data().toString(), u"+25"_s);
    // The argument is a row of the scan list, where 0 is the latest; row 2 is the first scan, so
    // Work 0 now shows 40 - 10 = +30.
    tab.compareWithRow(2);
    QCOMPARE(tab.changesModel()->index(0, ChangesModel::ViewsDelta).data().toString(), u"+30"_s);
    // Work 2 is not in the first scan. It comes last, after Work 1 with its gain of 1, although it
    // has 6 views itself: a new work is not ranked by its count.
    QCOMPARE(tab.changesModel()->index(2, ChangesModel::State).data().toString(), u"new"_s);
    QCOMPARE(tab.chart()->series().size(), 1); // one measure
    tab.setCategory(Category::Art);
    QCOMPARE(tab.scansModel()->rowCount(), 0);
}

// Runs both actions with functions in place of the real file dialogs: each one checks the request
// and answers at once through the chosen callback, so exportChanges() and importExports() are
// finished when they return and can be checked on the next line.
void TestHistoryTab::exportAndImportThroughTheDialogs()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    const QDateTime t0(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    QVERIFY(store.saveScan(Category::Art, t0, rows({10}), false).ok);
    QVERIFY(store.saveScan(Category::Art, t0.addDays(2), rows({30}), false).ok);
    ScanSession session(&store);
    HistoryTab tab(&session);
    const QString out = dir.filePath(u"changes.csv"_s);
    FileDialogs dialogs;
    dialogs.saveFile = [&](QWidget *, const FileDialogRequest &request,
                           const std::function<void(const QString &)> &chosen) {
        QCOMPARE(request.caption, u"Export changes to"_s);
        chosen(out);
    };
    dialogs.openFiles
        = [&](QWidget *, const FileDialogRequest &, const std::function<void(const QStringList &)> &) {
              // An export that asked for files to open would fail here. The function is replaced
              // further down, before the import.
              QFAIL("no file to open was asked for");
          };
    tab.setFileDialogs(dialogs);
    QStringList messages;
    connect(&tab, &HistoryTab::statusMessage, this, [&](const QString &m) { messages.append(m); });
    const QString comparison = tab.noticeText();
    tab.exportChanges();
    // Comparing the whole list also proves that the export reported itself exactly once.
    QCOMPARE(messages, QStringList {u"Exported changes to "_s + out});
    QVERIFY(tab.lastMessage());
    QCOMPARE(tab.lastMessage()->text(), u"Exported changes to "_s + out);
    QCOMPARE(tab.lastMessage()->icon(), QMessageBox::Information);
    // Plain text matters because the message holds a path: with rich text, characters such as < or
    // & in a folder name would be taken as markup.
    QCOMPARE(tab.lastMessage()->textFormat(), Qt::PlainText);
    QCOMPARE(tab.noticeText(), comparison); // the line says what is compared still
    // The box is still open after exportChanges() has returned, so the test closes it before going
    // on to the next action.
    tab.lastMessage()->accept();

    // A folder that is not there: the box says why.
    const QString nowhere = dir.filePath(u"gone/changes.csv"_s);
    dialogs.saveFile = [&](QWidget *, const FileDialogRequest &,
                           const std::function<void(const QString &)> &chosen) { chosen(nowhere); };
    // The local struct was changed after it was first handed over, so it is handed over again,
    // here and before the import.
    tab.setFileDialogs(dialogs);
    tab.exportChanges();
    QVERIFY(tab.lastMessage());
    QCOMPARE(tab.lastMessage()->icon(), QMessageBox::Warning);
    QVERIFY2(tab.lastMessage()->text().startsWith(u"Could not export the changes to "_s + nowhere),
        qPrintable(tab.lastMessage()->text()));
    QVERIFY(!QFile::exists(nowhere));
    QCOMPARE(tab.noticeText(), comparison);
    tab.lastMessage()->accept();
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The first export must have survived the failed second one. The last line of the file is Work
    // 0: one sale without change, 30 views, a gain of 30 - 10 = +20, and 10.00 a day because the
    // two scans are two days apart. Lines end in CRLF.
    QVERIFY(f.readAll().endsWith(
        "\"Work 0\",\"http://127.0.0.1/works/0/edit\",\"1\",\"0\",\"0\",\"0\",\"0\",\"0\",\"30\",\"+20\","
        "\"10.00\",\"\"\r\n"));

    const QString csv = dir.filePath(u"art-2024-04-01.csv"_s);
    QFile e(csv);
    QVERIFY(e.open(QIODevice::WriteOnly));
    // One work with the same address as Work 0 above and 2 views. The rows themselves hold neither
    // a category nor a date.
    e.write(
        "\"Seq\",\"Title\",\"Page\",\"Item\",\"Saleable\",\"Sales\",\"Sales%\",\"Comments\",\"Comments%\","
        "\"Favourtings\",\"Favourtings%\",\"Views\"\r\n\"00001\",\"Work 0\",\"001\","
        "\"http://127.0.0.1/works/0/edit\",\"Visible\",\"0000\",\"0.00%\",\"0000\",\"0.00%\",\"0000\","
        "\"0.00%\",\"0002\"\r\n");
    e.close();
    dialogs.openFiles = [&](QWidget *, const FileDialogRequest &request,
                            const std::function<void(const QStringList &)> &chosen) {
        QCOMPARE(request.caption, u"Import Exports"_s);
        chosen({csv});
    };
    tab.setFileDialogs(dialogs);
    // Set up before the first import and kept for the second, so that its count shows which of the
    // two sent the signal.
    QSignalSpy imported(&session, &ScanSession::scansImported);
    tab.importExports();
    QCOMPARE(messages.constLast(), u"1 of 1 files imported into the history of Art."_s);
    // The two saved scans and the imported one.
    QCOMPARE(tab.scansModel()->rowCount(), 3);
    QCOMPARE(imported.count(), 1);
    // The same file again adds no scan: nothing for the earnings to read again.
    tab.importExports();
    QCOMPARE(messages.constLast(), u"0 of 1 files imported into the history of Art."_s);
    QCOMPARE(imported.count(), 1);
}

// Each row names a file the user might pick as the target of the export by mistake.
void TestHistoryTab::changesNeverReplaceTheHistory_data()
{
    QTest::addColumn<QString>("file"); // in the history's folder
    QTest::newRow("the history") << u"history.sqlite"_s;
    QTest::newRow("its write-ahead log") << u"history.sqlite-wal"_s;
}

// The export must refuse such a target, say so both in the status message and in a warning box,
// and leave the history as it was.
void TestHistoryTab::changesNeverReplaceTheHistory()
{
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString historyPath = dir.filePath(u"history.sqlite"_s);
    HistoryStore store(historyPath);
    const QDateTime t0(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    QVERIFY(store.saveScan(Category::Art, t0, rows({10}), false).ok);
    QVERIFY(store.saveScan(Category::Art, t0.addDays(2), rows({30}), false).ok);
    ScanSession session(&store);
    HistoryTab tab(&session);
    FileDialogs dialogs;
    dialogs.saveFile
        = [&](QWidget *, const FileDialogRequest &, const std::function<void(const QString &)> &chosen) {
              chosen(dir.filePath(file));
          };
    tab.setFileDialogs(dialogs);
    QStringList messages;
    connect(&tab, &HistoryTab::statusMessage, this, [&](const QString &m) { messages.append(m); });
    QFile before(historyPath);
    QVERIFY(before.open(QIODevice::ReadOnly));
    // Taken after both scans are saved and the tab is built, so a difference found later can only
    // have come about from the export onwards.
    const QByteArray bytes = before.readAll();
    before.close();

    const QString comparison = tab.noticeText();
    tab.exportChanges();
    QCOMPARE(messages.size(), 1);
    // The history itself, or a file SQLite keeps beside it ("... is part of the history of your scans").
    QVERIFY2(messages.first().contains(u" the history of your scans"_s), qPrintable(messages.first()));
    QVERIFY(tab.lastMessage());
    QCOMPARE(tab.lastMessage()->icon(), QMessageBox::Warning);
    const QString box = tab.lastMessage()->text();
    QVERIFY2(
        box.contains(dir.filePath(file)) && box.contains(u" the history of your scans"_s), qPrintable(box));
    QCOMPARE(tab.noticeText(), comparison);
    QFile after(historyPath);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // Covers history.sqlite itself; the line below then reads the scans through the store that has
    // been open all along, which also matters when the chosen target was the file beside it.
    QCOMPARE(after.readAll(), bytes);
    QVERIFY(store.scans(Category::Art).ok); // still a history
}

// The expected points follow from the totals of fillHistory. Totals have one point for each scan,
// gains two for each bar, in the form barTops returns.
void TestHistoryTab::chartViews_data()
{
    QTest::addColumn<int>("measure");
    QTest::addColumn<bool>("gains");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<QPointF>>("points"); // of the line, or the tops of the bars
    // The time axis counts in milliseconds since the epoch, held as doubles, so the days after kT0
    // are turned into that unit.
    const auto at = [](int days) { return double(kT0.addDays(days).toMSecsSinceEpoch()); };
    QTest::newRow("views per scan") << int(Measure::Views) << false << u"Total views"_s
                                    << QList<QPointF> {{at(0), 2100}, {at(2), 2247}, {at(3), 2559}};
    QTest::newRow("sales per scan") << int(Measure::Sales) << false << u"Total sales"_s
                                    << QList<QPointF> {{at(0), 11}, {at(2), 13}, {at(3), 17}};
    // From one scan to the next, divided by the days between them: a bar as wide as that span.
    QTest::newRow("views gained per day")
        << int(Measure::Views) << true << u"Views gained per day"_s
        << QList<QPointF> {{at(0), 73.5}, {at(2), 73.5}, {at(2), 312}, {at(3), 312}};
    // Worked out the same way from sales of 11, 13 and 17: 2 over two days is 1 a day, 4 over one
    // day is 4.
    QTest::newRow("sales gained per day") << int(Measure::Sales) << true << u"Sales gained per day"_s
                                          << QList<QPointF> {{at(0), 1}, {at(2), 1}, {at(2), 4}, {at(3), 4}};
}

// Goes through both measures in both views and checks what is drawn, the axes it is drawn on, and
// the texts that go with it.
void TestHistoryTab::chartViews()
{
    QFETCH(int, measure);
    QFETCH(bool, gains);
    QFETCH(QString, name);
    QFETCH(QList<QPointF>, points);
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    fillHistory(store);
    ScanSession session(&store);
    HistoryTab tab(&session);
    tab.setCategory(Category::Writing);
    tab.setMeasure(Measure(measure));
    tab.setChartView(gains ? HistoryChart::View::Gains : HistoryChart::View::Totals);
    // One measure, one series, one value axis.
    QCOMPARE(seriesNames(tab.chart()), QStringList {name});
    QAbstractSeries *series = tab.chart()->series().constFirst();
    if (gains) {
        QCOMPARE(barTops(barsNamed(tab.chart(), name)), points);
    } else {
        QVERIFY(seriesNamed(tab.chart(), name));
        QCOMPARE(seriesNamed(tab.chart(), name)->points(), points);
    }
    QCOMPARE(tab.chart()->axes(Qt::Vertical).size(), 1);
    // The line above counts the axes in the chart, this one those attached to the series; both are
    // needed to show that the single axis is the one in use.
    QCOMPARE(axesOf(series, Qt::Vertical).size(), 1);
    auto *time = qobject_cast<QDateTimeAxis *>(axisOf(series, Qt::Horizontal));
    QVERIFY(time);
    QCOMPARE(time->alignment(), Qt::AlignBottom);
    // The axis runs from the first scan to the last with no margin on either side.
    QCOMPARE(time->min(), kT0.toLocalTime());
    QCOMPARE(time->max(), kT0.addDays(3).toLocalTime());
    auto *axis = qobject_cast<QValueAxis *>(axisOf(series, Qt::Vertical));
    QVERIFY(axis);
    for (const QPointF &p : std::as_const(points))
        QVERIFY(p.y() >= axis->min() && p.y() <= axis->max());
    // Bars stand on the zero line; a line of totals has an axis fitted to it, not from zero.
    if (gains)
        QCOMPARE(axis->min(), 0.0);
    else
        QVERIFY2(axis->min() > 0 || points.constFirst().y() < 20, qPrintable(QString::number(axis->min())));
    // The works' chart shows only with works selected.
    QVERIFY(tab.worksChartView()->isHidden());
    // Counts with the user's digit grouping.
    QVERIFY(tab.chart()->localizeNumbers());
    // The text ends in ": " and the value, so the last section is the number alone. With false it
    // is a whole count, with true a daily rate with two decimals: 1234.5 reads "1,234.50".
    QCOMPARE(HistoryChart::pointText(u"Total views"_s, {0, 12345}, false).section(u": "_s, -1), u"12,345"_s);
    QCOMPARE(HistoryChart::pointText(u"Views gained per day"_s, {0, 1234.5}, true).section(u": "_s, -1),
        u"1,234.50"_s);
    // The scan list shows the total of views whichever measure the chart has, so this holds for
    // the rows about sales as well.
    QCOMPARE(tab.scansModel()->index(0, 2).data().toString(), u"2,559"_s);
    const QString word = measure == int(Measure::Views) ? u"views"_s : u"sales"_s;
    QVERIFY(
        tab.chartView()->accessibleName().contains(gains ? word + u" gained per day"_s : u"total "_s + word));
}

// Follows one selection from a single work to two, then into the gains view and back to none,
// checking at each step that the category's chart and the works' chart stay apart.
void TestHistoryTab::selectedWorksHaveAChartOfTheirOwn()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    fillHistory(store);
    ScanSession session(&store);
    HistoryTab tab(&session);
    tab.setCategory(Category::Writing);
    tab.compareWithRow(2);
    QTreeView *view = tab.changesView();
    QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Rows move with the sort order, so a work is looked up by its title. The row is found in
    // changesModel() and used on the view's model, which relies on both having the same order. A
    // title not found gives -1, an invalid index that selects nothing.
    const auto rowOf = [&](const QString &title) {
        for (int r = 0; r < tab.changesModel()->rowCount(); ++r) {
            if (tab.changesModel()->index(r, ChangesModel::Title).data().toString() == title)
                return r;
        }
        return -1;
    };
    // isHidden() and not !isVisible(): the tab is not shown in this test, so no child is visible,
    // while isHidden() tells whether this chart itself was put away.
    QVERIFY(tab.worksChartView()->isHidden());
    view->selectionModel()->select(view->model()->index(rowOf(u"Work 0"_s), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(!tab.worksChartView()->isHidden());
    QCOMPARE(seriesNames(tab.chart()), QStringList {u"Total views"_s});
    QCOMPARE(seriesNames(tab.worksChart()), QStringList {u"Work 0"_s});
    QLineSeries *work = seriesNamed(tab.worksChart(), u"Work 0"_s);
    QCOMPARE(tab.worksChart()->axes(Qt::Vertical).size(), 1);
    auto *workAxis = qobject_cast<QValueAxis *>(axisOf(work, Qt::Vertical));
    // Work 0 has 100, 140 and 150 views. On the category's scale, which reaches 2559, its line
    // would look flat.
    QVERIFY(workAxis->max() < 1000); // its own scale, not the category's
    QVERIFY(workAxis->max() >= 150);
    // The two charts on one time axis.
    auto *time = qobject_cast<QDateTimeAxis *>(axisOf(work, Qt::Horizontal));
    auto *categoryTime = qobject_cast<QDateTimeAxis *>(tab.chart()->axes(Qt::Horizontal).value(0));
    QVERIFY(time && categoryTime);
    QCOMPARE(time->min(), categoryTime->min());
    QCOMPARE(time->max(), categoryTime->max());
    // With equal bounds and equally many ticks, the same date stands at the same place along both
    // axes.
    QCOMPARE(time->tickCount(), categoryTime->tickCount());
    // Kept to compare with after the second work joins and again after the switch to bars.
    const QColor colour = work->pen().color();

    // A second work joins with the usual multi-selection: the first keeps its colour.
    view->selectionModel()->select(
        view->model()->index(rowOf(u"Work 2"_s), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(tab.worksChart()->series().size(), 2);
    QCOMPARE(seriesNamed(tab.worksChart(), u"Work 0"_s)->pen().color(), colour);
    QVERIFY(seriesNamed(tab.worksChart(), u"Work 2"_s)->pen().color() != colour);
    // Compares pointers: both lines must share one axis object, not merely two axes with equal
    // bounds.
    QCOMPARE(axisOf(seriesNamed(tab.worksChart(), u"Work 2"_s), Qt::Vertical),
        axisOf(seriesNamed(tab.worksChart(), u"Work 0"_s), Qt::Vertical));

    // The gains view draws the works as bars side by side in each span; a new work from its first scan.
    tab.setChartView(HistoryChart::View::Gains);
    // Takes fractions of a day, unlike the helper in chartViews_data, because bars side by side
    // begin in the middle of a span.
    const auto at = [](double days) { return double(kT0.toMSecsSinceEpoch()) + days * 24 * 3600 * 1000; };
    // With two works selected each gets half of a span. Work 0 gained 40 views over two days, so
    // 20 a day on days 0 to 1, then 10 on the first half of the last day. The other half of the
    // first span stays empty, as Work 2 had no count at its start.
    QCOMPARE(barTops(barsNamed(tab.worksChart(), u"Work 0"_s)),
        (QList<QPointF> {{at(0), 20}, {at(1), 20}, {at(2), 10}, {at(2.5), 10}}));
    // One bar only, in the second half of the last span: from 7 to 9 views in one day.
    QCOMPARE(barTops(barsNamed(tab.worksChart(), u"Work 2"_s)), (QList<QPointF> {{at(2.5), 2}, {at(3), 2}}));
    QCOMPARE(barsNamed(tab.worksChart(), u"Work 0"_s)->color(), colour);
    QCOMPARE(qobject_cast<QValueAxis *>(tab.worksChart()->axes(Qt::Vertical).value(0))->min(), 0.0);

    view->clearSelection();
    QVERIFY(tab.worksChartView()->isHidden());
}

// Two works share a title and differ only in their address, so the chart's names must add the
// number from the address to tell them apart. "Work 2", whose title occurs once, stays without
// one.
void TestHistoryTab::worksOfOneTitleCarryTheirNumbers()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    QList<StatsTable::Row> scan = rows({10, 20, 30});
    const QString title = u"Letter from the Lighthouse"_s;
    scan[0][StatsTable::Title] = title;
    scan[0][StatsTable::Item] = u"http://127.0.0.1/works/1046-letter-from-the-lighthouse/edit"_s;
    scan[1][StatsTable::Title] = title;
    scan[1][StatsTable::Item] = u"http://127.0.0.1/works/1041-letter-from-the-lighthouse/edit"_s;
    QVERIFY(store.saveScan(Category::Art, kT0, scan, false).ok);
    // Raises the first of the two from 10 views to 40 for a second scan; with a single scan there
    // would be nothing to compare and no chart.
    scan[0][StatsTable::Views] = u"0040"_s;
    QVERIFY(store.saveScan(Category::Art, kT0.addDays(1), scan, false).ok);
    ScanSession session(&store);
    HistoryTab tab(&session);
    QTreeView *view = tab.changesView();
    view->selectAll();
    QStringList names = seriesNames(tab.worksChart());
    // The order of the series is not what is tested here, so the names are sorted; 1041 then comes
    // before 1046.
    names.sort();
    QCOMPARE(names, (QStringList {title + u" (1041)"_s, title + u" (1046)"_s, u"Work 2"_s}));
    QStringList labels;
    const QList<QAbstractSeries *> all = tab.worksChart()->series();
    for (QAbstractSeries *series : all)
        labels.append(tab.worksChart()->legend()->markers(series).value(0)->label());
    labels.sort();
    QCOMPARE(labels, names);
    // The number is the run of digits at the start of the path segment:
    // "1046-letter-from-the-lighthouse" gives 1046, and a segment with digits alone, such as "7",
    // works too.
    QCOMPARE(HistoryChart::workNumber(u"http://127.0.0.1/works/1046-letter-from-the-lighthouse/edit"_s),
        u"1046"_s);
    QCOMPARE(HistoryChart::workNumber(u"http://127.0.0.1/works/7/edit"_s), u"7"_s);
    // An address without a number leaves the title as it is, even when a number is asked for: no
    // empty brackets are added.
    QCOMPARE(HistoryChart::workLabel(title, u"http://127.0.0.1/about"_s, true), title);
    // A long title keeps its number at the end of the legend.
    const QString longTitle = u"Letter from the Lighthouse at the End of the Long Northern Road"_s;
    QVERIFY(HistoryChart::legendLabel(longTitle + u" (1046)"_s).endsWith(u"(1046)"_s));
}

// Refilling the list after a change of comparison must bring back the selection by work, not by
// row, because the rows may be in another order by then.
void TestHistoryTab::selectionSurvivesAnotherEarlierScan()
{
    // Declared first and so destroyed last: setPreset() stores its choice in the settings, and
    // this keeps that choice from reaching other tests.
    const Settings::Temporary settings;
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    fillHistory(store);
    ScanSession session(&store);
    HistoryTab tab(&session);
    tab.setCategory(Category::Writing);
    QTreeView *view = tab.changesView();
    const auto selectedTitles = [&] {
        QStringList titles;
        // Hides the helper function rows() inside this lambda; selectedRows() gives the index in
        // column 0, whose text is the title.
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        for (const QModelIndex &i : rows)
            titles.append(i.data().toString());
        titles.sort();
        return titles;
    };
    for (int r = 0; r < tab.changesModel()->rowCount(); ++r) {
        const QString title = tab.changesModel()->index(r, ChangesModel::Title).data().toString();
        // Works 0 and 2 are picked so that one work of the selection is new against the first scan
        // and the one between them is not selected.
        if (title == u"Work 0"_s || title == u"Work 2"_s)
            view->selectionModel()->select(
                view->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QCOMPARE(selectedTitles(), (QStringList {u"Work 0"_s, u"Work 2"_s}));
    tab.compareWithRow(2);
    QCOMPARE(selectedTitles(), (QStringList {u"Work 0"_s, u"Work 2"_s}));
    QCOMPARE(tab.worksChart()->series().size(), 2);
    tab.setPreset(HistoryTab::Preset::PreviousScan);
    QCOMPARE(selectedTitles(), (QStringList {u"Work 0"_s, u"Work 2"_s}));
    QCOMPARE(tab.chosenWorks().size(), 2);
    // A new scan saved keeps them too.
    QVERIFY(store.saveScan(Category::Writing, kT0.addDays(4), rows({160, 2500, 10}), false).ok);
    tab.showScans(Category::Writing);
    QCOMPARE(selectedTitles(), (QStringList {u"Work 0"_s, u"Work 2"_s}));
    // Another category's works are others.
    tab.setCategory(Category::Art);
    // The selection belongs to the category: after the change to Art no work of Writing may be
    // left in it.
    QVERIFY(tab.chosenWorks().isEmpty());
}

// The last two columns are passed on to valueRange(): whether zero must be on the axis, as under
// bars, and whether the values are whole counts, as totals are.
void TestHistoryTab::valueAxesFitTheData_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<bool>("withZero");
    QTest::addColumn<bool>("wholeNumbers");
    QTest::newRow("totals close together") << 28750.0 << 29432.0 << false << true;
    QTest::newRow("a few sales") << 3.0 << 4.0 << false << true;
    // Low and high are equal, so the range must be widened or the axis would have no height.
    QTest::newRow("one value") << 17.0 << 17.0 << false << true;
    QTest::newRow("gains per day") << 0.25 << 1.5 << true << false;
    QTest::newRow("gains and losses") << -12.5 << 312.0 << true << false;
    QTest::newRow("no gain at all") << 0.0 << 0.0 << true << false;
    // Needs enough decimals: with one decimal the labels of an axis this short would repeat.
    QTest::newRow("tiny rates") << 0.01 << 0.04 << true << false;
}

// Checks rules rather than exact bounds, so the way round numbers are chosen can change as long as
// the data fits and the labels can be told apart.
void TestHistoryTab::valueAxesFitTheData()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(bool, withZero);
    QFETCH(bool, wholeNumbers);
    const HistoryChart::ValueRange r = HistoryChart::valueRange(low, high, withZero, wholeNumbers);
    QVERIFY(r.low <= low && r.high >= high);
    QVERIFY(r.high > r.low);
    if (withZero)
        QVERIFY(r.low <= 0 && r.high >= 0);
    else if (low > 0)
        QVERIFY2(
            r.low > 0 && r.low >= low - (high - low + 2), qPrintable(QString::number(r.low))); // not from 0
    // The ticks fall on the bounds and never read the same.
    QVERIFY(r.ticks >= 2 && r.ticks <= 11);
    QStringList labels;
    // Rebuilds the labels as an axis with evenly spaced ticks would write them, with the decimals
    // the range asks for. A set drops duplicates, so equal sizes mean that no label occurs twice.
    for (int i = 0; i < r.ticks; ++i)
        labels.append(QString::number(r.low + (r.high - r.low) * i / (r.ticks - 1), 'f', r.decimals));
    QCOMPARE(QSet<QString>(labels.cbegin(), labels.cend()).size(), labels.size());
}

void TestHistoryTab::presetsNameTheirScan_data()
{
    QTest::addColumn<QList<QDateTime>>("scans"); // newest first
    QTest::addColumn<QList<int>>("rows"); // previous, a day, a week, a month ago; -1: off
    // Local time, because "a day ago" goes by the calendar day of the user; times given in UTC
    // could fall on another date in some zones.
    const auto local = [](int month, int day, int hour, int minute = 0) {
        return QDateTime(QDate(2024, month, day), QTime(hour, minute), Qt::LocalTime);
    };
    // A day ago is row 2, from 21:00 the evening before, though that is just 12 hours earlier: the
    // date decides, not 24 full hours. A week ago is 3 May, a month ago 10 April.
    QTest::newRow("every age") << QList<QDateTime> {local(5, 10, 9), local(5, 10, 8, 50), local(5, 9, 21),
        local(5, 3, 9), local(4, 10, 9)}
                               << QList<int> {1, 2, 3, 4};
    // Ten minutes before is the previous scan, never "a day ago".
    QTest::newRow("twice today") << QList<QDateTime> {local(5, 10, 9), local(5, 10, 8, 50)}
                                 << QList<int> {1, -1, -1, -1};
    // 23 and a half hours earlier and still yesterday, so the same scan answers to both the
    // previous scan and a day ago.
    QTest::newRow("yesterday, a little later in the day")
        << QList<QDateTime> {local(5, 10, 9), local(5, 9, 9, 30)} << QList<int> {1, 1, -1, -1};
    // The latest scan is not compared with itself, so there is nothing for any preset to name.
    QTest::newRow("one scan") << QList<QDateTime> {local(5, 10, 9)} << QList<int> {-1, -1, -1, -1};
}

// Works on plain scan times without a store or a tab; takenAt is all that is filled in.
void TestHistoryTab::presetsNameTheirScan()
{
    QFETCH(QList<QDateTime>, scans);
    // Hides the helper function rows() in this test.
    QFETCH(QList<int>, rows);
    QList<ScanInfo> newestFirst;
    for (const QDateTime &t : std::as_const(scans)) {
        ScanInfo s;
        s.takenAt = t;
        newestFirst.append(s);
    }
    // The order must match the four numbers in each row of the table, which are read by position.
    const QList<HistoryTab::Preset> presets = {HistoryTab::Preset::PreviousScan, HistoryTab::Preset::DayAgo,
        HistoryTab::Preset::WeekAgo, HistoryTab::Preset::MonthAgo};
    // presetRow() gives no value when no scan fits; -1 stands for that in the table, as it cannot
    // be a row.
    for (qsizetype i = 0; i < presets.size(); ++i)
        QCOMPARE(HistoryTab::presetRow(newestFirst, presets.at(i)).value_or(-1), rows.at(i));
}

// View counts of 100, 140 and 141 make the chosen scan readable from the change: +41 is against
// yesterday's, +1 against the one ten minutes before.
void TestHistoryTab::presetsInTheTab()
{
    const Settings::Temporary settings;
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    // Yesterday's scan and one ten minutes before the latest.
    QVERIFY(store.saveScan(Category::Writing, kT0, rows({100}), false).ok);
    QVERIFY(store.saveScan(Category::Writing, kT0.addDays(1), rows({140}), false).ok);
    QVERIFY(store.saveScan(Category::Writing, kT0.addDays(1).addSecs(600), rows({141}), false).ok);
    {
        ScanSession session(&store);
        HistoryTab tab(&session);
        tab.setCategory(Category::Writing);
        // The first time: since yesterday, not since ten minutes ago.
        QCOMPARE(tab.preset(), std::optional<HistoryTab::Preset>(HistoryTab::Preset::DayAgo));
        QCOMPARE(tab.changesModel()->index(0, ChangesModel::ViewsDelta).data().toString(), u"+41"_s);
        QComboBox *box = tab.compareBox();
        QCOMPARE(box->currentText(), u"A day ago"_s);
        // Whether an entry can be chosen is a property of its item, so the box's model is needed
        // and not just its texts.
        const auto *items = qobject_cast<QStandardItemModel *>(box->model());
        QStringList captions, on;
        for (int i = 0; i < box->count(); ++i) {
            captions.append(box->itemText(i));
            if (items->item(i)->isEnabled())
                on.append(box->itemText(i));
        }
        // The first four entries only: the box can also show "A scan picked in the list", which is
        // not one of the presets.
        QCOMPARE(captions.mid(0, 4),
            (QStringList {u"The previous scan"_s, u"A day ago"_s, u"A week ago"_s, u"A month ago"_s}));
        QCOMPARE(on, (QStringList {u"The previous scan"_s, u"A day ago"_s}));
        // Off: no scan is that old.
        tab.setPreset(HistoryTab::Preset::WeekAgo);
        // Asking for a preset that is off changes nothing: the one in use stays.
        QCOMPARE(tab.preset(), std::optional<HistoryTab::Preset>(HistoryTab::Preset::DayAgo));
        tab.setPreset(HistoryTab::Preset::PreviousScan);
        QCOMPARE(tab.changesModel()->index(0, ChangesModel::ViewsDelta).data().toString(), u"+1"_s);
        QCOMPARE(box->currentText(), u"The previous scan"_s);
        // A scan picked in the list names no preset.
        tab.compareWithRow(2);
        QVERIFY(!tab.preset());
        QCOMPARE(box->currentText(), u"A scan picked in the list"_s);
        QCOMPARE(tab.changesModel()->index(0, ChangesModel::ViewsDelta).data().toString(), u"+41"_s);
    }
    // The choice is remembered.
    ScanSession session(&store);
    HistoryTab again(&session);
    again.setCategory(Category::Writing);
    // The last preset chosen is remembered, not the scan picked from the list after it.
    QCOMPARE(again.preset(), std::optional<HistoryTab::Preset>(HistoryTab::Preset::PreviousScan));
    QCOMPARE(again.compareBox()->currentText(), u"The previous scan"_s);
}

// Four works over four days, with counts chosen so that their daily gains rise, fall or stay
// level. The trend is read after the tab is built, so the test waits for it before it looks at the
// order.
void TestHistoryTab::trendOrder()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    // Views per day: rising 1, 2, 4; falling 5, 3, 1; the steady two 2, 2, 2, saved B first.
    const QList<QList<qint64>> views = {{0, 1, 3, 7}, {0, 5, 8, 9}, {0, 2, 4, 6}, {0, 2, 4, 6}};
    const QStringList titles = {u"Rising"_s, u"Falling"_s, u"Steady B"_s, u"Steady A"_s};
    for (int day = 0; day < 4; ++day) {
        QList<qint64> v;
        for (const QList<qint64> &w : views)
            v.append(w.at(day));
        QList<StatsTable::Row> scan = rows(v);
        for (qsizetype i = 0; i < scan.size(); ++i)
            scan[i][StatsTable::Title] = titles.at(i);
        QVERIFY(store.saveScan(Category::Art, kT0.addDays(day), scan, false).ok);
    }
    ScanSession session(&store);
    HistoryTab tab(&session);
    // The signal comes later, once the event loop runs, which is why a spy made after the tab
    // still catches it. QTRY_VERIFY keeps the loop running while it waits.
    QSignalSpy read(&tab, &HistoryTab::trendsRead);
    QTRY_VERIFY(tab.trendsShown());
    QCOMPARE(read.count(), 1);
    ChangesModel *model = tab.changesModel();
    const auto order = [&] {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out.append(model->index(r, ChangesModel::Title).data().toString());
        return out;
    };
    QHeaderView *header = tab.changesView()->header();
    header->setSortIndicator(ChangesModel::Trend, Qt::DescendingOrder);
    // The two level works tie, and a tie goes by title, so A stands before B although B was saved
    // first.
    QCOMPARE(order(), (QStringList {u"Rising"_s, u"Steady A"_s, u"Steady B"_s, u"Falling"_s}));
    header->setSortIndicator(ChangesModel::Trend, Qt::AscendingOrder);
    // Turning the order round leaves the tie as it was: still A before B.
    QCOMPARE(order(), (QStringList {u"Falling"_s, u"Steady A"_s, u"Steady B"_s, u"Rising"_s}));
    // The figures are the cell's tooltip and what a screen reader says.
    const QModelIndex rising = model->index(order().indexOf(u"Rising"_s), ChangesModel::Trend);
    QCOMPARE(rising.data(Qt::AccessibleTextRole).toString(), u"Views per day: 1, 2, 4"_s);
    QCOMPARE(rising.data(Qt::ToolTipRole).toString(), u"Views per day: 1, 2, 4"_s);
    QCOMPARE(rising.data(ChangesModel::TrendRole).value<QList<double>>(), (QList<double> {1, 2, 4}));
    QCOMPARE(model->headerData(ChangesModel::Trend, Qt::Horizontal).toString(), u"Trend"_s);
    const QString since = QLocale().toString(kT0.toLocalTime().date(), u"d MMM"_s);
    // Each level work counts as neither faster nor slower, which leaves one of each. The date is
    // that of the first scan.
    QCOMPARE(tab.trendSummary(),
        u"Since %1: 1 work gains views faster, 1 slower; fastest: Rising; slowing most: Falling."_s.arg(
            since));
    // The trend follows the measure.
    tab.setMeasure(Measure::Sales);
    // rows() gave each work one sale in each scan, so the gains are 0 for all of them and the text
    // is the same on any row, even if the change of measure has moved the works.
    QCOMPARE(rising.data(Qt::AccessibleTextRole).toString(), u"Sales per day: 0, 0, 0"_s);
    // With no work faster or slower the summary ends after the counts and names none.
    QCOMPARE(tab.trendSummary(), u"Since %1: 0 works gain sales faster, 0 slower."_s.arg(since));
}

void TestHistoryTab::chartSaysWhatItWillShow_data()
{
    QTest::addColumn<int>("scans");
    QTest::addColumn<QString>("message");
    QTest::newRow("none")
        << 0
        << u"No scan of Writing yet: scan Writing on the RedBubble tab, or bring in earlier CSV "
           "exports with \"Import Exports...\"; the chart shows what changes from the second "
           "scan on."_s;
    QTest::newRow("one")
        << 1 << u"One scan of Writing so far: the chart shows what changes from the second scan on."_s;
    // From two scans on there is a change to draw, and the message must be empty.
    QTest::newRow("two") << 2 << QString();
}

// The message and the chart exclude each other: a text means no axes and no series, an empty text
// means both are there.
void TestHistoryTab::chartSaysWhatItWillShow()
{
    QFETCH(int, scans);
    QFETCH(QString, message);
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    // Each scan comes a day after the last with one view more, so two scans are enough for a real
    // change.
    for (int i = 0; i < scans; ++i)
        QVERIFY(store.saveScan(Category::Writing, kT0.addDays(i), rows({10 + i}), false).ok);
    ScanSession session(&store);
    HistoryTab tab(&session);
    tab.setCategory(Category::Writing);
    QCOMPARE(tab.chartMessage(), message);
    // No axes labelled with hours for a history that cannot show a change.
    QCOMPARE(tab.chart()->axes().isEmpty(), !message.isEmpty());
    QCOMPARE(tab.chart()->series().isEmpty(), !message.isEmpty());
}

// The spans are chosen around the points where the label must change: within one day, across one
// midnight, over days, and over years.
void TestHistoryTab::ticksFitTheSpan_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<qint64>("spanMs");
    QTest::addColumn<QString>("format");
    const QDateTime morning(QDate(2024, 5, 1), QTime(8, 0));
    // The LL suffix keeps the sums in 64 bits: 800 days are 69,120,000,000 ms, far beyond what a
    // 32-bit integer holds.
    constexpr qint64 hour = 3600LL * 1000;
    QTest::newRow("hours of one day") << morning << 6 * hour << u"HH:mm"_s;
    // From 08:00 to 08:00 the next day the hour alone would read the same at both ends, so the
    // date is needed as well.
    QTest::newRow("a market day apart") << morning << 24 * hour << u"d MMM HH:mm"_s;
    QTest::newRow("weeks") << morning << 21 * 24 * hour << u"d MMM"_s;
    // Labels show the date alone, so ticks less than a day apart could repeat one. Four ticks over
    // 73 hours are 24 hours and 20 minutes apart and fall on 1, 2, 3 and 4 May.
    QTest::newRow("three days and an hour") << morning << 73 * hour << u"d MMM"_s;
    QTest::newRow("years") << morning << 800 * 24 * hour << u"MMM yyyy"_s;
}

// Format and tick count come from two separate functions, and the labels are distinct only if they
// agree with each other; a change to one must be tried against the other.
void TestHistoryTab::ticksFitTheSpan()
{
    QFETCH(QDateTime, from);
    QFETCH(qint64, spanMs);
    QFETCH(QString, format);
    QCOMPARE(HistoryChart::tickFormat(from, spanMs), format);
    // The ticks fall evenly over the span: no two of them read the same.
    const int ticks = HistoryChart::tickCount(spanMs);
    // Two ticks at least, one at each end, and no division by zero in the loop below.
    QVERIFY(ticks >= 2);
    QStringList labels;
    for (int i = 0; i < ticks; ++i)
        labels.append(from.addMSecs(spanMs * i / (ticks - 1)).toString(format));
    QCOMPARE(QSet<QString>(labels.cbegin(), labels.cend()).size(), labels.size());
}

// Both ends of a long label must stay readable: the start says what is drawn, and the end may be
// what tells two works apart. The second half checks that the shortening stops at the legend.
void TestHistoryTab::longTitlesAreElidedInTheMiddle()
{
    const QString title
        = u"Letter from the Lighthouse at the End of the Long Northern Road, Second Edition"_s;
    const QString label = HistoryChart::legendLabel(u"Views of "_s + title);
    // Shorter than the title alone, although "Views of " was put in front of it.
    QVERIFY(label.size() < title.size());
    QVERIFY2(
        label.startsWith(u"Views of Letter"_s) && label.endsWith(u"Second Edition"_s), qPrintable(label));
    QVERIFY(label.contains(u'\u2026'));
    // A label that is short enough comes back unchanged.
    QCOMPARE(HistoryChart::legendLabel(u"Views of Work 0"_s), u"Views of Work 0"_s);

    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    QList<StatsTable::Row> scan = rows({10});
    scan[0][StatsTable::Title] = title;
    QVERIFY(store.saveScan(Category::Art, kT0, scan, false).ok);
    scan[0][StatsTable::Views] = u"0020"_s;
    QVERIFY(store.saveScan(Category::Art, kT0.addDays(1), scan, false).ok);
    ScanSession session(&store);
    HistoryTab tab(&session);
    // The scan holds one work, so row 0 is that work.
    tab.changesView()->selectionModel()->select(
        tab.changesView()->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QLineSeries *work = seriesNamed(tab.worksChart(), title); // the whole title, for the tooltip
    QVERIFY(work);
    const QList<QLegendMarker *> markers = tab.worksChart()->legend()->markers(work);
    QCOMPARE(markers.size(), 1);
    // The series keeps its full name while its marker carries the shortened text, so the label is
    // set on the marker apart from the name.
    QCOMPARE(markers.first()->label(), HistoryChart::legendLabel(title));
}

// The second column says whether the first click on a header should sort downwards, as for
// numbers, or from A to Z, as for text.
void TestHistoryTab::countColumnsSortLargestFirst_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("counts");
    QTest::newRow("views gained") << int(ChangesModel::ViewsDelta) << true;
    QTest::newRow("sales") << int(ChangesModel::Sales) << true;
    QTest::newRow("views per day") << int(ChangesModel::ViewsPerDay) << true;
    QTest::newRow("trend") << int(ChangesModel::Trend) << true; // rising first
    QTest::newRow("title") << int(ChangesModel::Title) << false;
    QTest::newRow("state") << int(ChangesModel::State) << false;
}

void TestHistoryTab::countColumnsSortLargestFirst()
{
    QFETCH(int, column);
    QFETCH(bool, counts);
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    fillHistory(store);
    ScanSession session(&store);
    HistoryTab tab(&session);
    tab.setCategory(Category::Writing);
    tab.compareWithRow(2);
    // A real window of the usual size is needed, because the click is aimed at a position in the
    // header.
    tab.resize(design::twipsToPixels(&tab, design::kWindowWidthTwips),
        design::twipsToPixels(&tab, design::kWindowHeightTwips));
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QHeaderView *header = tab.changesView()->header();
    // Brings the column into view first; one beyond the right edge would have no place in the
    // header's viewport to click on.
    tab.changesView()->scrollTo(tab.changesView()->model()->index(0, column));
    QVERIFY(header->isSortIndicatorShown());
    // Start from another column, so the click is the first on this one.
    const int other = column == ChangesModel::Comments ? ChangesModel::Favourites : ChangesModel::Comments;
    header->setSortIndicator(other, Qt::AscendingOrder);
    const auto click = [&] {
        // The middle of the section, well away from its edges, where a press would start to resize
        // the column. sectionViewportPosition() already allows for scrolling.
        const QPoint at(
            header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &press);
        // The header acts on the release, and only after a press on the same section, so both
        // events are sent, and to the viewport, which is what receives the mouse.
        QMouseEvent release(QEvent::MouseButtonRelease, at, header->viewport()->mapToGlobal(at),
            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &release);
    };
    click();
    QCOMPARE(header->sortIndicatorSection(), column);
    const Qt::SortOrder first = counts ? Qt::DescendingOrder : Qt::AscendingOrder;
    QCOMPARE(header->sortIndicatorOrder(), first);
    if (column == ChangesModel::ViewsDelta)
        QCOMPARE(tab.changesModel()->index(0, column).data().toString(), u"+400"_s);
    // A second click on the same column must turn the order round, whichever way the first one
    // sorted.
    click();
    QCOMPARE(header->sortIndicatorSection(), column);
    QCOMPARE(header->sortIndicatorOrder(),
        first == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (column == ChangesModel::ViewsDelta)
        QCOMPARE(tab.changesModel()->index(tab.changesModel()->rowCount() - 1, column).data().toString(),
            u"+400"_s);
}

// Two tabs, one after the other, stand for two runs of the program: the first has its split moved,
// the second must open with the same sizes.
void TestHistoryTab::chartIsTheMainViewAndKeepsItsSplit()
{
    const Settings::Temporary settings;
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    fillHistory(store);
    // Outside the inner block, as the sizes must outlive the first tab.
    QList<int> moved;
    {
        ScanSession session(&store);
        HistoryTab tab(&session);
        tab.setCategory(Category::Writing);
        tab.resize(design::twipsToPixels(&tab, design::kWindowWidthTwips),
            design::twipsToPixels(&tab, design::kWindowHeightTwips));
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // The chart's plot takes at least a third of the tab.
        QTRY_VERIFY2(tab.chart()->plotArea().height() * 3 >= tab.height(),
            qPrintable(u"plot %1 of %2"_s.arg(tab.chart()->plotArea().height()).arg(tab.height())));
        // The person drags the split down.
        dragSplitter(tab.splitter(), 60);
        moved = tab.splitter()->sizes();
        QVERIFY(moved.first() > tab.chartView()->minimumHeight());
    }
    // The next run opens with the split as it was left.
    ScanSession againSession(&store);
    HistoryTab again(&againSession);
    again.setCategory(Category::Writing);
    // The same window size as before; with another height the two panes could not have the same
    // pixel sizes.
    again.resize(design::twipsToPixels(&again, design::kWindowWidthTwips),
        design::twipsToPixels(&again, design::kWindowHeightTwips));
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QTRY_COMPARE(again.splitter()->sizes(), moved);
}

// Shows the tab at its usual size and measures the columns of the scan list against the texts in
// them.
void TestHistoryTab::scanListShowsWholeDates()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    fillHistory(store);
    ScanSession session(&store);
    HistoryTab tab(&session);
    tab.setCategory(Category::Writing);
    tab.resize(design::twipsToPixels(&tab, design::kWindowWidthTwips),
        design::twipsToPixels(&tab, design::kWindowHeightTwips));
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    const QString when = QLocale().toString(kT0.addDays(3).toLocalTime(), QLocale::ShortFormat);
    QCOMPARE(tab.scansModel()->index(0, 0).data().toString(), when);
    QTreeView *scans = tab.scansView();
    // Every column as wide as its contents, and no side scroll.
    for (int c = 0; c < tab.scansModel()->columnCount(); ++c) {
        const int text
            = scans->fontMetrics().horizontalAdvance(tab.scansModel()->index(0, c).data().toString());
        // Strictly wider than the text, measured in the view's own font, so that the date is not
        // cut short. The first row stands for the rest.
        QVERIFY2(scans->columnWidth(c) > text, qPrintable(QString::number(c)));
    }
    QTRY_VERIFY(scans->isVisible());
    QVERIFY(!scans->horizontalScrollBar()->isVisible());
    // The check on the scroll bar alone would also pass if the bar were merely switched off; this
    // one shows that the columns really fit.
    QVERIFY(scans->header()->length() <= scans->viewport()->width());
}

// The radio buttons are found by their text, then checked through the accessibility interface and
// the focus chain, which is what a screen reader and the Tab key go by.
void TestHistoryTab::chartSwitchIsNamedAndReachable()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    fillHistory(store);
    ScanSession session(&store);
    HistoryTab tab(&session);
    tab.setCategory(Category::Writing);
    QRadioButton *totals = nullptr;
    QRadioButton *gains = nullptr;
    const QList<QRadioButton *> radios = tab.findChildren<QRadioButton *>();
    for (QRadioButton *r : radios) {
        if (r->text() == u"Gains per day"_s)
            gains = r;
        else if (r->text() == u"Totals per scan"_s)
            totals = r;
    }
    QVERIFY(totals && gains);
    QCOMPARE(totals->text(), u"Totals per scan"_s);
    QAccessibleInterface *g = QAccessible::queryAccessibleInterface(gains);
    QCOMPARE(g->role(), QAccessible::RadioButton);
    QCOMPARE(g->text(QAccessible::Name), u"Gains per day"_s);
    // The buttons' parent is what groups them for a screen reader, so it needs both the role and a
    // name.
    QAccessibleInterface *group = QAccessible::queryAccessibleInterface(gains->parentWidget());
    QCOMPARE(group->role(), QAccessible::Grouping);
    QCOMPARE(group->text(QAccessible::Name), u"Chart"_s);
    QVERIFY(!QAccessible::queryAccessibleInterface(tab.chartView())->text(QAccessible::Name).isEmpty());
    // The keyboard reaches the switch after the box of private works and the measure.
    QRadioButton *views = nullptr;
    QRadioButton *comments = nullptr;
    for (QRadioButton *r : radios) {
        if (r->text() == u"Views"_s)
            views = r;
        else if (r->text() == u"Comments"_s)
            comments = r;
    }
    QVERIFY(views && comments);
    // nextInFocusChain() gives the very next widget, whether or not it takes the focus, so a
    // widget put in between would break this check.
    QCOMPARE(tab.findChild<QCheckBox *>()->nextInFocusChain(), views);
    QCOMPARE(
        QAccessible::queryAccessibleInterface(views->parentWidget())->text(QAccessible::Name), u"Measure"_s);
    // "Comments" ends the group of measures, and the group of chart views follows straight after
    // it.
    QCOMPARE(comments->nextInFocusChain(), totals);
    QCOMPARE(totals->nextInFocusChain(), gains);
    gains->click();
    // The click must reach the chart's builder as well as the drawing, which the line below checks
    // by the name of the series.
    QCOMPARE(tab.chartBuilder()->view(), HistoryChart::View::Gains);
    QCOMPARE(seriesNames(tab.chart()).value(0), u"Views gained per day"_s);
}

void TestHistoryTab::tooltipStaysOnItsPoint_data()
{
    QTest::addColumn<bool>("gains");
    QTest::addColumn<QPointF>("point"); // in the chart's values
    QTest::addColumn<QString>("value");
    const auto at = [](double days) { return double(kT0.toMSecsSinceEpoch()) + days * 24 * 3600 * 1000; };
    QTest::newRow("a scan's total") << false << QPointF(at(2), 2247) << u"2,247"_s;
    // Day 1 at a height of 40 lies inside the first bar, which runs from day 0 to 2 up to 73.5.
    // The tip gives the bar's value, not the height of the pointer.
    QTest::newRow("a bar") << true << QPointF(at(1), 40) << u"73.50"_s;
}

// Puts the pointer on a known value of the chart and asks the builder which tip belongs there,
// without moving a real mouse.
void TestHistoryTab::tooltipStaysOnItsPoint()
{
    QFETCH(bool, gains);
    QFETCH(QPointF, point);
    QFETCH(QString, value);
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    fillHistory(store);
    ScanSession session(&store);
    HistoryTab tab(&session);
    tab.setCategory(Category::Writing);
    tab.setChartView(gains ? HistoryChart::View::Gains : HistoryChart::View::Totals);
    tab.resize(design::twipsToPixels(&tab, design::kWindowWidthTwips),
        design::twipsToPixels(&tab, design::kWindowHeightTwips));
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QChart *chart = tab.chart();
    // Positions can be worked out only once the plot has a size, so the test waits for the layout.
    QTRY_VERIFY(chart->plotArea().height() > 50);
    QChartView *view = tab.chartView();
    // Three steps: from the chart's values to a position in the chart, from there to the scene,
    // and then to pixels of the view. With no series named, mapToPosition() goes by the chart's
    // first one.
    const QPoint on = view->mapFromScene(chart->mapToScene(chart->mapToPosition(point)));
    const HistoryChart::Tip tip = tab.chartBuilder()->tipAt(view, on);
    QVERIFY2(tip.text.endsWith(u": "_s + value), qPrintable(tip.text));
    // The tip stays while the pointer rests in its place, and goes when the pointer leaves it.
    QVERIFY(tip.rect.contains(on));
    // The corner of the view lies outside the plot, so there is nothing to tell about it.
    QVERIFY(tab.chartBuilder()->tipAt(view, QPoint(1, 1)).text.isEmpty());
}

void TestHistoryTab::anotherStore_data()
{
    QTest::addColumn<bool>("filled"); // the tab was filled before it was given the other store
    QTest::newRow("filled") << true;
    QTest::newRow("not filled yet") << false;
}

// The session is given a second store while the tab stays, once with the tab already filled from
// the first store and once with nothing read yet. The result must be the same.
void TestHistoryTab::anotherStore()
{
    // Another shop's history: the tab shows its records and nothing of the one before.
    QFETCH(bool, filled);
    QTemporaryDir dir;
    HistoryStore first(dir.filePath(u"first.sqlite"_s));
    fillHistory(first);
    HistoryStore other(dir.filePath(u"other.sqlite"_s));
    QVERIFY(other.saveScan(Category::Writing, kT0, rows({7}), false).ok);
    ScanSession session(&first);
    HistoryTab tab(&session, filled ? HistoryTab::Fill::Now : HistoryTab::Fill::Later);
    tab.setCategory(Category::Writing);
    if (filled) {
        QCOMPARE(tab.scansModel()->rowCount(), 3);
        QVERIFY(tab.changesModel()->rowCount() > 0);
    }
    session.setStore(&other);
    tab.fill();
    QCOMPARE(tab.store(), &other);
    QCOMPARE(tab.scansModel()->rowCount(), 1);
    // One scan has nothing to be compared with, so the list of changes must be emptied and not
    // keep the rows of the first store.
    QCOMPARE(tab.changesModel()->rowCount(), 0);
    QCOMPARE(tab.scansModel()->index(0, 2).data().toString(), u"7"_s);
    QVERIFY2(tab.noticeText().startsWith(u"One scan of Writing"_s), qPrintable(tab.noticeText()));
    // A shop whose history is off for this run.
    session.setStore(nullptr);
    QCOMPARE(tab.scansModel()->rowCount(), 0);
    QVERIFY(tab.noticeText().contains(u"off"_s));
}

// The tab is made with Fill::Later, so its label does not have to exist yet when the text is set;
// the text must be kept until it does.
void TestHistoryTab::dailyScanAndWhatItFound()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    ScanSession session(&store);
    HistoryTab tab(&session, HistoryTab::Fill::Later);
    // Said before the tab is built, shown once it is, above the lists.
    tab.setSinceLastLooked(u"Since Monday: 14 sales, 3 new works"_s);
    tab.show();
    // Looked up by object name, and only after show().
    auto *since = tab.findChild<QLabel *>(u"sinceLastLooked"_s);
    QVERIFY(since);
    QVERIFY(since->isVisible());
    QCOMPARE(since->text(), u"Since Monday: 14 sales, 3 new works"_s);
    // An empty text takes the line away instead of leaving a blank one.
    tab.setSinceLastLooked({});
    QVERIFY(!since->isVisible());
    // "Daily scan..." asks the window for its dialog.
    QSignalSpy asked(&tab, &HistoryTab::dailyScanClicked);
    QPushButton *daily = childWithText<QPushButton>(&tab, u"Daily scan..."_s);
    QVERIFY(daily);
    daily->click();
    // The tab itself only sends the signal; opening the dialog is left to whoever listens.
    QCOMPARE(asked.count(), 1);
}

void TestHistoryTab::chartsAsATable()
{
    // What the charts draw, as a table a keyboard reaches and a screen reader reads: one row a point.
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    fillHistory(store);
    ScanSession session(&store);
    HistoryTab tab(&session);
    tab.setCategory(Category::Writing);
    tab.show();
    QPushButton *toggle = childWithText<QPushButton>(&tab, u"Show as &table"_s);
    QVERIFY(toggle);
    // Tab focus is part of the policy's bits, so this passes for strong focus as well.
    QVERIFY(toggle->focusPolicy() & Qt::TabFocus);
    toggle->click();
    // The tab holds several tree views, so the right one is picked by its accessible name; the
    // first one found merely gives the pointer a value to start with.
    auto *table = tab.findChild<QTreeView *>();
    for (QTreeView *v : tab.findChildren<QTreeView *>()) {
        if (v->accessibleName() == u"Figures of the charts"_s)
            table = v;
    }
    QVERIFY(table->isVisible());
    // The one button works both ways, and its text names what the next click brings.
    QCOMPARE(toggle->text(), u"Show as &chart"_s);
    // The category's total views at each of the three scans, as the chart's line has them.
    const QAbstractItemModel *figures = table->model();
    QCOMPARE(figures->rowCount(), 3);
    const QLocale locale;
    // Row 0 is the oldest scan, as the line is drawn from left to right; the scan list has the
    // newest first.
    QCOMPARE(figures->index(0, 2).data().toString(), locale.toString(2100));
    QCOMPARE(figures->index(2, 2).data().toString(), locale.toString(2559));
    QCOMPARE(figures->index(0, 1).data().toString(), locale.toString(kT0, QLocale::ShortFormat));
    toggle->click();
    QVERIFY(!table->isVisible());
}

// Makes the QApplication and runs the slots. The include below it is needed because the class with
// Q_OBJECT is defined in a .cpp, where its meta-object code has to be brought in by hand.
QTEST_MAIN(TestHistoryTab)

#include "tst_historytab.moc"

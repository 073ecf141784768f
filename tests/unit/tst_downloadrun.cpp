// SPDX-License-Identifier: MIT
#include "download/downloadlist.h"
#include "download/downloadrun.h"
#include "scan/statstable.h"
#include "scriptedbrowser.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Drives a DownloadRun over a ticked list against a browser whose pages are scripted, and checks
// which addresses it asks for, which files it writes and which ticks remain. Each run test builds
// a Rig, gives the browser its pages, ticks items and starts the run; loads then stay pending
// until the test completes them, which lets it step in halfway. A tick is the shared state: the
// run reads it when it reaches an item and clears it once the text is saved, so whatever is still
// ticked is work left over. The list model is also tested alone.
const QString kRoot = u"http://market.test"_s;

// Title and texts go in unescaped. The body stands before the description here, whereas the saved
// file has the description first, so the two fields must be told apart by name and not by
// position.
QString editPage(
    const QString &title, const QString &body = u"Body"_s, const QString &description = u"Desc"_s)
{
    return u"<h1>Edit your work: <span>"_s + title + u"</span></h1>\r\n<textarea name=work[body]>"_s + body
        + u"</textarea>\r\n<textarea name=work[description]>"_s + description + u"</textarea>\r\n"_s;
}

// The values are the markup, whether the load succeeded, the HTTP status and the error text, which
// is empty for a page that loads.
ScriptedBrowser::Page served(const QString &markup)
{
    return {markup, true, 200, {}};
}

// A page served after a redirect (the server's or a script's) to `to`.
ScriptedBrowser::Page sentOn(const QString &markup, const QString &to)
{
    ScriptedBrowser::Page page {markup, true, 200, {}};
    page.endsOn = to;
    return page;
}

QString address(int n)
{
    return kRoot + u"/works/"_s + QString::number(n) + u"/edit"_s;
}

// A table whose "Item" cells are `items`, in this order.
void fillTable(StatsTable &table, const QStringList &items)
{
    // Clearing first makes the numbers start at 1: rows() is read before the row is appended, so
    // the first item gets "1".
    table.clear();
    for (const QString &item : items) {
        const qsizetype r = table.appendRow(QString::number(table.rows() + 1));
        table.setCell(r, StatsTable::Item, item);
    }
}

// Members are built in this order and destroyed in reverse. The run holds pointers to the browser
// and the list, and the spies watch the run, so each must come after what it uses. The spies also
// have to exist before start(), or signals sent from within it would be missed.
struct Rig
{
    QTemporaryDir dir;
    ScriptedBrowser browser;
    StatsTable table;
    DownloadList list;
    QAbstractItemModelTester listTester {&list, QAbstractItemModelTester::FailureReportingMode::QtTest};
    DownloadRun run {&browser, &list};
    QSignalSpy finished {&run, &DownloadRun::finished};
    QSignalSpy saving {&run, &DownloadRun::saving};

    Rig(const QStringList &items)
    {
        fillTable(table, items);
        // The list is a copy of the table's items taken now; the run works from the list, so the
        // table must be filled first.
        list.refill(table, true);
        run.setSiteRoot(kRoot);
        run.setDownloadsFolder(folder());
    }
    // Nothing in the rig creates this folder. Until the run does, files() lists a missing
    // directory and returns nothing.
    QString folder() const { return dir.path() + u"/Downloads/"_s; }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
    QList<bool> ticks() const
    {
        QList<bool> out;
        for (qsizetype i = 0; i < list.count(); ++i)
            out << list.isTicked(i);
        return out;
    }
    // Needs a finished signal to have arrived, since last() on an empty spy is not allowed. After
    // several runs it gives the latest.
    DownloadOutcome outcome() const { return finished.last().at(0).value<DownloadOutcome>(); }
    // Completes loads as they are asked for until the run ends.
    bool runToEnd()
    {
        // The bound turns a run that never ends into a failed check instead of a hang. An old
        // finished signal ends the loop at once, so the spy has to be cleared before a second run.
        for (int guard = 0; guard < 1000 && finished.isEmpty(); ++guard) {
            if (!browser.pendingAddress().isEmpty())
                browser.complete();
            // Lets queued events through, so a run that goes on from the event loop can ask for
            // its next page.
            QTest::qWait(0);
        }
        return !finished.isEmpty();
    }
};

} // namespace

class TestDownloadRun : public QObject
{
    Q_OBJECT
private slots:
    void listRefill_data();
    void listRefill();
    void listTicks();
    void nothingTicked();
    void savesTickedInListOrder();
    void tickSetDuringARunCounts();
    void emptyTickedItemEndsTheRun();
    void emptyItemUnattended();
    void failuresKeepTheirTicks_data();
    void failuresKeepTheirTicks();
    void stopAfterTheCurrentItem();
    void equalTitles();
    void loadsOfOthersIgnored();
};

void TestDownloadRun::listRefill_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("writing");
    QTest::addColumn<QStringList>("expected");
    const QStringList items {address(3), QString(), address(1), address(3)};
    QTest::newRow("writing keeps order, empties and repeats") << items << true << items;
    // The false flag must empty a list that was filled just before, not leave the old items
    // standing.
    QTest::newRow("other category stays empty") << items << false << QStringList();
    QTest::newRow("empty table") << QStringList() << true << QStringList();
}

void TestDownloadRun::listRefill()
{
    QFETCH(QStringList, items);
    QFETCH(bool, writing);
    QFETCH(QStringList, expected);
    StatsTable table;
    fillTable(table, items);
    DownloadList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.refill(table, true);
    // Ticks everything so that the second refill has ticks to lose; otherwise the check below
    // would pass even if they were carried over.
    list.setAllTicked(true);
    list.refill(table, writing); // a refill starts over, nothing ticked
    QStringList texts;
    for (qsizetype i = 0; i < list.count(); ++i) {
        texts << list.text(i);
        QVERIFY(!list.isTicked(i));
    }
    QCOMPARE(texts, expected);
    QCOMPARE(list.rowCount(), int(expected.size()));

    // The table's current order, not the order read.
    if (writing && items.size() > 1) {
        table.SortByColumn(StatsTable::Seq);
        table.SortByColumn(StatsTable::Seq); // descending
        list.refill(table, true);
        QCOMPARE(list.text(0), items.last());
    }
}

void TestDownloadRun::listTicks()
{
    StatsTable table;
    fillTable(table, {address(1), address(2)});
    DownloadList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.refill(table, true);
    QVERIFY(list.flags(list.index(0)) & Qt::ItemIsUserCheckable);
    // Ticks through the model interface, the way a view does, and the count has to follow as it
    // does for setAllTicked.
    QVERIFY(list.setData(list.index(1), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(list.data(list.index(1), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    QCOMPARE(list.tickedCount(), qsizetype(1));
    list.setAllTicked(true);
    QCOMPARE(list.tickedCount(), qsizetype(2));
    list.setAllTicked(false);
    QCOMPARE(list.tickedCount(), qsizetype(0));
    QVERIFY(!list.isTicked(7)); // outside the list: no tick, no crash
    QCOMPARE(list.text(-1), QString());

    // With no rows there is no valid index range to announce, which the model tester would object
    // to if a change were signalled anyway.
    DownloadList empty;
    QAbstractItemModelTester emptyTester(&empty, QAbstractItemModelTester::FailureReportingMode::QtTest);
    empty.setAllTicked(true); // nothing to tick
    QCOMPARE(empty.count(), qsizetype(0));
}

void TestDownloadRun::nothingTicked()
{
    Rig rig({address(1), address(2)});
    rig.run.start();
    // Checked without running the event loop: finished has to come from within start() itself, and
    // an empty selection counts as done, not as an error.
    QCOMPARE(rig.finished.count(), 1); // at once
    QVERIFY(rig.browser.navigations.isEmpty());
    QCOMPARE(rig.outcome().kind, DownloadOutcome::Done);
    QCOMPARE(rig.outcome().message(), u"Done"_s);
    QVERIFY(!rig.run.isRunning());
}

void TestDownloadRun::savesTickedInListOrder()
{
    Rig rig({address(1), address(2), address(3)});
    rig.browser.setPage(address(1), editPage(u"One"_s));
    rig.browser.setPage(address(3), editPage(u"Three"_s, u"line 1\r\nline 2"_s));
    QSignalSpy running(&rig.run, &DownloadRun::runningChanged);
    // The middle item stays unticked and has no page, so the run must step over it without a load.
    rig.list.setTicked(0, true);
    rig.list.setTicked(2, true);
    rig.run.start();
    QVERIFY(rig.run.isRunning());
    QVERIFY(rig.runToEnd());

    QCOMPARE(rig.browser.navigations, (QStringList {address(1), address(3)}));
    QCOMPARE(rig.files(), (QStringList {u"One.txt"_s, u"Three.txt"_s}));
    QFile three(rig.folder() + u"Three.txt"_s);
    QVERIFY(three.open(QIODevice::ReadOnly));
    // The saved text is title, description and body, each followed by an empty line, with CR LF
    // throughout and the body's own line break kept.
    QCOMPARE(three.readAll(), QByteArray("Three\r\n\r\nDesc\r\n\r\nline 1\r\nline 2\r\n\r\n"));
    QCOMPARE(rig.ticks(), (QList<bool> {false, false, false}));
    QCOMPARE(rig.outcome().message(), u"Done"_s);
    QCOMPARE(rig.outcome().saved, qsizetype(2));
    QVERIFY(rig.outcome().summary().contains(rig.folder()));
    // Once for the start and once for the end.
    QCOMPARE(running.count(), 2);

    QCOMPARE(rig.saving.count(), 2);
    // The signal carries the position, the total and the address. Positions count from 1 among the
    // ticked works, so address(3) is 2 of 2 although it is third in the list.
    QCOMPARE(rig.saving.at(0).at(0).value<qsizetype>(), qsizetype(1));
    QCOMPARE(rig.saving.at(0).at(1).value<qsizetype>(), qsizetype(2));
    QCOMPARE(rig.saving.at(1).at(0).value<qsizetype>(), qsizetype(2));
    QCOMPARE(rig.saving.at(1).at(2).toString(), address(3));
}

void TestDownloadRun::tickSetDuringARunCounts()
{
    Rig rig({address(1), address(2), address(3)});
    for (int n : {1, 2, 3})
        rig.browser.setPage(address(n), editPage(u"W"_s + QString::number(n)));
    rig.list.setTicked(0, true);
    rig.list.setTicked(1, true);
    rig.run.start();
    // The first load is still pending here, so both changes below reach the list while the run is
    // busy with item one.
    QCOMPARE(rig.browser.pendingAddress(), address(1));
    rig.list.setTicked(1, false); // taken back before the run gets there
    rig.list.setTicked(2, true); // added further down
    QVERIFY(rig.runToEnd());
    // A run that had copied the ticks at the start would have asked for address(2) and left out
    // address(3).
    QCOMPARE(rig.browser.navigations, (QStringList {address(1), address(3)}));
    QCOMPARE(rig.files(), (QStringList {u"W1.txt"_s, u"W3.txt"_s}));
}

void TestDownloadRun::emptyTickedItemEndsTheRun()
{
    Rig rig({address(1), QString(), address(3)});
    rig.browser.setPage(address(1), editPage(u"One"_s));
    rig.browser.setPage(address(3), editPage(u"Three"_s));
    rig.list.setAllTicked(true);
    rig.run.start();
    QVERIFY(rig.runToEnd());
    // Ending at an empty item is what a run does unless told otherwise. The work saved before it
    // stays saved and loses its tick.
    QCOMPARE(rig.outcome().kind, DownloadOutcome::EmptyItem);
    QCOMPARE(rig.outcome().message(), u"Please select an item from the list"_s);
    QCOMPARE(rig.files(), QStringList {u"One.txt"_s});
    QCOMPARE(rig.ticks(), (QList<bool> {false, true, true})); // the items behind it are not looked at
    QCOMPARE(rig.browser.navigations, QStringList {address(1)});
}

void TestDownloadRun::emptyItemUnattended()
{
    Rig rig({address(1), QString(), address(3)});
    rig.browser.setPage(address(1), editPage(u"One"_s));
    rig.browser.setPage(address(3), editPage(u"Three"_s));
    // An empty item now counts as a failure of its own and the run carries on, which suits a run
    // with nobody there to answer.
    rig.run.setEmptyItemEndsRun(false);
    QSignalSpy done(&rig.run, &DownloadRun::itemDone);
    rig.list.setAllTicked(true);
    rig.run.start();
    QVERIFY(rig.runToEnd());
    QCOMPARE(rig.outcome().kind, DownloadOutcome::Done);
    // Taken counts the items handled, saved those written: three against two, the difference being
    // the empty one.
    QCOMPARE(rig.outcome().taken, qsizetype(3));
    QCOMPARE(rig.outcome().saved, qsizetype(2));
    QCOMPARE(rig.files(), (QStringList {u"One.txt"_s, u"Three.txt"_s}));
    QCOMPARE(done.count(), 3);
    // The values are position, total, success and reason; the second item reports false together
    // with why.
    QCOMPARE(done.at(1).at(2).toBool(), false);
    QVERIFY(done.at(1).at(3).toString().contains(u"no address"_s));
    QCOMPARE(done.at(2).at(0).value<qsizetype>(), qsizetype(3));
    QCOMPARE(done.at(2).at(1).value<qsizetype>(), qsizetype(3));
}

// The column "loaded" tells whether the browser may be asked for the item at all, and "reasonHas"
// is a part of the final message that must name the cause.
void TestDownloadRun::failuresKeepTheirTicks_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<ScriptedBrowser::Page>("page");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("reasonHas");
    QTest::newRow("load fails") << address(
        2) << ScriptedBrowser::Page {u"<p>oops</p>"_s, false, 500, u"HTTP 500 Internal Server Error"_s}
                                << true << u"HTTP 500"_s;
    // Status 200 is not enough: a page without the heading is a failure, and the reason quotes the
    // heading that was looked for.
    QTest::newRow("sign-in page instead")
        << address(2) << served(u"<form>Sign in</form>"_s) << true << u"Edit your work"_s;
    QTest::newRow("title never ends")
        << address(2) << served(u"<h1>Edit your work: <span>Lost"_s) << true << address(2);
    // Refused before any load, judging by the address alone, although the page behind it would
    // have parsed.
    QTest::newRow("address on another site") << u"http://elsewhere.test/works/2/edit"_s
                                             << served(editPage(u"Two"_s)) << false << u"elsewhere.test"_s;
    // Whatever the other site shows, even a work's edit page, is not this work's text.
    QTest::newRow("sent on to another site")
        << address(2) << sentOn(editPage(u"Two"_s), u"http://elsewhere.test/works/2/edit"_s) << true
        << address(2) + u" was sent on to http://elsewhere.test/works/2/edit, which is not on "_s + kRoot;
    // The same host on another port is another site: the root has no port and so means 80, not
    // 8081.
    QTest::newRow("sent on to another port")
        << address(2) << sentOn(editPage(u"Two"_s), u"http://market.test:8081/works/2/edit"_s) << true
        << u"sent on to http://market.test:8081/works/2/edit"_s;
    // When a load fails after a redirect, the reason has to tell where it ended up, not only the
    // status.
    QTest::newRow("failed after leaving the site")
        << address(2)
        << ScriptedBrowser::Page {u"<p>gone</p>"_s, false, 404, u"HTTP 404"_s, {}, {},
               u"https://elsewhere.test/x"_s}
        << true << u"sent on to https://elsewhere.test/x"_s;
}

void TestDownloadRun::failuresKeepTheirTicks()
{
    QFETCH(QString, item);
    QFETCH(ScriptedBrowser::Page, page);
    QFETCH(bool, loaded);
    QFETCH(QString, reasonHas);
    // The faulty item sits between two good ones, so the test shows both that earlier work is kept
    // and that the run goes on after it.
    Rig rig({address(1), item, address(3)});
    rig.browser.setPage(address(1), editPage(u"One"_s));
    rig.browser.setPage(item, page);
    rig.browser.setPage(address(3), editPage(u"Three"_s));
    rig.list.setAllTicked(true);
    rig.run.start();
    QVERIFY(rig.runToEnd());
    QCOMPARE(rig.browser.navigations.contains(item), loaded);
    QCOMPARE(rig.files(), (QStringList {u"One.txt"_s, u"Three.txt"_s})); // the run went on
    // Only the failed item keeps its tick, so starting again would retry just that one.
    QCOMPARE(rig.ticks(), (QList<bool> {false, true, false}));
    const DownloadOutcome o = rig.outcome();
    QCOMPARE(o.kind, DownloadOutcome::Done);
    QVERIFY2(o.message().startsWith(u"Done. 1 of 3 works could not be saved; it is still ticked."_s),
        qPrintable(o.message()));
    QVERIFY2(o.message().contains(reasonHas), qPrintable(o.message()));
}

void TestDownloadRun::stopAfterTheCurrentItem()
{
    Rig rig({address(1), address(2), address(3)});
    for (int n : {1, 2, 3})
        rig.browser.setPage(address(n), editPage(u"W"_s + QString::number(n)));
    rig.list.setAllTicked(true);
    rig.run.start();
    QCOMPARE(rig.browser.pendingAddress(), address(1));
    // Called while the first page is loading. Its text is still saved and its tick cleared; the
    // stop takes effect before the next address is asked for.
    rig.run.stop();
    QVERIFY(rig.finished.isEmpty()); // the page under way is waited for
    QVERIFY(rig.runToEnd());
    QCOMPARE(rig.outcome().kind, DownloadOutcome::Stopped);
    QCOMPARE(rig.files(), QStringList {u"W1.txt"_s});
    QCOMPARE(rig.ticks(), (QList<bool> {false, true, true}));
    QCOMPARE(rig.browser.navigations, QStringList {address(1)});
    QVERIFY2(
        rig.outcome().message().startsWith(u"Stopped. 1 work saved"_s), qPrintable(rig.outcome().message()));

    // A new run takes up the ticks that are left.
    rig.finished.clear();
    rig.run.start();
    QVERIFY(rig.runToEnd());
    // There is no second W1 file, which shows that the saved work was not fetched again.
    QCOMPARE(rig.files(), (QStringList {u"W1.txt"_s, u"W2.txt"_s, u"W3.txt"_s}));
}

void TestDownloadRun::equalTitles()
{
    // The first address appears twice on purpose: a repeated item is loaded and saved again under
    // the next free number.
    Rig rig({address(1), address(2), address(1)});
    rig.browser.setPage(address(1), editPage(u"Same"_s, u"first"_s));
    rig.browser.setPage(address(2), editPage(u"Same"_s, u"second"_s));
    rig.list.setAllTicked(true);
    rig.run.start();
    QVERIFY(rig.runToEnd());
    // Sorted by name, not by time of saving: a space sorts before a full stop, so "Same.txt",
    // written first, comes last.
    QCOMPARE(rig.files(), (QStringList {u"Same (2).txt"_s, u"Same (3).txt"_s, u"Same.txt"_s}));
    QFile second(rig.folder() + u"Same (2).txt"_s);
    QVERIFY(second.open(QIODevice::ReadOnly));
    QVERIFY(second.readAll().contains("second"));
}

void TestDownloadRun::loadsOfOthersIgnored()
{
    Rig rig({address(1)});
    rig.browser.setPage(address(9), editPage(u"Opened by Edit Item"_s));
    // The run shares this browser and may hear of the load, but start() was never called, so it
    // must neither save nor report an end.
    rig.browser.userLoad(address(9)); // outside a run: nothing is written
    QVERIFY(rig.files().isEmpty());
    QVERIFY(rig.finished.isEmpty());
}

QTEST_GUILESS_MAIN(TestDownloadRun)

#include "tst_downloadrun.moc"

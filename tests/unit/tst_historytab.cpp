// SPDX-License-Identifier: MIT
#include "app/historytab.h"
#include "history/changesmodel.h"
#include "text/numberformat.h"

#include <QApplication>
#include <QChart>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace history;

namespace {

QList<StatsTable::Row> rows(const QList<qint64> &views)
{
    QList<StatsTable::Row> out;
    for (qsizetype i = 0; i < views.size(); ++i) {
        StatsTable::Row r;
        r[StatsTable::Seq] = text::zeroPadded(i + 1, 5);
        r[StatsTable::Title] = u"Work %1"_s.arg(i);
        r[StatsTable::Item] = u"http://127.0.0.1/works/%1/edit"_s.arg(i);
        r[StatsTable::Saleable] = u"Available on 1 product"_s;
        r[StatsTable::Views] = text::zeroPadded(views.at(i), 4);
        r[StatsTable::Sales] = u"0001"_s;
        out.append(r);
    }
    return out;
}

} // namespace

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
};

void TestHistoryTab::historyOff()
{
    HistoryTab none(nullptr);
    QVERIFY(none.noticeText().contains(u"off"_s));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"history.sqlite"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    HistoryStore store(path);
    HistoryTab tab(&store);
    QVERIFY2(tab.noticeText().contains(path), qPrintable(tab.noticeText()));
    QCOMPARE(tab.scansModel()->rowCount(), 0);
}

void TestHistoryTab::emptyHistorySaysHowToFillIt()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    HistoryTab tab(&store);
    QVERIFY2(tab.noticeText().contains(u"Import Exports..."_s), qPrintable(tab.noticeText()));
    QVERIFY(tab.noticeText().contains(u"No scans of Art"_s));
}

void TestHistoryTab::comparesTheLatestWithAnEarlierScan()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    const QDateTime t0(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    QVERIFY(store.saveScan(Category::Writing, t0, rows({10, 20}), false).ok);
    QVERIFY(store.saveScan(Category::Writing, t0.addDays(1), rows({15, 20, 5}), false).ok);
    QVERIFY(store.saveScan(Category::Writing, t0.addDays(2), rows({40, 21, 6}), false).ok);
    HistoryTab tab(&store);
    tab.setCategory(Category::Writing);
    QCOMPARE(tab.scansModel()->rowCount(), 3);
    // Newest first; the one before the latest is compared at first.
    QCOMPARE(tab.scansModel()->index(0, 2).data().toString(), u"67"_s);
    QCOMPARE(tab.scansModel()->index(2, 2).data().toString(), u"30"_s);
    QCOMPARE(tab.changesModel()->rowCount(), 3);
    // Sorted by the change in views, largest first.
    QCOMPARE(tab.changesModel()->index(0, ChangesModel::ViewsDelta).data().toString(), u"+25"_s);
    tab.compareWithRow(2);
    QCOMPARE(tab.changesModel()->index(0, ChangesModel::ViewsDelta).data().toString(), u"+30"_s);
    QCOMPARE(tab.changesModel()->index(2, ChangesModel::State).data().toString(), u"new"_s);
    QCOMPARE(tab.chart()->series().size(), 2);
    tab.setCategory(Category::Art);
    QCOMPARE(tab.scansModel()->rowCount(), 0);
}

void TestHistoryTab::exportAndImportThroughTheDialogs()
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    const QDateTime t0(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    QVERIFY(store.saveScan(Category::Art, t0, rows({10}), false).ok);
    QVERIFY(store.saveScan(Category::Art, t0.addDays(2), rows({30}), false).ok);
    HistoryTab tab(&store);
    const QString out = dir.filePath(u"changes.csv"_s);
    FileDialogs dialogs;
    dialogs.saveFile = [&](QWidget *, const FileDialogRequest &request,
                           const std::function<void(const QString &)> &chosen) {
        QCOMPARE(request.caption, u"Export changes to"_s);
        chosen(out);
    };
    dialogs.openFiles
        = [&](QWidget *, const FileDialogRequest &, const std::function<void(const QStringList &)> &) {
              QFAIL("no file to open was asked for");
          };
    tab.setFileDialogs(dialogs);
    QStringList messages;
    connect(&tab, &HistoryTab::statusMessage, this, [&](const QString &m) { messages.append(m); });
    tab.exportChanges();
    QCOMPARE(messages, QStringList {u"Exported changes to "_s + out});
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().endsWith(
        "\"Work 0\",\"http://127.0.0.1/works/0/edit\",\"1\",\"0\",\"0\",\"0\",\"0\",\"0\",\"30\",\"+20\","
        "\"10.00\",\"\"\r\n"));

    const QString csv = dir.filePath(u"art-2024-04-01.csv"_s);
    QFile e(csv);
    QVERIFY(e.open(QIODevice::WriteOnly));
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
    tab.importExports();
    QCOMPARE(messages.constLast(), u"1 of 1 files imported into the history of Art."_s);
    QCOMPARE(tab.scansModel()->rowCount(), 3);
}

void TestHistoryTab::changesNeverReplaceTheHistory_data()
{
    QTest::addColumn<QString>("file"); // in the history's folder
    QTest::newRow("the history") << u"history.sqlite"_s;
    QTest::newRow("its write-ahead log") << u"history.sqlite-wal"_s;
}

void TestHistoryTab::changesNeverReplaceTheHistory()
{
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString historyPath = dir.filePath(u"history.sqlite"_s);
    HistoryStore store(historyPath);
    const QDateTime t0(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    QVERIFY(store.saveScan(Category::Art, t0, rows({10}), false).ok);
    QVERIFY(store.saveScan(Category::Art, t0.addDays(2), rows({30}), false).ok);
    HistoryTab tab(&store);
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
    const QByteArray bytes = before.readAll();
    before.close();

    tab.exportChanges();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(u"is the history of your scans"_s), qPrintable(messages.first()));
    QFile after(historyPath);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
    QVERIFY(store.scans(Category::Art).ok); // still a history
}

QTEST_MAIN(TestHistoryTab)

#include "tst_historytab.moc"

// SPDX-License-Identifier: MIT
// An older history moved to the current layout before the window opens: which files need it (read
// only), the move on a thread of its own while a small window shows it, and a move that fails.

#include "app/earningstab.h"
#include "app/filedialogs.h"
#include "app/historymigration.h"
#include "app/historytab.h"
#include "app/mainwindow.h"
#include "history/historystore.h"
#include "history/historyversion.h"
#include "oldhistory.h"
#include "scan/scancontroller.h"
#include "scan/statstable.h"
#include "scriptedbrowser.h"
#include "shops/shoplist.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using history::HistoryStore;

class TestHistoryMigration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void needsMigration_data();
    void needsMigration();
    void checkWritesNothing_data();
    void checkWritesNothing();
    void movesOnTheWorkerWhileTheWindowShows();
    void everyShopOnceInItsOrder();
    void failedMoveSaysWhyAndTheHistoryStaysOff();

private:
    // A folder of shops with "My shop" and "Prints", and the histories of both.
    struct Shops
    {
        QTemporaryDir dir;
        std::unique_ptr<shops::ShopList> list;
        QString firstHistory() const { return list->firstShop().historyPath(); }
    };
    static void makeShops(Shops &s);
    static QString historyOf(const shops::Shop &shop) { return shop.historyPath(); }

    QTemporaryDir m_dir;
};

void TestHistoryMigration::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestHistoryMigration::makeShops(Shops &s)
{
    QVERIFY(s.dir.isValid());
    s.list = std::make_unique<shops::ShopList>(s.dir.filePath(u"data"_s), s.dir.filePath(u"cache"_s));
    QVERIFY(s.list->add(u"Prints"_s, u"http://127.0.0.1:2"_s).ok);
    QVERIFY(QDir().mkpath(QFileInfo(s.firstHistory()).absolutePath()));
}

void TestHistoryMigration::needsMigration_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("needs");
    QTest::addColumn<QString>("name");
    QTest::newRow("no file") << u"none"_s << false << QString();
    QTest::newRow("an empty file") << u"empty"_s << false << QString();
    QTest::newRow("schema 1") << u"schema1"_s << true << QString();
    QTest::newRow("schema 2 in WAL mode") << u"schema2"_s << true << QString();
    QTest::newRow("schema 2 with its WAL still there") << u"schema2open"_s << true << QString();
    QTest::newRow("current schema") << u"current"_s << false << QString();
    QTest::newRow("newer schema") << u"newer"_s << false << QString();
    QTest::newRow("not a database") << u"text"_s << false << QString();
    QTest::newRow("a folder") << u"folder"_s << false << QString();
    // The name is a file's, never an address with options.
    QTest::newRow("schema 2, a name like an address")
        << u"schema2"_s << true << u"a ?mode=memory #1 %41.sqlite"_s;
}

void TestHistoryMigration::needsMigration()
{
    QFETCH(QString, kind);
    QFETCH(bool, needs);
    QFETCH(QString, name);
    const QString path = m_dir.filePath(name.isEmpty() ? kind + u".sqlite"_s : name);
    // Kept open while checked: a window or a cron run may have the history open.
    std::unique_ptr<QSqlDatabase> holder;
    if (kind == u"empty") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == u"schema1") {
        QVERIFY(oldhistory::runOn(
            path, {u"CREATE TABLE scans (id INTEGER PRIMARY KEY)"_s, u"PRAGMA user_version = 1"_s}));
    } else if (kind == u"schema2" || kind == u"schema2open") {
        QString error;
        QVERIFY2(oldhistory::makeSchemaTwo(path, 2, 3, &error), qPrintable(error));
        if (kind == u"schema2open") {
            holder = std::make_unique<QSqlDatabase>(QSqlDatabase::addDatabase(u"QSQLITE"_s, u"holder"_s));
            holder->setDatabaseName(path);
            QVERIFY(holder->open());
            QSqlQuery q(*holder);
            QVERIFY(q.exec(u"INSERT INTO works VALUES (99, 'x')"_s));
            QVERIFY(QFile::exists(path + u"-wal"_s));
        }
    } else if (kind == u"current") {
        const HistoryStore store(path);
        QVERIFY(store.isOpen());
    } else if (kind == u"newer") {
        QVERIFY(oldhistory::runOn(path,
            {u"CREATE TABLE t (x)"_s, u"PRAGMA user_version = %1"_s.arg(HistoryStore::kSchemaVersion + 1)}));
    } else if (kind == u"text") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Seq,Title,Views\r\n1,Fox,12\r\n");
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    }
    QCOMPARE(history::needsMigration(path), needs);
    if (holder) {
        holder->close();
        holder.reset();
        QSqlDatabase::removeDatabase(u"holder"_s);
    }
}

void TestHistoryMigration::checkWritesNothing_data()
{
    QTest::addColumn<bool>("logLeft");
    QTest::newRow("nothing beside it") << false;
    // As a crash or a backup of two of the three files leaves it.
    QTest::newRow("a log without its index") << true;
}

void TestHistoryMigration::checkWritesNothing()
{
    QFETCH(bool, logLeft);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"history.sqlite"_s);
    QVERIFY(oldhistory::makeSchemaTwo(path));
    QFile::remove(path + u"-wal"_s);
    QFile::remove(path + u"-shm"_s);
    if (logLeft) {
        QFile log(path + u"-wal"_s);
        QVERIFY(log.open(QIODevice::WriteOnly));
    }
    const auto contents = [&] {
        QStringList names = QDir(dir.path()).entryList(QDir::Files);
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? names.join(u'|') + QString::fromLatin1(f.readAll().toHex())
                                           : QString();
    };
    const QString before = contents();
    QVERIFY(history::needsMigration(path));
    QCOMPARE(contents(), before);
    // Still there to be moved, by the store as ever.
    const HistoryStore store(path);
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    QVERIFY(!history::needsMigration(path));
}

void TestHistoryMigration::movesOnTheWorkerWhileTheWindowShows()
{
    Shops s;
    makeShops(s);
    const int scans = 30;
    const int works = 200;
    QString error;
    QVERIFY2(oldhistory::makeSchemaTwo(s.firstHistory(), scans, works, &error), qPrintable(error));
    const QList<HistoryMove> moves = historiesToMove(s.list->shops(), historyOf);
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves.constFirst().shopName, u"My shop"_s);

    HistoryMigrationWindow window(moves);
    QSignalSpy done(&window, &HistoryMigrationWindow::done);
    // The GUI thread keeps turning while the history moves.
    int turns = 0;
    int turnsWhenMoved = -1;
    QTimer turning;
    turning.setInterval(0);
    connect(&turning, &QTimer::timeout, this, [&turns] { ++turns; });
    connect(&window, &HistoryMigrationWindow::done, this, [&] { turnsWhenMoved = turns; });
    window.show();
    turning.start();
    window.start();
    QCOMPARE(window.heading()->text(), u"Moving the history of \u201CMy shop\u201D to its new layout."_s);
    auto *bar = window.findChild<QProgressBar *>();
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->maximum(), 0); // busy: no fraction is known
    QVERIFY(window.elapsedLabel()->text().startsWith(u"Time gone by: 0:0"_s));
    // The keyboard's focus is on the bar, whose name says whose history moves.
    QCOMPARE(window.focusWidget(), bar);
    QCOMPARE(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name), window.heading()->text());
    // A close while it moves is refused, with the reason, which takes the focus to be read out.
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    QVERIFY(window.closeNote()->isVisible());
    QVERIFY(window.closeNote()->text().contains(u"moved again"_s));
    QCOMPARE(window.focusWidget(), window.closeNote());
    QVERIFY(done.isEmpty());

    QVERIFY(done.wait(60000));
    QVERIFY(turnsWhenMoved > 0);
    QVERIFY(window.isDone());
    QVERIFY(!window.isVisible());
    QVERIFY(window.failures().isEmpty());
    QVERIFY(!window.goOnButton()->isVisible());
    // The file has the current layout, every scan as it was, and the copy has gone.
    QVERIFY(!history::needsMigration(s.firstHistory()));
    QVERIFY(!QFile::exists(s.firstHistory() + u".before-migration"_s));
    const HistoryStore store(s.firstHistory());
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    QVERIFY(q.exec(u"PRAGMA user_version"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), HistoryStore::kSchemaVersion);
    q.finish();
    const history::Read<QList<history::ScanInfo>> read = store.scans(Category::Art);
    QVERIFY2(read.ok, qPrintable(read.errorString));
    QCOMPARE(read.value.size(), scans);
    for (int n = 1; n <= scans; ++n) {
        const history::ScanInfo &scan = read.value.at(n - 1);
        QCOMPARE(scan.takenAt, oldhistory::takenAt(n));
        QCOMPARE(scan.publicWorks, works);
        const history::Read<QList<history::WorkReading>> readings = store.readings(scan.id);
        QVERIFY2(readings.ok, qPrintable(readings.errorString));
        QCOMPARE(readings.value.size(), works);
        for (int w = 1; w <= works; ++w)
            QCOMPARE(readings.value.at(w - 1).views, oldhistory::viewsOf(n, w));
    }
}

void TestHistoryMigration::everyShopOnceInItsOrder()
{
    Shops s;
    makeShops(s);
    const shops::Shop prints = s.list->shops().at(1);
    QVERIFY(QDir().mkpath(QFileInfo(prints.historyPath()).absolutePath()));
    QVERIFY(oldhistory::makeSchemaTwo(s.firstHistory()));
    QVERIFY(oldhistory::makeSchemaTwo(prints.historyPath()));
    // Both shops' histories, each once, in the order of the shops.
    QList<HistoryMove> moves = historiesToMove(s.list->shops(), historyOf);
    QCOMPARE(moves.size(), 2);
    QCOMPARE(moves.at(0).path, s.firstHistory());
    QCOMPARE(moves.at(1).shopName, u"Prints"_s);
    // --history naming one file for the first shop and Prints' own: that file once.
    moves = historiesToMove(s.list->shops(), [&](const shops::Shop &) { return prints.historyPath(); });
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves.constFirst().shopName, u"My shop"_s);
    // A history already current, or none: nothing to move.
    const HistoryStore moved(prints.historyPath());
    QVERIFY(moved.isOpen());
    moves = historiesToMove(s.list->shops(),
        [&](const shops::Shop &shop) { return shop.isFirst() ? QString() : prints.historyPath(); });
    QVERIFY(moves.isEmpty());
}

void TestHistoryMigration::failedMoveSaysWhyAndTheHistoryStaysOff()
{
    Shops s;
    makeShops(s);
    // A table in the way of the new layout: the move cannot finish, and the copy is kept.
    QVERIFY(oldhistory::runOn(s.firstHistory(),
        oldhistory::schemaTwo() + oldhistory::schemaTwoScans(2, 3)
            + QStringList {u"CREATE TABLE work_lists (x)"_s}));
    const QFileInfo before(s.firstHistory());
    const QList<HistoryMove> moves = historiesToMove(s.list->shops(), historyOf);
    QCOMPARE(moves.size(), 1);

    HistoryMigrationWindow window(moves);
    QSignalSpy done(&window, &HistoryMigrationWindow::done);
    window.show();
    window.start();
    QTRY_VERIFY_WITH_TIMEOUT(window.goOnButton()->isVisible(), 60000);
    // The reason, as the store gives it, names the copy kept; the user goes on when ready.
    const QString why = window.failures().value(s.firstHistory());
    QVERIFY2(why.contains(s.firstHistory() + u".before-migration"_s), qPrintable(why));
    QVERIFY(window.problems()->isVisible());
    QVERIFY2(window.problems()->toPlainText().contains(
                 u"The history of \u201CMy shop\u201D could not be moved: "_s + why),
        qPrintable(window.problems()->toPlainText()));
    QVERIFY(!window.findChild<QProgressBar *>()->isVisible());
    QVERIFY(done.isEmpty());
    QVERIFY(window.isVisible());
    // Every control is named; the keyboard reaches the button, which Enter presses.
    for (QWidget *w : {static_cast<QWidget *>(window.findChild<QProgressBar *>()),
             static_cast<QWidget *>(window.goOnButton()), static_cast<QWidget *>(window.problems()),
             static_cast<QWidget *>(window.heading()), static_cast<QWidget *>(window.elapsedLabel())}) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a);
        QVERIFY2(!a->text(QAccessible::Name).isEmpty(), w->metaObject()->className());
    }
    QVERIFY(window.goOnButton()->focusPolicy() & Qt::TabFocus);
    QCOMPARE(window.focusWidget(), window.goOnButton());
    // Enter goes on also from the reasons, where the keyboard may have gone to read them.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.problems()->setFocus();
    QTest::keyClick(window.problems(), Qt::Key_Return);
    QTRY_COMPARE(done.size(), 1);
    QVERIFY(!window.isVisible());
    QVERIFY(history::needsMigration(s.firstHistory())); // as it was, to be moved next time
    QCOMPARE(QFileInfo(s.firstHistory()).size(), before.size());

    // The window opens the shop with the history off for this run, and says why.
    ScriptedBrowser b1;
    ScriptedBrowser b2;
    MainWindow main(u"http://127.0.0.1:1"_s, MainWindow::Panes {&b1, new QWidget, &b2, new QWidget}, nullptr);
    main.setShops({s.list.get(), [](const shops::Shop &) { return nullptr; }, u"http://127.0.0.1:1"_s,
                      [&] {
                          return MainWindow::HistoryOff {s.firstHistory(), why};
                      }},
        s.list->firstShop());
    main.show();
    main.historyTab()->fill();
    QCOMPARE(main.historyTab()->store(), nullptr);
    QCOMPARE(main.historyTab()->noticeText(), why);
    QCOMPARE(main.earningsTab()->store(), nullptr);
    main.earningsTab()->fill();
    QCOMPARE(main.earningsTab()->noticeText(), why);
    // A finished scan says it was not saved, and why is on the History tab.
    emit main.scanController()->finished(ScanOutcome {});
    QCOMPARE(main.findChild<QLabel *>(u"lblStatus"_s)->text(),
        u"Done: 0 works in the table. Not saved to history: it is off (see the \"History\" tab)."_s);
    // The history that is off is still the history: an export never replaces it.
    StatsTable *table = main.stats();
    table->setCell(table->appendRow(u"00001"_s), StatsTable::Title, u"Fox"_s);
    QFile file(s.firstHistory());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    FileDialogs dialogs;
    dialogs.saveFile = [&](QWidget *, const FileDialogRequest &,
                           const std::function<void(const QString &)> &chosen) { chosen(s.firstHistory()); };
    main.setFileDialogs(dialogs);
    main.findChild<QPushButton *>(u"cmdExport"_s)->click();
    QTRY_VERIFY(main.lastMessage() && main.lastMessage()->isVisible());
    QVERIFY2(
        main.lastMessage()->text().startsWith(u"Not exported: "_s), qPrintable(main.lastMessage()->text()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

QTEST_MAIN(TestHistoryMigration)
#include "tst_historymigration.moc"

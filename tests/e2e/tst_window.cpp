// SPDX-License-Identifier: MIT
// The whole road in the real window: sign in inside the pane, START, the finished table, and every way a
// scan can be stopped, against the sample market on 127.0.0.1.

#include "app/changesmodel.h"
#include "app/design.h"
#include "app/historytab.h"
#include "app/mainwindow.h"
#include "browser/browserprofile.h"
#include "browser/webenginebrowser.h"
#include "download/downloadlist.h"
#include "download/downloadrun.h"
#include "e2esupport.h"
#include "expectedchanges.h"
#include "expectedtexts.h"
#include "filesizelimit.h"
#include "goldenrows.h"
#include "history/historystore.h"
#include "outputs/csvwriter.h"
#include "samplemarket.h"
#include "scan/scancontroller.h"
#include "scan/statstable.h"

#include <QApplication>
#include <QAreaSeries>
#include <QBuffer>
#include <QChart>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Milliseconds, the upper bound for the waits on page loads and whole scans. The QTRY macros
// return as soon as their condition holds, so a large value costs time only when something has
// gone wrong.
constexpr int kScanTimeout = 20000;

QString endOfAddress(const QString &address)
{
    const qsizetype slash = address.indexOf(u'/', address.indexOf(u"//") + 2);
    return slash < 0 ? QString() : address.sliced(slash);
}

} // namespace

// Drives one real MainWindow, with two web panes and a history store, against a market served from
// this process. Qt Test runs the private slots in the order they are declared, and they build on
// each other: the sign-in gives the session that the scans need, a scan fills the table that the
// sort, export and edit tests read, and the Writing scan fills the download list. A slot moved, or
// run alone, loses the state left by those before it. The restart test at the end uses child
// processes with profiles of their own and shares just the market.
class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test knows this name and cleanupTestCase by convention: they run once, before the first
    // test and after the last, so the tests between them share one window.
    void initTestCase();
    void cleanupTestCase();
    void startUpLandsOnSignIn();
    void signInThroughTheForm();
    void scanArt();
    void headerClickSorts();
    void exportAsShown();
    void exportThroughTheDialog();
    void exportFailureKeepsTheOldFile();
    void editItemAndEditPage();
    void newWindowLinksOpenInThePane();
    void scanArtWithPrivate();
    void scanWriting();
    void downloadTexts();
    void downloadListOnlyForWriting();
    void failures_data();
    void failures();
    void historyAfterAMarketDay();
    void expiredSession();
    void restartStaysSignedIn();

private:
    void openWindow();
    void closeWindow();
    void signIn(bool rememberMe);
    void pressStart(Category category, bool includePrivate);
    QByteArray csvOfTable() const;
    QString exportWith(const QString &path);
    // Answers the window's save dialogs with `answer` until the dialogs are set back.
    void answerSaveDialog(
        std::function<void(const FileDialogRequest &, const std::function<void(const QString &)> &)> answer);
    void selectRow(int row);
    QString closeMessage();
    // Finds a child of the window by type and object name. A missing control ends the whole
    // program through qFatal, which names it, so callers may use the result without a null check.
    template<typename T> T *control(const QString &name) const
    {
        T *c = m_window->findChild<T *>(name);
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return c;
    }

    // Holds the browser profile, the history database and the exported files. It is declared
    // first, so it is destroyed after the other members and the folder outlives whatever has files
    // open in it.
    QTemporaryDir m_dir;
    std::unique_ptr<samplemarket::SampleMarket> m_market;
    QString m_root;
    // An owning raw pointer: closeWindow() deletes it once both panes are gone, because a web page
    // must not outlive its profile.
    QWebEngineProfile *m_profile = nullptr;
    std::unique_ptr<WebEngineBrowser> m_b1;
    std::unique_ptr<WebEngineBrowser> m_b2;
    std::unique_ptr<history::HistoryStore> m_history;
    std::unique_ptr<MainWindow> m_window;
    // Records the finished loads of the first pane, the one used for signing in. signIn() clears
    // it, so its count covers the time since the last clear and not the whole run.
    std::unique_ptr<QSignalSpy> m_loads;
};

// A failure here makes Qt Test skip the tests, since none could work without the market. The site
// root is read after listen() has succeeded, and the expected addresses in the tests are built
// from it.
void TestWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_market = std::make_unique<samplemarket::SampleMarket>();
    QVERIFY2(m_market->listen(0), qPrintable(m_market->errorString()));
    m_root = m_market->siteRootText();
    openWindow();
}

// Runs after failed tests too. Without it the profile would not be deleted, as no smart pointer
// owns it.
void TestWindow::cleanupTestCase()
{
    closeWindow();
}

// Builds from the bottom up: profile, panes, history, window. The window receives plain pointers
// to the panes and the store, which stay owned by this class and must live as long as the window
// does.
void TestWindow::openWindow()
{
    m_profile = createBrowserProfile(ProfilePlace::in(m_dir.filePath(u"profile"_s)));
    m_b1 = std::make_unique<WebEngineBrowser>(m_profile);
    m_b2 = std::make_unique<WebEngineBrowser>(m_profile);
    m_history = std::make_unique<history::HistoryStore>(m_dir.filePath(u"history.sqlite"_s));
    m_window = std::make_unique<MainWindow>(
        m_root, MainWindow::Panes {m_b1.get(), m_b1->view(), m_b2.get(), m_b2->view()}, m_history.get());
    // The spy is connected before startUp(), so the very first load cannot slip past it;
    // startUpLandsOnSignIn() reads that load as m_loads->first().
    m_loads = std::make_unique<QSignalSpy>(m_b1.get(), &Browser::documentComplete);
    m_window->resize(1200, 800);
    m_window->show();
    m_window->startUp();
}

// Each step accepts a null pointer, so this also works when initTestCase() stopped before the
// window was made, and a second call does nothing.
void TestWindow::closeWindow()
{
    // The window and its views, then the panes, then the profile: so the cookies reach the disk.
    m_loads.reset();
    m_window.reset();
    m_history.reset();
    m_b1.reset();
    m_b2.reset();
    delete m_profile;
    m_profile = nullptr;
}

// Signs in as a page visitor would: loads the form, runs a script in it, and waits for the
// account's home page. A check that fails in here marks the running test as failed but returns
// just from this helper, so the caller still goes on to its next line.
void TestWindow::signIn(bool rememberMe)
{
    // Loads noted earlier are dropped, so that a count above zero stands for the navigation below.
    m_loads->clear();
    m_b1->navigate(m_root + u"/signin"_s);
    QTRY_VERIFY_WITH_TIMEOUT(m_loads->count() > 0, kScanTimeout);
    QCOMPARE(endOfAddress(m_loads->last().at(0).value<LoadResult>().address), u"/signin"_s);
    m_loads->clear();
    // runJavaScript returns before the script has run. The proof that the form went through is
    // therefore the next load, which is why the spy is emptied once more just before.
    m_b1->page()->runJavaScript(signInScript(rememberMe));
    QTRY_VERIFY_WITH_TIMEOUT(m_loads->count() > 0, kScanTimeout);
    const LoadResult last = m_loads->last().at(0).value<LoadResult>();
    QVERIFY2(last.ok, qPrintable(last.errorString));
    QCOMPARE(endOfAddress(last.address), u"/mybubble"_s);
}

// Sets the options and clicks START, then returns without waiting for the scan. Callers create
// their spy on ScanController::finished beforehand and wait on that.
void TestWindow::pressStart(Category category, bool includePrivate)
{
    // Indexed by the Category value, so the names must stand in the order of the enum. A category
    // added or moved there needs the same change here.
    const QString names[] = {u"optArt"_s, u"optClothing"_s, u"optCalendar"_s, u"optWriting"_s};
    control<QRadioButton>(names[int(category)])->click();
    // setChecked and not click: a click would toggle whatever an earlier test left behind.
    control<QCheckBox>(u"chkIncludePrivate"_s)->setChecked(includePrivate);
    control<QPushButton>(u"cmdGO"_s)->click();
}

// The expected bytes of an export, in the table's present row order. Comparing a file with this
// shows that file and table agree; it says nothing about whether the CSV format itself is right.
QByteArray TestWindow::csvOfTable() const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CsvWriter().write(*m_window->stats(), &buffer);
    return buffer.data();
}

// Replaces just the save dialog, by a function that receives the request and a callback for the
// chosen path. Calling the callback means Save; leaving it uncalled means Cancel.
void TestWindow::answerSaveDialog(
    std::function<void(const FileDialogRequest &, const std::function<void(const QString &)> &)> answer)
{
    FileDialogs dialogs;
    dialogs.saveFile = [answer = std::move(answer)](QWidget *, const FileDialogRequest &request,
                           const std::function<void(const QString &)> &chosen) { answer(request, chosen); };
    m_window->setFileDialogs(dialogs);
}

// Presses Export and answers the save dialog with `path`; returns the message then shown.
QString TestWindow::exportWith(const QString &path)
{
    // The answer holds `path` by reference, so it must not stay installed after this function. The
    // default dialogs are put back right after the click, which is when the window asks for the
    // path.
    answerSaveDialog(
        [&](const FileDialogRequest &, const std::function<void(const QString &)> &chosen) { chosen(path); });
    control<QPushButton>(u"cmdExport"_s)->click();
    m_window->setFileDialogs(FileDialogs());
    return closeMessage();
}

// Selects one whole row, counted in the order the view shows, and drops the previous selection. A
// negative row leaves nothing selected.
void TestWindow::selectRow(int row)
{
    auto *view = control<QTreeView>(u"lvMonitor"_s);
    view->selectionModel()->clearSelection();
    if (row >= 0)
        view->selectionModel()->select(
            view->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Waits for the message the window shows, closes it and returns its text.
QString TestWindow::closeMessage()
{
    // Problems come back as text in parentheses instead of failing here. The caller's comparison
    // then fails with that text in its output, which tells a missing message from a wrong one.
    if (!QTest::qWaitFor(
            [this] { return m_window->lastMessage() && m_window->lastMessage()->isVisible(); }, 10000))
        return u"(no message)"_s;
    QMessageBox *box = m_window->lastMessage();
    // Copied before accept(), because the box may be gone by the time the text is returned.
    const QString text = box->text();
    if (box->windowTitle() != u"Tallywick Stats")
        return u"(wrong title) "_s + box->windowTitle();
    box->accept();
    // Waits until the window has let go of the box. Otherwise the next call could take this old
    // message for the new one.
    if (!QTest::qWaitFor([this] { return !m_window->lastMessage(); }, 5000))
        return u"(message not closed) "_s + text;
    return text;
}

// Checks the state before anyone signs in: the first load ended on the sign-in page, the total
// still shows its placeholder and the table is empty.
void TestWindow::startUpLandsOnSignIn()
{
    QCOMPARE(m_window->windowTitle(), u"Tallywick Stats V1.04"_s);
    QCOMPARE(control<QTabWidget>(u"SSTab1"_s)->currentIndex(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_loads->count() > 0, kScanTimeout);
    const LoadResult first = m_loads->first().at(0).value<LoadResult>();
    QVERIFY(first.ok);
    QCOMPARE(endOfAddress(first.address), u"/signin"_s); // the account home sends a stranger to sign in
    QCOMPARE(control<QLabel>(u"lblTotalNumber"_s)->text(), u"tbd"_s);
    QCOMPARE(m_window->stats()->rows(), qsizetype(0)); // a load outside a scan reads nothing
}

// Signs in with "Remember me" set. The scans that follow rely on this session, until
// expiredSession() makes a new one.
void TestWindow::signInThroughTheForm()
{
    signIn(true);
}

// Checks the busy state right after START and the finished state once the scan has ended, then
// compares the table with the stored rows and the labels with totals that the market computes from
// its own data.
void TestWindow::scanArt()
{
    QSignalSpy finished(m_window->scanController(), &ScanController::finished);
    pressStart(Category::Art, false);
    QCOMPARE(m_window->windowTitle(), u"Tallywick Ruzuvavez - Please wait ..."_s);
    QVERIFY(QApplication::overrideCursor());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kScanTimeout);

    QCOMPARE(m_window->windowTitle(), u"Tallywick Stats - Done"_s);
    QCOMPARE(control<QTabWidget>(u"SSTab1"_s)->currentIndex(), 1);
    QVERIFY(!QApplication::overrideCursor());
    const QList<QStringList> expected = goldenRows(u"art"_s, m_root);
    // Guards the comparison below: were there no private works, a scan that wrongly included them
    // would still pass.
    QVERIFY(expected.size() < m_market->account().works(u"art"_s).size()); // some private works left out
    QCOMPARE(tableRows(*m_window->stats()), expected);
    const samplemarket::Totals totals = m_market->account().totals(u"art"_s);
    // The labels are expected with English digit grouping, so 1234 has to appear as "1,234",
    // whatever the locale of the machine.
    QCOMPARE(control<QLabel>(u"lblTotalNumber"_s)->text(), QLocale(QLocale::English).toString(totals.total));
    QCOMPARE(control<QLabel>(u"lblTotalViews"_s)->text(), QLocale(QLocale::English).toString(totals.views));
    QCOMPARE(control<QTreeView>(u"lvMonitor"_s)->model()->rowCount(), int(expected.size()));
    QVERIFY(control<QTreeView>(u"lvList"_s)->model()->rowCount() > 0);
}

// Sorts by a real mouse click on the header, not by a call to the table. The order it leaves
// behind is what the export tests and editItemAndEditPage() find.
void TestWindow::headerClickSorts()
{
    auto *view = control<QTreeView>(u"lvMonitor"_s);
    QHeaderView *header = view->header();
    // The middle of the Views column. Near a section's edge the header would take the press for
    // the start of a resize and not sort.
    const int x
        = header->sectionViewportPosition(StatsTable::Views) + header->sectionSize(StatsTable::Views) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    QCOMPARE(header->sortIndicatorSection(), int(StatsTable::Views));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder); // the first click after a scan
    const StatsTable &t = *m_window->stats();
    // Compared as numbers, since as text "10" would come before "9". A cell that is not a number
    // counts as 0.
    for (qsizetype r = 1; r < t.rows(); ++r)
        QVERIFY(t.cell(r - 1, StatsTable::Views).toLongLong() <= t.cell(r, StatsTable::Views).toLongLong());
}

void TestWindow::exportAsShown()
{
    // The table as sorted by Views a moment ago, every row.
    const QString path = m_dir.filePath(u"as-shown.csv"_s);
    // A file left at this path would hide an export that wrote nothing.
    QFile::remove(path);
    QString folderOffered;
    answerSaveDialog(
        [&](const FileDialogRequest &request, const std::function<void(const QString &)> &chosen) {
            folderOffered = request.folder;
            chosen(path);
        });
    control<QPushButton>(u"cmdExport"_s)->click();
    m_window->setFileDialogs(FileDialogs());
    // The first time: the documents folder when it is there, else home.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The folder is offered during the click, so it can be compared at once, with no wait.
    QCOMPARE(folderOffered, QFileInfo(documents).isDir() ? documents : QDir::homePath());
    QVERIFY(QApplication::overrideCursor()); // busy until the message is closed
    QCOMPARE(closeMessage(), u"Exported to "_s + path);
    QVERIFY(!QApplication::overrideCursor());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    QCOMPARE(written, csvOfTable());
    // One line end for the header and one for each row: 20 rows make 21. This holds as long as no
    // cell contains a line break of its own.
    QVERIFY(written.count("\r\n") == m_window->stats()->rows() + 1);
    const StatsTable &t = *m_window->stats();
    QVERIFY(
        t.cell(0, StatsTable::Views).toLongLong() <= t.cell(t.rows() - 1, StatsTable::Views).toLongLong());
    QVERIFY(written.split('\n').at(1).contains(t.cell(0, StatsTable::Title).toUtf8()));

    // Cancelled: nothing is written and nothing is said.
    answerSaveDialog([](const FileDialogRequest &, const std::function<void(const QString &)> &) {});
    // The answer just installed returns without calling its callback, which is how the window sees
    // a cancelled dialog.
    control<QPushButton>(u"cmdExport"_s)->click();
    m_window->setFileDialogs(FileDialogs());
    // That no message comes cannot be waited for, so the event loop runs briefly to let a wrongly
    // posted one appear.
    QTest::qWait(50);
    QVERIFY(!m_window->lastMessage());
    QVERIFY(!QApplication::overrideCursor());
}

// Uses the window's own QFileDialog in place of a prepared answer, to check its title, filter,
// starting folder and the added suffix.
void TestWindow::exportThroughTheDialog()
{
    // The folder has to exist before the dialog can accept a file name inside it.
    QDir().mkpath(m_dir.filePath(u"exports"_s));
    const QString typed = m_dir.filePath(u"exports/typed-without-suffix"_s);
    control<QPushButton>(u"cmdExport"_s)->click();
    QFileDialog *dialog = nullptr;
    // The assignment is inside the condition because QTRY_VERIFY evaluates it again on each try,
    // and the dialog may not exist yet on the first.
    QTRY_VERIFY((dialog = m_window->findChild<QFileDialog *>(u"CommonDialog1"_s)) && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), u"Export data to"_s);
    QCOMPARE(dialog->nameFilters(), QStringList {u"Comma Separated Values (*.csv)"_s});
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->directory().absolutePath(), QFileInfo(m_dir.filePath(u"as-shown.csv"_s)).absolutePath());
    // No file name may be suggested. With nothing selected a QFileDialog can report its current
    // folder, so a directory is accepted here as well.
    QVERIFY(dialog->selectedFiles().isEmpty() || QFileInfo(dialog->selectedFiles().first()).isDir());
    dialog->selectFile(typed);
    // accept() is protected in QFileDialog but public in QDialog. The cast gets past the access
    // check, and as the function is virtual the file dialog's own version still runs.
    static_cast<QDialog *>(dialog)->accept(); // as the Save button does
    QCOMPARE(closeMessage(), u"Exported to "_s + typed + u".csv"_s);
    QFile f(typed + u".csv"_s);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), csvOfTable());

    // The next dialog opens where this export went.
    control<QPushButton>(u"cmdExport"_s)->click();
    QTRY_VERIFY((dialog = m_window->findChild<QFileDialog *>(u"CommonDialog1"_s)) && dialog->isVisible());
    QCOMPARE(dialog->directory().absolutePath(), m_dir.filePath(u"exports"_s));
    dialog->reject();
    // A closed dialog may be destroyed a little later, so its disappearance is waited for and not
    // checked at once.
    QTRY_VERIFY(!m_window->findChild<QFileDialog *>(u"CommonDialog1"_s));
    QVERIFY(!QApplication::overrideCursor());
}

// Exports twice to places that cannot take the file. Both must end in a message that names the
// path, and the first must leave the earlier file as it was.
void TestWindow::exportFailureKeepsTheOldFile()
{
    const QString path = m_dir.filePath(u"old.csv"_s);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content\r\n");
    }
    QString message;
    {
        // A disk that takes 1 KiB per file: the export cannot be written whole. Root passes any
        // permission, but not this.
        FileSizeLimit limit(1024);
        // Without a limit in force the export would simply succeed and overwrite the old file, so
        // this is checked first. The enclosing block keeps the limit to this one export.
        QVERIFY(limit.active());
        message = exportWith(path);
    }
    QVERIFY2(message.startsWith(u"Could not export to "_s + path), qPrintable(message));
    // The message must run more than four characters past the path, so a bare "Could not export to
    // ..." with no reason fails.
    QVERIFY2(message.size() > QString(u"Could not export to "_s + path).size() + 4,
        qPrintable(message)); // the reason
    QVERIFY(!QApplication::overrideCursor());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Had the export opened the old file for writing directly, it would have been cut to nothing
    // before the write failed.
    QCOMPARE(f.readAll(), QByteArray("old content\r\n"));

    // Below a regular file: no folder can be made there.
    const QString below = path + u"/inside.csv"_s;
    // `path` is a regular file, so "old.csv/inside.csv" asks for a folder where none can be.
    message = exportWith(below);
    QVERIFY2(message.startsWith(u"Could not export to "_s + below), qPrintable(message));
}

// Checks the two edit buttons, which load into the second pane on tab 2. The spy's count runs on
// through the test: 0 while nothing is selected, 1 after Edit Item, 2 after Edit Page.
void TestWindow::editItemAndEditPage()
{
    QSignalSpy loads2(m_b2.get(), &Browser::documentComplete);
    auto *tabs = control<QTabWidget>(u"SSTab1"_s);
    tabs->setCurrentIndex(1);

    // Nothing selected: only the message.
    selectRow(-1);
    control<QPushButton>(u"cmdEditImage"_s)->click();
    QCOMPARE(closeMessage(), u"Please select an item from the list"_s);
    control<QPushButton>(u"cmdEditPage"_s)->click();
    QCOMPARE(closeMessage(), u"Please select an item from the list"_s);
    QCOMPARE(tabs->currentIndex(), 1);
    // Gives a load that was started by mistake time to show up before the count is compared with
    // zero.
    QTest::qWait(100);
    QCOMPARE(loads2.count(), 0);

    const StatsTable &t = *m_window->stats();
    // The fourth row, so that a button which took the first row regardless of the selection would
    // open a different address.
    selectRow(3);
    control<QPushButton>(u"cmdEditImage"_s)->click();
    QCOMPARE(tabs->currentIndex(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(loads2.count(), 1, kScanTimeout);
    LoadResult loaded = loads2.last().at(0).value<LoadResult>();
    QVERIFY2(loaded.ok, qPrintable(loaded.errorString));
    QCOMPARE(loaded.address, t.cell(3, StatsTable::Item));
    QVERIFY(m_b2->bodyMarkup().contains(u"Edit your work: <span>"_s));

    // Edit Page: the row's page number in the category selected at the click (calendars have one page).
    int onFirstPage = 0;
    // The table is still sorted by Views, so a work from page 001 can stand anywhere and is looked
    // up by its Page cell.
    while (t.cell(onFirstPage, StatsTable::Page) != u"001")
        ++onFirstPage;
    selectRow(onFirstPage);
    tabs->setCurrentIndex(1);
    // The table holds Art rows while Calendar is selected. The expected address,
    // "/mybubble/calendars?page=001", thus takes its category from the radio button and its page
    // from the row.
    control<QRadioButton>(u"optCalendar"_s)->click();
    control<QPushButton>(u"cmdEditPage"_s)->click();
    QCOMPARE(tabs->currentIndex(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(loads2.count(), 2, kScanTimeout);
    loaded = loads2.last().at(0).value<LoadResult>();
    QCOMPARE(loaded.address, m_root + u"/mybubble/calendars?page=001"_s);
    QVERIFY(loaded.ok);
    // Puts the category back, as the selected radio button outlives this test.
    control<QRadioButton>(u"optArt"_s)->click();
}

void TestWindow::newWindowLinksOpenInThePane()
{
    auto *tabs = control<QTabWidget>(u"SSTab1"_s);
    // The pane has to be the visible tab: a hidden view would not take the click sent below.
    tabs->setCurrentIndex(2);
    QSignalSpy loads2(m_b2.get(), &Browser::documentComplete);
    // One link over the whole page, so a click anywhere follows it.
    const QString html = u"<html><body style='margin:0'><a id=l target=_blank href='%1/' "
                         "style='display:block;width:100vw;height:100vh'>the market</a>"
                         "<script>window.open('%1/signin')</script></body></html>"_s.arg(m_root);
    // The second argument gives the inline page an address on the market, so it counts as a page
    // of that site. Its script tries to open a window without a user's click, which must not lead
    // to a load.
    m_b2->page()->setHtml(html, QUrl(m_root + u"/start"_s));
    QTRY_COMPARE_WITH_TIMEOUT(loads2.count(), 1, kScanTimeout);
    QTest::qWait(300); // a window the page opens by itself would have begun to load by now
    QCOMPARE(loads2.count(), 1);

    // The web view does not handle page input itself. An inner widget, set as its focus proxy,
    // does, so the click has to go there to reach the link.
    QWidget *surface = m_b2->view()->focusProxy();
    QVERIFY(surface);
    QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(loads2.count(), 2, kScanTimeout);
    const LoadResult opened = loads2.last().at(0).value<LoadResult>();
    QVERIFY2(opened.ok, qPrintable(opened.errorString));
    QCOMPARE(opened.address, m_root + u"/"_s);
    tabs->setCurrentIndex(1);
}

// Scans Art again, now with private works, over a table that is filled and sorted. The row count
// must equal the market's full number of Art works.
void TestWindow::scanArtWithPrivate()
{
    QSignalSpy finished(m_window->scanController(), &ScanController::finished);
    // Confirms the starting point: with no sort arrow showing, the later check that START removes
    // it would prove nothing.
    QVERIFY(control<QTreeView>(u"lvMonitor"_s)->header()->isSortIndicatorShown()); // sorted by Views above
    pressStart(Category::Art, true);
    QCOMPARE(m_window->stats()->rows(), qsizetype(0)); // START empties the table at once
    QVERIFY(!control<QTreeView>(u"lvMonitor"_s)->header()->isSortIndicatorShown());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kScanTimeout);
    QCOMPARE(tableRows(*m_window->stats()), goldenRows(u"art-private"_s, m_root));
    QCOMPARE(m_window->stats()->rows(), qsizetype(m_market->account().works(u"art"_s).size()));
}

// Scans Writing twice, with private works and then without. The second result stays in the table
// and is what downloadTexts() works on.
void TestWindow::scanWriting()
{
    QSignalSpy finished(m_window->scanController(), &ScanController::finished);
    pressStart(Category::Writing, true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kScanTimeout);
    const QList<QStringList> rows = tableRows(*m_window->stats());
    QCOMPARE(rows, goldenRows(u"writing-private"_s, m_root));
    qsizetype notVisible = 0;
    // The comparison yields 0 or 1, so the sum counts the rows marked "Not Visible". It must be
    // above zero, or the stored rows would not cover that case.
    for (const QStringList &r : rows)
        notVisible += r[StatsTable::Saleable] == u"Not Visible";
    QVERIFY(notVisible > 0);

    pressStart(Category::Writing, false);
    // The spy has seen the first scan too, so the second one brings the count to 2.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kScanTimeout);
    QCOMPARE(tableRows(*m_window->stats()), goldenRows(u"writing"_s, m_root));
}

// Runs a download in which one work is made to fail, and checks the list, the buttons, the message
// and the files on disk. It sorts the table before opening the tab, so the list has to follow that
// order.
void TestWindow::downloadTexts()
{
    // After the Writing scan above: the tab lists every row's address in the table's order.
    const QString folder = m_dir.filePath(u"texts/Downloads/"_s);
    m_window->setDownloadsFolder(folder);
    StatsTable &t = *m_window->stats();
    t.SortByColumn(StatsTable::Views);
    auto *tabs = control<QTabWidget>(u"SSTab1"_s);
    tabs->setCurrentIndex(4);
    QStringList items;
    for (qsizetype r = 0; r < t.rows(); ++r)
        items << t.cell(r, StatsTable::Item);
    DownloadList *list = m_window->downloadList();
    QCOMPARE(control<QListView>(u"lstDownload"_s)->model()->rowCount(), int(items.size()));
    for (qsizetype i = 0; i < list->count(); ++i) {
        QCOMPARE(list->text(i), items[i]);
        QVERIFY(!list->isTicked(i));
    }
    QVERIFY(control<QLabel>(u"lblDownloadsFolder"_s)->text().contains(folder));

    // One work's edit page fails: it stays ticked and is named.
    const QList<samplemarket::Work> works = m_market->account().works(u"writing"_s);
    // Picks the work in the middle of the list, index 2 of 5 for instance, so the run has works
    // left after the failure and must carry on past it.
    const auto failing = std::find_if(works.cbegin(), works.cend(),
        [&](const samplemarket::Work &w) { return m_root + w.editPath() == items.at(items.size() / 2); });
    QVERIFY(failing != works.cend());
    m_market->faults().failEditWork = failing->id;
    // The checks return from the test on failure. The guard clears the fault on that way out too,
    // so it cannot spoil the tests that follow.
    auto reset = qScopeGuard([&] { m_market->faults() = samplemarket::Faults(); });

    QSignalSpy finished(m_window->downloadRun(), &DownloadRun::finished);
    control<QPushButton>(u"cmdSelectAll"_s)->click();
    QCOMPARE(list->tickedCount(), list->count());
    auto *download = control<QPushButton>(u"cmdDOWNLOAD"_s);
    download->click();
    QCOMPARE(download->text(), u"STOP"_s);
    // START reads the other pane: it may go while the run does.
    QVERIFY(control<QPushButton>(u"cmdGO"_s)->isEnabled());
    QVERIFY(!control<QPushButton>(u"cmdEditImage"_s)->isEnabled());
    QVERIFY(QApplication::overrideCursor());
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(4); // no refill while the run goes
    // A refill on returning to the tab would replace the items while the run is still ticking them
    // off.
    QCOMPARE(list->count(), qsizetype(items.size()));
    // Longer than a scan is given, because the run opens an edit page for each work and not one
    // page for many.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);

    QCOMPARE(download->text(), u"DOWNLOAD"_s);
    QVERIFY(control<QPushButton>(u"cmdGO"_s)->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
    // Ticked and failed must agree for each item: a saved work loses its tick, and the failed one
    // keeps it for another attempt.
    for (qsizetype i = 0; i < list->count(); ++i)
        QCOMPARE(list->isTicked(i), list->text(i) == m_root + failing->editPath());
    const QString message = closeMessage();
    QVERIFY2(message.startsWith(
                 u"Done. 1 of %1 works could not be saved; it is still ticked."_s.arg(items.size())),
        qPrintable(message));
    QVERIFY2(
        message.contains(m_root + failing->editPath()) && message.contains(u"500"_s), qPrintable(message));

    // Built from the market's own data, leaving out the failed work, so files are compared byte
    // for byte with what the works contain.
    const QList<QPair<QString, QByteArray>> expected
        = expectedWorkTexts(m_market->account(), items, {failing->id});
    QStringList names;
    for (const auto &[name, bytes] : expected) {
        names << name;
        QFile f(folder + name);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
        QCOMPARE(f.readAll(), bytes);
    }
    names.sort();
    // The folder must hold exactly the expected names. This also catches an empty or partial file
    // left behind for the failed work.
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), names);
    QVERIFY(control<QLabel>(u"lblStatus"_s)
                ->text()
                .contains(u"%1 work text files written in %2"_s.arg(expected.size()).arg(folder)));
}

// The table still holds the Writing rows here. Selecting Art is enough to empty the list, so what
// the tab shows depends on the chosen category as well as on the table.
void TestWindow::downloadListOnlyForWriting()
{
    auto *tabs = control<QTabWidget>(u"SSTab1"_s);
    tabs->setCurrentIndex(0);
    control<QRadioButton>(u"optArt"_s)->click();
    tabs->setCurrentIndex(4);
    QCOMPARE(m_window->downloadList()->count(), qsizetype(0));
    control<QPushButton>(u"cmdSelectAll"_s)->click(); // an empty list stays empty
    QSignalSpy finished(m_window->downloadRun(), &DownloadRun::finished);
    control<QPushButton>(u"cmdDOWNLOAD"_s)->click();
    // Compared without a wait: with nothing ticked, the run has to finish within the click itself.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(closeMessage(), u"Done"_s);
    tabs->setCurrentIndex(0);
}

// Each row names a fault, the page at which the scan must stop and a piece of the reason. An empty
// reason, as for the closed connection, means that its wording is not checked.
void TestWindow::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("stopPage");
    QTest::addColumn<QString>("reasonHas");
    QTest::newRow("page answers 500") << u"status"_s << 2 << u"500"_s;
    QTest::newRow("connection closed") << u"close"_s << 3 << QString();
    QTest::newRow("answer slower than the time limit") << u"delay"_s << 1 << u"timed out"_s;
}

// Runs once per data row. Whatever the fault, the scan must stop with LoadFailed at the given
// page, keep the rows of the pages before it and tell the user in a message.
void TestWindow::failures()
{
    QFETCH(QString, fault);
    QFETCH(int, stopPage);
    QFETCH(QString, reasonHas);
    samplemarket::Faults &faults = m_market->faults();
    if (fault == u"status") {
        faults.failCategory = u"art"_s;
        faults.failPage = stopPage;
        faults.failStatus = 500;
    } else if (fault == u"close") {
        faults.closeCategory = u"art"_s;
        faults.closePage = stopPage;
    } else {
        // The answer takes 3000 ms and the pane gives up after 800 ms, so the limit is reached
        // first, on page 1.
        faults.delayMs = 3000;
        m_b1->setLoadTimeLimit(800ms);
    }
    // Declared after the faults are set and run on leaving the function, also when a check fails,
    // so the next data row starts with a working market and the normal time limit.
    auto reset = qScopeGuard([&] {
        faults = samplemarket::Faults();
        m_b1->setLoadTimeLimit(WebEngineBrowser::kDefaultLoadTimeLimit);
    });

    QSignalSpy finished(m_window->scanController(), &ScanController::finished);
    pressStart(Category::Art, false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kScanTimeout);
    // value_or keeps an outcome without a stop from being read as if it had one.
    const ScanStop stop = finished.at(0).at(0).value<ScanOutcome>().stop.value_or(ScanStop());
    QCOMPARE(int(stop.kind), int(ScanStop::LoadFailed));
    QCOMPARE(stop.page, qsizetype(stopPage));
    if (!reasonHas.isEmpty())
        QVERIFY2(stop.errorString.contains(reasonHas), qPrintable(stop.errorString));
    QCOMPARE(m_window->windowTitle(), u"Tallywick Stats - Stopped"_s);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(control<QTabWidget>(u"SSTab1"_s)->currentIndex(), 1);

    // The rows of the pages before the failed one, finished.
    QList<QStringList> expected = goldenRows(u"art"_s, m_root);
    // "002" reads as 2, so with stopPage 3 the rows of pages 1 and 2 remain. With stopPage 1
    // nothing remains and the table must be empty.
    expected.removeIf([stopPage](const QStringList &r) { return r[StatsTable::Page].toInt() >= stopPage; });
    QCOMPARE(tableRows(*m_window->stats()), expected);

    QTRY_VERIFY(m_window->lastMessage() && m_window->lastMessage()->isVisible());
    const QString text = m_window->lastMessage()->text();
    QVERIFY2(text.contains(m_root + u"/mybubble/art"_s), qPrintable(text));
    QVERIFY2(text.contains(u"read before it"_s), qPrintable(text));
    QCOMPARE(m_window->lastMessage()->windowTitle(), u"Tallywick Stats"_s);
    m_window->lastMessage()->accept();
}

// Compares two Art scans a day apart, as the history tab shows them, with differences worked out
// from the market's own accounts. It needs an Art scan already stored by the tests above.
void TestWindow::historyAfterAMarketDay()
{
    // Art was scanned above; the market lives a day on and Art is scanned again.
    const samplemarket::Account before = m_market->account();
    m_market->setDay(1);
    // The scan is dated by the market's day, as the demo does.
    const QDateTime start = QDateTime::currentDateTime();
    // Without the shifted clock the two scans would lie moments apart, and the gains per day would
    // be divided by almost nothing.
    m_window->setScanClock([start] { return start.addDays(1); });
    auto reset = qScopeGuard([&] {
        m_market->setDay(0);
        m_window->setScanClock([] { return QDateTime::currentDateTime(); });
    });
    QSignalSpy finished(m_window->scanController(), &ScanController::finished);
    pressStart(Category::Art, false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kScanTimeout);
    const QString status = control<QLabel>(u"lblStatus"_s)->text();
    QVERIFY2(
        status.contains(u"Saved to history (scan "_s) && status.contains(u" of Art)"_s), qPrintable(status));

    auto *tabs = control<QTabWidget>(u"SSTab1"_s);
    tabs->setCurrentIndex(tabs->indexOf(m_window->historyTab()));
    QCOMPARE(tabs->tabText(5), u"History"_s);
    QCOMPARE(m_window->historyTab()->category(), Category::Art);
    // The latest scan against the one just before it.
    m_window->historyTab()->compareWithRow(1);
    const QList<history::ChangeRow> &rows = m_window->historyTab()->changesModel()->changeRows();
    QMap<QString, QStringList> shown;
    for (const history::ChangeRow &r : rows) {
        QStringList cells;
        // ViewsPerDay is left out because it depends on the exact time between the scans. The
        // chart checks further down cover the rate.
        for (int c = ChangesModel::Title; c < ChangesModel::ColumnCount; ++c) {
            if (c != ChangesModel::ViewsPerDay)
                cells << ChangesModel::cellText(r, c);
        }
        // Keyed by address, so the order in which the tab sorts its rows does not matter.
        shown.insert(r.address, cells);
    }
    const QMap<QString, QStringList> expected
        = expectedChanges(before, m_market->account(), u"art"_s, m_root);
    // The size catches rows that should not be there; the loop below catches missing or different
    // ones, as a missing key gives an empty list.
    QCOMPARE(shown.size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(shown.value(it.key()), *it);
    // Makes sure the market's day brought a new work and, in the next check, a vanished one.
    // Otherwise those two cases would pass untested.
    QVERIFY(std::any_of(
        expected.cbegin(), expected.cend(), [](const QStringList &r) { return r.last() == u"new"; }));
    QVERIFY(std::any_of(
        expected.cbegin(), expected.cend(), [](const QStringList &r) { return r.last() == u"gone"; }));

    // The chart's gains per day are what the market's own figures say each work gained over the day.
    HistoryTab *tab = m_window->historyTab();
    const QList<history::ScanInfo> scans = m_history->scans(Category::Art).value;
    QVERIFY(scans.size() >= 2);
    // The stored scans run from oldest to latest, so the last two are the pair being compared.
    const QDateTime earlierAt = scans.at(scans.size() - 2).takenAt;
    const QDateTime latestAt = scans.constLast().takenAt;
    // Milliseconds divided by a day's 86,400,000, so 36 hours give 1.5. It is computed and not
    // taken as 1, since the earlier scan was made some time before `start`.
    const double days = double(earlierAt.msecsTo(latestAt)) / double(24 * 60 * 60 * 1000);
    QVERIFY(days > 0);
    // Private works are left out because the scan ran without them.
    const auto publicWorks = [&](const samplemarket::Account &a) {
        QMap<QString, samplemarket::Work> works;
        for (const samplemarket::Work &w : a.works(u"art"_s)) {
            if (!w.isPrivate())
                works.insert(m_root + w.editPath(), w);
        }
        return works;
    };
    const QMap<QString, samplemarket::Work> was = publicWorks(before);
    const QMap<QString, samplemarket::Work> now = publicWorks(m_market->account());
    // The top of the last bar a series draws: its span's end and what was gained per day over it.
    const auto lastBar = [&](QChart *chart, const QString &name) {
        const QList<QAbstractSeries *> all = chart->series();
        for (QAbstractSeries *s : all) {
            if (s->name() == name) {
                const QList<QPointF> outline = static_cast<QAreaSeries *>(s)->upperSeries()->points();
                // For an outline (t0,0), (t0,g), (t1,g), (t1,0) the last point but one is (t1,g):
                // the end of the span and the gain. With fewer than two points, or no series of
                // that name, the result is (-1,-1), which matches no real time.
                return outline.value(outline.size() - 2, QPointF(-1, -1));
            }
        }
        return QPointF(-1, -1);
    };
    tab->setChartView(HistoryChart::View::Gains);
    qint64 viewsGained = 0;
    // The total gained is the sum over today's works minus the sum over yesterday's, so new works
    // add and vanished ones subtract. Before 10 and 5, now 14 and 3 with the 5 gone: 17 - 15 = 2.
    // A work without a views line counts as 0.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        viewsGained += it->hasViewsLine ? it->views : 0;
    for (auto it = was.cbegin(); it != was.cend(); ++it)
        viewsGained -= it->hasViewsLine ? it->views : 0;
    QCOMPARE(lastBar(tab->chart(), u"Views gained per day"_s),
        QPointF(double(latestAt.toMSecsSinceEpoch()), viewsGained / days));
    int checked = 0;
    for (int row = 0; row < tab->changesModel()->rowCount(); ++row) {
        const history::ChangeRow *r = tab->changesModel()->changeRow(row);
        // A gain for a single work needs figures from both days, so new and vanished works are
        // passed over. `checked` makes sure that some remained.
        if (!was.contains(r->address) || !now.contains(r->address))
            continue;
        const samplemarket::Work &w = now.value(r->address);
        const samplemarket::Work &w0 = was.value(r->address);
        // Selecting the row makes the lower chart draw that work, and its series is then found by
        // name.
        tab->changesView()->selectionModel()->select(tab->changesView()->model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const QString name = tab->worksChart()->series().value(0)->name();
        QVERIFY2(name.startsWith(r->title), qPrintable(name));
        const QPointF views = lastBar(tab->worksChart(), name);
        tab->setMeasure(history::Measure::Sales);
        const QPointF sales = lastBar(tab->worksChart(), name);
        // Back to Views, so the next row reads its first bar in the right measure.
        tab->setMeasure(history::Measure::Views);
        QCOMPARE(views.x(), double(latestAt.toMSecsSinceEpoch()));
        QCOMPARE(views.y(), double((w.hasViewsLine ? w.views : 0) - (w0.hasViewsLine ? w0.views : 0)) / days);
        QCOMPARE(sales.y(), double(w.sales - w0.sales) / days);
        ++checked;
    }
    QVERIFY(checked > 0);

    const QSize size = m_window->size();
    m_window->resize(design::twipsToPixels(m_window.get(), design::kWindowWidthTwips),
        design::twipsToPixels(m_window.get(), design::kWindowHeightTwips));
    // At the design size the charts are the tab's main view: the category's and the selected work's.
    const auto plots
        = [tab] { return tab->chart()->plotArea().height() + tab->worksChart()->plotArea().height(); };
    // Both plot areas together must fill at least a third of the tab: 200 pixels of a height of
    // 600. The lambda measures anew on each try, since the layout settles only after the resize
    // has been processed.
    QTRY_VERIFY2(
        plots() * 3 >= tab->height(), qPrintable(u"plots %1 of %2"_s.arg(plots()).arg(tab->height())));
    m_window->resize(size);
    tab->setChartView(HistoryChart::View::Totals);
    tabs->setCurrentIndex(0);
}

// The session ends in the middle of a scan. The market then answers with its sign-in page, which
// loads without error, so the stop must be reported as NotSignedIn and not as a failed load.
void TestWindow::expiredSession()
{
    // A fresh sign-in is good for three account pages: its home page, then art pages 1 and 2.
    m_market->faults().sessionExpiresAfterPages = 3;
    auto reset = qScopeGuard([&] { m_market->faults() = samplemarket::Faults(); });
    signIn(false);
    QSignalSpy finished(m_window->scanController(), &ScanController::finished);
    pressStart(Category::Art, false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kScanTimeout);
    const ScanStop stop = finished.at(0).at(0).value<ScanOutcome>().stop.value_or(ScanStop());
    QCOMPARE(int(stop.kind), int(ScanStop::NotSignedIn));
    QCOMPARE(stop.page, qsizetype(3));
    QList<QStringList> expected = goldenRows(u"art"_s, m_root);
    // Pages 1 and 2 were read before the session ran out, and their rows must be kept.
    expected.removeIf([](const QStringList &r) { return r[StatsTable::Page].toInt() >= 3; });
    QCOMPARE(tableRows(*m_window->stats()), expected);
    QCOMPARE(stop.address, m_root + u"/mybubble/art?page=3"_s); // the page asked for, not the sign-in page
    QTRY_VERIFY(m_window->lastMessage() && m_window->lastMessage()->isVisible());
    QVERIFY(m_window->lastMessage()->text().contains(u"sign in again on the \"RedBubble\" tab"_s));
    m_window->lastMessage()->accept();
}

// Each run is a process of its own, so nothing but the profile folder carries over. Both folders
// are new and separate from the window's profile, which this process still has open.
void TestWindow::restartStaysSignedIn()
{
    // As a person does: sign in with "Remember me" and quit at once; start the tool again, a second
    // process on the same profile, and the account's home page is there without a sign-in.
    const QString profile = m_dir.filePath(u"restart-profile"_s);
    const PaneRun first = runPaneChild(profile, m_root + u"/signin"_s, signInScript(true));
    QCOMPARE(first.exitCode, 0);
    QCOMPARE(endOfAddress(first.address), u"/mybubble"_s);
    // No script is passed this time: reaching "/mybubble" can only come from the sign-in that the
    // first process stored.
    const PaneRun next = runPaneChild(profile, m_root + u"/mybubble"_s);
    QCOMPARE(next.exitCode, 0);
    QCOMPARE(endOfAddress(next.address), u"/mybubble"_s);

    // Without "Remember me" the sign-in ends with the tool.
    const QString other = m_dir.filePath(u"session-profile"_s);
    QCOMPARE(runPaneChild(other, m_root + u"/signin"_s, signInScript(false)).exitCode, 0);
    // The same second start, but the market sends it to "/signin", as a session cookie is not kept
    // on disk.
    QCOMPARE(endOfAddress(runPaneChild(other, m_root + u"/mybubble"_s).address), u"/signin"_s);
}

TALLYWICK_WEBENGINE_TEST_MAIN(TestWindow)

#include "tst_window.moc"

// SPDX-License-Identifier: MIT
// The window's own behaviour, with scripted panes: where Export starts and what it asks first; what a
// screen reader hears of every tab, and the keys.

#include "app/dailyscandialog.h"
#include "app/downloadbar.h"
#include "app/earningstab.h"
#include "app/filedialogs.h"
#include "app/historytab.h"
#include "app/mainwindow.h"
#include "app/messagebox.h"
#include "app/panebar.h"
#include "app/shopchooser.h"
#include "app/statstab.h"
#include "app/statusline.h"
#include "browser/downloadorigin.h"
#include "browser/panedownloads.h"
#include "download/downloadlist.h"
#include "download/downloadrun.h"
#include "history/historystore.h"
#include "listingpages.h"
#include "scan/listingreader.h"
#include "scan/scancontroller.h"
#include "scan/statstable.h"
#include "scriptedbrowser.h"
#include "session/scansession.h"
#include "shops/shoplist.h"
#include "text/numberformat.h"

#include "download/downloadlist.h"
#include <QAccessible>
#include <QApplication>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void exportOpensInAFolderThatIsThere_data();
    void exportOpensInAFolderThatIsThere();
    void theDialogOffersNoFileName();
    void anEmptyTableAsksBeforeExporting();
    void exportNeverReplacesTheHistory();
    void exportNeverReplacesAnotherShopsHistory();
    void everyControlHasANameAndARole();
    void rolesOfTheControls_data();
    void rolesOfTheControls();
    void historyCategoryIsLabelled();
    void downloadItemsAreCheckable();
    void totalsAreLabelledByTheirCaptions_data();
    void totalsAreLabelledByTheirCaptions();
    void sortFromTheKeyboard();
    void newTextsAreAnnounced();
    void shortcuts();
    void tabOrder_data();
    void tabOrder();
    void historyIsReadAfterTheFirstPage_data();
    void historyIsReadAfterTheFirstPage();
    void messagesAreAsWideAsTheirTitle();
    void scanEndsInItsOrder_data();
    void scanEndsInItsOrder();
    void switchingShowsTheOtherShop();
    void shopChooserForAScreenReader();
    void switchingIsRefusedWhileBusy_data();
    void switchingIsRefusedWhileBusy();
    void newShopAndRename();

private:
    // Two shops in a folder of their own: the first with one scan in its history, and "Prints" on
    // another site; the window shows the first.
    struct ShopsFixture
    {
        QTemporaryDir dir;
        std::unique_ptr<shops::ShopList> list;
        shops::Shop prints;
        std::unique_ptr<history::HistoryStore> first;
        std::unique_ptr<history::HistoryStore> current; // the history of the shop opened last
        QStringList opened; // the shops the window asked to open, in order
    };
    void withShops(ShopsFixture &f);

private slots:
    void paneDownloadIsTold_data();
    void paneDownloadIsTold();
    void importFromTheBar();
    void reportWithTheHistoryClosed();
    void panesReadByTheToolDoNotDownload();
    void startScansDuringADownloadRun();
    void downloadListKeepsItsTicks();
    void paneBars_data();
    void paneBars();

private:
    // A window on a history of its own (or none), told of the panes' downloads by `downloads`.
    void openWithHistory(history::HistoryStore *store, PaneDownloads *downloads);
    void fillTable(int rows);
    // Presses Export; the save dialog answers `path` (nothing when empty) and tells the folder it opened in.
    QString pressExport(const QString &path, bool *asked = nullptr);
    QMessageBox *waitForMessage() const;
    void closeMessage();

    QTemporaryDir m_home;
    ScriptedBrowser m_b1;
    ScriptedBrowser m_b2;
    std::unique_ptr<QWidget> m_view1;
    std::unique_ptr<QWidget> m_view2;
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindow::initTestCase()
{
    // A home of the test's own, where the documents folder is there or not as each case needs.
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(u"config"_s)));
    QCOMPARE(QDir::homePath(), m_home.path());
}

void TestMainWindow::init()
{
    QDir(m_home.filePath(u"Documents"_s)).removeRecursively();
    m_view1 = std::make_unique<QWidget>();
    m_view1->setObjectName(u"pane1"_s);
    m_view2 = std::make_unique<QWidget>();
    m_view2->setObjectName(u"pane2"_s);
    m_b1.navigations.clear();
    m_window = std::make_unique<MainWindow>(
        u"http://127.0.0.1:1"_s, MainWindow::Panes {&m_b1, m_view1.release(), &m_b2, m_view2.release()});
    m_window->show();
}

void TestMainWindow::cleanup()
{
    m_window.reset();
    QVERIFY(!QApplication::overrideCursor());
}

void TestMainWindow::fillTable(int rows)
{
    StatsTable *t = m_window->stats();
    for (int i = 0; i < rows; ++i) {
        const qsizetype r = t->appendRow(text::zeroPadded(i + 1, 5));
        t->setCell(r, StatsTable::Title, u"Work %1"_s.arg(i));
        t->setCell(r, StatsTable::Item, u"http://127.0.0.1:1/works/%1/edit"_s.arg(i));
        t->setCell(r, StatsTable::Views, text::zeroPadded(i * 10, 4));
    }
}

QString TestMainWindow::pressExport(const QString &path, bool *asked)
{
    QString folder;
    FileDialogs dialogs;
    dialogs.saveFile = [&](QWidget *, const FileDialogRequest &request,
                           const std::function<void(const QString &)> &chosen) {
        folder = request.folder;
        if (asked)
            *asked = true;
        if (!path.isEmpty())
            chosen(path);
    };
    m_window->setFileDialogs(dialogs);
    m_window->findChild<QPushButton *>(u"cmdExport"_s)->click();
    m_window->setFileDialogs(FileDialogs());
    return folder;
}

QMessageBox *TestMainWindow::waitForMessage() const
{
    if (!QTest::qWaitFor([this] { return m_window->lastMessage() && m_window->lastMessage()->isVisible(); }))
        return nullptr;
    return m_window->lastMessage();
}

void TestMainWindow::closeMessage()
{
    QMessageBox *box = waitForMessage();
    QVERIFY(box);
    box->accept();
    QTRY_VERIFY(!m_window->lastMessage());
}

void TestMainWindow::exportOpensInAFolderThatIsThere_data()
{
    QTest::addColumn<bool>("documentsThere");
    QTest::addColumn<QString>("expected"); // under the home folder
    QTest::newRow("documents folder there") << true << u"/Documents"_s;
    QTest::newRow("no documents folder: home") << false << QString();
}

void TestMainWindow::exportOpensInAFolderThatIsThere()
{
    QFETCH(bool, documentsThere);
    QFETCH(QString, expected);
    if (documentsThere)
        QVERIFY(QDir().mkpath(m_home.filePath(u"Documents"_s)));
    fillTable(3);
    QCOMPARE(pressExport({}), m_home.path() + expected);

    // The next export starts in the folder of this one, while that folder is there.
    const QString folder = m_home.filePath(u"exports"_s);
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(pressExport(folder + u"/art"_s), m_home.path() + expected);
    closeMessage();
    QVERIFY(QFile::exists(folder + u"/art.csv"_s));
    QCOMPARE(pressExport({}), folder);
    QVERIFY(QDir(folder).removeRecursively());
    QCOMPARE(pressExport({}), m_home.path() + expected);
}

void TestMainWindow::theDialogOffersNoFileName()
{
    // No documents folder: the real dialog opens in the home folder with the name field empty, so Enter
    // writes no "Documents.csv".
    fillTable(1);
    m_window->findChild<QPushButton *>(u"cmdExport"_s)->click();
    QFileDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = m_window->findChild<QFileDialog *>(u"CommonDialog1"_s)) && dialog->isVisible());
    QCOMPARE(dialog->directory().absolutePath(), m_home.path());
    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(name);
    QCOMPARE(name->text(), QString());
    dialog->reject();
    QTRY_VERIFY(!m_window->findChild<QFileDialog *>(u"CommonDialog1"_s));
    QVERIFY(!QFile::exists(m_home.filePath(u"Documents.csv"_s)));
}

void TestMainWindow::anEmptyTableAsksBeforeExporting()
{
    const QString path = m_home.filePath(u"empty.csv"_s);
    bool asked = false;
    pressExport(path, &asked);
    QMessageBox *box = waitForMessage();
    QVERIFY(box);
    QCOMPARE(box->icon(), QMessageBox::Question);
    QVERIFY2(box->text().startsWith(u"The table is empty"_s), qPrintable(box->text()));
    QVERIFY(!asked); // no file is chosen before the answer
    box->button(QMessageBox::Cancel)->click();
    QTRY_VERIFY(!m_window->lastMessage());
    QVERIFY(!QFile::exists(path));

    // Asked again and answered yes: the file is chosen and holds the column headings alone.
    FileDialogs dialogs;
    dialogs.saveFile
        = [&](QWidget *, const FileDialogRequest &, const std::function<void(const QString &)> &chosen) {
              asked = true;
              chosen(path);
          };
    m_window->setFileDialogs(dialogs);
    m_window->findChild<QPushButton *>(u"cmdExport"_s)->click();
    box = waitForMessage();
    QVERIFY(box);
    box->button(QMessageBox::Yes)->click();
    QVERIFY(asked);
    box = nullptr;
    QTRY_VERIFY(
        (box = m_window->lastMessage()) && box->isVisible() && box->icon() == QMessageBox::Information);
    QCOMPARE(box->text(), u"Exported to "_s + path);
    closeMessage();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    QCOMPARE(written.count("\r\n"), 1);
    QVERIFY(written.startsWith("\"Seq\",\"Title\""));
}

void TestMainWindow::exportNeverReplacesTheHistory()
{
    const QString historyPath = m_home.filePath(u"kept/history.sqlite"_s);
    QVERIFY(QDir().mkpath(QFileInfo(historyPath).absolutePath()));
    history::HistoryStore store(historyPath);
    QVERIFY(store.isOpen());
    m_window = std::make_unique<MainWindow>(
        u"http://127.0.0.1:1"_s, MainWindow::Panes {&m_b1, new QWidget, &m_b2, new QWidget}, &store);
    m_window->show();
    fillTable(3);
    QFile before(historyPath);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();

    // Through a name of its own: "..", and the suffix the export would add.
    pressExport(m_home.filePath(u"kept/../kept/history.sqlite"_s));
    QMessageBox *box = waitForMessage();
    QVERIFY(box);
    QVERIFY2(box->text().startsWith(u"Not exported: "_s), qPrintable(box->text()));
    closeMessage();
    QFile after(historyPath);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
    m_window.reset(); // before the store it uses
}

void TestMainWindow::exportNeverReplacesAnotherShopsHistory()
{
    ShopsFixture f;
    withShops(f);
    fillTable(3);
    const QString prints = f.prints.historyPath();
    QVERIFY(history::HistoryStore(prints).isOpen());
    QFile before(prints);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    pressExport(prints);
    QMessageBox *box = waitForMessage();
    QVERIFY(box);
    QVERIFY2(
        box->text().startsWith(u"Not exported: "_s + prints + u" is the history of the shop \"Prints\""_s),
        qPrintable(box->text()));
    closeMessage();
    QFile after(prints);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytes);
    m_window.reset();
}

namespace {

// A file downloaded in a pane: a sales report (one of the fixtures), or a CSV that is none.
bool copyReport(bool isReport, const QString &path)
{
    if (isReport)
        return QFile::copy(QFINDTESTDATA(TALLYWICK_FIXTURES "/sales/sales-2023-07-to-12.csv"), path);
    QFile notes(path);
    return notes.open(QIODevice::WriteOnly) && notes.write("\"Date\",\"Note\"\r\n") > 0;
}

QAccessibleInterface *accessibleOf(QObject *o)
{
    return QAccessible::queryAccessibleInterface(o);
}

QString nameOf(QObject *o)
{
    QAccessibleInterface *i = accessibleOf(o);
    return i ? i->text(QAccessible::Name) : u"(no interface)"_s;
}

// What the window told assistive technology: (event, name of the object then).
QList<QPair<QAccessible::Event, QString>> s_events;
QObject *s_watched = nullptr;

void recordUpdate(QAccessibleEvent *event)
{
    if (event->object() == s_watched && event->type() == QAccessible::NameChanged)
        s_events.append({event->type(), nameOf(event->object())});
}

} // namespace

void TestMainWindow::everyControlHasANameAndARole()
{
    auto *tabs = m_window->findChild<QTabWidget *>(u"SSTab1"_s);
    QCOMPARE(tabs->count(), 7);
    QCOMPARE(tabs->tabText(6), u"Earnings"_s);
    // Containers that only arrange their children need no name of their own.
    const QList<QAccessible::Role> arranging
        = {QAccessible::Splitter, QAccessible::Grip, QAccessible::ScrollBar, QAccessible::LayeredPane};
    for (int t = 0; t < tabs->count(); ++t) {
        tabs->setCurrentIndex(t);
        // A tab that builds its controls when first shown shows them once back in the event loop.
        QTRY_VERIFY(tabs->widget(t)->findChild<QWidget *>()->isVisible());
        QAccessibleInterface *page = accessibleOf(tabs->widget(t));
        QCOMPARE(page->role(), QAccessible::Pane);
        QCOMPARE(page->text(QAccessible::Name), tabs->tabText(t));
        std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *i) {
            auto *widget = qobject_cast<QWidget *>(i->object());
            // Plain fillers without keys need no name either.
            const bool filler
                = i->role() == QAccessible::Client && widget && widget->focusPolicy() == Qt::NoFocus;
            if (widget && !arranging.contains(i->role()) && !filler && widget->isVisible()) {
                const QString what
                    = u"%1 (%2) on %3"_s.arg(QString::fromLatin1(widget->metaObject()->className()),
                        widget->objectName(), tabs->tabText(t));
                QVERIFY2(!i->text(QAccessible::Name).isEmpty(), qPrintable(what + u" has no name"_s));
            }
            for (int c = 0; c < i->childCount(); ++c) {
                if (QAccessibleInterface *child = i->child(c); child && child->object())
                    walk(child);
            }
        };
        walk(page);
    }
}

void TestMainWindow::rolesOfTheControls_data()
{
    QTest::addColumn<QString>("control"); // an object name, or "parent of" one
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("START") << u"cmdGO"_s << int(QAccessible::Button) << u"START"_s;
    QTest::newRow("include private") << u"chkIncludePrivate"_s << int(QAccessible::CheckBox)
                                     << u"Include Private Works"_s;
    QTest::newRow("a category") << u"optWriting"_s << int(QAccessible::RadioButton) << u"Writing"_s;
    QTest::newRow("the categories") << u"parent of optArt"_s << int(QAccessible::Grouping) << u"Category"_s;
    QTest::newRow("stats table") << u"lvMonitor"_s << int(QAccessible::Tree) << u"Stats table"_s;
    QTest::newRow("a totals box") << u"lblTotalViews"_s << int(QAccessible::StaticText)
                                  << u"Total Views: tbd"_s;
    QTest::newRow("Export") << u"cmdExport"_s << int(QAccessible::Button) << u"Export"_s;
    QTest::newRow("page lines") << u"lvList"_s << int(QAccessible::Tree) << u"Lines of the last page read"_s;
    QTest::newRow("download list") << u"lstDownload"_s << int(QAccessible::List) << u"Works to download"_s;
    QTest::newRow("DOWNLOAD") << u"cmdDOWNLOAD"_s << int(QAccessible::Button) << u"DOWNLOAD"_s;
    QTest::newRow("earnings table") << u"lvEarnings"_s << int(QAccessible::Tree) << u"Earnings per work"_s;
    QTest::newRow("import sales reports")
        << u"cmdImportSales"_s << int(QAccessible::Button) << u"Import Sales Reports..."_s;
}

void TestMainWindow::rolesOfTheControls()
{
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    const bool parentOf = control.startsWith(u"parent of "_s);
    m_window->earningsTab()->fill(); // built when first shown
    QWidget *w = m_window->findChild<QWidget *>(parentOf ? control.sliced(10) : control);
    QVERIFY(w);
    if (parentOf)
        w = w->parentWidget();
    QAccessibleInterface *i = accessibleOf(w);
    QCOMPARE(int(i->role()), role);
    QCOMPARE(i->text(QAccessible::Name), name);
}

void TestMainWindow::historyCategoryIsLabelled()
{
    // A box is named by its text on this desktop; its label says what it chooses.
    auto *tabs = m_window->findChild<QTabWidget *>(u"SSTab1"_s);
    tabs->setCurrentIndex(tabs->indexOf(m_window->historyTab()));
    auto *box = m_window->historyTab()->findChild<QComboBox *>();
    QAccessibleInterface *i = accessibleOf(box);
    QCOMPARE(i->role(), QAccessible::ComboBox);
    const auto labelledBy = i->relations(QAccessible::Label);
    QCOMPARE(labelledBy.size(), 1);
    QCOMPARE(labelledBy.first().first->text(QAccessible::Name), u"Category:"_s);
}

void TestMainWindow::downloadItemsAreCheckable()
{
    fillTable(2);
    m_window->downloadList()->refill(*m_window->stats(), true);
    m_window->downloadList()->setTicked(1, true);
    QAccessibleInterface *list = accessibleOf(m_window->findChild<QWidget *>(u"lstDownload"_s));
    QCOMPARE(list->childCount(), 2);
    for (int r = 0; r < 2; ++r) {
        const QAccessible::State state = list->child(r)->state();
        QVERIFY(state.checkable);
        QCOMPARE(bool(state.checked), r == 1);
    }
}

void TestMainWindow::totalsAreLabelledByTheirCaptions_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("reads");
    QTest::newRow("number") << u"lblTotalNumber"_s << u"Total Number"_s << u"Total Number: 7"_s;
    QTest::newRow("views") << u"lblTotalViews"_s << u"Total Views"_s << u"Total Views: 122,355"_s;
    QTest::newRow("public") << u"lblTotalPublic"_s << u"Total Public"_s << u"Total Public: 5"_s;
    QTest::newRow("private") << u"lblTotalPrivate"_s << u"Total Private"_s << u"Total Private: 2"_s;
}

void TestMainWindow::totalsAreLabelledByTheirCaptions()
{
    QFETCH(QString, box);
    QFETCH(QString, caption);
    QFETCH(QString, reads);
    m_window->findChild<StatsTab *>()->showTotals({u"7"_s, u"5"_s, u"2"_s, u"122,355"_s});
    auto *label = m_window->findChild<QLabel *>(box);
    QAccessibleInterface *i = accessibleOf(label);
    QCOMPARE(i->text(QAccessible::Name), reads);
    QCOMPARE(label->text(), reads.sliced(caption.size() + 2)); // the box itself shows the figure alone
    const auto labelledBy = i->relations(QAccessible::Label);
    QCOMPARE(labelledBy.size(), 1);
    QCOMPARE(labelledBy.first().first->text(QAccessible::Name), caption);
}

void TestMainWindow::sortFromTheKeyboard()
{
    fillTable(4);
    auto *tabs = m_window->findChild<QTabWidget *>(u"SSTab1"_s);
    tabs->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *view = m_window->findChild<QTreeView *>(u"lvMonitor"_s);
    QTRY_VERIFY(view->hasFocus());
    const StatsTable &t = *m_window->stats();
    auto views = [&t] {
        QStringList v;
        for (qsizetype r = 0; r < t.rows(); ++r)
            v << t.cell(r, StatsTable::Views);
        return v;
    };
    // The key sorts by the column of the current cell, reversing the direction each time, as a click.
    // Left and Right choose the column.
    view->setCurrentIndex(t.index(0, 0));
    for (int c = 0; c < StatsTable::Views; ++c)
        QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(view->currentIndex().column(), int(StatsTable::Views));
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(view->header()->sortIndicatorSection(), int(StatsTable::Views));
    QVERIFY(view->header()->isSortIndicatorShown());
    const Qt::SortOrder first = view->header()->sortIndicatorOrder();
    QStringList sorted = views();
    std::sort(sorted.begin(), sorted.end());
    if (first == Qt::DescendingOrder)
        std::reverse(sorted.begin(), sorted.end());
    QCOMPARE(views(), sorted);
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(view->header()->sortIndicatorOrder() != first);

    // Each header exposes the click as its press action.
    QAccessibleInterface *table = accessibleOf(view);
    QCOMPARE(table->text(QAccessible::Name), u"Stats table"_s);
    QAccessibleInterface *seq = table->child(StatsTable::Seq);
    QCOMPARE(seq->role(), QAccessible::ColumnHeader);
    QCOMPARE(seq->text(QAccessible::Name), u"Seq"_s);
    QCOMPARE(seq->parent(), table);
    QCOMPARE(table->indexOfChild(seq), int(StatsTable::Seq));
    QVERIFY(seq->actionInterface());
    QCOMPARE(seq->actionInterface()->actionNames(), QStringList {QAccessibleActionInterface::pressAction()});
    seq->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(view->header()->sortIndicatorSection(), int(StatsTable::Seq));
    QCOMPARE(t.cell(0, StatsTable::Seq), u"00001"_s);
    QVERIFY(table->child(StatsTable::ColumnCount)->role() != QAccessible::ColumnHeader); // the cells follow

    // The header's menu sorts by the column it was opened on.
    QHeaderView *header = view->header();
    const QPoint onTitle(header->sectionViewportPosition(StatsTable::Title) + 4, header->height() / 2);
    emit header->customContextMenuRequested(onTitle);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = m_window->findChild<QMenu *>(u"sortMenu"_s)) && menu->isVisible());
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), u"Sort by \"Title\""_s);
    menu->actions().first()->trigger();
    menu->close();
    QCOMPARE(header->sortIndicatorSection(), int(StatsTable::Title));
    QTRY_VERIFY(!m_window->findChild<QMenu *>(u"sortMenu"_s));

    // On the table, the menu sorts by the column of the cell it was opened on.
    emit view->customContextMenuRequested(view->visualRect(t.index(1, StatsTable::Page)).center());
    QTRY_VERIFY((menu = m_window->findChild<QMenu *>(u"sortMenu"_s)) && menu->isVisible());
    QCOMPARE(menu->actions().first()->text(), u"Sort by \"Page\""_s);
    menu->close();
}

void TestMainWindow::newTextsAreAnnounced()
{
    // Events are sent only while assistive technology listens; the handler takes them instead of the bus.
    QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(&recordUpdate);
    auto restore = qScopeGuard([before] { QAccessible::installUpdateHandler(before); });
    // The bridge turns on once it has found the accessibility bus.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")
        || !QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
        QSKIP("no accessibility bus: a11y.tst_mainwindow.announcements runs this on one");
    s_events.clear();
    s_watched = m_window.get();
    // The title is the status line: a scan's captions reach a screen reader as they change.
    m_window->setWindowTitle(u"Tallywick Stats - Done"_s);
    QCOMPARE(s_events.size(), 1);
    QCOMPARE(s_events.first().second, u"Tallywick Stats - Done"_s);

    // The tab list is named by its current tab: a change of tab is announced with the tab's caption.
    auto *tabs = m_window->findChild<QTabWidget *>(u"SSTab1"_s);
    s_events.clear();
    s_watched = tabs->tabBar();
    tabs->setCurrentIndex(4);
    QCOMPARE(s_events.size(), 1);
    QCOMPARE(s_events.first().second, u"Download"_s);
    s_watched = nullptr;
}

void TestMainWindow::shortcuts()
{
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *start = m_window->findChild<QPushButton *>(u"cmdGO"_s);
    QVERIFY2(start->toolTip().contains(u"F5"_s), qPrintable(start->toolTip()));
    QVERIFY(m_window->findChild<QPushButton *>(u"cmdExport"_s)->toolTip().contains(u"Ctrl+E"_s));
    QVERIFY(m_window->findChild<QPushButton *>(u"cmdDOWNLOAD"_s)->toolTip().contains(u"Esc"_s));

    // F5 is START, from any tab.
    auto *tabs = m_window->findChild<QTabWidget *>(u"SSTab1"_s);
    tabs->setCurrentIndex(3);
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    QCOMPARE(m_b1.navigations.size(), 1);
    QVERIFY(m_b1.navigations.first().endsWith(u"/art"_s));

    // Ctrl+E is Export.
    fillTable(1);
    bool asked = false;
    FileDialogs dialogs;
    dialogs.saveFile = [&](QWidget *, const FileDialogRequest &,
                           const std::function<void(const QString &)> &) { asked = true; };
    m_window->setFileDialogs(dialogs);
    QTest::keyClick(m_window.get(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY(asked);

    // Escape stops a download run, and does nothing without one.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    m_window->downloadList()->refill(*m_window->stats(), true);
    m_window->downloadList()->setAllTicked(true);
    QSignalSpy finished(m_window->downloadRun(), &DownloadRun::finished);
    m_window->findChild<QPushButton *>(u"cmdDOWNLOAD"_s)->click();
    QVERIFY(m_window->downloadRun()->isRunning());
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    m_b2.complete(); // the page under way is waited for
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(int(finished.first().first().value<DownloadOutcome>().kind), int(DownloadOutcome::Stopped));
    closeMessage();
}

void TestMainWindow::tabOrder_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("order"); // accessible names, from the first control on
    QTest::newRow("RedBubble") << 0 << QStringList {u"START"_s, u"Include Private Works"_s, u"Art"_s};
    QTest::newRow("Stats") << 1
                           << QStringList {u"Total Number: tbd"_s, u"Total Views: tbd"_s,
                                  u"Total Public: tbd"_s, u"Total Private: tbd"_s, u"Edit Item"_s,
                                  u"Edit Page"_s, u"Export"_s, u"Stats table"_s};
    QTest::newRow("Download") << 4
                              << QStringList {u"Select All"_s, u"Deselect All"_s, u"DOWNLOAD"_s,
                                     u"Works to download"_s, u"Open Folder"_s};
    // The history is off in this window: its import and export buttons are disabled.
    QTest::newRow("History") << 5
                             << QStringList {u"Art"_s, u"Include Private Works"_s, u"Views"_s,
                                    u"Totals per scan"_s, u"Saved scans"_s, u"Changes"_s};
    // Here too: the import is disabled, the dates are for "From/to dates" only, one currency or none
    // needs no chooser.
    QTest::newRow("Earnings") << 6
                              << QStringList {u"All"_s, u"Open the sales page"_s, u"Earnings per work"_s,
                                     u"Sales lines of the selected row"_s, u"Show as table"_s,
                                     u"Earnings per product"_s, u"Earnings per destination country"_s,
                                     u"Works that never sold in the period"_s};
}

void TestMainWindow::tabOrder()
{
    QFETCH(int, tab);
    QFETCH(QStringList, order);
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *tabs = m_window->findChild<QTabWidget *>(u"SSTab1"_s);
    tabs->setCurrentIndex(tab);
    QTRY_VERIFY(tabs->widget(tab)->findChild<QWidget *>()->isVisible());
    QWidget *first = nullptr;
    for (QWidget *w : tabs->widget(tab)->findChildren<QWidget *>()) {
        if (!first && (w->focusPolicy() & Qt::TabFocus) && nameOf(w) == order.first())
            first = w;
    }
    QVERIFY(first);
    first->setFocus(Qt::TabFocusReason);
    QStringList seen;
    for (qsizetype n = 0; n < order.size(); ++n) {
        seen << nameOf(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(seen, order);
}

void TestMainWindow::historyIsReadAfterTheFirstPage_data()
{
    QTest::addColumn<int>("openTab"); // else the first page comes in
    QTest::newRow("first page in") << -1;
    QTest::newRow("History tab opened") << 5;
    QTest::newRow("Earnings tab opened") << 6;
}

void TestMainWindow::historyIsReadAfterTheFirstPage()
{
    QFETCH(int, openTab);
    QTemporaryDir dir;
    history::HistoryStore store(dir.filePath(u"history.sqlite"_s));
    StatsTable::Row row;
    row[StatsTable::Item] = u"http://127.0.0.1:1/works/1/edit"_s;
    row[StatsTable::Views] = u"0004"_s;
    QVERIFY(store.saveScan(Category::Art, QDateTime::currentDateTime(), {row}, false).ok);
    m_window.reset();
    m_window = std::make_unique<MainWindow>(
        u"http://127.0.0.1:1"_s, MainWindow::Panes {&m_b1, new QWidget, &m_b2, new QWidget}, &store);
    m_window->show();
    m_window->startUp();
    HistoryTab *tab = m_window->historyTab();
    EarningsTab *earnings = m_window->earningsTab();
    // Shown and started, the window has read nothing of the history and built none of its tabs.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(!tab->isFilled());
    QVERIFY(!tab->chart());
    QCOMPARE(tab->scansModel()->rowCount(), 0);
    QVERIFY(!earnings->isFilled());
    QVERIFY(!earnings->worksModel());
    if (openTab >= 0) {
        auto *tabs = m_window->findChild<QTabWidget *>(u"SSTab1"_s);
        tabs->setCurrentIndex(openTab);
        // The tab opened is read at once, the other one not before the first page.
        QCOMPARE(tab->isFilled(), openTab == 5);
        QCOMPARE(earnings->isFilled(), openTab == 6);
        m_b1.complete();
    } else {
        m_b1.complete(); // the account's home page
    }
    QTRY_VERIFY(tab->isFilled());
    QTRY_VERIFY(earnings->isFilled());
    QCOMPARE(tab->scansModel()->rowCount(), 1);
    QVERIFY(tab->chart());
    // No sales report is in the history yet: the tab says how to bring them in.
    QVERIFY2(
        earnings->noticeText().startsWith(u"Import sales reports: "_s), qPrintable(earnings->noticeText()));
    QVERIFY(earnings->importButton()->isEnabled());
    m_window.reset();
}

void TestMainWindow::messagesAreAsWideAsTheirTitle()
{
    // A message as short as a download run's "Done" can be: its box still shows the whole title.
    QMessageBox *box = openMessage(m_window.get(), u"Done."_s, QMessageBox::Information);
    QTRY_VERIFY(box->isVisible());
    // The title, and room for the frame's icon and buttons beside it.
    const QFontMetrics metrics = box->fontMetrics();
    QVERIFY(box->width() >= metrics.horizontalAdvance(box->windowTitle()) + 6 * metrics.height());
    box->close();
}

void TestMainWindow::scanEndsInItsOrder_data()
{
    QTest::addColumn<bool>("completes");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("every page read") << true
                                     << QStringList {u"saved (busy)"_s, u"Stats tab (busy)"_s,
                                            u"Tallywick Stats - Done (busy)"_s};
    QTest::newRow("stopped") << false
                             << QStringList {u"Stats tab (busy)"_s, u"Tallywick Stats - Stopped (busy)"_s};
}

void TestMainWindow::scanEndsInItsOrder()
{
    // The end of a scan as the window has always shown it: the table finished and saved under the busy
    // pointer, the Stats tab, the caption, and only then the default pointer.
    QFETCH(bool, completes);
    QFETCH(QStringList, order);
    QTemporaryDir dir;
    history::HistoryStore store(dir.filePath(u"history.sqlite"_s));
    m_window.reset();
    m_window = std::make_unique<MainWindow>(
        u"http://127.0.0.1:1"_s, MainWindow::Panes {&m_b1, new QWidget, &m_b2, new QWidget}, &store);
    m_window->show();
    m_b1.setPage(u"http://127.0.0.1:1/mybubble/art"_s,
        completes ? listingPage(2, u"A"_s) : QStringLiteral("<p>Not a listing</p>"));
    QStringList seen;
    const auto note = [&seen](const QString &what) {
        seen.append(what + (QApplication::overrideCursor() ? u" (busy)"_s : u" (idle)"_s));
    };
    auto *tabs = m_window->findChild<QTabWidget *>(u"SSTab1"_s);
    connect(tabs, &QTabWidget::currentChanged, this, [&](int index) {
        if (tabs->tabText(index) == u"Stats"_s)
            note(u"Stats tab"_s);
    });
    connect(m_window.get(), &QWidget::windowTitleChanged, this, [&](const QString &title) {
        if (title.endsWith(u" - Done"_s) || title.endsWith(u" - Stopped"_s))
            note(title);
    });
    connect(m_window->session(), &ScanSession::scanSaved, this, [&] { note(u"saved"_s); });
    m_window->findChild<QPushButton *>(u"cmdGO"_s)->click();
    QVERIFY(QApplication::overrideCursor());
    m_b1.complete();
    QTRY_COMPARE(seen, order);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(m_window->windowTitle(), order.constLast().chopped(7));
    if (!completes)
        closeMessage();
    m_window.reset();
}

void TestMainWindow::withShops(ShopsFixture &f)
{
    QVERIFY(f.dir.isValid());
    f.list = std::make_unique<shops::ShopList>(f.dir.filePath(u"data"_s), f.dir.filePath(u"cache"_s));
    const shops::ShopChange prints = f.list->add(u"Prints"_s, u"http://127.0.0.1:2"_s);
    QVERIFY(prints.ok);
    f.prints = prints.shop;
    f.first = std::make_unique<history::HistoryStore>(f.list->firstShop().historyPath());
    StatsTable::Row row;
    row[StatsTable::Item] = u"http://127.0.0.1:1/works/1/edit"_s;
    row[StatsTable::Views] = u"0004"_s;
    QVERIFY(f.first->saveScan(Category::Art, QDateTime::currentDateTime(), {row}, false).ok);
    m_window.reset();
    m_b1.navigations.clear();
    m_window = std::make_unique<MainWindow>(
        u"http://127.0.0.1:1"_s, MainWindow::Panes {&m_b1, new QWidget, &m_b2, new QWidget}, f.first.get());
    // What the program does outside the window: the panes on the shop's profile, its history opened.
    const auto open = [&f](const shops::Shop &shop) -> history::HistoryStore * {
        f.opened << shop.name;
        f.current = std::make_unique<history::HistoryStore>(shop.historyPath());
        return f.current.get();
    };
    m_window->setShops({f.list.get(), open, u"http://127.0.0.1:1"_s}, f.list->firstShop());
    m_window->show();
    m_window->startUp();
    m_window->historyTab()->fill();
    QCOMPARE(m_window->historyTab()->scansModel()->rowCount(), 1);
    QCOMPARE(m_window->shopChooser()->text(), u"My shop"_s);
    // The chooser is in the status bar, beside what the tool says.
    QVERIFY(m_window->statusBar()->isAncestorOf(m_window->shopChooser()));
}

void TestMainWindow::shopChooserForAScreenReader()
{
    // What a screen reader does: "ShowMenu" on the chooser opens its menu, "Press" on a shop switches to
    // it and closes the menu, as a mouse click does.
    ShopsFixture f;
    withShops(f);
    ShopChooser *chooser = m_window->shopChooser();
    QAccessibleInterface *button = accessibleOf(chooser);
    QVERIFY(button && button->actionInterface());
    QVERIFY(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    QMenu *menu = chooser->menu();
    bool shown = false;
    bool pressed = false;
    bool closedByPress = false;
    // The menu runs a loop of its own while it is open: the checks run in it.
    QTimer::singleShot(300, menu, [&] {
        shown = menu->isVisible();
        QAccessibleInterface *list = accessibleOf(menu);
        for (int i = 0; list && i < list->childCount(); ++i) {
            QAccessibleInterface *item = list->child(i);
            if (item->text(QAccessible::Name) == u"Prints"_s && item->actionInterface()) {
                item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                pressed = true;
                closedByPress = !menu->isVisible();
                break;
            }
        }
        menu->close(); // in any case, so the test goes on
    });
    button->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(pressed);
    QVERIFY(shown);
    QVERIFY(closedByPress);
    QCOMPARE(m_window->shop().folder, f.prints.folder);
}

void TestMainWindow::switchingShowsTheOtherShop()
{
    ShopsFixture f;
    withShops(f);
    fillTable(3);
    m_window->downloadList()->refill(*m_window->stats(), true);
    QCOMPARE(m_window->downloadList()->count(), 3);
    QSignalSpy changed(m_window.get(), &MainWindow::shopChanged);

    // The menu lists every shop, the one in use ticked, then the two actions, then the daily scan.
    QMenu *menu = m_window->shopChooser()->shopMenu();
    QStringList items;
    for (const QAction *action : menu->actions())
        items << (action->isSeparator() ? u"-"_s
                                        : action->text() + (action->isChecked() ? u"*"_s : QString()));
    QCOMPARE(items,
        (QStringList {u"My shop*"_s, u"Prints"_s, u"-"_s, u"New shop..."_s, u"Rename..."_s, u"-"_s,
            u"Daily scan..."_s}));
    // "Daily scan..." opens its dialog over the window, every shop offered with a tick of its own.
    menu->actions().last()->trigger();
    auto *daily = m_window->findChild<DailyScanDialog *>();
    QVERIFY(daily);
    QVERIFY(daily->isVisible());
    const auto *shopList = daily->findChild<QListWidget *>();
    QVERIFY(shopList);
    QCOMPARE(shopList->count(), 2);
    QCOMPARE(shopList->item(1)->text(), u"Prints"_s);
    QCOMPARE(shopList->item(1)->checkState(), Qt::Checked);
    QCOMPARE(daily->chosen().at, QTime(9, 0));
    daily->close();
    menu = m_window->shopChooser()->shopMenu();
    menu->actions().at(1)->trigger();

    QCOMPARE(f.opened, QStringList {u"Prints"_s});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_window->shop().folder, f.prints.folder);
    // Nothing of the other shop is left: the table, the download list, its history.
    QCOMPARE(m_window->stats()->rows(), 0);
    QCOMPARE(m_window->downloadList()->count(), 0);
    QCOMPARE(m_window->historyTab()->store(), f.current.get());
    QCOMPARE(m_window->earningsTab()->store(), f.current.get());
    QCOMPARE(m_window->historyTab()->scansModel()->rowCount(), 0);
    // The status bar names the shop and asks for its sign-in; the pane shows the shop's own site.
    QCOMPARE(m_window->shopChooser()->text(), u"Prints"_s);
    QCOMPARE(m_window->findChild<QLabel *>(u"lblStatus"_s)->text(), StatusLine::signInPrompt());
    QCOMPARE(m_b1.navigations.constLast(), u"http://127.0.0.1:2/mybubble"_s);
    QCOMPARE(m_window->scanController()->siteRoot(), u"http://127.0.0.1:2"_s);
    QCOMPARE(m_window->windowTitle(), MainWindow::versionCaption());
    // It opens next time.
    QCOMPARE(shops::ShopList(f.list->dataFolder(), f.dir.filePath(u"cache"_s)).lastUsed().name, u"Prints"_s);

    // Back to the first shop: its scans again, on the site this run was given.
    m_window->shopChooser()->shopMenu()->actions().at(0)->trigger();
    QCOMPARE(m_window->historyTab()->scansModel()->rowCount(), 1);
    QCOMPARE(m_b1.navigations.constLast(), u"http://127.0.0.1:1/mybubble"_s);
    QCOMPARE(m_window->shopChooser()->text(), u"My shop"_s);
}

void TestMainWindow::switchingIsRefusedWhileBusy_data()
{
    QTest::addColumn<bool>("download"); // else a scan
    QTest::newRow("a scan") << false;
    QTest::newRow("a download run") << true;
}

void TestMainWindow::switchingIsRefusedWhileBusy()
{
    QFETCH(bool, download);
    ShopsFixture f;
    withShops(f);
    fillTable(2);
    if (download) {
        m_window->setDownloadsFolder(f.dir.filePath(u"Downloads"_s));
        m_window->downloadList()->refill(*m_window->stats(), true);
        m_window->downloadList()->setAllTicked(true);
        m_window->downloadRun()->start();
        QVERIFY(m_window->downloadRun()->isRunning());
    } else {
        m_window->findChild<QPushButton *>(u"cmdGO"_s)->click();
        QVERIFY(m_window->scanController()->Scanning());
    }
    const qsizetype rows = m_window->stats()->rows();

    QVERIFY(!m_window->switchShop(f.prints));
    QMessageBox *box = waitForMessage();
    QVERIFY(box);
    QVERIFY2(
        box->text().startsWith(u"The window stays in the shop \"My shop\": "_s), qPrintable(box->text()));
    QVERIFY2(
        box->text().endsWith(u"Choose \"Prints\" again when that has finished."_s), qPrintable(box->text()));
    closeMessage();
    // Nothing changed: the shop, its history, the table, the pane.
    QVERIFY(f.opened.isEmpty());
    QCOMPARE(m_window->shop().name, u"My shop"_s);
    QCOMPARE(m_window->shopChooser()->text(), u"My shop"_s);
    QCOMPARE(m_window->historyTab()->store(), f.first.get());
    if (!download)
        QCOMPARE(m_window->stats()->rows(), rows);
    QVERIFY(m_window->shopChooser()->shopMenu()->actions().at(0)->isChecked());
    if (download)
        m_window->downloadRun()->stop();
}

void TestMainWindow::newShopAndRename()
{
    ShopsFixture f;
    withShops(f);
    QString answer;
    QList<NameRequest> asked;
    m_window->shopChooser()->setAskName(
        [&](QWidget *, const NameRequest &request, const std::function<void(const QString &)> &chosen) {
            asked << request;
            chosen(answer);
        });

    // A name another shop has is refused with the reason; nothing is made.
    answer = u"prints"_s;
    m_window->shopChooser()->newShop();
    QMessageBox *box = waitForMessage();
    QVERIFY(box);
    QCOMPARE(
        box->text(), u"No shop was made: There is a shop named \"Prints\" already; choose another name."_s);
    closeMessage();
    QCOMPARE(f.list->shops().size(), 2);

    // A new shop is on the site the window is on, and the window shows it at once.
    answer = u"Stickers"_s;
    m_window->shopChooser()->newShop();
    QCOMPARE(f.opened, QStringList {u"Stickers"_s});
    const std::optional<shops::Shop> made = f.list->find(u"Stickers"_s);
    QVERIFY(made);
    QCOMPARE(made->siteRoot, u"http://127.0.0.1:1"_s);
    QCOMPARE(m_window->shop().folder, made->folder);
    QCOMPARE(m_window->shopChooser()->text(), u"Stickers"_s);

    // Rename starts from the name in use; the shop keeps its folder and its records.
    answer = u"Sticker Shop"_s;
    m_window->shopChooser()->renameShop();
    QCOMPARE(asked.constLast().text, u"Stickers"_s);
    QCOMPARE(m_window->shopChooser()->text(), u"Sticker Shop"_s);
    QCOMPARE(m_window->shop().name, u"Sticker Shop"_s); // what the window's messages name
    QCOMPARE(f.list->find(u"sticker shop"_s)->folder, made->folder);
    QCOMPARE(f.opened.size(), 1);
    answer = u"a/b"_s;
    m_window->shopChooser()->renameShop();
    box = waitForMessage();
    QVERIFY(box);
    QVERIFY2(box->text().startsWith(u"The shop was not renamed: \"a/b\" cannot be a shop's name"_s),
        qPrintable(box->text()));
    closeMessage();
    QCOMPARE(m_window->shopChooser()->text(), u"Sticker Shop"_s);
}

void TestMainWindow::openWithHistory(history::HistoryStore *store, PaneDownloads *downloads)
{
    m_window.reset();
    m_window = std::make_unique<MainWindow>(
        u"http://127.0.0.1:1"_s, MainWindow::Panes {&m_b1, new QWidget, &m_b2, new QWidget}, store);
    m_window->setPaneDownloads(downloads);
    m_window->show();
}

void TestMainWindow::paneDownloadIsTold_data()
{
    QTest::addColumn<bool>("withHistory");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("isReport");
    QTest::addColumn<bool>("withoutAsking");
    QTest::addColumn<bool>("fromShop");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("says");
    QTest::newRow("a file saved") << true << true << false << false << true << false
                                  << u"Saved notes.csv in "_s;
    QTest::newRow("a download that failed") << true << false << false << false << true << false
                                            << u"notes.csv was not saved: the disk is full."_s;
    QTest::newRow("a sales report") << true << true << true << false << true << true
                                    << u"It is a sales report: import"_s;
    // The stand-in history answers each file with its line.
    QTest::newRow("a sales report imported without asking")
        << true << true << true << true << true << false << u"went into the history"_s;
    // Only the shop's own report goes in unasked.
    QTest::newRow("a sales report from elsewhere is asked for")
        << true << true << true << true << false << true << u"It is a sales report: import"_s;
    QTest::newRow("a sales report, the history off")
        << false << true << true << false << true << false << u"the history is off for this run"_s;
    QTest::newRow("a download refused") << true << false << false << false << false << false
                                        << u"The download of http://127.0.0.1:2/a.sh was refused: it did not "
                                           "come from a click on the shop's site"_s;
}

void TestMainWindow::paneDownloadIsTold()
{
    QFETCH(bool, withHistory);
    QFETCH(bool, ok);
    QFETCH(bool, isReport);
    QFETCH(bool, withoutAsking);
    QFETCH(bool, fromShop);
    QFETCH(bool, offered);
    QFETCH(QString, says);
    QTemporaryDir dir;
    std::optional<history::HistoryStore> store;
    if (withHistory)
        store.emplace(dir.filePath(u"history.sqlite"_s));
    PaneDownloads downloads;
    openWithHistory(store ? &*store : nullptr, &downloads);
    DownloadBar::setImportsWithoutAsking(withoutAsking);
    DownloadBar *bar = m_window->downloadBar();
    QVERIFY(!bar->isVisible());
    PaneDownload d;
    d.ok = ok;
    d.path = dir.filePath(u"notes.csv"_s);
    // The window asks the file itself whether it is a sales report.
    if (ok)
        QVERIFY(copyReport(isReport, d.path));
    d.errorString = ok ? QString() : u"the disk is full"_s;
    d.fromShop = fromShop;
    if (!ok && !fromShop) {
        // As PaneDownloads refuses a download of a page's own.
        d.refused = true;
        d.address = u"http://127.0.0.1:2/a.sh"_s;
        d.errorString = downloadorigin::refusal(u"http://127.0.0.1:1"_s, d.address, d.address, false);
    }
    emit downloads.finished(d);
    QVERIFY(bar->isVisible());
    QVERIFY2(bar->text().contains(says), qPrintable(bar->text()));
    QCOMPARE(bar->importButton()->isVisible(), offered);
    QCOMPARE(bar->alwaysBox()->isVisible(), offered);
    // Only a click on Import switches to the Earnings tab.
    QVERIFY(m_window->findChild<QTabWidget *>(u"SSTab1"_s)->currentWidget() != m_window->earningsTab());
    bar->closeButton()->click();
    QVERIFY(!bar->isVisible());
    DownloadBar::setImportsWithoutAsking(false);
    m_window.reset();
}

void TestMainWindow::importFromTheBar()
{
    QTemporaryDir dir;
    history::HistoryStore store(dir.filePath(u"history.sqlite"_s));
    PaneDownloads downloads;
    openWithHistory(&store, &downloads);
    DownloadBar::setImportsWithoutAsking(false);
    DownloadBar *bar = m_window->downloadBar();
    PaneDownload d {
        true, dir.filePath(u"sales-1.csv"_s), u"http://127.0.0.1:1/sales/report.csv"_s, {}, {}, false, true};
    for (int i = 1; i <= 4; ++i)
        QVERIFY(copyReport(true, dir.filePath(u"sales-%1.csv"_s.arg(i))));
    emit downloads.finished(d);
    d.path = dir.filePath(u"sales-2.csv"_s);
    emit downloads.finished(d);
    // Two reports offered, imported together, in the order they came.
    QVERIFY2(bar->text().contains(u"2 sales reports are waiting"_s), qPrintable(bar->text()));
    bar->alwaysBox()->setChecked(true);
    bar->importButton()->click();
    EarningsTab *tab = m_window->earningsTab();
    QCOMPARE(m_window->findChild<QTabWidget *>(u"SSTab1"_s)->currentWidget(), tab);
    QCOMPARE(tab->importMessages().size(), 2);
    QVERIFY(tab->importMessages().at(0).startsWith(u"sales-1.csv: "_s));
    QVERIFY(tab->importMessages().at(1).startsWith(u"sales-2.csv: "_s));
    // What became of them stands on the tab alone: the bar has said its part.
    QVERIFY(!bar->isVisible());
    QVERIFY(!bar->importButton()->isVisible());
    // Remembered: the next report goes in without a question.
    QVERIFY(DownloadBar::importsWithoutAsking());
    d.path = dir.filePath(u"sales-3.csv"_s);
    emit downloads.finished(d);
    QVERIFY(!bar->importButton()->isVisible());
    QCOMPARE(tab->importMessages().size(), 1);
    QVERIFY(tab->importMessages().at(0).startsWith(u"sales-3.csv: "_s));
    // And it can be turned back to asking first.
    QVERIFY(bar->askAgainButton()->isVisible());
    bar->askAgainButton()->click();
    QVERIFY(!DownloadBar::importsWithoutAsking());
    d.path = dir.filePath(u"sales-4.csv"_s);
    emit downloads.finished(d);
    QVERIFY(bar->importButton()->isVisible());
    QCOMPARE(bar->offered(), QStringList {d.path});
    DownloadBar::setImportsWithoutAsking(false);
    m_window.reset();
}

void TestMainWindow::reportWithTheHistoryClosed()
{
    // A history that could not be opened says why, not that the run was started without one.
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(u"history.sqlite"_s))); // a folder where the file should be
    history::HistoryStore store(dir.filePath(u"history.sqlite"_s));
    QVERIFY(!store.isOpen());
    PaneDownloads downloads;
    openWithHistory(&store, &downloads);
    QVERIFY(copyReport(true, dir.filePath(u"sales-1.csv"_s)));
    emit downloads.finished(
        {true, dir.filePath(u"sales-1.csv"_s), u"http://127.0.0.1:1/sales/report.csv"_s, {}, {}});
    const QString text = m_window->downloadBar()->text();
    QVERIFY2(text.contains(store.errorString()), qPrintable(text));
    QVERIFY2(!text.contains(u"off for this run"_s), qPrintable(text));
    QVERIFY(!m_window->downloadBar()->importButton()->isVisible());
    m_window.reset();
}

void TestMainWindow::panesReadByTheToolDoNotDownload()
{
    PaneDownloads downloads;
    openWithHistory(nullptr, &downloads);
    QVERIFY(!downloads.refuses(&m_b1));
    QVERIFY(!downloads.refuses(&m_b2));
    // While a scan reads the main pane, a download there is the page's, not the user's.
    m_window->findChild<QPushButton *>(u"cmdGO"_s)->click();
    QVERIFY(m_window->scanController()->Scanning());
    QVERIFY(downloads.refuses(&m_b1));
    QVERIFY(!downloads.refuses(&m_b2));
    QVERIFY(!downloads.refuses(nullptr));
    // The downloads outlive the window in the program: without it, no pane is the tool's.
    m_window.reset();
    QVERIFY(!downloads.refuses(&m_b1));
}

namespace {

QString editPage(const QString &title)
{
    return u"<h1>Edit your work: <span>"_s + title + u"</span></h1>\r\n<textarea name=work[body]>Body of "_s
        + title + u"</textarea>\r\n<textarea name=work[description]>Desc</textarea>\r\n"_s;
}

} // namespace

void TestMainWindow::startScansDuringADownloadRun()
{
    // The run reads the Edits pane and a list of its own; a scan reads the RedBubble pane and the table.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTemporaryDir texts;
    m_window->setDownloadsFolder(texts.path());
    m_window->findChild<QRadioButton *>(u"optWriting"_s)->click();
    fillTable(3);
    for (int i = 0; i < 3; ++i)
        m_b2.setPage(u"http://127.0.0.1:1/works/%1/edit"_s.arg(i), editPage(u"Work %1"_s.arg(i)));
    auto *tabs = m_window->findChild<QTabWidget *>(u"SSTab1"_s);
    tabs->setCurrentIndex(4);
    QCOMPARE(m_window->downloadList()->count(), 3);
    m_window->downloadList()->setAllTicked(true);
    QSignalSpy finished(m_window->downloadRun(), &DownloadRun::finished);
    m_window->findChild<QPushButton *>(u"cmdDOWNLOAD"_s)->click();
    QVERIFY(m_window->downloadRun()->isRunning());

    auto *start = m_window->findChild<QPushButton *>(u"cmdGO"_s);
    QVERIFY(start->isEnabled());
    QSignalSpy scanned(m_window->scanController(), &ScanController::finished);
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    QVERIFY(m_window->scanController()->Scanning());
    QVERIFY(m_b1.pendingAddress().endsWith(u"/writing"_s));
    m_b1.setPage(m_b1.pendingAddress(), listingPage(2, u"B"_s));
    m_b2.complete(); // the first work saved while the scan reads its page
    m_b1.complete();
    QTRY_COMPARE(scanned.count(), 1);
    QCOMPARE(m_window->stats()->rows(), qsizetype(2));
    // The run goes on with the list it started with.
    QVERIFY(m_window->downloadRun()->isRunning());
    for (int i = 1; i < 3; ++i) {
        QTRY_VERIFY(!m_b2.pendingAddress().isEmpty());
        m_b2.complete();
    }
    QTRY_COMPARE(finished.count(), 1);
    const auto outcome = finished.first().first().value<DownloadOutcome>();
    QCOMPARE(int(outcome.kind), int(DownloadOutcome::Done));
    QCOMPARE(outcome.saved, qsizetype(3));
    QCOMPARE(QDir(texts.path()).entryList({u"*.txt"_s}).size(), 3);
    closeMessage();
}

void TestMainWindow::downloadListKeepsItsTicks()
{
    m_window->findChild<QRadioButton *>(u"optWriting"_s)->click();
    fillTable(3);
    auto *tabs = m_window->findChild<QTabWidget *>(u"SSTab1"_s);
    tabs->setCurrentIndex(4);
    DownloadList *list = m_window->downloadList();
    list->setTicked(1, true);
    // Away and back: the same table, the same ticks (a run leaves the works it could not save ticked).
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(4);
    QVERIFY(list->isTicked(1));
    // A sort changes the table's order: the list is filled afresh.
    m_window->stats()->sort(StatsTable::Views, Qt::AscendingOrder);
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(4);
    QCOMPARE(list->count(), 3);
    QVERIFY(!list->isTicked(1));
    // So is a change of category.
    list->setTicked(2, true);
    m_window->findChild<QRadioButton *>(u"optArt"_s)->click();
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(4);
    QCOMPARE(list->count(), 0);
}

void TestMainWindow::paneBars_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("RedBubble pane") << 0;
    QTest::newRow("Edits pane") << 2;
}

void TestMainWindow::paneBars()
{
    QFETCH(int, tab);
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    ScriptedBrowser &pane = tab == 0 ? m_b1 : m_b2;
    auto *tabs = m_window->findChild<QTabWidget *>(u"SSTab1"_s);
    tabs->setCurrentIndex(tab);
    auto *bar = tabs->widget(tab)->findChild<PaneBar *>();
    QVERIFY(bar);
    const auto button = [bar](const QString &name) { return bar->findChild<QToolButton *>(name); };
    for (const QString &name : {u"cmdBack"_s, u"cmdForward"_s, u"cmdReload"_s, u"cmdHome"_s})
        QVERIFY2(button(name), qPrintable(name));
    QCOMPARE(accessibleOf(button(u"cmdBack"_s))->text(QAccessible::Name), u"Back"_s);
    QVERIFY(button(u"cmdBack"_s)->toolTip().contains(u"Alt+Left"_s));
    QVERIFY(button(u"cmdReload"_s)->toolTip().contains(u"Ctrl+R"_s));
    auto *address = bar->findChild<QLineEdit *>();
    QVERIFY(address->isReadOnly());

    // Two pages seen: Back (Alt+Left) and Forward (Alt+Right) walk them, the address follows.
    const QString one = u"http://127.0.0.1:1/works/1"_s, two = u"http://127.0.0.1:1/works/2"_s;
    pane.userLoad(one);
    pane.userLoad(two);
    QCOMPARE(address->text(), two);
    QVERIFY(button(u"cmdBack"_s)->isEnabled());
    QVERIFY(!button(u"cmdForward"_s)->isEnabled());
    QTest::keyClick(m_window.get(), Qt::Key_Left, Qt::AltModifier);
    // A button's key presses it as a click does, seen pressed a moment.
    QTRY_COMPARE(pane.steps, QList<Browser::Step> {Browser::Step::Back});
    pane.complete();
    QCOMPARE(address->text(), one);
    QTest::keyClick(m_window.get(), Qt::Key_Right, Qt::AltModifier);
    QTRY_COMPARE(pane.steps.size(), 2);
    QCOMPARE(pane.steps.last(), Browser::Step::Forward);
    pane.complete();
    QCOMPARE(address->text(), two);
    // Ctrl+R reloads the page; F5 stays START.
    QTest::keyClick(m_window.get(), Qt::Key_R, Qt::ControlModifier);
    QTRY_COMPARE(pane.steps.size(), 3);
    QCOMPARE(pane.steps.last(), Browser::Step::Reload);
    pane.complete();
    // Home is the account's home page of the shop.
    pane.navigations.clear();
    QTest::keyClick(m_window.get(), Qt::Key_Home, Qt::AltModifier);
    QTRY_COMPARE(pane.navigations, QStringList {u"http://127.0.0.1:1/mybubble"_s});
    pane.complete();

    // While the tool reads the pane, the bar is off: a scan the first, a download run the second.
    if (tab == 0) {
        m_window->findChild<QPushButton *>(u"cmdGO"_s)->click();
    } else {
        m_window->findChild<QRadioButton *>(u"optWriting"_s)->click();
        fillTable(1);
        tabs->setCurrentIndex(4);
        m_window->downloadList()->setAllTicked(true);
        m_window->findChild<QPushButton *>(u"cmdDOWNLOAD"_s)->click();
        tabs->setCurrentIndex(tab);
    }
    for (const QString &name : {u"cmdBack"_s, u"cmdForward"_s, u"cmdReload"_s, u"cmdHome"_s})
        QVERIFY2(!button(name)->isEnabled(), qPrintable(name));
    pane.navigations.clear();
    QTest::keyClick(m_window.get(), Qt::Key_Home, Qt::AltModifier);
    QTest::qWait(300); // longer than a key's press of a button lasts
    QVERIFY(pane.navigations.isEmpty());
    pane.complete();
    if (tab == 2) {
        QTRY_VERIFY(!m_window->downloadRun()->isRunning());
        closeMessage();
    }
    QTRY_VERIFY(button(u"cmdHome"_s)->isEnabled());
}

QTEST_MAIN(TestMainWindow)

#include "tst_mainwindow.moc"

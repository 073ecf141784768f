// SPDX-License-Identifier: MIT
#include "windowrun.h"

#include "app/dailyscanwatch.h"
#include "app/demo.h"
#include "app/firstpage.h"
#include "app/historymigration.h"
#include "app/mainwindow.h"
#include "app/messagebox.h"
#include "app/shopsession.h"
#include "browser/browserprofile.h"
#include "browser/firstrequest.h"
#include "browser/panedownloads.h"
#include "browser/webenginebrowser.h"
#include "cli/batchrun.h"
#include "cli/console.h"
#include "cli/historyopen.h"
#include "shops/shoplist.h"
#include "site/siteaddress.h"

#include <QApplication>
#include <QHash>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Where the window's shops keep their files: their own folders; --history stands for the history of
// the shop the run starts in, and --no-history keeps every shop's history out of the run.
ShopSession::Files shopFilesOf(const CommandLine &cl)
{
    return [noHistory = cl.noHistory, history = cl.historyPath, start = cl.shop->folder](
               const shops::Shop &shop) {
        ShopFiles files = ShopFiles::of(shop);
        if (noHistory)
            files.history.clear();
        else if (!history.isEmpty() && shop.folder == start)
            files.history = history;
        return files;
    };
}

// A history of an older layout is moved before the window opens, on a thread of its own, with a small
// window saying whose and for how long. The histories that could not be moved, with why: they are off
// for this run, and in `notes` what the moves that succeeded left to say. Nothing when the program was
// asked to end meanwhile (`rc` says how).
std::optional<QHash<QString, QString>> moveOlderHistories(
    const shops::ShopList &list, const ShopSession::Files &files, int &rc, QStringList &notes)
{
    const QList<HistoryMove> moves
        = historiesToMove(list.shops(), [&files](const shops::Shop &shop) { return files(shop).history; });
    if (moves.isEmpty())
        return QHash<QString, QString> {};
    HistoryMigrationWindow migration(moves);
    QObject::connect(&migration, &HistoryMigrationWindow::done, qApp, [] { QCoreApplication::exit(0); });
    migration.show();
    migration.start();
    rc = migration.isDone() ? 0 : QApplication::exec();
    if (!migration.isDone())
        return std::nullopt; // the history is as it was, or moved
    notes = migration.notes();
    return migration.failures();
}

// What the window needs from the run beside its panes and its history.
struct WindowRun
{
    shops::ShopList *list;
    const CommandLine &cl;
    const QString &firstSiteRoot;
    ShopSession *session;
    PaneDownloads *downloads;
    Demo *demo;
    Browser *firstPane;
};

// The window's shops, its downloads and the demo's part, maximised; what the daily scans found is read
// once the first page is in: the history's reads wait for it, so the site's first answer does not.
void openWindow(MainWindow &window, const WindowRun &run)
{
    ShopSession *session = run.session;
    PaneDownloads *downloads = run.downloads;
    window.setShops({run.list,
                        [session, downloads](const shops::Shop &shop) {
                            history::HistoryStore *opened = session->open(shop);
                            // Every shop's profile saves what its panes download.
                            downloads->watch(session->profile());
                            return opened;
                        },
                        run.firstSiteRoot,
                        [session] {
                            return MainWindow::HistoryOff {session->historyPath(), session->historyOff()};
                        },
                        [session](const shops::Shop &shop) { return session->profileBusy(shop); }},
        *run.cl.shop);
    // A window opened in a shop by --shop has used it last: it opens next time too.
    if (run.list->lastUsed().folder != run.cl.shop->folder) {
        const shops::ShopChange used = run.list->setLastUsed(run.cl.shop->folder);
        if (!used.ok)
            console::print(stderr, u"tallywick: %1\n"_s.arg(used.errorString));
    }
    window.setPaneDownloads(downloads);
    if (run.demo)
        run.demo->setUp(window);
    window.openMaximized();
    QObject::connect(
        run.firstPane, &Browser::documentComplete, &window, [&window] { watchDailyScans(window); },
        Qt::SingleShotConnection);
}

} // namespace

int runWindow(CommandLine cl, shops::ShopList *userShops, QString firstSiteRoot)
{
    std::unique_ptr<Demo> demo;
    shops::ShopList *list = userShops;
    QString siteRoot = cl.SiteRoot;
    ShopSession::Files files;
    if (cl.mode == CommandLine::Mode::Demo) {
        demo = std::make_unique<Demo>();
        if (!demo->start())
            return 1;
        siteRoot = demo->siteRoot();
        firstSiteRoot = siteRoot;
        list = demo->shops();
        cl.shop = list->lastUsed();
        files = demo->files(cl);
    } else {
        files = shopFilesOf(cl);
    }
    int rc = 0;
    QStringList notes;
    const std::optional<QHash<QString, QString>> heldBack = moveOlderHistories(*list, files, rc, notes);
    if (!heldBack)
        return rc;
    // The panes go before the session, which deletes the profile after them.
    ShopSession session(files);
    session.setHeldBack(*heldBack);
    // A daily scan reading through the shop's profile has it to itself until it is done.
    if (const QString busy = session.profileBusy(*cl.shop); !busy.isEmpty()) {
        console::print(stderr, u"tallywick: %1; the window opens once it is done\n"_s.arg(busy));
        if (!session.waitForProfile(*cl.shop, 30 * 60 * 1000))
            return 1;
    }
    WebEngineBrowser WebBrowser1(session.useProfileOf(*cl.shop));
    WebEngineBrowser WebBrowser2(session.profile());
    session.addPane(&WebBrowser1);
    session.addPane(&WebBrowser2);
    // What the user downloads in either pane lands in the download folder (the demo's, gone with it).
    PaneDownloads downloads;
    downloads.watch(session.profile());
    if (demo)
        downloads.setFolder(demo->downloadsFolder());
    // The account's home page first; the history opens and the window is built while the site answers.
    FirstRequestWatch firstRequest(WebBrowser1.page());
    FirstPageStart firstPage(&WebBrowser1);
    QObject::connect(&firstRequest, &FirstRequestWatch::sent, &firstPage, &FirstPageStart::requestSent);
    // Made after the panes, deleted before them.
    std::unique_ptr<MainWindow> window;
    QObject::connect(&firstPage, &FirstPageStart::ready, qApp, [&](bool loading) {
        firstRequest.stop();
        history::HistoryStore *store = session.open(*cl.shop);
        window = std::make_unique<MainWindow>(siteRoot,
            MainWindow::Panes {&WebBrowser1, WebBrowser1.view(), &WebBrowser2, WebBrowser2.view()}, store);
        openWindow(*window, {list, cl, firstSiteRoot, &session, &downloads, demo.get(), &WebBrowser1});
        window->startUp(loading ? MainWindow::FirstPage::Asked : MainWindow::FirstPage::Ask);
        for (const QString &note : std::as_const(notes))
            openMessage(window.get(), note, QMessageBox::Information);
    });
    firstPage.ask(homeAddress(siteRoot));
    return QApplication::exec();
}

int runBatchScan(const CommandLine &cl)
{
    // The shop's own profile: its sign-in. It goes after the pane, so its cookies reach the disk.
    const std::unique_ptr<QWebEngineProfile> profile(
        createBrowserProfile({cl.shop->profileName(), cl.shop->profileStoragePath(), cl.shop->cachePath()}));
    const std::unique_ptr<history::HistoryStore> store = historyopen::open(cl);
    // Each page is read once and never again: a cache in memory spares the disk a file per answer.
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    WebEngineBrowser browser(profile.get());
    // Nobody is there to answer a page's dialogs or to read its console.
    browser.setUnattended(true);
    browser.setLoadTimeLimit(std::chrono::seconds(cl.pageTimeLimitSeconds));
    // Batch mode reads pages and never shows them: no thumbnails (most of a page's load). The window's
    // panes keep showing pages as the site made them.
    browser.view()->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    BatchRun run(cl, &browser, store.get());
    QObject::connect(&run, &BatchRun::exitRequested, qApp, &QCoreApplication::exit, Qt::QueuedConnection);
    QTimer::singleShot(0, &run, &BatchRun::start);
    return QApplication::exec();
}

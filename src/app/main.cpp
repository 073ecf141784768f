// SPDX-License-Identifier: MIT
#include "app/downloadbar.h"
#include "app/earningstab.h"
#include "app/historymigration.h"
#include "app/mainwindow.h"
#include "app/shopsession.h"
#include "app/statusline.h"
#include "browser/panedownloads.h"
#include "browser/webenginebrowser.h"
#include "browser/webengineenvironment.h"
#include "cli/batchrun.h"
#include "cli/commandline.h"
#include "cli/reportline.h"
#include "cli/salesrun.h"
#include "history/historystore.h"
#include "history/historyversion.h"
#include "samplemarket.h"
#include "shops/shoplist.h"
#include "shops/shopname.h"
#include "version.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// False when the text did not all reach `to` (a full disk, a reader gone); errno says why.
bool print(std::FILE *to, const QString &text)
{
    errno = 0;
    const bool written = std::fputs(qPrintable(text), to) >= 0;
    return std::fflush(to) == 0 && written && !std::ferror(to);
}

// What --help and --version print is their whole answer: one that did not arrive is a failure.
int printAnswer(const QString &text)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (print(stdout, text))
        return 0;
    const int error = errno;
    print(stderr,
        u"tallywick: could not write to standard output: %1\n"_s.arg(
            error ? qt_error_string(error) : u"the write failed"_s));
    return 1;
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// "2 min 3 s", "4.2 s": how long a history took to move.
QString durationText(qint64 ms)
{
    if (ms < 60000)
        return u"%1 s"_s.arg(double(ms) / 1000, 0, 'f', 1);
    const qint64 s = (ms + 500) / 1000;
    return u"%1 min %2 s"_s.arg(s / 60).arg(s % 60);
}

// Opens the history at `path`. A history of an older layout (`moving`) is moved as it opens, which
// takes minutes for years of scans: standard error says so before, and how long it took after.
std::unique_ptr<history::HistoryStore> openHistoryAt(const QString &path, bool moving)
{
    if (moving)
        print(stderr,
            u"tallywick: moving the history %1 to its new layout (once after an update; a year of daily "
            "scans takes about two minutes)...\n"_s.arg(reportText(path)));
    QElapsedTimer clock;
    clock.start();
    auto store = std::make_unique<history::HistoryStore>(path);
    if (moving)
        print(stderr,
            (store->isOpen() ? u"tallywick: the history has its new layout (moved in %1)\n"_s
                             : u"tallywick: the history could not be moved (after %1)\n"_s)
                .arg(durationText(clock.elapsed())));
    return store;
}

// The history this run keeps its scans in: --history, else the shop's; none with --no-history.
std::unique_ptr<history::HistoryStore> openHistory(const CommandLine &cl)
{
    const QString path = historyPathOf(cl);
    if (path.isEmpty())
        return nullptr;
    return openHistoryAt(path, history::needsMigration(path));
}

// Moves the history of --import-sales and --earnings before the run opens it again, already moved.
// False, with the reason, when it could not be moved: the run would only try again.
bool moveSalesHistory(const CommandLine &cl)
{
    const QString path = historyPathOf(cl);
    if (!history::needsMigration(path))
        return true;
    const std::unique_ptr<history::HistoryStore> store = openHistoryAt(path, true);
    if (store->isOpen())
        return true;
    print(stderr, u"tallywick: the history is off: %1\n"_s.arg(reportText(store->errorString())));
    return false;
}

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

QWebEngineProfile *createProfileOf(const shops::Shop &shop)
{
    return createShopProfile(shop.profileName(), shop.profileStoragePath(), shop.cachePath());
}

int runAddShop(const CommandLine &cl)
{
    shops::ShopList list;
    if (const std::optional<shops::Shop> there = list.find(cl.shopName)) {
        print(stderr,
            u"tallywick: --add-shop \"%1\": there is a shop named \"%2\" already; choose another name\n"_s
                .arg(cl.shopName, there->name));
        return 2;
    }
    const shops::ShopChange added = list.add(cl.shopName, cl.SiteRoot);
    if (!added.ok) {
        print(stderr, u"tallywick: the shop was not added: %1\n"_s.arg(added.errorString));
        return 1;
    }
    print(stderr, u"tallywick: added the shop \"%1\" on %2\n"_s.arg(added.shop.name, added.shop.siteRoot));
    return 0;
}

int runListShops()
{
    const shops::ShopList list;
    if (!list.indexProblem().isEmpty())
        print(stderr, u"tallywick: %1\n"_s.arg(list.indexProblem()));
    QString names;
    for (const shops::Shop &shop : list.shops())
        names += shop.name + u'\n';
    print(stdout, names);
    return 0;
}

int runImport(const CommandLine &cl)
{
    const std::unique_ptr<history::HistoryStore> store = openHistory(cl);
    if (!store->isOpen()) {
        print(stderr, u"tallywick: the history is off: %1\n"_s.arg(store->errorString()));
        return 1;
    }
    int rc = 0;
    for (const history::ImportResult &r : store->importExports(cl.importCategory, cl.importFiles)) {
        print(stderr, r.message() + u'\n');
        if (r.outcome == history::ImportResult::Outcome::Refused)
            rc = 1;
    }
    return rc;
}

// The demo's shops, one for each account of its market, in a folder of the demo's own: never among the
// user's shops, and gone with the demo.
std::unique_ptr<shops::ShopList> makeDemoShops(
    const QString &folder, const samplemarket::SampleMarket &market)
{
    auto list = std::make_unique<shops::ShopList>(folder + u"/data"_s, folder + u"/cache"_s);
    const QList<samplemarket::AccountSettings> accounts = market.settings().accounts;
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const shops::ShopChange made = i == 0 ? list->rename(list->firstShop().folder, accounts.at(i).user)
                                              : list->add(accounts.at(i).user, market.siteRootText());
        if (!made.ok)
            print(stderr, u"tallywick: the demo's shop was not made: %1\n"_s.arg(made.errorString));
    }
    return list;
}

// The demo's account of a shop: the one it is named after, else the first.
samplemarket::AccountSettings demoAccountOf(const shops::Shop &shop, const samplemarket::SampleMarket &market)
{
    const QList<samplemarket::AccountSettings> accounts = market.settings().accounts;
    for (const samplemarket::AccountSettings &account : accounts) {
        if (shops::sameName(account.user, shop.name))
            return account;
    }
    return accounts.constFirst();
}

// `firstSiteRoot`: the site of the first shop, the one this run was given.
int runWindow(CommandLine cl, shops::ShopList *userShops, QString firstSiteRoot)
{
    std::unique_ptr<samplemarket::SampleMarket> market;
    QTemporaryDir demoFolder; // the demo's shops and histories, gone with it
    std::unique_ptr<shops::ShopList> demoShops;
    shops::ShopList *list = userShops;
    QString siteRoot = cl.SiteRoot;
    ShopSession::Files files;
    if (cl.mode == CommandLine::Mode::Demo) {
        // The market's remembered sign-ins outlive it in a folder of the demo's own, as the panes'
        // cookies do in the demo shops' profiles there: "Remember me" holds across restarts, on whatever
        // port.
        // Two accounts, so that a newcomer sees the shop chooser at work.
        samplemarket::Settings settings;
        settings.accounts = {{u"demo"_s, u"demo"_s, 1}, {u"second"_s, u"second"_s, 2}};
        const QString keep
            = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u"/demo"_s;
        if (QDir().mkpath(keep))
            settings.sessionsFile = keep + u"/market-sessions"_s;
        else
            print(stderr,
                u"tallywick: %1 could not be made: the demo will ask for a sign-in each time\n"_s.arg(keep));
        market = std::make_unique<samplemarket::SampleMarket>(settings);
        if (!market->sessionsError().isEmpty())
            print(
                stderr, u"tallywick: the demo's sign-ins were not read: %1\n"_s.arg(market->sessionsError()));
        if (!market->listen(0)) {
            print(stderr, u"tallywick: the sample market could not start: %1\n"_s.arg(market->errorString()));
            return 1;
        }
        siteRoot = market->siteRootText();
        firstSiteRoot = siteRoot;
        demoShops = makeDemoShops(demoFolder.path(), *market);
        list = demoShops.get();
        cl.shop = list->lastUsed();
        files = [noHistory = cl.noHistory, history = cl.historyPath, keep](const shops::Shop &shop) {
            ShopFiles own = ShopFiles::of(shop);
            const QString profile = shop.isFirst() ? QString(keep + u"/profile"_s)
                                                   : QString(keep + u"/profiles/"_s + shop.folder);
            // A name of the demo's own: the engine keeps a few settings under the name's own folder too,
            // which must not be the user's first shop's.
            own.profileName = shop.isFirst() ? u"tallywick-demo"_s : u"tallywick-demo-"_s + shop.folder;
            own.profileStorage = profile;
            own.profileCache = profile + u"/cache"_s;
            if (noHistory)
                own.history.clear();
            else if (!history.isEmpty() && shop.isFirst())
                own.history = history;
            return own;
        };
    } else {
        files = shopFilesOf(cl);
    }
    // A history of an older layout is moved before the window opens, on a thread of its own, with a
    // small window saying whose and for how long. A history that could not be moved is off for this run.
    QHash<QString, QString> heldBack;
    const QList<HistoryMove> moves
        = historiesToMove(list->shops(), [&files](const shops::Shop &shop) { return files(shop).history; });
    if (!moves.isEmpty()) {
        HistoryMigrationWindow migration(moves);
        QObject::connect(&migration, &HistoryMigrationWindow::done, qApp, [] { QCoreApplication::exit(0); });
        migration.show();
        migration.start();
        const int rc = migration.isDone() ? 0 : QApplication::exec();
        if (!migration.isDone())
            return rc; // the program was asked to end: the history is as it was, or moved
        heldBack = migration.failures();
    }
    // The panes go before the session, which deletes the profile after them.
    ShopSession session(files);
    session.setHeldBack(heldBack);
    history::HistoryStore *store = session.open(*cl.shop);
    WebEngineBrowser WebBrowser1(session.profile());
    WebEngineBrowser WebBrowser2(session.profile());
    session.addPane(&WebBrowser1);
    session.addPane(&WebBrowser2);
    int rc = 0;
    {
        // What the user downloads in either pane lands in the download folder.
        PaneDownloads downloads;
        downloads.watch(session.profile());
        if (market) {
            downloads.setFolder(demoFolder.path() + u"/Downloads"_s); // the demo's, gone with it
            // A choice made in the demo is the demo's: the tool itself still asks.
            DownloadBar::setSettingsFile(demoFolder.path() + u"/settings.ini"_s);
        }
        MainWindow window(
            siteRoot, {&WebBrowser1, WebBrowser1.view(), &WebBrowser2, WebBrowser2.view()}, store);
        window.setShops({list,
                            [&session, &downloads](const shops::Shop &shop) {
                                history::HistoryStore *opened = session.open(shop);
                                // Every shop's profile saves what its panes download.
                                downloads.watch(session.profile());
                                return opened;
                            },
                            firstSiteRoot,
                            [&session] {
                                return MainWindow::HistoryOff {session.historyPath(), session.historyOff()};
                            }},
            *cl.shop);
        // A window opened in a shop by --shop has used it last: it opens next time too.
        if (list->lastUsed().folder != cl.shop->folder) {
            const shops::ShopChange used = list->setLastUsed(cl.shop->folder);
            if (!used.ok)
                print(stderr, u"tallywick: %1\n"_s.arg(used.errorString));
        }
        window.setPaneDownloads(&downloads);
        if (market) {
            const auto note = [&window, &market] {
                const samplemarket::AccountSettings account = demoAccountOf(window.shop(), *market);
                window.setStatusNote(StatusLine::demoNote(
                    window.siteRoot(), account.user, account.password, market->settings().day));
            };
            note();
            // A scan of the demo is dated by the market's day, so the history shows changes per day.
            window.setScanClock([&market, start = QDateTime::currentDateTime()] {
                return start.addDays(market->settings().day)
                    .addSecs(start.secsTo(QDateTime::currentDateTime()));
            });
            // Its sales are dated by its own calendar: "Last 30 days" counts back from the market's today.
            window.earningsTab()->setClock(
                [&market] { return market->settings().firstDay.addDays(market->settings().day); });
            // The demo's market can live a day on, so a second scan shows on the "History" tab what changed.
            QPushButton *nextDay = window.addStatusButton(u"Next market day"_s);
            QObject::connect(nextDay, &QPushButton::clicked, &window, [&market, note] {
                market->setDay(market->settings().day + 1);
                note();
            });
            QObject::connect(&window, &MainWindow::shopChanged, &window, note);
        }
        window.openMaximized();
        window.startUp();
        rc = QApplication::exec();
    }
    return rc;
}

// Batch mode's standard error is its report: progress lines and at most one reason. The engine's
// notes and warnings would bury it.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        print(stderr, reportText(message) + u'\n');
}

int runBatch(const CommandLine &cl)
{
    // The shop's own profile: its sign-in. It goes after the pane, so its cookies reach the disk.
    const std::unique_ptr<QWebEngineProfile> profile(createProfileOf(*cl.shop));
    const std::unique_ptr<history::HistoryStore> store = openHistory(cl);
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

} // namespace

int main(int argc, char **argv)
{
    // A file that reaches the file size limit (ulimit -f) fails its write with its reason, so the
    // history, an export or a text reports it and the run goes on, instead of the program ending.
    std::signal(SIGXFSZ, SIG_IGN);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CommandLine cl = parseCommandLine(arguments);
    switch (cl.mode) {
    case CommandLine::Mode::Help:
        return printAnswer(cl.usage);
    case CommandLine::Mode::Version:
        return printAnswer(u"tallywick %1\n"_s.arg(QStringLiteral(TALLYWICK_VERSION_TEXT)));
    case CommandLine::Mode::Error:
        print(stderr, u"tallywick: %1\n\n%2"_s.arg(cl.errorString, cl.usage));
        return 2;
    case CommandLine::Mode::AddShop:
        return runAddShop(cl);
    case CommandLine::Mode::ListShops:
        return runListShops();
    default:
        break;
    }
    // Every run is in one shop: its sign-in, its history, its site. The demo has shops of its own.
    shops::ShopList shopList;
    const QString firstSiteRoot = cl.SiteRoot;
    if (cl.mode != CommandLine::Mode::Demo) {
        if (!shopList.indexProblem().isEmpty())
            print(stderr, u"tallywick: %1\n"_s.arg(shopList.indexProblem()));
        if (const QString why = applyShop(cl, shopList); !why.isEmpty()) {
            print(stderr, u"tallywick: %1\n\n%2"_s.arg(why, cl.usage));
            return 2;
        }
    }
    switch (cl.mode) {
    case CommandLine::Mode::Import: {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(u"tallywick"_s);
        return runImport(cl);
    }
    case CommandLine::Mode::Sales: {
        // A reader of the earnings on standard output that stops early makes the write fail with
        // its reason instead of ending the program without a line.
        std::signal(SIGPIPE, SIG_IGN);
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(u"tallywick"_s);
        if (!moveSalesHistory(cl))
            return 1;
        return runSales(cl);
    }
    case CommandLine::Mode::Batch:
        // A reader of the table on standard output that stops early (head) makes the write fail
        // with its reason, reported with exit status 1, instead of ending the program without a line.
        std::signal(SIGPIPE, SIG_IGN);
        // Unattended: no window is shown, so no display is needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietMessages);
        // The engine's own log lines go straight to standard error: only its fatal ones stay.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --log-level=3");
        break;
    default: // the window, the demo
        if (!hasDisplay()) {
            print(stderr,
                u"tallywick: no display found (DISPLAY is not set).\n"
                "Start it from your desktop, or under a virtual display: xvfb-run -a tallywick --demo\n"
                "To collect figures without a window, use --scan (see --help).\n"_s);
            return 1;
        }
        break;
    }

    prepareWebEngineEnvironment(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The engine's start-up report is for its own developers, not for the person at the tool
    // (QT_LOGGING_RULES still overrides this).
    QLoggingCategory::setFilterRules(u"qt.webenginecontext.info=false"_s);
    QApplication::setApplicationName(u"tallywick"_s);
    QApplication::setApplicationVersion(QStringLiteral(TALLYWICK_VERSION_TEXT));
    QApplication::setDesktopFileName(u"tallywick"_s);
    QApplication::setWindowIcon(QIcon::fromTheme(u"tallywick"_s));

    if (cl.mode == CommandLine::Mode::Batch)
        return runBatch(cl);
    const int rc = runWindow(cl, &shopList, firstSiteRoot);
    // The window's profiles are deleted; what they leave, a sign-in just made, reaches the disk yet.
    letDeletedProfilesWrite();
    return rc;
}

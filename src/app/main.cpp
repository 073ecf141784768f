// SPDX-License-Identifier: MIT
#include "app/earningstab.h"
#include "app/mainwindow.h"
#include "app/statusline.h"
#include "browser/panedownloads.h"
#include "browser/webenginebrowser.h"
#include "browser/webengineenvironment.h"
#include "cli/batchrun.h"
#include "cli/commandline.h"
#include "cli/reportline.h"
#include "cli/salesrun.h"
#include "history/historystore.h"
#include "samplemarket.h"
#include "version.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

void print(std::FILE *to, const QString &text)
{
    std::fputs(qPrintable(text), to);
    std::fflush(to);
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The history this run keeps its scans in; none with --no-history.
std::unique_ptr<history::HistoryStore> openHistory(const CommandLine &cl, const QString &fallbackFolder = {})
{
    if (cl.noHistory)
        return nullptr;
    QString path = cl.historyPath;
    if (path.isEmpty())
        path = fallbackFolder.isEmpty() ? history::HistoryStore::defaultPath()
                                        : fallbackFolder + u"/history.sqlite"_s;
    return std::make_unique<history::HistoryStore>(path);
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

int runWindow(const CommandLine &cl, QWebEngineProfile *profile)
{
    std::unique_ptr<samplemarket::SampleMarket> market;
    QTemporaryDir demoFolder; // the demo's history, gone with it
    QString siteRoot = cl.SiteRoot;
    if (cl.mode == CommandLine::Mode::Demo) {
        // The market's remembered sign-ins outlive it in a folder of the demo's own, as the pane's
        // cookies do in the profile: "Remember me" holds across restarts, on whatever port.
        samplemarket::Settings settings;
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
    }
    const std::unique_ptr<history::HistoryStore> store
        = openHistory(cl, market ? demoFolder.path() : QString());
    WebEngineBrowser WebBrowser1(profile);
    WebEngineBrowser WebBrowser2(profile);
    int rc = 0;
    {
        // What the user downloads in either pane lands in the download folder.
        PaneDownloads downloads;
        downloads.watch(profile);
        if (market)
            downloads.setFolder(demoFolder.path() + u"/Downloads"_s); // the demo's, gone with it
        MainWindow window(
            siteRoot, {&WebBrowser1, WebBrowser1.view(), &WebBrowser2, WebBrowser2.view()}, store.get());
        window.setPaneDownloads(&downloads);
        if (market) {
            const auto note = [&window, &market, siteRoot] {
                window.setStatusNote(StatusLine::demoNote(
                    siteRoot, market->settings().user, market->settings().password, market->settings().day));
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

int runBatch(const CommandLine &cl, QWebEngineProfile *profile)
{
    const std::unique_ptr<history::HistoryStore> store = openHistory(cl);
    // Each page is read once and never again: a cache in memory spares the disk a file per answer.
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    WebEngineBrowser browser(profile);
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
    const CommandLine cl = parseCommandLine(arguments);
    switch (cl.mode) {
    case CommandLine::Mode::Help:
        print(stdout, cl.usage);
        return 0;
    case CommandLine::Mode::Version:
        print(stdout, u"tallywick %1\n"_s.arg(QStringLiteral(TALLYWICK_VERSION_TEXT)));
        return 0;
    case CommandLine::Mode::Error:
        print(stderr, u"tallywick: %1\n\n%2"_s.arg(cl.errorString, cl.usage));
        return 2;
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
    case CommandLine::Mode::Window:
    case CommandLine::Mode::Demo:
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

    // Both panes share one persistent profile; it goes after them, so its cookies reach the disk.
    QWebEngineProfile *profile = createPersistentProfile();
    const int rc = cl.mode == CommandLine::Mode::Batch ? runBatch(cl, profile) : runWindow(cl, profile);
    delete profile;
    return rc;
}

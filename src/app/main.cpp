// SPDX-License-Identifier: MIT
// The program: chooses the run the command line asks for (the window, the demo, a batch scan or one of
// the command line's other runs) and hands over to it.
#include "app/scheduledrun.h"
#include "app/windowrun.h"
#include "browser/webengineenvironment.h"
#include "cli/commandline.h"
#include "cli/console.h"
#include "cli/dailyscanrun.h"
#include "cli/historyopen.h"
#include "cli/importrun.h"
#include "cli/reportline.h"
#include "cli/salesrun.h"
#include "cli/shopsrun.h"
#include "shops/keptshopfiles.h"
#include "shops/shoplist.h"
#include "version.h"

#include <QApplication>
#include <QIcon>
#include <QLoggingCategory>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Batch mode's standard error is its report: progress lines and at most one reason. The engine's
// notes and warnings would bury it.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        console::print(stderr, reportText(message) + u'\n');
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
    // The name the settings' and the profiles' folders are found by, before any of them is asked for.
    QCoreApplication::setApplicationName(u"tallywick"_s);
    switch (cl.mode) {
    case CommandLine::Mode::Help:
        return console::printAnswer(cl.usage);
    case CommandLine::Mode::Version:
        return console::printAnswer(u"tallywick %1\n"_s.arg(QStringLiteral(TALLYWICK_VERSION_TEXT)));
    case CommandLine::Mode::Error:
        console::print(stderr, u"tallywick: %1\n\n%2"_s.arg(cl.errorString, cl.usage));
        return 2;
    case CommandLine::Mode::AddShop:
        return runAddShop(cl);
    case CommandLine::Mode::ListShops:
        return runListShops();
    case CommandLine::Mode::DailyScan: {
        QCoreApplication app(argc, argv);
        return runDailyScan(cl);
    }
    default:
        break;
    }
    // Every run is in one shop: its sign-in, its history, its site. The demo has shops of its own.
    shops::ShopList shopList;
    const QString firstSiteRoot = cl.SiteRoot;
    // No output of the run replaces a file the tool keeps, whatever its options (the demo's too).
    shops::keepToolFiles(shopList, cl.historyPath);
    if (cl.mode != CommandLine::Mode::Demo) {
        for (const QString &problem : shopList.problems())
            console::print(stderr, u"tallywick: %1\n"_s.arg(problem));
        // The daily scan goes through the shops its settings name.
        const bool oneShop = cl.mode != CommandLine::Mode::Scheduled;
        if (const QString why = oneShop ? applyShop(cl, shopList) : QString(); !why.isEmpty()) {
            console::print(stderr, u"tallywick: %1\n\n%2"_s.arg(why, cl.usage));
            return 2;
        }
    }
    // On the command line, the way to another history is --history; the window has none.
    if (cl.mode == CommandLine::Mode::Import || cl.mode == CommandLine::Mode::Sales
        || cl.mode == CommandLine::Mode::Batch)
        historyopen::adviseHistoryOption();
    switch (cl.mode) {
    case CommandLine::Mode::Import: {
        QCoreApplication app(argc, argv);
        return runImport(cl);
    }
    case CommandLine::Mode::Sales: {
        // A reader of the earnings on standard output that stops early makes the write fail with
        // its reason instead of ending the program without a line.
        std::signal(SIGPIPE, SIG_IGN);
        QCoreApplication app(argc, argv);
        return runSales(cl);
    }
    case CommandLine::Mode::Batch:
    case CommandLine::Mode::Scheduled:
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
            console::print(stderr,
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
    QApplication::setApplicationVersion(QStringLiteral(TALLYWICK_VERSION_TEXT));
    QApplication::setDesktopFileName(u"tallywick"_s);
    QApplication::setWindowIcon(QIcon::fromTheme(u"tallywick"_s));

    if (cl.mode == CommandLine::Mode::Batch)
        return runBatchScan(cl);
    if (cl.mode == CommandLine::Mode::Scheduled)
        return runScheduled(cl, shopList);
    const int rc = runWindow(cl, &shopList, firstSiteRoot);
    // The window's profiles are deleted; what they leave, a sign-in just made, reaches the disk yet.
    letDeletedProfilesWrite();
    return rc;
}

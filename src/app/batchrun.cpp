#include "batchrun.h"

#include "outputs/csvwriter.h"
#include "scan/scancontroller.h"
#include "scan/statstable.h"

#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void printError(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stderr);
    std::fflush(stderr);
}

} // namespace

BatchRun::BatchRun(const CommandLine &commandLine, Browser *browser, QObject *parent)
    : QObject(parent)
    , m_commandLine(commandLine)
{
    m_table = new StatsTable(this);
    m_scan = new ScanController(browser, m_table, nullptr, this);
    m_scan->setSiteRoot(m_commandLine.SiteRoot);
    m_scan->setCategory(m_commandLine.scan);
    m_scan->setIncludePrivate(m_commandLine.includePrivate);
    connect(m_scan, &ScanController::progress, this, [](qsizetype pages, qsizetype works, qsizetype) {
        printError(u"page %1: %2 works"_s.arg(pages).arg(works));
    });
    connect(m_scan, &ScanController::finished, this, &BatchRun::handleFinished);
    connect(m_scan, &ScanController::stopped, this, &BatchRun::handleStopped);
}

void BatchRun::start()
{
    m_scan->cmdGO();
}

QString BatchRun::stopLine(const ScanStop &stop)
{
    const QString again = u"start tallywick, sign in with Remember me ticked, then run this again"_s;
    if (stop.kind == ScanStop::NotAListing) {
        if (stop.page == 1)
            return u"tallywick: not signed in: "_s + again;
        return u"tallywick: page %1 (%2) shows no statistics, the sign-in may have expired: "_s.arg(stop.page)
                   .arg(stop.address)
            + again;
    }
    return u"tallywick: page %1 could not be loaded: %2: %3; check the connection and --site-root, then run this again"_s
        .arg(stop.page)
        .arg(stop.address, stop.reason.isEmpty() ? u"no reason given"_s : stop.reason);
}

void BatchRun::handleFinished()
{
    CsvWriter writer;
    if (!writer.write(*m_table, m_commandLine.exportPath)) {
        fail(u"tallywick: could not write %1: %2; choose another file or folder"_s.arg(m_commandLine.exportPath,
                                                                                        writer.errorString()));
        return;
    }
    printError(u"wrote %1 works to %2"_s.arg(m_table->rows()).arg(m_commandLine.exportPath));
    emit exitRequested(0);
}

void BatchRun::handleStopped(const ScanStop &stop)
{
    fail(stopLine(stop));
}

void BatchRun::fail(const QString &line)
{
    printError(line);
    emit exitRequested(1);
}

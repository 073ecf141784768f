/*
 * Runs a scan without a window and turns its result into an exit code. start() sets the scan
 * going, and the rest follows from signals: a finished scan writes the table as CSV if a path was
 * given, then saves the texts if a folder was given. The table filled by the scan feeds both
 * steps, so they wait for its end. A stopped scan, a failed export or an unsaved text ends in
 * fail() with code 1; otherwise the last step asks for exit with 0.
 */
#include "batchrun.h"

#include "download/downloadlist.h"
#include "download/downloadrun.h"
#include "outputs/csvwriter.h"
#include "scan/scancontroller.h"
#include "scan/statstable.h"

#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void printError(const QString &line)
{
    // The converted bytes live until the end of this statement, so the conversion has to stay
    // inside the call.
    std::fputs(qPrintable(line + u'\n'), stderr);
    std::fflush(stderr);
}

} // namespace

BatchRun::BatchRun(const CommandLine &commandLine, Browser *browser, QObject *parent)
    : QObject(parent)
    , m_commandLine(commandLine)
{
    // The table is made first because the scan controller is given it. All the helpers are
    // children of this object and are deleted with it.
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

    // The texts are read in the same pane once the scan is over: there is nobody to answer a message,
    // so a work without an address is counted as not saved and the run goes on.
    m_texts = new DownloadList(this);
    m_download = new DownloadRun(browser, m_texts, this);
    m_download->setSiteRoot(m_commandLine.SiteRoot);
    m_download->setDownloadsFolder(m_commandLine.saveTextsFolder);
    m_download->setEmptyItemEndsRun(false);
    connect(m_download, &DownloadRun::itemDone, this,
        [](qsizetype number, qsizetype of, bool saved, const QString &fileOrError) {
            // The text goes in with the last arg(), so a "%1" in a file name is not taken for a
            // place to fill.
            printError(u"text %1 of %2: %3"_s.arg(number).arg(of).arg(
                saved ? QFileInfo(fileOrError).fileName() : u"not saved: "_s + fileOrError));
        });
    connect(m_download, &DownloadRun::finished, this, &BatchRun::handleTextsSaved);
}

void BatchRun::start()
{
    m_scan->cmdGO();
}

QString BatchRun::stopLine(const ScanStop &stop)
{
    const QString again = u"start tallywick, sign in with Remember me ticked, then run this again"_s;
    if (stop.kind == ScanStop::NotAListing) {
        // No listing on page 1 means there was no sign-in to begin with; on a later page the
        // earlier ones had been read, so the sign-in was probably lost on the way.
        if (stop.page == 1)
            return u"tallywick: not signed in: "_s + again;
        return u"tallywick: page %1 (%2) shows no statistics, the sign-in may have expired: "_s.arg(stop.page)
                   .arg(stop.address)
            + again;
    }
    // Address and reason are filled in by one arg() call, so percent escapes in the address, such
    // as %20, cannot be replaced by the reason.
    return u"tallywick: page %1 could not be loaded: %2: %3; check the connection and --site-root, then run this again"_s
        .arg(stop.page)
        .arg(stop.address, stop.reason.isEmpty() ? u"no reason given"_s : stop.reason);
}

void BatchRun::handleFinished()
{
    if (!m_commandLine.exportPath.isEmpty()) {
        CsvWriter writer;
        // A failed export ends the run here, before any text is saved.
        if (!writer.write(*m_table, m_commandLine.exportPath)) {
            fail(u"tallywick: could not write %1: %2; choose another file or folder"_s.arg(
                m_commandLine.exportPath, writer.errorString()));
            return;
        }
        printError(u"wrote %1 works to %2"_s.arg(m_table->rows()).arg(m_commandLine.exportPath));
    }
    if (!m_commandLine.saveTextsFolder.isEmpty()) {
        // The exit code now waits for handleTextsSaved(); returning keeps exitRequested(0) from
        // being sent while the texts are still being read.
        saveTexts();
        return;
    }
    emit exitRequested(0);
}

void BatchRun::saveTexts()
{
    // Every work of the table, in table order: Select All, then DOWNLOAD.
    m_texts->refill(*m_table, true);
    m_texts->setAllTicked(true);
    m_download->start();
}

void BatchRun::handleTextsSaved(const DownloadOutcome &outcome)
{
    // One unsaved text is enough for code 1: with 10 taken and 1 not saved, the line says "1 of
    // 10", although the other 9 stay saved.
    if (outcome.notSaved() > 0) {
        fail(u"tallywick: %1 of %2 texts could not be saved; the first: %3"_s.arg(outcome.notSaved())
                 .arg(outcome.taken)
                 .arg(outcome.firstError));
        return;
    }
    printError(u"saved %1 texts in %2"_s.arg(outcome.saved).arg(outcome.folder));
    emit exitRequested(0);
}

void BatchRun::handleStopped(const ScanStop &stop)
{
    fail(stopLine(stop));
}

void BatchRun::fail(const QString &line)
{
    // The line is printed before the signal, since whoever receives it may end the program.
    printError(line);
    emit exitRequested(1);
}

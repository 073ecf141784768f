// SPDX-License-Identifier: MIT
#include "batchrun.h"

#include "cli/console.h"
#include "cli/reportline.h"
#include "download/downloadlist.h"
#include "download/downloadrun.h"
#include "outputs/changescsvwriter.h"
#include "outputs/csvwriter.h"
#include "scan/scancontroller.h"
#include "scan/statstable.h"
#include "session/scansession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Scans each category named on the command line with nobody at the pane, writes the table, changes
// and texts asked for, and ends in one exitRequested(): 0 after the last category, 1 at the first
// failure. Control passes through signals: start() sets the first scan going, its end reaches
// handleFinished(), and that goes on to next() directly or by way of the downloads and
// handleTextsSaved(). One table, one scan controller and one download run serve all categories in
// the same browser pane, so a category's outputs are finished before next() starts another scan.
BatchRun::BatchRun(
    const CommandLine &commandLine, Browser *browser, history::HistoryStore *history, QObject *parent)
    : QObject(parent)
    , m_commandLine(commandLine)
    , m_session(new ScanSession(history, this))
{
    m_table = new StatsTable(this);
    m_scan = new ScanController(browser, m_table, nullptr, this);
    m_scan->setSiteRoot(m_commandLine.SiteRoot);
    // The single category stands in when no list was given, so the list holds at least one entry
    // and first() below is valid.
    m_categories = m_commandLine.scans.isEmpty() ? QList<Category> {m_commandLine.scan} : m_commandLine.scans;
    m_scan->setCategory(m_categories.first());
    m_scan->setIncludePrivate(m_commandLine.includePrivate);
    // The flag is read at each signal, not captured here, so a change made after construction
    // still takes effect.
    connect(m_scan, &ScanController::progress, this, [this](qsizetype pages, qsizetype works, qsizetype) {
        if (m_progressLines)
            console::printLine(u"page %1: %2 works"_s.arg(pages).arg(works));
    });
    connect(m_scan, &ScanController::finished, this, &BatchRun::handleFinished);

    // The texts are read in the same pane once the scan is over: there is nobody to answer a message,
    // so a work without an address is counted as not saved and the run goes on.
    m_texts = new DownloadList(this);
    m_download = new DownloadRun(browser, m_texts, this);
    m_download->setSiteRoot(m_commandLine.SiteRoot);
    m_download->setDownloadsFolder(m_commandLine.saveTextsFolder);
    m_download->setEmptyItemEndsRun(false);
    // The last argument is a file path when the text was saved and the reason otherwise. Only the
    // file name is printed; the folder comes in the closing line of handleTextsSaved().
    connect(m_download, &DownloadRun::itemDone, this,
        [](qsizetype number, qsizetype of, bool saved, const QString &fileOrError) {
            console::printLine(u"text %1 of %2: %3"_s.arg(number).arg(of).arg(
                reportText(saved ? QFileInfo(fileOrError).fileName() : u"not saved: "_s + fileOrError)));
        });
    connect(m_download, &DownloadRun::finished, this, &BatchRun::handleTextsSaved);
}

void BatchRun::start()
{
    m_scan->start();
}

QString BatchRun::stopLine(const ScanStop &stop)
{
    const QString again = u"start tallywick, sign in with Remember me ticked, then run this again"_s;
    const QString address = reportText(stop.address);
    switch (stop.kind) {
    case ScanStop::NotSignedIn:
        // A sign-in page in place of page 1 means nothing could be read at all; on a later page,
        // say 3, earlier pages did load, so the sign-in ended during the scan.
        if (stop.page == 1)
            return u"tallywick: not signed in: "_s + again;
        return u"tallywick: page %1 (%2) shows the sign-in page, the sign-in has expired: "_s.arg(stop.page)
                   .arg(address)
            + again;
    case ScanStop::NotAListing:
        // The page number goes in first because digits cannot be mistaken for a place marker. The
        // address and the text after it are filled in by one arg() call: in a chain, a "%3" inside
        // the address, as in "%3A", could be replaced by the next argument.
        return u"tallywick: page %1 (%2) shows no statistics: it came back as %3; check --site-root and the "
               "connection, then run this again"_s.arg(stop.page)
                   .arg(address, reportText(stop.what));
    case ScanStop::AlreadyRead:
        // The numbers are made into strings here so that all three values can go in one pass; the
        // arg() that takes several values accepts only strings.
        return u"tallywick: after page %1: the next page %2 was read already (page %3), the site's pages go "
               "round in a loop; the table is not written, run this again later"_s.arg(
                   QString::number(stop.page), address, QString::number(stop.readAsPage));
    case ScanStop::OffSite:
        return u"tallywick: after page %1: the next link \"%2\" leads away from %3 and is not opened; the "
               u"table "
               "is not written, run this again later"_s.arg(stop.page)
                   .arg(address, reportText(stop.siteRoot));
    case ScanStop::LeftSite: {
        const QString line
            = u"tallywick: page %1 (%2) was sent on to %3, which is not on %4, and is not read; "
              "the table is not written; if the site has moved there, give its address with "
              "--site-root"_s;
        return line.arg(
            QString::number(stop.page), address, reportText(stop.endedOn), reportText(stop.siteRoot));
    }
    // Leaves the switch for the return at the end, so the function has a line to give whatever the
    // kind.
    case ScanStop::LoadFailed:
        break;
    }
    return u"tallywick: page %1 could not be loaded: %2: %3; check the connection and --site-root, then run this again"_s
        .arg(stop.page)
        .arg(address, reportText(stop.errorString.isEmpty() ? u"no reason given"_s : stop.errorString));
}

// A false return means fail() has already printed the reason and asked for exit, so the caller
// only has to return and must not go on to next().
bool BatchRun::writeChanges(const ScanSaved &saved)
{
    // Stricter than handleFinished(), which lets an unsaved scan pass: the comparison starts from
    // the saved scan, so without it the changes asked for cannot be written and the run fails.
    if (!saved.ok()) {
        fail(u"tallywick: no changes written, the scan is not in the history: "_s + saved.result.errorString);
        return false;
    }
    const history::Comparison changes = m_session->changesSincePrevious(saved, m_commandLine.includePrivate);
    if (!changes.ok) {
        fail(u"tallywick: no changes written: "_s + changes.errorString);
        return false;
    }
    const QString path
        = pathForCategory(m_commandLine.changesPath, saved.result.scan.category, severalCategories());
    history::ChangesCsvWriter writer;
    if (!writer.write(changes.rows, path)) {
        fail(u"tallywick: could not write %1: %2; choose another file or folder"_s.arg(
            reportText(path), reportText(writer.errorString())));
        return false;
    }
    console::printLine(u"wrote the changes of %1 works since scan %2 to %3"_s.arg(changes.rows.size())
                           .arg(changes.earlier.number)
                           .arg(reportText(path)));
    return true;
}

void BatchRun::handleFinished(const ScanOutcome &outcome)
{
    if (outcome.stop) {
        // Only a scan that read every page is the account's list: a stopped one is not kept.
        fail(stopLine(*outcome.stop));
        return;
    }
    const ScanSaved saved = m_session->saveScan(outcome);
    // Sent before any output is written, so a listener hears of the scan even when a later step
    // fails.
    emit scanDone(outcome.category, saved, m_table->rows());
    // The scan itself went well: a history that is off is said, not counted as a failure.
    if (saved.kind != ScanSaved::Kind::NotKept && m_progressLines)
        console::printLine(saved.ok()
                ? saved.result.message()
                : u"tallywick: not saved to history: "_s + reportText(saved.result.errorString));
    if (m_commandLine.exportPath == u"-") {
        // The CSV is the program's only output on standard output.
        QFile out;
        CsvWriter writer;
        // DontCloseHandle keeps the process's standard output open after this QFile is closed and
        // destroyed.
        if (!out.open(
                STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)
            || !writer.write(*m_table, &out)) {
            // When open() fails, write() is never reached and the writer may have no reason to
            // give; the file's own is used then.
            fail(u"tallywick: could not write the table to standard output: %1"_s.arg(
                reportText(writer.errorString().isEmpty() ? out.errorString() : writer.errorString())));
            return;
        }
        out.close();
        std::fflush(stdout);
        console::printLine(u"wrote %1 works to standard output"_s.arg(m_table->rows()));
    } else if (!m_commandLine.exportPath.isEmpty()) {
        const QString path = pathForCategory(m_commandLine.exportPath, outcome.category, severalCategories());
        CsvWriter writer;
        if (!writer.write(*m_table, path)) {
            fail(u"tallywick: could not write %1: %2; choose another file or folder"_s.arg(
                reportText(path), reportText(writer.errorString())));
            return;
        }
        console::printLine(u"wrote %1 works to %2"_s.arg(m_table->rows()).arg(reportText(path)));
    }
    if (!m_commandLine.changesPath.isEmpty() && !writeChanges(saved))
        return;
    if (!m_commandLine.saveTextsFolder.isEmpty()) {
        // The run goes on from handleTextsSaved(). Falling through to next() as well would advance
        // twice and start a scan while the downloads still use the pane.
        saveTexts();
        return;
    }
    next();
}

void BatchRun::next()
{
    // The index moves first and is tested after: with two categories, the call that brings it to 2
    // ends the run with success.
    if (++m_current >= m_categories.size()) {
        emit exitRequested(0);
        return;
    }
    // The next category on the same pane, once the controller has left the finished scan.
    m_scan->setCategory(m_categories.at(m_current));
    // The controller is also the timer's context object, so the pending start is dropped if it is
    // deleted first.
    QTimer::singleShot(0, m_scan, &ScanController::start);
}

void BatchRun::saveTexts()
{
    // The folder is there after the run even when there is no text to save: a script that lists it
    // next must find it.
    errno = 0;
    // Succeeds when the folder already exists, and makes missing parents too. With errno cleared
    // before the call, a value left by earlier work is not reported as the cause.
    if (!QDir().mkpath(m_commandLine.saveTextsFolder)) {
        // Copied at once, since building the message below could change errno.
        const int cause = errno;
        fail(u"tallywick: could not make the folder %1: %2; give another folder with --save-texts"_s.arg(
            reportText(m_commandLine.saveTextsFolder),
            cause != 0 ? qt_error_string(cause) : u"no reason given"_s));
        return;
    }
    // Every work of the table, in table order: Select All, then DOWNLOAD.
    m_texts->refill(*m_table, true);
    m_texts->setAllTicked(true);
    m_download->start();
}

void BatchRun::handleTextsSaved(const DownloadOutcome &outcome)
{
    // One text that was not saved fails the whole run, and the categories still to come are not
    // scanned. With 10 taken and 1 not saved, the line says "1 of 10" and gives the first reason.
    if (outcome.notSaved() > 0) {
        fail(u"tallywick: %1 of %2 texts could not be saved; the first: %3"_s.arg(outcome.notSaved())
                 .arg(outcome.taken)
                 .arg(reportText(outcome.firstErrorString)));
        return;
    }
    console::printLine(u"saved %1 texts in %2"_s.arg(outcome.saved).arg(reportText(outcome.folder)));
    next();
}

// Does not stop the caller, which must return straight after, or a later step could still ask for
// exit with 0. The line is stored before the signal goes out, so a slot connected to it finds
// m_failure set.
void BatchRun::fail(const QString &line)
{
    m_failure = line;
    console::printLine(line);
    emit exitRequested(1);
}

// SPDX-License-Identifier: MIT
#pragma once

#include "cli/commandline.h"
#include "history/historystore.h"
#include "scan/statstable.h"
#include "session/scansession.h"

#include <QObject>

class Browser;
class DownloadList;
class DownloadRun;
class ScanController;
struct DownloadOutcome;
struct ScanOutcome;
struct ScanStop;

// One unattended scan of each category the command line names, one after another on the same pane: the
// same controller and finishing pass as the window, progress on standard error, the table written as CSV
// at the end of each and, when asked, the text of every work saved as the window's download run saves
// it; each scan is saved to the history as the window saves it. A stop ends the run; the scans saved
// before it stay. Ends with exitRequested(code): 0 done, 1 failed.
class BatchRun : public QObject
{
    Q_OBJECT
public:
    // `history` keeps the finished scan; null when this run keeps none.
    BatchRun(const CommandLine &commandLine, Browser *browser, history::HistoryStore *history = nullptr,
        QObject *parent = nullptr);

    void start();
    // Off: no line per page and none per scan saved (the daily scan says one line a scan itself).
    void setProgressLines(bool on) { m_progressLines = on; }
    ScanSession *session() const { return m_session; }
    // The line that said why the run failed; empty while it has not.
    QString failure() const { return m_failure; }

    // The one line that says what went wrong and what to do (for a stop of the scan).
    static QString stopLine(const ScanStop &stop);

signals:
    // A scan read every page; `saved` says what became of it in the history.
    void scanDone(Category category, const ScanSaved &saved, qsizetype works);
    void exitRequested(int code);

private:
    bool writeChanges(const ScanSaved &saved);
    void handleFinished(const ScanOutcome &outcome);
    void saveTexts();
    void handleTextsSaved(const DownloadOutcome &outcome);
    void fail(const QString &line);
    void next();
    bool severalCategories() const { return m_categories.size() > 1; }

    CommandLine m_commandLine;
    ScanSession *m_session = nullptr; // saves the finished scan to the history, if this run keeps one
    StatsTable *m_table = nullptr;
    ScanController *m_scan = nullptr;
    DownloadList *m_texts = nullptr;
    DownloadRun *m_download = nullptr;
    QList<Category> m_categories; // in the order they are scanned
    qsizetype m_current = 0; // the one scanned now
    bool m_progressLines = true;
    QString m_failure;
};

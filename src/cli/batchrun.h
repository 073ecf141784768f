// SPDX-License-Identifier: MIT
#pragma once

#include "cli/commandline.h"
#include "history/historystore.h"
#include "scan/statstable.h"

#include <QObject>

class Browser;
class DownloadList;
class DownloadRun;
class ScanController;
class ScanSession;
struct ScanSaved;
struct DownloadOutcome;
struct ScanOutcome;
struct ScanStop;

// One unattended scan: the same controller and finishing pass as the window, progress on standard
// error, the table written as CSV at the end and, when asked, the text of every work saved as the
// window's download run saves it; the scan is saved to the history as the window saves it. Ends with
// exitRequested(code): 0 done, 1 failed.
class BatchRun : public QObject
{
    Q_OBJECT
public:
    // `history` keeps the finished scan; null when this run keeps none.
    BatchRun(const CommandLine &commandLine, Browser *browser, history::HistoryStore *history = nullptr,
        QObject *parent = nullptr);

    void start();

    // The one line that says what went wrong and what to do (for a stop of the scan).
    static QString stopLine(const ScanStop &stop);

signals:
    void exitRequested(int code);

private:
    bool writeChanges(const ScanSaved &saved);
    void handleFinished(const ScanOutcome &outcome);
    void saveTexts();
    void handleTextsSaved(const DownloadOutcome &outcome);
    void fail(const QString &line);

    CommandLine m_commandLine;
    ScanSession *m_session = nullptr; // saves the finished scan to the history, if this run keeps one
    StatsTable *m_table = nullptr;
    ScanController *m_scan = nullptr;
    DownloadList *m_texts = nullptr;
    DownloadRun *m_download = nullptr;
};

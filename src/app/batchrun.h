#pragma once

#include "app/commandline.h"

#include <QObject>

class Browser;
class DownloadList;
class DownloadRun;
class ScanController;
class StatsTable;
struct DownloadOutcome;
struct ScanStop;

// One unattended scan: the same controller and finishing pass as the window, progress on standard
// error, the table written as CSV at the end and, when asked, the text of every work saved as the
// window's download run saves it. Ends with exitRequested(code): 0 done, 1 failed.
class BatchRun : public QObject
{
    Q_OBJECT
public:
    BatchRun(const CommandLine &commandLine, Browser *browser, QObject *parent = nullptr);

    void start();

    // The one line that says what went wrong and what to do (for a stop of the scan).
    static QString stopLine(const ScanStop &stop);

signals:
    void exitRequested(int code);

private:
    void handleFinished();
    void handleStopped(const ScanStop &stop);
    void saveTexts();
    void handleTextsSaved(const DownloadOutcome &outcome);
    void fail(const QString &line);

    CommandLine m_commandLine;
    StatsTable *m_table = nullptr;
    ScanController *m_scan = nullptr;
    DownloadList *m_texts = nullptr;
    DownloadRun *m_download = nullptr;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class DownloadBar;
class EarningsTab;
class PaneDownloads;
class ScanSession;
class StatusLine;
struct PaneDownload;

// What the panes download, told on the download bar: a sales report among the files is offered for
// import into the shop's history, or imported at once when the user chose so and it came from the shop's
// site. The panes only say where a file landed; whether it is a sales report is asked here.
class DownloadedReports : public QObject
{
    Q_OBJECT
public:
    DownloadedReports(DownloadBar *bar, ScanSession *session, EarningsTab *earnings, StatusLine *status,
        QObject *parent = nullptr);

    // Hears what `downloads` saves, refused in a pane `refuses` names (one a scan or a run is reading)
    // and taken only from the shop's site at `siteRoot`.
    void watch(
        PaneDownloads *downloads, std::function<bool(const QObject *pane)> refuses, const QString &siteRoot);

public slots:
    void handleDownload(const PaneDownload &download);

signals:
    // The user pressed Import: the Earnings tab shows what came in.
    void earningsWanted();

private:
    void importReports(const QStringList &paths, bool showEarnings);

    DownloadBar *m_bar;
    ScanSession *m_session;
    EarningsTab *m_earnings;
    StatusLine *m_status;
};

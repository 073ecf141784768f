// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

// What became of one file downloaded in a pane.
struct PaneDownload
{
    bool ok = false;
    QString path; // where it is (or was to be) saved
    QString address; // where it came from
    QString suggestedName; // the name the page gave it, as the page gave it
    QString errorString; // why it is not there; empty when ok

    // "Saved sales-2026-06-01-to-2026-11-30.csv in /home/ann/Downloads." or why it was not.
    QString message() const;
};
Q_DECLARE_METATYPE(PaneDownload)

// The files the user downloads in the browser panes (the site's "Download CSV" on its sales page):
// each is saved in the download folder under the plain name the page suggests, never over a file that
// is there ("report (2).csv"), and its end is told with finished(). A profile that is not watched
// downloads nothing, and a pane that refuses() downloads nothing while it does. What a file is for
// (a sales report to import) is for whoever hears finished() to say.
class PaneDownloads : public QObject
{
    Q_OBJECT
public:
    explicit PaneDownloads(QObject *parent = nullptr);

    // Saves the downloads of every page of `profile`, which must outlive this object or be deleted
    // first; watched twice, it is still watched once.
    void watch(QWebEngineProfile *profile);

    // The folder the files go to: the user's download folder unless another is set.
    void setFolder(const QString &folder) { m_folder = folder; }
    QString folder() const;

    // Asked for each download with the pane (the object owning the page: a WebEngineBrowser) it began
    // in: true refuses it (a pane that a scan is reading downloads nothing).
    using Refusal = std::function<bool(const QObject *pane)>;
    void setRefusal(Refusal refuses) { m_refuses = std::move(refuses); }
    bool refuses(const QObject *pane) const { return m_refuses && m_refuses(pane); }

    // How many downloads are being written now.
    qsizetype running() const { return m_running.size(); }

signals:
    void started(const QString &path);
    // Once for every download asked for: saved, failed, cancelled or refused.
    void finished(const PaneDownload &download);

private:
    void handleRequest(QWebEngineDownloadRequest *request);
    void handleFinished(QWebEngineDownloadRequest *request, const QString &path);

    QString m_folder;
    Refusal m_refuses;
    QSet<QString> m_running; // paths being written
    QList<QPointer<QWebEngineProfile>> m_profiles;
};

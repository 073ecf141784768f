// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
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
    bool refused = false; // not taken at all: it did not come from a click on the shop's site
    bool fromShop = false; // taken: from the shop's site, after the user's click in the pane

    // "Saved sales-2026-06-01-to-2026-11-30.csv in /home/ann/Downloads.", why it was not, or that it
    // was refused and where it came from.
    QString message() const;
};
Q_DECLARE_METATYPE(PaneDownload)

// The files the user downloads in the browser panes (the site's "Download CSV" on its sales page):
// each is saved in the download folder under the plain name the page suggests, never over a file that
// is there ("report (2).csv"), and its end is told with finished(). Only a download from the shop's site
// (setSiteRoot()) that follows the user's click or key press in a pane is taken. It is written to a
// hidden partial file beside its name and gets the name only once complete, by a move that never
// replaces a file that appeared meanwhile; a partial file of a download that did not end well goes. A
// profile that is not watched downloads nothing, and a pane that refuses() downloads nothing while it
// does. What a file is for (a sales report to import) is for whoever hears finished() to say.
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

    // The shop's site root: only its pages' downloads of its own files are taken. None, nothing is.
    void setSiteRoot(const QString &siteRoot) { m_siteRoot = siteRoot; }
    QString siteRoot() const { return m_siteRoot; }

    // How long after the user's click or key press in a pane a download it starts is still taken.
    static constexpr std::chrono::milliseconds kClickWindow {10000};

    // How many downloads are being written now.
    qsizetype running() const { return m_running.size(); }

signals:
    // Taken, and being written; `path` is the name it is to get (another, when that one is taken by
    // the end).
    void started(const QString &path);
    // Once for every download asked for: saved, failed, cancelled or refused.
    void finished(const PaneDownload &download);

private:
    // A download being written: what the engine no longer says once its request is gone.
    struct Running
    {
        QString path; // the name it is to get
        QString address;
        QString suggestedName;
    };

    void handleRequest(QWebEngineDownloadRequest *request);
    void handleChange(QWebEngineDownloadRequest *request, const QString &partial);
    // Tells the end of the download written at `partial`, once: `ok` moves it to its name; otherwise
    // the partial file goes and `errorString` says why.
    void end(const QString &partial, bool ok, const QString &errorString);

    QString m_folder;
    QString m_siteRoot;
    Refusal m_refuses;
    QHash<QString, Running> m_running; // by the partial file each is written to
    QList<QPointer<QWebEngineProfile>> m_profiles;
};

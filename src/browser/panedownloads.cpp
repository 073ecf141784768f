// SPDX-License-Identifier: MIT
#include "panedownloads.h"

#include "browser/downloadname.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;

QString PaneDownload::message() const
{
    const QFileInfo info(path);
    if (ok)
        return u"Saved %1 in %2."_s.arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
    const QString what = info.fileName().isEmpty() ? address : info.fileName();
    return u"The download of %1 was not saved: %2."_s.arg(what, errorString);
}

PaneDownloads::PaneDownloads(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<PaneDownload>();
}

QString PaneDownloads::folder() const
{
    if (!m_folder.isEmpty())
        return m_folder;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return downloads.isEmpty() ? QDir::homePath() : downloads;
}

void PaneDownloads::watch(QWebEngineProfile *profile)
{
    if (!profile || m_profiles.contains(profile))
        return;
    m_profiles.append(profile);
    connect(profile, &QWebEngineProfile::downloadRequested, this, &PaneDownloads::handleRequest);
}

void PaneDownloads::handleRequest(QWebEngineDownloadRequest *request)
{
    PaneDownload d;
    d.address = request->url().toString();
    d.suggestedName = request->suggestedFileName();
    const QString name = downloadname::plainName(d.suggestedName);
    const QString dir = folder();
    d.path = QDir(dir).filePath(name);
    // Not accepted here, the engine drops the request as soon as this returns.
    const QWebEnginePage *page = request->page();
    const QObject *pane = page ? page->parent() : nullptr;
    if (refuses(pane)) {
        d.errorString = u"the pane was reading pages for the tool; download it again when the tool has "
                        "finished"_s;
        emit finished(d);
        return;
    }
    if (!QDir().mkpath(dir)) {
        d.errorString = u"the download folder %1 cannot be made; make it, or free the name"_s.arg(
            QDir::toNativeSeparators(dir));
        emit finished(d);
        return;
    }
    // Never over a file that is there, nor over one that another download is writing.
    d.path = downloadname::freePath(dir, name, m_running);
    request->setDownloadDirectory(dir);
    request->setDownloadFileName(QFileInfo(d.path).fileName());
    m_running.insert(d.path);
    const QString path = d.path;
    connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, request, path] {
        if (request->isFinished())
            handleFinished(request, path);
    });
    request->accept();
    emit started(path);
}

void PaneDownloads::handleFinished(QWebEngineDownloadRequest *request, const QString &path)
{
    if (!m_running.remove(path))
        return; // told already
    PaneDownload d;
    d.address = request->url().toString();
    d.suggestedName = request->suggestedFileName();
    d.path = QDir(request->downloadDirectory()).filePath(request->downloadFileName());
    switch (request->state()) {
    case QWebEngineDownloadRequest::DownloadCompleted:
        d.ok = true;
        break;
    case QWebEngineDownloadRequest::DownloadCancelled:
        d.errorString = u"it was cancelled"_s;
        break;
    default:
        d.errorString = request->interruptReasonString().isEmpty()
            ? u"the download was broken off"_s
            : request->interruptReasonString() + u"; try again, or download it in your own browser"_s;
        break;
    }
    emit finished(d);
}

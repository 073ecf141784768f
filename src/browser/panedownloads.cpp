// SPDX-License-Identifier: MIT
#include "panedownloads.h"

#include "browser/downloadname.h"
#include "browser/downloadorigin.h"
#include "browser/webenginebrowser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;

QString PaneDownload::message() const
{
    const QFileInfo info(path);
    if (ok)
        return u"Saved %1 in %2."_s.arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
    if (refused)
        return u"The download of %1 was refused: %2."_s.arg(address, errorString);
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
    // A second connection to the same profile would run handleRequest() twice for one download.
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
    QObject *pane = page ? page->parent() : nullptr;
    if (refuses(pane)) {
        d.errorString = u"the pane was reading pages for the tool; download it again when the tool has "
                        "finished"_s;
        emit finished(d);
        return;
    }
    // A page (or a frame in it) starts downloads by itself, and from anywhere: only the shop's own file,
    // asked for by the user in the pane, is taken.
    auto *browser = qobject_cast<WebEngineBrowser *>(pane);
    const bool clicked = browser && browser->takeUserInput(kClickWindow);
    d.errorString
        = downloadorigin::refusal(m_siteRoot, page ? page->url().toString() : QString(), d.address, clicked);
    if (!d.errorString.isEmpty()) {
        d.refused = true;
        emit finished(d);
        return;
    }
    d.fromShop = true;
    if (!QDir().mkpath(dir)) {
        d.errorString = u"the download folder %1 cannot be made; make it, or free the name"_s.arg(
            QDir::toNativeSeparators(dir));
        emit finished(d);
        return;
    }
    // Written under a hidden name of its own; the name it is to get is given at the end, so a file
    // that appears under it meanwhile (another window's download of the same report) is kept.
    const QString reserved = downloadname::reservePartial(dir, name, &d.errorString);
    if (reserved.isEmpty()) {
        emit finished(d);
        return;
    }
    d.path = downloadname::freePath(dir, name);
    request->setDownloadDirectory(dir);
    request->setDownloadFileName(QFileInfo(reserved).fileName());
    const QString partial = QDir(request->downloadDirectory()).filePath(request->downloadFileName());
    if (partial != reserved)
        QFile::remove(reserved);
    m_running.insert(partial, Running {d.path, d.address, d.suggestedName});
    connect(request, &QWebEngineDownloadRequest::stateChanged, this,
        [this, request, partial] { handleChange(request, partial); });
    connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this,
        [this, request, partial] { handleChange(request, partial); });
    // The engine may let a download go without a word of its end: it is told all the same.
    connect(request, &QObject::destroyed, this, [this, partial] {
        end(partial, false,
            u"the browser engine gave it up; try again, or download it in your own browser"_s);
    });
    request->accept();
    emit started(d.path);
}

void PaneDownloads::handleChange(QWebEngineDownloadRequest *request, const QString &partial)
{
    if (!m_running.contains(partial))
        return; // told already
    switch (request->state()) {
    case QWebEngineDownloadRequest::DownloadCompleted:
        // Complete once the engine has put the file in place under the partial name.
        if (request->isFinished())
            end(partial, true, {});
        return;
    case QWebEngineDownloadRequest::DownloadCancelled:
        end(partial, false, u"it was cancelled"_s);
        return;
    case QWebEngineDownloadRequest::DownloadInterrupted: {
        // An interrupted download may wait to be resumed, unfinished, for ever: it is given up now,
        // whatever the reason, and the engine lets go of what it wrote.
        const QString reason = request->interruptReasonString();
        end(partial, false,
            reason.isEmpty() ? u"the download was broken off"_s
                             : reason + u"; try again, or download it in your own browser"_s);
        QTimer::singleShot(0, request, &QWebEngineDownloadRequest::cancel);
        return;
    }
    default:
        if (request->isFinished())
            end(partial, false, u"the download was broken off"_s);
        return;
    }
}

void PaneDownloads::end(const QString &partial, bool ok, const QString &errorString)
{
    const auto it = m_running.constFind(partial);
    if (it == m_running.cend())
        return; // told already
    PaneDownload d;
    d.path = it->path;
    d.address = it->address;
    d.suggestedName = it->suggestedName;
    d.fromShop = true;
    d.errorString = errorString;
    m_running.erase(it);
    if (ok) {
        const downloadname::Moved moved = downloadname::moveToFreeName(partial, d.path);
        d.ok = moved.ok();
        d.path = moved.ok() ? moved.path : d.path;
        d.errorString = moved.errorString;
    }
    if (!d.ok) {
        // Nothing half-written stays: neither the partial file nor what the engine writes beside it.
        QFile::remove(partial);
        QFile::remove(partial + u".crdownload"_s);
        QFile::remove(partial + u".download"_s);
    }
    emit finished(d);
}

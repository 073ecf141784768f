// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class Browser;
class DownloadList;
struct LoadResult;

// How a download run ended.
struct DownloadOutcome
{
    enum Kind {
        Done, // went through the whole list
        EmptyItem, // met a ticked item without an address
        Stopped, // the user stopped it
    };
    Kind kind = Done;
    qsizetype taken = 0; // ticked items the run came to
    qsizetype saved = 0; // of those, the works whose file was written
    QString firstErrorString; // why the first work that was not saved was not
    QString folder; // where the files went

    qsizetype notSaved() const { return taken - saved; }
    // The message for the person at the window: what happened and what to do.
    QString message() const;
    // One line for the status bar: how many files were written, and where.
    QString summary() const;
};
Q_DECLARE_METATYPE(DownloadOutcome)

// Saves the text of every ticked work of the download list, one after the other, in list order:
// loads the work's edit page into the pane, and when that load is complete writes the work text file
// and unticks the item. Event-driven: each step goes on when the pane reports its load; nothing waits.
// A tick is read only when the run gets to its item, so ticks changed during a run count.
class DownloadRun : public QObject
{
    Q_OBJECT
public:
    DownloadRun(Browser *WebBrowser2, DownloadList *list, QObject *parent = nullptr);

    void setSiteRoot(const QString &siteRoot) { m_siteRoot = siteRoot; }
    // Its list of which work owns which file is kept: no output may replace it.
    void setDownloadsFolder(const QString &folder);
    QString downloadsFolder() const { return m_folder; }
    // Unattended runs have nobody to answer a message: an item without an address is counted as not
    // saved and the run goes on.
    void setEmptyItemEndsRun(bool ends) { m_emptyItemEndsRun = ends; }

    bool isRunning() const { return m_state != State::Idle; }

public slots:
    // DOWNLOAD: a run over the list as it stands; ignored while one is under way.
    void start();
    // STOP: the run ends after the item under way; the items not reached keep their ticks.
    void stop();

signals:
    void runningChanged(bool running);
    // A work's edit page is being loaded: the `number`-th ticked item of (so far) `of`.
    void saving(qsizetype number, qsizetype of, const QString &address);
    // What became of that work: the file written, or why none was.
    void itemDone(qsizetype number, qsizetype of, bool saved, const QString &fileOrError);
    void finished(const DownloadOutcome &outcome);

private:
    enum class State {
        Idle,
        Between, // on the way to the next ticked item
        Loading, // waiting for an item's edit page
    };

    void goOn();
    void next();
    void handleDocumentComplete(const LoadResult &result);
    void itemFailed(const QString &error);
    void finish(DownloadOutcome::Kind kind);
    qsizetype tickedFrom(qsizetype item) const;

    QPointer<Browser> m_browser;
    QPointer<DownloadList> m_list;
    QString m_siteRoot;
    QString m_folder;
    bool m_emptyItemEndsRun = true;

    State m_state = State::Idle;
    bool m_stopRequested = false;
    qsizetype m_count = 0; // the list's length, taken once at the start
    qsizetype m_item = 0; // the item under way, or the next to look at
    QString m_address; // the address loading
    quint64 m_step = 0; // makes a pending continuation stale
    DownloadOutcome m_outcome;
    QSet<QString> m_namesWritten;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "cli/commandline.h"
#include "session/dailyscan.h"
#include "session/scansession.h"
#include "shops/profilelock.h"
#include "shops/shoplist.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>

class BatchRun;
class QWebEngineProfile;
class WebEngineBrowser;
namespace session {
class Notifier;
}

// `--scheduled`, as the daily scan's timer starts it: every shop the settings name, every category, each
// scan saved to the shop's history, one line a scan on standard error (the journal keeps it). A shop
// whose profile the window has waits until the window lets go of it. At the end one word on the desktop
// when something sold, or when a shop stopped (then with "Open"). Ends with exitRequested(code): 0 every
// scan saved, 1 something stopped.
class ScheduledRun : public QObject
{
    Q_OBJECT
public:
    ScheduledRun(const CommandLine &commandLine, const shops::ShopList &list, QObject *parent = nullptr);
    ~ScheduledRun() override;

    void start();

signals:
    void exitRequested(int code);

private:
    void nextShop();
    void tryShop();
    void scanShop();
    void handleScanDone(Category category, const ScanSaved &saved, qsizetype works);
    void handleShopDone(int code);
    void letGoOfShop();
    void finish();
    void openWindow(const QString &shopName);

    CommandLine m_commandLine;
    session::DailyScanSettings m_daily;
    QList<shops::Shop> m_shops;
    qsizetype m_index = -1;
    bool m_failed = false;
    bool m_saidWaiting = false;
    QTimer m_retry;
    std::unique_ptr<shops::ProfileLock> m_lock;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<history::HistoryStore> m_store;
    std::unique_ptr<WebEngineBrowser> m_browser;
    std::unique_ptr<BatchRun> m_run;
    QStringList m_soldLines; // what sold, a line a category
    qint64 m_sold = 0;
    QString m_stopLine; // the first shop that stopped: why
    QString m_stoppedShop;
    session::Notifier *m_notifier = nullptr;
};

// Runs it until it ends. Returns the exit status.
int runScheduled(const CommandLine &commandLine, const shops::ShopList &list);

// SPDX-License-Identifier: MIT
#pragma once

#include "shops/profilelock.h"
#include "shops/shoplist.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QWebEngineProfile;
class WebEngineBrowser;
namespace history {
class HistoryStore;
}

// Where a shop's files are for this run: its history (empty: this run keeps none) and its browser
// profile's name, storage and cache.
struct ShopFiles
{
    QString history;
    QString profileName;
    QString profileStorage;
    QString profileCache;

    // The shop's own folders.
    static ShopFiles of(const shops::Shop &shop);
};

// The shop the panes show now: its profile behind every pane, its history open. Opening another shop
// puts both panes on that shop's profile (made the first time) and opens its history; the old history
// goes once the window has taken the new one. Every profile made lives until the session goes, after
// the panes.
class ShopSession : public QObject
{
    Q_OBJECT
public:
    using Files = std::function<ShopFiles(const shops::Shop &shop)>;

    explicit ShopSession(Files files = &ShopFiles::of, QObject *parent = nullptr);
    ~ShopSession() override;

    // Opens `shop`: the first time, before the panes are made on profile(); later, for the panes added.
    // Returns the shop's history, null when this run keeps none; it lives until the next open().
    history::HistoryStore *open(const shops::Shop &shop);
    // The first half of open(): the shop's profile, made the first time, becomes profile(), with the
    // panes on it. The window's start takes it alone, so its first page is asked for before the history
    // is opened.
    QWebEngineProfile *useProfileOf(const shops::Shop &shop);
    // A pane that follows the shop; it must go before this session.
    void addPane(WebEngineBrowser *pane);
    // Histories that could not be moved to the current layout before the window opened, with the
    // reason, by file: they stay off for this run. A history that still needs moving is never opened
    // here either: moving it would hold the window for minutes.
    void setHeldBack(const QHash<QString, QString> &whyByPath) { m_heldBack = whyByPath; }
    // Why the shop opened last has its history off for this run; empty when it is open, or when the
    // run keeps no history at all.
    QString historyOff() const { return m_historyOff; }
    // The history file of the shop opened last for this run; empty when the run keeps none.
    QString historyPath() const { return m_historyPath; }

    // Takes the lock of the shop's profile for the rest of the session, if it is free. Empty when the
    // session holds it; otherwise what holds it, in words for the person.
    QString profileBusy(const shops::Shop &shop);
    // Waits until the shop's profile is free and takes it (before the window shows; a daily scan ends
    // within minutes). False when it is still held after `msecs`.
    bool waitForProfile(const shops::Shop &shop, int msecs);

    QWebEngineProfile *profile() const { return m_profile; }
    history::HistoryStore *history() const { return m_history.get(); }
    const shops::Shop &shop() const { return m_shop; }

private:
    Files m_files;
    shops::Shop m_shop;
    QWebEngineProfile *m_profile = nullptr;
    QHash<QString, QWebEngineProfile *> m_profiles; // by the shop's folder
    // The locks of the profiles the session reads through, by the shop's folder: held until it goes.
    std::map<QString, std::unique_ptr<shops::ProfileLock>> m_locks;
    std::unique_ptr<history::HistoryStore> m_history;
    std::vector<std::unique_ptr<history::HistoryStore>> m_retired; // until the window has let them go
    QList<QPointer<WebEngineBrowser>> m_panes;
    QHash<QString, QString> m_heldBack;
    QString m_historyOff;
    QString m_historyPath;
};

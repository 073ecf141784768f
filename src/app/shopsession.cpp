// SPDX-License-Identifier: MIT
#include "shopsession.h"

#include "browser/browserprofile.h"
#include "browser/webenginebrowser.h"
#include "history/historystore.h"
#include "history/historyversion.h"

#include <QTimer>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;

ShopFiles ShopFiles::of(const shops::Shop &shop)
{
    return {shop.historyPath(), shop.profileName(), shop.profileStoragePath(), shop.cachePath()};
}

ShopSession::ShopSession(Files files, QObject *parent)
    : QObject(parent)
    , m_files(std::move(files))
{
}

ShopSession::~ShopSession()
{
    // Only a clean deletion of a profile writes its last cookies; then another program may have it.
    qDeleteAll(m_profiles);
    m_locks.clear();
}

QString ShopSession::profileBusy(const shops::Shop &shop)
{
    std::unique_ptr<shops::ProfileLock> &lock = m_locks[shop.folder];
    if (!lock)
        lock = std::make_unique<shops::ProfileLock>(m_files(shop).profileStorage);
    if (lock->tryLock())
        return {};
    return u"the daily scan is reading through the shop \"%1\" now (process %2)"_s.arg(shop.name).arg(
        lock->holder());
}

bool ShopSession::waitForProfile(const shops::Shop &shop, int msecs)
{
    if (profileBusy(shop).isEmpty())
        return true;
    return m_locks[shop.folder]->waitFor(msecs);
}

QWebEngineProfile *ShopSession::useProfileOf(const shops::Shop &shop)
{
    profileBusy(shop);
    // A shop's profile stays for the rest of the run once made: a sign-in without "Remember me" holds
    // until the tool is closed, as in any browser, however often the shops are switched.
    QWebEngineProfile *&profile = m_profiles[shop.folder];
    if (!profile) {
        const ShopFiles files = m_files(shop);
        profile = createBrowserProfile({files.profileName, files.profileStorage, files.profileCache});
    }
    m_profile = profile;
    for (const QPointer<WebEngineBrowser> &pane : std::as_const(m_panes)) {
        if (pane)
            pane->setProfile(m_profile);
    }
    return m_profile;
}

history::HistoryStore *ShopSession::open(const shops::Shop &shop)
{
    const ShopFiles files = m_files(shop);
    useProfileOf(shop);
    // The window still reads the old history until it has taken the new one: it goes once back in the
    // event loop.
    if (m_history) {
        m_retired.push_back(std::move(m_history));
        QTimer::singleShot(0, this, [this] { m_retired.clear(); });
    }
    m_historyOff.clear();
    m_historyPath = files.history;
    if (m_heldBack.contains(files.history)) {
        m_historyOff = m_heldBack.value(files.history);
    } else if (history::needsMigration(files.history)) {
        // Moved to the current layout only before the window opens, never under it.
        m_historyOff = u"The history file %1 has not been moved to the new layout of this version yet, "
                       "which happens before the window opens. Start Tallywick Stats again to move it; "
                       "until then scans are not saved to it, and it is left as it is."_s.arg(files.history);
    } else if (!files.history.isEmpty()) {
        m_history = std::make_unique<history::HistoryStore>(files.history);
    }
    m_shop = shop;
    return m_history.get();
}

void ShopSession::addPane(WebEngineBrowser *pane)
{
    m_panes << pane;
}

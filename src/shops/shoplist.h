// SPDX-License-Identifier: MIT
#pragma once

#include "shopindex.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace shops {

// One shop: one browser profile (sign-in, cookies, cache, local storage) and one history, on one site.
// Everything the tool stores for the shop goes into its folders.
struct Shop
{
    QString name; // its label, which the person may change
    QString folder; // its identity: the folder's name under "shops"; empty for the first shop
    QString siteRoot; // the site it is on: a shop on one site never sees another site's records
    QString dataFolder; // the folder that holds its history and its profile
    QString cacheFolder; // the folder that holds its profile's cache

    bool isFirst() const { return folder.isEmpty(); }
    QString historyPath() const; // <data folder>/history.sqlite
    QString profileStoragePath() const; // <data folder>/QtWebEngine/tallywick
    QString cachePath() const; // <cache folder>/QtWebEngine/tallywick
    // A profile name of its own, for a process that holds the profiles of two shops at once.
    QString profileName() const;
};

// What a change to the list of shops came to.
struct ShopChange
{
    bool ok = false;
    Shop shop; // the shop added, renamed or now the last used
    QString errorString; // why nothing changed, and what to do
};

// The shops of one user. The first shop is what the tool kept before it knew of shops, referred to
// where it lies (the tool's data folder, with history.sqlite and the profile's QtWebEngine/tallywick,
// and the cache folder): nothing of it is moved or copied. Every other shop has a folder of its own
// under "shops" in both, laid out the same way. The list of names, the site roots and the last shop used
// are kept in "shops.json" in the data folder, written atomically under a lock file and read again
// before every change, so two programs changing the list at once both keep their changes.
//
// A missing or unreadable index never loses a shop: the folders on disk are the shops. A file that is
// no index is left as it is until the list changes; then it is put aside beside it, not overwritten.
// A list is used on the thread that made it.
class ShopList
{
public:
    // <generic data location>/tallywick and <generic cache location>/tallywick: where the tool has
    // always kept its history, its profile and its cache.
    static QString defaultDataFolder();
    static QString defaultCacheFolder();

    explicit ShopList(
        const QString &dataFolder = defaultDataFolder(), const QString &cacheFolder = defaultCacheFolder());

    QString dataFolder() const { return m_dataFolder; }
    QString indexPath() const;

    // Reads the index and the folders again (another program may have changed them).
    void reload();
    // Why the index could not be read, and what became of it; empty when it was read or is not there.
    QString indexProblem() const { return m_indexProblem; }
    // Everything that was not as it should be when the list was read, each in words that say what to
    // do: the index's problem, then every site root the index names that is no http(s) address, and
    // every shop left out (one on such a site root, one whose folder is a symbolic link, which is never
    // followed). Empty when all is well. What is left out stays in the index until it is put right.
    QStringList problems() const;

    // The first shop first, then in the order they were added; no shop that is left out.
    QList<Shop> shops() const;
    // The shop of that name, in any case; none when there is no such shop, or it is left out.
    std::optional<Shop> find(QStringView name) const;
    Shop firstShop() const;
    // The shop used last; the first shop when none was set or it is gone.
    Shop lastUsed() const;

    // A new shop on `siteRoot` (empty: the default site), with its data folder made (the engine makes the
    // cache folder when it needs it). Refuses an invalid name, a name whose letters mix scripts, an
    // invalid site root, or a name a shop has already.
    ShopChange add(const QString &name, const QString &siteRoot = {});
    // The shop in `folder` gets another name; its folders and records stay. A shop left out is refused.
    ShopChange rename(const QString &folder, const QString &newName);
    ShopChange setLastUsed(const QString &folder);

private:
    Shop shopOf(const ShopEntry &entry) const;
    QStringList foldersOnDisk() const;
    // Which shops are left out, and why; every site root that cannot be read.
    void checkShops();
    // Why the shop in `folder` is left out; empty when it is not.
    QString leftOut(const QString &folder) const { return m_leftOut.value(folder); }
    // Reads the index again under the lock, changes it with `edit` and writes it.
    ShopChange change(const std::function<ShopChange(ShopIndex &index)> &edit);
    bool write(const ShopIndex &index, QString &errorString);

    QString m_dataFolder, m_cacheFolder;
    ShopIndex m_index;
    QString m_indexProblem;
    QStringList m_shopProblems;
    QHash<QString, QString> m_leftOut; // folder -> why
    bool m_damaged = false;
};

} // namespace shops

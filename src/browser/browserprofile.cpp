// SPDX-License-Identifier: MIT
#include "browserprofile.h"

#include <QDir>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;

// Turns a name and two folders into a disk-backed profile that keeps cookies between runs; without
// a parent, the caller must delete it.
ProfilePlace ProfilePlace::in(const QString &folder)
{
    return {u"tallywick"_s, folder, QDir(folder).filePath(u"cache"_s)};
}

QWebEngineProfile *createBrowserProfile(const ProfilePlace &place, QObject *parent)
{
    auto *profile = new QWebEngineProfile(place.name, parent);
    if (!place.storage.isEmpty())
        profile->setPersistentStoragePath(place.storage);
    if (!place.cache.isEmpty())
        profile->setCachePath(place.cache);
    // Only the starting choice: runBatchScan() switches its profile to a memory cache afterwards.
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    return profile;
}

// SPDX-License-Identifier: MIT
#include "shopindex.h"

#include "shopname.h"
#include "site/siteroot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace Qt::StringLiterals;

namespace shops {

namespace {

// Turns the JSON list of shops into a ShopIndex and back, settling each conflict between the file
// and the folders on disk. Both fromBytes() and fromFolders() feed a Builder in order of
// precedence: the first shop, then the file's entries, then the folders nobody named. Whoever
// comes first keeps a folder or a name, so that order decides the outcome. Bytes that are no index
// lead to the same result as having no file, with the reason handed back.
const QString kFormatKey = u"format"_s;
const QString kShopsKey = u"shops"_s;
const QString kLastUsedKey = u"lastUsed"_s;
const QString kFolderKey = u"folder"_s;
const QString kNameKey = u"name"_s;
const QString kSiteRootKey = u"siteRoot"_s;
constexpr int kFormat = 1;

// Builds the list one shop at a time, so that no two have one folder or one name.
class Builder
{
public:
    explicit Builder(const QStringList &foldersOnDisk)
    {
        // Other folders are dropped here, so add() and addTheRest() can rely on m_onDisk holding
        // valid shop folder names.
        for (const QString &f : foldersOnDisk) {
            if (isFolderName(f))
                m_onDisk.insert(f);
        }
    }

    // False when the shop is not taken: its folder is not on disk, or is taken already. `siteRoot` as
    // the file has it; undefined for none.
    bool add(const QString &folder, const QString &name, const QJsonValue &siteRoot)
    {
        // The empty folder is the first shop's and needs no place on disk. Since a taken folder is
        // refused, addTheRest() can offer every folder again without making doubles.
        if (m_folders.contains(folder) || (!folder.isEmpty() && !m_onDisk.contains(folder)))
            return false;
        ShopEntry entry {folder, cleanName(name), defaultSiteRoot()};
        if (!siteRoot.isUndefined()) {
            // A value that is not a string, or one that cannot be normalized, leaves the default
            // root in place and is kept as it was for toBytes() to write back.
            const std::optional<QString> root
                = siteRoot.isString() ? normalizedSiteRoot(siteRoot.toString()) : std::nullopt;
            if (root)
                entry.siteRoot = *root;
            else
                entry.unreadSiteRoot = siteRoot;
        }
        // Names are compared by nameKey(), not by their spelling. If the folders "prints" and
        // "cards" are both named "Prints" in the file, the first keeps the name and the second
        // becomes "cards".
        if (!nameProblem(entry.name).isEmpty() || m_names.contains(nameKey(entry.name)))
            entry.name = freeName(folder.isEmpty() ? firstShopName() : folder);
        m_folders.insert(folder);
        m_names.insert(nameKey(entry.name));
        m_index.shops << entry;
        return true;
    }

    // The folders on disk that no entry named, in the order of their names.
    void addTheRest()
    {
        // A QSet has no fixed order; sorting makes clashing names resolve the same way at each
        // read.
        QStringList rest(m_onDisk.begin(), m_onDisk.end());
        rest.sort();
        for (const QString &folder : rest)
            add(folder, folder, QJsonValue(QJsonValue::Undefined));
    }

    ShopIndex &index() { return m_index; }

private:
    // `base`, or `base` with a number, that no shop has yet: folder names are valid shop names.
    QString freeName(const QString &base)
    {
        QString name = base.left(kMaxNameLength);
        // Counts from 2: with "cards" taken it tries "cards 2", then "cards 3". The base is cut by
        // the suffix's length (2 characters for " 2", 3 for " 10"), so the result stays within
        // kMaxNameLength.
        for (int n = 2; m_names.contains(nameKey(name)); ++n) {
            const QString suffix = u' ' + QString::number(n);
            name = base.left(kMaxNameLength - suffix.size()).trimmed() + suffix;
        }
        return name;
    }

    QSet<QString> m_onDisk, m_folders, m_names;
    ShopIndex m_index;
};

} // namespace

ShopIndex ShopIndex::fromFolders(const QStringList &foldersOnDisk)
{
    Builder builder(foldersOnDisk);
    builder.add({}, firstShopName(), QJsonValue(QJsonValue::Undefined));
    builder.addTheRest();
    return builder.index();
}

ShopIndex ShopIndex::fromBytes(QByteArrayView bytes, const QStringList &foldersOnDisk, QString *damaged)
{
    const auto refuse = [&](const QString &why) {
        if (damaged)
            *damaged = why;
        return fromFolders(foldersOnDisk);
    };
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return refuse(u"it is not JSON (%1 at byte %2)"_s.arg(error.errorString()).arg(error.offset));
    const QJsonObject top = doc.object();
    // A missing format reads as 0 and is refused like a wrong one.
    if (!doc.isObject() || top.value(kFormatKey).toInt() != kFormat || !top.value(kShopsKey).isArray())
        return refuse(u"it is no list of shops of format %1"_s.arg(kFormat));
    if (damaged)
        damaged->clear();

    Builder builder(foldersOnDisk);
    // The first shop always comes first, under the name the file gives it if any.
    const QJsonArray entries = top.value(kShopsKey).toArray();
    QString firstName = firstShopName();
    QJsonValue firstRoot(QJsonValue::Undefined);
    for (const auto &v : entries) {
        const QJsonObject o = v.toObject();
        // isString() matters: a missing folder would also read as an empty text, and an entry
        // without one would pass for the first shop. Of several such entries the first one counts.
        if (o.value(kFolderKey).isString() && o.value(kFolderKey).toString().isEmpty()) {
            firstName = o.value(kNameKey).toString();
            firstRoot = o.value(kSiteRootKey);
            break;
        }
    }
    builder.add({}, firstName, firstRoot);
    for (const auto &v : entries) {
        const QJsonObject o = v.toObject();
        const QString folder = o.value(kFolderKey).toString();
        if (isFolderName(folder))
            builder.add(folder, o.value(kNameKey).toString(), o.value(kSiteRootKey));
    }
    builder.addTheRest();
    ShopIndex index = builder.index();
    const QString last = top.value(kLastUsedKey).toString();
    // Position 0 is the first shop, which an empty lastUsed already means, and -1 is a shop that
    // is gone; both leave it empty.
    if (index.indexOfFolder(last) > 0)
        index.lastUsed = last;
    return index;
}

QByteArray ShopIndex::toBytes() const
{
    QJsonArray entries;
    for (const ShopEntry &s : shops) {
        entries.append(QJsonObject {{kFolderKey, s.folder}, {kNameKey, s.name},
            {kSiteRootKey, s.hasUnreadSiteRoot() ? s.unreadSiteRoot : QJsonValue(s.siteRoot)}});
    }
    return QJsonDocument(QJsonObject {{kFormatKey, kFormat}, {kShopsKey, entries}, {kLastUsedKey, lastUsed}})
        .toJson(QJsonDocument::Indented);
}

qsizetype ShopIndex::indexOfFolder(const QString &folder) const
{
    for (qsizetype i = 0; i < shops.size(); ++i) {
        if (shops[i].folder == folder)
            return i;
    }
    return -1;
}

qsizetype ShopIndex::indexOfName(QStringView name) const
{
    // The key of the wanted name is made once and compared with each shop's key, so spellings that
    // share a key find the same shop.
    const QString key = nameKey(name);
    for (qsizetype i = 0; i < shops.size(); ++i) {
        if (nameKey(shops[i].name) == key)
            return i;
    }
    return -1;
}

} // namespace shops

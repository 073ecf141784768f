// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace shops {

// One shop as the index keeps it. The first shop has no folder of its own: its files are where the
// tool kept them before it knew of shops.
struct ShopEntry
{
    QString folder; // empty for the first shop
    QString name;
    QString siteRoot;
    // The site root as the file has it when it is no http(s) address the tool can visit (then siteRoot
    // is the default one, and the shop is not to be opened); undefined when it is one, or the file
    // names none. Written back as it was: what the person wrote is theirs to correct.
    QJsonValue unreadSiteRoot = QJsonValue(QJsonValue::Undefined);

    bool hasUnreadSiteRoot() const { return !unreadSiteRoot.isUndefined(); }

    bool operator==(const ShopEntry &other) const
    {
        return folder == other.folder && name == other.name && siteRoot == other.siteRoot
            && unreadSiteRoot == other.unreadSiteRoot;
    }
};

// The list of shops and the last one used, in one small JSON file that anyone can edit. The folders on
// disk are the truth: an entry whose folder is gone is left out, and a folder the index does not name
// is a shop too.
struct ShopIndex
{
    QList<ShopEntry> shops; // the first shop first, then in the order they were added
    QString lastUsed; // the folder of the shop used last; empty for the first shop

    // Reads an index file's bytes against the shops' folders found on disk. Total: whatever the bytes
    // hold, the result has the first shop first, every folder of `foldersOnDisk` that is a shop's
    // folder name once, no other, valid names that are all different, valid site roots (the default
    // one where none is given; where one cannot be read, the default one too, with what the file says
    // kept in unreadSiteRoot) and a last shop used that is one of them. `damaged` (may be null) is
    // set to why the bytes are no index at all (then nothing of them is used), or cleared.
    static ShopIndex fromBytes(
        QByteArrayView bytes, const QStringList &foldersOnDisk, QString *damaged = nullptr);
    // The index when there is no file yet: the first shop and the folders found.
    static ShopIndex fromFolders(const QStringList &foldersOnDisk);
    QByteArray toBytes() const;

    // The position of the shop in `shops`, by its folder or its name (in any case); -1 when none.
    qsizetype indexOfFolder(const QString &folder) const;
    qsizetype indexOfName(QStringView name) const;
};

} // namespace shops

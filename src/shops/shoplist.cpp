// SPDX-License-Identifier: MIT
#include "shoplist.h"

#include "shopname.h"
#include "site/siteroot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace shops {

namespace {

// Far more than the list of any user's shops: a bigger file is not ours, and is not read into memory.
constexpr qint64 kMaxIndexBytes = qint64(1024) * 1024;
// A change holds the lock for a moment; one that is held this long belongs to a program that hangs.
constexpr int kLockWaitMs = 10000;

const QString kShopsFolder = u"shops"_s;
const QString kProfileFolder = u"QtWebEngine/tallywick"_s;

// lstat() looks at the entry itself, so a link that points to nothing still counts as there. A
// plain existence test follows links and would call that name free.
bool lexists(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isSymLink(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isFolderOrLink(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0
        && (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode));
}

// A site root as the list of shops writes it, for a message.
QString shownValue(const QJsonValue &value)
{
    if (value.isString())
        return u'"' + value.toString() + u'"';
    // [value] written compactly, without its brackets.
    return QString::fromUtf8(QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// Why `value` is no site root, without the command line's option in front.
QString siteRootFault(const QJsonValue &value)
{
    if (!value.isString())
        return u"it is not a text"_s;
    QString why;
    // Only the message is wanted here. It may start with the command line's option, which means
    // nothing to someone editing the list, so that part is cut off when it is there.
    normalizedSiteRoot(value.toString(), &why);
    const QString option = u"--site-root \"%1\": "_s.arg(value.toString());
    return why.startsWith(option) ? why.mid(option.size()) : why;
}

} // namespace

QString Shop::historyPath() const
{
    return dataFolder + u"/history.sqlite"_s;
}

QString Shop::profileStoragePath() const
{
    return dataFolder + u'/' + kProfileFolder;
}

QString Shop::cachePath() const
{
    return cacheFolder + u'/' + kProfileFolder;
}

QString Shop::profileName() const
{
    // The folder tells the shops apart, not the name, so renaming a shop leaves its profile name
    // as it was.
    return isFirst() ? u"tallywick"_s : u"tallywick-"_s + folder;
}

QString ShopList::defaultDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/tallywick"_s;
}

QString ShopList::defaultCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/tallywick"_s;
}

// Both folders are made absolute at once, so a later change of the working directory does not move
// them. The reload() fills m_index before anyone can ask for a shop; firstShop() and lastUsed()
// need at least one entry there.
ShopList::ShopList(const QString &dataFolder, const QString &cacheFolder)
    : m_dataFolder(QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath()))
    , m_cacheFolder(QDir::cleanPath(QFileInfo(cacheFolder).absoluteFilePath()))
{
    reload();
}

QString ShopList::indexPath() const
{
    return m_dataFolder + u"/shops.json"_s;
}

QStringList ShopList::foldersOnDisk() const
{
    // A folder replaced by a link, even one to nothing, is still a shop's place: the shop is left out
    // (checkShops()), not forgotten.
    const QDir shops(m_dataFolder + u'/' + kShopsFolder);
    QStringList folders;
    // QDir::System brings in links to nothing, but also other special files, which
    // isFolderOrLink() then sorts out.
    for (const QString &name :
        shops.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (isFolderOrLink(shops.filePath(name)))
            folders << name;
    }
    return folders;
}

// Works out again, from m_index and the links on disk, which shops are left out and why. It has to
// follow each change of m_index, since shops(), find() and lastUsed() go by m_leftOut. The entries
// themselves stay in the index, so a left-out shop is still written back and still holds its name.
void ShopList::checkShops()
{
    m_shopProblems.clear();
    m_leftOut.clear();
    const QString index = QDir::toNativeSeparators(indexPath());
    for (const ShopEntry &e : std::as_const(m_index.shops)) {
        if (e.hasUnreadSiteRoot()) {
            const QString what
                = u"The list of shops %1 gives the shop \"%2\" the site root %3, which is not an "
                  "http(s) address the tool can visit (%4)."_s.arg(
                      index, e.name, shownValue(e.unreadSiteRoot), siteRootFault(e.unreadSiteRoot));
            if (e.folder.isEmpty()) {
                // The first shop is on the site the tool is started on; the file's text waits there.
                m_shopProblems << what
                        + u" Correct its \"siteRoot\" there, to an address such as %1."_s.arg(
                            defaultSiteRoot());
                // The first shop gets a problem but no place in m_leftOut, so firstShop() and the
                // fallback of lastUsed() agree with shops().
                continue;
            }
            const QString why = what
                + u" The shop is left out, its folder and records kept, until its \"siteRoot\" there is "
                  "an address such as %1."_s.arg(defaultSiteRoot());
            m_leftOut.insert(e.folder, why);
            m_shopProblems << why;
            continue;
        }
        if (e.folder.isEmpty())
            continue;
        // Its history and its sign-in live there: a link would put them wherever it points.
        for (const QString &root : {m_dataFolder, m_cacheFolder}) {
            const QString shopsFolder = root + u'/' + kShopsFolder;
            // The parent is looked at first: when the "shops" folder is itself a link, every shop
            // but the first is left out, and the message names that parent as the link to replace.
            const QString link = isSymLink(shopsFolder)    ? shopsFolder
                : isSymLink(shopsFolder + u'/' + e.folder) ? shopsFolder + u'/' + e.folder
                                                           : QString();
            if (link.isEmpty())
                continue;
            const QString why
                = u"The shop folder %1 of the shop \"%2\" is a symbolic link, and the tool does "
                  "not follow it: the shop is left out until the link is replaced by the folder "
                  "itself (move the folder it points to there)."_s.arg(
                      QDir::toNativeSeparators(link), e.name);
            m_leftOut.insert(e.folder, why);
            m_shopProblems << why;
            // One reason is enough to leave the shop out; a second link, under the cache folder,
            // is reported once the first is gone.
            break;
        }
    }
}

QStringList ShopList::problems() const
{
    QStringList all;
    if (!m_indexProblem.isEmpty())
        all << m_indexProblem;
    return all + m_shopProblems;
}

// Reads the list from disk into m_index, and ends with a usable index whatever is found. Both the
// failed and the missing read fall back to the folders on disk; only the failed one sets
// m_damaged, which makes write() put the old file aside.
void ShopList::reload()
{
    const QString path = indexPath();
    const QStringList folders = foldersOnDisk();
    m_damaged = false;
    m_indexProblem.clear();
    QString why;
    struct stat st
    {
    };
    // With no entry at that path there is nothing to report or to put aside.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        m_index = ShopIndex::fromFolders(folders);
        checkShops();
        return;
    }
    // As lstat() does not follow links, a link in place of the list is refused here too, as is a
    // folder or a pipe, before anything is opened.
    if (!S_ISREG(st.st_mode)) {
        why = u"it is not a regular file"_s;
    } else if (st.st_size > kMaxIndexBytes) {
        why = u"it is far larger than a list of shops"_s;
    } else {
        QFile file(path);
        // fromBytes() clears `why` when it could use the bytes, so an empty `why` below means
        // success. The read is capped as well, in case the file grew after its size was taken.
        if (file.open(QIODevice::ReadOnly))
            m_index = ShopIndex::fromBytes(file.read(kMaxIndexBytes), folders, &why);
        else
            why = file.errorString();
    }
    if (why.isEmpty()) {
        checkShops();
        return;
    }
    // Set again because a failed open leaves the m_index of an earlier read in place, and names
    // from it would contradict the message below.
    m_index = ShopIndex::fromFolders(folders);
    checkShops();
    m_damaged = true;
    m_indexProblem = u"The list of shops %1 could not be read (%2). Every shop's folder is kept: the shops "
                     "are named after their folders until one is renamed, and the file is put aside "
                     "beside it, not overwritten, when the list next changes."_s.arg(
                         QDir::toNativeSeparators(path), why);
}

Shop ShopList::shopOf(const ShopEntry &entry) const
{
    // The first shop uses the two base folders directly. A shop with the folder "prints" gets
    // "shops/prints" under each of them.
    Shop shop {entry.name, entry.folder, entry.siteRoot, m_dataFolder, m_cacheFolder};
    if (!entry.folder.isEmpty()) {
        shop.dataFolder += u'/' + kShopsFolder + u'/' + entry.folder;
        shop.cacheFolder += u'/' + kShopsFolder + u'/' + entry.folder;
    }
    return shop;
}

QList<Shop> ShopList::shops() const
{
    QList<Shop> all;
    for (const ShopEntry &e : m_index.shops) {
        if (!m_leftOut.contains(e.folder))
            all << shopOf(e);
    }
    return all;
}

std::optional<Shop> ShopList::find(QStringView name) const
{
    // The search covers left-out shops too, so the second test is needed to keep them from being
    // opened by name.
    const qsizetype i = m_index.indexOfName(name);
    if (i < 0 || m_leftOut.contains(m_index.shops.at(i).folder))
        return std::nullopt;
    return shopOf(m_index.shops.at(i));
}

Shop ShopList::firstShop() const
{
    return shopOf(m_index.shops.constFirst());
}

Shop ShopList::lastUsed() const
{
    const qsizetype i = m_index.indexOfFolder(m_index.lastUsed);
    // The first shop stands in when the last one is gone or left out. m_index.lastUsed is not
    // touched, so a left-out shop is the last used again once it is put right.
    return shopOf(m_index.shops.at(i < 0 || m_leftOut.contains(m_index.lastUsed) ? 0 : i));
}

// Checks the name and the site root before change() takes the lock, as neither depends on the
// list. What does depend on it, a name in use or a free folder, is settled inside the edit, after
// the list was read afresh. The folder is made before the list is written, because the next read
// would drop an entry without one.
ShopChange ShopList::add(const QString &name, const QString &siteRoot)
{
    const QString problem = newNameProblem(name);
    if (!problem.isEmpty())
        return {false, {}, u"\"%1\" cannot be a shop's name: %2."_s.arg(name, problem)};
    QString rootError;
    const std::optional<QString> root
        = normalizedSiteRoot(siteRoot.isEmpty() ? defaultSiteRoot() : siteRoot, &rootError);
    if (!root)
        return {false, {}, rootError};
    QString madeFolder;
    ShopChange result = change([&](ShopIndex &index) -> ShopChange {
        // Left-out shops count here as well: their names are taken until they are renamed or gone.
        const qsizetype existing = index.indexOfName(name);
        if (existing >= 0) {
            return {false, {},
                u"There is a shop named \"%1\" already; choose another name."_s.arg(
                    index.shops.at(existing).name)};
        }
        const QDir shopsFolder(m_dataFolder + u'/' + kShopsFolder);
        if (!shopsFolder.mkpath(u"."_s)) {
            return {false, {},
                u"The folder %1 could not be made; check that the disk has room and can be written."_s.arg(
                    QDir::toNativeSeparators(shopsFolder.path()))};
        }
        // A folder that is there already, in any case, belongs to someone: the new shop takes a free one.
        const QStringList present = foldersOnDisk();
        // A folder is free only if the index does not list it, nothing at all has that name on
        // disk, and no shop folder differs from it just in case: with "Prints" present, "prints"
        // is taken. A plain file or a link to nothing also blocks a name.
        const auto taken = [&](const QString &folder) {
            return index.indexOfFolder(folder) >= 0 || lexists(shopsFolder.filePath(folder))
                || present.contains(folder, Qt::CaseInsensitive);
        };
        const QString folder = folderNameFor(name, taken);
        // mkdir() fails on a folder that is there already, so one that another program made after
        // the check above is not taken over.
        if (!shopsFolder.mkdir(folder)) {
            return {false, {},
                u"The shop's folder %1 could not be made; check that the disk has room and can be written."_s
                    .arg(QDir::toNativeSeparators(shopsFolder.filePath(folder)))};
        }
        madeFolder = shopsFolder.filePath(folder);
        const ShopEntry entry {folder, cleanName(name), *root};
        index.shops << entry;
        return {true, shopOf(entry), {}};
    });
    // A list that could not be written does not keep the new folder: nothing is left half made.
    if (!result.ok && !madeFolder.isEmpty())
        QDir().rmdir(madeFolder);
    return result;
}

// Changes the name in the list only; the folder, and with it the history and the profile, stays
// where it is. The shop is named by its folder because that does not change, while its name may
// have been changed by another program.
ShopChange ShopList::rename(const QString &folder, const QString &newName)
{
    const QString problem = newNameProblem(newName);
    if (!problem.isEmpty())
        return {false, {}, u"\"%1\" cannot be a shop's name: %2."_s.arg(newName, problem)};
    return change([&](ShopIndex &index) -> ShopChange {
        const qsizetype i = index.indexOfFolder(folder);
        if (i < 0)
            return {false, {}, u"That shop is gone: its folder is no longer there."_s};
        // Asked inside the edit, so the answer comes from the reload() that change() has just
        // done.
        if (const QString why = leftOut(folder); !why.isEmpty())
            return {false, {}, why};
        const qsizetype other = index.indexOfName(newName);
        // A match with the shop itself is allowed, so a name can be respelled, for instance in
        // another case.
        if (other >= 0 && other != i) {
            return {false, {},
                u"There is a shop named \"%1\" already; choose another name."_s.arg(
                    index.shops.at(other).name)};
        }
        index.shops[i].name = cleanName(newName);
        return {true, shopOf(index.shops.at(i)), {}};
    });
}

ShopChange ShopList::setLastUsed(const QString &folder)
{
    // An empty folder finds the first shop, at position 0, and is stored as such.
    return change([&](ShopIndex &index) -> ShopChange {
        const qsizetype i = index.indexOfFolder(folder);
        if (i < 0)
            return {false, {}, u"That shop is gone: its folder is no longer there."_s};
        if (const QString why = leftOut(folder); !why.isEmpty())
            return {false, {}, why};
        index.lastUsed = folder;
        return {true, shopOf(index.shops.at(i)), {}};
    });
}

// The one way the list is changed: lock, read again, edit a copy, write, and only then take the
// copy over. If the edit or the write fails, m_index is still what reload() read and not half of a
// change. The edit may be refused for things that happened since the caller last looked, so a
// caller has to read the result. Shops handed out earlier are copies and do not follow.
ShopChange ShopList::change(const std::function<ShopChange(ShopIndex &index)> &edit)
{
    // The lock file lies in this folder, so the folder has to exist before the lock can be taken.
    if (!QDir().mkpath(m_dataFolder)) {
        return {false, {},
            u"The folder %1 could not be made; check that the disk has room and can be written."_s.arg(
                QDir::toNativeSeparators(m_dataFolder))};
    }
    // Held until the function returns, so reading, editing and writing are one step to other
    // programs that take the same lock.
    QLockFile lock(indexPath() + u".lock"_s);
    if (!lock.tryLock(kLockWaitMs)) {
        return {false, {},
            u"The list of shops could not be changed: %1 is locked by another Tallywick Stats, or cannot be "
            "made. Try again in a moment."_s.arg(QDir::toNativeSeparators(lock.fileName()))};
    }
    // Another program may have changed the list since it was read: the change is made to the list as it
    // is now.
    reload();
    ShopIndex index = m_index;
    ShopChange result = edit(index);
    if (!result.ok)
        return result;
    QString error;
    if (!write(index, error))
        return {false, {}, error};
    m_index = index;
    // The damaged file has been put aside by now, and the list on disk is a good one.
    // m_indexProblem stays, so problems() can still say where the old file went, until the next
    // reload() clears it.
    m_damaged = false;
    checkShops();
    return result;
}

// Expects the lock of change() to be held: the free name found below and the file at indexPath()
// must not change in between.
bool ShopList::write(const ShopIndex &index, QString &errorString)
{
    const QString path = indexPath();
    if (m_damaged) {
        // What could not be read may still be someone's: it is put aside under a free name.
        QString aside = path + u".damaged"_s;
        // Earlier files put aside are kept: after "shops.json.damaged" come
        // "shops.json.damaged-2", "shops.json.damaged-3" and so on.
        for (int n = 2; lexists(aside); ++n)
            aside = path + u".damaged-"_s + QString::number(n);
        if (!QDir().rename(path, aside)) {
            errorString = u"The list of shops %1 could not be read, and could not be put aside to make a new "
                          "one; nothing was changed. Move it away and try again."_s.arg(
                              QDir::toNativeSeparators(path));
            return false;
        }
        m_indexProblem = u"The list of shops %1 could not be read; it was put aside as %2 and a new one made "
                         "from the shops' folders."_s.arg(
                             QDir::toNativeSeparators(path), QDir::toNativeSeparators(aside));
    }
    QSaveFile file(path);
    const QByteArray bytes = index.toBytes();
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a full disk leaves
    // the old list whole. Unbuffered lets a failed write show in the count that write() returns.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        errorString = u"The list of shops %1 could not be written (%2); nothing was changed."_s.arg(
            QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

} // namespace shops

// SPDX-License-Identifier: MIT
// The list of shops, which anyone can edit: whatever it holds, the shops are the first one and the
// folders on disk that the tool could have made, each once, under valid names that are all different,
// on valid site roots (a site root that cannot be read is kept beside the default one, never lost);
// and what is read, written back and read again is the same.
#include "fuzzsupport.h"

#include "shops/shopindex.h"
#include "shops/shopname.h"
#include "site/siteroot.h"

#include <QByteArrayView>
#include <QSet>
#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses which folders are on disk.
    static const QStringList kFolders = {QStringLiteral("alpha"), QStringLiteral("beta"),
        QStringLiteral("my-shop"), QStringLiteral("shop-2"), QStringLiteral("_x"), QStringLiteral("../up"),
        QStringLiteral(".hidden"), QStringLiteral("Upper")};
    QStringList onDisk;
    for (qsizetype i = 0; i < kFolders.size(); ++i) {
        if (data[0] & (1u << i))
            onDisk << kFolders.at(i);
    }
    QString damaged;
    const shops::ShopIndex index = shops::ShopIndex::fromBytes(
        QByteArrayView(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)), onDisk, &damaged);

    FUZZ_CHECK(!index.shops.isEmpty() && index.shops.constFirst().folder.isEmpty());
    QSet<QString> folders, names;
    for (qsizetype i = 0; i < index.shops.size(); ++i) {
        const shops::ShopEntry &s = index.shops.at(i);
        FUZZ_CHECK(i == 0 || (shops::isFolderName(s.folder) && onDisk.contains(s.folder)));
        FUZZ_CHECK(!s.folder.contains(QLatin1Char('/')) && !s.folder.contains(QLatin1Char('.')));
        FUZZ_CHECK(shops::nameProblem(s.name).isEmpty());
        FUZZ_CHECK(normalizedSiteRoot(s.siteRoot) == s.siteRoot);
        FUZZ_CHECK(!s.hasUnreadSiteRoot() || s.siteRoot == defaultSiteRoot());
        folders.insert(s.folder);
        names.insert(shops::nameKey(s.name));
    }
    FUZZ_CHECK(folders.size() == index.shops.size() && names.size() == index.shops.size());
    for (const QString &f : onDisk)
        FUZZ_CHECK(!shops::isFolderName(f) || folders.contains(f));
    FUZZ_CHECK(index.lastUsed.isEmpty() || index.indexOfFolder(index.lastUsed) > 0);

    QString again;
    const shops::ShopIndex read = shops::ShopIndex::fromBytes(index.toBytes(), onDisk, &again);
    FUZZ_CHECK(again.isEmpty());
    FUZZ_CHECK(read.shops == index.shops && read.lastUsed == index.lastUsed);
    return 0;
}

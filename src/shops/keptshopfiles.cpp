// SPDX-License-Identifier: MIT
#include "keptshopfiles.h"

#include "outputs/keptfiles.h"
#include "settings/settings.h"
#include "shops/shoplist.h"

using namespace Qt::StringLiterals;

namespace shops {

// Tells outputs::KeptFiles the path of each file and folder that the listed shops and the tool
// keep, with a phrase that names it, such as: the history of the shop "Prints". keepToolFiles()
// goes through keepShopFiles() first and then adds the settings file and the run's own history.
void keepShopFiles(const ShopList &list)
{
    using outputs::KeptFile;
    using outputs::KeptFiles;
    KeptFiles::keep(list.indexPath(), u"the list of shops"_s);
    KeptFiles::keep(list.indexPath() + u".lock"_s, u"the lock of the list of shops"_s);
    for (const Shop &shop : list.shops()) {
        const QString of = u" of the shop \"%1\""_s.arg(shop.name);
        KeptFiles::keep(shop.historyPath(), u"the history"_s + of, KeptFile::Kind::Database);
        KeptFiles::keep(shop.profileStoragePath(), u"the browser profile"_s + of, KeptFile::Kind::Folder);
        KeptFiles::keep(shop.cachePath(), u"the browser cache"_s + of, KeptFile::Kind::Folder);
    }
}

void keepToolFiles(const ShopList &list, const QString &runHistory)
{
    keepShopFiles(list);
    // The path is read once, here: a run that keeps its settings elsewhere has to call useFile()
    // before this.
    outputs::KeptFiles::keep(Settings::instance().path(), u"the tool's settings"_s);
    outputs::KeptFiles::keep(runHistory, u"the history this run keeps"_s, outputs::KeptFile::Kind::Database);
}

} // namespace shops

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace shops {

class ShopList;

// Tells the one save step which files of the shops the tool keeps, so that no output of any run
// replaces one, whatever the run's options: every shop's history (with the files beside it), its
// browser profile and cache, the list of shops and its lock. Called again after the list changed.
void keepShopFiles(const ShopList &list);
// At a run's start: the shops' files, the settings file, and the history the run keeps when it is not a
// shop's (`runHistory`, --history; empty: none).
void keepToolFiles(const ShopList &list, const QString &runHistory);

} // namespace shops

// SPDX-License-Identifier: MIT
#pragma once
// The read behind the History tab's trend column: every work of a category's last scans with its
// counts in each, in one pass over those scans' lists and the readings they show.

#include "history/scans/trend.h"
#include "history/store/read.h"
#include "site/category.h"

namespace history {

class StoreConnection;

// The category's last `lastScans` scans (all, when fewer), oldest first, and each work they read.
// Without private works, a work that is private in a scan counts as not read by it; a work read twice
// in one scan counts as first read, as in a comparison.
Read<Trends> readTrends(
    const StoreConnection &connection, Category category, bool includePrivate, qsizetype lastScans);

// The category's sums at each of its scans, oldest first, counted as readTrends() counts a work: what
// the History tab's chart draws of the favourites and comments, which a scan's row does not total.
Read<QList<ScanSums>> readScanSums(const StoreConnection &connection, Category category, bool includePrivate);

} // namespace history

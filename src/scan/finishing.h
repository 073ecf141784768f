// SPDX-License-Identifier: MIT
#pragma once

class StatsTable;

// The finishing pass after the last listing page: gives every row its three ratio columns (sales,
// comments and favourite marks per view, made from the counts when a cell is read), and removes the
// works that are not public unless private works are to be kept.
void finishTable(StatsTable &table, bool includePrivate);

// SPDX-License-Identifier: MIT
#pragma once

class StatsTable;

// The finishing pass after the last listing page: writes the three ratio columns (sales, comments and
// favourite marks per view) of every row, and removes the works that are not public unless private
// works are to be kept.
void finishTable(StatsTable &table, bool includePrivate);

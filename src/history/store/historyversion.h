// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace history {

// Whether opening the history at `path` would first move it to the current layout: an existing
// history of an older schema (1 up to kSchemaVersion - 1). False for no file, a current
// or newer history, and anything that is not a history: the store says what is wrong with those when
// it opens them. The file is only read (never created, written or recovered), with the store's wait for
// a busy file at most.
bool needsMigration(const QString &path);

} // namespace history

// SPDX-License-Identifier: MIT
#pragma once

#include "cli/commandline.h"
#include "history/historystore.h"

#include <memory>

// The history a run of the command line keeps its scans and sales in.
namespace historyopen {

// The history's words end with the command line's way to another file, --history. Called once, before a
// run of the command line opens a history.
void adviseHistoryOption();

// Opens the history at `path`. A history of an older layout (`moving`) is moved as it opens, which
// takes minutes for years of scans: standard error says so before, and how long it took after.
std::unique_ptr<history::HistoryStore> openAt(const QString &path, bool moving);
// The history this run keeps: --history, else the shop's; none with --no-history.
std::unique_ptr<history::HistoryStore> open(const CommandLine &commandLine);
// Moves the run's history to the current layout before the run opens it, already moved. False, with
// the reason said, when it could not be moved: the run would only try again.
bool moveFirst(const CommandLine &commandLine);

} // namespace historyopen

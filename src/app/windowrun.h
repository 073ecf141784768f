// SPDX-License-Identifier: MIT
#pragma once

#include "cli/commandline.h"

#include <QString>

namespace shops {
class ShopList;
}

// The window (or the demo's) until it is closed: the histories of an older layout moved first, then both
// panes on the shop's profile, its history, and the files downloaded in the panes. `firstSiteRoot`: the
// site of the first shop, the one this run was given. Returns the exit status.
int runWindow(CommandLine commandLine, shops::ShopList *userShops, QString firstSiteRoot);

// --scan without the window: one pane on the shop's profile, read and never shown. Returns the exit
// status.
int runBatchScan(const CommandLine &commandLine);

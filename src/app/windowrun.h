// SPDX-License-Identifier: MIT
#pragma once

#include "cli/commandline.h"

#include <QString>

namespace shops {
class ShopList;
}

// The window (or the demo's) until it is closed: the histories of an older layout moved first, then both
// panes on the shop's profile, the files downloaded in them, and the account's home page asked for; the
// shop's history and the window once that page's request has gone to the site. `firstSiteRoot`: the
// site of the first shop, the one this run was given. Returns the exit status.
int runWindow(CommandLine commandLine, shops::ShopList *userShops, QString firstSiteRoot);

// --scan without the window: one pane on the shop's profile, read and never shown. Returns the exit
// status.
int runBatchScan(const CommandLine &commandLine);

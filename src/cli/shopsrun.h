// SPDX-License-Identifier: MIT
#pragma once

#include "cli/commandline.h"

// --add-shop NAME: a new shop on --site-root (or the marketplace). Exit status 0 added, 1 the list could
// not be written, 2 the name is taken.
int runAddShop(const CommandLine &commandLine);
// --list-shops: every shop's name on standard output, one a line.
int runListShops();

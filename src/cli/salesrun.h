// SPDX-License-Identifier: MIT
#pragma once

#include "cli/commandline.h"

// --import-sales and --earnings without the window: the reports taken into the history in the order
// given, one line each on standard error, then the earnings CSV written from what the history holds.
// Returns the exit status: 0 done; 1 when a report was refused, the history is off or cannot be read,
// or the CSV cannot be written (a refused report leaves the others, and the CSV, as they would be
// without it).
int runSales(const CommandLine &commandLine);

// SPDX-License-Identifier: MIT
#pragma once

#include "cli/commandline.h"

// --import-csv CATEGORY FILE...: earlier CSV exports taken into the history as scans, one line each on
// standard error. Exit status 0, or 1 when the history is off or a file was refused.
int runImport(const CommandLine &commandLine);

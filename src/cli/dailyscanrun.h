// SPDX-License-Identifier: MIT
#pragma once

#include "cli/commandline.h"

// --daily-scan on|off|status: sets or removes the systemd user timer that starts --scheduled, or says
// how it stands. Exit status 0 done, 1 it could not be done (no user manager answers: the crontab line
// is shown instead), 2 a shop given is not there.
int runDailyScan(const CommandLine &commandLine);

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class MainWindow;

// The daily scan as the window sees it: when it opens, what the scans saved while it was closed found
// ("Since Monday: 14 sales, ...") on the status line; after a scan in the window while another window is
// the active one, a word on the desktop when something sold. The window's last opening is kept in the
// settings.
void watchDailyScans(MainWindow &window);

// What watchDailyScans() found when the window opened; empty when nothing was found (the History tab's
// line shows it too).
QString sinceLastLookedText(const MainWindow &window);

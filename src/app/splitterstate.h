// SPDX-License-Identifier: MIT
#pragma once

#include "settings/settings.h"

class QSplitter;

// Puts the splitter's dividers where the user left them last time (kept under `key`), and keeps each
// move the user makes.
void keepSplitterState(QSplitter *splitter, Settings::Key key);

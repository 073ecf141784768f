// SPDX-License-Identifier: MIT
#pragma once

#include <QStringView>

// A work the site shows as not public: its availability text begins with "not " in any letter case
// ("Not Visible", "Not available in any shape or size"). The finishing pass and the history's
// comparison both ask this.
bool isNotPublic(QStringView saleable);

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

// Batch mode's standard error is its report. Text from outside (an address a page gave, a title, the
// engine's reason) goes into it with every control character written as an escape ("\x1b", "\x0a",
// "\u0085"), so a page can neither colour the terminal nor start a line of the report.
QString reportText(QStringView text);

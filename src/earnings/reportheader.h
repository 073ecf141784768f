// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QIODevice;

namespace earnings {

// Whether what `device` holds begins as a sales report: its first line (after empty ones) is a sales
// report's header, whatever its lines hold. Reads no further than the first line after it.
bool hasSalesReportHeader(QIODevice &device);

// The same for the regular file at `path`; false for anything else and for a file that cannot be read.
bool isSalesReportFile(const QString &path);

} // namespace earnings

// SPDX-License-Identifier: MIT
#pragma once

#include "scan/statstable.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace history {

// A stats table export read back: its rows with the twelve cells each, or why it is not one.
struct ExportContents
{
    QList<StatsTable::Row> rows;
    bool ok = false;
    qsizetype errorLine = 0; // 1-based line of the file where the fault stands
    QString errorString; // what was wrong there
    bool olderForm = false; // inner double quotes were not doubled
};

// Reads the bytes of a CSV export: UTF-8, a header line with the twelve column headers, then one
// record of twelve double-quoted fields per work, CR LF or LF between records. Both forms are read:
// inner double quotes doubled, and the older form in which they were written as they are (a field
// then ends at the double quote that a comma or the line end follows). Never throws.
ExportContents readExport(const QByteArray &bytes);

} // namespace history

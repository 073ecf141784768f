// SPDX-License-Identifier: MIT
#pragma once

#include "scan/statstable.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QCryptographicHash;
class QIODevice;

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

// What a reading of an export from a device found. errorLine is 0 when the device itself failed.
struct ExportCheck
{
    bool ok = false;
    qsizetype errorLine = 0;
    QString errorString;
    bool olderForm = false;
    qsizetype rows = 0; // the records after the header
};

// Reads the bytes of a CSV export: UTF-8, a header line with the twelve column headers, then one
// record of twelve double-quoted fields per work, CR LF or LF between records. Both forms are read:
// inner double quotes doubled, and the older form in which they were written as they are (a field
// then ends at the double quote that a comma or the line end follows). Never throws.
ExportContents readExport(const QByteArray &bytes);

// The same reading of an export from `device` to its end, in both forms at once, holding one record
// at a time: whether the file is an export, and in which form. Every byte read goes to `hash`.
ExportCheck checkExport(QIODevice *device, QCryptographicHash *hash = nullptr);

// Reads an export in the form checkExport() found, handing each row and the line it begins on to
// `onRow`, which returns false to stop the reading (the result is then not ok, with no error).
using ExportRowSink = std::function<bool(StatsTable::Row &&row, qsizetype line)>;
ExportCheck readExportRows(
    QIODevice *device, bool olderForm, const ExportRowSink &onRow, QCryptographicHash *hash = nullptr);

} // namespace history

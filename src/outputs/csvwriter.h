// SPDX-License-Identifier: MIT
#pragma once

#include "outputs/filewriter.h"

#include <QString>

class QIODevice;
class StatsTable;

// Writes the stats table as comma-separated values: the header line, then one line per row in the
// table's current order. Every field is enclosed in double quotes, a double quote inside it is written
// twice; commas and line breaks inside a field stay as they are. UTF-8, CR LF after every line.
class CsvWriter : public outputs::FileWriter
{
public:
    // `device` must be open for writing. False when it refused the text; errorString() says why.
    bool write(const StatsTable &table, QIODevice *device);
    // Creates or replaces the file at `path`; a failed write leaves no partial file and leaves an
    // existing file of that name as it was. A kept file is refused (refusedKeptFile()).
    bool write(const StatsTable &table, const QString &path);
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QIODevice;
class StatsTable;

// Writes the stats table as comma-separated values: the header line, then one line per row in the
// table's current order. Every field is enclosed in double quotes, a double quote inside it is written
// twice; commas and line breaks inside a field stay as they are. UTF-8, CR LF after every line.
class CsvWriter
{
public:
    // `device` must be open for writing. False when it refused the text; errorString() says why.
    bool write(const StatsTable &table, QIODevice *device);
    // Creates or replaces the file at `path`; a failed write leaves no partial file and leaves an
    // existing file of that name as it was.
    bool write(const StatsTable &table, const QString &path);

    // Why the last write failed, in words a person can read; empty after a success.
    QString errorString() const { return m_errorString; }

private:
    QString m_errorString;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "history/scans/comparison.h"
#include "outputs/filewriter.h"

#include <QList>
#include <QString>

class QIODevice;

namespace history {

// Writes the changes between two scans as comma-separated values, as the stats table's export does:
// the header line, then one line per work in the order given; every field in double quotes, a double
// quote inside it written twice; UTF-8, CR LF after every line.
class ChangesCsvWriter : public outputs::FileWriter
{
public:
    bool write(const QList<ChangeRow> &rows, QIODevice *device);
    // Creates or replaces the file at `path`; a failed write leaves no partial file and leaves an
    // existing file of that name as it was. A kept file is refused (refusedKeptFile()).
    bool write(const QList<ChangeRow> &rows, const QString &path);
};

} // namespace history

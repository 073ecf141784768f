// SPDX-License-Identifier: MIT
#pragma once

#include "earningsrows.h"
#include "outputs/filewriter.h"

#include <QList>
#include <QString>

class QIODevice;

namespace earnings {

// Writes earnings rows as the stats export writes its table: UTF-8, every field in double quotes with
// a double quote inside written twice, CR LF after every line. The header is
// "Title","Item","Match","Currency","Units","Earnings","Retail","Last sold","Views","Earnings per 1000
// views".
class EarningsCsvWriter : public outputs::FileWriter
{
public:
    // The header's texts, in column order.
    static QStringList headerTexts();
    // One row's cells, in column order.
    static QStringList cells(const EarningsRow &row);

    // `device` must be open for writing. False when it refused the text; errorString() says why.
    bool write(const QList<EarningsRow> &rows, QIODevice *device);
    // Creates or replaces the file at `path`; a failed write leaves no partial file and leaves an
    // existing file of that name as it was. A FIFO or a device is written in place; a kept file is
    // refused (refusedKeptFile()).
    bool write(const QList<EarningsRow> &rows, const QString &path);
};

} // namespace earnings

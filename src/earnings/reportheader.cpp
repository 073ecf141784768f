// SPDX-License-Identifier: MIT
#include "reportheader.h"

#include "salesreportreader.h"

#include <QFile>
#include <QFileInfo>

namespace earnings {

bool hasSalesReportHeader(QIODevice &device)
{
    SalesReportReader reader(device);
    SalesLine line;
    reader.readNext(line);
    // The currency is known once the header has passed, whatever the line after it holds.
    return !reader.currency().isEmpty();
}

bool isSalesReportFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return hasSalesReportHeader(file);
}

} // namespace earnings

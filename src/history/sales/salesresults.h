// SPDX-License-Identifier: MIT
#pragma once
// What the sales part of the history answers with: how a report went in, and what the earnings read.

#include "earnings/lineidentity.h"
#include "earnings/salesline.h"
#include "earnings/worklinker.h"

#include <QList>
#include <QString>

namespace history {

// How one sales report went into the history: one transaction a file.
struct SalesImportResult
{
    bool ok = false;
    QString path;
    earnings::MergeCounts counts; // its lines: new, already known, updated
    qsizetype errorLine = 0; // for a refused file whose content is at fault
    QString errorString; // why nothing of it was kept: "line 3: ..." or a file or database fault

    // One line for the person: what became of the file.
    QString message() const;
};

// What the earnings read of the history: every sales line as the report imported last gave it, and
// every work as its latest reading (any category) shows it.
struct EarningsData
{
    // By order date, then identity. A line's lineNumber is its line in the report that gave it as it
    // stands (the first that held it, or the last that changed it).
    QList<earnings::SalesLine> lines;
    QList<earnings::Work> works;
    // Positions in `works` of the works the latest scan of their category read: the ones that could
    // have sold and did not.
    QList<qsizetype> inLatestScan;
};

} // namespace history

// SPDX-License-Identifier: MIT
#include "salesrun.h"

#include "cli/console.h"
#include "cli/historyopen.h"
#include "cli/reportline.h"
#include "earnings/earningscsvwriter.h"
#include "earnings/earningsrows.h"
#include "earnings/worklinker.h"
#include "history/historystore.h"
#include "session/salesimport.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString rowsText(qsizetype rows)
{
    return rows == 1 ? u"1 row"_s : u"%1 rows"_s.arg(rows);
}

// The earnings CSV of the history's lines; false with the line said when it could not be written.
bool writeEarnings(const CommandLine &cl, const history::HistoryStore &store)
{
    // The lines summed per work text: the rows are those of the lines themselves.
    const history::Read<history::EarningsData> data = store.earningsSums(cl.earningsFrom, cl.earningsTo);
    if (!data.ok) {
        console::printLine(u"tallywick: the earnings were not written, the history could not be read: "_s
            + reportText(data.errorString));
        return false;
    }
    // No sums: the period or the cancellations may have left every line out.
    if (data.value.lines.isEmpty() && store.earningsData().value.lines.isEmpty())
        console::printLine(
            u"the history holds no sales lines yet: take the sales reports in with --import-sales FILE..."_s);
    const QList<earnings::Link> links = earnings::linkLines(data.value.lines, data.value.works);
    const QList<earnings::EarningsRow> rows = earnings::earningsRows(
        data.value.lines, links, data.value.works, earnings::Period {cl.earningsFrom, cl.earningsTo});
    earnings::EarningsCsvWriter writer;
    if (cl.earningsPath == u"-") {
        // The CSV is the run's only output on standard output.
        QFile out;
        if (!out.open(
                STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)
            || !writer.write(rows, &out)) {
            console::printLine(u"tallywick: could not write the earnings to standard output: %1"_s.arg(
                reportText(writer.errorString().isEmpty() ? out.errorString() : writer.errorString())));
            return false;
        }
        out.close();
        std::fflush(stdout);
        console::printLine(u"wrote the earnings (%1) to standard output"_s.arg(rowsText(rows.size())));
        return true;
    }
    if (!writer.write(rows, cl.earningsPath)) {
        console::printLine(u"tallywick: could not write %1: %2; choose another file or folder"_s.arg(
            reportText(cl.earningsPath), reportText(writer.errorString())));
        return false;
    }
    console::printLine(
        u"wrote the earnings (%1) to %2"_s.arg(rowsText(rows.size()), reportText(cl.earningsPath)));
    return true;
}

} // namespace

int runSales(const CommandLine &cl)
{
    // An older history is moved first, once, with its own lines: opened below, it is of this layout.
    if (!historyopen::moveFirst(cl))
        return 1;
    history::HistoryStore store(historyPathOf(cl));
    if (!store.isOpen()) {
        console::printLine(u"tallywick: the history is off: %1"_s.arg(reportText(store.errorString())));
        return 1;
    }
    int rc = 0;
    for (const history::SalesImportResult &r : session::importSalesReports(store, cl.salesFiles)) {
        console::printLine(reportText(r.message()));
        if (!r.ok)
            rc = 1;
    }
    if (!cl.earningsPath.isEmpty() && !writeEarnings(cl, store))
        rc = 1;
    return rc;
}

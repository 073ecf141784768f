// SPDX-License-Identifier: MIT
// The sales report reader on any bytes, and what comes after it on whatever it read: the identities,
// the merge of a report with itself, the links to works, the sums and their CSV.
#include "fuzzsupport.h"

#include "earnings/earningscsvwriter.h"
#include "earnings/earningsrows.h"
#include "earnings/lineidentity.h"
#include "earnings/salesreportreader.h"
#include "earnings/unescape.h"
#include "earnings/worklinker.h"

#include <QBuffer>

using namespace earnings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lineCount = bytes.count('\n') + 1;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const SalesReport r = readSalesReport(buffer);
    FUZZ_CHECK(r.ok == r.errorString.isEmpty());
    FUZZ_CHECK(r.ok || r.lines.isEmpty());
    FUZZ_CHECK(r.ok ? r.errorLine == 0 : (r.errorLine >= 1 && r.errorLine <= lineCount));
    FUZZ_CHECK(!r.ok || r.currency.size() == 3);
    qsizetype previousLine = 1;
    for (const SalesLine &l : r.lines) {
        FUZZ_CHECK(l.lineNumber > previousLine && l.lineNumber <= lineCount);
        previousLine = l.lineNumber;
        FUZZ_CHECK(l.currency == r.currency);
        FUZZ_CHECK(l.orderDate.isValid() && l.orderDate.year() >= 1970 && l.orderDate.year() <= 2069);
        FUZZ_CHECK(l.orderNumber >= 0);
        FUZZ_CHECK(l.work.size() <= l.workText.size());
    }

    // A report merged with itself: every line new once, then known.
    SalesLedger ledger;
    const MergeCounts first = ledger.addReport(r.lines);
    FUZZ_CHECK(first.newLines == r.lines.size() && first.known == 0 && first.updated == 0);
    const MergeCounts again = ledger.addReport(r.lines);
    FUZZ_CHECK(again.newLines == 0 && again.known == r.lines.size() && again.updated == 0);

    // Every other line's title is a work's: those link to a work or to several.
    QList<Work> works;
    for (qsizetype i = 0; i < r.lines.size(); i += 2)
        works.append({QString::number(i), r.lines.at(i).work, QString(), i});
    const QList<Link> links = linkLines(r.lines, works);
    FUZZ_CHECK(links.size() == r.lines.size());
    for (qsizetype i = 0; i < links.size(); i += 2)
        FUZZ_CHECK(links.at(i).match != Match::NoWork);
    const QList<EarningsRow> rows = earningsRows(r.lines, links, works, Period());
    FUZZ_CHECK(rows.size() <= r.lines.size());
    QByteArray csv;
    QBuffer out(&csv);
    out.open(QIODevice::WriteOnly);
    EarningsCsvWriter writer;
    FUZZ_CHECK(writer.write(rows, &out));

    const QString text = fuzz::utf8(data, size);
    FUZZ_CHECK(unescapeWorkText(text).size() <= text.size());
    return 0;
}

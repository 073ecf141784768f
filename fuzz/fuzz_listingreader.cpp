// SPDX-License-Identifier: MIT
// The listing page reader: markup in, a fresh table, any settings. Besides crashes and leaks: every
// title line gives one row, and the page read from views (the markup form) and from a copy without
// its line feeds (any other text) gives the same rows, lines and totals.
#include "fuzzsupport.h"

#include "scan/listingreader.h"
#include "scan/statstable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool writing = data[0] & 1;
    const qsizetype pageNumber = data[0] >> 1;
    const QString markup = fuzz::utf8(data + 1, size - 1);
    const ListingContext context {QStringLiteral("https://example.com"), pageNumber, writing};

    StatsTable table;
    qsizetype workCount = 0;
    const ListingPage page = readListingPage(markup, context, workCount, table);
    FUZZ_CHECK(table.rows() == workCount);

    StatsTable other;
    qsizetype otherCount = 0;
    const ListingPage copy = readListingPage(QString(QLatin1Char('\n') + markup), context, otherCount, other);
    FUZZ_CHECK(otherCount == workCount);
    FUZZ_CHECK(copy.lines == page.lines);
    FUZZ_CHECK(copy.totals == page.totals);
    FUZZ_CHECK(copy.nextLink == page.nextLink && copy.hadStatsMarker == page.hadStatsMarker);
    FUZZ_CHECK(isListingPage(markup) == page.hadStatsMarker);
    FUZZ_CHECK(other.allRows() == table.allRows());

    // A second page into the same table: lines before its first title write the last row.
    const ListingPage again = readListingPage(markup, context, workCount, table);
    FUZZ_CHECK(table.rows() == workCount);
    FUZZ_CHECK(again.lines == page.lines);
    return 0;
}

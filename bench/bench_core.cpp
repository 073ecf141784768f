// Speed of the reading core at scale: a large listing page, the finishing pass and sorting.
#include "scan/finishing.h"
#include "scan/listingreader.h"
#include "scan/statstable.h"
#include "text/entities.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QString listingPage(int works)
{
    QString page = u"<div id=stats>1,234 total, 1,200 public, 34 private, 56,789 views</div>\r\n<tbody>\r\n"_s;
    for (int i = 0; i < works; ++i) {
        const QString id = QString::number(1000 + i);
        page += u"<tr>\r\n<td class=details><ul>\r\n<li class=title><a href=\"/works/"_s + id
            + u"-work/edit\">Work number "_s + id + u" &amp; more</a>\r\n</li>\r\n"_s
            + u"<li class=created_at>Available on 12 products\r\n</li>\r\n<li>"_s + QString::number(i % 50)
            + u" sales\r\n</li>\r\n<li><a href=\"/works/1#comments\">3 comments</a>\r\n</li>\r\n"_s
            + u"<li>5 favoritings\r\n</li>\r\n<li>"_s + QString::number(i * 7 % 40000)
            + u" views </li></ul></td>\r\n</tr>\r\n"_s;
    }
    return page + u"<li class=next><a href=\"/mybubble/art?page=2\">Next</a></li>\r\n"_s;
}

void fillTable(StatsTable &table, int rows)
{
    QList<StatsTable::Row> all;
    all.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        StatsTable::Row r;
        r[StatsTable::Seq] = QString::number(i + 1).rightJustified(5, u'0');
        r[StatsTable::Title] = u"Title "_s + QString::number((i * 7919) % rows);
        r[StatsTable::Saleable] = i % 10 == 0 ? u"Not Visible"_s : u"Available on 3 products"_s;
        r[StatsTable::Sales] = QString::number(i % 97).rightJustified(4, u'0');
        r[StatsTable::Comments] = QString::number(i % 13).rightJustified(4, u'0');
        r[StatsTable::Favourtings] = QString::number(i % 31).rightJustified(4, u'0');
        r[StatsTable::Views] = QString::number((i * 31) % 50000).rightJustified(4, u'0');
        all.append(r);
    }
    table.replaceRows(std::move(all));
}

void BM_ReadListingPage(benchmark::State &state)
{
    const QString page = listingPage(int(state.range(0)));
    for (auto _ : state) {
        StatsTable table;
        qsizetype workCount = 0;
        benchmark::DoNotOptimize(readListingPage(page, {u"https://x"_s, 1, false}, workCount, table));
    }
    state.SetBytesProcessed(state.iterations() * page.size() * 2);
    state.counters["page_chars"] = double(page.size());
}
BENCHMARK(BM_ReadListingPage)->Arg(25)->Arg(3000)->Unit(benchmark::kMillisecond);

// Stray "&" without a ";" after them: each one may look only a few characters ahead.
void BM_DecodeStrayAmpersands(benchmark::State &state)
{
    const QString strays = QString(qsizetype(state.range(0)), u'&') + u"&amp;"_s;
    for (auto _ : state)
        benchmark::DoNotOptimize(text::decodeCharacterReferences(strays));
    state.SetBytesProcessed(state.iterations() * strays.size() * 2);
}
BENCHMARK(BM_DecodeStrayAmpersands)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_FinishTable(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        StatsTable table;
        fillTable(table, int(state.range(0)));
        state.ResumeTiming();
        finishTable(table, false);
    }
}
BENCHMARK(BM_FinishTable)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State &state)
{
    StatsTable table;
    fillTable(table, int(state.range(0)));
    const int column = int(state.range(1));
    for (auto _ : state)
        table.SortByColumn(column);
}
BENCHMARK(BM_Sort)->Args({100000, StatsTable::Views})->Args({100000, StatsTable::Title})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: MIT
// The history at the sizes an artist reaches: a 10,000-work scan saved and compared, and a year of
// daily scans of 1,000 works read for the chart. Goals: save under 150 ms, compare under 50 ms, chart
// query under 100 ms, under 1 MB of file per scan of 1,000 works.
#include "history/historystore.h"
#include "text/numberformat.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;
using namespace history;

namespace {

// A scan of `works` works on day `day`: the counts grow by the day, one work in ten is private.
QList<StatsTable::Row> scanRows(int works, int day)
{
    QList<StatsTable::Row> rows;
    rows.reserve(works);
    for (int i = 0; i < works; ++i) {
        StatsTable::Row r;
        r[StatsTable::Seq] = text::zeroPadded(i + 1, 5);
        r[StatsTable::Title] = u"The Golden Harbour at Dusk, number %1"_s.arg(i);
        r[StatsTable::Page] = text::zeroPadded(i / 25 + 1, 3);
        r[StatsTable::Item]
            = u"http://127.0.0.1:8080/works/%1-the-golden-harbour-at-dusk/edit"_s.arg(1001 + i);
        r[StatsTable::Saleable] = i % 10 == 0 ? u"Not Visible"_s : u"Available on 12 products"_s;
        r[StatsTable::Sales] = text::zeroPadded(i % 40 + day / 3, 4);
        r[StatsTable::Comments] = text::zeroPadded(i % 15, 4);
        r[StatsTable::Favourtings] = text::zeroPadded(i % 300 + day, 4);
        r[StatsTable::Views] = text::zeroPadded(i % 2500 + day * 7, 4);
        rows.append(std::move(r));
    }
    return rows;
}

QDateTime dayAt(int day)
{
    return QDateTime(QDate(2024, 1, 1).addDays(day), QTime(6, 0), Qt::UTC);
}

qint64 fileBytes(const HistoryStore &store)
{
    QSqlQuery(QSqlDatabase::database(store.connectionName())).exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
    return QFileInfo(store.path()).size() + QFileInfo(store.path() + u"-wal"_s).size();
}

void saveScan10k(benchmark::State &state)
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    const QList<StatsTable::Row> rows = scanRows(10000, 0);
    int day = 0;
    for (auto _ : state) {
        const SaveResult r = store.saveScan(Category::Art, dayAt(day++), rows, false);
        if (!r.ok)
            state.SkipWithError(qPrintable(r.errorString));
    }
    state.counters["bytes_per_scan"] = double(fileBytes(store)) / day;
}
BENCHMARK(saveScan10k)->Unit(benchmark::kMillisecond);

void compare10k(benchmark::State &state)
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    const qint64 a = store.saveScan(Category::Art, dayAt(0), scanRows(10000, 0), false).scan.id;
    const qint64 b = store.saveScan(Category::Art, dayAt(7), scanRows(10000, 7), false).scan.id;
    for (auto _ : state) {
        const Comparison c = store.compare(a, b, false);
        benchmark::DoNotOptimize(c.rows.size());
    }
}
BENCHMARK(compare10k)->Unit(benchmark::kMillisecond);

// A year of daily scans of 1,000 works, made once for both chart queries.
HistoryStore &yearOfScans()
{
    static QTemporaryDir dir;
    static std::unique_ptr<HistoryStore> store;
    if (!store) {
        store = std::make_unique<HistoryStore>(dir.filePath(u"history.sqlite"_s));
        for (int day = 0; day < 365; ++day)
            store->saveScan(Category::Art, dayAt(day), scanRows(1000, day), false);
    }
    return *store;
}

void chartTotals365(benchmark::State &state)
{
    HistoryStore &store = yearOfScans();
    for (auto _ : state) {
        const QList<ScanInfo> scans = store.scans(Category::Art).value;
        benchmark::DoNotOptimize(scans.size());
    }
    state.counters["bytes_per_scan"] = double(fileBytes(store)) / 365;
}
BENCHMARK(chartTotals365)->Unit(benchmark::kMillisecond);

void chartTotalsAndWork365(benchmark::State &state)
{
    HistoryStore &store = yearOfScans();
    const QString address = u"http://127.0.0.1:8080/works/1500-the-golden-harbour-at-dusk/edit"_s;
    for (auto _ : state) {
        const QList<ScanInfo> scans = store.scans(Category::Art).value;
        const QList<WorkPoint> work = store.workSeries(Category::Art, address, false).value;
        benchmark::DoNotOptimize(scans.size() + work.size());
    }
}
BENCHMARK(chartTotalsAndWork365)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

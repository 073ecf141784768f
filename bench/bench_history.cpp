// SPDX-License-Identifier: MIT
// The history at the sizes an artist reaches: a 10,000-work scan saved and compared, and a year of
// daily scans of 1,000 works read for the chart. Goals: save under 150 ms, compare under 50 ms, chart
// query under 100 ms, under 1 MB of file per scan of 1,000 works. The import of an export of 1 GB
// (--import-mb N for another size) stays under 200 MB of peak memory.
#include "history/historystore.h"
#include "text/numberformat.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstring>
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

qint64 g_importMegabytes = 1024;

// The peak resident memory since the last reset, in MB.
double peakResidentMb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    }
    return -1;
}

void resetPeakResident()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// An export of the size asked for, as the stats CSV writer writes it, made once.
QString largeExport(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(u"art-2024-06-01.csv"_s);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    const qint64 goal = g_importMegabytes << 20;
    QByteArray block = "\"Seq\",\"Title\",\"Page\",\"Item\",\"Saleable\",\"Sales\",\"Sales%\",\"Comments\","
                       "\"Comments%\",\"Favourtings\",\"Favourtings%\",\"Views\"\r\n";
    qint64 written = 0;
    for (qint64 i = 0; written < goal; ++i) {
        block += "\"" + QByteArray::number(i + 1).rightJustified(7, '0')
            + "\",\"The Golden \"\"Harbour\"\" at Dusk, number " + QByteArray::number(i) + "\",\""
            + QByteArray::number(i / 25 + 1).rightJustified(3, '0') + "\",\"http://127.0.0.1:8080/works/"
            + QByteArray::number(1001 + i)
            + "-the-golden-harbour-at-dusk/edit\",\"Available on 12 products\","
            + "\"0012\",\"0.48%\",\"0003\",\"0.12%\",\"0140\",\"5.60%\",\"2500\"\r\n";
        if (block.size() >= (1 << 20)) {
            if (f.write(block) != block.size())
                return {};
            written += block.size();
            block.clear();
        }
    }
    return f.write(block) == block.size() ? path : QString();
}

// Memory, not time: the import holds a batch of rows, not the file.
void importLargeExport(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = largeExport(dir);
    if (path.isEmpty()) {
        state.SkipWithError("the export cannot be written");
        return;
    }
    for (auto _ : state) {
        HistoryStore store(dir.filePath(u"history.sqlite"_s));
        resetPeakResident();
        const ImportResult r = store.importExport(Category::Art, path);
        state.counters["peak_rss_mb"] = peakResidentMb();
        if (r.outcome != ImportResult::Outcome::Imported)
            state.SkipWithError(qPrintable(r.message()));
        state.counters["works"] = double(r.scan.works(true));
    }
    state.counters["file_mb"] = double(QFileInfo(path).size()) / (1 << 20);
}
BENCHMARK(importLargeExport)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Our own options, before the benchmark library reads the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--import-mb") == 0 && i + 1 < argc)
            g_importMegabytes = QByteArray(argv[++i]).toLongLong();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

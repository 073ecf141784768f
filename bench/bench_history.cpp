// SPDX-License-Identifier: MIT
// The history at the sizes an artist reaches: a 10,000-work scan saved and compared, and a year of
// daily scans of 1,000 works read for the chart. Goals: save under 150 ms, compare under 50 ms, chart
// query under 100 ms, under 1 MB of file per scan of 1,000 works; the works' latest readings (what
// the Earnings tab links sales against) of 10,000 works and 30 scans under 20 ms. The import of an export of
// 1 GB
// (--import-mb N for another size) stays under 200 MB of peak memory.
//
// --days N --works M --changed P: a history grown by the store's own save, one scan of M works a day
// for N days, P percent of the works changing their counts each day; the save, the comparison of the
// last two scans and the chart's queries are timed after 0, 365 and 1,095 days (those up to N), with
// the file's growth per scan. Goals: the save at most 1.5x the one into a fresh history and under
// 150 ms; compare under 50 ms and chart under 100 ms at 1,095 days; a scan adds at most 50 KB when
// nothing changed, at most 0.5 MB when 10% of 10,000 works did.
#include "history/historystore.h"
#include "pairs.h"
#include "peakmemory.h"
#include "text/numberformat.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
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

// What the Earnings tab reads of the works: 10,000 works read by 30 daily scans, each work as its
// latest reading shows it. Goal: under 20 ms.
void latestReadingPerWork10kBy30(benchmark::State &state)
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    const QList<StatsTable::Row> rows = scanRows(10000, 0);
    for (int day = 0; day < 30; ++day)
        store.saveScan(Category::Art, dayAt(day), rows, false);
    for (auto _ : state) {
        const Read<QList<LatestReading>> read = store.latestReadingPerWork();
        if (!read.ok || read.value.size() != rows.size())
            state.SkipWithError("the works' latest readings were not read");
        benchmark::DoNotOptimize(read.value.size());
    }
}
BENCHMARK(latestReadingPerWork10kBy30)->Unit(benchmark::kMillisecond);

qint64 g_importMegabytes = 1024;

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

// A grown history: the works of scanRows(), P percent of them changing their counts each day.
class GrownHistory
{
public:
    GrownHistory(int works, int changedPercent)
        : m_rows(scanRows(works, 0))
        , m_changed(changedPercent)
    {
    }

    QList<StatsTable::Row> nextDay()
    {
        const qsizetype changes = m_rows.size() * m_changed / 100;
        for (qsizetype k = 0; k < changes; ++k) {
            StatsTable::Row &r = m_rows[qsizetype(m_random.bounded(quint32(m_rows.size())))];
            r[StatsTable::Views] = text::zeroPadded(text::leadingCount(r[StatsTable::Views]) + 1, 4);
            if (k % 8 == 0)
                r[StatsTable::Sales] = text::zeroPadded(text::leadingCount(r[StatsTable::Sales]) + 1, 4);
        }
        return m_rows;
    }

private:
    QList<StatsTable::Row> m_rows;
    int m_changed;
    QRandomGenerator m_random {20240101};
};

// The History tab's trend column after the comparison: the last 30 scans of 10,000 works read in one
// pass and each work's trend made, in a history of 1,095 daily scans with a tenth of the works changed
// each day (made once, about a minute). Goal: under 300 ms.
void trendColumn10kBy1095(benchmark::State &state)
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    GrownHistory history(10000, 10);
    for (int day = 0; day < 1095; ++day) {
        if (!store.saveScan(Category::Art, dayAt(day), history.nextDay(), false).ok) {
            state.SkipWithError("the history was not made");
            return;
        }
    }
    for (auto _ : state) {
        const Read<Trends> read = store.trends(Category::Art, false, 30);
        if (!read.ok || read.value.scans.size() != 30 || read.value.works.size() < 9000) {
            state.SkipWithError("the trends were not read");
            break;
        }
        qsizetype rising = 0;
        for (auto it = read.value.works.cbegin(); it != read.value.works.cend(); ++it) {
            const TrendLine line = trendLine(read.value.scans, it.value(), Measure::Views);
            rising += line.change && *line.change > 0;
        }
        benchmark::DoNotOptimize(rising);
    }
    state.counters["works"] = 10000;
}
BENCHMARK(trendColumn10kBy1095)->Unit(benchmark::kMillisecond);

// Wall time and this thread's CPU time: on a loaded machine the two part, and the CPU time is the
// program's own.
struct Lap
{
    double wallMs = 0, cpuMs = 0;
};

double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

class Stopwatch
{
public:
    Stopwatch()
        : m_cpu(threadCpuMs())
    {
        m_wall.start();
    }
    Lap lap() const { return {double(m_wall.nsecsElapsed()) / 1e6, threadCpuMs() - m_cpu}; }

private:
    QElapsedTimer m_wall;
    double m_cpu;
};

Lap median(QList<Lap> v)
{
    if (v.isEmpty())
        return {};
    std::sort(v.begin(), v.end(), [](const Lap &a, const Lap &b) { return a.wallMs < b.wallMs; });
    return v.at(v.size() / 2);
}

QByteArray shown(const Lap &l)
{
    return QByteArray::number(l.wallMs, 'f', 1) + " (" + QByteArray::number(l.cpuMs, 'f', 1) + ")";
}

// One scan saved and timed; false (with the reason on standard error) when the save failed.
bool saveTimed(HistoryStore &store, const QDateTime &at, const QList<StatsTable::Row> &rows, Lap *lap)
{
    const Stopwatch watch;
    const SaveResult r = store.saveScan(Category::Art, at, rows, false);
    *lap = watch.lap();
    if (!r.ok)
        std::fprintf(stderr, "%s\n", qPrintable(r.errorString));
    return r.ok;
}

int runGrownHistory(int days, int works, int changedPercent)
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(u"history.sqlite"_s));
    if (!store.isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(store.errorString()));
        return 1;
    }
    GrownHistory history(works, changedPercent);
    const QString address = u"http://127.0.0.1:8080/works/1500-the-golden-harbour-at-dusk/edit"_s;
    std::printf("grown history: %d works a scan, %d%% of them changed a day; ms of wall time (of CPU)\n",
        works, changedPercent);
    std::printf(
        "%6s %18s %18s %18s %12s %10s\n", "days", "save", "compare", "chart", "bytes/scan", "file MB");
    QElapsedTimer making;
    making.start();
    int day = 0;
    double freshSave = 0;
    const auto save = [&](Lap *lap) {
        const QList<StatsTable::Row> rows = history.nextDay();
        const Stopwatch watch;
        const SaveResult r = store.saveScan(Category::Art, dayAt(day++), rows, false);
        if (lap)
            *lap = watch.lap();
        if (!r.ok)
            std::fprintf(stderr, "%s\n", qPrintable(r.errorString));
        return r.ok;
    };
    for (const int checkpoint : {0, 365, 1095}) {
        if (checkpoint > days)
            break;
        while (day < checkpoint) {
            if (!save(nullptr))
                return 1;
        }
        // Three saves timed, and the file's growth with each: the first into a fresh history is
        // the one the others are held against, and after days each save is paired with the same
        // scan saved into a fresh history in the same round.
        QList<Lap> saves;
        QList<double> againstFresh;
        qint64 grown = 0;
        for (int i = 0; i < 3; ++i) {
            const qint64 before = fileBytes(store);
            Lap lap;
            const QList<StatsTable::Row> rows = history.nextDay();
            if (!saveTimed(store, dayAt(day++), rows, &lap))
                return 1;
            saves.append(lap);
            if (checkpoint == 0 && i == 0)
                grown = fileBytes(store) - before;
            else if (checkpoint > 0)
                grown += fileBytes(store) - before;
            if (checkpoint > 0) {
                HistoryStore fresh(dir.filePath(u"fresh-%1-%2.sqlite"_s.arg(checkpoint).arg(i)));
                Lap freshLap;
                if (!saveTimed(fresh, dayAt(0), rows, &freshLap))
                    return 1;
                againstFresh.append(lap.wallMs / freshLap.wallMs);
            }
        }
        const Lap saveLap = checkpoint == 0 ? saves.constFirst() : median(saves);
        if (checkpoint == 0)
            freshSave = saveLap.wallMs;
        else
            grown /= 3;
        const QList<ScanInfo> scans = store.scans(Category::Art).value;
        QList<Lap> compares, charts;
        for (int i = 0; i < 5; ++i) {
            const Stopwatch comparing;
            const Comparison c = store.compareWithPrevious(scans.constLast().id, false);
            compares.append(comparing.lap());
            if (!c.ok || c.rows.size() != works - works / 10) {
                std::fprintf(stderr, "the comparison failed: %s\n", qPrintable(c.errorString));
                return 1;
            }
            const Stopwatch charting;
            const Read<QList<TotalsPoint>> totals = store.totals(Category::Art, false);
            const Read<QList<WorkPoint>> work = store.workSeries(Category::Art, address, false);
            charts.append(charting.lap());
            if (!totals.ok || !work.ok || work.value.size() != scans.size()) {
                std::fprintf(stderr, "the chart's queries failed\n");
                return 1;
            }
        }
        std::printf("%6d %18s %18s %18s %12lld %10.1f\n", checkpoint, shown(saveLap).constData(),
            shown(median(compares)).constData(), shown(median(charts)).constData(), (long long)grown,
            double(fileBytes(store)) / (1 << 20));
        if (checkpoint > 0) {
            std::printf("%6s save %.2fx the fresh save of day 0; %s the same scan's save into a fresh "
                        "history in the same round (load %s)\n",
                "", saveLap.wallMs / freshSave, bench::ratioText(bench::spreadOf(againstFresh)).c_str(),
                bench::loadAverage().c_str());
        }
        std::fflush(stdout);
    }
    std::printf("made and measured in %.1f s\n", double(making.elapsed()) / 1000);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Our own options, before the benchmark library reads the rest.
    int kept = 1;
    int days = -1, works = 10000, changed = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--import-mb") == 0 && i + 1 < argc)
            g_importMegabytes = QByteArray(argv[++i]).toLongLong();
        else if (std::strcmp(argv[i], "--days") == 0 && i + 1 < argc)
            days = QByteArray(argv[++i]).toInt();
        else if (std::strcmp(argv[i], "--works") == 0 && i + 1 < argc)
            works = QByteArray(argv[++i]).toInt();
        else if (std::strcmp(argv[i], "--changed") == 0 && i + 1 < argc)
            changed = QByteArray(argv[++i]).toInt();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    QCoreApplication app(argc, argv);
    if (days >= 0)
        return runGrownHistory(days, std::max(works, 1), std::clamp(changed, 0, 100));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

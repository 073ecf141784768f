// SPDX-License-Identifier: MIT
// Speed of the core at scale, on honest inputs: listing pages made by the sample market's own page
// builder (benchinputs.h), sorts and passes that start from read order in every iteration.
//
//   bench_core [Google Benchmark options]     the benchmarks
//   bench_core --corpus DIR                   reader, finishing pass and CSV writer over saved pages
//   bench_core --scan-csv WORKS DIR           writes the CSVs of a WORKS-work scan (for before/after)
#include "benchinputs.h"

#include "browser/markupform.h"
#include "download/worktextreader.h"
#include "outputs/csvwriter.h"
#include "text/entities.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Characters per second, the unit the goals are written in.
void reportChars(benchmark::State &state, qsizetype charsPerIteration)
{
    state.counters["chars_per_second"] = benchmark::Counter(double(charsPerIteration),
        benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

// A detached copy, so that writing its cells copies nothing inside the timed part.
StatsTable::Rows detachedCopy(const StatsTable::Rows &rows)
{
    StatsTable::Rows copy = rows;
    copy.detach();
    return copy;
}

// The rows of a scan as the reader leaves them (not finished), made once per size.
const StatsTable::Rows &readOrderRows(int works)
{
    static std::map<int, StatsTable::Rows> cache;
    auto it = cache.find(works);
    if (it == cache.end()) {
        StatsTable table;
        benchpages::readScan(benchpages::scanPages(works), table);
        it = cache.emplace(works, table.allRows()).first;
    }
    return it->second;
}

const StatsTable::Rows &finishedRows(int works)
{
    static std::map<int, StatsTable::Rows> cache;
    auto it = cache.find(works);
    if (it == cache.end()) {
        StatsTable table;
        table.replaceRows(detachedCopy(readOrderRows(works)));
        finishTable(table, true);
        it = cache.emplace(works, table.allRows()).first;
    }
    return it->second;
}

// --- The listing page reader -------------------------------------------------------------------------

void BM_ReadListingPages(benchmark::State &state)
{
    // Art (availability lines, private works) and writing (the unpublished marker), 25 works a page.
    const QString category = state.range(1) == 0 ? u"art"_s : u"writing"_s;
    const QStringList pages = benchpages::listingPages(int(state.range(0)), category);
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<StatsTable>();
        state.ResumeTiming();
        benchpages::readScan(pages, *table, category == u"writing");
        benchmark::DoNotOptimize(table->rows());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    reportChars(state, benchpages::totalChars(pages));
    state.counters["pages"] = double(pages.size());
}
BENCHMARK(BM_ReadListingPages)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond);

// Stray "&" without a ";" after them: each one may look only a few characters ahead.
void BM_DecodeStrayAmpersands(benchmark::State &state)
{
    const QString strays = QString(qsizetype(state.range(0)), u'&') + u"&amp;"_s;
    for (auto _ : state)
        benchmark::DoNotOptimize(text::decodeCharacterReferences(strays));
    reportChars(state, strays.size());
}
BENCHMARK(BM_DecodeStrayAmpersands)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// --- The markup form and the work text reader ---------------------------------------------------------

void BM_MarkupForm(benchmark::State &state)
{
    const samplemarket::Account account = samplemarket::Account::generate(1, {{u"art"_s, 1000}});
    QString outer;
    for (int p = 1; p <= account.pageCount(u"art"_s); ++p)
        outer += QString::fromUtf8(samplemarket::listingPage(account, u"art"_s, p));
    for (auto _ : state)
        benchmark::DoNotOptimize(markupForm(outer));
    reportChars(state, outer.size());
}
BENCHMARK(BM_MarkupForm)->Unit(benchmark::kMillisecond);

void BM_ReadWorkText(benchmark::State &state)
{
    samplemarket::Work w;
    w.id = 1001;
    w.slug = u"long"_s;
    w.title = u"A long \u00e9crit & more"_s;
    const QString line = u"Tea & toast, \"quiet\" < loud > caf\u00e9 cr\u00e8me"_s;
    while (w.body.size() < state.range(0))
        w.body += line + u'\n';
    w.description = u"A \"na\u00efve\" sketch & more"_s;
    const QString markup = benchpages::paneMarkup(samplemarket::editPage(w));
    for (auto _ : state)
        benchmark::DoNotOptimize(readWorkText(markup));
    reportChars(state, markup.size());
}
BENCHMARK(BM_ReadWorkText)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// --- The finishing pass ------------------------------------------------------------------------------

void BM_FinishTable(benchmark::State &state)
{
    const StatsTable::Rows &source = readOrderRows(int(state.range(0)));
    const bool includePrivate = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<StatsTable>();
        table->replaceRows(detachedCopy(source));
        state.ResumeTiming();
        finishTable(*table, includePrivate);
        state.PauseTiming();
        table.reset(); // the table's destruction is not the pass's
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * source.size());
}
// private works removed / all kept
BENCHMARK(BM_FinishTable)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

// --- The table's memory ------------------------------------------------------------------------------

// Bytes the heap hands out now (glibc's count of the blocks in use).
double heapInUse()
{
    return double(mallinfo2().uordblks) + double(mallinfo2().hblkhd);
}

// What the stats table holds per work, as read and once finished (ratios made), and as a scan leaves
// it: the rows every work read, kept for the history, beside the finished table (they share what the
// pass leaves alike). The heap before and after a scan read into a table of its own, over the works
// read; the table gives back its spare room before the copy, as the scan does. Private works kept (1)
// or removed (0).
void BM_TableMemory(benchmark::State &state)
{
    const int works = int(state.range(0));
    const bool includePrivate = state.range(1) != 0;
    const QStringList pages = benchpages::scanPages(works);
    double read = 0;
    double finished = 0;
    double scanKept = 0;
    for (auto _ : state) {
        const double before = heapInUse();
        auto table = std::make_unique<StatsTable>();
        benchpages::readScan(pages, *table);
        read = heapInUse() - before;
        {
            table->squeeze();
            const StatsTable::Rows everyWorkRead = table->allRows();
            finishTable(*table, includePrivate);
            scanKept = heapInUse() - before;
            benchmark::DoNotOptimize(everyWorkRead.size());
        }
        finished = heapInUse() - before;
        benchmark::DoNotOptimize(table->rows());
    }
    state.counters["bytes_per_work_read"] = read / works;
    state.counters["bytes_per_work_finished"] = finished / works;
    state.counters["bytes_per_work_scan_kept"] = scanKept / works;
}
BENCHMARK(BM_TableMemory)
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// --- The CSV writer ------------------------------------------------------------------------------------

void BM_CsvToMemory(benchmark::State &state)
{
    StatsTable table;
    table.replaceRows(finishedRows(int(state.range(0))));
    qint64 bytes = 0;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        CsvWriter writer;
        if (!writer.write(table, &buffer))
            state.SkipWithError("the CSV writer failed");
        bytes = buffer.size();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["csv_bytes"] = double(bytes);
}
BENCHMARK(BM_CsvToMemory)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CsvToFile(benchmark::State &state)
{
    StatsTable table;
    table.replaceRows(finishedRows(int(state.range(0))));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"stats.csv"_s);
    for (auto _ : state) {
        CsvWriter writer;
        if (!writer.write(table, path))
            state.SkipWithError("the CSV writer failed");
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_CsvToFile)->Arg(100000)->Unit(benchmark::kMillisecond);

// --- Sorting, from read order every time ---------------------------------------------------------------

void BM_Sort(benchmark::State &state)
{
    const StatsTable::Rows &source = finishedRows(int(state.range(0)));
    const int column = int(state.range(1));
    StatsTable table;
    for (auto _ : state) {
        state.PauseTiming();
        table.replaceRows(detachedCopy(source));
        state.ResumeTiming();
        table.sort(column, Qt::AscendingOrder);
    }
    state.SetItemsProcessed(state.iterations() * source.size());
}
BENCHMARK(BM_Sort)
    ->Args({100000, StatsTable::Views})
    ->Args({100000, StatsTable::Title})
    ->Unit(benchmark::kMillisecond);

// Titles that never repeat, as in an account whose works all have their own: one key per row.
void BM_SortDistinctTitles(benchmark::State &state)
{
    StatsTable::Rows source = detachedCopy(finishedRows(int(state.range(0))));
    for (qsizetype i = 0; i < source.size(); ++i)
        source.setCell(i, StatsTable::Title,
            source.cell(i, StatsTable::Title) + u' ' + QString::number((i * 7919) % source.size()));
    StatsTable table;
    for (auto _ : state) {
        state.PauseTiming();
        table.replaceRows(detachedCopy(source));
        state.ResumeTiming();
        table.sort(StatsTable::Title, Qt::AscendingOrder);
    }
    state.SetItemsProcessed(state.iterations() * source.size());
}
BENCHMARK(BM_SortDistinctTitles)->Arg(100000)->Unit(benchmark::kMillisecond);

// --- Filling the model with a view attached -----------------------------------------------------------

void BM_FillModelWithView(benchmark::State &state)
{
    const QStringList pages = benchpages::scanPages(int(state.range(0)));
    qsizetype rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<StatsTable>();
        auto view = std::make_unique<QTableView>();
        view->setModel(table.get());
        view->resize(1000, 600);
        view->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        qsizetype workCount = 0;
        // The view reacts to every signal of the model; its painting (about 10 ms a frame offscreen,
        // at most one frame per page in a scan) is the view's, not the model's, and is left out.
        for (qsizetype p = 0; p < pages.size(); ++p)
            readListingPage(pages.at(p), {benchpages::kSiteRoot, p + 1, false}, workCount, *table);
        rows = table->rows();
        state.PauseTiming();
        view.reset();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows); // rows per second: flat when the time per row is
}
BENCHMARK(BM_FillModelWithView)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// --- bench_core --corpus DIR ---------------------------------------------------------------------------

template<typename F> double medianMs(int runs, F f)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

int runCorpus(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        std::fprintf(stderr, "bench_core: no folder %s\n", qPrintable(folder));
        return 2;
    }
    QStringList pages;
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_core: cannot read %s\n", qPrintable(f.fileName()));
            return 2;
        }
        pages.append(QString::fromUtf8(f.readAll()));
    }
    const qsizetype chars = benchpages::totalChars(pages);
    const int runs = 7;
    StatsTable read;
    benchpages::readScan(pages, read);
    const double readMs = medianMs(runs, [&] {
        StatsTable t;
        benchpages::readScan(pages, t);
    });
    double finishMs = 0;
    {
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            StatsTable t;
            t.replaceRows(detachedCopy(read.allRows()));
            ms.push_back(medianMs(1, [&] { finishTable(t, false); }));
        }
        std::sort(ms.begin(), ms.end());
        finishMs = ms[ms.size() / 2];
    }
    StatsTable finished;
    finished.replaceRows(detachedCopy(read.allRows()));
    finishTable(finished, true);
    qint64 csvBytes = 0;
    const double csvMs = medianMs(runs, [&] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        CsvWriter().write(finished, &buffer);
        csvBytes = buffer.size();
    });
    std::printf("corpus %s: %lld pages, %lld characters, %lld works\n", qPrintable(folder),
        static_cast<long long>(pages.size()), static_cast<long long>(chars),
        static_cast<long long>(read.rows()));
    std::printf("  reader          %9.3f ms  %8.1f M chars/s\n", readMs, double(chars) / readMs / 1e3);
    std::printf("  finishing pass  %9.3f ms  (private works removed)\n", finishMs);
    std::printf("  CSV to memory   %9.3f ms  %lld bytes\n", csvMs, static_cast<long long>(csvBytes));
    std::printf("  (medians of %d runs)\n", runs);
    return 0;
}

// --- bench_core --scan-csv WORKS DIR -------------------------------------------------------------------

int runScanCsv(int works, const QString &folder)
{
    QDir().mkpath(folder);
    for (const QString &category : {u"art"_s, u"writing"_s}) {
        const QStringList pages = benchpages::listingPages(works, category);
        for (const bool includePrivate : {false, true}) {
            StatsTable table;
            benchpages::readScan(pages, table, category == u"writing");
            finishTable(table, includePrivate);
            const QString stem = folder + u'/' + category + (includePrivate ? u"-all"_s : u"-public"_s);
            CsvWriter writer;
            bool ok = writer.write(table, stem + u".csv"_s);
            for (const int column :
                {int(StatsTable::Title), int(StatsTable::Views), int(StatsTable::SalesPercent)}) {
                for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                    table.sort(column, order);
                    ok = ok
                        && writer.write(table,
                            stem + u"-sorted-"_s + QString::number(column)
                                + (order == Qt::AscendingOrder ? u"-up"_s : u"-down"_s) + u".csv"_s);
                }
            }
            if (!ok) {
                std::fprintf(stderr, "bench_core: %s\n", qPrintable(writer.errorString()));
                return 1;
            }
        }
    }
    std::printf("wrote the CSVs of a %d-work scan to %s\n", works, qPrintable(folder));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The model benchmark attaches a table view; everything else needs QtCore only.
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--corpus") == 0)
        return runCorpus(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && qstrcmp(argv[1], "--scan-csv") == 0)
        return runScanCsv(QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// SPDX-License-Identifier: MIT
// The earnings at the sizes a shop reaches: a sales report of 100,000 lines read (goal under 1 s), and
// those lines linked to 10,000 works and summed into the earnings rows (goal under 100 ms); the same
// report imported into a fresh history (goal under 1 s), and the Earnings tab's read of the history's
// lines and works, linked and summed (goal under 100 ms).
//
// Before the benchmarks, the figures against the sqlite3 shell (Debian's sqlite3 package) on the same
// 100,000-line report, in interleaved pairs (pairs.h): the import against `sqlite3 FILE ".import --csv
// report.csv sales"` in time and in the size of the file it leaves (goal: at most 1.5x each), and
// `tallywick --earnings` over those lines and 30 daily scans of 10,000 works against a GROUP BY of the
// same lines in the shell, written as CSV (goal: at most 1.2x). `--pairs N` (default 10; 0 leaves
// them out).
//
// Then the import at scale: N lines imported in date order and shuffled (goal: the
// shuffled ones within 1.5x of the sorted ones), and the peak memory (VmHWM) of a report of M MB
// imported in date order and cycling through its dates (goal: under 250 MB whatever the size). The
// defaults are small (100,000 lines, 64 MB); the figures the goals speak of:
//
//     build/bench/bench_earnings --order-lines 1000000 --import-mb 1024 --benchmark_filter=none
#include "earnings/earningsrows.h"
#include "earnings/lineidentity.h"
#include "earnings/salesreportreader.h"
#include "earnings/worklinker.h"
#include "history/historystore.h"
#include "pairs.h"
#include "peakmemory.h"
#include "session/salesimport.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>

using namespace Qt::StringLiterals;
using namespace earnings;

namespace {

// Builds a synthetic sales report and a matching list of works in memory, then times reading,
// merging, linking, summing and importing them. report() and readLines() each make their data
// once, on first use, and the benchmarks share it, so these calls stand before the timed loops.
// Benchmarks that go through the history store write the report to a temporary folder and open
// their database there. Most loops check line counts or the result's ok flag, so that a failed
// step is reported as an error and not as a fast time.
constexpr int kLines = 100000;
constexpr int kWorks = 10000;

const char *const kMonths[]
    = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Day 0 gives " 1 Jan 23" and day 364 gives "31 Dec 23": the day is padded with a space, the year
// is cut to two digits.
QByteArray reportDate(int day)
{
    const QDate d = QDate(2023, 1, 1).addDays(day);
    return QByteArray::number(d.day()).rightJustified(2, ' ') + ' ' + kMonths[d.month() - 1] + ' '
        + QByteArray::number(d.year() % 100).rightJustified(2, '0');
}

// Work titles as the site writes them: escapes in most, doubled quotes in some; one title in six
// belongs to no work, one line in five has the title in capitals.
QByteArray workField(int line)
{
    const int w = (line * 7919) % (kWorks + kWorks / 5);
    QByteArray title = "Harbour &amp; Dusk, number " + QByteArray::number(w);
    if (line % 5 == 0)
        title = title.toUpper().replace("&AMP;", "&amp;");
    // Read as CSV, this field is "Quoted" with its quotes, then the title; no title in works()
    // starts that way.
    if (line % 9 == 0)
        return "\"\"\"Quoted\"\" " + title + "\"";
    // The title holds a comma, so without the quotes it would split into two fields.
    return "\"" + title + "\"";
}

const QByteArray &report()
{
    static const QByteArray bytes = [] {
        QByteArray b = "Order Date,Ship Date,Work,Order #,Product,Fulfilment Country,Destination Country,"
                       "Destination State,Status,Quantity,Retail Price (USD),Manufacturing Price (USD),"
                       "Artist Margin (USD)\n";
        b.reserve(kLines * 170);
        const char *statuses[] = {"paid", "pending", "to be paid", "paid", "cancelled"};
        for (int i = 0; i < kLines; ++i) {
            const int day = i * 365 / kLines;
            const bool cancelled = i % 17 == 0;
            b += reportDate(day) + ',' + (i % 4 == 0 ? QByteArray("N/A") : reportDate(day + 2)) + ','
                + workField(i) + ',' + QByteArray::number(100000 + i / 3) + ",Classic T-Shirt,"
                + (cancelled ? "\"Cancelled: see the help centre, Orders\"" : "United States")
                + ",Australia,Select a region...," + (cancelled ? "cancelled" : statuses[i % 4]) + ','
                + QByteArray::number(1 + i % 3) + ',' + QByteArray::number(24 + i % 7) + ".32,15.20,"
                + QByteArray::number(4 + i % 5) + ".86\n";
        }
        return b;
    }();
    return bytes;
}

QList<Work> works()
{
    QList<Work> out;
    out.reserve(kWorks);
    for (int w = 0; w < kWorks; ++w) {
        const QString address = u"http://127.0.0.1:8080/works/%1-harbour"_s.arg(1000 + w);
        // The title has a plain "&" where the report has "&amp;", and its numbers stop at 9,999
        // where the report's go on to 11,999.
        out.append(
            {address, u"Harbour & Dusk, number %1"_s.arg(w), address + u"/edit"_s, qint64(w * 13 % 5000)});
    }
    return out;
}

const QList<SalesLine> &readLines()
{
    static const QList<SalesLine> lines = [] {
        // QBuffer takes a pointer to a byte array it may change, so it gets a copy of the const
        // report.
        QByteArray bytes = report();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        return readSalesReport(buffer).lines;
    }();
    return lines;
}

void readReport100k(benchmark::State &state)
{
    QByteArray bytes = report();
    for (auto _ : state) {
        // A new buffer in each iteration starts at position 0; one used again would already be at
        // its end.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const SalesReport r = readSalesReport(buffer);
        // The line count is checked as well as ok, so a read that stops early cannot pass for a
        // fast one.
        if (!r.ok || r.lines.size() != kLines)
            state.SkipWithError(qPrintable(r.message()));
        benchmark::DoNotOptimize(r.lines.size());
    }
    state.counters["MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(readReport100k)->Unit(benchmark::kMillisecond);

// What an import does with a file besides reading it: each line's identity and its place among the
// lines known, once as new lines, then again as known ones.
void mergeOverlapping100k(benchmark::State &state)
{
    const QList<SalesLine> &lines = readLines();
    for (auto _ : state) {
        // The ledger has to be new in each iteration: in a used one the first addReport() would
        // find its lines known already.
        SalesLedger ledger;
        const MergeCounts added = ledger.addReport(lines);
        const MergeCounts again = ledger.addReport(lines);
        if (added.newLines != kLines || again.known != kLines)
            state.SkipWithError("the lines were not told apart");
    }
}
BENCHMARK(mergeOverlapping100k)->Unit(benchmark::kMillisecond);

void linkAndSum100kTo10k(benchmark::State &state)
{
    const QList<SalesLine> &lines = readLines();
    const QList<Work> known = works();
    qsizetype rows = 0;
    for (auto _ : state) {
        // The links are made from the same lines and works that are then passed on with them; keep
        // the three together.
        const QList<Link> links = linkLines(lines, known);
        const QList<EarningsRow> r = earningsRows(lines, links, known, Period());
        rows = r.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(linkAndSum100kTo10k)->Unit(benchmark::kMillisecond);

// The two halves apart.
void link100kTo10k(benchmark::State &state)
{
    const QList<SalesLine> &lines = readLines();
    const QList<Work> known = works();
    for (auto _ : state)
        benchmark::DoNotOptimize(linkLines(lines, known).size());
}
BENCHMARK(link100kTo10k)->Unit(benchmark::kMillisecond);

void sum100k(benchmark::State &state)
{
    const QList<SalesLine> &lines = readLines();
    const QList<Work> known = works();
    // Linked once before the loop, so only the summing is timed.
    const QList<Link> links = linkLines(lines, known);
    for (auto _ : state)
        benchmark::DoNotOptimize(earningsRows(lines, links, known, Period()).size());
}
BENCHMARK(sum100k)->Unit(benchmark::kMillisecond);

// The report as a file, written once.
QString reportFile(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(u"sales-100k.csv"_s);
    if (!QFile::exists(path)) {
        // The file is closed, and so flushed, when f goes out of scope, before the path is handed
        // to an import.
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(report());
    }
    return path;
}

void importReport100k(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = reportFile(dir);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<history::HistoryStore>(dir.filePath(u"h%1.sqlite"_s.arg(++round)));
        state.ResumeTiming();
        const history::SalesImportResult r = session::importSalesReport(*store, path);
        if (!r.ok || r.counts.newLines != kLines)
            state.SkipWithError(qPrintable(r.message()));
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(importReport100k)->Unit(benchmark::kMillisecond);

// The same report again: every line already known.
void importKnownReport100k(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = reportFile(dir);
    history::HistoryStore store(dir.filePath(u"h.sqlite"_s));
    session::importSalesReport(store, path);
    for (auto _ : state) {
        const history::SalesImportResult r = session::importSalesReport(store, path);
        if (!r.ok || r.counts.known != kLines)
            state.SkipWithError(qPrintable(r.message()));
    }
}
BENCHMARK(importKnownReport100k)->Unit(benchmark::kMillisecond);

// 30 daily scans of the works, as a month of the tool's use leaves them.
void saveDailyScans(history::HistoryStore &store, const QList<Work> &known)
{
    QList<StatsTable::Row> rows;
    for (qsizetype w = 0; w < known.size(); ++w) {
        StatsTable::Row r;
        r[StatsTable::Seq] = QString::number(w + 1);
        r[StatsTable::Title] = known.at(w).title;
        r[StatsTable::Page] = u"001"_s;
        r[StatsTable::Item] = known.at(w).item;
        r[StatsTable::Saleable] = u"Available on 3 products"_s;
        r[StatsTable::Views] = QString::number(known.at(w).views);
        rows.append(r);
    }
    for (int day = 0; day < 30; ++day)
        store.saveScan(Category::Art, QDateTime(QDate(2024, 1, 1).addDays(day), QTime(12, 0)), rows, false);
}

// What the Earnings tab does when it fills: the history's 100,000 lines and 10,000 works (read by
// 30 daily scans) read, linked and summed.
void earningsOfTheHistory100kTo10k(benchmark::State &state)
{
    QTemporaryDir dir;
    history::HistoryStore store(dir.filePath(u"h.sqlite"_s));
    const QList<Work> known = works();
    saveDailyScans(store, known);
    session::importSalesReport(store, reportFile(dir));
    qsizetype lines = 0, rowCount = 0;
    for (auto _ : state) {
        const history::Read<history::EarningsData> data = store.earningsData();
        if (!data.ok)
            state.SkipWithError(qPrintable(data.errorString));
        const QList<Link> links = linkLines(data.value.lines, data.value.works);
        const QList<EarningsRow> r = earningsRows(data.value.lines, links, data.value.works, Period());
        lines = data.value.lines.size();
        rowCount = r.size();
        benchmark::DoNotOptimize(rowCount);
    }
    state.counters["lines"] = double(lines);
    state.counters["rows"] = double(rowCount);
}
BENCHMARK(earningsOfTheHistory100kTo10k)->Unit(benchmark::kMillisecond);

// The read alone.
void earningsData100kTo10k(benchmark::State &state)
{
    QTemporaryDir dir;
    history::HistoryStore store(dir.filePath(u"h.sqlite"_s));
    session::importSalesReport(store, reportFile(dir));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.earningsData().value.lines.size());
}
BENCHMARK(earningsData100kTo10k)->Unit(benchmark::kMillisecond);

// The size of a history or database as it lies on disk after its program let it go: the file and
// what SQLite left beside it.
qint64 sizeOnDisk(const QString &path)
{
    return QFileInfo(path).size() + QFileInfo(path + u"-wal"_s).size()
        + QFileInfo(path + u"-journal"_s).size();
}

// One run of a program to its end, its standard output to `output` when given; seconds, or -1.
double timedRun(const QString &program, const QStringList &arguments, const QString &output = {})
{
    QProcess p;
    p.setStandardOutputFile(output.isEmpty() ? QProcess::nullDevice() : output);
    QElapsedTimer timer;
    timer.start();
    p.start(program, arguments);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s %s\n", qPrintable(program), qPrintable(p.errorString()),
            p.readAllStandardError().constData());
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// The tool's import and --earnings against the sqlite3 shell's on the same report, pair by pair.
void compareWithSqliteShell(int pairs)
{
    const QString shell = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (pairs <= 0)
        return;
    if (shell.isEmpty()) {
        std::printf("the sqlite3 shell is missing (Debian's sqlite3 package): no figure against it\n");
        return;
    }
    QTemporaryDir dir;
    const QString report = reportFile(dir);
    const QString ours = dir.filePath(u"ours.sqlite"_s);
    const QString theirs = dir.filePath(u"theirs.sqlite"_s);
    bool ok = true;
    const auto ourImport = [&] {
        QFile::remove(ours);
        QElapsedTimer timer;
        timer.start();
        {
            // A new history, made, filled and let go, as the shell makes, fills and closes its file.
            history::HistoryStore store(ours);
            const history::SalesImportResult r = session::importSalesReport(store, report);
            ok = ok && r.ok && r.counts.newLines == kLines;
        }
        return ok ? double(timer.nsecsElapsed()) / 1e9 : -1.0;
    };
    const auto theirImport = [&] {
        QFile::remove(theirs);
        return timedRun(shell, {theirs, u".import --csv %1 sales"_s.arg(report)});
    };
    const bench::Pairs imports = bench::runPairs(pairs, ourImport, theirImport);
    const std::string load = bench::loadAverage();
    const double size = double(sizeOnDisk(ours)) / double(std::max<qint64>(sizeOnDisk(theirs), 1));
    std::printf("import of %d lines against the sqlite3 shell's .import: time %s (%.0f ms against %.0f ms, "
                "medians), file %.2fx (%.1f MB against %.1f MB), load %s (goal 1.5x each)%s\n",
        kLines, bench::ratioText(bench::spreadOf(imports.ratios)).c_str(), bench::medianOf(imports.a) * 1e3,
        bench::medianOf(imports.b) * 1e3, size, double(sizeOnDisk(ours)) / 1e6,
        double(sizeOnDisk(theirs)) / 1e6, load.c_str(), ok && imports.ok() ? "" : " FAILED");

    // --earnings: the program on a history of 30 scans and the report, against the shell's GROUP BY of
    // the report's lines by work and currency, each run to its end and written to a file.
    {
        history::HistoryStore store(ours);
        saveDailyScans(store, works());
    }
    const QString home = dir.filePath(u"home"_s);
    QDir().mkpath(home);
    const QStringList earnings = {u"--history"_s, ours, u"--earnings"_s, dir.filePath(u"earnings.csv"_s)};
    const QString groupBy
        = u"SELECT Work, 'USD', sum(Quantity), sum(\"Artist Margin (USD)\"), sum(\"Retail Price (USD)\"), "
          "max(\"Order Date\") FROM sales WHERE Status <> 'cancelled' GROUP BY Work ORDER BY 4 DESC, 1"_s;
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + u"/config"_s).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + u"/data"_s).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + u"/cache"_s).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bench::Pairs sums = bench::runPairs(
        pairs, [&] { return timedRun(QStringLiteral(TALLYWICK_PROGRAM), earnings); },
        [&] {
            return timedRun(shell, {u"-csv"_s, theirs, groupBy}, dir.filePath(u"group-by.csv"_s));
        });
    std::printf("--earnings over %d lines and 30 scans of %d works against a GROUP BY in the sqlite3 shell: "
                "%s (%.0f ms against %.0f ms, medians), load %s (goal 1.2x)%s\n",
        kLines, kWorks, bench::ratioText(bench::spreadOf(sums.ratios)).c_str(), bench::medianOf(sums.a) * 1e3,
        bench::medianOf(sums.b) * 1e3, bench::loadAverage().c_str(), sums.ok() ? "" : " FAILED");
    std::fflush(stdout);
}

enum class Order { Dates, Shuffled, CyclingDates };

// Line `i` of a report of `lines` lines over three years: its dates and order number follow `i`,
// so the same `i` is the same line whatever the file's order.
QByteArray reportLine(qint64 i, qint64 lines)
{
    const int day = int(i * 1095 / std::max<qint64>(lines, 1));
    const bool cancelled = i % 17 == 0;
    const char *statuses[] = {"paid", "pending", "to be paid", "paid"};
    return reportDate(day) + ',' + (i % 4 == 0 ? QByteArray("N/A") : reportDate(day + 2)) + ','
        + workField(int(i % 1000003)) + ',' + QByteArray::number(100000 + i / 3) + ",Classic T-Shirt,"
        + (cancelled ? "\"Cancelled: see the help centre, Orders\"" : "United States")
        + ",Australia,Select a region...," + (cancelled ? "cancelled" : statuses[i % 4]) + ','
        + QByteArray::number(1 + i % 3) + ',' + QByteArray::number(24 + i % 7) + ".32,15.20,"
        + QByteArray::number(4 + i % 5) + ".86\n";
}

// A report of `lines` lines (or, with `megabytes` > 0, of that size) in the order asked for, written
// as it is made; the number of lines written.
qint64 writeReport(const QString &path, qint64 lines, qint64 megabytes, Order order)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    QByteArray block = "Order Date,Ship Date,Work,Order #,Product,Fulfilment Country,Destination Country,"
                       "Destination State,Status,Quantity,Retail Price (USD),Manufacturing Price (USD),"
                       "Artist Margin (USD)\n";
    if (megabytes > 0)
        lines = (megabytes << 20) / reportLine(lines / 2, lines).size();
    const qint64 days = 1095;
    if (order == Order::CyclingDates)
        lines = std::max<qint64>(lines / days, 1) * days; // as many lines each day
    // A step through the lines that visits each once: prime to their number, far from 1.
    qint64 stride = lines / 2 + 7919;
    while (std::gcd(stride, lines) != 1)
        ++stride;
    const qint64 perDay = lines / days;
    for (qint64 k = 0; k < lines; ++k) {
        qint64 i = k;
        if (order == Order::Shuffled)
            i = (k * stride) % lines;
        else if (order == Order::CyclingDates)
            i = (k % days) * perDay + k / days; // one line of each day, then the next of each
        block += reportLine(i, lines);
        if (block.size() >= (1 << 20)) {
            if (f.write(block) != block.size())
                return -1;
            block.clear();
        }
    }
    return f.write(block) == block.size() ? lines : -1;
}

struct ImportRun
{
    double seconds = 0;
    double peakMb = 0;
    qint64 lines = 0;
    bool ok = false;
};

ImportRun timedImport(qint64 lines, qint64 megabytes, Order order)
{
    ImportRun run;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sales.csv"_s);
    run.lines = writeReport(path, lines, megabytes, order);
    if (run.lines < 0)
        return run;
    auto store = std::make_unique<history::HistoryStore>(dir.filePath(u"h.sqlite"_s));
    resetPeakResident();
    QElapsedTimer timer;
    timer.start();
    const history::SalesImportResult r = session::importSalesReport(*store, path);
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.peakMb = peakResidentMb();
    run.ok = r.ok && r.counts.newLines == run.lines;
    if (!run.ok)
        std::fprintf(stderr, "import failed: %s\n", qPrintable(r.message()));
    return run;
}

// Each import in a program of its own (this one again), so that its peak memory is its own.
ImportRun importApart(qint64 lines, qint64 megabytes, Order order)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        {u"--one-import"_s, QString::number(int(order)), QString::number(lines), QString::number(megabytes)});
    ImportRun run;
    if (!child.waitForFinished(-1))
        return run;
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 4)
        return run;
    run.seconds = figures.at(0).toDouble();
    run.peakMb = figures.at(1).toDouble();
    run.lines = figures.at(2).toLongLong();
    run.ok = figures.at(3) == "1";
    return run;
}

void runImportsAtScale(qint64 orderLines, qint64 importMegabytes)
{
    if (orderLines > 0) {
        const ImportRun sorted = importApart(orderLines, 0, Order::Dates);
        const ImportRun shuffled = importApart(orderLines, 0, Order::Shuffled);
        std::printf("import of %lld lines: in date order %.2f s, shuffled %.2f s: %.2fx (goal 1.5x)%s\n",
            (long long)orderLines, sorted.seconds, shuffled.seconds, shuffled.seconds / sorted.seconds,
            sorted.ok && shuffled.ok ? "" : " FAILED");
    }
    if (importMegabytes > 0) {
        for (const Order order : {Order::Dates, Order::CyclingDates}) {
            const ImportRun run = importApart(0, importMegabytes, order);
            std::printf("import of a %lld MB report (%lld lines) %s: %.1f s, peak memory (VmHWM) %.0f MB "
                        "(goal 250 MB)%s\n",
                (long long)importMegabytes, (long long)run.lines,
                order == Order::Dates ? "in date order" : "cycling through its dates", run.seconds,
                run.peakMb, run.ok ? "" : " FAILED");
        }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // Our own options, before the benchmark library reads the rest.
    int kept = 1;
    qint64 orderLines = 100000;
    qint64 importMegabytes = 64;
    int pairs = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--order-lines") == 0 && i + 1 < argc)
            orderLines = QByteArray(argv[++i]).toLongLong();
        else if (std::strcmp(argv[i], "--import-mb") == 0 && i + 1 < argc)
            importMegabytes = QByteArray(argv[++i]).toLongLong();
        else if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc)
            pairs = QByteArray(argv[++i]).toInt();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    QCoreApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--one-import") == 0) {
        const ImportRun run = timedImport(QByteArray(argv[3]).toLongLong(), QByteArray(argv[4]).toLongLong(),
            Order(QByteArray(argv[2]).toInt()));
        std::printf("%.3f %.1f %lld %d\n", run.seconds, run.peakMb, (long long)run.lines, run.ok ? 1 : 0);
        return run.ok ? 0 : 1;
    }
    compareWithSqliteShell(pairs);
    runImportsAtScale(orderLines, importMegabytes);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// SPDX-License-Identifier: MIT
// Launch to first page: the window (as `tallywick` builds it, against the sample market on 127.0.0.1)
// from the start of its process to its pane's first documentComplete, against a minimal one-view
// program (a QWebEngineView on the same kind of profile, to the same page's loadFinished), without a
// history and with three years of one: 1,095 daily scans of a few hundred works, made once per run
// with the history store. Runs interleave, each in a process of its own; a first round warms the
// profiles and is not counted. Prints the median of each, the ratios, and how long the window then
// takes to fill its History tab (busy right after its first page).
//
// The shipped program too: `tallywick --site-root ROOT` (the binary the build installs, through its own
// main()), without a history and with the same one (--history), each from its launch until the site
// has answered its first page, the minimal program timed to the same answer in the same round; each
// round's ratio, printed as the median and spread (lowest-highest) of the rounds with the load average.
// Goal: 1.1x at most, with and without a history.
//   bench_window_start [--runs N (15)] [--works M (300)]
#include "browser/browserprofile.h"
#include "history/historystore.h"
#include "pairs.h"
#include "samplemarket.h"
#include "site/siteaddress.h"
#include "text/numberformat.h"
#include "windowbench.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include <sys/resource.h>

using namespace Qt::StringLiterals;
using windowbench::say;

namespace {

constexpr int kHistoryDays = 1095;
constexpr int kChildTimeLimitMs = 60000;
constexpr int kPauseMs = 100;

// CPU time of this process so far (user and system, its threads; not the engine's processes).
qint64 ownCpuUs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec
        + usage.ru_stime.tv_usec;
}

// The window's child run: prints "first-page" at the pane's first documentComplete and ends.
int windowChild(const QString &siteRoot, const QString &historyPath)
{
    std::unique_ptr<history::HistoryStore> store;
    int rc = 1;
    {
        // The history is opened where the program opens it: once the first page's request has gone.
        windowbench::Window w(siteRoot, [&store, &historyPath]() -> history::HistoryStore * {
            if (historyPath.isEmpty())
                return nullptr;
            QElapsedTimer opening;
            opening.start();
            store = std::make_unique<history::HistoryStore>(historyPath);
            say(u"history-opened %1"_s.arg(opening.nsecsElapsed() / 1000));
            return store.get();
        });
        // Heard after the window's own handlers, as in the program.
        w.open([&w, &rc] {
            QObject::connect(
                w.pane(), &Browser::documentComplete, w.window(),
                [&rc](const LoadResult &result) {
                    say(u"first-page %1"_s.arg(ownCpuUs()));
                    rc = result.ok ? 0 : 1;
                    // The History tab is filled by a zero timer the window sets at this page; this one
                    // comes after it, so the window is idle again.
                    QTimer::singleShot(0, qApp, [] {
                        say(u"history-filled"_s);
                        QCoreApplication::quit();
                    });
                },
                Qt::SingleShotConnection);
        });
        QApplication::exec();
    }
    return rc;
}

// The minimal program's child run: one view, its page, loadFinished.
int minimalChild(const QString &address)
{
    QWebEngineProfile *profile = createBrowserProfile({QStringLiteral("tallywick"), {}, {}});
    int rc = 1;
    {
        QWebEngineView view;
        view.setPage(new QWebEnginePage(profile, &view));
        QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view, [&rc](bool ok) {
            say(u"first-page %1"_s.arg(ownCpuUs()));
            rc = ok ? 0 : 1;
            QCoreApplication::quit();
        });
        view.showMaximized();
        view.load(QUrl(address));
        QApplication::exec();
    }
    delete profile;
    return rc;
}

// A scan of `works` works on day `day`: the counts grow by the day, one work in ten is private.
QList<StatsTable::Row> scanRows(const QString &siteRoot, int works, int day)
{
    QList<StatsTable::Row> rows;
    rows.reserve(works);
    for (int i = 0; i < works; ++i) {
        StatsTable::Row r;
        r[StatsTable::Seq] = text::zeroPadded(i + 1, 5);
        r[StatsTable::Title] = u"The Golden Harbour at Dusk, number %1"_s.arg(i);
        r[StatsTable::Page] = text::zeroPadded(i / 25 + 1, 3);
        r[StatsTable::Item] = u"%1/works/%2-the-golden-harbour-at-dusk/edit"_s.arg(siteRoot).arg(1001 + i);
        r[StatsTable::Saleable] = i % 10 == 0 ? u"Not Visible"_s : u"Available on 12 products"_s;
        r[StatsTable::Sales] = text::zeroPadded(i % 40 + day / 3, 4);
        r[StatsTable::Comments] = text::zeroPadded(i % 15, 4);
        r[StatsTable::Favourtings] = text::zeroPadded(i % 300 + day, 4);
        r[StatsTable::Views] = text::zeroPadded(i % 2500 + day * 7, 4);
        rows.append(std::move(r));
    }
    return rows;
}

QString makeHistory(const QString &path, const QString &siteRoot, int works)
{
    history::HistoryStore store(path);
    if (!store.isOpen())
        return store.errorString();
    const QDateTime first(QDate::currentDate().addDays(-kHistoryDays), QTime(6, 0));
    for (int day = 0; day < kHistoryDays; ++day) {
        const history::SaveResult r
            = store.saveScan(Category::Art, first.addDays(day), scanRows(siteRoot, works, day), false);
        if (!r.ok)
            return r.errorString;
    }
    return {};
}

QList<double> doubles(const QList<qint64> &values)
{
    QList<double> out;
    for (const qint64 v : values)
        out.append(double(v));
    return out;
}

double median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0.0 : n % 2 ? double(values[n / 2]) : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

struct Variant
{
    QString name;
    QStringList childArguments;
    QString home;
    QList<qint64> times; // launch to first page
    QList<qint64> fillTimes; // first page to the History tab filled (the window)
    QList<qint64> cpuUs; // the program's own CPU time to its first page
    QList<qint64> openUs; // the history store's opening, in microseconds (the window with a history)
    QList<qint64> answered; // launch to the site's answer to the first page it asks for
    QString program; // the shipped program, run as it is installed (empty: this benchmark's child)
};

// Runs the children one after the other, event-driven: the market in this process answers them.
class StartBench : public QObject
{
public:
    StartBench(QList<Variant> *variants, int rounds, samplemarket::SampleMarket *market)
        : m_variants(variants)
        , m_rounds(rounds)
        , m_market(market)
    {
    }

    void start() { next(); }

private:
    void next()
    {
        if (m_run == m_rounds * m_variants->size()) {
            QCoreApplication::exit(0);
            return;
        }
        const qsizetype round = m_run / m_variants->size();
        // The order is shuffled every round: none of them always comes first, and none always follows
        // the same one (a run that ended leaves its engine's processes exiting beside the next).
        if (m_run % m_variants->size() == 0) {
            m_order.resize(m_variants->size());
            std::iota(m_order.begin(), m_order.end(), 0);
            std::shuffle(m_order.begin(), m_order.end(), m_shuffle);
        }
        Variant &v = (*m_variants)[m_order.at(m_run % m_variants->size())];
        const bool counted = round > 0;
        ++m_run;
        auto *child = new QProcess(this);
        child->setProcessEnvironment(windowbench::childEnvironment(v.home));
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        auto *limit = new QTimer(child);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, child, [child, &v] {
            std::fprintf(stderr, "bench_window_start: %s gave no first page within %d s\n",
                qPrintable(v.name), kChildTimeLimitMs / 1000);
            child->kill();
            QCoreApplication::exit(1);
        });
        auto timer = std::make_shared<QElapsedTimer>();
        auto seen = std::make_shared<bool>(false);
        auto answered = std::make_shared<bool>(false);
        // The site's answer to the first page the run asks for; the shipped program ends there.
        connect(m_market, &samplemarket::SampleMarket::answered, child,
            [child, timer, answered, counted, &v](const QString &method, const QString &, int status) {
                if (*answered || method != u"GET"_s || status <= 0)
                    return;
                *answered = true;
                if (counted)
                    v.answered.append(timer->elapsed());
                if (!v.program.isEmpty())
                    child->kill();
            });
        connect(child, &QProcess::readyReadStandardOutput, child, [child, timer, seen, counted, &v] {
            const QByteArray out = child->readAllStandardOutput();
            if (const qsizetype at = out.indexOf("history-opened "); at >= 0 && counted)
                v.openUs.append(out.mid(at + 15, out.indexOf('\n', at) - at - 15).toLongLong());
            if (const qsizetype at = out.indexOf("first-page "); !*seen && at >= 0) {
                *seen = true;
                if (counted) {
                    v.times.append(timer->elapsed());
                    v.cpuUs.append(out.mid(at + 11, out.indexOf('\n', at) - at - 11).toLongLong());
                }
            }
            if (out.contains("history-filled") && counted)
                v.fillTimes.append(timer->elapsed() - v.times.constLast());
        });
        connect(child, &QProcess::finished, this,
            [this, child, seen, answered, &v](int code, QProcess::ExitStatus status) {
                child->deleteLater();
                const bool ended
                    = v.program.isEmpty() ? status == QProcess::NormalExit && code == 0 && *seen : *answered;
                if (!ended) {
                    std::fprintf(stderr, "bench_window_start: the %s run failed (exit %d)\n",
                        qPrintable(v.name), code);
                    QCoreApplication::exit(1);
                    return;
                }
                // A moment for the run's engine to go before the next starts.
                QTimer::singleShot(kPauseMs, this, [this] { next(); });
            });
        limit->start(kChildTimeLimitMs);
        timer->start();
        child->start(
            v.program.isEmpty() ? QCoreApplication::applicationFilePath() : v.program, v.childArguments);
    }

    QList<Variant> *m_variants;
    int m_rounds;
    samplemarket::SampleMarket *m_market;
    qsizetype m_run = 0;
    std::vector<qsizetype> m_order;
    std::mt19937 m_shuffle {20270103};
};

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--window-child") == 0)
        return windowbench::childMain(
            argc, argv, [](const QStringList &a) { return windowChild(a.value(2), a.value(3)); });
    if (argc >= 2 && qstrcmp(argv[1], "--minimal-child") == 0)
        return windowbench::childMain(
            argc, argv, [](const QStringList &a) { return minimalChild(a.value(2)); });

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"runs"_s, u"Counted runs of each."_s, u"N"_s, u"15"_s});
    parser.addOption({u"works"_s, u"Works in each scan of the history."_s, u"M"_s, u"300"_s});
    parser.parse(QCoreApplication::arguments()); // Google Benchmark's options from ./run bench stay unread
    if (!windowbench::selectedBy(QCoreApplication::arguments(), u"bench_window_start"_s))
        return 0;
    const int runs = std::max(1, parser.value(u"runs"_s).toInt());
    const int works = std::max(1, parser.value(u"works"_s).toInt());

    samplemarket::SampleMarket market;
    if (!market.listen(0)) {
        std::fprintf(stderr, "bench_window_start: the sample market could not start: %s\n",
            qPrintable(market.errorString()));
        return 1;
    }
    const QString root = market.siteRootText();
    QTemporaryDir dir;
    const QString historyPath = dir.filePath(u"history.sqlite"_s);
    QElapsedTimer made;
    made.start();
    if (const QString error = makeHistory(historyPath, root, works); !error.isEmpty()) {
        std::fprintf(stderr, "bench_window_start: the history could not be made: %s\n", qPrintable(error));
        return 1;
    }
    say(u"history: %1 daily scans of %2 works, %3 MB, made in %4 s"_s
            .arg(QLocale(QLocale::English).toString(kHistoryDays))
            .arg(works)
            .arg(double(QFileInfo(historyPath).size()) / (1024 * 1024), 0, 'f', 1)
            .arg(double(made.elapsed()) / 1000, 0, 'f', 1));

    const QString first = homeAddress(root);
    const auto variant = [&dir](const QString &name, const QStringList &arguments, const QString &home) {
        Variant v;
        v.name = name;
        v.childArguments = arguments;
        v.home = dir.filePath(home);
        return v;
    };
    const auto shipped = [&](const QString &name, const QStringList &arguments, const QString &home) {
        Variant v = variant(name, arguments, home);
        v.program = QStringLiteral(TALLYWICK_PROGRAM);
        return v;
    };
    QList<Variant> variants {
        variant(u"minimal one-view program"_s, {u"--minimal-child"_s, first}, u"minimal"_s),
        variant(u"window, no history"_s, {u"--window-child"_s, root, QString()}, u"bare"_s),
        variant(u"window, 1,095-day history"_s, {u"--window-child"_s, root, historyPath}, u"history"_s),
        shipped(u"tallywick, a new history"_s, {u"--site-root"_s, root}, u"program"_s),
        shipped(u"tallywick, 1,095-day history"_s, {u"--site-root"_s, root, u"--history"_s, historyPath},
            u"program-history"_s),
    };
    StartBench bench(&variants, runs + 1, &market);
    QTimer::singleShot(0, &bench, &StartBench::start);
    if (const int rc = QCoreApplication::exec(); rc != 0)
        return rc;

    say(u"launch to first page, median of %1 interleaved runs (first page: %2):"_s.arg(runs).arg(first));
    const double base = median(variants.at(0).times);
    for (const Variant &v : std::as_const(variants)) {
        if (!v.program.isEmpty())
            continue; // timed to the site's answer only, below
        const double m = median(v.times);
        say(u"  %1 %2 ms  %3x  (runs: %4)"_s.arg(v.name, -28)
                .arg(m, 7, 'f', 1)
                .arg(base > 0 ? m / base : 0.0, 0, 'f', 2)
                .arg([&v] {
                    QStringList t;
                    for (qint64 ms : v.times)
                        t << QString::number(ms);
                    return t.join(u' ');
                }()));
    }
    say(u"its own CPU time to the first page (this process, not the engine's; steadier on a busy machine):"_s);
    const double baseCpu = median(variants.at(0).cpuUs);
    for (const Variant &v : std::as_const(variants)) {
        if (!v.program.isEmpty())
            continue;
        const double m = median(v.cpuUs);
        say(u"  %1 %2 ms  %3x"_s.arg(v.name, -28)
                .arg(m / 1000, 7, 'f', 1)
                .arg(baseCpu > 0 ? m / baseCpu : 0.0, 0, 'f', 2));
    }
    for (const Variant &v : std::as_const(variants)) {
        if (!v.fillTimes.isEmpty())
            say(u"  %1 then fills its History tab in %2 ms (median)"_s.arg(v.name).arg(
                median(v.fillTimes), 0, 'f', 1));
    }
    for (const Variant &v : std::as_const(variants)) {
        if (!v.openUs.isEmpty())
            say(u"  %1: opening the history store takes %2 ms (median), once the first page's request has gone"_s
                    .arg(v.name)
                    .arg(median(v.openUs) / 1000, 0, 'f', 1));
    }
    say(u"the shipped program from its launch to the site's answer to its first page, against the minimal "
        "program to the same answer (each round's ratio; median [lowest-highest]), load %1:"_s.arg(
            QString::fromStdString(bench::loadAverage())));
    say(u"  %1 %2 ms"_s.arg(variants.at(0).name, -30)
            .arg(bench::medianOf(doubles(variants.at(0).answered)), 0, 'f', 1));
    for (qsizetype i = 3; i < variants.size(); ++i) {
        const Variant &v = variants.at(i);
        QList<double> ratios;
        for (qsizetype r = 0; r < std::min(v.answered.size(), variants.at(0).answered.size()); ++r)
            ratios.append(
                double(v.answered.at(r)) / double(std::max<qint64>(variants.at(0).answered.at(r), 1)));
        say(u"  %1 %2 ms  %3"_s.arg(v.name, -30)
                .arg(bench::medianOf(doubles(v.answered)), 0, 'f', 1)
                .arg(QString::fromStdString(bench::ratioText(bench::spreadOf(ratios)))));
    }
    say(u"goal: the window, and the shipped program, at most 1.1x the minimal program, with any history"_s);
    return 0;
}

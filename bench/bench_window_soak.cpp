// SPDX-License-Identifier: MIT
// The window's memory with use: the window (as `tallywick` builds it, with a history) against the demo's
// sample market on 127.0.0.1, signed in through the pane's form, then scans of the art list one after
// the other, the History tab shown after each and the market a day on before the next (as the demo's
// "Next market day"), so every scan has changes to show. Prints the window process's resident memory
// (VmRSS; the engine's own processes apart, summed beside it) after scans 1, 10, 25 and 50. Goal: at
// most 20 MB more after the last scan than after the first.
//
// Then the same soak once more on an accessibility bus, as a screen reader's desktop runs the window
// (a session bus of its own with the bus behind it: tests/unit/with-accessibility-bus.sh under
// dbus-run-session), the window read after each scan as a screen reader reads it (every object's name,
// role, text and state, down to each cell of the tables), and its growth beside the first's. Goal: at
// most 10 MB over 50 scans.
//   bench_window_soak [--scans N (50)] [--no-accessibility-bus]
#include "app/historytab.h"
#include "history/historystore.h"
#include "pairs.h"
#include "samplemarket.h"
#include "scan/scancontroller.h"
#include "site/siteaddress.h"
#include "windowbench.h"

#include <QAccessible>
#include <QCommandLineParser>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>

#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;
using windowbench::say;

namespace {

constexpr int kTimeLimitMs = 15 * 60 * 1000;

bool isCheckpoint(int scan, int scans)
{
    return scan == 1 || scan == 10 || scan == 25 || scan == scans;
}

// The child: the window, its sign-in and its scans. Prints "scanned N RSS_KB" after each scan (the
// History tab shown) and reads a line on standard input before the next: the market's new day.
// What a screen reader asks of the window after a scan: every object's name, role, text and state, down
// to each cell of the tables. Counts the objects.
qsizetype readAloud(QAccessibleInterface *object, int depth = 0)
{
    if (!object || !object->isValid() || depth > 64)
        return 0;
    qsizetype seen = 1;
    (void)object->text(QAccessible::Name);
    (void)object->text(QAccessible::Value);
    (void)object->role();
    (void)object->state();
    const int children = object->childCount();
    for (int i = 0; i < children; ++i)
        seen += readAloud(object->child(i), depth + 1);
    return seen;
}

class Soak : public QObject
{
public:
    Soak(windowbench::Window *w, const QString &siteRoot, int scans, bool reader)
        : m_w(w)
        , m_root(siteRoot)
        , m_scans(scans)
        , m_reader(reader)
        , m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        m_tabs = m_w->window()->findChild<QTabWidget *>();
        m_input.setEnabled(false);
        connect(&m_input, &QSocketNotifier::activated, this, &Soak::readGoOn);
        m_signIn = connect(m_w->pane(), &Browser::documentComplete, this, &Soak::signInStep);
        connect(m_w->window()->scanController(), &ScanController::finished, this, &Soak::scanned);
    }

private:
    void fail(const QString &why)
    {
        std::fprintf(stderr, "bench_window_soak: %s\n", qPrintable(why));
        QCoreApplication::exit(1);
    }

    // The home page, then the sign-in page, whose form is filled and sent, then the account's page.
    void signInStep(const LoadResult &result)
    {
        if (!result.ok)
            return fail(u"%1 did not load: %2"_s.arg(result.address, result.errorString));
        ++m_signInLoads;
        if (m_signInLoads == 1) {
            m_w->pane()->navigate(m_root + u"/signin"_s);
        } else if (m_signInLoads == 2) {
            m_w->pane()->page()->runJavaScript(u"document.getElementById('user').value = 'demo';"
                                               "document.getElementById('password').value = 'demo';"
                                               "document.getElementById('signin').submit();"_s);
        } else {
            disconnect(m_signIn);
            if (!result.address.endsWith(u"/mybubble"_s))
                return fail(u"the sign-in ended on %1"_s.arg(result.address));
            startScan();
        }
    }

    void startScan()
    {
        // As a person does: back to the RedBubble tab, the art list, START.
        m_tabs->setCurrentIndex(0);
        m_w->window()->findChild<QRadioButton *>(u"optArt"_s)->click();
        m_w->window()->findChild<QPushButton *>(u"cmdGO"_s)->click();
    }

    void scanned(const ScanOutcome &outcome)
    {
        if (!outcome.completed())
            return fail(u"scan %1 stopped: %2"_s.arg(m_done + 1).arg(outcome.stop->message()));
        ++m_done;
        m_tabs->setCurrentWidget(m_w->window()->historyTab());
        // Measured once the tab has been shown and painted.
        QTimer::singleShot(0, this, [this] {
            if (m_reader)
                readAloud(QAccessible::queryAccessibleInterface(m_w->window()));
            say(u"scanned %1 %2"_s.arg(m_done).arg(windowbench::residentKb()));
            if (m_done == m_scans) {
                QCoreApplication::exit(0);
                return;
            }
            m_input.setEnabled(true);
        });
    }

    void readGoOn()
    {
        char c = 0;
        if (::read(STDIN_FILENO, &c, 1) != 1)
            return fail(u"the benchmark went away"_s);
        if (c != '\n')
            return;
        m_input.setEnabled(false);
        startScan();
    }

    windowbench::Window *m_w;
    QString m_root;
    int m_scans;
    bool m_reader;
    QSocketNotifier m_input;
    QTabWidget *m_tabs = nullptr;
    QMetaObject::Connection m_signIn;
    int m_signInLoads = 0;
    int m_done = 0;
};

int soakChild(const QString &siteRoot, int scans, const QString &historyPath, bool reader)
{
    history::HistoryStore store(historyPath);
    int rc = 1;
    {
        windowbench::Window w(siteRoot, [&store] { return &store; });
        std::unique_ptr<Soak> soak;
        w.open([&] { soak = std::make_unique<Soak>(&w, siteRoot, scans, reader); });
        rc = QApplication::exec();
    }
    return rc;
}

// The resident memory (kB) of every process below `pid`: the engine's zygote, renderers and helpers.
qint64 descendantsKb(qint64 pid)
{
    QMap<qint64, qint64> parentOf;
    QDirIterator it(u"/proc"_s, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        bool isPid = false;
        const qint64 p = it.nextFileInfo().fileName().toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(u"/proc/%1/stat"_s.arg(p));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // pid (comm) state ppid ...: the name may hold spaces, so read after its last ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        parentOf.insert(p, fields.value(1).toLongLong());
    }
    qint64 kb = 0;
    for (auto i = parentOf.cbegin(); i != parentOf.cend(); ++i) {
        qint64 up = i.value();
        while (up > 1 && up != pid)
            up = parentOf.value(up, 0);
        if (up != pid)
            continue;
        QFile status(u"/proc/%1/status"_s.arg(i.key()));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &l : status.readAll().split('\n')) {
            if (l.startsWith("VmRSS:"))
                kb += l.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return kb;
}

struct SoakRun
{
    bool ok = false;
    bool bus = false;
    double seconds = 0;
    QMap<int, qint64> own; // after scan N: the window's VmRSS, kB
    QMap<int, qint64> engine; // the engine's processes, kB
    double growthMb() const { return own.isEmpty() ? 0 : double(own.last() - own.first()) / 1024; }
};

// One soak, its child in a process of its own; on an accessibility bus when `bus`.
SoakRun runSoak(samplemarket::SampleMarket &market, int scans, bool bus)
{
    SoakRun run;
    run.bus = bus;
    QTemporaryDir dir;
    QProcess child;
    child.setProcessEnvironment(windowbench::childEnvironment(dir.filePath(u"home"_s)));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QMap<int, qint64> &own = run.own;
    QMap<int, qint64> &engine = run.engine;
    QByteArray pending;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &child, [&] {
        pending += child.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).split(' ');
            pending.remove(0, end + 1);
            if (words.value(0) != "scanned")
                continue;
            const int n = words.value(1).toInt();
            if (isCheckpoint(n, scans)) {
                own.insert(n, words.value(2).toLongLong());
                engine.insert(n, descendantsKb(child.processId()));
            }
            if (n < scans) {
                market.setDay(market.settings().day + 1);
                child.write("\n");
            }
        }
    });
    QObject::connect(&child, &QProcess::finished, qApp, [](int code, QProcess::ExitStatus status) {
        QCoreApplication::exit(status == QProcess::NormalExit && code == 0 ? 0 : 1);
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &child, [&child] {
        std::fprintf(stderr, "bench_window_soak: not done within %d minutes\n", kTimeLimitMs / 60000);
        child.kill();
    });
    limit.start(kTimeLimitMs);
    QElapsedTimer timer;
    timer.start();
    const QStringList soak
        = {QCoreApplication::applicationFilePath(), u"--soak-child"_s, market.siteRootText(),
            QString::number(scans), dir.filePath(u"history.sqlite"_s), bus ? u"reader"_s : QString()};
    if (bus) {
        // The window's process is then below the bus's: its own figures come from its own lines.
        child.start(u"dbus-run-session"_s,
            QStringList {u"--"_s, u"sh"_s, QStringLiteral(TALLYWICK_ACCESSIBILITY_BUS)} + soak);
    } else {
        child.start(soak.first(), soak.mid(1));
    }
    if (QCoreApplication::exec() != 0 || !own.contains(scans)) {
        std::fprintf(
            stderr, "bench_window_soak: the window's run failed%s\n", bus ? " (accessibility bus)" : "");
        return run;
    }
    run.seconds = double(timer.elapsed()) / 1000;
    run.ok = true;
    return run;
}

void report(const SoakRun &run, const samplemarket::SampleMarket &market, int scans)
{
    const QMap<int, qint64> &own = run.own;
    const QMap<int, qint64> &engine = run.engine;
    say(u"%1 scans of the demo's art list (%2 works)%3, History tab shown after each, in %4 s:"_s.arg(scans)
            .arg(market.settings().worksPerCategory.value(u"art"_s))
            .arg(run.bus ? u" on an accessibility bus"_s : QString())
            .arg(run.seconds, 0, 'f', 1));
    for (auto i = own.cbegin(); i != own.cend(); ++i)
        say(u"  after scan %1: window %2 MB (%3 %4 MB)"_s.arg(i.key(), 2)
                .arg(double(i.value()) / 1024, 6, 'f', 1)
                .arg(run.bus ? u"the buses', the window's and the engine's processes"_s
                             : u"the engine's processes"_s)
                .arg(double(engine.value(i.key())) / 1024, 0, 'f', 1));
    const double growth = double(own.value(scans) - own.first()) / 1024;
    say(u"growth after the first scan: %1 MB (goal: at most 20 MB; load %2)"_s.arg(growth, 0, 'f', 1)
            .arg(QString::fromStdString(bench::loadAverage())));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--soak-child") == 0)
        return windowbench::childMain(argc, argv, [](const QStringList &a) {
            return soakChild(a.value(2), a.value(3).toInt(), a.value(4), a.value(5) == u"reader"_s);
        });

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"scans"_s, u"Scans one after the other."_s, u"N"_s, u"50"_s});
    parser.addOption({u"no-accessibility-bus"_s, u"Only the soak without an accessibility bus."_s});
    parser.parse(QCoreApplication::arguments()); // Google Benchmark's options from ./run bench stay unread
    if (!windowbench::selectedBy(QCoreApplication::arguments(), u"bench_window_soak"_s))
        return 0;
    const int scans = std::max(1, parser.value(u"scans"_s).toInt());

    samplemarket::SampleMarket market; // the demo's account
    if (!market.listen(0)) {
        std::fprintf(stderr, "bench_window_soak: the sample market could not start: %s\n",
            qPrintable(market.errorString()));
        return 1;
    }
    const SoakRun plain = runSoak(market, scans, false);
    if (!plain.ok)
        return 1;
    report(plain, market, scans);
    if (parser.isSet(u"no-accessibility-bus"_s))
        return 0;
    if (QStandardPaths::findExecutable(u"dbus-run-session"_s).isEmpty()
        || !QFile::exists(QStringLiteral(TALLYWICK_ACCESSIBILITY_BUS))) {
        say(u"no accessibility bus here (dbus-run-session, at-spi2-core): the soak on it is left out"_s);
        return 0;
    }
    market.setDay(0);
    const SoakRun bus = runSoak(market, scans, true);
    if (!bus.ok)
        return 1;
    report(bus, market, scans);
    say(u"on the accessibility bus: %1 MB after scan 1, growth %2 MB against %3 MB without it (goal: at "
        "most 10 MB over 50 scans)"_s.arg(double(bus.own.first()) / 1024, 0, 'f', 1)
            .arg(bus.growthMb(), 0, 'f', 1)
            .arg(plain.growthMb(), 0, 'f', 1));
    return 0;
}

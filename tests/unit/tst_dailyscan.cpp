// SPDX-License-Identifier: MIT
// The daily scan's parts: the units systemd is given, turning the timer on and off through
// `systemctl --user` (a stand-in on PATH that records its arguments where no user manager runs, the real
// one where it does), the words of what sold, and the words on a private session bus.

#include "session/dailyscan.h"
#include "session/notifier.h"
#include "session/soldword.h"
#include "sessionbus.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// systemd-analyze with no user manager: a private runtime folder, then it checks the files alone.
struct Verified
{
    // Stays at -1 when the tool did not start or finish in time, so that is not mistaken for the 0
    // of units that passed.
    int exitCode = -1;
    QString said;
};

// Both units are named in one call, so the timer is checked together with the service it starts.
// The runtime folder is removed on return, which is why the process has to be waited for here.
Verified verifyUnits(const QString &folder)
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess verify;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    verify.setProcessEnvironment(env);
    // Complaints on standard error then land in the same text as ordinary output, and a failed
    // test can print them.
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start(u"systemd-analyze"_s,
        {u"verify"_s, u"--user"_s, folder + u'/' + session::timerName(),
            folder + u'/' + session::serviceName()});
    if (!verify.waitForFinished(60000))
        return {};
    return {verify.exitCode(), QString::fromLocal8Bit(verify.readAll())};
}

// Whether `systemctl --user` reaches a user manager on this machine.
bool userManagerAnswers()
{
    // A missing systemctl makes the wait fail, which counts as no manager. The exit status is
    // tested before the exit code, because the code means something only after a normal exit.
    QProcess systemctl;
    systemctl.start(u"systemctl"_s, {u"--user"_s, u"show-environment"_s});
    return systemctl.waitForFinished(10000) && systemctl.exitStatus() == QProcess::NormalExit
        && systemctl.exitCode() == 0;
}

// A `systemctl` of the test's own, first on PATH: each call's arguments a line in `log`, and for
// list-timers the line a manager would print; `noManager`: it answers as systemctl does without one.
class StandInSystemctl
{
public:
    // Saves PATH before changing it, then writes the script with the log's path in place of %1.
    // "$*" joins the arguments with spaces, so one call becomes one line such as "--user
    // daemon-reload". Create it before the code under test looks up systemctl.
    explicit StandInSystemctl(bool noManager)
        : m_path(qEnvironmentVariable("PATH"))
    {
        const QString script = noManager
            ? u"#!/bin/sh\necho \"$*\" >> '%1'\necho 'Failed to connect to bus: No medium found' >&2\nexit 1\n"_s
            : u"#!/bin/sh\necho \"$*\" >> '%1'\ncase \"$*\" in\n*list-timers*) echo 'NEXT LEFT LAST "
              "PASSED UNIT ACTIVATES'; echo 'Tue 2027-01-05 09:02:41 UTC 10h left n/a n/a "
              "tallywick-daily.timer tallywick-daily.service';;\nesac\nexit 0\n"_s;
        QFile file(m_dir.filePath(u"systemctl"_s));
        if (file.open(QIODevice::WriteOnly))
            file.write(script.arg(log()).toUtf8());
        // Closed before it is run: Linux can refuse to execute a file that is still open for
        // writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (m_dir.path() + u':' + m_path).toLocal8Bit());
    }
    // PATH belongs to the whole process. Without this, later tests would still look first in a
    // folder that is deleted with this object, and the test of the real manager would not see the
    // user's own PATH.
    ~StandInSystemctl() { qputenv("PATH", m_path.toLocal8Bit()); }
    // A copy would put PATH back a second time, at a moment nobody expects.
    StandInSystemctl(const StandInSystemctl &) = delete;
    StandInSystemctl &operator=(const StandInSystemctl &) = delete;

    QString log() const { return m_dir.filePath(u"calls.log"_s); }
    // No log yet means no call was made, which gives an empty list. The lines are in the order of
    // the calls and add up over the object's life, so a later step has to skip the earlier ones.
    QStringList calls() const
    {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    // Holds the script and its log, and removes both at the end.
    QTemporaryDir m_dir;
    QString m_path;
};

// Runs one switch to its end and returns the state it reports. The spy is connected before start()
// so that the signal cannot slip by. After 30 seconds without one, a default state comes back, and
// the caller's checks have to catch that.
session::DailyScanState switched(session::DailyScanSwitch &timer, const std::function<void()> &start)
{
    QSignalSpy done(&timer, &session::DailyScanSwitch::finished);
    start();
    if (!done.wait(30000))
        return {};
    return done.first().first().value<session::DailyScanState>();
}

} // namespace

class TestDailyScan : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void unitsPassSystemd_data();
    void unitsPassSystemd();
    void aBadTimeFailsTheCheck();
    void onAndOffThroughAStandIn();
    void noUserManager();
    void onAndOffThroughTheUserManager();
    void nextRun_data();
    void nextRun();
    void settingsKeptInTheSettingsFile();
    void crontabLine();
    void salesLine_data();
    void salesLine();
    void wordsOnTheDesktop();
    void openChosen();
    void noNotificationServer();

private:
    // Lives as long as the test object, so the tests share one settings file, and what one test
    // stores is still there for the next.
    std::unique_ptr<Settings::Temporary> m_settings;
    std::unique_ptr<PrivateSessionBus> m_bus;
};

void TestDailyScan::initTestCase()
{
    // Lets the signal spy keep the state as a QVariant, from which switched() takes it out again.
    qRegisterMetaType<session::DailyScanState>();
    m_settings = std::make_unique<Settings::Temporary>();
    // Every word goes to a bus of the test's own, before anything asks for the session bus.
    m_bus = std::make_unique<PrivateSessionBus>();
    // A failure here makes Qt Test skip the other tests, so no notification goes to the user's own
    // desktop.
    QVERIFY2(!m_bus->address().isEmpty(), "dbus-daemon --session did not start");
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toLocal8Bit());
}

// The times cover both ends of the day. The last folder name matters because systemd splits a
// command at spaces and reads % as the start of a specifier, so writeUnits() has to escape both.
void TestDailyScan::unitsPassSystemd_data()
{
    QTest::addColumn<QTime>("at");
    QTest::addColumn<QString>("programFolder");
    QTest::newRow("nine o'clock") << QTime(9, 0) << u"bin"_s;
    QTest::newRow("midnight") << QTime(0, 0) << u"bin"_s;
    QTest::newRow("a minute before") << QTime(23, 59) << u"bin"_s;
    QTest::newRow("a folder with a space and a %") << QTime(6, 30) << u"my 100% tools"_s;
}

void TestDailyScan::unitsPassSystemd()
{
    QFETCH(QTime, at);
    QFETCH(QString, programFolder);
    QTemporaryDir dir;
    // The service names a program that is there: this test's own, under the folder's name.
    QVERIFY(QDir().mkpath(dir.filePath(programFolder)));
    const QString program = dir.filePath(programFolder + u"/tallywick"_s);
    QVERIFY(QFile::link(QCoreApplication::applicationFilePath(), program));
    const QString units = dir.filePath(u"units"_s);
    // An empty string means success. The units folder is not created beforehand, so writeUnits()
    // has to do it.
    QCOMPARE(session::writeUnits(units, program, at), QString());

    const Verified verified = verifyUnits(units);
    QVERIFY2(verified.exitCode == 0, qPrintable(verified.said));
    QFile timer(units + u'/' + session::timerName());
    QVERIFY(timer.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(timer.readAll());
    // For nine o'clock the line is OnCalendar=*-*-* 09:00:00, with the hour in two digits. The
    // line feed is part of the search, so nothing may follow the time.
    QVERIFY(text.contains(u"OnCalendar=*-*-* %1:00\n"_s.arg(at.toString(u"HH:mm"_s))));
    // With this setting systemd makes up for a run missed while the machine was off, once the
    // timer is active again.
    QVERIFY(text.contains(u"Persistent=true\n"_s));
    QVERIFY(text.contains(u"RandomizedDelaySec="_s));
    QFile service(units + u'/' + session::serviceName());
    QVERIFY(service.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(service.readAll()).contains(u" --scheduled\n"_s));
}

void TestDailyScan::aBadTimeFailsTheCheck()
{
    // The check is worth having only if it fails a timer systemd would refuse.
    QTemporaryDir dir;
    QCOMPARE(
        session::writeUnits(dir.path(), QCoreApplication::applicationFilePath(), QTime(9, 0)), QString());
    QFile timer(dir.filePath(session::timerName()));
    QVERIFY(timer.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(timer.readAll());
    timer.close();
    // Relies on the timer holding the time exactly as 09:00:00. Hour 25 and minute 61 are both out
    // of range, while the rest of the file stays as it was written.
    text.replace(u"09:00:00"_s, u"25:61:00"_s);
    QVERIFY(timer.open(QIODevice::WriteOnly | QIODevice::Truncate));
    timer.write(text.toUtf8());
    // Closing flushes the new text to disk before systemd-analyze, another process, reads it.
    timer.close();
    QVERIFY(verifyUnits(dir.path()).exitCode != 0);
}

// Turning on must reload the manager so it sees the new files, enable the timer and then ask when
// it is due. The answer comes from the line the script prints, cut before "10h left".
void TestDailyScan::onAndOffThroughAStandIn()
{
    const StandInSystemctl systemctl(false);
    QTemporaryDir dir;
    session::DailyScanSwitch timer;
    timer.setUnitFolder(dir.path());
    timer.setProgram(u"/usr/bin/tallywick"_s);

    session::DailyScanState state = switched(timer, [&] { timer.turnOn(QTime(9, 0)); });
    QVERIFY2(state.ok, qPrintable(state.errorString));
    QVERIFY(state.managerAnswers);
    QCOMPARE(state.nextRun, u"Tue 2027-01-05 09:02:41 UTC"_s);
    QVERIFY(QFile::exists(dir.filePath(session::timerName())));
    QVERIFY(QFile::exists(dir.filePath(session::serviceName())));
    QCOMPARE(systemctl.calls(),
        (QStringList {u"--user daemon-reload"_s, u"--user enable --now tallywick-daily.timer"_s,
            u"--user list-timers --all --no-pager tallywick-daily.timer"_s}));

    // The first three logged calls belong to turning on and are skipped below. Turning off
    // disables the timer and then reloads, and both files must be gone at the end.
    state = switched(timer, [&] { timer.turnOff(); });
    QVERIFY2(state.ok, qPrintable(state.errorString));
    QVERIFY(!QFile::exists(dir.filePath(session::timerName())));
    QVERIFY(!QFile::exists(dir.filePath(session::serviceName())));
    QCOMPARE(systemctl.calls().mid(3),
        (QStringList {u"--user disable --now tallywick-daily.timer"_s, u"--user daemon-reload"_s}));
}

// The first systemctl call already fails, so the switch must stop there: the log has the reload
// and no enable. The user is then offered a crontab line instead.
void TestDailyScan::noUserManager()
{
    const StandInSystemctl systemctl(true);
    QTemporaryDir dir;
    session::DailyScanSwitch timer;
    timer.setUnitFolder(dir.path());
    timer.setProgram(u"/usr/bin/tallywick"_s);

    session::DailyScanState state = switched(timer, [&] { timer.turnOn(QTime(18, 30)); });
    QVERIFY(!state.ok);
    QVERIFY(!state.managerAnswers);
    // Nobody takes the units: none are left behind.
    QVERIFY(!QFile::exists(dir.filePath(session::timerName())));
    QCOMPARE(systemctl.calls(), QStringList {u"--user daemon-reload"_s});
    // Built by hand and not saved: statusText() takes the settings as an argument, along with the
    // shop names, the state and the program.
    session::DailyScanSettings daily;
    daily.on = true;
    daily.at = QTime(18, 30);
    const QString status = session::statusText(daily, {u"Main"_s}, state, timer.program());
    // Cron puts the minute before the hour, so 18:30 becomes "30 18".
    QVERIFY2(status.contains(u"30 18 * * * '/usr/bin/tallywick' --scheduled"_s), qPrintable(status));
    QVERIFY(status.contains(u"No systemd user manager answers here"_s));

    // Off is off all the same.
    state = switched(timer, [&] { timer.turnOff(); });
    QVERIFY(state.ok);
    QVERIFY(!state.managerAnswers);
}

// Changes the real account's units, so it first checks for a manager and for an existing timer and
// skips if either rules it out. No unit folder is set, so the switch uses the default one.
void TestDailyScan::onAndOffThroughTheUserManager()
{
    if (!userManagerAnswers())
        QSKIP("no systemd user manager runs here: the stand-in's tests stand for it");
    // The real manager reads the user's own folder: only where the tool has no timer there yet.
    const QString folder = session::unitFolder();
    if (QFile::exists(folder + u'/' + session::timerName()))
        QSKIP("this user has a daily scan of their own: it is left as it is");
    session::DailyScanSwitch timer;
    timer.setProgram(QCoreApplication::applicationFilePath());
    session::DailyScanState state = switched(timer, [&] { timer.turnOn(QTime(4, 44)); });
    QVERIFY2(state.ok, qPrintable(state.errorString));
    // The exact time cannot be compared, because the timer has a random delay.
    QVERIFY(!state.nextRun.isEmpty());
    state = switched(timer, [&] { timer.turnOff(); });
    QVERIFY2(state.ok, qPrintable(state.errorString));
    QVERIFY(!QFile::exists(folder + u'/' + session::timerName()));
}

// The date itself contains spaces, so the wanted text is four words, "Mon 2027-01-04 09:01:12
// CET", ending before "10h left". A timer that is listed but not due, an empty list and a line
// about another unit all give an empty string.
void TestDailyScan::nextRun_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("next");
    QTest::newRow("due")
        << u"NEXT LEFT LAST PASSED UNIT ACTIVATES\nMon 2027-01-04 09:01:12 CET 10h left Sun "
           "2027-01-03 09:03:00 CET 13h ago tallywick-daily.timer tallywick-daily.service\n\n1 "
           "timers listed."_s
        << u"Mon 2027-01-04 09:01:12 CET"_s;
    QTest::newRow("none due")
        << u"NEXT LEFT LAST PASSED UNIT ACTIVATES\nn/a n/a n/a n/a tallywick-daily.timer "
           "tallywick-daily.service"_s
        << QString();
    QTest::newRow("not listed") << u"0 timers listed."_s << QString();
    QTest::newRow("another timer")
        << u"Mon 2027-01-04 09:01:12 CET 10h left n/a n/a other.timer other.service"_s << QString();
}

void TestDailyScan::nextRun()
{
    QFETCH(QString, output);
    QFETCH(QString, next);
    QCOMPARE(session::nextRunOf(output), next);
}

// The values are read into a fresh object, so they have to come from the store. The empty first
// folder name is deliberate: a list that drops empty entries on the way would come back with one
// item.
void TestDailyScan::settingsKeptInTheSettingsFile()
{
    session::DailyScanSettings daily;
    daily.on = true;
    daily.at = QTime(7, 15);
    daily.shopFolders = {QString(), u"other-shop"_s};
    daily.includePrivate = true;
    daily.notify = false;
    daily.save();
    const session::DailyScanSettings read = session::DailyScanSettings::load();
    QCOMPARE(read.on, true);
    QCOMPARE(read.at, QTime(7, 15));
    QCOMPARE(read.shopFolders, daily.shopFolders);
    QCOMPARE(read.includePrivate, true);
    QCOMPARE(read.notify, false);
    QVERIFY(QFile::exists(m_settings->path()));
}

// Inside single quotes the shell cannot escape a quote, so the text closes them, adds \' and opens
// them again. The time 9:05 is written "5 9", without leading zeros.
void TestDailyScan::crontabLine()
{
    QCOMPARE(session::crontabLine(u"/opt/it's here/tallywick"_s, QTime(9, 5)),
        u"5 9 * * * '/opt/it'\\''s here/tallywick' --scheduled"_s);
}

// The first gain belongs to "Lanterns at Dusk" and the second to "Sunset over the Owl". Gains 1
// and 2 add up to 3 sales, with the larger one named first, and a work with no gain is left out.
// Four days before the Tuesday is a Friday, given by name; thirty days before is given as a date.
// Without sales, the "since" part goes too.
void TestDailyScan::salesLine_data()
{
    QTest::addColumn<QDate>("since");
    QTest::addColumn<QList<qint64>>("gains"); // per work, in the order read
    QTest::addColumn<qint64>("newWorks");
    QTest::addColumn<QString>("line");

    const QDate today(2027, 1, 5); // a Tuesday
    QTest::newRow("yesterday")
        << today.addDays(-1) << QList<qint64> {1, 2} << qint64(2)
        << u"Art: 3 sales since yesterday (Sunset over the Owl +2, Lanterns at Dusk +1); 2 new "
           "works"_s;
    QTest::newRow("one sale, this week") << today.addDays(-4) << QList<qint64> {1, 0} << qint64(0)
                                         << u"Art: 1 sale since Friday (Lanterns at Dusk +1)"_s;
    QTest::newRow("long ago") << today.addDays(-30) << QList<qint64> {0, 4} << qint64(1)
                              << u"Art: 4 sales since 2026-12-06 (Sunset over the Owl +4); 1 new work"_s;
    QTest::newRow("only new works") << today.addDays(-1) << QList<qint64> {0, 0} << qint64(3)
                                    << u"Art: 3 new works"_s;
}

// Builds the comparison by hand, so no stored scans are needed. Today is passed in as the same
// fixed date the rows count back from, which keeps weekday names independent of the day the test
// runs.
void TestDailyScan::salesLine()
{
    QFETCH(QDate, since);
    QFETCH(QList<qint64>, gains);
    QFETCH(qint64, newWorks);
    QFETCH(QString, line);
    history::Comparison comparison;
    comparison.ok = true;
    comparison.earlier.takenAt = QDateTime(since, QTime(9, 3));
    comparison.later.category = Category::Art;
    const QStringList titles {u"Lanterns at Dusk"_s, u"Sunset over the Owl"_s};
    for (qsizetype i = 0; i < gains.size(); ++i) {
        history::ChangeRow row;
        row.title = titles.at(i);
        row.salesDelta = gains.at(i);
        comparison.rows << row;
    }
    // These rows are told apart by their state. Their titles must not appear in the line, which
    // gives just their number.
    for (qint64 i = 0; i < newWorks; ++i) {
        history::ChangeRow row;
        row.title = u"New %1"_s.arg(i);
        row.state = history::ChangeRow::State::New;
        comparison.rows << row;
    }
    QCOMPARE(session::salesLine(session::salesOf(comparison), QDate(2027, 1, 5)), line);
}

// Sends two notifications in turn. The first must finish before the second starts, because the
// second takes over its place by the id the first one was given.
void TestDailyScan::wordsOnTheDesktop()
{
    NotificationServer server(m_bus->address());
    QVERIFY(server.isRegistered());
    // Zero is the protocol's value for "replaces nothing", so the first call starts fresh whatever
    // an earlier test stored.
    Settings::instance().setValue(Settings::Key::NotificationId, 0U);
    session::Notifier notifier;
    QSignalSpy done(&notifier, &session::Notifier::done);
    QSignalSpy finished(&notifier, &session::Notifier::finished);
    notifier.notify({u"3 sales"_s, u"Art: 3 sales since yesterday"_s, false, {}});
    QVERIFY(finished.wait(10000));
    QCOMPARE(done.first().at(0).toBool(), true);
    notifier.notify({u"1 sale"_s, u"Clothing: 1 sale since yesterday"_s, false, {}});
    // Waits for the total to reach 2, the first notification's signal included.
    QTRY_COMPARE(finished.count(), 2);

    QCOMPARE(server.calls().size(), 2);
    const NotificationServer::Call &first = server.calls().first();
    QCOMPARE(first.appName, u"Tallywick Stats"_s);
    QCOMPARE(first.replacesId, 0U);
    QCOMPARE(first.summary, u"3 sales"_s);
    QCOMPARE(first.body, u"Art: 3 sales since yesterday"_s);
    QCOMPARE(first.hints.value(u"desktop-entry"_s).toString(), u"tallywick"_s);
    QCOMPARE(first.hints.value(u"urgency"_s).toInt(), 0);
    QVERIFY(first.actions.isEmpty());
    // The second word takes the first one's place instead of a second one beside it.
    QVERIFY(server.calls().at(1).replacesId != 0);
    // The id in the settings after the second notification is the one it replaced, so one id
    // carries on from word to word.
    QCOMPARE(
        server.calls().at(1).replacesId, Settings::instance().value(Settings::Key::NotificationId).toUInt());
}

void TestDailyScan::openChosen()
{
    NotificationServer server(m_bus->address());
    server.setAnswer(NotificationServer::Answer::ChooseOpen);
    session::Notifier notifier;
    QSignalSpy open(&notifier, &session::Notifier::openChosen);
    QSignalSpy finished(&notifier, &session::Notifier::finished);
    notifier.notify({u"The daily scan of \"Main\" stopped"_s, u"not signed in"_s, true, u"Main"_s});
    QVERIFY(finished.wait(10000));
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.first().first().toString(), u"Main"_s);
    // Actions travel as pairs, a key for the program and then the label the user sees.
    QCOMPARE(server.calls().first().actions, (QStringList {u"open"_s, u"Open"_s}));
    QCOMPARE(server.calls().first().hints.value(u"urgency"_s).toInt(), 1);
}

// No server is created here, and those of the tests above ended with them. The notifier must still
// report finished, so that a caller waiting for it does not hang, and done must carry false and a
// reason.
void TestDailyScan::noNotificationServer()
{
    session::Notifier notifier;
    QSignalSpy done(&notifier, &session::Notifier::done);
    QSignalSpy finished(&notifier, &session::Notifier::finished);
    notifier.notify({u"1 sale"_s, u"Art: 1 sale since yesterday"_s, false, {}});
    QVERIFY(finished.wait(30000));
    QCOMPARE(done.first().at(0).toBool(), false);
    QVERIFY(!done.first().at(1).toString().isEmpty());
}

QTEST_GUILESS_MAIN(TestDailyScan)
#include "tst_dailyscan.moc"

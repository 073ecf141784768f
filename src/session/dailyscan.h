// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>

namespace session {

// The daily scan as the person set it: kept in the settings file, read by `--scheduled`.
struct DailyScanSettings
{
    bool on = false;
    QTime at {9, 0};
    QStringList shopFolders; // the shops it covers, by folder; empty for the first shop
    bool includePrivate = false;
    bool notify = true;

    static DailyScanSettings load();
    void save() const;
};

// What the systemd user manager is given: a service that runs the program with --scheduled, and a timer.
QString timerName(); // tallywick-daily.timer
QString serviceName(); // tallywick-daily.service

// ~/.config/systemd/user (XDG_CONFIG_HOME counts): where the user's own units are.
QString unitFolder();
// The service: one run of `program --scheduled`; the journal keeps what it says.
QString serviceUnit(const QString &program);
// The timer: every day at `at`, a day missed while the computer was off caught up at the next start,
// a few minutes' spread so every shop's site is not asked at the same second.
QString timerUnit(const QTime &at);
// The line to put in a crontab where no user manager answers.
QString crontabLine(const QString &program, const QTime &at);
// The program the units start: this one, where it is installed or built.
QString programPath();

// Writes both units into `folder` (made when missing) with QSaveFile; the reason when it could not.
QString writeUnits(const QString &folder, const QString &program, const QTime &at);
// Removes both units from `folder`; the reason when one is there and could not be removed.
QString removeUnits(const QString &folder);

// The next run from `systemctl --user list-timers` for the timer; empty when it shows none.
QString nextRunOf(const QString &listTimersOutput);

// The words for a manager that does not answer: why there is no timer, and the crontab line instead.
QString noManagerText(const QString &program, const QTime &at);

// What turning the daily scan on or off, or asking how it stands, came to.
struct DailyScanState
{
    bool ok = false; // the manager did what was asked (or, off, there is nothing left to undo)
    bool managerAnswers = true; // false: no systemd user manager answers here
    QString nextRun; // when the timer runs next; empty: none
    QString errorString; // what went wrong, in words for the person
};

// Sets or removes the timer through `systemctl --user`, one command after another, each started when
// the one before has ended (no waiting in the event loop): the units written or removed, daemon-reload,
// enable --now or disable --now, and list-timers for the next run. Ends with finished().
class DailyScanSwitch : public QObject
{
    Q_OBJECT
public:
    explicit DailyScanSwitch(QObject *parent = nullptr);

    // Where the units go (tests: a folder of their own).
    void setUnitFolder(const QString &folder) { m_folder = folder; }
    QString unitFolder() const { return m_folder; }
    void setProgram(const QString &program) { m_program = program; }
    QString program() const { return m_program; }

    void turnOn(const QTime &at);
    void turnOff();
    // Only asks for the next run.
    void askStatus();
    bool isRunning() const { return m_process != nullptr; }

signals:
    void finished(const session::DailyScanState &state);

private:
    struct Step
    {
        QStringList arguments; // after "--user"
        bool mustSucceed = true;
    };
    void runSteps(const QList<Step> &steps);
    void runNext();
    void end();

    QString m_folder;
    QString m_program;
    QList<Step> m_steps;
    QProcess *m_process = nullptr;
    DailyScanState m_state;
    bool m_turningOn = false; // where nobody takes the units, they go again
};

// How the daily scan stands, in a few lines: on or off, its time, its shops (their names), whether it
// keeps the private works, and the next run or why there is none.
QString statusText(const DailyScanSettings &daily, const QStringList &shopNames, const DailyScanState &state,
    const QString &program);

} // namespace session

Q_DECLARE_METATYPE(session::DailyScanState)

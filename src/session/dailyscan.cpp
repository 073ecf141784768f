// SPDX-License-Identifier: MIT
#include "dailyscan.h"

#include "settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace session {

namespace {

// The first shop has no folder of its own; the settings file cannot keep an empty text in a list.
const QString kFirstShop = u"/"_s;

// A path as the program of ExecStart=: quoted, with the specifiers' % doubled.
QString execWord(const QString &path)
{
    QString quoted = path;
    // Backslashes are doubled first; done after the quotes, this would double the backslashes that
    // escape them. So /opt/a "b" 5% becomes "/opt/a \"b\" 5%%".
    quoted.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s).replace(u'%', u"%%"_s);
    return u'"' + quoted + u'"';
}

// A path as a crontab's shell reads it.
QString shellWord(const QString &path)
{
    QString quoted = path;
    // Nothing can be escaped inside single quotes, so each quote closes the word, adds an escaped
    // quote and opens it again: /home/o'b/x becomes '/home/o'\''b/x'.
    quoted.replace(u'\'', u"'\\''"_s);
    return u'\'' + quoted + u'\'';
}

// Returns an empty text on success and the reason otherwise, which is how writeUnits() tells the
// two apart. QSaveFile writes beside the target and puts the new file in its place only at
// commit(), so a failure at any of the three steps leaves an earlier unit as it was.
QString writeText(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return u"%1 could not be written: %2"_s.arg(path, file.errorString());
    return {};
}

} // namespace

DailyScanSettings DailyScanSettings::load()
{
    const Settings &settings = Settings::instance();
    DailyScanSettings daily;
    daily.on = settings.value(Settings::Key::DailyScanOn).toBool();
    const QTime at = QTime::fromString(settings.value(Settings::Key::DailyScanAt).toString(), u"HH:mm"_s);
    // A missing or malformed time leaves the struct's own default, 09:00, in place.
    if (at.isValid())
        daily.at = at;
    for (const QString &folder : settings.value(Settings::Key::DailyScanShops).toStringList())
        daily.shopFolders << (folder == kFirstShop ? QString() : folder);
    daily.includePrivate = settings.value(Settings::Key::DailyScanIncludePrivate).toBool();
    daily.notify = settings.value(Settings::Key::DailyScanNotify).toBool();
    return daily;
}

void DailyScanSettings::save() const
{
    Settings &settings = Settings::instance();
    QStringList folders;
    // The reverse of the mapping in load(): the first shop's empty folder is stored as kFirstShop.
    // The two must change together, or the first shop is lost between a save and a load.
    for (const QString &folder : shopFolders)
        folders << (folder.isEmpty() ? kFirstShop : folder);
    settings.setValue(Settings::Key::DailyScanOn, on);
    settings.setValue(Settings::Key::DailyScanAt, at.toString(u"HH:mm"_s));
    settings.setValue(Settings::Key::DailyScanShops, folders);
    settings.setValue(Settings::Key::DailyScanIncludePrivate, includePrivate);
    settings.setValue(Settings::Key::DailyScanNotify, notify);
}

QString timerName()
{
    return u"tallywick-daily.timer"_s;
}

// The timer unit has no Unit= line, so systemd starts the service that shares its name before the
// suffix. Renaming one of the two means renaming the other.
QString serviceName()
{
    return u"tallywick-daily.service"_s;
}

QString unitFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/systemd/user"_s;
}

// There is no [Install] section because the service is never enabled itself; the timer starts it.
// With oneshot, systemd counts the service as starting until the program exits.
QString serviceUnit(const QString &program)
{
    return u"[Unit]\n"
           "Description=Tallywick Stats: the daily scan of your shops\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "ExecStart=%1 --scheduled\n"_s.arg(execWord(program));
}

// For 09:00 this gives OnCalendar=*-*-* 09:00:00, and the run falls up to five minutes after that.
// The one arg() fills both places of %1. WantedBy= is what "enable" acts on, so without it the
// timer would not come back at the next login.
QString timerUnit(const QTime &at)
{
    return u"[Unit]\n"
           "Description=Tallywick Stats: the daily scan at %1\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=*-*-* %1:00\n"
           "Persistent=true\n"
           "RandomizedDelaySec=5min\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n"_s.arg(at.toString(u"HH:mm"_s));
}

// A crontab puts the minute before the hour: 09:30 gives "30 9 * * *". The path is filled in last,
// so a %1 inside it is not taken for a place to fill.
QString crontabLine(const QString &program, const QTime &at)
{
    return u"%1 %2 * * * %3 --scheduled"_s.arg(at.minute()).arg(at.hour()).arg(shellWord(program));
}

QString programPath()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
}

QString writeUnits(const QString &folder, const QString &program, const QTime &at)
{
    if (!QDir().mkpath(folder))
        return u"the folder %1 could not be made"_s.arg(folder);
    // The service goes first, so a timer is not written when the service it starts could not be.
    if (QString why = writeText(folder + u'/' + serviceName(), serviceUnit(program)); !why.isEmpty())
        return why;
    return writeText(folder + u'/' + timerName(), timerUnit(at));
}

QString removeUnits(const QString &folder)
{
    for (const QString &name : {timerName(), serviceName()}) {
        QFile unit(folder + u'/' + name);
        // A unit that is not there counts as removed, so this can be called again, or where
        // nothing was ever written.
        if (unit.exists() && !unit.remove())
            return u"%1 could not be removed: %2"_s.arg(unit.fileName(), unit.errorString());
    }
    return {};
}

// A row that starts "Mon 2024-01-01 09:02:11 CET" and names the timer further on gives exactly
// that text. The heading and a row starting "n/a" do not match, so they give an empty text. The
// dot does not cross a line end, which keeps the date and the timer's name on one row.
QString nextRunOf(const QString &listTimersOutput)
{
    // NEXT is the first column: a weekday, a date, a time and a zone, or "n/a" when none is due.
    static const QRegularExpression next(
        u"^\\s*(\\w{3} \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}(?: \\S+)?)\\s.*\\b%1\\b"_s.arg(
            QRegularExpression::escape(timerName())),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = next.match(listTimersOutput);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString noManagerText(const QString &program, const QTime &at)
{
    return u"No systemd user manager answers here (another init system, or a container), so no timer "
           "can be set. To run the daily scan anyway, add this line to your crontab (crontab -e):\n%1"_s.arg(
               crontabLine(program, at));
}

// The cases are tried in order and the first that fits ends the text: off, no manager, a next run,
// an error, and last a timer that is simply not set. When the scan is off, the state is not looked
// at.
QString statusText(const DailyScanSettings &daily, const QStringList &shopNames, const DailyScanState &state,
    const QString &program)
{
    if (!daily.on)
        return u"The daily scan is off."_s;
    QStringList quoted;
    for (const QString &name : shopNames)
        quoted << u'"' + name + u'"';
    // All four values go in through one arg() call, which fills the places in a single pass, so a
    // shop name containing "%1" stays as it is.
    QString text
        = u"The daily scan is on: every day at %1, every category of %2 %3; Include Private Works "
          "%4.\n"_s.arg(daily.at.toString(u"HH:mm"_s), quoted.size() == 1 ? u"the shop"_s : u"the shops"_s,
              quoted.join(u", "_s), daily.includePrivate ? u"on"_s : u"off"_s);
    if (!state.managerAnswers)
        return text + noManagerText(program, daily.at);
    if (!state.nextRun.isEmpty())
        return text + u"Next run: %1."_s.arg(state.nextRun);
    if (!state.errorString.isEmpty())
        return text + u"No next run: %1."_s.arg(state.errorString);
    return text + u"No next run: the timer is not set; turn the daily scan on again."_s;
}

// The free unitFolder() needs its namespace here: inside the class the plain name means the
// member, which would return m_folder before it is set.
DailyScanSwitch::DailyScanSwitch(QObject *parent)
    : QObject(parent)
    , m_folder(session::unitFolder())
    , m_program(programPath())
{
}

void DailyScanSwitch::turnOn(const QTime &at)
{
    if (isRunning())
        return;
    m_state = {};
    if (const QString why = writeUnits(m_folder, m_program, at); !why.isEmpty()) {
        m_state.errorString = u"The daily scan was not set: "_s + why;
        // Queued, so that finished() comes after turnOn() has returned, as it does when commands
        // are run. The state still has ok false from the reset above.
        QMetaObject::invokeMethod(this, &DailyScanSwitch::end, Qt::QueuedConnection);
        return;
    }
    m_turningOn = true;
    // The manager has to reload before it knows the new files, and the timer has to be enabled
    // before list-timers can show its next run. Each step must succeed, so the first failure ends
    // the sequence.
    runSteps({{{u"daemon-reload"_s}, true}, {{u"enable"_s, u"--now"_s, timerName()}, true},
        {{u"list-timers"_s, u"--all"_s, u"--no-pager"_s, timerName()}, true}});
}

void DailyScanSwitch::turnOff()
{
    if (isRunning())
        return;
    m_state = {};
    // With this false, runNext() removes the unit files when it reaches daemon-reload. Neither
    // step must succeed: a timer the manager does not know makes disable fail, and the files still
    // have to go.
    m_turningOn = false;
    // The timer is stopped first, while the manager still knows it; the files go after.
    runSteps({{{u"disable"_s, u"--now"_s, timerName()}, false}, {{u"daemon-reload"_s}, false}});
}

void DailyScanSwitch::askStatus()
{
    if (isRunning())
        return;
    m_state = {};
    m_turningOn = false;
    runSteps({{{u"list-timers"_s, u"--all"_s, u"--no-pager"_s, timerName()}, true}});
}

void DailyScanSwitch::runSteps(const QList<Step> &steps)
{
    m_steps = steps;
    // Starts as true and is only lowered from here on, by a step that fails or a unit that cannot
    // be removed.
    m_state.ok = true;
    QMetaObject::invokeMethod(this, &DailyScanSwitch::runNext, Qt::QueuedConnection);
}

// Takes one step off the list and starts it; the handler of its end calls this again. An empty
// list is the way out, so clearing m_steps is how a failure stops the sequence.
void DailyScanSwitch::runNext()
{
    if (m_steps.isEmpty()) {
        end();
        return;
    }
    const Step step = m_steps.takeFirst();
    // Turning off, the units go between disable and daemon-reload.
    if (step.arguments == QStringList {u"daemon-reload"_s} && !m_turningOn) {
        // A failure here is noted but does not stop the reload, so the manager still learns of
        // whatever was removed.
        if (const QString why = removeUnits(m_folder); !why.isEmpty()) {
            m_state.ok = false;
            m_state.errorString = why;
        }
    }
    m_process = new QProcess(this);
    // systemctl reports its errors on stderr; merged, they reach the text searched below for a
    // missing manager.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::finished, this, [this, step](int code, QProcess::ExitStatus status) {
        const QString said = QString::fromLocal8Bit(m_process->readAll()).trimmed();
        // The process is still emitting its signal, so it cannot be deleted on the spot. The
        // pointer is cleared before runNext() puts the next process there.
        m_process->deleteLater();
        m_process = nullptr;
        // The exit code means something only after a normal exit, so a crash counts as a failure
        // whatever the code says.
        const bool done = status == QProcess::NormalExit && code == 0;
        if (done && step.arguments.first() == u"list-timers") {
            m_state.nextRun = nextRunOf(said);
        } else if (!done) {
            // "Failed to connect to bus": another init, a container, a session without a user manager.
            if (said.contains(u"connect to bus"_s, Qt::CaseInsensitive) || said.contains(u"No medium found"_s)
                || said.contains(u"not been booted"_s)) {
                m_state.managerAnswers = false;
                m_steps.clear();
            }
            // A step that may fail, with a manager that answers, falls through to the next one.
            // Without a manager everything stops, yet ok stays true for turnOff(), whose steps
            // need not succeed.
            if (step.mustSucceed || !m_state.managerAnswers) {
                m_state.ok = m_state.ok && !step.mustSucceed;
                // The first reason is kept, so one from removeUnits() is not overwritten by a
                // failed reload.
                if (m_state.errorString.isEmpty())
                    m_state.errorString = u"systemctl --user %1 answered: %2"_s.arg(
                        step.arguments.join(u' '), said.isEmpty() ? u"exit status %1"_s.arg(code) : said);
                m_steps.clear();
            }
        }
        runNext();
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A process that never started does not emit finished(), so this handler has to end the
        // sequence itself. After a crash finished() does follow, and the handler above deals with
        // it.
        if (error != QProcess::FailedToStart || !m_process)
            return;
        // No systemctl at all: no systemd here.
        m_process->deleteLater();
        m_process = nullptr;
        m_state.managerAnswers = false;
        m_state.ok = false;
        m_state.errorString = u"there is no systemctl on this computer"_s;
        m_steps.clear();
        end();
    });
    QStringList arguments {u"--user"_s};
    arguments << step.arguments;
    m_process->start(u"systemctl"_s, arguments);
}

void DailyScanSwitch::end()
{
    // askStatus() comes through here as well, so asking where no manager answers also removes the
    // units.
    if (!m_state.managerAnswers) {
        // Units nobody takes are no use; off, they go whatever the manager says.
        removeUnits(m_folder);
        m_state.ok = m_state.ok && !m_turningOn;
    }
    m_turningOn = false;
    emit finished(m_state);
}

} // namespace session

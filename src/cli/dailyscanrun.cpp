// SPDX-License-Identifier: MIT
#include "dailyscanrun.h"

#include "cli/console.h"
#include "session/dailyscan.h"
#include "shops/shoplist.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

// The names of the shops in `folders`, as the list has them now.
QStringList namesOf(const shops::ShopList &list, const QStringList &folders)
{
    QStringList names;
    // Walks the list, not `folders`, so the names come in the list's order and a folder whose shop
    // is no longer listed drops out.
    for (const shops::Shop &shop : list.shops()) {
        if (folders.contains(shop.folder))
            names << shop.name;
    }
    return names;
}

} // namespace

int runDailyScan(const CommandLine &cl)
{
    const shops::ShopList list;
    session::DailyScanSettings daily = session::DailyScanSettings::load();
    if (cl.dailySwitch == CommandLine::DailySwitch::On) {
        daily.shopFolders.clear();
        // The names are looked up before anything is saved: one unknown name ends the run with the
        // stored settings and the timer as they were.
        for (const QString &name : cl.dailyShops) {
            const std::optional<shops::Shop> shop = list.find(name);
            if (!shop) {
                console::print(stderr,
                    u"tallywick: --shop \"%1\": there is no shop of that name (--list-shops lists them)\n"_s
                        .arg(name));
                return 2;
            }
            // A shop given twice is kept once.
            if (!daily.shopFolders.contains(shop->folder))
                daily.shopFolders << shop->folder;
        }
        // Without --shop the folders of the shops listed at this moment are written out one by
        // one.
        if (cl.dailyShops.isEmpty()) {
            for (const shops::Shop &shop : list.shops())
                daily.shopFolders << shop.folder;
        }
        // Without --at the time loaded from the settings stays.
        if (cl.dailyAt.isValid())
            daily.at = cl.dailyAt;
        daily.includePrivate = cl.includePrivate;
    }
    session::DailyScanSwitch timer;
    int rc = 0;
    // The answer comes through this signal. The lambda holds references to locals of this
    // function, which stay alive because exec() below returns only once the loop has been told to
    // exit.
    QObject::connect(
        &timer, &session::DailyScanSwitch::finished, &timer, [&](const session::DailyScanState &state) {
            const QString program = timer.program();
            if (cl.dailySwitch == CommandLine::DailySwitch::Off) {
                console::print(stderr,
                    state.ok ? u"tallywick: the daily scan is off\n"_s
                             : u"tallywick: the daily scan is off, but: %1\n"_s.arg(state.errorString));
                rc = state.ok ? 0 : 1;
            } else {
                console::print(stdout,
                    session::statusText(daily, namesOf(list, daily.shopFolders), state, program) + u'\n');
                rc = state.ok || !daily.on ? 0 : 1;
            }
            QCoreApplication::exit(rc);
        });
    switch (cl.dailySwitch) {
    case CommandLine::DailySwitch::On:
        daily.on = true;
        // Saved before the timer is set, so the settings say "on" even when turnOn() then reports
        // a failure and the exit status is 1.
        daily.save();
        timer.turnOn(daily.at);
        break;
    case CommandLine::DailySwitch::Off:
        daily.on = false;
        daily.save();
        timer.turnOff();
        break;
    case CommandLine::DailySwitch::Status:
        // With the daily scan off there is no timer to ask about: the text is printed at once and
        // the event loop never starts.
        if (!daily.on) {
            console::print(stdout, session::statusText(daily, {}, {}, timer.program()) + u'\n');
            return 0;
        }
        timer.askStatus();
        break;
    }
    // Returns the value the lambda gave to exit().
    return QCoreApplication::exec();
}

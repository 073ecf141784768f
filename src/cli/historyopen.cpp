// SPDX-License-Identifier: MIT
#include "historyopen.h"

#include "cli/console.h"
#include "cli/reportline.h"
#include "history/historyversion.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace historyopen {

namespace {

// "2 min 3 s", "4.2 s": how long a history took to move.
QString durationText(qint64 ms)
{
    if (ms < 60000)
        return u"%1 s"_s.arg(double(ms) / 1000, 0, 'f', 1);
    // Rounded to the nearest whole second before the split: 122600 ms gives 123 s, so "2 min 3 s".
    const qint64 s = (ms + 500) / 1000;
    return u"%1 min %2 s"_s.arg(s / 60).arg(s % 60);
}

} // namespace

void adviseHistoryOption()
{
    history::setAnotherFileAdvice(u"name another history file with --history"_s);
}

std::unique_ptr<history::HistoryStore> openAt(const QString &path, bool moving)
{
    // Said before the store is constructed, since the constructor does the move and returns only
    // when it is over.
    if (moving)
        console::print(stderr,
            u"tallywick: moving the history %1 to its new layout (once after an update; a year of daily "
            "scans takes about two minutes)...\n"_s.arg(reportText(path)));
    QElapsedTimer clock;
    clock.start();
    auto store = std::make_unique<history::HistoryStore>(path);
    if (moving)
        console::print(stderr,
            (store->isOpen() ? u"tallywick: the history has its new layout (moved in %1)\n"_s
                             : u"tallywick: the history could not be moved (after %1)\n"_s)
                .arg(durationText(clock.elapsed())));
    if (!store->moveNote().isEmpty())
        console::print(stderr, u"tallywick: %1\n"_s.arg(reportText(store->moveNote())));
    // The store is returned even when it did not open; the caller has to ask isOpen() and finds
    // the reason in errorString().
    return store;
}

std::unique_ptr<history::HistoryStore> open(const CommandLine &cl)
{
    const QString path = historyPathOf(cl);
    // An empty path means --no-history, and the caller gets a null pointer instead of a store.
    if (path.isEmpty())
        return nullptr;
    return openAt(path, history::needsMigration(path));
}

bool moveFirst(const CommandLine &cl)
{
    const QString path = historyPathOf(cl);
    if (!history::needsMigration(path))
        return true;
    // This store serves only for the move. It is destroyed on return, so the caller opens the file
    // afresh, and openAt() has already told how the move went.
    const std::unique_ptr<history::HistoryStore> store = openAt(path, true);
    if (store->isOpen())
        return true;
    console::print(stderr, u"tallywick: the history is off: %1\n"_s.arg(reportText(store->errorString())));
    return false;
}

} // namespace historyopen

// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace history {

// One work as one scan read it.
struct WorkReading
{
    QString address; // the "Item" cell without its query: the same work across scans
    QString title;
    QString saleable;
    bool isPrivate = false; // its availability begins with "not "
    qint64 sales = 0, comments = 0, favourites = 0, views = 0;
    // The work's number in the history (one number per address), 0 where not known: a comparison
    // whose readings all have one matches works by it rather than by their addresses.
    qint64 workId = 0;
};

// One row of the changes between an earlier and a later scan.
struct ChangeRow
{
    // NotInEarlier / NotInLater: a private work beside a scan that did not read private works, which
    // can say nothing of it either way.
    enum class State { Same, New, Gone, NotInEarlier, NotInLater };

    QString address;
    QString title; // as the later scan read it; a gone work keeps the title it had
    // The later scan's counts; a gone work shows the earlier scan's.
    qint64 sales = 0, comments = 0, favourites = 0, views = 0;
    // Later minus earlier; none for a work only one of the scans read (its start is unknown).
    std::optional<qint64> salesDelta, commentsDelta, favouritesDelta, viewsDelta;
    // viewsDelta over the days between the scans; none when less than an hour passed.
    std::optional<double> viewsPerDay;
    State state = State::Same;
};

// "new", "gone", "not in the earlier scan", "not in the later scan" or the empty text.
QString stateText(ChangeRow::State state);

// True for an availability text that marks a work as not public ("Not Visible", ...).
bool isPrivateAvailability(const QString &saleable);

// The address that names a work across scans: the "Item" cell without its query.
QString workAddress(const QString &itemCell);

// What each side of a comparison read: a scan saved without private works does not know them.
struct CompareScope
{
    bool includePrivate = false;
    bool earlierKnowsPrivate = true;
    bool laterKnowsPrivate = true;
};

// The works of the later scan in its order, then the gone works in the earlier scan's order. A work
// read twice in one scan counts once, as first read. Without private works, a work that is private
// in a scan counts as not read by it. With them, a private work missing from a scan that does not
// know private works is "not in" that scan rather than new or gone. `spanMsecs`: the time from the
// earlier scan to the later.
QList<ChangeRow> compareReadings(const QList<WorkReading> &earlier, const QList<WorkReading> &later,
    qint64 spanMsecs, const CompareScope &scope);
QList<ChangeRow> compareReadings(const QList<WorkReading> &earlier, const QList<WorkReading> &later,
    qint64 spanMsecs, bool includePrivate);

} // namespace history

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
};

// One row of the changes between an earlier and a later scan.
struct ChangeRow
{
    enum class State { Same, New, Gone };

    QString address;
    QString title; // as the later scan read it; a gone work keeps the title it had
    // The later scan's counts; a gone work shows the earlier scan's.
    qint64 sales = 0, comments = 0, favourites = 0, views = 0;
    // Later minus earlier; a new work counts from nothing, a gone work has none.
    std::optional<qint64> salesDelta, commentsDelta, favouritesDelta, viewsDelta;
    std::optional<double> viewsPerDay; // viewsDelta over the days between the scans; none when no time passed
    State state = State::Same;
};

// "new", "gone" or the empty text.
QString stateText(ChangeRow::State state);

// True for an availability text that marks a work as not public ("Not Visible", ...).
bool isPrivateAvailability(const QString &saleable);

// The address that names a work across scans: the "Item" cell without its query.
QString workAddress(const QString &itemCell);

// The works of the later scan in its order, then the gone works in the earlier scan's order. A work
// read twice in one scan counts once, as first read. Without private works, a work that is private
// in a scan counts as not read by it. `spanMsecs`: the time from the earlier scan to the later.
QList<ChangeRow> compareReadings(const QList<WorkReading> &earlier, const QList<WorkReading> &later,
    qint64 spanMsecs, bool includePrivate);

} // namespace history

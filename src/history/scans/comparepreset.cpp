// SPDX-License-Identifier: MIT
#include "comparepreset.h"

#include <QDate>

using namespace Qt::StringLiterals;

namespace history {

// Turns each preset into a caption, a settings word and a row of a scan list. The list here is
// what presetFromWord walks, comparing presetWord of each entry with the text, so a preset left
// out of it could not be read back from its word. presetRow stands apart: it looks only at the
// dates of the scans it is given.
const QList<ComparePreset> &comparePresets()
{
    static const QList<ComparePreset> presets = {
        ComparePreset::PreviousScan, ComparePreset::DayAgo, ComparePreset::WeekAgo, ComparePreset::MonthAgo};
    return presets;
}

QString presetCaption(ComparePreset preset)
{
    switch (preset) {
    case ComparePreset::PreviousScan:
        return u"The previous scan"_s;
    case ComparePreset::DayAgo:
        return u"A day ago"_s;
    case ComparePreset::WeekAgo:
        return u"A week ago"_s;
    case ComparePreset::MonthAgo:
        return u"A month ago"_s;
    }
    return {};
}

QString presetWord(ComparePreset preset)
{
    switch (preset) {
    case ComparePreset::PreviousScan:
        return u"previous"_s;
    case ComparePreset::DayAgo:
        return u"day"_s;
    case ComparePreset::WeekAgo:
        return u"week"_s;
    case ComparePreset::MonthAgo:
        return u"month"_s;
    }
    return {};
}

std::optional<ComparePreset> presetFromWord(const QString &word)
{
    // The match is exact, case included: "day" gives DayAgo, "Day" gives none.
    for (ComparePreset p : comparePresets()) {
        if (presetWord(p) == word)
            return p;
    }
    return std::nullopt;
}

std::optional<int> presetRow(const QList<ScanInfo> &newestFirst, ComparePreset preset)
{
    if (newestFirst.size() < 2)
        return std::nullopt;
    if (preset == ComparePreset::PreviousScan)
        return 1;
    // By the day the scans were taken on where the person lives: "a day ago" is yesterday's scan
    // whether it was taken at 9:00 or at 9:10.
    const QDate latest = newestFirst.constFirst().takenAt.toLocalTime().date();
    // addMonths falls back to the month's last day where the day does not exist: a month before 31
    // March is 28 or 29 February.
    const QDate bound = preset == ComparePreset::DayAgo ? latest.addDays(-1)
        : preset == ComparePreset::WeekAgo              ? latest.addDays(-7)
                                                        : latest.addMonths(-1);
    // With the newest first, the first row at or before the bound is the nearest scan old enough.
    // Latest 10 May, others 10, 8 and 2 May: DayAgo gives row 2, WeekAgo row 3.
    for (int row = 1; row < newestFirst.size(); ++row) {
        if (newestFirst.at(row).takenAt.toLocalTime().date() <= bound)
            return row;
    }
    return std::nullopt;
}

} // namespace history

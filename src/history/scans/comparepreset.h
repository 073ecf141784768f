// SPDX-License-Identifier: MIT
#pragma once

#include "history/scans/scaninfo.h"

#include <QList>
#include <QString>

#include <optional>

namespace history {

// The earlier scans the History tab offers to compare the latest with, by their age.
enum class ComparePreset { PreviousScan, DayAgo, WeekAgo, MonthAgo };

// Every preset, in the order offered.
const QList<ComparePreset> &comparePresets();
// "The previous scan", "A day ago", ...
QString presetCaption(ComparePreset preset);
// The preset as the settings keep it ("previous", "day", ...), and back; none for another word.
QString presetWord(ComparePreset preset);
std::optional<ComparePreset> presetFromWord(const QString &word);

// The row of `newestFirst` (0 is the latest) the preset names: the scan before the latest, or the latest
// scan at least a day, a week or a month older than the latest by the calendar where the person lives
// (a scan ten minutes before is never "a day ago"; yesterday's is, at any hour). None when no scan is that
// old, or there is no earlier scan at all.
std::optional<int> presetRow(const QList<ScanInfo> &newestFirst, ComparePreset preset);

} // namespace history

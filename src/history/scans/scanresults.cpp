// SPDX-License-Identifier: MIT
#include "scanresults.h"

#include <QFileInfo>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace history {

// Words the outcome of saves, imports and comparisons for the person, and turns a category's scans
// into the points of its totals chart. It works only on the values it is given and does not touch
// the database.
QString SaveResult::message() const
{
    if (!ok)
        return errorString;
    return u"Saved to history (scan %1 of %2)"_s.arg(scan.number).arg(categoryCaption(scan.category));
}

QString ImportResult::message() const
{
    const QString name = QFileInfo(path).fileName();
    switch (outcome) {
    case Outcome::Imported:
        return u"%1: imported as scan %2 of %3 (%4 works, dated %5)"_s.arg(name)
            .arg(scan.number)
            .arg(categoryCaption(scan.category))
            .arg(scan.works(true))
            .arg(QLocale().toString(scan.takenAt, QLocale::ShortFormat));
    case Outcome::AlreadyImported:
        return u"%1: already imported as scan %2 of %3; it was not imported again"_s.arg(name)
            .arg(scan.number)
            .arg(categoryCaption(scan.category));
    case Outcome::AlreadyInHistory:
        return u"%1: already in the history as scan %2 of %3; it was not imported again"_s.arg(name)
            .arg(scan.number)
            .arg(categoryCaption(scan.category));
    // Leaves the switch for the return below, which also gives an outcome outside the enum a
    // message.
    case Outcome::Refused:
        break;
    }
    return u"%1: not imported, nothing of it was kept: %2"_s.arg(name, errorString);
}

QString Comparison::scopeNote() const
{
    if (!earlierPublicOnly)
        return {};
    return u"The earlier scan holds public works only: private works were not read by it, so they show as "
           "\"not in the earlier scan\" with no gain."_s;
}

// Needs the scans oldest first, as each gain is taken from the entry just before.
QList<TotalsPoint> totalsSeries(const QList<ScanInfo> &oldestFirst, bool includePrivate)
{
    QList<TotalsPoint> out;
    out.reserve(oldestFirst.size());
    const ScanInfo *before = nullptr;
    for (const ScanInfo &s : oldestFirst) {
        TotalsPoint p;
        p.scanId = s.id;
        p.takenAt = s.takenAt;
        p.withPrivate = includePrivate && s.knowsPrivateWorks();
        p.works = s.works(p.withPrivate);
        p.views = s.views(p.withPrivate);
        p.sales = s.sales(p.withPrivate);
        if (before) {
            // A gain counts the works both scans know: private ones only when both read them.
            const bool both = p.withPrivate && before->knowsPrivateWorks();
            // If the earlier scan knew 100 public views and this one reads 120 public and 50
            // private, the point shows 170 views but a gain of 20. A difference that does not fit
            // in 64 bits leaves the gain unset, not zero.
            qint64 d = 0;
            if (!__builtin_sub_overflow(s.views(both), before->views(both), &d))
                p.viewsGain = d;
            if (!__builtin_sub_overflow(s.sales(both), before->sales(both), &d))
                p.salesGain = d;
        }
        out.append(p);
        before = &s;
    }
    return out;
}

} // namespace history

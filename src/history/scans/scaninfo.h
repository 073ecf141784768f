// SPDX-License-Identifier: MIT
#pragma once

#include "site/category.h"

#include <QDateTime>
#include <QString>

namespace history {

// The largest count the history holds exactly: the numbers of a row are read as doubles.
constexpr qint64 kMaxCount = (qint64(1) << 53) - 1;

// One saved scan and its totals.
struct ScanInfo
{
    qint64 id = 0; // unique in the file
    int number = 0; // 1, 2, 3 ... within its category, in the order the scans were saved
    Category category = Category::Art;
    QDateTime takenAt;
    bool includePrivate = false; // what the scan's "Include Private Works" was
    qint64 publicWorks = 0, publicViews = 0, publicSales = 0;
    qint64 privateWorks = 0, privateViews = 0, privateSales = 0;
    QString importedFrom; // the file name of an imported export; empty for a scan

    // The totals a scan saves always add up within 64 bits; a file written otherwise saturates.
    qint64 works(bool withPrivate) const { return total(publicWorks, withPrivate ? privateWorks : 0); }
    qint64 views(bool withPrivate) const { return total(publicViews, withPrivate ? privateViews : 0); }
    qint64 sales(bool withPrivate) const { return total(publicSales, withPrivate ? privateSales : 0); }
    // False for a scan saved without private works (its box off and none read, or an export that shows
    // none): it cannot say whether a private work was there.
    bool knowsPrivateWorks() const { return includePrivate || privateWorks > 0; }

private:
    static qint64 total(qint64 a, qint64 b);
};

} // namespace history

// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class StatsTable;

// What a listing page reading needs besides the page.
struct ListingContext
{
    QString SiteRoot; // scheme and host, no trailing slash
    qsizetype PageCount = 0; // the number of the page being read, from 1
    bool writingSelected = false;
};

// The account totals as a listing page writes them (decoded, otherwise unchanged). A total whose marker
// is missing is absent; so are the ones after it.
struct ListingTotals
{
    std::optional<QString> totalNumber;
    std::optional<QString> totalPublic;
    std::optional<QString> totalPrivate;
    std::optional<QString> totalViews;

    friend bool operator==(const ListingTotals &a, const ListingTotals &b)
    {
        return a.totalNumber == b.totalNumber && a.totalPublic == b.totalPublic
            && a.totalPrivate == b.totalPrivate && a.totalViews == b.totalViews;
    }
    friend bool operator!=(const ListingTotals &a, const ListingTotals &b) { return !(a == b); }
};
Q_DECLARE_METATYPE(ListingTotals)

// What a listing page reading gives back besides the rows it appended to the table.
struct ListingPage
{
    ListingTotals totals;
    QStringList lines; // the page's raw lines from "<tbody>" on, as cut, for the line list
    QString nextLink; // site-relative address of the next page; empty on the last page
    bool hadStatsMarker = false; // the page is a listing page, as isListingPage() tells
};

// A listing page holds the statistics block, found as the reader finds it (in the page without its
// line feeds); anything else (a sign-in page, an error page) is none.
bool isListingPage(QStringView markup);
// A page with a password field asks the person to sign in.
bool holdsPasswordField(QStringView markup);
// The lines of a page that is not read as a listing page, for the line list: the whole markup cut at
// each carriage return, the line feed after it dropped; text after the last one is a line too.
QStringList bodyLines(QStringView markup);

// Reads one listing page: the body markup as the browser pane hands it over (CR LF line breaks,
// simple attribute values unquoted). Appends one row per work to `table` and fills its cells, and
// counts each work in `WorkCount`. Total: every shape of markup gives a result.
ListingPage readListingPage(
    QStringView markup, const ListingContext &context, qsizetype &WorkCount, StatsTable &table);

// Whether the part of a listing page that has arrived, while the page still waits for a script, can be
// read as the whole page: its table has ended, and either its link to the next page is in or the works
// read before it and on it make the account's total. A page cut off between its table and its next link
// would end the scan early, with works missing, so anything less is not enough.
bool listingArrivedWhole(QStringView markup, qsizetype worksReadBefore);

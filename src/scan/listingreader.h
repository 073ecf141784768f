#pragma once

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

// What a listing page reading gives back besides the rows it appended to the table.
struct ListingPage
{
    // The account totals as the page writes them (decoded, otherwise unchanged). A total whose marker
    // is missing is absent; so are the ones after it.
    std::optional<QString> totalNumber;
    std::optional<QString> totalPublic;
    std::optional<QString> totalPrivate;
    std::optional<QString> totalViews;
    QStringList lines; // the page's raw lines from "<tbody>" on, as cut, for the line list
    QString nextLink; // site-relative address of the next page; empty on the last page
    bool hadStatsMarker = false;
};

// A listing page holds the statistics block; anything else (a sign-in page, an error page) is none.
bool isListingPage(QStringView markup);
// A page with a password field asks the person to sign in.
bool holdsPasswordField(QStringView markup);

// Reads one listing page: the body markup as the browser pane hands it over (CR LF line breaks,
// simple attribute values unquoted). Appends one row per work to `table` and fills its cells, and
// counts each work in `WorkCount`. Total: every shape of markup gives a result.
ListingPage readListingPage(
    QStringView markup, const ListingContext &context, qsizetype &WorkCount, StatsTable &table);

// SPDX-License-Identifier: MIT
#pragma once

#include "category.h"

#include <QString>
#include <QStringView>

// An address the program is about to load, made from a link a page gave (a next link, an "Item" cell).
struct SiteAddress
{
    QString address; // absolute; empty when refused
    QString errorString; // why it is refused; empty when it may be loaded

    bool ok() const { return errorString.isEmpty(); }
};

// Resolves `link` against the site root as a browser would (a link that starts with "/" gives the site
// root followed by the link) and accepts it only when its scheme, host and port are the site root's.
// A page's text never decides which site the program visits.
SiteAddress resolveOnSite(const QString &siteRoot, QStringView link);

// Whether a load that ended on `address` (after the server's and the page's redirects) is still on the
// site: the same check as for a link, so a redirect cannot take a scan or a download elsewhere.
bool isOnSite(const QString &siteRoot, const QString &address);

// The account's home page: where the user signs in and starts.
QString homeAddress(const QString &siteRoot);

// The first listing page of a category, as a scan starts it: no page number.
QString listingAddress(const QString &siteRoot, Category category);

// The listing page that a row's "Page" cell names: "?page=" and the cell's text as it stands ("001").
QString listingAddress(const QString &siteRoot, Category category, const QString &page);

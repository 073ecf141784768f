// SPDX-License-Identifier: MIT
#pragma once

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

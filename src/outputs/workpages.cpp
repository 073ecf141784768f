// SPDX-License-Identifier: MIT
#include "workpages.h"

using namespace Qt::StringLiterals;

// Joins the parts unescaped: Art and "003" give siteRoot + "/mybubble/art?page=003".
QString listingPageAddress(const QString &siteRoot, Category category, const QString &pageCell)
{
    return siteRoot + u"/mybubble/"_s + pathWord(category) + u"?page="_s + pageCell;
}

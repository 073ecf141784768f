// SPDX-License-Identifier: MIT
#include "downloadorigin.h"

#include "site/siteaddress.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace downloadorigin {

namespace {

// The engine gives whole addresses: one that is not (none at all) is on no site, never resolved
// against the shop's root as a page's link would be.
bool onSite(const QString &siteRoot, const QString &address)
{
    return !QUrl(address).isRelative() && isOnSite(siteRoot, address);
}

} // namespace

QString refusal(
    const QString &siteRoot, const QString &pageAddress, const QString &address, bool followsUserInput)
{
    const bool fromShop = !siteRoot.isEmpty() && onSite(siteRoot, pageAddress) && onSite(siteRoot, address);
    if (fromShop && followsUserInput)
        return {};
    const QString site = siteRoot.isEmpty() ? u"the shop's site"_s : u"the shop's site (%1)"_s.arg(siteRoot);
    return u"it did not come from a click on %1. To download a file of the shop, click its link on the "
           "shop's page in the pane yourself; download anything else in your own browser"_s.arg(site);
}

} // namespace downloadorigin

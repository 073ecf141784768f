// SPDX-License-Identifier: MIT
#include "siteaddress.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// What a browser does to a link before it resolves it: spaces and control characters at either end go,
// tabs and line breaks anywhere go, and a backslash before the query counts as a slash.
QString asABrowserReadsIt(QStringView link)
{
    qsizetype from = 0;
    qsizetype to = link.size();
    while (from < to && link[from].unicode() <= 0x20)
        ++from;
    while (to > from && link[to - 1].unicode() <= 0x20)
        --to;
    QString cleaned;
    cleaned.reserve(to - from);
    bool inQuery = false;
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = link[i];
        if (c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        if (c == u'?' || c == u'#')
            inQuery = true;
        cleaned.append(!inQuery && c == u'\\' ? u'/' : c);
    }
    return cleaned;
}

// The account's area of the site.
constexpr QStringView kAccountPath = u"/mybubble";

int portOf(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
}

} // namespace

SiteAddress resolveOnSite(const QString &siteRoot, QStringView link)
{
    const QString cleaned = asABrowserReadsIt(link);
    const QUrl root(siteRoot);
    const QUrl resolved = root.resolved(QUrl(cleaned, QUrl::TolerantMode));
    const bool sameSite = root.isValid() && resolved.isValid() && !resolved.host().isEmpty()
        && resolved.scheme() == root.scheme() && resolved.host() == root.host()
        && portOf(resolved) == portOf(root);
    if (!sameSite) {
        return {QString(),
            u"\"%1\" leads away from %2; only pages of that site are opened"_s.arg(
                link.toString(), siteRoot)};
    }
    // A path on the site is joined as it stands, so the address is exactly the one the page gave.
    if (cleaned.startsWith(u'/') && !cleaned.startsWith(u"//"))
        return {siteRoot + cleaned, QString()};
    return {resolved.toString(QUrl::FullyEncoded), QString()};
}

bool isOnSite(const QString &siteRoot, const QString &address)
{
    return resolveOnSite(siteRoot, address).ok();
}

QString homeAddress(const QString &siteRoot)
{
    return siteRoot + kAccountPath;
}

QString listingAddress(const QString &siteRoot, Category category)
{
    return homeAddress(siteRoot) + u'/' + pathWord(category);
}

QString listingAddress(const QString &siteRoot, Category category, const QString &page)
{
    return listingAddress(siteRoot, category) + u"?page="_s + page;
}

// SPDX-License-Identifier: MIT
#include "siteroot.h"

#include <QUrl>

using namespace Qt::StringLiterals;

// Supplies the marketplace address used by default and reduces a typed address to its scheme and
// authority. Tests run from the address as a whole to its single parts, and the first that fails
// decides the reason given.
QString defaultSiteRoot()
{
    return u"https://www.redbubble.com"_s;
}

std::optional<QString> normalizedSiteRoot(const QString &text, QString *errorString)
{
    auto refuse = [&](const QString &why) -> std::optional<QString> {
        if (errorString)
            *errorString = u"--site-root \"%1\": %2"_s.arg(text, why);
        return std::nullopt;
    };
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || scheme.isEmpty() || url.host().isEmpty())
        return refuse(u"give the scheme and the host, like https://www.redbubble.com"_s);
    if (scheme != u"http" && scheme != u"https")
        return refuse(u"only http and https addresses can be scanned"_s);
    if (!url.userInfo().isEmpty())
        return refuse(u"a user name or password does not belong in the address; sign in inside the tool"_s);
    if (!url.path().isEmpty() && url.path() != u"/")
        return refuse(u"give only the scheme and the host, without a path (\"%1\")"_s.arg(url.path()));
    if (url.hasQuery() || url.hasFragment())
        return refuse(u"give only the scheme and the host, without \"?\" or \"#\" parts"_s);
    return scheme + u"://"_s + url.authority(QUrl::FullyEncoded);
}

// SPDX-License-Identifier: MIT
#pragma once

// Small listing pages in the markup form a pane hands over, for the controllers' scripted browser.

#include <QString>

// A listing page with `works` works named "<prefix> 1" ..., each with one sale and four views, and a
// next link when `next` is not empty. The stats block says 7 works, 5 public, 2 private, 99 views.
inline QString listingPage(int works, const QString &prefix, const QString &next = {})
{
    using namespace Qt::StringLiterals;
    QString page = u"<div id=stats>7 total, 5 public, 2 private, 99 views</div>\r\n<tbody>\r\n"_s;
    for (int i = 1; i <= works; ++i) {
        page += u"<li class=title><a href=\"/works/"_s + prefix + QString::number(i) + u"/edit\">"_s + prefix
            + u" "_s + QString::number(i) + u"</a>\r\n<li class=created_at>Available\r\n<li>1 sale\r\n"_s
            + u"<li>4 views </li></ul></td>\r\n"_s;
    }
    if (!next.isEmpty())
        page += u"<li class=next><a href=\""_s + next + u"\">Next</a></li>\r\n"_s;
    return page;
}

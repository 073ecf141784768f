// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// How a load of a browser pane ended.
struct LoadResult
{
    bool ok = false;
    int httpStatus = 0; // 0 when the load got no HTTP answer
    QString errorString; // readable reason when !ok: "timed out", "HTTP 500 Internal Server Error", ...
    QString address; // the address that was loaded (after redirects)
    // Left out of a braced list, they stay empty.
    QString title {}; // the document's title, as the page gives it
    QString
        contentType {}; // the document's type ("text/html", "text/plain", "image/png"); empty when unknown
};
Q_DECLARE_METATYPE(LoadResult)

// A browser pane as the controllers see it: load an address, read the loaded page's body markup,
// hear when a load is complete.
//
// Exactly one documentComplete() follows each load that no newer load cuts short, also for a load
// that fails; a load that is cut short (by a navigate(), a link the user follows, a page that moves on
// by itself) completes never. Loads the user starts in the pane complete too. When documentComplete() is
// emitted, bodyMarkup() already holds that page's markup.
class Browser : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void navigate(const QString &address) = 0;
    // The body markup of the last completed page: CR LF line breaks, simple attribute values unquoted.
    virtual QString bodyMarkup() const = 0;

signals:
    void documentComplete(const LoadResult &result);
};

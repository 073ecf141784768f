// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringView>

#include <functional>
#include <utility>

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

// Tells whether the part of a document that has arrived so far holds what its reader needs. It gets that
// part's body markup in the form bodyMarkup() hands over, in which an element the page may still be
// adding to (the document's last element and every element around it) has no end tag: what ends in
// that markup has arrived whole.
using DocumentTest = std::function<bool(QStringView markup)>;

// A browser pane as the controllers see it: load an address, read the loaded page's body markup,
// hear when a load is complete.
//
// Exactly one documentComplete() follows each load that no newer load cuts short, also for a load
// that fails; a load that is cut short (by a navigate(), a link the user follows, a page that moves on
// by itself) completes never. Loads the user starts in the pane complete too. When documentComplete() is
// emitted, bodyMarkup() already holds that page's markup.
//
// A load that has not ended at the pane's time limit completes with the document as it stands when its
// page has been parsed (only a picture, a frame or a script that does not hold the parser up is still
// awaited); a page whose parser still waits (a script it must run never answers) completes as loaded
// only when the load was asked for with a DocumentTest that accepts the part that has arrived: that
// part is then its markup. Otherwise the load fails as "timed out".
class Browser : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void navigate(const QString &address) = 0;
    // As navigate(address); at the time limit a page still being parsed is read when `readable` accepts
    // the part of it that has arrived.
    void navigate(const QString &address, DocumentTest readable)
    {
        m_readable = std::move(readable);
        navigate(address);
    }
    // The body markup of the last completed page: CR LF line breaks, simple attribute values unquoted.
    virtual QString bodyMarkup() const = 0;

    // The steps a person takes through the pane's own pages. Each is a load the user starts: it completes
    // as one. A pane that keeps no such history (one that is never shown) takes none.
    enum class Step { Back, Forward, Reload };
    virtual void takeStep(Step step) { Q_UNUSED(step) }
    virtual bool canTake(Step step) const
    {
        Q_UNUSED(step)
        return false;
    }
    // The address the pane shows now, also while it loads; empty before its first page.
    virtual QString shownAddress() const { return {}; }

signals:
    void documentComplete(const LoadResult &result);
    // canTake() or shownAddress() may answer otherwise now.
    void historyChanged();

protected:
    // The test the load being asked for was given, once; an implementation takes it in navigate(address).
    DocumentTest takeReadableTest() { return std::exchange(m_readable, DocumentTest()); }

private:
    DocumentTest m_readable;
};

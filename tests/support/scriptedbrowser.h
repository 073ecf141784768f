// SPDX-License-Identifier: MIT
#pragma once

#include "browser/browser.h"

#include <QHash>
#include <QStringList>

// A browser pane that serves canned pages, for the controllers' tests. A load completes only when the
// test says so (complete()), so every order of events can be played; a navigate() while a load is
// pending cuts that load short, as a real pane does: it never completes.
class ScriptedBrowser : public Browser
{
public:
    struct Page
    {
        QString markup;
        bool ok = true;
        int httpStatus = 200;
        QString errorString;
        QString title {};
        QString contentType {};
        // Where the load ends after the server's or the page's redirects; empty: where it was asked for.
        QString endsOn {};
    };

    void setPage(const QString &address, const Page &page) { m_pages.insert(address, page); }
    void setPage(const QString &address, const QString &markup)
    {
        m_pages.insert(address, Page {markup, true, 200, {}});
    }

    void navigate(const QString &address) override
    {
        navigations.append(address);
        m_pending = address;
    }
    QString bodyMarkup() const override { return m_markup; }

    QString pendingAddress() const { return m_pending; }

    // Completes the pending load; an address without a page answers like a server's 404.
    void complete()
    {
        const QString address = m_pending;
        m_pending.clear();
        deliver(address);
    }

    // A load the user started in the pane (a link clicked) completes.
    void userLoad(const QString &address)
    {
        m_pending.clear();
        deliver(address);
    }

    QStringList navigations;

private:
    void deliver(const QString &address)
    {
        const auto it = m_pages.constFind(address);
        const Page page = it != m_pages.cend()
            ? *it
            : Page {QStringLiteral("<p>Not found</p>"), false, 404, QStringLiteral("HTTP 404")};
        m_markup = page.markup;
        emit documentComplete(LoadResult {page.ok, page.httpStatus, page.errorString,
            page.endsOn.isEmpty() ? address : page.endsOn, page.title, page.contentType});
    }

    QHash<QString, Page> m_pages;
    QString m_pending;
    QString m_markup;
};
Q_DECLARE_METATYPE(ScriptedBrowser::Page)

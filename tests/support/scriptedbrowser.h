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
        m_stepTo = -1;
    }
    QString bodyMarkup() const override { return m_markup; }

    QString pendingAddress() const { return m_pending; }

    // The pane's own history: every completed load is a page, Back and Forward load the one beside it
    // (pending until complete()), Reload the one shown.
    void takeStep(Step step) override
    {
        steps.append(step);
        const qsizetype to = step == Step::Back ? m_at - 1 : step == Step::Forward ? m_at + 1 : m_at;
        if (to < 0 || to >= m_history.size())
            return;
        m_stepTo = to;
        m_pending = m_history.at(to);
    }
    bool canTake(Step step) const override
    {
        switch (step) {
        case Step::Back:
            return m_at > 0;
        case Step::Forward:
            return m_at >= 0 && m_at + 1 < m_history.size();
        case Step::Reload:
            return m_at >= 0;
        }
        return false;
    }
    QString shownAddress() const override { return m_at >= 0 ? m_history.at(m_at) : QString(); }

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
        m_stepTo = -1;
        deliver(address);
    }

    QStringList navigations;
    QList<Step> steps;

private:
    void deliver(const QString &address)
    {
        if (m_stepTo >= 0) {
            m_at = m_stepTo;
            m_stepTo = -1;
        } else {
            m_history.resize(m_at + 1);
            m_history.append(address);
            m_at = m_history.size() - 1;
        }
        emit historyChanged();
        const auto it = m_pages.constFind(address);
        const Page page = it != m_pages.cend()
            ? *it
            : Page {QStringLiteral("<p>Not found</p>"), false, 404, QStringLiteral("HTTP 404")};
        m_markup = page.markup;
        emit documentComplete(LoadResult {page.ok, page.httpStatus, page.errorString,
            page.endsOn.isEmpty() ? address : page.endsOn, page.title, page.contentType});
    }

    QHash<QString, Page> m_pages;
    QStringList m_history;
    qsizetype m_at = -1; // the page shown, in m_history
    qsizetype m_stepTo = -1; // the page a pending step goes to
    QString m_pending;
    QString m_markup;
};
Q_DECLARE_METATYPE(ScriptedBrowser::Page)

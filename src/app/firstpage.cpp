// SPDX-License-Identifier: MIT
#include "firstpage.h"

#include "browser/browser.h"

FirstPageStart::FirstPageStart(Browser *pane, QObject *parent)
    : QObject(parent)
    , m_pane(pane)
{
    m_longest.setSingleShot(true);
    m_longest.setInterval(kLongestWait);
    // A page whose request nobody saw (one a service worker answers) still gets its window.
    connect(&m_longest, &QTimer::timeout, this, [this] { becomeReady(true); });
}

void FirstPageStart::ask(const QString &address)
{
    m_complete = connect(m_pane, &Browser::documentComplete, this, [this] { becomeReady(false); });
    m_longest.start();
    m_pane->navigate(address);
}

void FirstPageStart::requestSent()
{
    becomeReady(true);
}

void FirstPageStart::becomeReady(bool loading)
{
    if (m_ready)
        return;
    m_ready = true;
    m_longest.stop();
    disconnect(m_complete);
    emit ready(loading);
}

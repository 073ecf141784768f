// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class Browser;

// The window's first page is asked for before the window is built, so the site's first answer waits on
// no widget. The window is built once the page's request has gone to the site, or its load has ended, or
// after a moment at the latest, whichever comes first.
class FirstPageStart : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLongestWait {250};

    explicit FirstPageStart(Browser *pane, QObject *parent = nullptr);

    // Asks the pane for `address`.
    void ask(const QString &address);
    // The first page's request has gone to the site.
    void requestSent();
    bool isReady() const { return m_ready; }

signals:
    // The window can be built now; once. `loading`: the first page is still on its way and the window
    // follows it. Otherwise its load ended before anyone could hear of it: the window asks again.
    void ready(bool loading);

private:
    void becomeReady(bool loading);

    Browser *m_pane;
    QTimer m_longest;
    QMetaObject::Connection m_complete;
    bool m_ready = false;
};

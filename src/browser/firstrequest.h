// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWebEngineUrlRequestInterceptor>

class QWebEnginePage;

// Tells once when a page's first document request has gone on to the site. Until then the engine has
// work to do for it on the main thread; after it, what the program builds there no longer holds up the
// site's first answer. It only looks: every request goes on as it was.
class FirstRequestWatch : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit FirstRequestWatch(QWebEnginePage *page, QObject *parent = nullptr);
    ~FirstRequestWatch() override;
    FirstRequestWatch(const FirstRequestWatch &) = delete;
    FirstRequestWatch &operator=(const FirstRequestWatch &) = delete;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
    // Leaves the page's requests alone from now on, told or not.
    void stop();

signals:
    // From the event loop, after the request has gone on; once.
    void sent();

private:
    QPointer<QWebEnginePage> m_page;
    bool m_seen = false;
};

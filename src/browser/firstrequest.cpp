// SPDX-License-Identifier: MIT
#include "firstrequest.h"

#include <QWebEnginePage>

// Sits on one page as its request interceptor, reports the first main-frame request through the
// event loop, then detaches.
FirstRequestWatch::FirstRequestWatch(QWebEnginePage *page, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent)
    , m_page(page)
{
    page->setUrlRequestInterceptor(this);
}

FirstRequestWatch::~FirstRequestWatch()
{
    stop();
}

void FirstRequestWatch::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (m_seen || info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        return;
    // Set at once, as another main-frame request may come before the queued stop() runs.
    m_seen = true;
    // The request is held until this returns: whoever hears of it hears after.
    QMetaObject::invokeMethod(
        this,
        [this] {
            stop();
            emit sent();
        },
        Qt::QueuedConnection);
}

void FirstRequestWatch::stop()
{
    // Null after an earlier stop() or once the page is gone, so repeated calls do nothing.
    if (m_page)
        m_page->setUrlRequestInterceptor(nullptr);
    m_page = nullptr;
}

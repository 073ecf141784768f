// SPDX-License-Identifier: MIT
#pragma once

// A click in a pane as the user makes it: a press and release of the mouse on the widget the view shows
// the page in. A page's own script's click() is no user's, and a pane download is taken only after one.

#include "browser/webenginebrowser.h"

#include <QPoint>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

// Clicks the middle of the element `element` (a script's expression for it, null when absent) in the
// page `pane` shows (scrolled into view first). False when the page has no such element or does not
// answer in time. The view must be shown.
inline bool clickElementInPane(WebEngineBrowser &pane, const QString &element, int timeoutMs = 20000)
{
    struct Answer
    {
        bool in = false;
        QVariant where;
    };
    const auto answer = std::make_shared<Answer>();
    pane.page()->runJavaScript(QStringLiteral("(function () { var e = %1; if (!e) return null;"
                                              " e.scrollIntoView(); var r = e.getBoundingClientRect();"
                                              " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                                   .arg(element),
        [answer](const QVariant &where) {
            answer->where = where;
            answer->in = true;
        });
    if (!QTest::qWaitFor([&answer] { return answer->in; }, timeoutMs))
        return false;
    const QVariantList xy = answer->where.toList();
    if (xy.size() != 2)
        return false;
    QWidget *target = pane.view()->focusProxy() ? pane.view()->focusProxy() : pane.view();
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(qRound(xy[0].toDouble()), qRound(xy[1].toDouble())));
    return true;
}

// Clicks the element of `id`.
inline bool clickInPane(WebEngineBrowser &pane, const QString &id, int timeoutMs = 20000)
{
    return clickElementInPane(pane, QStringLiteral("document.getElementById('%1')").arg(id), timeoutMs);
}

// Clicks the first link whose text is `text` (plain letters and spaces), as a person follows it.
inline bool clickLinkInPane(WebEngineBrowser &pane, const QString &text, int timeoutMs = 20000)
{
    return clickElementInPane(pane,
        QStringLiteral("Array.from(document.querySelectorAll('a')).find(function (a) {"
                       " return a.textContent.trim() === '%1'; })")
            .arg(text),
        timeoutMs);
}

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

// What a work's edit page holds for its text file: the title, the body and the description, each
// with its character references decoded.
struct WorkText
{
    enum Status {
        Ok,
        // No "Edit your work:" heading: a sign-in or error page, not a work's edit page.
        NoTitleStart,
        // The heading is there but the title never ends.
        NoTitleEnd,
    };

    Status status = Ok;
    QString title;
    QString body;
    QString description;
    // Why the page gives no work text; empty when it does.
    QString errorString;
};

// Reads the body markup of a work's edit page. The title is the text between the heading
// "<h1>Edit your work: <span>" and the next "</span>"; the body and the description are the texts of
// the text areas named work[body] and work[description], in that order, the quoted name="..." form
// taken before the plain one. Markers match in any letter case; the texts keep their own. A missing
// text area gives an empty text. Total: every markup gives a result.
WorkText readWorkText(QStringView markup);

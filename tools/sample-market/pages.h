// SPDX-License-Identifier: MIT
#pragma once

#include "account.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

// The site's pages as pure functions of the account: what the server sends is exactly these bytes
// (UTF-8, LF line breaks), so tests can compare pages byte for byte.
namespace samplemarket {

// Text content: & < > as character references.
QString escapeText(QStringView text);
// A double-quoted attribute value: & < > and " as character references.
QString escapeAttribute(QStringView value);
// A count as the site writes it: comma grouping from 1,000 up.
QString groupedCount(qint64 count);

// "/mybubble/art" for the first page, "/mybubble/art?page=N" for the others.
QString listingPath(const QString &category, int page);

// One work's table row, from "<tr>" to "</tr>", each line ending in LF.
QString listingRow(const Work &work);
QByteArray listingPage(const Account &account, const QString &category, int page);
QByteArray editPage(const Work &work);
QByteArray publicPage(const Work &work);
QByteArray homePage();
// The account home; with `user` given (a site of several accounts) it says whose account it is.
QByteArray accountHomePage(const QString &user = {});
// The sign-in form; `typedUser` fills the user name box again after a failed try.
QByteArray signInPage(
    const QString &demoUser, const QString &demoPassword, bool failed, const QString &typedUser = {});
// The sign-in form of a site of several accounts, each one's user name and password shown; for one
// account the page above.
QByteArray signInPage(const QList<AccountSettings> &accounts, bool failed, const QString &typedUser = {});
QByteArray notFoundPage();
QByteArray errorPage(int status, const QByteArray &reason);

// A 1x1 picture for the thumbnails the listing rows show.
QByteArray thumbnailPng();

} // namespace samplemarket

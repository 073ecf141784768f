// SPDX-License-Identifier: MIT
#include "statusline.h"

#include "app/design.h"
#include "browser/browser.h"
#include "download/downloadrun.h"
#include "scan/scancontroller.h"
#include "session/scansession.h"
#include "site/siteaddress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Shows what the window is doing: a status text, a progress bar and a note that goes away once the
// person is signed in. The follow functions connect to a pane, a scan or a download run, whose
// signals then drive the text and the bar. Sign-in is judged from the pages that complete, and
// m_signedIn carries the result to later calls that set the note.
int clampedToInt(qsizetype n)
{
    return int(std::clamp<qsizetype>(n, 0, std::numeric_limits<int>::max()));
}

} // namespace

StatusLine::StatusLine(QWidget *parent)
    : QStatusBar(parent)
{
    m_text = new QLabel(this);
    m_text->setObjectName(u"lblStatus"_s);
    m_text->setTextFormat(Qt::PlainText); // it shows addresses from pages
    m_note = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setMaximumWidth(design::twipsToPixels(this, design::widthTwips(u"progress")));
    m_progress->setVisible(false);
    addWidget(m_text, 1);
    addPermanentWidget(m_progress);
    addPermanentWidget(m_note);
}

QString StatusLine::demoNote(const QString &siteRoot, const QString &user, const QString &password, int day)
{
    // One arg() call puts in all the values, so a percent sign in a user name or password is not
    // taken as a place marker. A day of 0 selects the text without a day.
    if (day > 0)
        return u"Sample market at %1, day %2 \u2014 sign in with user name \"%3\" and password \"%4\""_s.arg(
            siteRoot, QString::number(day), user, password);
    return u"Sample market at %1 \u2014 sign in with user name \"%2\" and password \"%3\""_s.arg(
        siteRoot, user, password);
}

QString StatusLine::signInPrompt()
{
    return u"Sign in to your account below, choose a category and press START."_s;
}

QString StatusLine::signedInPrompt()
{
    return u"Signed in. Choose a category and press START."_s;
}

QString StatusLine::salesPagePrompt()
{
    return u"Your account's home page is open on the \"Edits\" tab: choose \"Sales\" there, then \"Download "
           "CSV\"."_s;
}

bool StatusLine::isSignedInPage(const QString &siteRoot, const LoadResult &result)
{
    if (!result.ok || !isOnSite(siteRoot, result.address))
        return false;
    // Only the path is compared, so a query string makes no difference, but a page below a listing
    // does not match that listing.
    const QString path = QUrl(result.address).path();
    if (path == QUrl(homeAddress(siteRoot)).path())
        return true;
    for (const Category c : {Category::Art, Category::Clothing, Category::Calendars, Category::Writing}) {
        if (path == QUrl(listingAddress(siteRoot, c)).path())
            return true;
    }
    return false;
}

void StatusLine::followSignIn(Browser *pane, const QString &siteRoot)
{
    // Kept in a member and read when a page completes, so the root given last also applies to
    // panes followed earlier.
    m_siteRoot = siteRoot;
    connect(pane, &Browser::documentComplete, this, [this](const LoadResult &result) {
        if (!isSignedInPage(m_siteRoot, result))
            return;
        // Only the sign-in prompt is replaced; the text of a scan or download under way stays.
        if (text() == signInPrompt())
            setText(signedInPrompt());
        m_signedIn = true;
        m_note->hide();
    });
}

void StatusLine::awaitSignIn()
{
    setText(signInPrompt());
    m_signedIn = false;
    // The note kept its text while hidden, so it can come back here; an empty one stays hidden.
    m_note->setVisible(!m_note->text().isEmpty());
}

void StatusLine::setShopChooser(QWidget *chooser)
{
    // After the status text, the one widget that is not permanent.
    insertPermanentWidget(1, chooser);
}

QString StatusLine::text() const
{
    return m_text->text();
}

void StatusLine::setText(const QString &text)
{
    m_text->setText(text);
}

void StatusLine::setNote(const QString &note)
{
    m_note->setText(note);
    // Once signed in, the text is only stored, until awaitSignIn() shows it.
    m_note->setVisible(!m_signedIn && !note.isEmpty());
}

void StatusLine::showProgress(qsizetype done, qsizetype of)
{
    // With an upper end of 0, QProgressBar shows a busy indicator instead of a share. Counts are
    // clamped to int, so -1 becomes 0.
    m_progress->setRange(0, clampedToInt(of));
    m_progress->setValue(clampedToInt(done));
    m_progress->setVisible(true);
}

void StatusLine::hideProgress()
{
    m_progress->setVisible(false);
}

QPushButton *StatusLine::addButton(const QString &caption)
{
    auto *b = new QPushButton(caption, this);
    addPermanentWidget(b);
    return b;
}

void StatusLine::followScan(ScanController *scan)
{
    // The bar is hidden at the start and at the end of a scan; the end leaves the text as it is.
    connect(scan, &ScanController::busyChanged, this, [this](bool busy) {
        hideProgress(); // until a first page tells how many pages to expect
        if (busy)
            setText(u"Reading the first page ..."_s);
    });
    connect(
        scan, &ScanController::progress, this, [this](qsizetype pages, qsizetype works, qsizetype expected) {
            setText(u"Page %1 \u00b7 %2 works read"_s.arg(pages).arg(works));
            if (expected > 0)
                showProgress(pages, expected);
        });
}

void StatusLine::followDownloadRun(DownloadRun *run)
{
    connect(run, &DownloadRun::runningChanged, this, [this](bool running) {
        hideProgress();
        if (running)
            setText(u"Saving the ticked works ..."_s);
    });
    connect(run, &DownloadRun::saving, this, [this](qsizetype number, qsizetype of, const QString &address) {
        // The address goes in last: put in earlier, a sequence such as %2F in it would be taken as
        // the marker %2 by the next arg().
        setText(u"Saving %1 of %2: %3"_s.arg(number).arg(of).arg(address));
        // The work being saved is not counted as done yet: saving 3 of 10 shows 2 of 10.
        showProgress(number - 1, of);
    });
    connect(run, &DownloadRun::finished, this,
        [this](const DownloadOutcome &outcome) { setText(outcome.summary()); });
}

QString StatusLine::scanDoneText(qsizetype rows, const ScanSaved &saved)
{
    QString done = u"Done: %1 works in the table."_s.arg(rows);
    // Each kind but NotKept adds to the sentence: 120 rows with Failed give "Done: 120 works in
    // the table. Not saved to history."
    switch (saved.kind) {
    case ScanSaved::Kind::NotKept:
        break;
    case ScanSaved::Kind::Off:
        return done + u" Not saved to history: it is off (see the \"History\" tab)."_s;
    case ScanSaved::Kind::Saved:
        return done + u' ' + saved.result.message();
    case ScanSaved::Kind::Failed:
        return done + u" Not saved to history."_s;
    }
    return done;
}

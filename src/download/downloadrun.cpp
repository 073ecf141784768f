// SPDX-License-Identifier: MIT
#include "downloadrun.h"

#include "browser/browser.h"
#include "download/downloadlist.h"
#include "download/saveworktext.h"
#include "download/worktextindex.h"
#include "outputs/keptfiles.h"
#include "site/siteaddress.h"

#include <QDir>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QString works(qsizetype n)
{
    return n == 1 ? u"1 work"_s : u"%1 works"_s.arg(n);
}

} // namespace

QString DownloadOutcome::message() const
{
    switch (kind) {
    case EmptyItem:
        return u"Please select an item from the list"_s;
    case Stopped: {
        QString text = u"Stopped. %1 saved"_s.arg(works(saved));
        if (notSaved() > 0)
            text += u", %1 could not be saved"_s.arg(notSaved());
        text += u"; the works not saved are still ticked."_s;
        if (!firstErrorString.isEmpty())
            text += u"\n\n"_s + firstErrorString;
        return text;
    }
    case Done:
        break;
    }
    if (notSaved() == 0)
        return u"Done"_s;
    // With 2 not saved of 5 taken: "Done. 2 of 5 works could not be saved; they are still
    // ticked.", then a blank line and the first error.
    return u"Done. %1 of %2 could not be saved; %3 still ticked.\n\n"_s.arg(
               notSaved() == 1 ? u"1"_s : QString::number(notSaved()), works(taken),
               notSaved() == 1 ? u"it is"_s : u"they are"_s)
        + firstErrorString;
}

QString DownloadOutcome::summary() const
{
    const QString files = saved == 1 ? u"1 work text file"_s : u"%1 work text files"_s.arg(saved);
    return u"%1 written in %2"_s.arg(files, folder);
}

DownloadRun::DownloadRun(Browser *WebBrowser2, DownloadList *list, QObject *parent)
    : QObject(parent)
    , m_browser(WebBrowser2)
    , m_list(list)
{
    // Lets an outcome travel through a queued connection, which has to copy it by its registered
    // type.
    qRegisterMetaType<DownloadOutcome>();
    connect(m_browser, &Browser::documentComplete, this, &DownloadRun::handleDocumentComplete);
}

void DownloadRun::setDownloadsFolder(const QString &folder)
{
    m_folder = folder;
    if (!folder.isEmpty())
        outputs::KeptFiles::keep(WorkTextIndex::pathIn(folder),
            u"the list of the texts in %1"_s.arg(QDir::toNativeSeparators(folder)));
}

void DownloadRun::start()
{
    if (isRunning() || !m_list)
        return;
    m_outcome = DownloadOutcome();
    m_outcome.folder = m_folder;
    m_namesWritten.clear();
    m_stopRequested = false;
    // The number of items is fixed here; the run does not go past it if the list grows meanwhile.
    m_count = m_list->count();
    m_item = 0;
    m_state = State::Between;
    emit runningChanged(true);
    // Called directly, not through the timer: with nothing ticked, finished() is emitted before
    // start() returns.
    next();
}

void DownloadRun::stop()
{
    if (!isRunning())
        return;
    // While a page loads only this flag is set. That work is still saved or reported as failed,
    // and the next call of next() ends the run.
    m_stopRequested = true;
    // Between items nothing is under way: end now. A page loading is waited for.
    if (m_state == State::Between)
        finish(DownloadOutcome::Stopped);
}

qsizetype DownloadRun::tickedFrom(qsizetype item) const
{
    qsizetype n = 0;
    for (qsizetype i = item; i < m_count; ++i)
        n += m_list->isTicked(i);
    return n;
}

void DownloadRun::goOn()
{
    // Back to the event loop between works, so the window shows the ticks and the status line.
    m_state = State::Between;
    // The number marks this timer as the current one. Suppose it waits with step 7, then stop()
    // ends the run and start() begins another: the step has moved on, so the old timer does
    // nothing. The state alone would not tell, as the new run may be between items too.
    const quint64 step = ++m_step;
    QTimer::singleShot(0, this, [this, step] {
        if (step == m_step && m_state == State::Between)
            next();
    });
}

void DownloadRun::next()
{
    if (m_stopRequested) {
        finish(DownloadOutcome::Stopped);
        return;
    }
    // Ticks are read as the run reaches them, so an item ahead that is ticked or unticked during
    // the run counts as it stands then.
    while (m_item < m_count && !m_list->isTicked(m_item))
        ++m_item;
    if (m_item >= m_count) {
        finish(DownloadOutcome::Done);
        return;
    }
    const QString text = m_list->text(m_item);
    // Checked before `taken` is raised, so an empty item that ends the run is not counted as a
    // work taken.
    if (text.isEmpty() && m_emptyItemEndsRun) {
        finish(DownloadOutcome::EmptyItem);
        return;
    }
    // Counted before the address is checked: a work that fails without being opened still has its
    // number in itemDone() and its place in the final message.
    ++m_outcome.taken;
    if (text.isEmpty()) {
        itemFailed(u"Item %1 of the list has no address."_s.arg(m_item + 1));
        return;
    }
    const SiteAddress address = resolveOnSite(m_siteRoot, text);
    if (!address.ok()) {
        itemFailed(u"%1 was not opened: %2"_s.arg(text, address.errorString));
        return;
    }
    m_address = address.address;
    // Set before navigate(), because handleDocumentComplete() drops a page that arrives in another
    // state.
    m_state = State::Loading;
    ++m_step;
    // The total is worked out anew for each work. With items 0, 2 and 4 ticked, item 2 is the
    // second taken and one tick lies beyond it, so this says 2 of 3.
    emit saving(m_outcome.taken, m_outcome.taken + tickedFrom(m_item + 1), m_address);
    m_browser->navigate(m_address);
}

void DownloadRun::handleDocumentComplete(const LoadResult &result)
{
    // The browser reports the pages it completes to this slot whether or not the run asked for
    // one; outside Loading they are not the run's.
    if (m_state != State::Loading)
        return;
    if (!isOnSite(m_siteRoot, result.address)) {
        // Another site's page is never saved as the work's text, whatever it holds.
        itemFailed(u"%1 was sent on to %2, which is not on %3; its text is not saved."_s.arg(
            m_address, result.address, m_siteRoot));
        return;
    }
    if (!result.ok) {
        itemFailed(u"%1 could not be loaded (%2)."_s.arg(
            m_address, result.errorString.isEmpty() ? u"no reason given"_s : result.errorString));
        return;
    }
    // The names written so far in this run go along with each work; start() empties them.
    const SaveWorkTextResult saved
        = SaveWorkText(m_browser->bodyMarkup(), m_folder, m_address, m_namesWritten);
    if (!saved.written()) {
        itemFailed(u"%1: %2"_s.arg(m_address, saved.errorString));
        return;
    }
    ++m_outcome.saved;
    // The tick goes only after the text is written, so what is still ticked at the end can be run
    // again.
    m_list->setTicked(m_item, false);
    const qsizetype number = m_outcome.taken;
    ++m_item;
    emit itemDone(number, number + tickedFrom(m_item), true, saved.path);
    goOn();
}

void DownloadRun::itemFailed(const QString &error)
{
    // Only the first error is kept for the closing message; later ones are told through itemDone()
    // alone.
    if (m_outcome.firstErrorString.isEmpty())
        m_outcome.firstErrorString = error;
    const qsizetype number = m_outcome.taken;
    ++m_item; // the item keeps its tick
    emit itemDone(number, number + tickedFrom(m_item), false, error);
    goOn();
}

void DownloadRun::finish(DownloadOutcome::Kind kind)
{
    // Makes a timer still waiting from goOn() out of date, so it cannot call next() after the end.
    ++m_step;
    m_state = State::Idle;
    m_outcome.kind = kind;
    emit runningChanged(false);
    emit finished(m_outcome);
}

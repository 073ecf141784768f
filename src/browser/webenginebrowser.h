// SPDX-License-Identifier: MIT
#pragma once

#include "browser/browser.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

class QVariant;
class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

// A browser pane on QtWebEngine. The site is shown in view(), which the window places in its layout;
// the user browses and signs in there. Every load, one asked for with navigate() or one the user starts
// in the page, ends with one documentComplete() once the page's body markup has been read. A load that
// a newer one cuts short (a navigate(), a link followed, a page that moves on by itself) before its
// documentComplete() never completes.
//
// Lifetime: the page uses `profile`, which must outlive this object. Delete every browser on a profile
// (this deletes its page), then the profile, before the QApplication goes; see webengineenvironment.h.
class WebEngineBrowser : public Browser
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultLoadTimeLimit {60000};
    static constexpr std::chrono::milliseconds kDefaultReadTimeLimit {10000};

    explicit WebEngineBrowser(QWebEngineProfile *profile, QObject *parent = nullptr);
    ~WebEngineBrowser() override;

    // The view that shows the page. Made without a parent: whoever puts it in a layout owns it from then
    // on; a view that nobody took is deleted with this object.
    QWebEngineView *view() const;
    QWebEnginePage *page() const;
    // Puts a new page on `profile` in the view, in place of the one shown, which is deleted: another
    // sign-in, other cookies. A load under way never completes. The old profile may go once this returns.
    void setProfile(QWebEngineProfile *profile);

    // Loads an absolute address ("http://host/path"); returns at once.
    void navigate(const QString &address) override;
    using Browser::navigate;
    QString bodyMarkup() const override { return m_bodyMarkup; }
    void takeStep(Step step) override;
    bool canTake(Step step) const override;
    QString shownAddress() const override;

    // A load that has not ended after this time completes with "timed out" and is stopped.
    void setLoadTimeLimit(std::chrono::milliseconds limit) { m_loadTimeLimit = limit; }
    // A load that has not ended at its time limit but whose document is in (parsed, while a picture, frame
    // or script from elsewhere is still awaited) completes with that document, read as it stands; one
    // whose document is still being parsed completes with the part that has arrived when the load's
    // DocumentTest accepts it (see Browser).
    //
    // A loaded page whose markup has not arrived after this time completes with "the page could not be read".
    void setReadTimeLimit(std::chrono::milliseconds limit) { m_readTimeLimit = limit; }

    // Nobody is at the pane (batch mode): the page's alert, confirm and prompt dialogs are answered as if
    // dismissed, and its console messages are dropped.
    void setUnattended(bool unattended);
    bool unattended() const;

    // Whether the user pressed a mouse button or a key in the view within `within` before now. The
    // press is taken: one press lets one thing through (a download a page starts), and a page's own
    // scripts make none.
    bool takeUserInput(std::chrono::milliseconds within);

private:
    // Where the pane is with its current load. A load navigate() asked for ("Asked...") is held to: until
    // it has been read the page cannot send the pane elsewhere, and only until its load has ended may the
    // server still redirect it. A load the user or the page started is read too, but any newer load
    // replaces it.
    enum class State {
        Idle, // no load, or the last one completed
        Stopping, // the last load completed at its time limit and was stopped; the stop's end is to come
        Loading, // a load the user or the page started is under way
        Reading, // that load ended; waiting for its markup
        ReadingAtTimeLimit, // its time limit passed first; waiting for what of its document is in
        AskedInvalid, // navigate() was given no address to load; it completes as a separate event
        AskedInvalidBehindStop, // as AskedInvalid, while the stop's end of the load before is to come
        AskedLoading, // the load navigate() asked for is under way
        AskedBehindStop, // as AskedLoading, while the stop's end of the load before is to come
        AskedReading, // the load asked for ended; waiting for its markup
        AskedReadingBehindStop, // as AskedReading, but the end may be the stop's of the load before
        AskedReadingGivenUp, // the engine gave it up without an error as the page moved on by itself
        AskedReadingAtTimeLimit, // as ReadingAtTimeLimit, for the load asked for
    };

    bool isAsked() const; // the current load is one navigate() asked for, not completed yet
    bool redirectsAllowed() const; // ... and its load has not ended: the server may still redirect it
    bool isLoading() const; // a load is under way: its end is the next one the engine reports
    bool isReading() const; // the current load ended; its markup is awaited
    bool isReadingAtTimeLimit() const; // its time limit passed; what of its document is in is awaited
    bool stopAwaited() const; // the end of a stop the pane made is still to come
    // Whether the page may move the pane itself while the current load is held to (see State).
    bool refusesMoveOfPage(bool redirect) const;

    void connectPage();
    void beginLoad(const QString &address, State state, DocumentTest readable = {});
    void handleLoadingChanged(const QWebEngineLoadingInfo &info);
    void handleMarkup(quint64 load, const QVariant &answer);
    void handleLoadTimeout();
    void handleReadTimeout();
    void completeUnread();
    void completeTimedOut();
    void readAsItStands(const QString &errorStringIfNone);
    void requestMarkup();
    void lookAgain();
    void markDocumentsOfLoad();
    void completeAtTimeLimit(const QString &title, const QString &contentType, const QString &markup);
    void complete(const LoadResult &result, const QString &markup);

    QPointer<QWebEngineView> m_view;
    class Page;
    Page *m_page = nullptr;
    State m_state = State::Idle;
    quint64 m_load = 0; // the current load; answers tagged with an older one are dropped
    QString m_address; // the current load's address, as asked for
    DocumentTest m_readable; // what the part of the current load's document that has arrived must hold
    LoadResult m_loaded; // how the load being read ended
    QString m_unfinishedErrorString; // why a load read as it stands failed when its document is not in
    QString m_bodyMarkup;
    class InputWatch; // notes the user's presses in the view and its children
    QElapsedTimer m_userInput; // since the last press not taken; invalid when none
    QTimer m_loadTimer;
    QTimer m_readTimer;
    std::chrono::milliseconds m_loadTimeLimit = kDefaultLoadTimeLimit;
    std::chrono::milliseconds m_readTimeLimit = kDefaultReadTimeLimit;
};

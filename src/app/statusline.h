// SPDX-License-Identifier: MIT
#pragma once

#include <QStatusBar>

class Browser;
class DownloadRun;
class ScanController;
struct ScanSaved;
class QLabel;
struct LoadResult;
class QProgressBar;
class QPushButton;

// The window's status bar: what the tool is doing, a progress bar while pages or works are counted, and
// a permanent note (the demo's sign-in values).
class StatusLine : public QStatusBar
{
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent = nullptr);

    // The note in the demo: where the sample market is and how to sign in to it.
    static QString demoNote(
        const QString &siteRoot, const QString &user, const QString &password, int day = 0);

    // What the status says before the user has signed in, and once the main pane shows the account.
    static QString signInPrompt();
    static QString signedInPrompt();
    // After "Open the sales page": the account's home page is in the "Edits" pane.
    static QString salesPagePrompt();
    // What the status says after a scan that read every page: the rows of the table, and what became of
    // the scan in the history.
    static QString scanDoneText(qsizetype rows, const ScanSaved &saved);
    // Whether a load of the main pane ended on a page only a signed-in user sees: the account's home
    // or a category's listing page of the site. Only the address is read, never the page's words.
    static bool isSignedInPage(const QString &siteRoot, const LoadResult &result);
    // While the status shows signInPrompt(), a signed-in page completed in `pane` replaces it with
    // signedInPrompt(); any other text (a scan's, a message's) is left as it is. The note (how to sign
    // in to the demo's market) goes once the pane is signed in.
    void followSignIn(Browser *pane, const QString &siteRoot);
    // Shows signInPrompt(), and the note again, until the main pane is signed in (another shop's).
    void awaitSignIn();
    // What a scan is doing: its first page, then the pages and works read, with a progress bar once the
    // pages to expect are known.
    void followScan(ScanController *scan);
    // What a download run is doing: the work it saves, with a progress bar, and how it ended.
    void followDownloadRun(DownloadRun *run);
    // The site the pane is on now (another shop's).
    void setSiteRoot(const QString &siteRoot) { m_siteRoot = siteRoot; }
    // The shop chooser, first of the permanent widgets: the status bar shows the shop in use.
    void setShopChooser(QWidget *chooser);

    QString text() const;
    void setNote(const QString &note);
    // `done` of `of` steps; the bar is shown until hidden.
    void showProgress(qsizetype done, qsizetype of);
    void hideProgress();
    QPushButton *addButton(const QString &caption);

public slots:
    void setText(const QString &text);

private:
    QLabel *m_text = nullptr;
    QLabel *m_note = nullptr;
    QProgressBar *m_progress = nullptr;
    QString m_siteRoot;
    bool m_signedIn = false;
};

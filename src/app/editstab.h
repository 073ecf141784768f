// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>

class Browser;
class PaneBar;

// The "Edits" tab: the second browser pane, where a work's edit page or listing page opens (so a scan
// under way in the first pane is never disturbed) and the download run reads the edit pages.
class EditsTab : public QWidget
{
    Q_OBJECT
public:
    // `pane` is the second browser pane, `view` its view.
    EditsTab(Browser *pane, QWidget *view, const QString &siteRoot, QWidget *parent = nullptr);

    // Opens a page of the site in the pane; an address off the site is refused with `refusal` and the
    // reason.
    void open(const QString &address, const QString &refusal);
    // The account's home page, which links the site's other pages (its sales page among them).
    void openHome();
    // The site the pane keeps to (another shop's).
    void setSiteRoot(const QString &siteRoot);
    PaneBar *paneBar() const { return m_bar; }

signals:
    void opened();
    void problem(const QString &text);

private:
    Browser *m_pane = nullptr;
    QString m_siteRoot;
    PaneBar *m_bar = nullptr;
};

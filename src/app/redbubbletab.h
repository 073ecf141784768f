// SPDX-License-Identifier: MIT
#pragma once

#include "site/category.h"

#include <QKeySequence>
#include <QWidget>

class Browser;
class PaneBar;
class QButtonGroup;
class QCheckBox;
class QPushButton;
class QRadioButton;

// The "RedBubble" tab: START, "Include Private Works", the four categories, and the main pane where the
// user signs in and the scan reads its pages.
class RedBubbleTab : public QWidget
{
    Q_OBJECT
public:
    static QKeySequence startKey() { return QKeySequence(Qt::Key_F5); }

    // `view` is the main browser pane's view; the tab shows it below its controls and the pane's bar.
    RedBubbleTab(Browser *pane, QWidget *view, const QString &siteRoot, QWidget *parent = nullptr);

    Category category() const;
    bool includePrivate() const;
    void setStartEnabled(bool enabled);
    PaneBar *paneBar() const { return m_bar; }

public slots:
    // As a click on START, when START can be pressed.
    void pressStart();

signals:
    void startClicked();
    void includePrivateToggled(bool include);
    void categoryChosen(Category category);

private:
    QPushButton *cmdGO = nullptr;
    QCheckBox *chkIncludePrivate = nullptr;
    QButtonGroup *m_categories = nullptr;
    QRadioButton *optArt = nullptr;
    QRadioButton *optClothing = nullptr;
    QRadioButton *optCalendar = nullptr;
    QRadioButton *optWriting = nullptr;
    PaneBar *m_bar = nullptr;
};

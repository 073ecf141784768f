// SPDX-License-Identifier: MIT
#pragma once

#include <QStatusBar>

class QLabel;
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
};

// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>
#include <QString>
#include <QWidget>

class Browser;
class QLineEdit;
class QToolButton;

// The small bar above a browser pane: Back, Forward, Reload, Home (the shop's account home) and the
// address the pane shows, read-only and selectable. Its buttons are off while the tool reads the pane
// (a scan, a download run): a step then would take the page from under the reader.
class PaneBar : public QWidget
{
    Q_OBJECT
public:
    static QKeySequence backKey() { return QKeySequence(Qt::AltModifier | Qt::Key_Left); }
    static QKeySequence forwardKey() { return QKeySequence(Qt::AltModifier | Qt::Key_Right); }
    // F5 is START's, on every tab.
    static QKeySequence reloadKey() { return QKeySequence(Qt::ControlModifier | Qt::Key_R); }
    static QKeySequence homeKey() { return QKeySequence(Qt::AltModifier | Qt::Key_Home); }

    // `paneName` says which pane in the address box's name ("RedBubble", "Edits").
    PaneBar(Browser *pane, const QString &paneName, const QString &siteRoot, QWidget *parent = nullptr);

    void setSiteRoot(const QString &siteRoot) { m_siteRoot = siteRoot; }
    // The tool reads the pane now (or no longer): the buttons are off meanwhile.
    void setReadByTool(bool reading);
    QString address() const;

public slots:
    // The account's home page of the shop in the pane.
    void goHome();

private:
    void showState();

    Browser *m_pane = nullptr;
    QString m_siteRoot;
    bool m_reading = false;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_reload = nullptr;
    QToolButton *m_home = nullptr;
    QLineEdit *m_address = nullptr;
};

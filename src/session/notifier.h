// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class QTimer;

namespace session {

// One word on the desktop.
struct Notice
{
    QString summary;
    QString body;
    bool urgent = false; // normal urgency; otherwise low
    QString openShop; // not empty: an "Open" action that starts the window on this shop (its name)
};

// Words on the desktop through the session bus's org.freedesktop.Notifications: app name "Tallywick
// Stats", the desktop entry's hint, and each word in place of the one before (its number is kept in the
// settings, so the next run's word replaces it too). Without a session bus or a notification server
// nothing is shown, and done() says why.
class Notifier : public QObject
{
    Q_OBJECT
public:
    explicit Notifier(QObject *parent = nullptr);

    void notify(const Notice &notice);
    // How long a word with an "Open" action is listened to before the run ends anyway.
    void setActionWait(int msecs) { m_actionWait = msecs; }

signals:
    // The server took the word (`why` empty) or it was not shown (`why` says so). A word with an action
    // ends with finished() only when it was answered, closed, or waited for long enough.
    void done(bool shown, const QString &why);
    // "Open" was chosen on the word.
    void openChosen(const QString &shop);
    void finished();

private slots:
    void handleActionInvoked(uint id, const QString &action);
    void handleClosed(uint id, uint reason);

private:
    void stopListening();

    uint m_id = 0;
    QString m_openShop;
    bool m_listening = false;
    int m_actionWait = 10 * 60 * 1000;
    QTimer *m_wait = nullptr;
};

} // namespace session

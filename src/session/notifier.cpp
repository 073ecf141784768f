// SPDX-License-Identifier: MIT
#include "notifier.h"

#include "settings/settings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace session {

namespace {

// Used as the bus name and as the interface name, which are the same text for this service.
const QString kService = u"org.freedesktop.Notifications"_s;
const QString kPath = u"/org/freedesktop/Notifications"_s;
// The key sent with the notification and compared again in handleActionInvoked(); the server hands
// it back unchanged.
const QString kOpen = u"open"_s;

} // namespace

Notifier::Notifier(QObject *parent)
    : QObject(parent)
    , m_wait(new QTimer(this))
{
    m_wait->setSingleShot(true);
    // Nobody answered in time: the bus signals are let go and the run may end, with no
    // openChosen().
    connect(m_wait, &QTimer::timeout, this, [this] {
        stopListening();
        emit finished();
    });
}

void Notifier::notify(const Notice &notice)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Queued, so that done() and finished() arrive after notify() has returned, as they do
        // with a server's reply. The message is copied into the lambda because the local
        // connection is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, why = bus.lastError().message()] {
                emit done(false, u"no session bus (%1)"_s.arg(why));
                emit finished();
            },
            Qt::QueuedConnection);
        return;
    }
    m_openShop = notice.openShop;
    if (!m_openShop.isEmpty() && !m_listening) {
        // Heard before the word is out, so an answer at once is not missed.
        m_listening = bus.connect(kService, kPath, kService, u"ActionInvoked"_s, this,
                          SLOT(handleActionInvoked(uint, QString)))
            && bus.connect(
                kService, kPath, kService, u"NotificationClosed"_s, this, SLOT(handleClosed(uint, uint)));
    }
    QVariantMap hints;
    hints.insert(u"desktop-entry"_s, u"tallywick"_s);
    // The notification specification wants a byte here; a plain int would travel as another D-Bus
    // type.
    hints.insert(u"urgency"_s, QVariant::fromValue<uchar>(notice.urgent ? 1 : 0));
    // Actions are a flat list of pairs, a key and then its label.
    const QStringList actions = notice.openShop.isEmpty() ? QStringList() : QStringList {kOpen, u"Open"_s};
    // Gives 0 when no number is stored, which tells the server to show a new notification and
    // replace none.
    const uint replaces = Settings::instance().value(Settings::Key::NotificationId).toUInt();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, u"Notify"_s);
    // The order and types must match the Notify method's signature. The last value, -1, leaves the
    // time on screen to the server.
    call << u"Tallywick Stats"_s << replaces << u"tallywick"_s << notice.summary << notice.body << actions
         << hints << -1;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            stopListening();
            emit done(false, reply.error().message());
            emit finished();
            return;
        }
        // The server's signals also tell of other programs' notifications; the handlers use this
        // number to pick out their own.
        m_id = reply.value();
        Settings::instance().setValue(Settings::Key::NotificationId, m_id);
        emit done(true, {});
        // With an action on offer, finished() waits for an answer, a close or the timer.
        if (m_listening)
            m_wait->start(m_actionWait);
        else
            emit finished();
    });
}

void Notifier::handleActionInvoked(uint id, const QString &action)
{
    if (id != m_id || !m_listening)
        return;
    if (action == kOpen || action == u"default")
        emit openChosen(m_openShop);
    // Servers commonly close a notification once its action is chosen. Since listening has ended,
    // that close is ignored and finished() is not emitted twice.
    stopListening();
    emit finished();
}

// The reason has no name because it makes no difference: expired, dismissed or closed by a call,
// the wait is over.
void Notifier::handleClosed(uint id, uint)
{
    if (id != m_id || !m_listening)
        return;
    stopListening();
    emit finished();
}

void Notifier::stopListening()
{
    m_wait->stop();
    if (!m_listening)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The arguments must be the same as in notify(), or the connection is not found and stays.
    bus.disconnect(
        kService, kPath, kService, u"ActionInvoked"_s, this, SLOT(handleActionInvoked(uint, QString)));
    bus.disconnect(kService, kPath, kService, u"NotificationClosed"_s, this, SLOT(handleClosed(uint, uint)));
    m_listening = false;
}

} // namespace session

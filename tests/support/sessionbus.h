// SPDX-License-Identifier: MIT
#pragma once
// A session bus of the test's own (dbus-daemon --session), and on it a small notification server that
// records every Notify call and answers as the test says: what a desktop does with the tool's words.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Starts a D-Bus daemon as a child process and answers desktop notifications on it through a
// virtual object. The address the daemon prints goes to the server's constructor, which connects
// under a fixed connection name, so a process can hold one server at a time. A Notify call is
// recorded, answered with an id and, when it has actions, followed by the signals of the chosen
// Answer. The bus should outlive the server, whose destructor still has a name and a path to give
// back on it.
class PrivateSessionBus
{
public:
    PrivateSessionBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // --nofork keeps the daemon this QProcess's own child, so that terminate() reaches it. If
        // it does not start, or prints nothing in time, the address stays empty: an empty
        // address() means there is no bus.
        if (m_daemon.waitForStarted(10000) && m_daemon.waitForReadyRead(10000))
            m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    }
    ~PrivateSessionBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

class NotificationServer : public QDBusVirtualObject
{
public:
    struct Call
    {
        QString appName;
        uint replacesId = 0;
        QString summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    // What the person does with a word that has actions: nothing, closes it, or chooses one.
    enum class Answer { Nothing, Close, ChooseOpen };

    explicit NotificationServer(const QString &address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("notification-server")))
    {
        // The object comes before the name, so a client that sees the service can already call it.
        m_registered = m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this)
            && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~NotificationServer() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
    }

    bool isRegistered() const { return m_registered; }
    void setAnswer(Answer answer) { m_answer = answer; }
    const QList<Call> &calls() const { return m_calls; }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Other calls get an empty reply at once, so a caller that waits is not held until its
        // timeout.
        if (message.member() != QStringLiteral("Notify")) {
            connection.send(message.createReply());
            return true;
        }
        const QList<QVariant> args = message.arguments();
        Call call;
        call.appName = args.value(0).toString();
        call.replacesId = args.value(1).toUInt();
        call.summary = args.value(3).toString();
        call.body = args.value(4).toString();
        call.actions = args.value(5).toStringList();
        // A map of variants arrives still packed in a QDBusArgument, hence qdbus_cast and not
        // toMap().
        call.hints = qdbus_cast<QVariantMap>(args.value(6).value<QDBusArgument>());
        m_calls << call;
        // A replacement keeps its id; a new notification takes the next one, 41 first.
        const uint id = call.replacesId != 0 ? call.replacesId : ++m_lastId;
        // The reply goes out before the signals, so the caller can know the id they name.
        connection.send(message.createReply(QVariant::fromValue(id)));
        if (!call.actions.isEmpty() && m_answer != Answer::Nothing) {
            if (m_answer == Answer::ChooseOpen)
                emitSignal(connection, QStringLiteral("ActionInvoked"), {id, call.actions.first()});
            // Sent after a chosen action too; in the notification specification reason 2 is a
            // dismissal by the user.
            emitSignal(connection, QStringLiteral("NotificationClosed"), {id, 2U});
        }
        return true;
    }

private:
    static void emitSignal(
        const QDBusConnection &connection, const QString &name, const QList<QVariant> &args)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), name);
        signal.setArguments(args);
        connection.send(signal);
    }

    QDBusConnection m_bus;
    bool m_registered = false;
    Answer m_answer = Answer::Close;
    QList<Call> m_calls;
    uint m_lastId = 40;
};

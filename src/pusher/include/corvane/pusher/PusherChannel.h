#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>

#include <utility>

namespace corvane::pusher {

class PusherClient;

// One subscribed channel of a PusherClient. The client owns it; it is deleted
// soon after unsubscribe() or the client's disconnectFromServer(), so hold it
// through a QPointer.
class PusherChannel : public QObject
{
    Q_OBJECT

public:
    enum class State {
        pending,      // waiting for a connection (after a reconnect starts)
        authorising,  // private channel: authorisation request in flight
        subscribing,  // "pusher:subscribe" sent
        subscribed,   // "pusher_internal:subscription_succeeded" received
        refused,      // authorisation or subscription refused
        unsubscribed, // final
    };
    Q_ENUM(State)

    QString name() const { return m_name; }
    State state() const { return m_state; }
    bool isPrivate() const;

    void unsubscribe();

    // Filtered feed: calls `slot(data)` for each event named `event`, as long
    // as `context` lives.
    template <typename Slot>
    QMetaObject::Connection bind(const QString &event, const QObject *context, Slot slot)
    {
        return connect(this, &PusherChannel::eventReceived, context,
                       [event, slot = std::move(slot)](const QString &name, const QJsonValue &data) {
                           if (name == event)
                               slot(data);
                       });
    }

signals:
    void stateChanged(corvane::pusher::PusherChannel::State state);
    void subscribed();
    void subscriptionFailed(const QString &reason);
    // Every event of the channel, "pusher:" ones included. `data` arrives as
    // the server sent it: usually a JSON-encoded string, sometimes an object.
    void eventReceived(const QString &event, const QJsonValue &data);

private:
    friend class PusherClient;
    PusherChannel(QString name, PusherClient *client);

    bool changeState(State state);
    void refuse(const QString &reason);
    void handleEvent(const QString &event, const QJsonValue &data);

    PusherClient *m_client;
    QString m_name;
    State m_state = State::pending;
    quint64 m_attempt = 0; // tags the authorisation in flight
};

QString toString(PusherChannel::State state);

} // namespace corvane::pusher

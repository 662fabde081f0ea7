/*
 * Follows one channel's subscription and passes its events on. The client drives the early states;
 * the server's answer then arrives through handleEvent(), which moves the channel from subscribing
 * to subscribed or refused. Other events get through only while subscribed.
 */
#include "corvane/pusher/PusherChannel.h"

#include "corvane/pusher/PusherClient.h"
#include "PusherFrame.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPusher)

namespace corvane::pusher {

PusherChannel::PusherChannel(QString name, PusherClient *client)
    : QObject(client)
    , m_client(client)
    , m_name(std::move(name))
{
}

// The prefix alone decides, case included: "private-orders" and "presence-room" need
// authorisation, "orders" does not.
bool PusherChannel::isPrivate() const
{
    return m_name.startsWith(QLatin1String("private-")) || m_name.startsWith(QLatin1String("presence-"));
}

void PusherChannel::unsubscribe()
{
    // The client removes by name, so a second call on an already removed channel could otherwise
    // hit a newer channel of the same name.
    if (m_state != State::unsubscribed)
        m_client->unsubscribe(m_name);
}

bool PusherChannel::changeState(State state)
{
    if (m_state == state)
        return false;
    m_state = state;
    emit stateChanged(state);
    return true;
}

// The channel stays registered with the client, so subscribing to the name again, or a new
// connection, starts another attempt.
void PusherChannel::refuse(const QString &reason)
{
    qCWarning(lcPusher) << "Subscription to" << m_name << "refused:" << reason;
    changeState(State::refused);
    emit subscriptionFailed(reason);
}

// Both subscription answers count only while subscribing; late or repeated ones are dropped. An
// accepted answer also falls through to eventReceived(), after its own signal.
void PusherChannel::handleEvent(const QString &event, const QJsonValue &data)
{
    if (event == QLatin1String("pusher_internal:subscription_succeeded")) {
        if (m_state != State::subscribing)
            return;
        qCInfo(lcPusher) << "Subscribed to" << m_name;
        changeState(State::subscribed);
        emit subscribed();
    } else if (event == QLatin1String("pusher:subscription_error")) {
        if (m_state != State::subscribing)
            return;
        const QJsonObject error = frameDataObject(data);
        QString reason = error.value(QLatin1String("error")).toString();
        if (reason.isEmpty())
            reason = QStringLiteral("subscription refused");
        refuse(reason);
    } else if (m_state != State::subscribed) {
        qCDebug(lcPusher) << "Dropping" << event << "on" << m_name << "while" << toString(m_state);
        return;
    }
    emit eventReceived(event, data);
}

QString toString(PusherChannel::State state)
{
    switch (state) {
    case PusherChannel::State::pending:
        return QStringLiteral("pending");
    case PusherChannel::State::authorising:
        return QStringLiteral("authorising");
    case PusherChannel::State::subscribing:
        return QStringLiteral("subscribing");
    case PusherChannel::State::subscribed:
        return QStringLiteral("subscribed");
    case PusherChannel::State::refused:
        return QStringLiteral("refused");
    case PusherChannel::State::unsubscribed:
        return QStringLiteral("unsubscribed");
    }
    return QStringLiteral("unknown");
}

} // namespace corvane::pusher

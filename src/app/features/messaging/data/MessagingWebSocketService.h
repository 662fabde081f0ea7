#pragma once
// The real-time messaging channel: fetches the broadcasting settings, connects
// the Pusher-protocol client, subscribes the private channels of the tenant's
// numbers and of open conversations, decodes their events and republishes
// them on three feeds (messages received, messages sent, status updates).
// It never raises: failures are logged and show in `state()`.

#include "core/CoreProviders.h"
#include "core/platform/SignOutSteps.h"
#include "features/messaging/data/BroadcastConfig.h"
#include "features/messaging/domain/TimelineMessage.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace corvane::pusher {
class PusherClient;
class PusherChannel;
} // namespace corvane::pusher

namespace corvane {

enum class WebSocketState { disconnected, connecting, connected, reconnecting, error };
QString toString(WebSocketState state);

struct MessagingWebSocketOptions {
    /// The API base address: the authorisation endpoint when the settings name none.
    QString apiBaseUrl;
    /// How long connect() waits for the server to confirm the connection.
    std::chrono::milliseconds connectWait{10000};
    std::chrono::milliseconds pollInterval{100};
    /// After a failed connect (server unreachable, the connection refused,
    /// a 4000-4099 close) the service tries again after retryMin, doubling
    /// up to retryMax, until it connects or disconnect() is called.
    std::chrono::milliseconds retryMin{1000};
    std::chrono::milliseconds retryMax{30000};
};

class MessagingWebSocketService : public QObject {
    Q_OBJECT
public:
    static inline const QString phoneNumberChannelPrefix = QStringLiteral("private-phone-number.");
    static inline const QString conversationChannelPrefix = QStringLiteral("private-conversation.");

    MessagingWebSocketService(std::shared_ptr<DioClient> dio, MessagingWebSocketOptions options,
                              QObject *parent = nullptr);
    ~MessagingWebSocketService() override;

    WebSocketState state() const { return m_state; }
    /// Why the channel is in the error state, for the screen ("Secure
    /// connection to HOST failed: ..."); empty in any other state.
    QString errorText() const { return m_errorText; }
    const std::optional<BroadcastConfig> &config() const { return m_config; }
    /// Names of the channels in the subscription table.
    QStringList subscribedChannels() const { return m_channels.keys(); }
    /// Whether the server has confirmed the subscription of a channel in the table.
    bool isChannelSubscribed(const QString &channelName) const;

    /// Connects unless already connecting or connected; completes when the
    /// server confirmed the connection, or it failed, or the wait ran out.
    QCoro::Task<> connect();
    /// Subscribes "private-phone-number.{id}" (once per connection lifetime).
    void subscribeToPhoneNumber(qint64 phoneNumberId);
    /// Subscribes "private-conversation.{id}" (once per connection lifetime).
    void subscribeToConversation(qint64 conversationId);
    /// Unsubscribes everything, closes the connection and forgets the client.
    void disconnect();

    static QString phoneNumberChannel(qint64 id) { return phoneNumberChannelPrefix + QString::number(id); }
    static QString conversationChannel(qint64 id) { return conversationChannelPrefix + QString::number(id); }

    /// Decodes one event of a subscribed channel and publishes what it carries.
    /// Phone-number channels route their known names only; conversation
    /// channels also pass every event through the generic handler.
    void handleChannelEvent(const QString &channel, const QString &event, const QJsonValue &data);

    /// An event's data as an object: a JSON text holding one, or the object
    /// itself; none otherwise (an undecodable text is logged).
    static std::optional<QJsonObject> extractPayload(const QJsonValue &data);

Q_SIGNALS:
    void stateChanged(corvane::WebSocketState state);
    void onMessageReceived(const corvane::TimelineMessage &message);
    void onMessageSent(const corvane::TimelineMessage &message);
    void onMessageStatusUpdated(const corvane::MessageStatusUpdate &update);
    /// A message on a number's channel, with the number: sent before the
    /// same message goes out on its feed.
    void phoneNumberMessage(qint64 phoneNumberId, const corvane::TimelineMessage &message);
    /// The connection is up again after it was down while wanted (a drop,
    /// a refused or failed connect): whatever was sent meanwhile reached
    /// nobody and has to be fetched. Not sent for the first connect.
    void reconnected();

private:
    enum class Payload { message, status, delivery };
    enum class Feed { received, sent, statusUpdated };
    struct Route {
        Payload payload;
        Feed feed;
    };

    void setState(WebSocketState state);
    void createClient(const BroadcastConfig &config, const QString &authEndpoint);
    void subscribe(const QString &channelName);
    void handleSpecific(const Route &route, const QJsonObject &payload, std::optional<qint64> phoneNumberId);
    void handleGeneric(const QString &event, const QJsonObject &payload);
    void publishMessage(const TimelineMessage &message, Feed feed);
    void publishByDirection(const TimelineMessage &message);

    std::shared_ptr<DioClient> m_dio;
    MessagingWebSocketOptions m_options;
    std::unique_ptr<pusher::PusherClient> m_client;
    std::optional<BroadcastConfig> m_config;
    WebSocketState m_state = WebSocketState::disconnected;
    QString m_errorText;
    QMetaObject::Connection m_clientStateListener;
    QHash<QString, QPointer<pusher::PusherChannel>> m_channels;
    /// Bumped by disconnect(): a connect() still waiting then ends quietly.
    quint64 m_session = 0;
    /// connect() was asked for and disconnect() not since: an error is
    /// followed by another connect after the back-off.
    bool m_wanted = false;
    int m_failedConnects = 0;
    /// The connection went down (or never came up) since connect() was
    /// asked for: the next connected state is a reconnection.
    bool m_missedEvents = false;
    QTimer m_retryTimer;
    /// Channels asked for while not connected, subscribed on connecting.
    QSet<QString> m_pendingChannels;
};

/// The sign-out step of the channel: disconnects it if it is still there.
QCoro::Task<> disconnectForSignOut(std::weak_ptr<MessagingWebSocketService> service);

inline const Provider<MessagingWebSocketService> messagingWebSocketProvider{
    QStringLiteral("messagingWebSocketProvider"), [](Ref &ref) {
        MessagingWebSocketOptions options;
        options.apiBaseUrl = ref.read(envConfigProvider)->apiBaseUrl();
        auto service = makeQObject<MessagingWebSocketService>(ref.read(dioClientProvider), options);
        // Sign-out closes the channel first, without waiting for it.
        addSignOutStep(ref, {1, QStringLiteral("WebSocket disconnect on logout failed: "),
                             [weak = std::weak_ptr<MessagingWebSocketService>(service)] {
                                 return disconnectForSignOut(weak);
                             }});
        return service;
    }};

} // namespace corvane

Q_DECLARE_METATYPE(corvane::WebSocketState)

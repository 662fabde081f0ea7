/*
 * Keeps one Pusher-protocol connection alive and turns its channel events into typed Qt signals.
 * connect() fetches the broadcast settings over REST, builds the client if there is none, and then
 * watches m_state, which the client's signals change through setState(). setState() is the hub: it
 * sends waiting subscriptions, arms the retry timer, keeps the error text and announces a return
 * after an outage. Channel events go from subscribe() to handleChannelEvent(), which decodes the
 * data and hands it to a handler by event name, by shape, or both. disconnect() ends the session,
 * and its counter tells a suspended connect() to stop.
 */
#include "features/messaging/data/MessagingWebSocketService.h"

#include "core/error/ErrorHandler.h"
#include "core/network/ApiEndpoints.h"
#include "core/network/DioClient.h"
#include "core/network/TlsTrust.h"
#include "core/utils/JsonNumbers.h"
#include "core/utils/JsonReader.h"
#include "core/utils/Logging.h"

#include "corvane/pusher/PusherClient.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

using pusher::ConnectionState;

WebSocketState fromClientState(ConnectionState state) {
    switch (state) {
    case ConnectionState::disconnected: return WebSocketState::disconnected;
    case ConnectionState::connecting: return WebSocketState::connecting;
    case ConnectionState::connected: return WebSocketState::connected;
    case ConnectionState::reconnecting: return WebSocketState::reconnecting;
    case ConnectionState::error: return WebSocketState::error;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point out a newly added state.
    return WebSocketState::error;
}

// Raised when a field of an event has the wrong type. The event handlers catch it as
// std::exception and log it, so one bad event is dropped and the channel goes on.
class EventReadError : public std::runtime_error {
public:
    explicit EventReadError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A JSON number as an integer (truncated); anything else fails.
qint64 requireInt(const QJsonObject &payload, const QString &key) {
    // A missing key gives an undefined value, which is not a number, so it fails in the same way
    // as a text such as "12".
    const QJsonValue value = payload.value(key);
    const auto n = value.isDouble() ? truncatedInt(value.toDouble()) : std::nullopt;
    if (!n)
        throw EventReadError(QStringLiteral("\"%1\" must be an integer").arg(key));
    return *n;
}

QString requireText(const QJsonObject &payload, const QString &key) {
    const QJsonValue value = payload.value(key);
    if (!value.isString())
        throw EventReadError(QStringLiteral("\"%1\" must be a text").arg(key));
    return value.toString();
}

// A key holding null counts as absent here, unlike QJsonObject::contains(), which is true for it.
bool present(const QJsonObject &payload, const QString &key) {
    const QJsonValue value = payload.value(key);
    return !value.isUndefined() && !value.isNull();
}

// The text form of a JSON value: texts unchanged, numbers in decimal.
QString textForm(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers go through qint64 because QString::number(double) keeps six significant
        // digits: 1234567 would come out as "1.23457e+06". The bound stays below 2^53, up to which
        // a double holds every whole number exactly.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Both null and undefined end up here.
    default: return QStringLiteral("null");
    }
}

// One channel authorisation through the REST client, which adds the current
// token and refreshes it on a 401 as for every other request.
QCoro::Task<> postChannelAuthorisation(std::shared_ptr<DioClient> dio, QString endpoint, QString channel, QString socketId,
                                       std::function<void(const pusher::ChannelAuthorisationResult &)> done) {
    // The arguments are taken by value because the coroutine outlives the call that started it.
    // Both handlers turn a failure into result.error, so done is called once whether the request
    // succeeded or not, and the client is not left waiting for an answer.
    pusher::ChannelAuthorisationResult result;
    try {
        const QJsonObject body{{QStringLiteral("socket_id"), socketId}, {QStringLiteral("channel_name"), channel}};
        const HttpResponse response = co_await dio->post(endpoint, body);
        result = pusher::readChannelAuthorisation(response.statusCode, response.body);
    } catch (const TransportError &e) {
        // With a response the status is reported, for example "authoriser answered HTTP 403".
        // Without one the request got no answer, and the text comes from the shared error handler.
        result.error = e.response() ? QStringLiteral("authoriser answered HTTP %1").arg(e.response()->statusCode)
                                    : ErrorHandler::handle(std::current_exception()).message();
    } catch (...) {
        result.error = ErrorHandler::handle(std::current_exception()).message();
    }
    done(result);
}

} // namespace

QString toString(WebSocketState state) {
    switch (state) {
    case WebSocketState::disconnected: return QStringLiteral("disconnected");
    case WebSocketState::connecting: return QStringLiteral("connecting");
    case WebSocketState::connected: return QStringLiteral("connected");
    case WebSocketState::reconnecting: return QStringLiteral("reconnecting");
    case WebSocketState::error: return QStringLiteral("error");
    }
    return QStringLiteral("error");
}

MessagingWebSocketService::MessagingWebSocketService(std::shared_ptr<DioClient> dio,
                                                     MessagingWebSocketOptions options, QObject *parent)
    : QObject(parent), m_dio(std::move(dio)), m_options(std::move(options)) {
    // Registration lets these types travel through queued connections, which copy signal arguments
    // by their meta type.
    qRegisterMetaType<TimelineMessage>();
    qRegisterMetaType<MessageStatusUpdate>();
    qRegisterMetaType<WebSocketState>();
    // Single shot, so each failed attempt has to arm the timer again through setState(), with its
    // own delay.
    m_retryTimer.setSingleShot(true);
    // The state is checked again when the timer fires, since the client may have moved on by
    // itself or disconnect() may have been called. The plain connect() here is the service's own
    // method, which hides QObject::connect; that is why signal connections are written with the
    // QObject:: prefix.
    QObject::connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (m_wanted && m_state == WebSocketState::error)
            connect();
    });
}

MessagingWebSocketService::~MessagingWebSocketService() {
    if (m_client) {
        // The signals are cut before closing, so that nothing the client emits while it shuts down
        // calls setState() on an object being destroyed.
        QObject::disconnect(m_client.get(), nullptr, this, nullptr);
        m_client->disconnectFromServer();
    }
}

// Every state change passes through here, and a repeat of the current state does nothing. The
// order matters: m_state is set first because subscribe() reads it, the error text is settled
// before stateChanged() so that listeners read a matching pair, and reconnected() comes last.
void MessagingWebSocketService::setState(WebSocketState state) {
    if (state == m_state)
        return;
    const WebSocketState previous = std::exchange(m_state, state);
    bool cameBack = false;
    if (state == WebSocketState::connected) {
        m_failedConnects = 0;
        m_retryTimer.stop();
        cameBack = std::exchange(m_missedEvents, false);
        // The set is swapped out before the loop because subscribe() puts a channel back into
        // m_pendingChannels when it fails. Such a channel then waits for the next connected state,
        // and the loop never runs over a set that is being changed.
        const QSet<QString> pending = std::exchange(m_pendingChannels, {});
        for (const QString &channel : pending)
            subscribe(channel);
    } else if (m_wanted && (previous == WebSocketState::connected || state == WebSocketState::error)) {
        // Losing an established connection or entering the error state marks a gap. The plain way
        // from connecting to connected on the first attempt does not, so reconnected() is not sent
        // for it.
        m_missedEvents = true;
    }
    // An error that arrives while a retry is already scheduled neither postpones it nor counts as
    // another failure.
    if (state == WebSocketState::error && m_wanted && !m_retryTimer.isActive()) {
        // With the default options the delays are 1000, 2000, 4000, 8000, 16000 and then 30000 ms:
        // the sixth doubling result, 32000, is cut to retryMax. The loop stops once the limit is
        // reached, so a long outage does not keep multiplying the value. A successful connection
        // sets the count back to 0.
        qint64 delay = m_options.retryMin.count();
        for (int i = 0; i < m_failedConnects && delay < m_options.retryMax.count(); ++i)
            delay *= 2;
        delay = std::min<qint64>(delay, m_options.retryMax.count());
        ++m_failedConnects;
        qCInfo(lcMessaging) << "WebSocket connect failed; trying again in" << delay << "ms";
        m_retryTimer.start(int(delay));
    }
    if (state != WebSocketState::error) {
        m_errorText.clear();
    } else if (m_client) {
        // A TLS failure has its own text naming the host and the reasons, and it takes precedence
        // over the client's general error. If there is no client yet, as when the settings request
        // failed, the text stays empty.
        const std::optional<pusher::TlsFailure> tls = m_client->tlsFailure();
        m_errorText = tls ? TlsTrust::screenText(tls->host, tls->reasons) : m_client->errorText();
    }
    Q_EMIT stateChanged(state);
    // A listener of stateChanged() may have called disconnect() in the meantime, so the state is
    // looked at again before the return is announced.
    if (cameBack && m_state == WebSocketState::connected) {
        qCInfo(lcMessaging) << "WebSocket reconnected; fetching what was sent meanwhile";
        Q_EMIT reconnected();
    }
}

QCoro::Task<> MessagingWebSocketService::connect() {
    if (m_state == WebSocketState::connecting || m_state == WebSocketState::connected)
        co_return;
    // Stays set when the attempt fails. It is what allows setState() to schedule retries, and only
    // disconnect() clears it.
    m_wanted = true;
    m_retryTimer.stop();
    // Set before the first suspension, so that a second connect() during the settings request
    // returns at once.
    setState(WebSocketState::connecting);

    // After each co_await the service may be gone or its session over, so abandoned() has to be
    // asked before any member is touched. The QPointer becomes null on destruction, and the
    // session number differs after a disconnect(), even if a new connect() has followed it.
    QPointer<MessagingWebSocketService> self(this);
    const quint64 session = m_session;
    // The service was disconnected (or destroyed) while this call waited.
    auto abandoned = [&self, session] { return !self || self->m_session != session; };

    QString failure;
    try {
        // A local copy keeps the REST client alive during the request, even if the service is
        // destroyed meanwhile.
        auto dio = m_dio;
        const HttpResponse response = co_await dio->get(ApiEndpoints::broadcastingConfig);
        if (abandoned())
            co_return;
        if (!response.body.isObject())
            throw JsonReadError(QStringLiteral("response: expected a JSON object"));
        const QJsonValue data = response.body.toObject().value(QStringLiteral("data"));
        if (!data.isObject())
            throw JsonReadError(QStringLiteral("response: \"data\" must be an object"));
        const BroadcastConfig config = BroadcastConfig::fromJson(data.toObject());
        // Stored only after parsing succeeded, so a malformed answer leaves the previous settings
        // in config().
        m_config = config;
        qCInfo(lcMessaging).noquote() << "Broadcast config:" << config.toString();

        const AuthEndpointChoice endpoint = chooseAuthEndpoint(config, m_options.apiBaseUrl);
        if (endpoint.fellBack)
            qCWarning(lcMessaging).noquote() << "No auth endpoint configured, using" << endpoint.endpoint;
        if (endpoint.upgraded)
            qCInfo(lcMessaging).noquote() << "Auth endpoint upgraded to HTTPS:" << endpoint.endpoint;

        // A retry reuses the existing client together with the settings it was built with.
        // disconnect() drops the client, and the connect() after it builds a new one.
        if (!m_client)
            createClient(config, endpoint.endpoint);

        // The listener of an earlier attempt is removed first; otherwise each retry would add
        // another one to the same client.
        QObject::disconnect(m_clientStateListener);
        m_clientStateListener = QObject::connect(m_client.get(), &pusher::PusherClient::stateChanged, this,
                                                 [this](ConnectionState state) {
                                                     qCDebug(lcMessaging).noquote()
                                                         << "Pusher connection state:" << pusher::toString(state);
                                                     setState(fromClientState(state));
                                                 });
        m_client->connectToServer();

        QElapsedTimer elapsed;
        elapsed.start();
        // The client's signals change m_state while this coroutine sleeps and the event loop runs.
        // With the defaults it looks about every 100 ms for up to 10000 ms. A disconnected or
        // reconnecting state does not end the wait, but an error does.
        while (m_state != WebSocketState::connected) {
            if (elapsed.elapsed() >= m_options.connectWait.count())
                break;
            co_await QCoro::sleepFor(m_options.pollInterval);
            if (abandoned())
                co_return;
            // Thrown to share the logging below. The later setState(error) then has no effect,
            // because the state is already error and the retry has been arranged.
            if (m_state == WebSocketState::error)
                throw std::runtime_error("WebSocket connection failed");
        }
        if (m_state == WebSocketState::connected) {
            qCInfo(lcMessaging) << "WebSocket connected in" << elapsed.elapsed() << "ms";
        } else {
            qCWarning(lcMessaging).noquote() << QStringLiteral("⏱️ WebSocket connection timeout after 10s");
            // Running out of time counts as a failed attempt and arms the retry. The client is
            // left running, so if it connects later its signal still moves the state to connected
            // and stops the timer.
            setState(WebSocketState::error);
        }
        co_return;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // The request can also fail after disconnect() or after the service was destroyed, so the
    // check is needed on this path too.
    if (abandoned())
        co_return;
    qCWarning(lcMessaging).noquote() << "Failed to connect WebSocket: " + failure;
    setState(WebSocketState::error);
}

void MessagingWebSocketService::createClient(const BroadcastConfig &config, const QString &authEndpoint) {
    // Checked before the cast to quint16, which would wrap silently: 70000 would become 4464. The
    // exception leaves m_client unset and is handled in connect().
    if (config.port < 1 || config.port > 65535)
        throw std::runtime_error(QStringLiteral("invalid port %1").arg(config.port).toStdString());
    pusher::PusherOptions options;
    options.key = config.key;
    options.host = config.host;
    options.port = static_cast<quint16>(config.port);
    options.useTls = config.useTLS;
    options.authEndpoint = QUrl(authEndpoint);
    // The same trust as the REST client.
    options.sslConfiguration = m_dio->sslConfiguration();

    m_client = std::make_unique<pusher::PusherClient>(options);
    // The callback holds the REST client and the endpoint but not the service, so an authorisation
    // in progress does not depend on the service's lifetime.
    m_client->setAuthorisationRequester(
        [dio = m_dio, authEndpoint](const QString &channel, const QString &socketId,
                                    std::function<void(const pusher::ChannelAuthorisationResult &)> done) {
            qCDebug(lcMessaging).noquote() << "Authorising channel" << channel << "for socket" << socketId;
            postChannelAuthorisation(dio, authEndpoint, channel, socketId, std::move(done));
        });

    auto *client = m_client.get();
    // Connected once per client, whereas the stateChanged listener is replaced by each connect().
    // Both routes end in setState(), where the second report of the same state is ignored.
    QObject::connect(client, &pusher::PusherClient::connecting, this,
                     [this] { setState(WebSocketState::connecting); });
    QObject::connect(client, &pusher::PusherClient::connected, this, [this](const QString &socketId) {
        qCInfo(lcMessaging).noquote() << "WebSocket connected, socket id" << socketId;
        setState(WebSocketState::connected);
    });
    QObject::connect(client, &pusher::PusherClient::disconnected, this, [this] {
        qCWarning(lcMessaging) << "WebSocket disconnected by the server or the network";
        setState(WebSocketState::disconnected);
    });
    QObject::connect(client, &pusher::PusherClient::reconnecting, this,
                     [this] { setState(WebSocketState::reconnecting); });
    QObject::connect(client, &pusher::PusherClient::errorOccurred, this, [this](const QString &message) {
        qCWarning(lcMessaging).noquote() << "WebSocket error:" << message;
        setState(WebSocketState::error);
    });
}

void MessagingWebSocketService::subscribeToPhoneNumber(qint64 phoneNumberId) {
    subscribe(phoneNumberChannel(phoneNumberId));
}

void MessagingWebSocketService::subscribeToConversation(qint64 conversationId) {
    subscribe(conversationChannel(conversationId));
}

// The table holds channels that were asked for, whether or not the server has confirmed them. An
// entry stays through a dropped connection, so a repeated request adds no second event handler;
// disconnect() empties the table.
void MessagingWebSocketService::subscribe(const QString &channelName) {
    if (m_channels.contains(channelName))
        return;
    if (!m_client || m_state != WebSocketState::connected) {
        // Asked for before the connection is up (a timeline opened at
        // sign-in, or during a reconnect): subscribed once it is.
        qCInfo(lcMessaging).noquote() << "Not connected yet; " + channelName + " is subscribed once connected";
        m_pendingChannels.insert(channelName);
        return;
    }
    QString error;
    pusher::PusherChannel *channel = m_client->subscribe(channelName, &error);
    if (!channel) {
        qCWarning(lcMessaging).noquote() << "Failed to subscribe to " + channelName + ": " + error;
        // A refused subscription is kept and tried again the next time the state becomes
        // connected.
        m_pendingChannels.insert(channelName);
        return;
    }
    m_pendingChannels.remove(channelName);
    QObject::connect(channel, &pusher::PusherChannel::eventReceived, this,
                     [this, channelName](const QString &event, const QJsonValue &data) {
                         handleChannelEvent(channelName, event, data);
                     });
    m_channels.insert(channelName, channel);
    qCInfo(lcMessaging).noquote() << "Subscribed to " + channelName;
}

bool MessagingWebSocketService::isChannelSubscribed(const QString &channelName) const {
    // The pointer is null for an unknown name and also for a channel that has since been deleted;
    // both give false.
    const auto channel = m_channels.value(channelName);
    return channel && channel->state() == pusher::PusherChannel::State::subscribed;
}

// The session number and m_wanted change first: a suspended connect() will then stop, and the
// setState() below neither records a gap nor schedules a retry. Waiting channels are forgotten as
// well, so callers have to subscribe again after the next connect().
void MessagingWebSocketService::disconnect() {
    ++m_session;
    m_wanted = false;
    m_retryTimer.stop();
    m_failedConnects = 0;
    m_missedEvents = false;
    m_pendingChannels.clear();
    try {
        for (auto it = m_channels.begin(); it != m_channels.end(); ++it) {
            if (it.value())
                it.value()->unsubscribe();
        }
        m_channels.clear();
        QObject::disconnect(m_clientStateListener);
        m_clientStateListener = {};
        if (m_client) {
            // Cut off before closing, so that the client's own reports do not reach setState() and
            // listeners see a single change to disconnected.
            QObject::disconnect(m_client.get(), nullptr, this, nullptr);
            m_client->disconnectFromServer();
            // Deletion is deferred because this may run inside a slot called by the client itself.
            // Releasing the pointer makes the next connect() create a new client.
            m_client.release()->deleteLater();
        }
        setState(WebSocketState::disconnected);
        qCInfo(lcMessaging) << "WebSocket disconnected";
    } catch (const std::exception &e) {
        qCWarning(lcMessaging) << "Failed to disconnect WebSocket:" << e.what();
    }
}

std::optional<QJsonObject> MessagingWebSocketService::extractPayload(const QJsonValue &data) {
    if (data.isObject())
        return data.toObject();
    if (!data.isString())
        return std::nullopt;
    const QString text = data.toString();
    // Empty data is normal for events that carry nothing, so it is not logged as a decoding
    // failure.
    if (text.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcMessaging).noquote() << "Failed to decode event payload: " + error.errorString();
        return std::nullopt;
    }
    // Valid JSON of another shape, such as "[1]", is refused because the handlers look fields up
    // by key.
    if (!doc.isObject()) {
        qCWarning(lcMessaging) << "Failed to decode event payload: not a JSON object";
        return std::nullopt;
    }
    return doc.object();
}

// Chooses the route table by channel prefix; channels with any other prefix are ignored.
void MessagingWebSocketService::handleChannelEvent(const QString &channel, const QString &event, const QJsonValue &data) {
    static const QHash<QString, Route> phoneNumberRoutes{
        {QStringLiteral("message.received"), {Payload::message, Feed::received}},
        {QStringLiteral("App\\Events\\NewMessage"), {Payload::message, Feed::received}},
        {QStringLiteral("message.sent"), {Payload::message, Feed::sent}},
    };
    static const QHash<QString, Route> conversationRoutes{
        {QStringLiteral("message.received"), {Payload::message, Feed::received}},
        {QStringLiteral("App\\Events\\NewMessage"), {Payload::message, Feed::received}},
        {QStringLiteral("message.sent"), {Payload::message, Feed::sent}},
        {QStringLiteral("message.created"), {Payload::message, Feed::sent}},
        {QStringLiteral("App\\Events\\MessageSent"), {Payload::message, Feed::sent}},
        {QStringLiteral("App\\Events\\MessageCreated"), {Payload::message, Feed::sent}},
        {QStringLiteral("App\\Events\\SmsSent"), {Payload::message, Feed::sent}},
        {QStringLiteral("message.status.updated"), {Payload::status, Feed::statusUpdated}},
        {QStringLiteral("message.updated"), {Payload::status, Feed::statusUpdated}},
        {QStringLiteral("App\\Events\\MessageStatusChanged"), {Payload::status, Feed::statusUpdated}},
        {QStringLiteral("App\\Events\\SmsStatusUpdated"), {Payload::status, Feed::statusUpdated}},
        {QStringLiteral("message.delivered"), {Payload::delivery, Feed::statusUpdated}},
        {QStringLiteral("App\\Events\\MessageDelivered"), {Payload::delivery, Feed::statusUpdated}},
    };

    const bool isConversation = channel.startsWith(conversationChannelPrefix);
    const bool isPhoneNumber = channel.startsWith(phoneNumberChannelPrefix);
    if (!isConversation && !isPhoneNumber)
        return;
    const auto &routes = isConversation ? conversationRoutes : phoneNumberRoutes;
    const auto route = routes.constFind(event);
    // An unknown name ends here on a number's channel, before its data is decoded. On a
    // conversation channel it goes on, since the generic handler may still recognise the payload
    // by its fields.
    if (route == routes.constEnd() && !isConversation)
        return;

    std::optional<qint64> phoneNumberId;
    if (isPhoneNumber) {
        bool ok = false;
        // "private-phone-number.42" gives 42. If the rest is not a number the id stays empty, and
        // the message goes out on its feed without phoneNumberMessage().
        const qint64 id = channel.mid(phoneNumberChannelPrefix.size()).toLongLong(&ok, 10);
        if (ok)
            phoneNumberId = id;
    }
    const std::optional<QJsonObject> payload = extractPayload(data);
    if (route != routes.constEnd() && payload)
        handleSpecific(*route, *payload, phoneNumberId);
    if (isConversation) {
        qCDebug(lcMessaging).noquote() << "Event" << event << "on" << channel << "data:" << textForm(data);
        if (payload)
            handleGeneric(event, *payload);
    }
}

void MessagingWebSocketService::handleSpecific(const Route &route, const QJsonObject &payload,
                                               std::optional<qint64> phoneNumberId) {
    switch (route.payload) {
    case Payload::message:
        try {
            const QJsonValue member = payload.value(QStringLiteral("message"));
            // An event without a message is skipped silently, while a message of the wrong type is
            // reported as a parse failure.
            if (member.isUndefined() || member.isNull())
                return;
            if (!member.isObject())
                throw EventReadError(QStringLiteral("\"message\" must be an object"));
            const TimelineMessage message = TimelineMessage::fromJson(member.toObject());
            if (phoneNumberId)
                Q_EMIT phoneNumberMessage(*phoneNumberId, message);
            publishMessage(message, route.feed);
        } catch (const std::exception &e) {
            qCWarning(lcMessaging).noquote() << "Failed to parse message event: " + QString::fromUtf8(e.what());
        }
        return;
    case Payload::status:
        try {
            const qint64 id = requireInt(payload, QStringLiteral("message_id"));
            const QString status = requireText(payload, QStringLiteral("status"));
            // The error text is checked for its type but not passed on. A number here rejects the
            // whole status update.
            const QJsonValue error = payload.value(QStringLiteral("error_message"));
            if (!error.isUndefined() && !error.isNull() && !error.isString())
                throw EventReadError(QStringLiteral("\"error_message\" must be a text or null"));
            Q_EMIT onMessageStatusUpdated({id, status});
        } catch (const std::exception &e) {
            qCWarning(lcMessaging).noquote() << "Failed to parse status event: " + QString::fromUtf8(e.what());
        }
        return;
    case Payload::delivery:
        try {
            // The event name alone says what happened, so the status is filled in here and only
            // the message id is read.
            Q_EMIT onMessageStatusUpdated({requireInt(payload, QStringLiteral("message_id")), QStringLiteral("delivered")});
        } catch (const std::exception &e) {
            qCWarning(lcMessaging).noquote() << "Failed to parse delivery event: " + QString::fromUtf8(e.what());
        }
        return;
    }
}

// Recognises events by their content, and the order of the tests decides.
// {"id":7,"content":"Hi","status":"sent"} is a status update under the name "message.updated",
// because the name is tested first, but a message under "message.created".
void MessagingWebSocketService::handleGeneric(const QString &event, const QJsonObject &payload) {
    const QString name = event.toLower();
    // These prefixes belong to the Pusher protocol's own events, which carry no message.
    if (name.startsWith(QStringLiteral("pusher:")) || name.startsWith(QStringLiteral("pusher_internal:")))
        return;
    try {
        if (name.contains(QStringLiteral("status")) || name.contains(QStringLiteral("delivered"))
            || name.contains(QStringLiteral("updated"))) {
            // "message_id" is preferred; "id" is used only when the former is missing or null.
            const QString idKey = present(payload, QStringLiteral("message_id")) ? QStringLiteral("message_id")
                                                                                 : QStringLiteral("id");
            if (present(payload, idKey) && present(payload, QStringLiteral("status"))) {
                const QJsonValue idValue = payload.value(idKey);
                qint64 id = 0;
                const double d = idValue.toDouble();
                // Accepts the id as a number or as text: 42 and "42" both give 42. A fractional
                // 42.5 or a text such as "abc" gives 0, and the update is published with that 0.
                if (const auto whole = idValue.isDouble() ? truncatedInt(d) : std::nullopt; whole && double(*whole) == d) {
                    id = *whole;
                } else {
                    bool ok = false;
                    id = textForm(idValue).toLongLong(&ok, 10);
                    if (!ok)
                        id = 0;
                }
                Q_EMIT onMessageStatusUpdated({id, textForm(payload.value(QStringLiteral("status")))});
                return;
            }
        }
        const QJsonValue message = payload.value(QStringLiteral("message"));
        if (message.isObject()) {
            publishByDirection(TimelineMessage::fromJson(message.toObject()));
            return;
        }
        // Here the payload itself is the message, without a "message" wrapper.
        if (payload.contains(QStringLiteral("id")) && payload.contains(QStringLiteral("content"))) {
            publishByDirection(TimelineMessage::fromJson(payload));
            return;
        }
        // Last resort for names that do not hint at a status. It is stricter than the branch
        // above: an id sent as text raises an error, which is logged.
        if (payload.contains(QStringLiteral("id")) && payload.contains(QStringLiteral("status"))) {
            Q_EMIT onMessageStatusUpdated(
                {requireInt(payload, QStringLiteral("id")), requireText(payload, QStringLiteral("status"))});
        }
    } catch (const std::exception &e) {
        qCWarning(lcMessaging).noquote() << "Could not parse event in generic handler: " + QString::fromUtf8(e.what());
    }
}

// Expects one of the two message feeds. Anything but received goes out as sent, so status routes
// must not lead here.
void MessagingWebSocketService::publishMessage(const TimelineMessage &message, Feed feed) {
    if (feed == Feed::received)
        Q_EMIT onMessageReceived(message);
    else
        Q_EMIT onMessageSent(message);
}

void MessagingWebSocketService::publishByDirection(const TimelineMessage &message) {
    // The generic handler has no route to name the feed, so the direction recorded in the message
    // decides.
    publishMessage(message, message.isInbound() ? Feed::received : Feed::sent);
}

// The weak pointer keeps the sign-out step from prolonging the service's life, and the lock holds
// it for the length of the call. Nothing is awaited, so the work is done by the time the task is
// returned.
QCoro::Task<> disconnectForSignOut(std::weak_ptr<MessagingWebSocketService> service) {
    if (const auto live = service.lock())
        live->disconnect();
    co_return;
}

} // namespace corvane

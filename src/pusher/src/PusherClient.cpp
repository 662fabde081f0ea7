/*
 * Keeps one WebSocket connection to a Pusher server going and runs channel subscriptions over it.
 * openSocket() starts an attempt, which counts as connected only once handleEstablished() has a
 * socket id; channels waiting as pending are then subscribed. onTextMessage() deals with
 * connection-level events and hands the rest to the named channel. Losses end in dropSocket(),
 * which settles in the error state or schedules a reconnection. Slots run in the middle of these
 * steps and may call back into the client, so `wanted` and `state` are checked again after
 * signals.
 */
#include "corvane/pusher/PusherClient.h"

#include "ChannelAuthorisation.h"
#include "PusherFrame.h"

#include <QLoggingCategory>
#include <QMap>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

// PusherChannel.cpp declares this same category, so channel and connection messages share one
// filter.
Q_LOGGING_CATEGORY(lcPusher, "corvane.pusher")

namespace corvane::pusher {

namespace {

constexpr int kProtocolVersion = 7;
// Pusher close and error codes in this range mean: do not come back unchanged.
constexpr int kFirstFatalCode = 4000;
constexpr int kLastFatalCode = 4099;
// How long a polite close may take before the socket is aborted.
constexpr int kCloseGraceMs = 2000;

// Both ends are included: 4000 and 4099 are fatal, 3999 and 4100 are not.
bool isFatalCode(int code)
{
    return code >= kFirstFatalCode && code <= kLastFatalCode;
}

} // namespace

struct PusherClient::Private
{
    Private(PusherClient *q, PusherOptions options, Authoriser authoriser)
        : q(q)
        , options(std::move(options))
        , authoriser(std::move(authoriser))
    {
        // Each timer is a single deadline; calling start() on a running one begins its wait
        // afresh.
        for (QTimer *timer : {&connectTimer, &activityTimer, &pongTimer, &reconnectTimer})
            timer->setSingleShot(true);
    }

    bool changeState(ConnectionState next, const QString &detail = {});
    void openSocket();
    void releaseSocket(bool graceful);
    void dropSocket(const QString &reason, int closeCode = 0);
    void scheduleReconnect(const QString &reason);
    void noteActivity();
    void onTextMessage(const QString &text);
    void handleEstablished(const QJsonValue &data);
    void handleError(const QJsonValue &data);
    void subscribePending();
    void startSubscription(PusherChannel *channel);
    void sendSubscribe(PusherChannel *channel, const QString &auth, const QString &channelData);
    void send(const QString &event, const QJsonObject &data);
    void removeChannel(const QString &name);

    PusherClient *q;
    PusherOptions options;
    Authoriser authoriser;
    AuthorisationRequester requester;
    QNetworkAccessManager network;

    ConnectionState state = ConnectionState::disconnected;
    // The current socket, or null between attempts. Handlers compare their own socket with it to
    // ignore one that has been given up.
    QWebSocket *socket = nullptr;
    // Empty unless a connection is established; authorisation answers are matched against it.
    QString socketId;
    // Entries survive a lost connection, so they can be subscribed again on the next one.
    QMap<QString, PusherChannel *> channels;

    QTimer connectTimer;
    QTimer activityTimer;
    QTimer pongTimer;
    QTimer reconnectTimer;
    // Set anew for each connection by handleEstablished().
    std::chrono::milliseconds activityInterval{0};

    bool wanted = false;        // between connectToServer() and disconnectFromServer()
    bool hadConnection = false; // established at least once since connectToServer()
    int failedAttempts = 0;     // consecutive reconnection attempts
    QString fatalError;         // set by a 4000-4099 "pusher:error"
    QString tlsFailure;         // why the current socket's TLS handshake failed, for the log
    std::optional<TlsFailure> handshakeFailure;  // the same, as host and reasons
    QString errorText;          // the detail of the error state
    std::optional<TlsFailure> errorTlsFailure;  // the handshake failure behind the error state
    // Counts up for each subscription attempt, so an answer to an earlier attempt can be told from
    // the current one.
    quint64 lastAttemptTag = 0;
};

// State and error details are stored before any signal goes out, so slots that query the client
// see the new values. Entering the same state again does nothing and returns false. A slot may
// change the state further, so the caller can't assume that `next` still holds on return.
bool PusherClient::Private::changeState(ConnectionState next, const QString &detail)
{
    if (state == next)
        return false;
    state = next;
    errorText = next == ConnectionState::error ? detail : QString();
    errorTlsFailure = next == ConnectionState::error ? handshakeFailure : std::nullopt;
    emit q->stateChanged(next);
    switch (next) {
    case ConnectionState::connecting:
        emit q->connecting();
        break;
    case ConnectionState::connected:
        emit q->connected(socketId);
        break;
    case ConnectionState::disconnected:
        emit q->disconnected();
        break;
    case ConnectionState::reconnecting:
        emit q->reconnecting();
        break;
    case ConnectionState::error:
        emit q->errorOccurred(detail);
        break;
    }
    return true;
}

void PusherClient::Private::openSocket()
{
    releaseSocket(false);
    fatalError.clear();
    changeState(ConnectionState::connecting);
    // A slot on the connecting signal may have called disconnectFromServer(); opening a socket now
    // would go against that.
    if (!wanted || state != ConnectionState::connecting)
        return;

    QWebSocket *s = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, q);
    socket = s;
    QObject::connect(s, &QWebSocket::textMessageReceived, q, [this](const QString &text) { onTextMessage(text); });
    QObject::connect(s, &QWebSocket::binaryMessageReceived, q, [this](const QByteArray &bytes) {
        noteActivity();
        qCWarning(lcPusher) << "Dropping binary frame of" << bytes.size() << "bytes";
    });
    QObject::connect(s, &QWebSocket::pong, q, [this] { noteActivity(); });
    QObject::connect(s, &QWebSocket::disconnected, q, [this, s] {
        if (s != socket)
            return;
        const int code = int(s->closeCode());
        QString reason = QStringLiteral("socket closed (code %1)").arg(code);
        if (!s->closeReason().isEmpty())
            reason += QStringLiteral(": ") + s->closeReason();
        // A failed handshake also closes the socket, and the stored TLS reason says more than the
        // bare close code.
        dropSocket(tlsFailure.isEmpty() ? reason : tlsFailure, code);
    });
    // Qt 6.4 still calls the signal error(); errorOccurred() comes with 6.5.
    const auto errorSignal = qOverload<QAbstractSocket::SocketError>(&QWebSocket::error);
    QObject::connect(s, errorSignal, q, [this, s](QAbstractSocket::SocketError) {
        qCWarning(lcPusher) << "Socket error:" << s->errorString();
        // An error on a socket that is not yet unconnected is just logged, and its disconnected
        // signal reports the loss. Whichever handler comes first clears `socket`, so one loss is
        // handled once.
        if (s == socket && s->state() == QAbstractSocket::UnconnectedState)
            dropSocket(tlsFailure.isEmpty() ? s->errorString() : tlsFailure);
    });
    // Cleared for each attempt, so that an earlier handshake failure is not blamed for this one.
    tlsFailure.clear();
    handshakeFailure.reset();
    QObject::connect(s, &QWebSocket::sslErrors, q, [this, s](const QList<QSslError> &errors) {
        // Never ignored: the handshake fails, and the loss names the host and why.
        QStringList reasons;
        for (const QSslError &error : errors)
            reasons << error.errorString();
        // Several certificates in a chain can give the same text.
        reasons.removeDuplicates();
        if (s != socket)
            return;
        tlsFailure = QStringLiteral("secure connection to %1 failed: %2").arg(options.host, reasons.join(QStringLiteral("; ")));
        handshakeFailure = TlsFailure{options.host, reasons};
        qCWarning(lcPusher).noquote() << tlsFailure;
    });
    if (options.sslConfiguration)
        s->setSslConfiguration(*options.sslConfiguration);

    // Started before open(), so the limit covers name lookup, TCP and TLS as well as the wait for
    // the server's greeting.
    connectTimer.start(options.connectTimeout);
    qCInfo(lcPusher) << "Connecting to" << q->url().toString();
    s->open(q->url());
}

// Gives up the current socket without reporting a loss. `socket` is cleared and the handlers are
// cut off first, because abort() can emit signals at once and would otherwise lead back into
// dropSocket(). The object is deleted later and not here, since this often runs inside one of its
// own signals.
void PusherClient::Private::releaseSocket(bool graceful)
{
    if (!socket)
        return;
    QWebSocket *s = std::exchange(socket, nullptr);
    s->disconnect(q);
    if (graceful && s->state() == QAbstractSocket::ConnectedState) {
        QObject::connect(s, &QWebSocket::disconnected, s, &QObject::deleteLater);
        // Bound to the socket, so the timer is void if the close finishes first. If it does fire,
        // abort() brings on the disconnected signal that deletes the socket.
        QTimer::singleShot(kCloseGraceMs, s, [s] { s->abort(); });
        s->close();
    } else {
        s->abort();
        s->deleteLater();
    }
}

// Common end of a lost or failed connection. Timers, socket, id and channels are reset first, then
// the outcome is chosen: nothing if the connection is no longer wanted, the error state for a
// fatal code or a first connection that never succeeded, and a reconnection otherwise.
void PusherClient::Private::dropSocket(const QString &reason, int closeCode)
{
    connectTimer.stop();
    activityTimer.stop();
    pongTimer.stop();
    releaseSocket(false);
    socketId.clear();
    // Refused channels go back to pending too, so the next connection tries them again. Private
    // ones need a fresh authorisation then, because it is requested for one socket id.
    for (PusherChannel *channel : std::as_const(channels))
        channel->changeState(PusherChannel::State::pending);

    if (!wanted)
        return;
    if (!fatalError.isEmpty() || isFatalCode(closeCode)) {
        const QString message = fatalError.isEmpty() ? reason : fatalError;
        qCWarning(lcPusher) << "Connection refused for good:" << message;
        // Cleared before the signal, so a slot that calls connectToServer() in response is not
        // undone afterwards.
        wanted = false;
        changeState(ConnectionState::error, message);
        return;
    }
    // Back-off is for connections that worked once. An unreachable host on the first attempt ends
    // in the error state, while the same failure after an established connection is retried.
    if (!hadConnection) {
        qCWarning(lcPusher) << "Connection failed:" << reason;
        wanted = false;
        changeState(ConnectionState::error, reason);
        return;
    }
    // Only the loss of a working connection is announced as disconnected; a failed reconnection
    // attempt goes from connecting straight to reconnecting.
    if (state == ConnectionState::connected) {
        qCWarning(lcPusher) << "Connection lost:" << reason;
        changeState(ConnectionState::disconnected);
        if (!wanted)
            return;
    }
    scheduleReconnect(reason);
}

void PusherClient::Private::scheduleReconnect(const QString &reason)
{
    // The delay is taken before the count goes up. With the defaults, two failed attempts give
    // 1000 ms doubled twice, so 4000 ms, logged as attempt 3.
    const auto delay = reconnectDelay(options, failedAttempts);
    ++failedAttempts;
    qCInfo(lcPusher) << "Reconnecting in" << delay.count() << "ms, attempt" << failedAttempts << "after:" << reason;
    changeState(ConnectionState::reconnecting);
    // A slot on the reconnecting signal may have disconnected or started connecting at once; the
    // timer must not run in either case.
    if (wanted && state == ConnectionState::reconnecting)
        reconnectTimer.start(delay);
}

// Any incoming frame proves the connection alive, so this ends the wait for a pong and restarts
// the quiet period. Before the connection is established there is no interval to use yet, and
// connectTimer guards that phase.
void PusherClient::Private::noteActivity()
{
    pongTimer.stop();
    if (state == ConnectionState::connected)
        activityTimer.start(activityInterval);
}

void PusherClient::Private::onTextMessage(const QString &text)
{
    // Done before parsing, so even a malformed frame counts as a sign of life.
    noteActivity();
    QString error;
    const std::optional<PusherFrame> frame = parseFrame(text, &error);
    if (!frame) {
        qCWarning(lcPusher) << "Dropping malformed frame of" << text.size() << "chars:" << error;
        return;
    }

    if (frame->event == QLatin1String("pusher:connection_established")) {
        handleEstablished(frame->data);
    } else if (frame->event == QLatin1String("pusher:error")) {
        handleError(frame->data);
    } else if (frame->event == QLatin1String("pusher:ping")) {
        send(QStringLiteral("pusher:pong"), {});
    } else if (frame->event == QLatin1String("pusher:pong")) {
        // noteActivity() has done the work.
    } else if (!frame->channel.isEmpty()) {
        // Events still on their way when a channel was removed find no entry here and are dropped.
        if (PusherChannel *channel = channels.value(frame->channel))
            channel->handleEvent(frame->event, frame->data);
        else
            qCDebug(lcPusher) << "Dropping" << frame->event << "for unknown channel" << frame->channel;
    } else {
        qCDebug(lcPusher) << "Ignoring" << frame->event;
    }
}

void PusherClient::Private::handleEstablished(const QJsonValue &data)
{
    if (state != ConnectionState::connecting) {
        qCDebug(lcPusher) << "Ignoring repeated connection_established";
        return;
    }
    const QJsonObject established = frameDataObject(data);
    const QString id = established.value(QLatin1String("socket_id")).toString();
    // Without an id no private channel could be authorised, so the connection is treated as
    // failed.
    if (id.isEmpty()) {
        dropSocket(QStringLiteral("connection_established without a socket id"));
        return;
    }

    connectTimer.stop();
    socketId = id;
    hadConnection = true;
    failedAttempts = 0;
    activityInterval = options.activityTimeout;
    // A missing or non-numeric value reads as 0 and leaves our own limit. With the default of
    // 120000 ms, a server value of 30 gives 30000 ms, while 300 changes nothing.
    const int serverSeconds = established.value(QLatin1String("activity_timeout")).toInt();
    if (serverSeconds > 0)
        activityInterval = std::min(activityInterval, std::chrono::milliseconds(std::chrono::seconds(serverSeconds)));

    qCInfo(lcPusher) << "Connected, socket id" << socketId << "activity timeout" << activityInterval.count() << "ms";
    changeState(ConnectionState::connected);
    // A slot on the connected signal may have disconnected again.
    if (state != ConnectionState::connected)
        return;
    activityTimer.start(activityInterval);
    // Picks up channels kept from an earlier connection. Those that a slot subscribed during the
    // signal above have already left pending and are not sent twice.
    subscribePending();
}

void PusherClient::Private::handleError(const QJsonValue &data)
{
    const QJsonObject error = frameDataObject(data);
    const int code = error.value(QLatin1String("code")).toInt();
    const QString message = error.value(QLatin1String("message")).toString();
    qCWarning(lcPusher) << "Server error" << code << message;
    emit q->pusherError(code, message);
    // Tested after the signal, because a slot may already have disconnected. Codes outside the
    // fatal range are just reported, and the connection stays up until something else ends it.
    if (isFatalCode(code) && wanted && socket) {
        fatalError = QStringLiteral("Pusher error %1: %2").arg(code).arg(message);
        dropSocket(fatalError, code);
    }
}

// Works on a copy of guarded pointers, because starting a subscription runs slots and authoriser
// code that may remove channels or end the connection during the loop.
void PusherClient::Private::subscribePending()
{
    QList<QPointer<PusherChannel>> all;
    for (PusherChannel *channel : std::as_const(channels))
        all.append(channel);
    for (const QPointer<PusherChannel> &channel : all) {
        if (state != ConnectionState::connected)
            return;
        if (channel && channel->state() == PusherChannel::State::pending)
            startSubscription(channel);
    }
}

// Public channels are subscribed straight away. Private ones go through authorising: the
// requester, if set, does the whole exchange; otherwise the authoriser supplies headers for the
// built-in POST, which goes out without extra headers when there is no authoriser. Answers may
// come at once or much later.
void PusherClient::Private::startSubscription(PusherChannel *channel)
{
    const quint64 tag = ++lastAttemptTag;
    channel->m_attempt = tag;
    if (!channel->isPrivate()) {
        sendSubscribe(channel, {}, {});
        return;
    }

    channel->changeState(PusherChannel::State::authorising);
    const QPointer<PusherChannel> guard(channel);
    const QString forSocket = socketId;
    // The answer counts only if nothing changed meanwhile: same channel, same
    // attempt, same connection.
    auto stillWanted = [this, guard, tag, forSocket] {
        // `guard` must be tested first: the destructor deletes the channels, so a late answer
        // stops here before it reads socketId through a dead `this`.
        return guard && guard->m_attempt == tag && guard->state() == PusherChannel::State::authorising
               && socketId == forSocket;
    };
    // The first answer moves the channel out of authorising, so a second call with a result fails
    // stillWanted() and has no effect.
    auto answered = [this, guard, stillWanted](const ChannelAuthorisationResult &result) {
        if (!stillWanted())
            return;
        if (!result.ok)
            guard->refuse(result.error);
        else
            sendSubscribe(guard, result.auth, result.channelData);
    };
    if (requester) {
        qCDebug(lcPusher) << "Authorising" << channel->name() << "for socket" << forSocket;
        requester(channel->name(), forSocket, answered);
        return;
    }
    auto withHeaders = [this, guard, forSocket, stillWanted, answered](const AuthHeaders &headers) {
        // The headers may arrive after the channel or connection has gone; checking here saves a
        // pointless POST. The POST's own answer is checked again in `answered`.
        if (!stillWanted())
            return;
        qCDebug(lcPusher) << "Authorising" << guard->name() << "for socket" << forSocket;
        requestChannelAuthorisation(&network, options, guard->name(), forSocket, headers, guard, answered);
    };
    if (authoriser)
        authoriser(channel->name(), socketId, withHeaders);
    else
        withHeaders({});
}

// Empty values are left out of the frame, which is how public channels go without "auth". The
// server's answer can't overtake the state change below, since it is read later from the event
// loop.
void PusherClient::Private::sendSubscribe(PusherChannel *channel, const QString &auth, const QString &channelData)
{
    QJsonObject data{{QStringLiteral("channel"), channel->name()}};
    if (!auth.isEmpty())
        data.insert(QStringLiteral("auth"), auth);
    if (!channelData.isEmpty())
        data.insert(QStringLiteral("channel_data"), channelData);
    send(QStringLiteral("pusher:subscribe"), data);
    channel->changeState(PusherChannel::State::subscribing);
}

// Drops the frame silently when the socket is not connected, so callers can't take a return as
// proof of sending.
void PusherClient::Private::send(const QString &event, const QJsonObject &data)
{
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->sendTextMessage(encodeFrame(event, data));
}

// The channel leaves the map before any signal, so a slot that subscribes to the same name gets a
// new object. The server is told only if a subscribe was sent, that is, in subscribing or
// subscribed. Deletion is deferred because this may run inside one of the channel's own signals.
void PusherClient::Private::removeChannel(const QString &name)
{
    PusherChannel *channel = channels.take(name);
    if (!channel)
        return;
    const auto channelState = channel->state();
    if (channelState == PusherChannel::State::subscribing || channelState == PusherChannel::State::subscribed)
        send(QStringLiteral("pusher:unsubscribe"), QJsonObject{{QStringLiteral("channel"), name}});
    qCInfo(lcPusher) << "Unsubscribed from" << name;
    channel->changeState(PusherChannel::State::unsubscribed);
    channel->deleteLater();
}

PusherClient::PusherClient(PusherOptions options, Authoriser authoriser, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this, std::move(options), std::move(authoriser)))
{
    connect(&d->connectTimer, &QTimer::timeout, this, [this] {
        d->dropSocket(QStringLiteral("no connection_established within %1 ms").arg(d->options.connectTimeout.count()));
    });
    // With the defaults, a silent connection is pinged after 120 s and dropped 30 s later. The
    // timer does not repeat, so there is one ping until a frame arrives and noteActivity() starts
    // it again.
    connect(&d->activityTimer, &QTimer::timeout, this, [this] {
        qCDebug(lcPusher) << "Quiet for" << d->activityInterval.count() << "ms, sending ping";
        d->send(QStringLiteral("pusher:ping"), {});
        d->pongTimer.start(d->options.pongTimeout);
    });
    connect(&d->pongTimer, &QTimer::timeout, this, [this] {
        d->dropSocket(QStringLiteral("no answer to ping within %1 ms").arg(d->options.pongTimeout.count()));
    });
    connect(&d->reconnectTimer, &QTimer::timeout, this, [this] {
        if (d->wanted)
            d->openSocket();
    });
}

PusherClient::~PusherClient()
{
    d->wanted = false;
    // Aborts without a closing handshake and without a disconnected signal.
    d->releaseSocket(false);
    // Channels go first: pending authorisation answers are bound to them.
    const auto channels = std::exchange(d->channels, {});
    qDeleteAll(channels);
}

const PusherOptions &PusherClient::options() const
{
    return d->options;
}

// Applies from the next subscription attempt; requests under way carry on. An empty function
// brings back the built-in POST.
void PusherClient::setAuthorisationRequester(AuthorisationRequester requester)
{
    d->requester = std::move(requester);
}

QUrl PusherClient::url() const
{
    QUrl url;
    url.setScheme(d->options.useTls ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(d->options.host);
    url.setPort(d->options.port);
    url.setPath(QStringLiteral("/app/") + d->options.key);
    if (d->options.sendProtocolQuery) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("protocol"), QString::number(kProtocolVersion));
        query.addQueryItem(QStringLiteral("client"), d->options.clientName);
        query.addQueryItem(QStringLiteral("version"), d->options.clientVersion);
        url.setQuery(query);
    }
    return url;
}

// Empty in every state but error.
QString PusherClient::errorText() const
{
    return d->errorText;
}

// Set only in the error state. After a failed handshake that leads to a reconnection it stays
// empty, though the reason is logged.
std::optional<TlsFailure> PusherClient::tlsFailure() const
{
    return d->errorTlsFailure;
}

ConnectionState PusherClient::state() const
{
    return d->state;
}

QString PusherClient::socketId() const
{
    return d->socketId;
}

// Does nothing while connecting or connected. From reconnecting it keeps hadConnection and the
// attempt count, so another failure goes back to the back-off; from disconnected or error it
// starts fresh, and a failure ends in error.
void PusherClient::connectToServer()
{
    if (d->state == ConnectionState::connecting || d->state == ConnectionState::connected)
        return;
    if (d->state == ConnectionState::reconnecting) {
        // Asked to connect: skip the rest of the back-off.
        d->reconnectTimer.stop();
        d->openSocket();
        return;
    }
    d->wanted = true;
    d->hadConnection = false;
    d->failedAttempts = 0;
    d->openSocket();
}

// Forgets all channels, so they must be subscribed again after the next connect. Clearing `wanted`
// first keeps the steps below from leading to a reconnection.
void PusherClient::disconnectFromServer()
{
    d->wanted = false;
    d->connectTimer.stop();
    d->activityTimer.stop();
    d->pongTimer.stop();
    d->reconnectTimer.stop();
    // keys() returns a copy, so entries can be removed during the loop. It runs before the socket
    // is released, so that the unsubscribe frames still go out.
    for (const QString &name : d->channels.keys())
        d->removeChannel(name);
    d->releaseSocket(true);
    d->socketId.clear();
    if (d->changeState(ConnectionState::disconnected))
        qCInfo(lcPusher) << "Disconnected";
}

// Returns null, with the reason in `errorMessage` if given, for an empty name or when not
// connected. A known name gives the same object back, and a refused one is tried again. An
// authorisation that is answered at once can change the state before this returns, so callers
// should read the state and not rely on signals alone.
PusherChannel *PusherClient::subscribe(const QString &channelName, QString *errorMessage)
{
    auto fail = [&](const QString &message) -> PusherChannel * {
        qCWarning(lcPusher) << "Cannot subscribe to" << channelName << ":" << message;
        if (errorMessage)
            *errorMessage = message;
        return nullptr;
    };
    if (channelName.isEmpty())
        return fail(QStringLiteral("empty channel name"));
    if (d->state != ConnectionState::connected)
        return fail(QStringLiteral("not connected (%1)").arg(toString(d->state)));

    if (PusherChannel *existing = d->channels.value(channelName)) {
        if (existing->state() == PusherChannel::State::refused)
            d->startSubscription(existing);
        return existing;
    }
    auto *channel = new PusherChannel(channelName, this);
    d->channels.insert(channelName, channel);
    d->startSubscription(channel);
    return channel;
}

void PusherClient::unsubscribe(const QString &channelName)
{
    d->removeChannel(channelName);
}

// Null for an unknown name. The client owns the channel and deletes it after it is unsubscribed.
PusherChannel *PusherClient::channel(const QString &channelName) const
{
    return d->channels.value(channelName);
}

// Sorted by name, and includes channels that are pending or refused.
QStringList PusherClient::channelNames() const
{
    return d->channels.keys();
}

} // namespace corvane::pusher

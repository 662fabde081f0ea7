/*
 * Runs a SIP endpoint over one WebSocket connection. start() stacks a transport, a transaction
 * layer on it and a registration on that, and their signals lead into UserAgentPrivate, which
 * hands an incoming message to the call whose dialog it matches or deals with it itself. Requests
 * go through send() and cancel(), which act at once while connected and otherwise queue a closure
 * in whenConnected, counted in waitingRequests. stop() hangs up the calls and tears the stack
 * down, unless counted requests still lack a connection: then it sets draining, and transport and
 * transactions stay until finishDrainIfDone() finds nothing left. The media session factory has to
 * be set before a call can be placed or accepted.
 */
#include "Session.h"
#include "UserAgentPrivate.h"

#include <QLoggingCategory>
#include <QTimer>

#include <cctype>
#include <memory>

Q_LOGGING_CATEGORY(lcSipAgent, "corvane.sip.agent", QtInfoMsg)

namespace corvane::sip {

// ---- UserAgentPrivate --------------------------------------------------------

bool UserAgentPrivate::addExtraHeaders(Message &message, const QStringList &headers)
{
    // A refused line is logged and skipped while the usable ones are still added, so false means
    // that at least one line is missing from the message, not that the message is unchanged.
    bool allGood = true;
    for (const QString &line : headers) {
        // A line without a colon, or with the colon first, gets an empty name and is refused
        // below. Only the first colon splits: "X-Ref: a:b" gives the name "X-Ref" and the value
        // "a:b".
        const qsizetype colon = line.indexOf(u':');
        const QString name = colon > 0 ? line.left(colon).trimmed() : QString();
        const QString value = colon > 0 ? line.mid(colon + 1).trimmed() : QString();
        // The whole untrimmed line is checked for CR and LF, because a line break inside a value
        // would start another header: "X-A: 1\r\nVia: x" is refused as a whole.
        bool ok = !name.isEmpty() && !line.contains(u'\r') && !line.contains(u'\n');
        for (QChar c : name) {
            if (!(c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.'))
                ok = false;
        }
        // Headers that define the dialog and the transaction are ours.
        static const QStringList reserved = {QStringLiteral("Via"), QStringLiteral("From"), QStringLiteral("To"),
                                             QStringLiteral("Call-ID"), QStringLiteral("CSeq"),
                                             QStringLiteral("Content-Length"), QStringLiteral("Route"),
                                             QStringLiteral("Max-Forwards")};
        if (ok && reserved.contains(Message::canonicalName(name), Qt::CaseInsensitive))
            ok = false;
        if (!ok) {
            qCWarning(lcSipAgent) << "extra header refused:" << name;
            allGood = false;
            continue;
        }
        // A message has a single body type, so Content-Type goes through setHeader(); other names
        // may occur more than once and are added.
        if (Message::canonicalName(name) == u"Content-Type")
            message.setHeader(name, value);
        else
            message.addHeader(name, value);
    }
    return allGood;
}

// Builds the Contact from the random user part of this run and the transport's host. start()
// therefore has to create the transport first; without one a placeholder host is used.
QString UserAgentPrivate::contactHeader() const
{
    Uri contact;
    contact.user = contactUser;
    contact.host = transport ? transport->viaHost() : QStringLiteral("invalid.invalid");
    contact.params = settings.contactUriParams;
    NameAddr na;
    na.uri = contact;
    return na.toString();
}

MediaSessionOptions UserAgentPrivate::mediaOptions() const
{
    MediaSessionOptions o;
    o.iceServers = settings.iceServers;
    o.iceGatheringTimeoutMs = settings.iceGatheringTimeoutMs;
    return o;
}

namespace {

/// The user part of a SIP URI with every character outside RFC 3261's
/// unreserved and user-unreserved sets escaped ("*72#5" -> "*72%235").
/// Escapes already present stay; `plainText` also escapes ';' and '?', which a
/// dialled number never means as parameters or headers.
QString escapedUser(const QString &user, bool plainText)
{
    // '%' is missing from this list on purpose: it is copied only as the start of an escape that
    // is already complete.
    static const QByteArray allowed = "-_.!~*'()&=+$,/";
    QString out;
    // Works on UTF-8 bytes, since an escape stands for one byte: "é" becomes "%C3%A9".
    const QByteArray utf8 = user.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // The '%' stays only when two hex digits follow, and the length test keeps the look-ahead
        // inside the array. "%23" passes unchanged, while "50%" becomes "50%25".
        const bool escape = c == '%' && i + 2 < utf8.size() && std::isxdigit(uchar(utf8.at(i + 1)))
            && std::isxdigit(uchar(utf8.at(i + 2)));
        if (alnum || allowed.contains(c) || escape || (!plainText && (c == ';' || c == '?')))
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

} // namespace

// Turns what the user entered into a URI, or nothing when it is unusable. Text without a sip: or
// sips: prefix is a number or name that gets our own domain unless it brings one: "*72#5" becomes
// "sip:*72%235@" followed by the host of our address.
std::optional<Uri> UserAgentPrivate::targetUri(const QString &target) const
{
    QString text = target.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const bool plainText = !text.startsWith(QStringLiteral("sip:"), Qt::CaseInsensitive)
        && !text.startsWith(QStringLiteral("sips:"), Qt::CaseInsensitive);
    if (plainText) {
        // A number or name as dialled, optionally with "@domain".
        if (text.contains(u':'))
            return std::nullopt;
        // The last '@' separates the domain, so an earlier one belongs to the user part and is
        // escaped: "a@b@host" gives the user "a%40b".
        const qsizetype at = text.lastIndexOf(u'@');
        const QString user = at >= 0 ? text.left(at) : text;
        const QString host = at >= 0 ? text.mid(at + 1) : aor.uri.host;
        if (user.isEmpty() || host.isEmpty())
            return std::nullopt;
        text = QStringLiteral("sip:") + escapedUser(user, true) + u'@' + host;
    }
    auto uri = Uri::parse(text);
    if (!uri || !uri->isValid())
        return std::nullopt;
    // A full URI is escaped only after parsing, and its user part may keep ';' and '?', which can
    // be meant as written there. Dialled text was already escaped before parsing.
    if (!plainText)
        uri->user = escapedUser(uri->user, false);
    return uri;
}

// Asks the calls in list order and returns the first that recognises the dialog. Entries are
// QPointers, so a call deleted elsewhere reads as null and is skipped.
Call *UserAgentPrivate::findCall(const Message &message) const
{
    for (const auto &c : calls) {
        if (c && c->d->dialogFor(message))
            return c;
    }
    return nullptr;
}

// Also sweeps out entries whose call has already been deleted.
void UserAgentPrivate::forget(Call *call)
{
    calls.removeIf([call](const QPointer<Call> &c) { return !c || c == call; });
}

void UserAgentPrivate::onTransportState(WsTransport::State state, const QString &reason)
{
    if (draining) {
        // Stopped: no events any more; the connection only carries what waited.
        if (state == WsTransport::State::connected) {
            // The list is emptied before its closures run, so one that queues something new does
            // not change the list being walked. The requests stay counted in waitingRequests until
            // their outcome.
            for (auto &send : std::exchange(whenConnected, {}))
                send();
            // Covers closures that ended without sending anything, after which no later outcome
            // would trigger the check.
            finishDrainIfDone();
        }
        return;
    }
    switch (state) {
    case WsTransport::State::connecting:
        Q_EMIT q->transportConnecting();
        break;
    case WsTransport::State::connected: {
        Q_EMIT q->transportConnected();
        // Tested after the signal, because a slot may have called stop(), which clears started and
        // registration. Registering comes ahead of the queued requests.
        if (started && settings.registerOnStart && registration)
            registration->registerNow();
        for (auto &send : std::exchange(whenConnected, {}))
            send();
        // On the first connection no dialog has a target from an older connection, so there is
        // nothing to refresh.
        if (!hadConnection) {
            hadConnection = true;
            break;
        }
        // A new connection: the proxy reaches the calls' dialogs through it
        // once each refreshed its target.
        const auto live = calls;
        // Walks a copy, so changes to the list during the loop do no harm, and tests started each
        // time in case the agent is stopped on the way.
        for (const auto &c : live) {
            if (c && started)
                c->d->refreshTarget();
        }
        break;
    }
    case WsTransport::State::disconnected:
        Q_EMIT q->transportDisconnected(reason);
        // A slot of the signal above may have stopped the agent and so cleared the pointer.
        if (registration)
            registration->transportLost();
        break;
    }
}

void UserAgentPrivate::send(const Message &request, RequestHandlers handlers)
{
    // A request sent while connected is not counted in waitingRequests; only one that had to wait
    // can keep a stopped agent's connection open.
    if (isConnected()) {
        sendAuthenticated(transactions, request, credentials(), std::move(handlers), q);
        return;
    }
    // The socket is being reconnected: the request waits for it.
    ++waitingRequests;
    // The credentials are read when the closure runs, not when it is queued.
    whenConnected.append([this, request, handlers = std::move(handlers)]() mutable {
        if (!transactions) {
            --waitingRequests;
            return;
        }
        // The caller's handler runs before the count drops, so a follow-up request that it has to
        // queue is counted before the drain is checked; otherwise the connection could be closed
        // under it.
        handlers.onFinal = [this, onFinal = std::move(handlers.onFinal)](const RequestOutcome &outcome) {
            if (onFinal)
                onFinal(outcome);
            --waitingRequests;
            finishDrainIfDone();
        };
        sendAuthenticated(transactions, request, credentials(), std::move(handlers), q);
    });
}

// A CANCEL that has to wait is counted like a request in send(), and its INVITE is put on a time
// limit at once rather than when the socket returns.
void UserAgentPrivate::cancel(ClientTransaction *invite, const QStringList &extraHeaders)
{
    if (!invite || !transactions)
        return;
    if (isConnected()) {
        transactions->sendCancel(invite, extraHeaders);
        return;
    }
    // However long the socket stays down, the INVITE is given up in time.
    transactions->expireCancelledInvite(invite);
    ++waitingRequests;
    // The INVITE transaction can be gone by the time the socket is back, hence the QPointer.
    whenConnected.append([this, invite = QPointer<ClientTransaction>(invite), extraHeaders] {
        // The CANCEL may report both a response and a failure. The shared flag lets whichever
        // comes first lower the count, and the second does nothing.
        const auto done = std::make_shared<bool>(false);
        const auto finished = [this, done] {
            if (std::exchange(*done, true))
                return;
            --waitingRequests;
            finishDrainIfDone();
        };
        // An INVITE that already has its final answer can no longer be cancelled, so then nothing
        // is sent and the wait ends here.
        const bool unanswered = invite
            && (invite->state() == TransactionState::calling || invite->state() == TransactionState::proceeding);
        ClientTransaction *tx = unanswered && transactions ? transactions->sendCancel(invite, extraHeaders) : nullptr;
        if (!tx) {
            finished();
            return;
        }
        // Provisional responses leave the count alone; the CANCEL is settled by a status of 200 or
        // above.
        QObject::connect(tx, &ClientTransaction::responseReceived, q, [finished](const Message &response) {
            if (response.statusCode() >= 200)
                finished();
        });
        QObject::connect(tx, &ClientTransaction::failed, q, [finished] { finished(); });
    });
}

// Called after each step that may have been the last one. With two requests waiting, the first
// outcome leaves waitingRequests at 1 and returns here; the second brings it to 0 and closes the
// connection.
void UserAgentPrivate::finishDrainIfDone()
{
    if (!draining || waitingRequests > 0 || !whenConnected.isEmpty())
        return;
    // Cleared first, so a nested call returns at the top instead of tearing down twice.
    draining = false;
    // Out of the transaction's own signal: close once it has returned.
    if (transport) {
        // Disconnected before close(), so the resulting state change no longer reaches
        // onTransportState().
        transport->disconnect(q);
        transport->close();
        transport->deleteLater();
    }
    if (transactions) {
        transactions->disconnect(q);
        transactions->deleteLater();
    }
    transport = nullptr;
    transactions = nullptr;
    qCInfo(lcSipAgent) << "requests of the stopped agent delivered";
    // Emitted last, with the pointers already cleared, so a slot may call start() again straight
    // away.
    Q_EMIT q->pendingRequestsDone();
}

void UserAgentPrivate::onRequest(ServerTransaction *tx)
{
    const Message &req = tx->request();
    // Also true while draining: the connection is still up then, but the stopped agent takes no
    // new requests.
    if (!started) {
        tx->respond(503, QString());
        return;
    }
    // A To tag marks a request inside a dialog. If no call knows that dialog, 481 tells the peer
    // that it does not exist here.
    if (!req.to().tag().isEmpty()) {
        if (Call *call = findCall(req)) {
            call->d->onInDialogRequest(tx);
            return;
        }
        tx->respond(481, QString());
        return;
    }
    onOutOfDialogRequest(tx);
}

void UserAgentPrivate::onOutOfDialogRequest(ServerTransaction *tx)
{
    const Message &req = tx->request();
    const QString method = req.method();
    if (method == u"INVITE") {
        // The same Call-ID and From tag on a new INVITE without a To tag mean that a proxy forked
        // one request and it reached us by two paths. Ringing twice for one caller is avoided by
        // answering the second with 482.
        for (const auto &c : std::as_const(calls)) {
            if (c && c->d->direction == CallDirection::inbound && c->d->callId == req.callId()
                && c->d->remoteParty.tag() == req.from().tag()) {
                tx->respond(482, QString());  // merged request
                return;
            }
        }
        // A prefix test, so that parameters after the media type are accepted. An empty body
        // counts as no offer, whatever the header says.
        const bool sdp = req.header(QStringLiteral("Content-Type")).startsWith(QStringLiteral("application/sdp"), Qt::CaseInsensitive)
            && !req.body().isEmpty();
        if (!sdp) {
            // Offers in the ACK (delayed offer) are not supported.
            tx->respond(488, QString());
            return;
        }
        if (!factory) {
            tx->respond(480, QString());
            return;
        }
        // The Contact is where later requests of the dialog, such as our BYE, are sent, so a call
        // cannot be run without one.
        const auto contacts = req.nameAddrs(QStringLiteral("Contact"));
        if (contacts.isEmpty() || !contacts.first().uri.isValid()) {
            tx->respond(400, QStringLiteral("Missing Contact"));
            return;
        }
        auto *call = new Call(q);
        // Listed before it starts, so findCall() can already match messages that belong to it.
        calls.append(call);
        call->d->startIncoming(tx);
        return;
    }
    if (method == u"OPTIONS") {
        // The tag is set before createResponse(), so that the response built from the transaction
        // can carry it.
        tx->setLocalTag(randomToken(10));
        Message r = tx->createResponse(200);
        r.addHeader(QStringLiteral("Allow"), kAllow);
        r.addHeader(QStringLiteral("Accept"), QStringLiteral("application/sdp"));
        r.addHeader(QStringLiteral("User-Agent"), settings.userAgent);
        tx->respond(r);
        return;
    }
    tx->setLocalTag(randomToken(10));
    // NOTIFY and BYE make sense only within a dialog or subscription, so they get 481; other
    // methods are refused as such with 405, which has to name the allowed ones in Allow.
    Message r = tx->createResponse(method == u"NOTIFY" || method == u"BYE" ? 481 : 405);
    r.addHeader(QStringLiteral("Allow"), kAllow);
    tx->respond(r);
}

// A 2xx left without an ACK would be repeated by the callee, who would also believe that the call
// is up. A call that knows the dialog handles it; otherwise the dialog is acknowledged and ended
// at once.
void UserAgentPrivate::onStrayResponse(const Message &response)
{
    if (Call *call = findCall(response)) {
        call->d->onLaterSuccess(response);
        return;
    }
    // No call wants it (it ended, or this fork came too late): ACK, then BYE.
    Message invite = Message::request(QStringLiteral("INVITE"), response.to().uri);
    // The INVITE is rebuilt from the response, which repeats its From, Call-ID and CSeq. The ACK
    // needs the same CSeq number to match.
    invite.addHeader(QStringLiteral("From"), response.header(QStringLiteral("From")));
    invite.addHeader(QStringLiteral("Call-ID"), response.callId());
    invite.addHeader(QStringLiteral("CSeq"), response.header(QStringLiteral("CSeq")));
    acknowledgeAndEnd(this, invite, response);
}

// An ACK is never answered, so one that fits no call is simply dropped.
void UserAgentPrivate::onAck(const Message &ack)
{
    if (Call *call = findCall(ack))
        call->d->onAck(ack);
}

// ---- UserAgent -------------------------------------------------------------

UserAgent::UserAgent(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<UserAgentPrivate>(this))
{
}

UserAgent::~UserAgent()
{
    // Children go first, while the private state they reach is still alive.
    d->started = false;
    // Iterates over a copy, since a call being deleted may take itself off the list. Each is
    // disconnected first, so its listeners hear nothing from the destruction.
    const auto calls = d->calls;
    for (const auto &c : calls) {
        if (c) {
            c->disconnect();
            delete c.data();
        }
    }
    // The reverse of the order in start(), as each object was built on the next one. Pointers that
    // stop() has cleared are null here, which delete accepts.
    delete d->registration;
    delete d->transactions;
    delete d->transport;
}

// The factory is not owned: it is never deleted here and must stay alive as long as the agent may
// use it.
void UserAgent::setMediaSessionFactory(MediaSessionFactory *factory)
{
    d->factory = factory;
}

// All arguments are checked before anything changes, so a failed start leaves the agent as it was,
// including a drain still in progress.
OpResult UserAgent::start(const UserAgentSettings &settings)
{
    if (d->started)
        return OpResult::failure(QStringLiteral("InvalidStateError: already started"));
    const QString scheme = settings.webSocketUrl.scheme().toLower();
    if (!settings.webSocketUrl.isValid() || (scheme != u"ws" && scheme != u"wss"))
        return OpResult::failure(QStringLiteral("TypeError: invalid WebSocket URL"));
    const auto aorUri = Uri::parse(settings.sipUri);
    if (!aorUri || !aorUri->isValid() || (aorUri->scheme != u"sip" && aorUri->scheme != u"sips"))
        return OpResult::failure(QStringLiteral("TypeError: invalid SIP URI"));
    if (settings.registerExpires <= 0)
        return OpResult::failure(QStringLiteral("TypeError: invalid register expiry"));
    if (d->draining) {
        qCWarning(lcSipAgent) << "started again: requests of the last run that waited for the connection are dropped";
        d->draining = false;
        d->whenConnected.clear();
        d->waitingRequests = 0;
        delete d->transactions;
        delete d->transport;
        d->transactions = nullptr;
        d->transport = nullptr;
    }

    d->settings = settings;
    // Without a separate login name, the user part of the SIP URI authenticates.
    if (d->settings.authorizationUser.isEmpty())
        d->settings.authorizationUser = aorUri->user;
    d->aor = NameAddr{};
    d->aor.displayName = settings.displayName;
    d->aor.uri = *aorUri;
    d->contactUser = randomToken(8);

    TransportOptions topts;
    topts.url = settings.webSocketUrl;
    topts.origin = settings.origin;
    topts.reconnectMinIntervalMs = settings.reconnectMinIntervalMs;
    topts.reconnectMaxIntervalMs = settings.reconnectMaxIntervalMs;
    topts.reconnect = settings.autoReconnect;
    // A negative interval becomes 0, which turns keep-alives off.
    topts.keepAliveIntervalMs = qMax(0, settings.keepAliveIntervalMs);
    topts.sslConfiguration = settings.sslConfiguration;
    d->transport = new WsTransport(topts, this);
    d->transactions = new TransactionLayer(d->transport, this);
    d->transactions->setTimerT1(settings.timerT1Ms);

    RegistrationOptions ropts;
    // The registrar is addressed by scheme, host and port alone; a REGISTER names the domain, and
    // the user appears in the address of record.
    ropts.registrar.scheme = aorUri->scheme;
    ropts.registrar.host = aorUri->host;
    ropts.registrar.port = aorUri->port;
    ropts.aor = d->aor;
    ropts.contact = d->contactHeader();
    ropts.contactUser = d->contactUser;
    ropts.credentials = d->credentials();
    ropts.userAgent = settings.userAgent;
    ropts.expires = settings.registerExpires;
    d->registration = new Registration(d->transactions, ropts, this);

    connect(d->registration, &Registration::registered, this, &UserAgent::registered);
    connect(d->registration, &Registration::unregistered, this, &UserAgent::unregistered);
    connect(d->registration, &Registration::failed, this, &UserAgent::registrationFailed);
    connect(d->transport, &WsTransport::stateChanged, this,
            [this](WsTransport::State s, const QString &reason) { d->onTransportState(s, reason); });
    connect(d->transport, &WsTransport::tlsFailed, this, &UserAgent::secureConnectionFailed);
    connect(d->transactions, &TransactionLayer::requestReceived, this,
            [this](ServerTransaction *tx) { d->onRequest(tx); });
    connect(d->transactions, &TransactionLayer::ackReceived, this, [this](const Message &ack) { d->onAck(ack); });
    connect(d->transactions, &TransactionLayer::strayResponse, this,
            [this](const Message &response) { d->onStrayResponse(response); });

    // Set before open(), because onTransportState() registers, and onRequest() accepts requests,
    // only when the agent is started.
    d->started = true;
    d->transport->open();
    return {};
}

void UserAgent::stop()
{
    if (!d->started)
        return;
    // Calls are hung up while the agent still counts as started. With the socket down, a BYE sent
    // through send() raises waitingRequests, so the test below must come afterwards.
    const auto calls = d->calls;
    for (const auto &c : calls) {
        if (c && !c->isEnded())
            c->hangup();
    }
    d->started = false;
    if (!d->isConnected() && d->waitingRequests > 0) {
        // Requests wait for the socket (the BYE of a call that ended while it
        // was down): the transport stays for them, without a registration,
        // and tries once now; reconnect() tries again later.
        qCInfo(lcSipAgent) << d->waitingRequests << "request(s) wait for the connection of the stopped agent";
        d->draining = true;
        if (d->registration) {
            d->registration->disconnect(this);
            d->registration->deleteLater();
            d->registration = nullptr;
        }
        // An attempt already under way is left to finish.
        if (d->transport->state() == WsTransport::State::disconnected)
            d->transport->open();
        return;
    }
    // Whatever waited went out when the socket came back.
    d->whenConnected.clear();
    d->waitingRequests = 0;
    // The objects move into locals and the members are cleared, so start() can build a new set
    // while the old one is still finishing.
    WsTransport *transport = d->transport;
    Registration *registration = d->registration;
    TransactionLayer *transactions = d->transactions;
    d->transport = nullptr;
    d->registration = nullptr;
    d->transactions = nullptr;
    // Tear down once the registrar answered the un-REGISTER, or after 2 s.
    auto teardown = [transport = QPointer<WsTransport>(transport), registration = QPointer<Registration>(registration),
                     transactions = QPointer<TransactionLayer>(transactions)] {
        // The agent may be destroyed during the wait and take these objects with it, so each is
        // checked before use.
        if (transport) {
            transport->close();
            transport->deleteLater();
        }
        if (registration)
            registration->deleteLater();
        if (transactions)
            transactions->deleteLater();
    };
    // Late state changes and requests no longer reach the agent. The registration stays connected,
    // so its unregistered signal can still be passed on.
    transport->disconnect(this);
    transactions->disconnect(this);
    if (registration->isRegistered()) {
        // The registrar's answer and the timer both end here; the shared flag makes the teardown
        // run once.
        auto done = std::make_shared<bool>(false);
        auto once = [done, teardown] {
            if (*done)
                return;
            *done = true;
            teardown();
        };
        registration->unregister(once);
        transport->flush();
        // With the transport as context, the timer is dropped if the transport is destroyed first.
        QTimer::singleShot(2000, transport, once);
    } else {
        teardown();
    }
}

// Returns null on failure and writes the reason to error if one was given; on success error is
// left untouched.
Call *UserAgent::call(const QString &target, const CallOptions &options, QString *error)
{
    auto fail = [error](const QString &text) -> Call * {
        if (error)
            *error = text;
        return nullptr;
    };
    if (!d->started)
        return fail(QStringLiteral("InvalidStateError: the user agent is not started"));
    if (!d->factory)
        return fail(QStringLiteral("InvalidStateError: no media session factory"));
    const auto uri = d->targetUri(target);
    if (!uri)
        return fail(QStringLiteral("TypeError: invalid target: ") + target);
    auto *c = new Call(this);
    d->calls.append(c);
    c->d->startOutgoing(*uri, options);
    return c;
}

// True means that the agent has a transport to work with, not that it is connected. A lost
// connection is opened again, one being set up is left alone, and one that is up registers anew.
bool UserAgent::reconnect()
{
    if (d->draining) {
        if (d->transport->state() == WsTransport::State::disconnected)
            d->transport->open();
        return true;
    }
    if (!d->started || !d->transport)
        return false;
    if (d->transport->state() == WsTransport::State::disconnected)
        d->transport->open();
    else if (d->transport->state() == WsTransport::State::connected && d->registration)
        d->registration->registerNow();
    return true;
}

// While draining this is false although isConnected() may be true; hasPendingRequests() shows that
// state.
bool UserAgent::isStarted() const { return d->started; }
bool UserAgent::hasPendingRequests() const { return d->waitingRequests > 0; }
bool UserAgent::isConnected() const { return d->transport && d->transport->state() == WsTransport::State::connected; }
bool UserAgent::isRegistered() const { return d->registration && d->registration->isRegistered(); }
const UserAgentSettings &UserAgent::settings() const { return d->settings; }

QList<Call *> UserAgent::calls() const
{
    QList<Call *> out;
    for (const auto &c : d->calls) {
        if (c)
            out.append(c);
    }
    return out;
}

} // namespace corvane::sip

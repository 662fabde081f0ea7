/*
 * Runs SIP transactions (RFC 3261) on top of one WsTransport and assigns incoming messages to
 * them. An outgoing request gets a Via with a fresh branch and an entry in m_clients, and its
 * responses find their way back through that branch. An incoming request gets an entry in
 * m_servers and is announced with requestReceived(); the receiver answers it with respond(). Both
 * kinds share the layer's hashes, transport and T1. They leave their hash in terminate(), while
 * the object itself lives until the event loop deletes it.
 */
#include "Transaction.h"

#include <QLoggingCategory>
#include <QMetaMethod>

Q_LOGGING_CATEGORY(lcSipTransaction, "corvane.sip.transaction", QtInfoMsg)

namespace corvane::sip {

namespace {
// RFC 3261 branches start with this prefix. serverKey() tests for it to decide whether a peer's
// branch can identify a transaction.
const QString kMagicCookie = QStringLiteral("z9hG4bK");

// The method is part of the key because a CANCEL reuses the branch of its INVITE: "b|INVITE" and
// "b|CANCEL" must stay two entries.
QString clientKey(const QString &branch, const QString &method)
{
    return branch + u'|' + method;
}
} // namespace

QString toString(TransactionState state)
{
    switch (state) {
    case TransactionState::calling: return QStringLiteral("calling");
    case TransactionState::trying: return QStringLiteral("trying");
    case TransactionState::proceeding: return QStringLiteral("proceeding");
    case TransactionState::accepted: return QStringLiteral("accepted");
    case TransactionState::completed: return QStringLiteral("completed");
    case TransactionState::confirmed: return QStringLiteral("confirmed");
    case TransactionState::terminated: return QStringLiteral("terminated");
    }
    return QString();
}

// ---- client ----------------------------------------------------------------

ClientTransaction::ClientTransaction(TransactionLayer *layer, const Message &request, const QString &branch)
    : QObject(layer)
    , m_layer(layer)
    , m_request(request)
    , m_branch(branch)
    , m_state(request.method() == u"INVITE" ? TransactionState::calling : TransactionState::trying)
{
    // One timer serves several purposes in turn, and the state at expiry decides what it meant.
    m_timer.setSingleShot(true);
    // Timer B / F.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_state == TransactionState::accepted) {
            terminate();  // timer M: no more 2xx retransmissions to absorb
            return;
        }
        // Emitted before terminate(), so slots still see the state in which the request timed out.
        Q_EMIT failed(QStringLiteral("Request Timeout"));
        terminate();
    });
    // The clock runs from construction. With T1 at 500 ms it expires after 32000 ms.
    m_timer.start(layer->transactionTimeoutMs());
}

void ClientTransaction::setState(TransactionState state)
{
    m_state = state;
}

// Calling it again is harmless, which matters because slots and timers can both lead here. The key
// must be built from the same branch and method as at insertion. Deletion is deferred since this
// usually runs inside the object's own signal or timer slot.
void ClientTransaction::terminate()
{
    if (m_state == TransactionState::terminated)
        return;
    m_state = TransactionState::terminated;
    m_timer.stop();
    m_layer->m_clients.remove(clientKey(m_branch, m_request.method()));
    deleteLater();
}

// Moves the state machine forward before each emit, so a slot that re-enters sees the new state.
// Responses after completed or terminated are ignored.
void ClientTransaction::onResponse(const Message &response)
{
    const int code = response.statusCode();
    if (m_state == TransactionState::terminated || m_state == TransactionState::completed)
        return;
    if (code < 200) {
        if (m_state == TransactionState::accepted)
            return;
        // An INVITE in Proceeding waits for the final response (RFC 3261
        // 17.1.1.2): the callee may ring for minutes. Timer F keeps running.
        if (isInvite() && m_state == TransactionState::calling)
            m_timer.stop();
        // Once in proceeding, more provisional responses leave the timer alone, so a deadline that
        // expireCancelledInvite() sets there holds through a further 180.
        setState(TransactionState::proceeding);
        Q_EMIT responseReceived(response);
        return;
    }
    if (isInvite()) {
        if (code < 300) {
            // The TU ACKs every 2xx itself, the first, its retransmissions and
            // those of other forks; keep matching them until timer M.
            if (m_state == TransactionState::accepted) {
                // The owner may have disconnected after the first 200. A repeated 200 then goes to
                // the layer's strayResponse(), since it needs an ACK all the same.
                if (isSignalConnected(QMetaMethod::fromSignal(&ClientTransaction::responseReceived)))
                    Q_EMIT responseReceived(response);
                else
                    Q_EMIT m_layer->strayResponse(response);
                return;
            }
            setState(TransactionState::accepted);
            // The timer is reused: when it expires in accepted, the transaction ends quietly
            // instead of emitting failed().
            m_timer.start(m_layer->transactionTimeoutMs());
            Q_EMIT responseReceived(response);
            return;
        }
        if (m_state == TransactionState::accepted)
            return;  // an error after a 2xx changes nothing
        // ACK for an error response: same branch, To from the response.
        Message ack = Message::request(QStringLiteral("ACK"), m_request.requestUri());
        // Copying the INVITE's Via keeps its branch, by which the server finds the transaction
        // this ACK belongs to.
        ack.addHeader(QStringLiteral("Via"), m_request.header(QStringLiteral("Via")));
        for (const QString &route : m_request.headerValues(QStringLiteral("Route")))
            ack.addHeader(QStringLiteral("Route"), route);
        ack.addHeader(QStringLiteral("Max-Forwards"), QStringLiteral("70"));
        ack.addHeader(QStringLiteral("From"), m_request.header(QStringLiteral("From")));
        ack.addHeader(QStringLiteral("To"), response.header(QStringLiteral("To")));
        ack.addHeader(QStringLiteral("Call-ID"), m_request.callId());
        // The number stays that of the INVITE and only the method changes: "5 INVITE" is
        // acknowledged with "5 ACK".
        ack.addHeader(QStringLiteral("CSeq"), QString::number(m_request.cseq().number) + QStringLiteral(" ACK"));
        m_layer->m_transport->send(ack);
        // Completed is set before the emit so that a nested response is ignored. terminate()
        // follows the emit.
        setState(TransactionState::completed);  // timer D is zero on a reliable transport
        Q_EMIT responseReceived(response);
        terminate();
        return;
    }
    // For a non-INVITE request any final code ends the transaction, success and error alike.
    setState(TransactionState::completed);  // timer K is zero
    Q_EMIT responseReceived(response);
    terminate();
}

// ---- server ----------------------------------------------------------------

ServerTransaction::ServerTransaction(TransactionLayer *layer, const Message &request)
    : QObject(layer)
    , m_layer(layer)
    , m_request(request)
    , m_state(request.method() == u"INVITE" ? TransactionState::proceeding : TransactionState::trying)
{
    // Unlike the client side, no timer starts here. An unanswered request stays in m_servers until
    // respond() is called with a final code.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_state == TransactionState::completed && isInvite())
            Q_EMIT ackTimeout();  // timer H
        terminate();
    });
}

void ServerTransaction::setState(TransactionState state)
{
    m_state = state;
}

// Finds its entry by value, so it need not know under which of serverKey()'s two forms it was
// stored.
void ServerTransaction::terminate()
{
    if (m_state == TransactionState::terminated)
        return;
    m_state = TransactionState::terminated;
    m_timer.stop();
    for (auto it = m_layer->m_servers.begin(); it != m_layer->m_servers.end();) {
        if (it.value() == this)
            it = m_layer->m_servers.erase(it);
        else
            ++it;
    }
    deleteLater();
}

Message ServerTransaction::createResponse(int statusCode, const QString &reasonPhrase) const
{
    Message r = Message::response(statusCode, reasonPhrase);
    // The response travels back along the Vias, so all of them are copied in their order.
    for (const QString &via : m_request.headerValues(QStringLiteral("Via")))
        r.addHeader(QStringLiteral("Via"), via);
    r.addHeader(QStringLiteral("From"), m_request.header(QStringLiteral("From")));
    NameAddr to = m_request.to();
    // A To tag is added only where none exists: a first INVITE answered 180 gets m_localTag, a
    // request inside a dialog keeps the tag it came with, and a 100 gets none.
    if (statusCode > 100 && to.tag().isEmpty() && !m_localTag.isEmpty())
        to.setParam(QStringLiteral("tag"), m_localTag);
    r.addHeader(QStringLiteral("To"), to.toString());
    r.addHeader(QStringLiteral("Call-ID"), m_request.callId());
    r.addHeader(QStringLiteral("CSeq"), m_request.header(QStringLiteral("CSeq")));
    return r;
}

bool ServerTransaction::respond(int statusCode, const QString &reasonPhrase)
{
    return respond(createResponse(statusCode, reasonPhrase));
}

// Accepts any number of provisional responses and one final one. The state advances even if the
// transport refuses the message; the return value tells whether it was sent.
bool ServerTransaction::respond(const Message &response)
{
    if (m_state == TransactionState::terminated || m_state == TransactionState::completed
        || m_state == TransactionState::accepted || m_state == TransactionState::confirmed) {
        qCWarning(lcSipTransaction) << "response after the final one dropped:" << response.summary();
        return false;
    }
    const bool sent = m_layer->m_transport->send(response);
    // Kept for onRetransmission(), which answers a repeated request with it.
    m_lastResponse = response;
    const int code = response.statusCode();
    if (code < 200) {
        setState(TransactionState::proceeding);
    } else if (isInvite() && code < 300) {
        // The entry stays in m_servers for 64*T1, so a repeated INVITE is answered with the stored
        // 2xx instead of being announced as a new call.
        setState(TransactionState::accepted);  // timer L
        m_timer.start(m_layer->transactionTimeoutMs());
    } else if (isInvite()) {
        setState(TransactionState::completed);  // timer H
        m_timer.start(m_layer->transactionTimeoutMs());
    } else {
        // Callers may go on using the transaction until control returns to the event loop.
        terminate();  // timer J is zero
    }
    return sent;
}

// Before the first response there is nothing to repeat, and the copy is dropped silently.
void ServerTransaction::onRetransmission()
{
    if (m_lastResponse)
        m_layer->m_transport->send(*m_lastResponse);
}

void ServerTransaction::onAck()
{
    if (m_state == TransactionState::completed) {
        setState(TransactionState::confirmed);
        terminate();  // timer I is zero
    }
}

// ---- layer -----------------------------------------------------------------

TransactionLayer::TransactionLayer(WsTransport *transport, QObject *parent)
    : QObject(parent)
    , m_transport(transport)
{
    connect(transport, &WsTransport::messageReceived, this, &TransactionLayer::onMessage);
}

// Works on a copy, so the caller's request stays without the Via. Ours has to come first because
// onResponse() looks only at the top one.
Message TransactionLayer::withVia(Message request, const QString &branch) const
{
    Via via;
    via.transport = m_transport->viaTransport();
    via.host = m_transport->viaHost();
    via.params.append({QStringLiteral("branch"), branch});
    request.prependHeader(QStringLiteral("Via"), via.toString());
    return request;
}

ClientTransaction *TransactionLayer::sendRequest(const Message &request)
{
    const QString branch = kMagicCookie + randomToken(16);
    const Message wire = withVia(request, branch);
    auto *tx = new ClientTransaction(this, wire, branch);
    // Registered before sending, so the entry exists by the time a response can arrive.
    m_clients.insert(clientKey(branch, wire.method()), tx);
    if (!m_transport->send(wire)) {
        // Report asynchronously so the caller can connect first.
        QMetaObject::invokeMethod(tx, [tx] {
            Q_EMIT tx->failed(QStringLiteral("Connection Error"));
            tx->terminate();
        }, Qt::QueuedConnection);
    }
    return tx;
}

void TransactionLayer::expireCancelledInvite(ClientTransaction *invite)
{
    // Without a final response 64*T1 after the CANCEL, the INVITE is given up (RFC 3261 9.1).
    if (invite->m_state == TransactionState::calling || invite->m_state == TransactionState::proceeding)
        invite->m_timer.start(transactionTimeoutMs());
}

// The CANCEL repeats the INVITE's Request-URI, top Via, From, To, Call-ID and CSeq number, since
// the server matches it by these. invite must not be null.
ClientTransaction *TransactionLayer::sendCancel(ClientTransaction *invite, const QStringList &extraHeaders)
{
    expireCancelledInvite(invite);
    const Message &inv = invite->request();
    Message cancel = Message::request(QStringLiteral("CANCEL"), inv.requestUri());
    cancel.addHeader(QStringLiteral("Via"), inv.header(QStringLiteral("Via")));
    for (const QString &route : inv.headerValues(QStringLiteral("Route")))
        cancel.addHeader(QStringLiteral("Route"), route);
    cancel.addHeader(QStringLiteral("Max-Forwards"), QStringLiteral("70"));
    cancel.addHeader(QStringLiteral("From"), inv.header(QStringLiteral("From")));
    cancel.addHeader(QStringLiteral("To"), inv.header(QStringLiteral("To")));
    cancel.addHeader(QStringLiteral("Call-ID"), inv.callId());
    cancel.addHeader(QStringLiteral("CSeq"), QString::number(inv.cseq().number) + QStringLiteral(" CANCEL"));
    // Each entry is split at its first colon: "Reason: SIP;cause=200" gives the name "Reason" and
    // the value "SIP;cause=200". Entries without a colon, or starting with one, are skipped.
    for (const QString &h : extraHeaders) {
        const qsizetype colon = h.indexOf(u':');
        if (colon > 0)
            cancel.addHeader(h.left(colon).trimmed(), h.mid(colon + 1).trimmed());
    }
    // Built directly rather than through sendRequest(), which would put a second Via with a new
    // branch on top.
    auto *tx = new ClientTransaction(this, cancel, invite->branch());
    m_clients.insert(clientKey(invite->branch(), QStringLiteral("CANCEL")), tx);
    if (!m_transport->send(cancel)) {
        QMetaObject::invokeMethod(tx, [tx] {
            Q_EMIT tx->failed(QStringLiteral("Connection Error"));
            tx->terminate();
        }, Qt::QueuedConnection);
    }
    return tx;
}

// Nothing is registered, so no response is matched and no timeout reported. The return value is
// the transport's.
bool TransactionLayer::sendStateless(const Message &request)
{
    return m_transport->send(withVia(request, kMagicCookie + randomToken(16)));
}

// method is passed separately so that an ACK or CANCEL can look up its INVITE. Host and port join
// the branch because two peers could pick the same one; the key looks like
// "z9hG4bKx|host:5060|INVITE".
QString TransactionLayer::serverKey(const Message &request, const QString &method)
{
    const auto vias = request.vias();
    const Via top = vias.isEmpty() ? Via{} : vias.first();
    const QString branch = top.branch();
    if (branch.startsWith(kMagicCookie))
        return branch + u'|' + top.host + u':' + QString::number(top.port) + u'|' + method;
    // RFC 2543 peers: fall back to the dialog identifiers.
    return request.callId() + u'|' + request.from().tag() + u'|' + QString::number(request.cseq().number) + u'|'
        + top.host + u'|' + method;
}

void TransactionLayer::onMessage(const Message &message)
{
    if (message.isRequest())
        onRequest(message);
    else
        onResponse(message);
}

void TransactionLayer::onResponse(const Message &response)
{
    const auto vias = response.vias();
    if (vias.isEmpty())
        return;
    const Via &top = vias.first();
    // The transport draws its Via host at random, so another name means the response answers a
    // request not sent through it.
    if (top.host != m_transport->viaHost()) {
        qCWarning(lcSipTransaction) << "response with a foreign Via dropped:" << response.summary();
        return;
    }
    const QString key = clientKey(top.branch(), response.cseq().method);
    QPointer<ClientTransaction> tx = m_clients.value(key);
    if (!tx) {
        // Only a 2xx to an INVITE is passed on without a transaction, because the layer's user has
        // to ACK it. Other late responses need no reaction.
        if (response.cseq().method == u"INVITE" && response.statusCode() >= 200 && response.statusCode() < 300)
            Q_EMIT strayResponse(response);
        return;
    }
    tx->onResponse(response);
}

// ACK is handled first because it never gets a transaction of its own. Repeated requests are then
// absorbed before a CANCEL or a new request can create one.
void TransactionLayer::onRequest(const Message &request)
{
    const QString method = request.method();
    if (method == u"ACK") {
        // The ACK of an error response shares the INVITE's branch and is found here. The ACK of a
        // 2xx has its own branch and goes out as ackReceived().
        QPointer<ServerTransaction> tx = m_servers.value(serverKey(request, QStringLiteral("INVITE")));
        if (tx && tx->state() == TransactionState::completed) {
            tx->onAck();
            return;
        }
        Q_EMIT ackReceived(request);
        return;
    }
    const QString key = serverKey(request, method);
    if (QPointer<ServerTransaction> existing = m_servers.value(key)) {
        existing->onRetransmission();
        return;
    }
    if (method == u"CANCEL") {
        auto *cancelTx = new ServerTransaction(this, request);
        m_servers.insert(key, cancelTx);
        QPointer<ServerTransaction> invite = m_servers.value(serverKey(request, QStringLiteral("INVITE")));
        if (!invite) {
            cancelTx->respond(481, QString());
            return;
        }
        // Gives the answer to the CANCEL the same To tag as the responses to the INVITE.
        cancelTx->setLocalTag(invite->localTag());
        cancelTx->respond(200, QString());
        // After the final response a CANCEL changes nothing (RFC 3261 9.2).
        if (invite->state() == TransactionState::proceeding)
            Q_EMIT invite->canceled();
        return;
    }
    auto *tx = new ServerTransaction(this, request);
    // Must precede the emit: a slot may give the final response at once, and terminate() can only
    // remove an entry that is already there.
    m_servers.insert(key, tx);
    Q_EMIT requestReceived(tx);
}

} // namespace corvane::sip

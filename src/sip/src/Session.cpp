#include "Session.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcSipSession, "corvane.sip.session", QtInfoMsg)

namespace corvane::sip {

namespace {

const QString kAllow = QStringLiteral("INVITE,ACK,CANCEL,BYE,UPDATE,OPTIONS,REFER,NOTIFY,INFO");
const QString kSdp = QStringLiteral("application/sdp");

bool isSdp(const Message &m)
{
    return !m.body().isEmpty()
        && m.header(QStringLiteral("Content-Type")).trimmed().startsWith(kSdp, Qt::CaseInsensitive);
}

QString sanitizedPhrase(const QString &text)
{
    QString out = text;
    out.remove(u'\r');
    out.remove(u'\n');
    return out.trimmed();
}

} // namespace

// ---- text forms ------------------------------------------------------------

QString toString(CallDirection direction)
{
    return direction == CallDirection::Incoming ? QStringLiteral("incoming") : QStringLiteral("outgoing");
}

QString toString(SessionState state)
{
    switch (state) {
    case SessionState::Null: return QStringLiteral("null");
    case SessionState::InviteSent: return QStringLiteral("invite sent");
    case SessionState::ProvisionalResponseReceived: return QStringLiteral("provisional response received");
    case SessionState::InviteReceived: return QStringLiteral("invite received");
    case SessionState::WaitingForAnswer: return QStringLiteral("waiting for answer");
    case SessionState::Answered: return QStringLiteral("answered");
    case SessionState::WaitingForAck: return QStringLiteral("waiting for ack");
    case SessionState::Canceled: return QStringLiteral("canceled");
    case SessionState::Terminated: return QStringLiteral("terminated");
    case SessionState::Confirmed: return QStringLiteral("confirmed");
    }
    return QString();
}

QString toString(Originator originator)
{
    switch (originator) {
    case Originator::Local: return QStringLiteral("local");
    case Originator::Remote: return QStringLiteral("remote");
    case Originator::System: return QStringLiteral("system");
    }
    return QString();
}

QString toString(CallEventType type)
{
    switch (type) {
    case CallEventType::Connecting: return QStringLiteral("connecting");
    case CallEventType::Progress: return QStringLiteral("progress");
    case CallEventType::Accepted: return QStringLiteral("accepted");
    case CallEventType::Confirmed: return QStringLiteral("confirmed");
    case CallEventType::Ended: return QStringLiteral("ended");
    case CallEventType::Failed: return QStringLiteral("failed");
    case CallEventType::Hold: return QStringLiteral("hold");
    case CallEventType::Unhold: return QStringLiteral("unhold");
    case CallEventType::Muted: return QStringLiteral("muted");
    case CallEventType::Unmuted: return QStringLiteral("unmuted");
    case CallEventType::Stream: return QStringLiteral("stream");
    case CallEventType::Refer: return QStringLiteral("refer");
    case CallEventType::CallInitiation: return QStringLiteral("call initiation");
    }
    return QString();
}

QString toString(ReferEventType type)
{
    switch (type) {
    case ReferEventType::Trying: return QStringLiteral("trying");
    case ReferEventType::Progress: return QStringLiteral("progress");
    case ReferEventType::Accepted: return QStringLiteral("accepted");
    case ReferEventType::Failed: return QStringLiteral("failed");
    }
    return QString();
}

MediaDirection sdpDirection(const QString &sdp)
{
    std::optional<MediaDirection> session;
    std::optional<MediaDirection> audio;
    bool inAudio = false;
    bool inMedia = false;
    for (QStringView line : QStringView(sdp).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u"m=")) {
            inMedia = true;
            inAudio = line.startsWith(u"m=audio");
            continue;
        }
        std::optional<MediaDirection> dir;
        if (line == u"a=sendrecv")
            dir = MediaDirection::SendRecv;
        else if (line == u"a=sendonly")
            dir = MediaDirection::SendOnly;
        else if (line == u"a=recvonly")
            dir = MediaDirection::RecvOnly;
        else if (line == u"a=inactive")
            dir = MediaDirection::Inactive;
        if (!dir)
            continue;
        if (!inMedia)
            session = dir;
        else if (inAudio && !audio)
            audio = dir;
    }
    return audio.value_or(session.value_or(MediaDirection::SendRecv));
}

// ---- ReferSubscription -----------------------------------------------------

void ReferSubscription::report(ReferEventType type, int statusCode, const QString &cause)
{
    if (m_finished)
        return;
    if (type == ReferEventType::Accepted || type == ReferEventType::Failed)
        m_finished = true;
    Q_EMIT event(type, cause, statusCode);
}

// ---- CallPrivate: common -----------------------------------------------------

CallPrivate::CallPrivate(Call *call, UserAgent *userAgent)
    : q(call)
    , agent(userAgent)
    , ua(userAgent->d.get())
{
    ackTimer.setSingleShot(true);
    ackTimer.setInterval(kTransactionTimeoutMs);
    QObject::connect(&ackTimer, &QTimer::timeout, q, [this] {
        if (state != SessionState::WaitingForAck)
            return;
        sendBye();
        finish(CallEventType::Ended, Originator::Remote, QStringLiteral("No ACK"));
    });
}

void CallPrivate::setState(SessionState s)
{
    if (state == s)
        return;
    qCDebug(lcSipSession) << id << "state" << toString(state) << "->" << toString(s);
    state = s;
}

void CallPrivate::emitEvent(CallEventType type, Originator originator, const QString &cause, int code,
                            const QString &reason)
{
    CallEvent e;
    e.type = type;
    e.originator = originator;
    e.cause = cause;
    e.statusCode = code;
    e.reasonPhrase = reason;
    if (type == CallEventType::Stream)
        e.stream = media.get();
    QPointer<Call> guard(q);
    Q_EMIT q->event(q, e);
    if (guard)
        Q_EMIT agent->callEvent(q, e);
}

void CallPrivate::finish(CallEventType type, Originator originator, const QString &cause, int code,
                         const QString &reason)
{
    if (ended)
        return;
    ended = true;
    ackTimer.stop();
    if (state != SessionState::Canceled)
        setState(SessionState::Terminated);
    if (media)
        media->close();
    for (const auto &sub : std::as_const(referSubscriptions)) {
        if (sub && !sub->isFinished())
            sub->report(ReferEventType::Failed, 0, QStringLiteral("Terminated"));
    }
    emitEvent(type, originator, cause, code, reason);
    ua->forget(q);
    if (inviteOutstanding) {
        // Our INVITE has no final response yet: stay until it has one, to send
        // the pending CANCEL, or ACK and BYE a 200 that crossed it.
        QTimer::singleShot(kTransactionTimeoutMs + 1000, q, [this] { q->deleteLater(); });
        return;
    }
    q->deleteLater();
}

void CallPrivate::connectMedia()
{
    if (!media)
        return;
    QObject::connect(media.get(), &MediaSession::remoteStreamAdded, q, [this] {
        if (!ended)
            emitEvent(CallEventType::Stream, Originator::Remote);
    });
}

void CallPrivate::sendInDialog(Message request)
{
    if (!dialog || !ua->transactions)
        return;
    request.addHeader(QStringLiteral("Allow"), kAllow);
    // The agent outlives the call: BYE and NOTIFY still complete after it is gone.
    sendAuthenticated(ua->transactions, request, ua->credentials(), RequestHandlers{}, agent);
}

void CallPrivate::sendBye(const QStringList &extra)
{
    if (!dialog)
        return;
    Message bye = dialog->createRequest(QStringLiteral("BYE"));
    UserAgentPrivate::addExtraHeaders(bye, extra);
    sendInDialog(bye);
}

// ---- outgoing ----------------------------------------------------------------

void CallPrivate::startOutgoing(const Uri &target, const CallOptions &options)
{
    direction = CallDirection::Outgoing;
    callId = randomToken(22);
    localTag = randomToken(10);
    id = callId + localTag;
    localParty = ua->aor;
    localParty.setParam(QStringLiteral("tag"), localTag);
    remoteParty = NameAddr{};
    remoteParty.uri = target;
    extraHeaders = options.extraHeaders;
    media = ua->factory->createSession(ua->mediaOptions());
    connectMedia();

    emitEvent(CallEventType::CallInitiation, Originator::Local);
    if (ended)
        return;
    emitEvent(CallEventType::Connecting, Originator::Local);
    if (ended || !media)
        return;
    QPointer<Call> guard(q);
    media->createOffer(MediaDirection::SendRecv, [this, guard](const SdpResult &result) {
        if (!guard || ended)
            return;
        if (!result.ok) {
            qCWarning(lcSipSession) << id << "offer failed:" << result.error;
            finish(CallEventType::Failed, Originator::System, QStringLiteral("WebRTC Error"));
            return;
        }
        sendInvite(result.sdp);
        // The local description exists: so does the captured stream.
        emitEvent(CallEventType::Stream, Originator::Local);
    });
}

void CallPrivate::sendInvite(const QString &sdp)
{
    Message inv = Message::request(QStringLiteral("INVITE"), remoteParty.uri);
    inv.addHeader(QStringLiteral("Max-Forwards"), QStringLiteral("70"));
    inv.addHeader(QStringLiteral("From"), localParty.toString());
    inv.addHeader(QStringLiteral("To"), remoteParty.toString());
    inv.addHeader(QStringLiteral("Call-ID"), callId);
    const quint32 cseq = 1 + QRandomGenerator::global()->bounded(10000);
    inv.addHeader(QStringLiteral("CSeq"), QString::number(cseq) + QStringLiteral(" INVITE"));
    inv.addHeader(QStringLiteral("Contact"), ua->contactHeader());
    inv.addHeader(QStringLiteral("Allow"), kAllow);
    inv.addHeader(QStringLiteral("Supported"), QStringLiteral("replaces"));
    inv.addHeader(QStringLiteral("User-Agent"), ua->settings.userAgent);
    UserAgentPrivate::addExtraHeaders(inv, extraHeaders);
    inv.setBody(sdp.toUtf8(), kSdp);
    inviteRequest = inv;
    inviteOutstanding = true;
    setState(SessionState::InviteSent);

    RequestHandlers handlers;
    handlers.onProvisional = [this](const Message &r) { onInviteProvisional(r); };
    handlers.onFinal = [this](const RequestOutcome &o) { onInviteFinal(o); };
    handlers.onTransaction = [this](ClientTransaction *tx) {
        inviteTx = tx;
        hadInviteTx = true;
    };
    handlers.shouldRetry = [this] { return !ended; };
    sendAuthenticated(ua->transactions, inv, ua->credentials(), std::move(handlers), q);
}

void CallPrivate::onInviteProvisional(const Message &response)
{
    if (ended) {
        if (cancelPending && inviteTx) {
            cancelPending = false;
            ua->transactions->sendCancel(inviteTx);
        }
        return;
    }
    setState(SessionState::ProvisionalResponseReceived);
    if (response.statusCode() == 100)
        return;
    if (isSdp(response) && !remoteSdpApplied && media) {
        // Early media: the answer arrives in the provisional response.
        remoteSdpApplied = true;
        media->setRemoteAnswer(QString::fromUtf8(response.body()), [](const SdpResult &r) {
            if (!r.ok)
                qCWarning(lcSipSession) << "early answer refused:" << r.error;
        });
    }
    emitEvent(CallEventType::Progress, Originator::Remote, QString(), response.statusCode(), response.reasonPhrase());
}

void CallPrivate::onInviteFinal(const RequestOutcome &outcome)
{
    inviteRequest = outcome.request;
    inviteOutstanding = false;
    if (ended) {
        // The call ended while the INVITE was out: it only waited for this.
        QTimer::singleShot(0, q, [this] { q->deleteLater(); });
        if (outcome.response && outcome.response->statusCode() >= 200 && outcome.response->statusCode() < 300) {
            dialog = Dialog::fromResponse(outcome.request, *outcome.response);
            if (dialog) {
                dialog->setUserAgent(ua->settings.userAgent);
                ua->transactions->sendStateless(dialog->createAck(outcome.request.cseq().number));
                sendBye();
            }
        }
        return;
    }
    if (!outcome.response) {
        if (!ended) {
            const QString cause = outcome.error == u"Request Timeout" ? outcome.error : QStringLiteral("Connection Error");
            finish(CallEventType::Failed, Originator::System, cause);
        }
        return;
    }
    const Message &response = *outcome.response;
    const int code = response.statusCode();
    if (code >= 300) {
        if (!ended) {
            const QString cause = outcome.error.isEmpty() ? causeForStatusCode(code) : outcome.error;
            finish(CallEventType::Failed, Originator::Remote, cause, code, response.reasonPhrase());
        }
        return;
    }

    dialog = Dialog::fromResponse(outcome.request, response);
    if (!dialog) {
        qCWarning(lcSipSession) << id << "2xx without usable To tag or Contact";
        finish(CallEventType::Failed, Originator::Remote, QStringLiteral("Dialog Error"), code, response.reasonPhrase());
        return;
    }
    dialog->setLocalContact(ua->contactHeader());
    dialog->setUserAgent(ua->settings.userAgent);
    ua->transactions->sendStateless(dialog->createAck(outcome.request.cseq().number));
    if (!isSdp(response) && !remoteSdpApplied) {
        sendBye();
        finish(CallEventType::Failed, Originator::Remote, QStringLiteral("Missing SDP"), code, response.reasonPhrase());
        return;
    }
    remoteParty = response.to();
    setState(SessionState::Confirmed);
    emitEvent(CallEventType::Accepted, Originator::Remote, QString(), code, response.reasonPhrase());
    if (ended)
        return;
    emitEvent(CallEventType::Confirmed, Originator::Local);
    if (ended || remoteSdpApplied || !media)
        return;
    remoteSdpApplied = true;
    QPointer<Call> guard(q);
    media->setRemoteAnswer(QString::fromUtf8(response.body()), [this, guard](const SdpResult &r) {
        if (!guard || ended || r.ok)
            return;
        qCWarning(lcSipSession) << id << "answer refused by the media session:" << r.error;
        sendBye();
        finish(CallEventType::Ended, Originator::System, QStringLiteral("Bad Media Description"));
    });
}

// ---- incoming ----------------------------------------------------------------

Message CallPrivate::dialogResponse(ServerTransaction *tx, int code, const QString &reason) const
{
    Message r = tx->createResponse(code, reason);
    if (code > 100 && code < 300) {
        for (const QString &rr : tx->request().headerValues(QStringLiteral("Record-Route")))
            r.addHeader(QStringLiteral("Record-Route"), rr);
        r.addHeader(QStringLiteral("Contact"), ua->contactHeader());
        r.addHeader(QStringLiteral("Allow"), kAllow);
        r.addHeader(QStringLiteral("Supported"), QStringLiteral("replaces"));
    }
    r.addHeader(QStringLiteral("User-Agent"), ua->settings.userAgent);
    return r;
}

void CallPrivate::startIncoming(ServerTransaction *tx)
{
    const Message &req = tx->request();
    direction = CallDirection::Incoming;
    inviteServerTx = tx;
    callId = req.callId();
    localTag = randomToken(10);
    id = callId + localTag;
    tx->setLocalTag(localTag);
    remoteParty = req.from();
    localParty = req.to();
    localParty.setParam(QStringLiteral("tag"), localTag);
    remoteOffer = QString::fromUtf8(req.body());
    dialog = Dialog::fromRequest(req, localTag);
    dialog->setLocalContact(ua->contactHeader());
    dialog->setUserAgent(ua->settings.userAgent);
    QObject::connect(tx, &ServerTransaction::canceled, q, [this] { onCanceled(); });
    tx->respond(dialogResponse(tx, 100));
    setState(SessionState::InviteReceived);
    media = ua->factory->createSession(ua->mediaOptions());
    connectMedia();

    emitEvent(CallEventType::CallInitiation, Originator::Remote);
    if (ended || !ua->settings.autoRinging || state != SessionState::InviteReceived)
        return;
    if (inviteServerTx)
        inviteServerTx->respond(dialogResponse(inviteServerTx, 180));
    setState(SessionState::WaitingForAnswer);
    emitEvent(CallEventType::Progress, Originator::Local, QString(), 180, reasonPhrase(180));
}

void CallPrivate::onCanceled()
{
    if (ended)
        return;
    if (state != SessionState::InviteReceived && state != SessionState::WaitingForAnswer
        && state != SessionState::Answered)
        return;
    if (inviteServerTx)
        inviteServerTx->respond(dialogResponse(inviteServerTx, 487));
    setState(SessionState::Canceled);
    finish(CallEventType::Failed, Originator::Remote, QStringLiteral("Canceled"), 487, reasonPhrase(487));
}

void CallPrivate::onAck(const Message &ack)
{
    if (ended)
        return;
    if (state == SessionState::WaitingForAck) {
        ackTimer.stop();
        inviteServerTx = nullptr;
        setState(SessionState::Confirmed);
        emitEvent(CallEventType::Confirmed, Originator::Remote);
        return;
    }
    if (answerInAck && media) {
        answerInAck = false;
        if (!isSdp(ack)) {
            qCWarning(lcSipSession) << id << "ACK without the answer to our re-offer";
            return;
        }
        const QString answer = QString::fromUtf8(ack.body());
        const MediaDirection dir = sdpDirection(answer);
        media->setRemoteAnswer(answer, [](const SdpResult &r) {
            if (!r.ok)
                qCWarning(lcSipSession) << "answer in ACK refused:" << r.error;
        });
        const bool heldByPeer = dir == MediaDirection::Inactive || (dir == MediaDirection::RecvOnly && !localHold);
        if (heldByPeer != remoteHold) {
            remoteHold = heldByPeer;
            emitEvent(heldByPeer ? CallEventType::Hold : CallEventType::Unhold, Originator::Remote);
        }
    }
}

// ---- in-dialog requests --------------------------------------------------------

void CallPrivate::onInDialogRequest(ServerTransaction *tx)
{
    const Message &req = tx->request();
    if (!dialog->acceptRemoteCSeq(req)) {
        tx->respond(500, QStringLiteral("Out Of Order"));
        return;
    }
    const QString method = req.method();
    if (method == u"BYE") {
        tx->respond(dialogResponse(tx, 200));
        if (state == SessionState::Confirmed || state == SessionState::WaitingForAck)
            finish(CallEventType::Ended, Originator::Remote, QStringLiteral("Terminated"));
        else
            finish(CallEventType::Failed, Originator::Remote, QStringLiteral("Terminated"));
    } else if (method == u"INVITE") {
        onReinvite(tx);
    } else if (method == u"INFO") {
        tx->respond(dialogResponse(tx, 200));
        InfoMessage info;
        info.contentType = req.header(QStringLiteral("Content-Type"));
        info.body = req.body();
        info.headers = req.headers();
        QPointer<Call> guard(q);
        Q_EMIT q->infoReceived(q, info);
        if (guard)
            Q_EMIT agent->infoReceived(q, info);
    } else if (method == u"OPTIONS") {
        Message r = dialogResponse(tx, 200);
        r.addHeader(QStringLiteral("Accept"), kSdp);
        tx->respond(r);
    } else if (method == u"REFER") {
        onRefer(tx);
    } else if (method == u"NOTIFY") {
        onNotify(tx);
    } else if (method == u"UPDATE") {
        // Session refreshes without a body are fine; offers in UPDATE are not supported.
        tx->respond(dialogResponse(tx, isSdp(req) ? 488 : 200));
    } else {
        Message r = dialogResponse(tx, 405);
        r.addHeader(QStringLiteral("Allow"), kAllow);
        tx->respond(r);
    }
}

void CallPrivate::onReinvite(ServerTransaction *tx)
{
    const Message &req = tx->request();
    if (reinviteOutstanding || incomingReinvite || state != SessionState::Confirmed || !media) {
        Message r = dialogResponse(tx, 491);
        tx->respond(r);
        return;
    }
    dialog->updateRemoteTarget(req);
    if (!isSdp(req)) {
        // Offerless re-INVITE: we offer in the 200, the answer comes in the ACK.
        const MediaDirection dir = localHold ? (remoteHold ? MediaDirection::Inactive : MediaDirection::SendOnly)
                                             : (remoteHold ? MediaDirection::RecvOnly : MediaDirection::SendRecv);
        incomingReinvite = true;
        QPointer<Call> guard(q);
        QPointer<ServerTransaction> txGuard(tx);
        media->createOffer(dir, [this, guard, txGuard](const SdpResult &r) {
            if (!guard)
                return;
            incomingReinvite = false;
            if (ended || !txGuard)
                return;
            if (!r.ok) {
                txGuard->respond(dialogResponse(txGuard, 488));
                return;
            }
            Message ok = dialogResponse(txGuard, 200);
            ok.setBody(r.sdp.toUtf8(), kSdp);
            txGuard->respond(ok);
            answerInAck = true;
        });
        return;
    }
    const QString offer = QString::fromUtf8(req.body());
    const MediaDirection offered = sdpDirection(offer);
    incomingReinvite = true;
    {
        QPointer<Call> guard(q);
        Q_EMIT q->reinviteReceived(q, offered);
        if (!guard)
            return;
        Q_EMIT agent->reinviteReceived(q, offered);
        if (!guard || ended)
            return;
    }
    MediaDirection answerDirection = MediaDirection::SendRecv;
    switch (offered) {
    case MediaDirection::Inactive: answerDirection = MediaDirection::Inactive; break;
    case MediaDirection::SendOnly: answerDirection = localHold ? MediaDirection::Inactive : MediaDirection::RecvOnly; break;
    case MediaDirection::RecvOnly: answerDirection = MediaDirection::SendOnly; break;
    case MediaDirection::SendRecv: answerDirection = localHold ? MediaDirection::SendOnly : MediaDirection::SendRecv; break;
    }
    const bool heldByPeer = offered == MediaDirection::SendOnly || offered == MediaDirection::Inactive;
    QPointer<Call> guard(q);
    QPointer<ServerTransaction> txGuard(tx);
    media->createAnswer(offer, answerDirection, [this, guard, txGuard, heldByPeer](const SdpResult &r) {
        if (!guard)
            return;
        incomingReinvite = false;
        if (ended || !txGuard)
            return;
        if (!r.ok) {
            qCWarning(lcSipSession) << id << "re-INVITE answer failed:" << r.error;
            txGuard->respond(dialogResponse(txGuard, 488));
            return;
        }
        Message ok = dialogResponse(txGuard, 200);
        ok.setBody(r.sdp.toUtf8(), kSdp);
        txGuard->respond(ok);
        if (heldByPeer != remoteHold) {
            remoteHold = heldByPeer;
            emitEvent(heldByPeer ? CallEventType::Hold : CallEventType::Unhold, Originator::Remote);
        }
    });
}

void CallPrivate::sendReinvite(bool hold)
{
    const MediaDirection dir = hold ? (remoteHold ? MediaDirection::Inactive : MediaDirection::SendOnly)
                                    : (remoteHold ? MediaDirection::RecvOnly : MediaDirection::SendRecv);
    reinviteOutstanding = true;
    QPointer<Call> guard(q);
    media->createOffer(dir, [this, guard, hold](const SdpResult &offer) {
        if (!guard)
            return;
        if (ended || !offer.ok || state != SessionState::Confirmed) {
            if (!offer.ok)
                qCWarning(lcSipSession) << id << "re-offer failed:" << offer.error;
            reinviteOutstanding = false;
            return;
        }
        Message req = dialog->createRequest(QStringLiteral("INVITE"));
        req.addHeader(QStringLiteral("Allow"), kAllow);
        req.setBody(offer.sdp.toUtf8(), kSdp);
        RequestHandlers handlers;
        handlers.onFinal = [this, guard, hold](const RequestOutcome &outcome) {
            if (!guard)
                return;
            reinviteOutstanding = false;
            if (dialog)
                dialog->noteLocalCSeq(outcome.request.cseq().number);
            if (ended || !outcome.response)
                return;
            const Message &response = *outcome.response;
            const int code = response.statusCode();
            if (code >= 200 && code < 300) {
                ua->transactions->sendStateless(dialog->createAck(outcome.request.cseq().number));
                dialog->updateRemoteTarget(response);
                if (isSdp(response)) {
                    media->setRemoteAnswer(QString::fromUtf8(response.body()), [](const SdpResult &r) {
                        if (!r.ok)
                            qCWarning(lcSipSession) << "re-INVITE answer refused:" << r.error;
                    });
                }
                if (localHold != hold) {
                    localHold = hold;
                    emitEvent(hold ? CallEventType::Hold : CallEventType::Unhold, Originator::Local);
                }
                return;
            }
            if (code == 491 && glareRetries < 3) {
                // Glare: try again after 2.1-4 s (RFC 3261 14.1).
                ++glareRetries;
                QTimer::singleShot(2100 + QRandomGenerator::global()->bounded(1900), q, [this, hold] {
                    if (!ended && state == SessionState::Confirmed && !reinviteOutstanding && localHold != hold)
                        sendReinvite(hold);
                });
                return;
            }
            if (code == 481 || code == 408) {
                finish(CallEventType::Ended, Originator::Remote, QStringLiteral("Dialog Error"), code,
                       response.reasonPhrase());
                return;
            }
            qCWarning(lcSipSession) << id << "re-INVITE refused:" << code << response.reasonPhrase();
        };
        sendAuthenticated(ua->transactions, req, ua->credentials(), std::move(handlers), q);
    });
}

// ---- REFER -------------------------------------------------------------------

void CallPrivate::onRefer(ServerTransaction *tx)
{
    const Message &req = tx->request();
    const auto referTo = NameAddr::parse(req.header(QStringLiteral("Refer-To")));
    if (!referTo || referTo->uri.scheme.isEmpty() || !referTo->uri.isValid() || state != SessionState::Confirmed) {
        tx->respond(dialogResponse(tx, referTo ? 488 : 400));
        return;
    }
    Uri target = referTo->uri;
    target.headers.clear();  // Replaces and other embedded headers are not followed
    {
        CallEvent e;
        QPointer<Call> guard(q);
        e.type = CallEventType::Refer;
        e.originator = Originator::Remote;
        e.referTo = target.toString();
        Q_EMIT q->event(q, e);
        if (!guard)
            return;
        Q_EMIT agent->callEvent(q, e);
        if (!guard || ended)
            return;
    }
    if (!ua->settings.followIncomingRefer) {
        tx->respond(dialogResponse(tx, 603));
        return;
    }
    tx->respond(dialogResponse(tx, 202));
    const quint32 referCSeq = req.cseq().number;
    sendNotify(referCSeq, 100, reasonPhrase(100), false);

    QString error;
    Call *next = agent->call(target.toString(), {}, &error);
    if (!next) {
        sendNotify(referCSeq, 503, reasonPhrase(503), true);
        return;
    }
    QPointer<Call> self(q);
    QObject::connect(next, &Call::event, q, [this, self, referCSeq](Call *, const CallEvent &e) {
        if (!self || ended)
            return;
        switch (e.type) {
        case CallEventType::Progress:
            sendNotify(referCSeq, e.statusCode ? e.statusCode : 180, e.reasonPhrase, false);
            break;
        case CallEventType::Accepted:
            sendNotify(referCSeq, e.statusCode ? e.statusCode : 200, e.reasonPhrase, true);
            break;
        case CallEventType::Failed:
        case CallEventType::Ended:
            sendNotify(referCSeq, e.statusCode >= 300 ? e.statusCode : 503,
                       e.statusCode >= 300 ? e.reasonPhrase : reasonPhrase(503), true);
            break;
        default:
            break;
        }
    });
}

void CallPrivate::sendNotify(quint32 referCSeq, int code, const QString &reason, bool final)
{
    if (!dialog || ended)
        return;
    Message notify = dialog->createRequest(QStringLiteral("NOTIFY"));
    notify.addHeader(QStringLiteral("Event"), QStringLiteral("refer;id=") + QString::number(referCSeq));
    notify.addHeader(QStringLiteral("Subscription-State"),
                     final ? QStringLiteral("terminated;reason=noresource") : QStringLiteral("active;expires=60"));
    const QString phrase = reason.isEmpty() ? reasonPhrase(code) : sanitizedPhrase(reason);
    notify.setBody(QStringLiteral("SIP/2.0 %1 %2\r\n").arg(code).arg(phrase).toUtf8(),
                   QStringLiteral("message/sipfrag;version=2.0"));
    sendInDialog(notify);
}

void CallPrivate::onNotify(ServerTransaction *tx)
{
    const Message &req = tx->request();
    const QString event = req.header(QStringLiteral("Event"));
    const auto eventParts = QStringView(event).split(u';');
    if (eventParts.isEmpty() || eventParts.first().trimmed().compare(QStringLiteral("refer"), Qt::CaseInsensitive) != 0) {
        tx->respond(dialogResponse(tx, 489));
        return;
    }
    quint32 id = 0;
    bool hasId = false;
    for (qsizetype i = 1; i < eventParts.size(); ++i) {
        const QStringView p = eventParts[i].trimmed();
        if (p.startsWith(u"id=", Qt::CaseInsensitive))
            id = p.mid(3).toUInt(&hasId);
    }
    QPointer<ReferSubscription> sub;
    for (const auto &s : std::as_const(referSubscriptions)) {
        if (s && !s->isFinished() && (!hasId || s->m_cseq == id))
            sub = s;
    }
    if (!sub) {
        tx->respond(dialogResponse(tx, 481));
        return;
    }
    tx->respond(dialogResponse(tx, 200));

    // message/sipfrag: the status line of the referred request's latest response.
    const QString body = QString::fromUtf8(req.body());
    static const QRegularExpression statusLine(QStringLiteral("^\\s*SIP/2\\.0\\s+(\\d{3})\\s*([^\\r\\n]*)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const auto match = statusLine.match(body);
    const bool terminated = req.header(QStringLiteral("Subscription-State")).trimmed().startsWith(
        QStringLiteral("terminated"), Qt::CaseInsensitive);
    if (match.hasMatch()) {
        const int code = match.captured(1).toInt();
        if (code == 100)
            sub->report(ReferEventType::Trying, code);
        else if (code < 200)
            sub->report(ReferEventType::Progress, code);
        else if (code < 300)
            sub->report(ReferEventType::Accepted, code);
        else
            sub->report(ReferEventType::Failed, code, causeForStatusCode(code));
    }
    if (terminated && sub && !sub->isFinished())
        sub->report(ReferEventType::Failed, 0, QStringLiteral("Terminated"));
}

// ---- Call (public) -------------------------------------------------------------

Call::Call(UserAgent *agent)
    : QObject(agent)
    , d(std::make_unique<CallPrivate>(this, agent))
{
}

Call::~Call()
{
    if (d->media)
        d->media->close();
}

QString Call::id() const { return d->id; }
QString Call::callId() const { return d->callId; }
CallDirection Call::direction() const { return d->direction; }
QString Call::remoteIdentity() const { return d->remoteParty.uri.user; }
QString Call::remoteDisplayName() const { return d->remoteParty.displayName; }
Uri Call::remoteUri() const { return d->remoteParty.uri; }
SessionState Call::state() const { return d->state; }
MediaSession *Call::mediaSession() const { return d->media.get(); }
bool Call::isLocalHold() const { return d->localHold; }
bool Call::isRemoteHold() const { return d->remoteHold; }
bool Call::isMuted() const { return d->muted; }
bool Call::isEstablished() const { return d->state == SessionState::Confirmed; }
bool Call::isEnded() const { return d->ended; }

std::optional<TransactionState> Call::inviteTransactionState() const
{
    if (d->direction == CallDirection::Outgoing) {
        if (d->inviteTx)
            return d->inviteTx->state();
        if (d->hadInviteTx)
            return TransactionState::Terminated;
        return std::nullopt;
    }
    if (d->inviteServerTx)
        return d->inviteServerTx->state();
    return TransactionState::Terminated;
}

OpResult Call::answer()
{
    if (d->ended || d->direction != CallDirection::Incoming
        || (d->state != SessionState::InviteReceived && d->state != SessionState::WaitingForAnswer))
        return OpResult::failure(QStringLiteral("InvalidStateError: the call cannot be answered in state ")
                                 + toString(d->state));
    if (!d->media || !d->inviteServerTx)
        return OpResult::failure(QStringLiteral("InvalidStateError: no media session"));
    d->setState(SessionState::Answered);
    QPointer<Call> guard(this);
    d->media->createAnswer(d->remoteOffer, MediaDirection::SendRecv, [this, guard](const SdpResult &r) {
        if (!guard || d->ended || !d->inviteServerTx)
            return;
        if (!r.ok) {
            qCWarning(lcSipSession) << d->id << "answer failed:" << r.error;
            d->inviteServerTx->respond(d->dialogResponse(d->inviteServerTx, 488));
            d->finish(CallEventType::Failed, Originator::System, QStringLiteral("WebRTC Error"), 488,
                      reasonPhrase(488));
            return;
        }
        Message ok = d->dialogResponse(d->inviteServerTx, 200);
        ok.setBody(r.sdp.toUtf8(), kSdp);
        d->inviteServerTx->respond(ok);
        d->setState(SessionState::WaitingForAck);
        d->ackTimer.start();
        d->emitEvent(CallEventType::Stream, Originator::Local);
        if (!guard || d->ended)
            return;
        d->emitEvent(CallEventType::Accepted, Originator::Local, QString(), 200, reasonPhrase(200));
    });
    return {};
}

OpResult Call::hangup(const HangupOptions &options)
{
    if (d->ended)
        return OpResult::failure(QStringLiteral("InvalidStateError: the call has ended"));
    switch (d->state) {
    case SessionState::Null:
    case SessionState::InviteSent:
    case SessionState::ProvisionalResponseReceived: {
        d->setState(SessionState::Canceled);
        if (d->inviteTx && d->inviteTx->state() == TransactionState::Proceeding)
            d->ua->transactions->sendCancel(d->inviteTx, options.extraHeaders);
        else
            d->cancelPending = true;  // sent at the first provisional response
        d->finish(CallEventType::Failed, Originator::Local,
                  options.cause.isEmpty() ? QStringLiteral("Canceled") : options.cause);
        return {};
    }
    case SessionState::InviteReceived:
    case SessionState::WaitingForAnswer:
    case SessionState::Answered: {
        const int code = options.statusCode ? options.statusCode : 480;
        if (code < 300 || code > 699)
            return OpResult::failure(QStringLiteral("TypeError: invalid status code ") + QString::number(code));
        QString reason = sanitizedPhrase(options.reasonPhrase);
        if (reason.isEmpty())
            reason = reasonPhrase(code);
        if (d->inviteServerTx) {
            Message r = d->dialogResponse(d->inviteServerTx, code, reason);
            UserAgentPrivate::addExtraHeaders(r, options.extraHeaders);
            d->inviteServerTx->respond(r);
        }
        d->finish(CallEventType::Failed, Originator::Local,
                  options.cause.isEmpty() ? QStringLiteral("Rejected") : options.cause, code, reason);
        return {};
    }
    case SessionState::WaitingForAck:
    case SessionState::Confirmed:
        d->sendBye(options.extraHeaders);
        d->finish(CallEventType::Ended, Originator::Local,
                  options.cause.isEmpty() ? QStringLiteral("Terminated") : options.cause);
        return {};
    case SessionState::Canceled:
    case SessionState::Terminated:
        break;
    }
    return OpResult::failure(QStringLiteral("InvalidStateError: the call has ended"));
}

OpResult Call::hold()
{
    if (d->ended || d->state != SessionState::Confirmed)
        return OpResult::failure(QStringLiteral("InvalidStateError: the call is not established"));
    if (d->localHold)
        return {};
    if (d->reinviteOutstanding || d->incomingReinvite)
        return OpResult::failure(QStringLiteral("InvalidStateError: a re-INVITE is in progress"));
    d->glareRetries = 0;
    d->sendReinvite(true);
    return {};
}

OpResult Call::unhold()
{
    if (d->ended || d->state != SessionState::Confirmed)
        return OpResult::failure(QStringLiteral("InvalidStateError: the call is not established"));
    if (!d->localHold)
        return {};
    if (d->reinviteOutstanding || d->incomingReinvite)
        return OpResult::failure(QStringLiteral("InvalidStateError: a re-INVITE is in progress"));
    d->glareRetries = 0;
    d->sendReinvite(false);
    return {};
}

void Call::mute()
{
    if (d->ended || d->muted)
        return;
    if (d->media)
        d->media->setMuted(true);
    d->muted = true;
    d->emitEvent(CallEventType::Muted, Originator::Local);
}

void Call::unmute()
{
    if (d->ended || !d->muted)
        return;
    if (d->media)
        d->media->setMuted(false);
    d->muted = false;
    d->emitEvent(CallEventType::Unmuted, Originator::Local);
}

OpResult Call::sendDtmf(const QString &tones)
{
    static const QRegularExpression valid(QStringLiteral("^[0-9A-Da-d#*,]+$"));
    if (!valid.match(tones).hasMatch())
        return OpResult::failure(QStringLiteral("TypeError: invalid DTMF tones"));
    if (d->ended || d->state != SessionState::Confirmed)
        return OpResult::failure(QStringLiteral("InvalidStateError: the call is not established"));
    if (d->ua->settings.dtmfMode == DtmfMode::Info) {
        for (QChar tone : tones) {
            if (tone == u',')
                continue;
            RequestOptions info;
            info.extraHeaders = {QStringLiteral("Content-Type: application/dtmf-relay")};
            info.body = QStringLiteral("Signal=%1\r\nDuration=100\r\n").arg(tone.toUpper()).toUtf8();
            sendRequest(QStringLiteral("INFO"), info);
        }
        return {};
    }
    if (!d->media || !d->media->sendDtmf(tones.toUpper()))
        return OpResult::failure(QStringLiteral("InvalidStateError: the DTMF sender is not ready"));
    return {};
}

ReferSubscription *Call::refer(const QString &target)
{
    if (d->ended || d->state != SessionState::Confirmed || !d->dialog)
        return nullptr;
    const auto uri = d->ua->targetUri(target);
    if (!uri)
        return nullptr;
    Message req = d->dialog->createRequest(QStringLiteral("REFER"));
    NameAddr referTo;
    referTo.uri = *uri;
    req.addHeader(QStringLiteral("Refer-To"), referTo.toString());
    NameAddr referredBy;
    referredBy.uri = d->ua->aor.uri;
    req.addHeader(QStringLiteral("Referred-By"), referredBy.toString());
    req.addHeader(QStringLiteral("Allow"), kAllow);

    auto *sub = new ReferSubscription(this);
    sub->m_target = uri->toString();
    sub->m_cseq = req.cseq().number;
    d->referSubscriptions.append(sub);
    QPointer<ReferSubscription> subGuard(sub);
    RequestHandlers handlers;
    handlers.onFinal = [subGuard](const RequestOutcome &outcome) {
        if (!subGuard)
            return;
        if (!outcome.response) {
            subGuard->report(ReferEventType::Failed, 0, outcome.error);
            return;
        }
        const int code = outcome.response->statusCode();
        if (code >= 300)
            subGuard->report(ReferEventType::Failed, code,
                             outcome.error.isEmpty() ? causeForStatusCode(code) : outcome.error);
    };
    sendAuthenticated(d->ua->transactions, req, d->ua->credentials(), std::move(handlers), this);
    return sub;
}

OpResult Call::sendRequest(const QString &method, const RequestOptions &options)
{
    const QString m = method.toUpper();
    if (d->ended || !d->dialog || (d->state != SessionState::Confirmed && d->state != SessionState::WaitingForAck
                                   && m != u"BYE"))
        return OpResult::failure(QStringLiteral("InvalidStateError: no established dialog"));
    if (m == u"INVITE" || m == u"ACK" || m == u"CANCEL" || m.isEmpty())
        return OpResult::failure(QStringLiteral("TypeError: method not allowed here: ") + method);
    if (d->direction == CallDirection::Outgoing && d->state != SessionState::Confirmed)
        return OpResult::failure(QStringLiteral("InvalidStateError: no established dialog"));
    Message req = d->dialog->createRequest(m);
    if (!UserAgentPrivate::addExtraHeaders(req, options.extraHeaders))
        return OpResult::failure(QStringLiteral("TypeError: invalid extra header"));
    if (!options.body.isEmpty()) {
        QString type = req.header(QStringLiteral("Content-Type"));
        req.setBody(options.body, type.isEmpty() ? QStringLiteral("text/plain") : type);
    }
    d->sendInDialog(req);
    return {};
}

} // namespace corvane::sip

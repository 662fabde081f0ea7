// The call's life: state, events, the end of a call, in-dialog dispatch, and the
// public Call operations that belong to no single exchange.

#include "Session.h"

#include <QUrl>

// The threshold is info, so the state changes logged by setState stay hidden until logging rules
// enable debug output.
Q_LOGGING_CATEGORY(lcSipSession, "corvane.sip.session", QtInfoMsg)

namespace corvane::sip {

// ---- text forms ------------------------------------------------------------

QString toString(CallDirection direction)
{
    return direction == CallDirection::inbound ? QStringLiteral("incoming") : QStringLiteral("outgoing");
}

QString toString(SessionState state)
{
    // There is no default case, so compilers that check enum switches can point out a state added
    // without a text. A value outside the enum gives a null string.
    switch (state) {
    case SessionState::null: return QStringLiteral("null");
    case SessionState::inviteSent: return QStringLiteral("invite sent");
    case SessionState::provisionalResponseReceived: return QStringLiteral("provisional response received");
    case SessionState::inviteReceived: return QStringLiteral("invite received");
    case SessionState::waitingForAnswer: return QStringLiteral("waiting for answer");
    case SessionState::answered: return QStringLiteral("answered");
    case SessionState::waitingForAck: return QStringLiteral("waiting for ack");
    case SessionState::canceled: return QStringLiteral("canceled");
    case SessionState::terminated: return QStringLiteral("terminated");
    case SessionState::confirmed: return QStringLiteral("confirmed");
    }
    return QString();
}

QString toString(Originator originator)
{
    switch (originator) {
    case Originator::local: return QStringLiteral("local");
    case Originator::remote: return QStringLiteral("remote");
    case Originator::system: return QStringLiteral("system");
    }
    return QString();
}

QString toString(CallEventType type)
{
    switch (type) {
    case CallEventType::connecting: return QStringLiteral("connecting");
    case CallEventType::progress: return QStringLiteral("progress");
    case CallEventType::accepted: return QStringLiteral("accepted");
    case CallEventType::confirmed: return QStringLiteral("confirmed");
    case CallEventType::ended: return QStringLiteral("ended");
    case CallEventType::failed: return QStringLiteral("failed");
    case CallEventType::hold: return QStringLiteral("hold");
    case CallEventType::unhold: return QStringLiteral("unhold");
    case CallEventType::muted: return QStringLiteral("muted");
    case CallEventType::unmuted: return QStringLiteral("unmuted");
    case CallEventType::stream: return QStringLiteral("stream");
    case CallEventType::refer: return QStringLiteral("refer");
    case CallEventType::callInitiation: return QStringLiteral("call initiation");
    }
    return QString();
}

QString toString(ReferEventType type)
{
    switch (type) {
    case ReferEventType::trying: return QStringLiteral("trying");
    case ReferEventType::progress: return QStringLiteral("progress");
    case ReferEventType::accepted: return QStringLiteral("accepted");
    case ReferEventType::failed: return QStringLiteral("failed");
    }
    return QString();
}

// Finds the direction that applies to audio: the first attribute in an audio section wins, then
// the session-level one, then sendrecv, which SDP assumes when nothing is stated. With a=sendonly
// before the first m= line and a=inactive under m=audio, the result is inactive; without the
// latter it is sendonly.
MediaDirection sdpDirection(const QString &sdp)
{
    std::optional<MediaDirection> session;
    std::optional<MediaDirection> audio;
    bool inAudio = false;
    bool inMedia = false;
    for (QStringView line : QStringView(sdp).split(u'\n')) {
        // SDP lines end in CRLF and the split is on LF alone, so the leftover CR must go or the
        // exact comparisons below would fail.
        line = line.trimmed();
        if (line.startsWith(u"m=")) {
            inMedia = true;
            inAudio = line.startsWith(u"m=audio");
            continue;
        }
        std::optional<MediaDirection> dir;
        if (line == u"a=sendrecv")
            dir = MediaDirection::sendRecv;
        else if (line == u"a=sendonly")
            dir = MediaDirection::sendOnly;
        else if (line == u"a=recvonly")
            dir = MediaDirection::recvOnly;
        else if (line == u"a=inactive")
            dir = MediaDirection::inactive;
        if (!dir)
            continue;
        // Before any m= line the attribute covers the whole session, and a later one replaces an
        // earlier one. Attributes under other media, such as video, are ignored.
        if (!inMedia)
            session = dir;
        else if (inAudio && !audio)
            audio = dir;
    }
    return audio.value_or(session.value_or(MediaDirection::sendRecv));
}

// ---- CallPrivate: common -----------------------------------------------------

CallPrivate::CallPrivate(Call *call, UserAgent *userAgent)
    : q(call)
    , agent(userAgent)
    , ua(userAgent->d.get())
{
    // Guards the wait for the ACK after we have answered. The interval is read once, when the call
    // is created.
    ackTimer.setSingleShot(true);
    ackTimer.setInterval(ua->transactionTimeoutMs());
    QObject::connect(&ackTimer, &QTimer::timeout, q, [this] {
        // The call may have moved on by the time the timeout is handled; only one still waiting
        // for its ACK is ended here.
        if (state != SessionState::waitingForAck)
            return;
        // The BYE goes out while the call is still live, before finish closes the media and tells
        // listeners that the call is over.
        sendBye();
        finish(CallEventType::ended, Originator::remote, QStringLiteral("No ACK"));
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
    if (type == CallEventType::stream)
        e.stream = media.get();
    // A listener may delete the call while handling the first signal. This object goes with it, so
    // the agent member may be read only if the guard still holds.
    QPointer<Call> guard(q);
    Q_EMIT q->event(q, e);
    if (guard)
        Q_EMIT agent->callEvent(q, e);
}

void CallPrivate::finish(CallEventType type, Originator originator, const QString &cause, int code,
                         const QString &reason)
{
    // Makes ending a call a one-time step. The flag is set before anything else runs, so a nested
    // call from a media, refer or event handler returns here and the final event is not repeated.
    if (ended)
        return;
    ended = true;
    ackTimer.stop();
    // A canceled call keeps that state, which hangup sets before calling here; other calls become
    // terminated.
    if (state != SessionState::canceled)
        setState(SessionState::terminated);
    if (media)
        media->close();
    // Transfers still in progress get a closing report, since the call that carried them is
    // ending. This happens before the final event.
    for (const auto &sub : std::as_const(referSubscriptions)) {
        if (sub && !sub->isFinished())
            sub->report(ReferEventType::failed, 0, QStringLiteral("Terminated"));
    }
    emitEvent(type, originator, cause, code, reason);
    ua->forget(q);
    // The call is already ended for listeners, but the object has to outlive the INVITE
    // transaction. The extra second puts deletion after the transaction timeout rather than level
    // with it.
    if (inviteOutstanding) {
        // Our INVITE has no final response yet: stay until it has one, to send
        // the pending CANCEL, or ACK and BYE a 200 that crossed it.
        QTimer::singleShot(ua->transactionTimeoutMs() + 1000, q, [this] { q->deleteLater(); });
        return;
    }
    // Deletion waits for the event loop, so callers further up the stack, such as hangup or
    // onInDialogRequest, can still return through this object.
    q->deleteLater();
}

void CallPrivate::connectMedia()
{
    if (!media)
        return;
    // Using q as context drops the connection when the call is destroyed. The ended check keeps a
    // late stream from producing an event after the final one.
    QObject::connect(media.get(), &MediaSession::remoteStreamAdded, q, [this] {
        if (!ended)
            emitEvent(CallEventType::stream, Originator::remote);
    });
}

void CallPrivate::sendInDialog(Message request)
{
    // Without a dialog or a transaction layer the request is dropped silently, so callers get no
    // sign that nothing was sent.
    if (!dialog || !ua->transactions)
        return;
    request.addHeader(QStringLiteral("Allow"), kAllow);
    RequestHandlers handlers;
    followDialogCSeq(handlers);
    // Through the agent, which outlives the call: BYE and NOTIFY still
    // complete after it is gone, and wait for the socket when it is down.
    ua->send(request, std::move(handlers));
}

void CallPrivate::followDialogCSeq(RequestHandlers &handlers)
{
    // A repeated request takes its number from the dialog, keeping the dialog's counter in step
    // with what was sent. The handler can outlive the call, so guard is tested before the dialog
    // member is touched; 0 means there is no dialog left to count in.
    handlers.nextCSeq = [this, guard = QPointer<Call>(q)]() -> quint32 {
        return guard && dialog ? dialog->takeNextCSeq() : 0;
    };
}

// The main dialog is tried first, then the early ones, of which a forked INVITE can create
// several. The pointer refers to storage inside this object, so don't keep it past a change to
// those members.
Dialog *CallPrivate::dialogFor(const Message &message)
{
    if (dialog && dialog->matches(message))
        return &*dialog;
    for (Dialog &early : earlyDialogs) {
        if (early.matches(message))
            return &early;
    }
    return nullptr;
}

void CallPrivate::sendBye(const QStringList &extra)
{
    // Before a dialog exists there is nothing to say BYE to, and the call does nothing.
    if (!dialog)
        return;
    Message bye = dialog->createRequest(QStringLiteral("BYE"));
    UserAgentPrivate::addExtraHeaders(bye, extra);
    sendInDialog(bye);
}

void CallPrivate::onInDialogRequest(ServerTransaction *tx)
{
    const Message &req = tx->request();
    Dialog *inDialog = dialogFor(req);
    // 481 tells the peer that no such call or transaction exists here.
    if (!inDialog) {
        tx->respond(481, QString());
        return;
    }
    // Checked ahead of the dispatch, so an out-of-order request cannot reach a handler and change
    // the call.
    if (!inDialog->acceptRemoteCSeq(req)) {
        tx->respond(500, QStringLiteral("Out Of Order"));
        return;
    }
    const QString method = req.method();
    if (method == u"BYE") {
        // Answered before finish, so the peer's 200 does not depend on what event listeners do.
        tx->respond(dialogResponse(tx, 200));
        // A BYE ends a call that was answered, even if its ACK is still missing. In an earlier
        // state the call was never set up, so it counts as failed.
        if (state == SessionState::confirmed || state == SessionState::waitingForAck)
            finish(CallEventType::ended, Originator::remote, QStringLiteral("Terminated"));
        else
            finish(CallEventType::failed, Originator::remote, QStringLiteral("Terminated"));
    } else if (method == u"INVITE") {
        onReinvite(tx);
    } else if (method == u"INFO") {
        onInfo(tx);
    } else if (method == u"OPTIONS") {
        Message r = dialogResponse(tx, 200);
        r.addHeader(QStringLiteral("Accept"), kSdp);
        tx->respond(r);
    } else if (method == u"REFER") {
        onRefer(tx);
    } else if (method == u"NOTIFY") {
        onNotify(tx);
    } else if (method == u"UPDATE") {
        onUpdate(tx);
    } else {
        // A 405 response has to list the methods that are supported.
        Message r = dialogResponse(tx, 405);
        r.addHeader(QStringLiteral("Allow"), kAllow);
        tx->respond(r);
    }
}

// ---- Call (public) -------------------------------------------------------------

Call::Call(UserAgent *agent)
    : QObject(agent)
    , d(std::make_unique<CallPrivate>(this, agent))
{
}

Call::~Call()
{
    // Covers a call destroyed without finish, for example together with its parent agent. After
    // finish this can be a second close on the same session, so close must tolerate being
    // repeated.
    if (d->media)
        d->media->close();
}

QString Call::id() const { return d->id; }
QString Call::callId() const { return d->callId; }
CallDirection Call::direction() const { return d->direction; }
QString Call::remoteIdentity() const
{
    // As shown and dialled back: "%23" is the "#" of the number.
    return QUrl::fromPercentEncoding(d->remoteParty.uri.user.toUtf8());
}
QString Call::remoteDisplayName() const { return d->remoteParty.displayName; }
Uri Call::remoteUri() const { return d->remoteParty.uri; }
SessionState Call::state() const { return d->state; }
// The call keeps ownership, so the pointer must not be used after the call is gone.
MediaSession *Call::mediaSession() const { return d->media.get(); }
bool Call::isLocalHold() const { return d->localHold; }
bool Call::isRemoteHold() const { return d->remoteHold; }
bool Call::isMuted() const { return d->muted; }
// Still false while waiting for the ACK, although the call has been answered by then.
bool Call::isEstablished() const { return d->state == SessionState::confirmed; }
// Already true when listeners receive the final event, because finish sets it first.
bool Call::isEnded() const { return d->ended; }

std::optional<TransactionState> Call::inviteTransactionState() const
{
    // For an outgoing call, no value means that no INVITE transaction has existed yet, while
    // terminated means there was one and it is gone. An incoming call makes no such distinction: a
    // missing server transaction reads as terminated.
    if (d->direction == CallDirection::outbound) {
        if (d->inviteTx)
            return d->inviteTx->state();
        if (d->hadInviteTx)
            return TransactionState::terminated;
        return std::nullopt;
    }
    if (d->inviteServerTx)
        return d->inviteServerTx->state();
    return TransactionState::terminated;
}

OpResult Call::hangup(const HangupOptions &options)
{
    if (d->ended)
        return OpResult::failure(QStringLiteral("InvalidStateError: the call has ended"));
    switch (d->state) {
    case SessionState::null:
    case SessionState::inviteSent:
    case SessionState::provisionalResponseReceived: {
        // Must come before finish, which would otherwise record the call as terminated.
        d->setState(SessionState::canceled);
        // SIP allows a CANCEL only after a provisional response, which is what proceeding shows.
        // Before that, the wish is just noted in cancelPending.
        if (d->inviteTx && d->inviteTx->state() == TransactionState::proceeding)
            d->ua->cancel(d->inviteTx, options.extraHeaders);
        else
            d->cancelPending = true;  // sent at the first provisional response
        d->finish(CallEventType::failed, Originator::local,
                  options.cause.isEmpty() ? QStringLiteral("Canceled") : options.cause);
        return {};
    }
    case SessionState::inviteReceived:
    case SessionState::waitingForAnswer:
    case SessionState::answered: {
        const int code = options.statusCode ? options.statusCode : 480;
        // Checked before anything changes, so a bad code leaves the call ringing. Only final
        // refusals pass: 486 is accepted, 200 is not, and 0 has already become 480.
        if (code < 300 || code > 699)
            return OpResult::failure(QStringLiteral("TypeError: invalid status code ") + QString::number(code));
        // The caller's text goes into the status line, so it is sanitized first; if nothing
        // remains, the standard phrase for the code is used.
        QString reason = sanitizedPhrase(options.reasonPhrase);
        if (reason.isEmpty())
            reason = reasonPhrase(code);
        // Without a server transaction no response can be sent, but the call still ends locally
        // with the same code and reason.
        if (d->inviteServerTx) {
            Message r = d->dialogResponse(d->inviteServerTx, code, reason);
            UserAgentPrivate::addExtraHeaders(r, options.extraHeaders);
            d->inviteServerTx->respond(r);
        }
        d->finish(CallEventType::failed, Originator::local,
                  options.cause.isEmpty() ? QStringLiteral("Rejected") : options.cause, code, reason);
        return {};
    }
    case SessionState::waitingForAck:
    case SessionState::confirmed:
        // Sent first, while the call is live; the agent carries the BYE through after the call
        // object is deleted.
        d->sendBye(options.extraHeaders);
        d->finish(CallEventType::ended, Originator::local,
                  options.cause.isEmpty() ? QStringLiteral("Terminated") : options.cause);
        return {};
    case SessionState::canceled:
    case SessionState::terminated:
        break;
    }
    return OpResult::failure(QStringLiteral("InvalidStateError: the call has ended"));
}

void Call::mute()
{
    // Muting twice is silent: no second event is emitted.
    if (d->ended || d->muted)
        return;
    if (d->media)
        d->media->setMuted(true);
    // The flag is set even when there is no media session, and before the event, so a listener
    // calling isMuted sees the new value.
    d->muted = true;
    d->emitEvent(CallEventType::muted, Originator::local);
}

void Call::unmute()
{
    // Mirrors mute: nothing happens unless the call is live and currently muted.
    if (d->ended || !d->muted)
        return;
    if (d->media)
        d->media->setMuted(false);
    d->muted = false;
    d->emitEvent(CallEventType::unmuted, Originator::local);
}

} // namespace corvane::sip

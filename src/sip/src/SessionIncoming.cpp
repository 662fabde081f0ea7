// Incoming set-up: the peer's INVITE, ringing, the answer, CANCEL and the ACK.

#include "Session.h"

namespace corvane::sip {

// Carries an incoming INVITE from arrival through ringing and the answer to the ACK that confirms
// the call. The state moves from inviteReceived to waitingForAnswer, answered, waitingForAck and
// confirmed; without automatic ringing it skips waitingForAnswer. The offer is kept until answer()
// hands it to the media session, whose callback sends the 200. Up to that point a CANCEL ends the
// call with 487. Replies come from one builder, which adds routing and contact headers to codes
// 101 to 299, so 180 and 200 carry them but 100 and 487 do not.
Message CallPrivate::dialogResponse(ServerTransaction *tx, int code, const QString &reason) const
{
    Message r = tx->createResponse(code, reason);
    if (code > 100 && code < 300) {
        // Copied in the order received, because the caller builds its route set from these headers
        // (RFC 3261 12.1.1).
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
    direction = CallDirection::inbound;
    inviteServerTx = tx;
    callId = req.callId();
    localTag = randomToken(10);
    id = callId + localTag;
    // The transaction, the dialog and localParty share one tag, set before the first response goes
    // out.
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
    setState(SessionState::inviteReceived);
    media = ua->factory->createSession(ua->mediaOptions());
    connectMedia();

    emitEvent(CallEventType::callInitiation, Originator::remote);
    // A handler of the event above may already have answered or ended the call, and a 180 must not
    // follow that.
    if (ended || !ua->settings.autoRinging || state != SessionState::inviteReceived)
        return;
    if (inviteServerTx)
        inviteServerTx->respond(dialogResponse(inviteServerTx, 180));
    setState(SessionState::waitingForAnswer);
    emitEvent(CallEventType::progress, Originator::local, QString(), 180, reasonPhrase(180));
}

void CallPrivate::onCanceled()
{
    if (ended)
        return;
    // Once the 200 is out, a CANCEL has no effect (RFC 3261 9.2), so waitingForAck and confirmed
    // are absent here. In answered the media session may still be working; its callback checks
    // ended before it sends a 200.
    if (state != SessionState::inviteReceived && state != SessionState::waitingForAnswer
        && state != SessionState::answered)
        return;
    if (inviteServerTx)
        inviteServerTx->respond(dialogResponse(inviteServerTx, 487));
    setState(SessionState::canceled);
    finish(CallEventType::failed, Originator::remote, QStringLiteral("Canceled"), 487, reasonPhrase(487));
}

void CallPrivate::onAck(const Message &ack)
{
    if (ended)
        return;
    if (state == SessionState::waitingForAck) {
        ackTimer.stop();
        inviteServerTx = nullptr;
        setState(SessionState::confirmed);
        emitEvent(CallEventType::confirmed, Originator::remote);
        return;
    }
    // Outside set-up, an ACK matters when it carries the answer to an offer we made in a 200.
    if (answerInAck)
        onReofferAnswer(ack);
}

OpResult Call::answer()
{
    if (d->ended || d->direction != CallDirection::inbound
        || (d->state != SessionState::inviteReceived && d->state != SessionState::waitingForAnswer))
        return OpResult::failure(QStringLiteral("InvalidStateError: the call cannot be answered in state ")
                                 + toString(d->state));
    if (!d->media || !d->inviteServerTx)
        return OpResult::failure(QStringLiteral("InvalidStateError: no media session"));
    // Set before the media session is asked, so a second answer() is refused while the first is
    // under way.
    d->setState(SessionState::answered);
    QPointer<Call> guard(this);
    d->media->createAnswer(d->remoteOffer, MediaDirection::sendRecv, [this, guard](const SdpResult &r) {
        if (!guard || d->ended || !d->inviteServerTx)
            return;
        if (!r.ok) {
            qCWarning(lcSipSession) << d->id << "answer failed:" << r.error;
            d->inviteServerTx->respond(d->dialogResponse(d->inviteServerTx, 488));
            d->finish(CallEventType::failed, Originator::system, QStringLiteral("WebRTC Error"), 488,
                      reasonPhrase(488));
            return;
        }
        Message ok = d->dialogResponse(d->inviteServerTx, 200);
        ok.setBody(r.sdp.toUtf8(), kSdp);
        d->inviteServerTx->respond(ok);
        d->setState(SessionState::waitingForAck);
        d->ackTimer.start();
        d->emitEvent(CallEventType::stream, Originator::local);
        if (!guard || d->ended)
            return;
        d->emitEvent(CallEventType::accepted, Originator::local, QString(), 200, reasonPhrase(200));
    });
    // Success means the answer was started; a later media failure is reported by the failed event
    // with 488.
    return {};
}

} // namespace corvane::sip

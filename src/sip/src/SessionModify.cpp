// In-dialog modification: re-INVITE and UPDATE in both directions, hold and resume.

#include "Session.h"

#include <QRandomGenerator>

namespace corvane::sip {

// Changes an established call through re-INVITEs from either side, and answers UPDATE. The media
// session makes an offer or answer, its callback sends the SDP, and the outcome updates the hold
// flags and emits hold or unhold. reinviteOutstanding and incomingReinvite are raised before the
// media session is asked; meanwhile an arriving re-INVITE gets 491, and a hold or unhold that
// would change something is refused. localHold and remoteHold are separate because either side may
// hold on its own, and together they choose the media direction.
void CallPrivate::onReinvite(ServerTransaction *tx)
{
    const Message &req = tx->request();
    if (reinviteOutstanding || incomingReinvite || state != SessionState::confirmed || !media) {
        Message r = dialogResponse(tx, 491);
        tx->respond(r);
        return;
    }
    // A re-INVITE may bring a new Contact, to which later requests in the dialog must go.
    dialog->updateRemoteTarget(req);
    if (!isSdp(req)) {
        // Offerless re-INVITE: we offer in the 200, the answer comes in the ACK.
        const MediaDirection dir = localHold ? (remoteHold ? MediaDirection::inactive : MediaDirection::sendOnly)
                                             : (remoteHold ? MediaDirection::recvOnly : MediaDirection::sendRecv);
        incomingReinvite = true;
        // The call and the transaction can go away independently while the media session works, so
        // both are watched.
        QPointer<Call> guard(q);
        QPointer<ServerTransaction> txGuard(tx);
        media->createOffer(dir, [this, guard, txGuard](const SdpResult &r) {
            if (!guard)
                return;
            // Cleared before the checks below, so an early return does not leave later re-INVITEs
            // refused with 491.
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
            // Makes onAck() pass the next ACK to onReofferAnswer().
            answerInAck = true;
        });
        return;
    }
    const QString offer = QString::fromUtf8(req.body());
    const MediaDirection offered = sdpDirection(offer);
    // Raised before the signals, so a handler that calls hold() is refused instead of crossing
    // this exchange.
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
    // The answer mirrors the offer as seen from our side and keeps our own hold. A peer offering
    // sendOnly gets recvOnly, or inactive if we hold too; sendRecv gets sendOnly while we hold.
    MediaDirection answerDirection = MediaDirection::sendRecv;
    switch (offered) {
    case MediaDirection::inactive: answerDirection = MediaDirection::inactive; break;
    case MediaDirection::sendOnly: answerDirection = localHold ? MediaDirection::inactive : MediaDirection::recvOnly; break;
    case MediaDirection::recvOnly: answerDirection = MediaDirection::sendOnly; break;
    case MediaDirection::sendRecv: answerDirection = localHold ? MediaDirection::sendOnly : MediaDirection::sendRecv; break;
    }
    // In both directions the peer has stopped receiving from us.
    const bool heldByPeer = offered == MediaDirection::sendOnly || offered == MediaDirection::inactive;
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
        // Reached after a 200, so a refused offer leaves the flag alone. A repeated offer with the
        // same hold emits no second event.
        if (heldByPeer != remoteHold) {
            remoteHold = heldByPeer;
            emitEvent(heldByPeer ? CallEventType::hold : CallEventType::unhold, Originator::remote);
        }
    });
}

// Asks for an offer, sends it, and changes localHold when a 2xx arrives, not before. The direction
// combines the wanted hold with the peer's: hold true while the peer holds gives inactive, and
// hold false then gives recvOnly.
void CallPrivate::sendReinvite(bool hold)
{
    const MediaDirection dir = hold ? (remoteHold ? MediaDirection::inactive : MediaDirection::sendOnly)
                                    : (remoteHold ? MediaDirection::recvOnly : MediaDirection::sendRecv);
    reinviteOutstanding = true;
    QPointer<Call> guard(q);
    media->createOffer(dir, [this, guard, hold](const SdpResult &offer) {
        if (!guard)
            return;
        // The call may have ended while the offer was being made. Lowering the flag here lets a
        // later hold or refresh start.
        if (ended || !offer.ok || state != SessionState::confirmed) {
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
            // Lowered before any event is emitted, so a handler may start the next re-INVITE at
            // once.
            reinviteOutstanding = false;
            if (ended)
                return;
            if (!outcome.response) {
                // No answer in time, or a refresh after a reconnection that
                // could not go out: the dialog is over (RFC 3261 14.1). The
                // far end may still have it, so it gets a BYE. A hold whose
                // socket dropped under it is left to the refresh that
                // follows the reconnection.
                if (outcome.error == u"Request Timeout" || targetRefreshPending) {
                    sendBye();
                    finish(CallEventType::ended, Originator::system, outcome.error);
                }
                return;
            }
            const Message &response = *outcome.response;
            const int code = response.statusCode();
            if (code >= 200 && code < 300) {
                targetRefreshPending = false;
                // The number comes from the request in the outcome, not from the one built above,
                // because a re-send after a challenge has a new CSeq and the ACK must match it.
                ua->transactions->sendStateless(dialog->createAck(outcome.request.cseq().number));
                dialog->updateRemoteTarget(response);
                if (isSdp(response)) {
                    media->setRemoteAnswer(QString::fromUtf8(response.body()), [](const SdpResult &r) {
                        if (!r.ok)
                            qCWarning(lcSipSession) << "re-INVITE answer refused:" << r.error;
                    });
                }
                // A refresh repeats the current hold, so it passes here without an event.
                if (localHold != hold) {
                    localHold = hold;
                    emitEvent(hold ? CallEventType::hold : CallEventType::unhold, Originator::local);
                }
                return;
            }
            // The count allows three retries, with waits of 2100 to 3999 ms. A fourth 491 is
            // logged below and the call goes on unchanged.
            if (code == 491 && glareRetries < 3) {
                // Glare: try again after 2.1-4 s (RFC 3261 14.1).
                ++glareRetries;
                QTimer::singleShot(2100 + QRandomGenerator::global()->bounded(1900), q, [this, hold] {
                    // Things may have changed during the wait. A hold is dropped if localHold
                    // already has the wanted value; a refresh has equal values from the start, so
                    // targetRefreshPending keeps it alive.
                    if (!ended && state == SessionState::confirmed && !reinviteOutstanding
                        && (localHold != hold || targetRefreshPending))
                        sendReinvite(hold);
                });
                return;
            }
            if (code == 481 || code == 408) {
                // 481: the far end has no such dialog; 408: it may still have one.
                if (code == 408)
                    sendBye();
                finish(CallEventType::ended, Originator::remote, QStringLiteral("Dialog Error"), code,
                       response.reasonPhrase());
                return;
            }
            // Other refusals, such as 488, leave the call up with its old hold state and media.
            qCWarning(lcSipSession) << id << "re-INVITE refused:" << code << response.reasonPhrase();
        };
        // A repeated 2xx means our ACK was lost; onLaterSuccess() finds the same remote tag and
        // sends it again.
        handlers.onLaterSuccess = [this, guard](const Message &r) {
            if (guard)
                onLaterSuccess(r);
        };
        followDialogCSeq(handlers);
        // The socket dropped since the offer was asked for: the re-INVITE
        // waits for it and refreshes the dialog on the new connection.
        if (!ua->isConnected())
            targetRefreshPending = true;
        ua->send(req, std::move(handlers));
    });
}

void CallPrivate::refreshTarget()
{
    if (ended || state != SessionState::confirmed || !media || !dialog)
        return;
    if (reinviteOutstanding || incomingReinvite) {
        // The re-INVITE under way carries the Contact already.
        return;
    }
    qCInfo(lcSipSession) << id << "refreshing the dialog after a reconnection";
    // Set before sending, so that a refresh that gets no response ends the call instead of leaving
    // a dialog with an outdated Contact.
    targetRefreshPending = true;
    glareRetries = 0;
    // Passing the present hold state keeps the media direction as it was.
    sendReinvite(localHold);
}

void CallPrivate::onReofferAnswer(const Message &ack)
{
    // Cleared first, so a repeated ACK is not applied as a second answer.
    answerInAck = false;
    if (!media)
        return;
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
    const bool heldByPeer = dir == MediaDirection::inactive || (dir == MediaDirection::recvOnly && !localHold);
    if (heldByPeer != remoteHold) {
        remoteHold = heldByPeer;
        emitEvent(heldByPeer ? CallEventType::hold : CallEventType::unhold, Originator::remote);
    }
}

// Neither reply touches the media session or the hold flags.
void CallPrivate::onUpdate(ServerTransaction *tx)
{
    // Session refreshes without a body are fine; offers in UPDATE are not supported.
    tx->respond(dialogResponse(tx, isSdp(tx->request()) ? 488 : 200));
}

// Success means that the re-INVITE was started or that the call is already held. The hold event
// tells when the peer has accepted.
OpResult Call::hold()
{
    if (d->ended || d->state != SessionState::confirmed)
        return OpResult::failure(QStringLiteral("InvalidStateError: the call is not established"));
    if (!d->ua->isConnected())
        return OpResult::failure(QStringLiteral("InvalidStateError: not connected to the server"));
    if (d->localHold)
        return {};
    if (d->reinviteOutstanding || d->incomingReinvite)
        return OpResult::failure(QStringLiteral("InvalidStateError: a re-INVITE is in progress"));
    // A new request gets its own three glare retries.
    d->glareRetries = 0;
    d->sendReinvite(true);
    return {};
}

// The counterpart of hold(). If the peer still holds, the new offer is recvOnly, so media does not
// flow both ways yet.
OpResult Call::unhold()
{
    if (d->ended || d->state != SessionState::confirmed)
        return OpResult::failure(QStringLiteral("InvalidStateError: the call is not established"));
    if (!d->ua->isConnected())
        return OpResult::failure(QStringLiteral("InvalidStateError: not connected to the server"));
    if (!d->localHold)
        return {};
    if (d->reinviteOutstanding || d->incomingReinvite)
        return OpResult::failure(QStringLiteral("InvalidStateError: a re-INVITE is in progress"));
    d->glareRetries = 0;
    d->sendReinvite(false);
    return {};
}

} // namespace corvane::sip

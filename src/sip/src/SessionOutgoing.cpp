// Outgoing set-up: our INVITE, its provisional and final responses, the ACK.

#include "Session.h"

#include <QRandomGenerator>

namespace corvane::sip {

// Places a call: it asks the media session for an offer, sends the INVITE, and follows the
// responses to a confirmed dialog or a failure. Provisional responses may open early dialogs, one
// per answering fork, and may already bring the SDP answer; remoteSdpApplied records that, so the
// 2xx body is not applied on top. A 2xx is ACKed before anything else is decided about it. If the
// call ends while the INVITE is out, the object lives on until the final response, so that a late
// answer can still be ACKed and hung up. Further 2xx responses are either ACKed again or ended as
// unwanted forks.
void CallPrivate::startOutgoing(const Uri &target, const CallOptions &options)
{
    direction = CallDirection::outbound;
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

    emitEvent(CallEventType::callInitiation, Originator::local);
    // Handlers run inside the emit and may end the call, so ended is checked again after it.
    if (ended)
        return;
    emitEvent(CallEventType::connecting, Originator::local);
    if (ended || !media)
        return;
    QPointer<Call> guard(q);
    media->createOffer(MediaDirection::sendRecv, [this, guard](const SdpResult &result) {
        if (!guard || ended)
            return;
        if (!result.ok) {
            qCWarning(lcSipSession) << id << "offer failed:" << result.error;
            // No status code is given, because nothing has been sent yet.
            finish(CallEventType::failed, Originator::system, QStringLiteral("WebRTC Error"));
            return;
        }
        sendInvite(result.sdp);
        // The local description exists: so does the captured stream.
        emitEvent(CallEventType::stream, Originator::local);
    });
}

void CallPrivate::sendInvite(const QString &sdp)
{
    Message inv = Message::request(QStringLiteral("INVITE"), remoteParty.uri);
    inv.addHeader(QStringLiteral("Max-Forwards"), QStringLiteral("70"));
    inv.addHeader(QStringLiteral("From"), localParty.toString());
    inv.addHeader(QStringLiteral("To"), remoteParty.toString());
    inv.addHeader(QStringLiteral("Call-ID"), callId);
    // A random start from 1 to 10000, since bounded(10000) yields 0 to 9999.
    const quint32 cseq = 1 + QRandomGenerator::global()->bounded(10000);
    inv.addHeader(QStringLiteral("CSeq"), QString::number(cseq) + QStringLiteral(" INVITE"));
    inv.addHeader(QStringLiteral("Contact"), ua->contactHeader());
    inv.addHeader(QStringLiteral("Allow"), kAllow);
    inv.addHeader(QStringLiteral("Supported"), QStringLiteral("replaces"));
    inv.addHeader(QStringLiteral("User-Agent"), ua->settings.userAgent);
    UserAgentPrivate::addExtraHeaders(inv, extraHeaders);
    inv.setBody(sdp.toUtf8(), kSdp);
    // Kept because early dialogs and answers from other forks are built from the request together
    // with the response.
    inviteRequest = inv;
    inviteOutstanding = true;
    setState(SessionState::inviteSent);

    RequestHandlers handlers;
    handlers.onProvisional = [this](const Message &r) { onInviteProvisional(r); };
    handlers.onFinal = [this](const RequestOutcome &o) { onInviteFinal(o); };
    // Remembers the running transaction, which a CANCEL has to name.
    handlers.onTransaction = [this](ClientTransaction *tx) {
        inviteTx = tx;
        hadInviteTx = true;
    };
    // After the call has ended, a challenge must not send the INVITE out again.
    handlers.shouldRetry = [this] { return !ended; };
    handlers.onLaterSuccess = [this](const Message &r) { onLaterSuccess(r); };
    sendAuthenticated(ua->transactions, inv, ua->credentials(), std::move(handlers), q);
}

void CallPrivate::onInviteProvisional(const Message &response)
{
    // A CANCEL may go out only after a provisional response (RFC 3261 9.1), so one asked for
    // earlier waits here. This comes before the check for 100, so a 100 releases it too. Clearing
    // the flag sends it once.
    if (ended) {
        if (cancelPending && inviteTx) {
            cancelPending = false;
            ua->cancel(inviteTx);
        }
        return;
    }
    setState(SessionState::provisionalResponseReceived);
    if (response.statusCode() == 100)
        return;
    // A tagged provisional response opens an early dialog (RFC 3261 12.1.2):
    // the callee may send UPDATE or INFO in it before answering.
    if (!response.to().tag().isEmpty() && !dialogFor(response)) {
        if (auto early = Dialog::fromResponse(inviteRequest, response)) {
            early->setLocalContact(ua->contactHeader());
            early->setUserAgent(ua->settings.userAgent);
            earlyDialogs.append(*early);
        }
    }
    // The first SDP is taken as the answer to our offer; bodies in later provisional responses are
    // left alone.
    if (isSdp(response) && !remoteSdpApplied && media) {
        // Early media: the answer arrives in the provisional response.
        remoteSdpApplied = true;
        media->setRemoteAnswer(QString::fromUtf8(response.body()), [](const SdpResult &r) {
            if (!r.ok)
                qCWarning(lcSipSession) << "early answer refused:" << r.error;
        });
    }
    emitEvent(CallEventType::progress, Originator::remote, QString(), response.statusCode(), response.reasonPhrase());
}

void CallPrivate::onInviteFinal(const RequestOutcome &outcome)
{
    // The request as finally sent, which may differ from the first one after a challenge. Dialogs
    // built later need its values.
    inviteRequest = outcome.request;
    inviteOutstanding = false;
    earlyDialogs.clear();
    if (ended) {
        // The call ended while the INVITE was out: it only waited for this.
        QTimer::singleShot(0, q, [this] { q->deleteLater(); });
        if (outcome.response && outcome.response->statusCode() >= 200 && outcome.response->statusCode() < 300) {
            // An answer that crossed our CANCEL: ACK it and hang up.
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
            // A timeout keeps its own cause; other failures without a response are reported as
            // Connection Error.
            const QString cause = outcome.error == u"Request Timeout" ? outcome.error : QStringLiteral("Connection Error");
            finish(CallEventType::failed, Originator::system, cause);
        }
        return;
    }
    const Message &response = *outcome.response;
    const int code = response.statusCode();
    if (code >= 300) {
        if (!ended) {
            const QString cause = outcome.error.isEmpty() ? causeForStatusCode(code) : outcome.error;
            finish(CallEventType::failed, Originator::remote, cause, code, response.reasonPhrase());
        }
        return;
    }

    dialog = Dialog::fromResponse(outcome.request, response);
    if (!dialog) {
        qCWarning(lcSipSession) << id << "2xx without usable To tag or Contact";
        finish(CallEventType::failed, Originator::remote, QStringLiteral("Dialog Error"), code, response.reasonPhrase());
        return;
    }
    dialog->setLocalContact(ua->contactHeader());
    dialog->setUserAgent(ua->settings.userAgent);
    // Every 2xx must be ACKed, even one that is hung up below, or the far end keeps repeating it.
    ua->transactions->sendStateless(dialog->createAck(outcome.request.cseq().number));
    // A 200 without SDP is fine if a 183 already brought the answer; with neither, there is
    // nothing to connect.
    if (!isSdp(response) && !remoteSdpApplied) {
        sendBye();
        finish(CallEventType::failed, Originator::remote, QStringLiteral("Missing SDP"), code, response.reasonPhrase());
        return;
    }
    // The To of the answer carries the peer's tag, which the party set up at the start lacked.
    remoteParty = response.to();
    setState(SessionState::confirmed);
    emitEvent(CallEventType::accepted, Originator::remote, QString(), code, response.reasonPhrase());
    if (ended)
        return;
    emitEvent(CallEventType::confirmed, Originator::local);
    if (ended || remoteSdpApplied || !media)
        return;
    remoteSdpApplied = true;
    QPointer<Call> guard(q);
    media->setRemoteAnswer(QString::fromUtf8(response.body()), [this, guard](const SdpResult &r) {
        if (!guard || ended || r.ok)
            return;
        qCWarning(lcSipSession) << id << "answer refused by the media session:" << r.error;
        sendBye();
        // The call was already confirmed, so this reports ended, not failed.
        finish(CallEventType::ended, Originator::system, QStringLiteral("Bad Media Description"));
    });
}

// Serves the first INVITE and re-INVITEs alike. The To tag tells a repeated answer in our dialog
// from another fork's, and the CSeq for the ACK comes from the response, so it matches whichever
// INVITE was answered.
void CallPrivate::onLaterSuccess(const Message &response)
{
    if (dialog && dialog->remoteTag() == response.to().tag()) {
        // A retransmission: our ACK was lost on the way, send it again (RFC 3261 13.2.2.4).
        ua->transactions->sendStateless(dialog->createAck(response.cseq().number));
        return;
    }
    // Another fork answered too: this call keeps the first one.
    qCInfo(lcSipSession) << id << "a second answer to our INVITE is ACKed and ended";
    acknowledgeAndEnd(ua, inviteRequest, response);
}

// Works from a temporary dialog that no call holds, so the call's own dialog stays untouched.
void acknowledgeAndEnd(UserAgentPrivate *ua, const Message &invite, const Message &response)
{
    if (!ua->transactions)
        return;
    auto other = Dialog::fromResponse(invite, response);
    if (!other) {
        qCWarning(lcSipSession) << "a 2xx without To tag or Contact cannot be ACKed:" << response.summary();
        return;
    }
    other->setUserAgent(ua->settings.userAgent);
    ua->transactions->sendStateless(other->createAck(response.cseq().number));
    Message bye = other->createRequest(QStringLiteral("BYE"));
    // Sent on behalf of the agent with empty handlers, because no call waits for the outcome of
    // this BYE.
    sendAuthenticated(ua->transactions, bye, ua->credentials(), RequestHandlers{}, ua->q);
}

} // namespace corvane::sip

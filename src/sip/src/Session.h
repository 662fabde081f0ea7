#pragma once
// INVITE sessions: the private side of Call, shared by the files that each
// handle one exchange (Session.cpp common life and dispatch, SessionOutgoing,
// SessionIncoming, SessionModify, SessionRefer, SessionInfo).

#include "Dialog.h"
#include "UserAgentPrivate.h"
#include "corvane/sip/Call.h"

#include <QLoggingCategory>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcSipSession)

namespace corvane::sip {

inline const QString kAllow = QStringLiteral("INVITE,ACK,CANCEL,BYE,UPDATE,OPTIONS,REFER,NOTIFY,INFO");
inline const QString kSdp = QStringLiteral("application/sdp");

/// True when the message carries an SDP body.
inline bool isSdp(const Message &m)
{
    return !m.body().isEmpty()
        && m.header(QStringLiteral("Content-Type")).trimmed().startsWith(kSdp, Qt::CaseInsensitive);
}

/// A reason phrase from outside, made safe for a status line.
inline QString sanitizedPhrase(const QString &text)
{
    QString out = text;
    out.remove(u'\r');
    out.remove(u'\n');
    return out.trimmed();
}

/// Direction written in an SDP body (media level wins over session level).
MediaDirection sdpDirection(const QString &sdp);

/// ACKs a 2xx to one of our INVITEs that no live call wants (a fork we do not
/// keep, or an answer that crossed our CANCEL) and ends that dialog with a BYE
/// (RFC 3261 13.2.2.4). `invite` needs From, Call-ID and CSeq only.
void acknowledgeAndEnd(UserAgentPrivate *ua, const Message &invite, const Message &response);

struct CallPrivate {
    CallPrivate(Call *call, UserAgent *agent);

    // Set-up.
    void startOutgoing(const Uri &target, const CallOptions &options);
    void startIncoming(ServerTransaction *tx);

    // Messages routed here by the agent.
    /// The dialog a request or response belongs to: the confirmed one or an early one.
    Dialog *dialogFor(const Message &message);
    void onInDialogRequest(ServerTransaction *tx);
    void onAck(const Message &ack);
    void onInfo(ServerTransaction *tx);
    void onUpdate(ServerTransaction *tx);

    // Outgoing INVITE.
    void sendInvite(const QString &sdp);
    void onInviteProvisional(const Message &response);
    void onInviteFinal(const RequestOutcome &outcome);
    void onLaterSuccess(const Message &response);

    // Incoming INVITE.
    Message dialogResponse(ServerTransaction *tx, int code, const QString &reason = QString()) const;
    void onCanceled();

    // In the dialog.
    void onReinvite(ServerTransaction *tx);
    void sendReinvite(bool hold);
    /// After a reconnection: a re-INVITE with our Contact and the same media.
    void refreshTarget();
    void onReofferAnswer(const Message &ack);
    void onRefer(ServerTransaction *tx);
    void onNotify(ServerTransaction *tx);
    void sendNotify(quint32 referCSeq, int code, const QString &reason, bool final);
    void sendInDialog(Message request);
    /// A re-send after a challenge takes the dialog's next CSeq.
    void followDialogCSeq(RequestHandlers &handlers);
    void sendBye(const QStringList &extraHeaders = {});

    void connectMedia();
    void setState(SessionState state);
    void emitEvent(CallEventType type, Originator originator, const QString &cause = QString(), int code = 0,
                   const QString &reason = QString());
    /// Ends the call once: Ended or Failed, releases the media.
    void finish(CallEventType type, Originator originator, const QString &cause, int code = 0,
                const QString &reason = QString());

    Call *q;
    UserAgent *agent;
    UserAgentPrivate *ua;
    CallDirection direction = CallDirection::outbound;
    SessionState state = SessionState::null;
    QString id;
    QString callId;
    QString localTag;
    NameAddr localParty;
    NameAddr remoteParty;
    std::optional<Dialog> dialog;
    QList<Dialog> earlyDialogs;  ///< outgoing: one per fork that sent a tagged provisional
    std::unique_ptr<MediaSession> media;
    bool ended = false;

    // Outgoing INVITE.
    Message inviteRequest;
    QPointer<ClientTransaction> inviteTx;
    bool hadInviteTx = false;
    bool inviteOutstanding = false;  ///< sent, no final response yet
    bool cancelPending = false;
    bool remoteSdpApplied = false;
    QStringList extraHeaders;

    // Incoming INVITE.
    QPointer<ServerTransaction> inviteServerTx;
    QString remoteOffer;
    QTimer ackTimer;

    // Re-INVITE and hold.
    bool reinviteOutstanding = false;
    bool incomingReinvite = false;
    bool answerInAck = false;  ///< we offered in a 200 to an offerless re-INVITE
    bool localHold = false;
    bool remoteHold = false;
    bool muted = false;
    int glareRetries = 0;
    bool targetRefreshPending = false;  ///< a re-INVITE after a reconnection is due

    QList<QPointer<ReferSubscription>> referSubscriptions;
};

} // namespace corvane::sip

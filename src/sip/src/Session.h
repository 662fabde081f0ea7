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

struct CallPrivate {
    CallPrivate(Call *call, UserAgent *agent);

    // Set-up.
    void startOutgoing(const Uri &target, const CallOptions &options);
    void startIncoming(ServerTransaction *tx);

    // Messages routed here by the agent.
    void onInDialogRequest(ServerTransaction *tx);
    void onAck(const Message &ack);
    void onInfo(ServerTransaction *tx);
    void onUpdate(ServerTransaction *tx);

    // Outgoing INVITE.
    void sendInvite(const QString &sdp);
    void onInviteProvisional(const Message &response);
    void onInviteFinal(const RequestOutcome &outcome);

    // Incoming INVITE.
    Message dialogResponse(ServerTransaction *tx, int code, const QString &reason = QString()) const;
    void onCanceled();

    // In the dialog.
    void onReinvite(ServerTransaction *tx);
    void sendReinvite(bool hold);
    void onReofferAnswer(const Message &ack);
    void onRefer(ServerTransaction *tx);
    void onNotify(ServerTransaction *tx);
    void sendNotify(quint32 referCSeq, int code, const QString &reason, bool final);
    void sendInDialog(Message request);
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
    CallDirection direction = CallDirection::Outgoing;
    SessionState state = SessionState::Null;
    QString id;
    QString callId;
    QString localTag;
    NameAddr localParty;
    NameAddr remoteParty;
    std::optional<Dialog> dialog;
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

    QList<QPointer<ReferSubscription>> referSubscriptions;
};

} // namespace corvane::sip

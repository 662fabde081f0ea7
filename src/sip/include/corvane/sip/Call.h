#pragma once
// One call (INVITE session) of the user agent. Created by UserAgent::call()
// or by an incoming INVITE; owned by the UserAgent, which deletes it after
// its ended or failed event has been delivered (hold it in a QPointer).

#include "corvane/sip/MediaSession.h"
#include "corvane/sip/Message.h"
#include "corvane/sip/TransactionState.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace corvane::sip {

enum class CallDirection { inbound, outbound };
QString toString(CallDirection direction);

/// Session state; text forms are "null", "invite sent", "provisional response
/// received", "invite received", "waiting for answer", "answered",
/// "waiting for ack", "canceled", "terminated", "confirmed".
enum class SessionState {
    null,
    inviteSent,
    provisionalResponseReceived,
    inviteReceived,
    waitingForAnswer,
    answered,
    waitingForAck,
    canceled,
    terminated,
    confirmed,
};
QString toString(SessionState state);

enum class Originator { local, remote, system };
QString toString(Originator originator);

enum class CallEventType {
    connecting,
    progress,
    accepted,
    confirmed,
    ended,
    failed,
    hold,
    unhold,
    muted,
    unmuted,
    stream,
    refer,
    callInitiation,
};
QString toString(CallEventType type);

struct CallEvent {
    CallEventType type = CallEventType::callInitiation;
    Originator originator = Originator::system;
    QString cause;                 ///< ended/failed: "Terminated", "Canceled", "Rejected", "Busy", ...
    int statusCode = 0;            ///< the SIP status behind progress/accepted/failed, when any
    QString reasonPhrase;
    QPointer<MediaSession> stream; ///< stream events: the media session carrying the stream
    QString referTo;               ///< refer events: the Refer-To target
};

/// Options of Call::hangup(). A status code applies to an incoming call that
/// is not answered yet (a rejection, 300-699); its reason phrase defaults to
/// the standard one.
struct HangupOptions {
    QString cause;
    int statusCode = 0;
    QString reasonPhrase;
    QStringList extraHeaders;  ///< "Name: value"
};

/// An in-dialog request sent with Call::sendRequest().
struct RequestOptions {
    QStringList extraHeaders;  ///< "Name: value"; a Content-Type here types the body
    QByteArray body;
};

/// An INFO received inside a call (answered 200 before it is reported).
struct InfoMessage {
    QString contentType;
    QByteArray body;
    QList<Header> headers;
};

struct OpResult {
    bool ok = true;
    QString error;  ///< "InvalidStateError: ..." or "TypeError: ..." when !ok
    static OpResult failure(const QString &error) { return OpResult{false, error}; }
};

enum class ReferEventType { trying, progress, accepted, failed };
QString toString(ReferEventType type);

/// The implicit subscription of a REFER we sent (RFC 3515): progress from the
/// "message/sipfrag" NOTIFY bodies, or a failure of the REFER itself.
class ReferSubscription : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString target() const { return m_target; }
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    /// cause: for Failed, the cause text ("Busy", "Rejected", "Request Timeout", ...)
    void event(corvane::sip::ReferEventType type, const QString &cause, int statusCode);

private:
    friend class Call;
    friend struct CallPrivate;
    void report(ReferEventType type, int statusCode, const QString &cause = QString());
    QString m_target;
    quint32 m_cseq = 0;
    bool m_finished = false;
};

class ServerTransaction;
class UserAgent;
struct CallPrivate;
struct UserAgentPrivate;

class Call : public QObject {
    Q_OBJECT
public:
    ~Call() override;

    /// Stable for the call's life: Call-ID and our tag.
    QString id() const;
    QString callId() const;
    CallDirection direction() const;
    /// User part of the remote URI; empty when it has none.
    QString remoteIdentity() const;
    QString remoteDisplayName() const;
    Uri remoteUri() const;
    SessionState state() const;
    /// State of the INVITE transaction; none when there is none (any more).
    std::optional<TransactionState> inviteTransactionState() const;
    /// The call's peer connection.
    MediaSession *mediaSession() const;
    bool isLocalHold() const;
    bool isRemoteHold() const;
    bool isMuted() const;
    bool isEstablished() const;
    bool isEnded() const;

    /// Answers an incoming call with audio only.
    OpResult answer();
    /// Rejects (incoming, unanswered), cancels (outgoing, unanswered) or BYEs.
    OpResult hangup(const HangupOptions &options = {});
    /// Hold and resume fail at once while the socket to the proxy is down:
    /// the re-INVITE could go out only after an unknown time.
    OpResult hold();
    OpResult unhold();
    void mute();
    void unmute();
    /// RFC 4733 telephone events through the media session.
    OpResult sendDtmf(const QString &tones);
    /// Blind transfer; nullptr (and `error`) when the REFER cannot be sent
    /// now: no established dialog, a bad target, or the socket is down.
    ReferSubscription *refer(const QString &target, QString *error = nullptr);
    /// Any in-dialog request (INFO, BYE, ...); the response is not reported.
    /// While the socket is down it waits for it.
    OpResult sendRequest(const QString &method, const RequestOptions &options = {});

Q_SIGNALS:
    void event(corvane::sip::Call *call, const corvane::sip::CallEvent &event);
    /// The peer sent a re-INVITE; it is answered at once through the media session.
    void reinviteReceived(corvane::sip::Call *call, corvane::sip::MediaDirection offeredDirection);
    void infoReceived(corvane::sip::Call *call, const corvane::sip::InfoMessage &info);

private:
    friend class UserAgent;
    friend struct CallPrivate;
    friend struct UserAgentPrivate;
    explicit Call(UserAgent *agent);
    std::unique_ptr<CallPrivate> d;
};

} // namespace corvane::sip

#pragma once
// Dialog state (RFC 3261 12): identifiers, CSeq counters, route set and
// remote target, and the construction of requests inside the dialog.

#include "corvane/sip/Message.h"

#include <optional>

namespace corvane::sip {

class Dialog {
public:
    /// UAC side, from our request and a response carrying a To tag.
    static std::optional<Dialog> fromResponse(const Message &request, const Message &response);
    /// UAS side, from the peer's request and our To tag.
    static std::optional<Dialog> fromRequest(const Message &request, const QString &localTag);

    QString callId() const { return m_callId; }
    QString localTag() const { return m_localTag; }
    QString remoteTag() const { return m_remoteTag; }
    const NameAddr &localParty() const { return m_local; }
    const NameAddr &remoteParty() const { return m_remote; }
    const Uri &remoteTarget() const { return m_remoteTarget; }
    const QList<NameAddr> &routeSet() const { return m_routeSet; }
    quint32 localCSeq() const { return m_localCSeq; }

    /// True when the message belongs to this dialog (Call-ID and both tags).
    bool matches(const Message &message) const;

    /// A request inside the dialog; takes the next local CSeq.
    Message createRequest(const QString &method);
    /// Takes the next local CSeq for a request re-sent with credentials.
    quint32 takeNextCSeq();
    /// ACK for the 2xx of the INVITE with the given CSeq.
    Message createAck(quint32 inviteCSeq) const;

    /// Checks the CSeq of an incoming request (RFC 3261 12.2.2); false means
    /// it is out of order and must be answered 500.
    bool acceptRemoteCSeq(const Message &request);
    /// A target refresh (re-INVITE, UPDATE, or their 2xx) may change the remote target.
    void updateRemoteTarget(const Message &message);

    /// Extra parameters of our Contact (for requests we build).
    void setLocalContact(const QString &contact) { m_localContact = contact; }
    void setUserAgent(const QString &userAgent) { m_userAgent = userAgent; }

private:
    Message baseRequest(const QString &method, quint32 cseq) const;

    QString m_callId;
    QString m_localTag;
    QString m_remoteTag;
    NameAddr m_local;
    NameAddr m_remote;
    Uri m_remoteTarget;
    QList<NameAddr> m_routeSet;
    quint32 m_localCSeq = 0;
    std::optional<quint32> m_remoteCSeq;
    QString m_localContact;
    QString m_userAgent;
};

} // namespace corvane::sip

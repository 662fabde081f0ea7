#pragma once
// Client and server transactions (RFC 3261 17) for a reliable transport:
// nothing is retransmitted, and the timers that only absorb retransmissions
// (D, I, J, K) are zero. Timer F ends a non-INVITE request without a final
// response; timer B ends an INVITE only while no provisional response came (in
// Proceeding it waits for the final response however long the callee rings,
// until a CANCEL restarts it); timer H ends an INVITE server transaction whose
// error response is not ACKed. All are 64*T1; T1 is a setting of the layer.

#include "Transport.h"
#include "corvane/sip/TransactionState.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace corvane::sip {

inline constexpr int kTimerT1Ms = 500;
inline constexpr int kTransactionTimeoutMs = 64 * kTimerT1Ms;


class TransactionLayer;

class ClientTransaction : public QObject {
    Q_OBJECT
public:
    const Message &request() const { return m_request; }
    TransactionState state() const { return m_state; }
    bool isInvite() const { return m_request.method() == u"INVITE"; }
    QString branch() const { return m_branch; }

Q_SIGNALS:
    /// Every response of this transaction, provisional and final (for an
    /// INVITE also 2xx retransmissions while accepted).
    void responseReceived(const corvane::sip::Message &response);
    /// No final response in time, or the transport refused the request.
    void failed(const QString &reason);

private:
    friend class TransactionLayer;
    ClientTransaction(TransactionLayer *layer, const Message &request, const QString &branch);
    void onResponse(const Message &response);
    void setState(TransactionState state);
    void terminate();

    TransactionLayer *m_layer;
    Message m_request;
    QString m_branch;
    TransactionState m_state;
    QTimer m_timer;
};

class ServerTransaction : public QObject {
    Q_OBJECT
public:
    const Message &request() const { return m_request; }
    TransactionState state() const { return m_state; }
    bool isInvite() const { return m_request.method() == u"INVITE"; }

    /// A response to the request: Via, From, To (with the local tag for codes
    /// above 100), Call-ID and CSeq copied.
    Message createResponse(int statusCode, const QString &reasonPhrase = QString()) const;
    bool respond(const Message &response);
    bool respond(int statusCode, const QString &reasonPhrase = QString());

    void setLocalTag(const QString &tag) { m_localTag = tag; }
    QString localTag() const { return m_localTag; }

Q_SIGNALS:
    /// A CANCEL matched this INVITE transaction (already answered 200).
    void canceled();
    /// No ACK arrived for a final error response.
    void ackTimeout();

private:
    friend class TransactionLayer;
    ServerTransaction(TransactionLayer *layer, const Message &request);
    void onRetransmission();
    void onAck();
    void setState(TransactionState state);
    void terminate();

    TransactionLayer *m_layer;
    Message m_request;
    QString m_localTag;
    std::optional<Message> m_lastResponse;
    TransactionState m_state;
    QTimer m_timer;
};

class TransactionLayer : public QObject {
    Q_OBJECT
public:
    explicit TransactionLayer(WsTransport *transport, QObject *parent = nullptr);

    /// Starts a client transaction: adds our Via with a new branch. The
    /// transaction deletes itself once terminated; hold it in a QPointer.
    ClientTransaction *sendRequest(const Message &request);
    /// CANCEL for a pending INVITE transaction (same branch, RFC 3261 9.1).
    /// The INVITE transaction ends 64*T1 later if no final response came.
    ClientTransaction *sendCancel(ClientTransaction *invite, const QStringList &extraHeaders = {});
    /// Gives an INVITE that is being cancelled 64*T1 more for its final
    /// response (RFC 3261 9.1); sendCancel() does this itself.
    void expireCancelledInvite(ClientTransaction *invite);
    /// Sends a request outside any transaction (ACK for a 2xx), with a new Via.
    bool sendStateless(const Message &request);

    WsTransport *transport() const { return m_transport; }
    /// Timer T1 (RFC 3261 17.1.1.1); 500 ms unless a test shrinks it.
    void setTimerT1(int ms) { m_timerT1Ms = ms > 0 ? ms : kTimerT1Ms; }
    /// 64*T1: timers B, F, H, L and M.
    int transactionTimeoutMs() const { return 64 * m_timerT1Ms; }

Q_SIGNALS:
    /// A new request other than ACK and a matched CANCEL.
    void requestReceived(corvane::sip::ServerTransaction *transaction);
    /// An ACK that belongs to no transaction (the ACK of a 2xx).
    void ackReceived(const corvane::sip::Message &ack);
    /// A 2xx for an INVITE transaction that is already gone, or a retransmitted
    /// 2xx that nobody listens to any more: it still needs an ACK.
    void strayResponse(const corvane::sip::Message &response);

private:
    friend class ClientTransaction;
    friend class ServerTransaction;
    void onMessage(const Message &message);
    void onRequest(const Message &request);
    void onResponse(const Message &response);
    Message withVia(Message request, const QString &branch) const;
    static QString serverKey(const Message &request, const QString &method);

    WsTransport *m_transport;
    int m_timerT1Ms = kTimerT1Ms;
    QHash<QString, QPointer<ClientTransaction>> m_clients;
    QHash<QString, QPointer<ServerTransaction>> m_servers;
};

} // namespace corvane::sip

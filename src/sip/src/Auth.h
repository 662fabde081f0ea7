#pragma once
// HTTP digest authentication for SIP (RFC 2617 / RFC 7616 with MD5 and
// MD5-sess, qop "auth" and "auth-int", nonce counts and stale nonces), and
// the request sender that answers 401/407 challenges.

#include "Transaction.h"

#include <QHash>

#include <functional>
#include <optional>

namespace corvane::sip {

struct DigestChallenge {
    QString realm;
    QString nonce;
    QString opaque;
    QString algorithm;  ///< as sent; empty means MD5
    QStringList qop;    ///< offered qop values, lower case
    bool stale = false;

    /// Parses a WWW-Authenticate / Proxy-Authenticate value; only Digest.
    static std::optional<DigestChallenge> parse(const QString &headerValue);
};

struct DigestInput {
    QString username;
    QString password;
    QString realm;
    QString nonce;
    QString method;
    QString uri;
    QString algorithm;  ///< "MD5" (default) or "MD5-sess"
    QString qop;        ///< "auth", "auth-int" or empty (RFC 2069)
    QString nc;         ///< eight hex digits
    QString cnonce;
    QByteArray body;    ///< for auth-int
};

/// The request-digest, lower-case hex.
QString digestResponse(const DigestInput &input);

struct Credentials {
    QString username;  ///< authorisation user
    QString password;
};

/// Answers the challenges of one request and its re-sends.
class DigestClient {
public:
    explicit DigestClient(Credentials credentials) : m_credentials(std::move(credentials)) {}

    /// Adds the Authorization / Proxy-Authorization header answering the
    /// challenges of `challenge` (a 401 or 407) to `request`. Returns false
    /// when the challenge cannot be answered or was already answered with
    /// these credentials (wrong password), unless the nonce was stale.
    bool authorize(Message &request, const Message &challenge);

private:
    Credentials m_credentials;
    QHash<QString, quint32> m_nonceCounts;
    QHash<QString, QString> m_answeredRealms;  ///< realm -> nonce already answered
};

struct RequestOutcome {
    std::optional<Message> response;  ///< final response, when one arrived
    QString error;                    ///< "Request Timeout", "Connection Error", "Authentication Error"
    Message request;                  ///< the request last sent (its CSeq is the one in use)
};

/// Sends a request, answers digest challenges by re-sending it with a new
/// branch and the next CSeq (`nextCSeq` for a request in a dialog, whose
/// counter must follow; CSeq + 1 otherwise). Provisional responses go to
/// `onProvisional`; the outcome arrives once. `onTransaction` sees each client
/// transaction started (so an INVITE can be cancelled, or a subscription
/// follow the CSeq of the request in flight).
struct RequestHandlers {
    std::function<void(const Message &)> onProvisional;
    std::function<void(const RequestOutcome &)> onFinal;
    std::function<void(ClientTransaction *)> onTransaction;
    /// The CSeq of a re-send; 0 or unset means the last one + 1.
    std::function<quint32()> nextCSeq;
    /// An INVITE's 2xx after the outcome: a retransmission, or another fork's answer.
    std::function<void(const Message &)> onLaterSuccess;
    /// Asked before answering a challenge; false stops (the challenge becomes the outcome).
    std::function<bool()> shouldRetry;
};

void sendAuthenticated(TransactionLayer *layer, const Message &request, const Credentials &credentials,
                       RequestHandlers handlers, QObject *context);

} // namespace corvane::sip

/*
 * Creates the state of a SIP dialog and writes the requests sent inside it. One factory works from
 * our own request and its response, the other from a peer's request; the two mirror each other,
 * swapping the local and remote parties, the route order and the CSeq counter that gets filled.
 * Outgoing requests share one header builder: new requests advance the local counter first, while
 * an ACK reuses the INVITE's number. Matching a message, checking its CSeq and refreshing the
 * target are separate steps for the caller to combine.
 */
#include "Dialog.h"

#include <QRandomGenerator>

#include <algorithm>

namespace corvane::sip {

std::optional<Dialog> Dialog::fromResponse(const Message &request, const Message &response)
{
    const QString remoteTag = response.to().tag();
    if (remoteTag.isEmpty())
        return std::nullopt;
    // nameAddrs() drops entries that do not parse, so first() is the first readable Contact.
    // Without a target no later request could be addressed, hence no dialog.
    const auto contacts = response.nameAddrs(QStringLiteral("Contact"));
    if (contacts.isEmpty() || !contacts.first().uri.isValid())
        return std::nullopt;
    Dialog d;
    d.m_callId = request.callId();
    d.m_local = request.from();
    d.m_localTag = d.m_local.tag();
    d.m_remote = response.to();
    d.m_remoteTag = remoteTag;
    d.m_remoteTarget = contacts.first().uri;
    auto routes = response.nameAddrs(QStringLiteral("Record-Route"));
    // Proxies prepend Record-Route, so a request passing P1 then P2 arrives with P2, P1. Reversing
    // gives P1, P2, which is the order our requests travel.
    std::reverse(routes.begin(), routes.end());
    d.m_routeSet = routes;
    d.m_localCSeq = request.cseq().number;
    return d;
}

std::optional<Dialog> Dialog::fromRequest(const Message &request, const QString &localTag)
{
    const auto contacts = request.nameAddrs(QStringLiteral("Contact"));
    if (contacts.isEmpty() || !contacts.first().uri.isValid())
        return std::nullopt;
    Dialog d;
    d.m_callId = request.callId();
    d.m_remote = request.from();
    d.m_remoteTag = d.m_remote.tag();
    d.m_local = request.to();
    d.m_local.setParam(QStringLiteral("tag"), localTag);
    d.m_localTag = localTag;
    d.m_remoteTarget = contacts.first().uri;
    // Seen from the called side the nearest proxy is already first, so this list is not reversed.
    d.m_routeSet = request.nameAddrs(QStringLiteral("Record-Route"));
    d.m_remoteCSeq = request.cseq().number;
    // Zero marks a counter that has not started; takeNextCSeq() picks the first number.
    d.m_localCSeq = 0;
    return d;
}

bool Dialog::matches(const Message &message) const
{
    if (message.callId() != m_callId)
        return false;
    // From names the sender of the request, so a peer's request carries our tag in To, while a
    // response to our request carries it in From.
    if (message.isRequest())
        return message.to().tag() == m_localTag && message.from().tag() == m_remoteTag;
    return message.from().tag() == m_localTag && message.to().tag() == m_remoteTag;
}

Message Dialog::baseRequest(const QString &method, quint32 cseq) const
{
    Uri requestUri = m_remoteTarget;
    QList<NameAddr> routes = m_routeSet;
    // A first hop without lr expects its own address as Request-URI. With routes P1, P2 and target
    // T, the request goes to P1 and carries Route P2, T.
    if (!routes.isEmpty() && !routes.first().uri.hasParam(QStringLiteral("lr"))) {
        // Strict routing (RFC 3261 12.2.1.1).
        requestUri = routes.first().uri;
        requestUri.params.removeIf([](const Param &p) { return p.first.compare(QStringLiteral("method"), Qt::CaseInsensitive) == 0; });
        routes.removeFirst();
        NameAddr target;
        target.uri = m_remoteTarget;
        routes.append(target);
    }
    Message m = Message::request(method, requestUri);
    for (const NameAddr &r : routes)
        m.addHeader(QStringLiteral("Route"), r.toString());
    m.addHeader(QStringLiteral("Max-Forwards"), QStringLiteral("70"));
    m.addHeader(QStringLiteral("From"), m_local.toString());
    m.addHeader(QStringLiteral("To"), m_remote.toString());
    m.addHeader(QStringLiteral("Call-ID"), m_callId);
    m.addHeader(QStringLiteral("CSeq"), QString::number(cseq) + u' ' + method);
    if (!m_userAgent.isEmpty())
        m.addHeader(QStringLiteral("User-Agent"), m_userAgent);
    return m;
}

quint32 Dialog::takeNextCSeq()
{
    // The first number falls in 1 to 10000, which keeps 0 free as the unset mark.
    if (m_localCSeq == 0)
        m_localCSeq = 1 + quint32(QRandomGenerator::global()->bounded(10000));
    else
        ++m_localCSeq;
    return m_localCSeq;
}

Message Dialog::createRequest(const QString &method)
{
    Message m = baseRequest(method, takeNextCSeq());
    if (method == u"INVITE" || method == u"UPDATE" || method == u"SUBSCRIBE" || method == u"REFER"
        || method == u"NOTIFY") {
        if (!m_localContact.isEmpty())
            m.addHeader(QStringLiteral("Contact"), m_localContact);
    }
    return m;
}

Message Dialog::createAck(quint32 inviteCSeq) const
{
    return baseRequest(QStringLiteral("ACK"), inviteCSeq);
}

bool Dialog::acceptRemoteCSeq(const Message &request)
{
    const quint32 cseq = request.cseq().number;
    // Repeated numbers are refused but gaps pass: after 5, another 5 fails and 7 is accepted. ACK
    // and CANCEL reuse the INVITE's number, so they are neither checked nor recorded.
    if (m_remoteCSeq && cseq <= *m_remoteCSeq && request.method() != u"ACK" && request.method() != u"CANCEL")
        return false;
    if (request.method() != u"ACK" && request.method() != u"CANCEL")
        m_remoteCSeq = cseq;
    return true;
}

void Dialog::updateRemoteTarget(const Message &message)
{
    const auto contacts = message.nameAddrs(QStringLiteral("Contact"));
    // A missing or invalid Contact leaves the previous target in use.
    if (!contacts.isEmpty() && contacts.first().uri.isValid())
        m_remoteTarget = contacts.first().uri;
}

} // namespace corvane::sip

/*
 * Turns copies of SIP messages arriving over UDP into call state changes. onReadyRead drains the
 * socket, summarizeSip strips an optional HEPv3 wrapper and reduces the text to a SipSummary, and
 * handle translates that summary into started, answered or ended on the CallTracker. The parser
 * keeps nothing between datagrams; calls are told apart by their Call-ID alone. The tracker is
 * held by reference and must outlive the listener.
 */
#include "SipTraceListener.h"

#include "CallTracker.h"

#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QtEndian>

namespace corvane::devpbx {

Q_LOGGING_CATEGORY(lcTrace, "devpbx.siptrace")

namespace {
// HEPv3: "HEP3", total length, then chunks (vendor, type, length, payload);
// chunk type 15 carries the captured SIP message.
QByteArray unwrapHep(const QByteArray &d)
{
    if (!d.startsWith("HEP3") || d.size() < 6)
        return d;
    // Skips the 4-byte magic and the 2-byte total length; the bounds below come from the datagram
    // size.
    qsizetype pos = 6;
    while (pos + 6 <= d.size()) {
        const quint16 type = qFromBigEndian<quint16>(d.constData() + pos + 2);
        const quint16 length = qFromBigEndian<quint16>(d.constData() + pos + 4);
        // A chunk length includes its own 6-byte header, so 106 means 100 payload bytes. A length
        // of 0 would leave pos where it is and loop forever.
        if (length < 6 || pos + length > d.size())
            break;
        if (type == 15)
            return d.mid(pos + 6, length - 6);
        pos += length;
    }
    return {};
}

// "Alice" <sip:1001@127.0.0.1>;tag=x -> 1001
QString userOf(const QString &header)
{
    // "sip:" does not occur inside "sips:", so the second form needs its own search.
    qsizetype start = header.indexOf(QLatin1String("sip:"));
    qsizetype skip = 4;
    if (start < 0) {
        start = header.indexOf(QLatin1String("sips:"));
        skip = 5;
    }
    if (start < 0)
        return {};
    start += skip;
    qsizetype end = start;
    while (end < header.size() && header[end] != QLatin1Char('@') && header[end] != QLatin1Char('>')
           && header[end] != QLatin1Char(';') && header[end] != QLatin1Char(':'))
        ++end;
    return header.mid(start, end - start);
}
} // namespace

std::optional<SipSummary> summarizeSip(const QByteArray &datagram)
{
    const QByteArray raw = unwrapHep(datagram);
    // Cuts off the body, so that an SDP line with a colon is not taken for a header.
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = (headEnd >= 0 ? raw.left(headEnd) : raw).split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    SipSummary s;
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() < 2)
        return std::nullopt;
    if (first[0] == "SIP/2.0") {
        bool ok = false;
        s.statusCode = first[1].toInt(&ok);
        if (!ok)
            return std::nullopt;
    } else if (first.size() == 3 && first[2] == "SIP/2.0") {
        s.isRequest = true;
        s.method = QString::fromLatin1(first[0]);
    } else {
        return std::nullopt;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
        if (name == "call-id" || name == "i") {
            s.callId = value;
        } else if (name == "from" || name == "f") {
            s.fromUser = userOf(value);
        } else if (name == "to" || name == "t") {
            s.toUser = userOf(value);
            // A To tag marks a request inside an existing dialog, which lets handle() tell a
            // re-INVITE from a new call.
            s.toHasTag = value.contains(QLatin1String(";tag="));
        } else if (name == "cseq" && !s.isRequest) {
            // "314 INVITE" gives INVITE, the request that this response answers.
            s.method = value.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty);
        }
    }
    if (s.callId.isEmpty())
        return std::nullopt;
    return s;
}

SipTraceListener::SipTraceListener(CallTracker &tracker, QObject *parent) : QObject(parent), m_tracker(tracker)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &SipTraceListener::onReadyRead);
}

bool SipTraceListener::listen(const QHostAddress &address, quint16 port)
{
    return m_socket.bind(address, port);
}

void SipTraceListener::onReadyRead()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        // The datagram has already been taken off the queue, so skipping it here drops it.
        if (!datagram.senderAddress().isLoopback())
            continue;
        if (const auto summary = summarizeSip(datagram.data()))
            handle(*summary);
        else
            qCDebug(lcTrace) << "dropped a trace datagram that is not SIP," << datagram.data().size() << "bytes";
    }
}

void SipTraceListener::handle(const SipSummary &m)
{
    if (m.isRequest) {
        if (m.method == QLatin1String("INVITE") && !m.toHasTag)
            m_tracker.started(m.callId, m.fromUser, m.toUser);
        else if (m.method == QLatin1String("BYE"))
            m_tracker.ended(m.callId, QStringLiteral("BYE"));
        else if (m.method == QLatin1String("CANCEL"))
            m_tracker.ended(m.callId, QStringLiteral("CANCEL"));
        return;
    }
    // Without this a 200 to a BYE would count as an answer.
    if (m.method != QLatin1String("INVITE"))
        return;
    // 180 changes nothing, 200 answers, 486 ends the call with "486". 401 and 407 ask for
    // credentials and the caller normally repeats the INVITE, so they must not end it.
    if (m.statusCode >= 200 && m.statusCode < 300)
        m_tracker.answered(m.callId);
    else if (m.statusCode >= 300 && m.statusCode != 401 && m.statusCode != 407)
        m_tracker.ended(m.callId, QString::number(m.statusCode));
}

} // namespace corvane::devpbx

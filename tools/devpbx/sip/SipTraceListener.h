#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUdpSocket>

#include <optional>

namespace corvane::devpbx {

class CallTracker;

// The parts of a SIP message the call tracker needs.
struct SipSummary {
    bool isRequest = false;
    QString method;    // request method, or the CSeq method of a response
    int statusCode = 0;
    QString callId;
    QString fromUser;
    QString toUser;
    bool toHasTag = false;
};

// Reads a raw SIP message, or one wrapped in HEPv3; none when it is not SIP.
std::optional<SipSummary> summarizeSip(const QByteArray &datagram);

// Receives the copies of SIP messages that the proxy sends and feeds the
// call tracker: initial INVITE starts a call, 200 to INVITE answers it,
// BYE, CANCEL or a final failure ends it.
class SipTraceListener : public QObject
{
    Q_OBJECT
public:
    SipTraceListener(CallTracker &tracker, QObject *parent = nullptr);
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_socket.localPort(); }

    void handle(const SipSummary &message);

private:
    void onReadyRead();

    CallTracker &m_tracker;
    QUdpSocket m_socket;
};

} // namespace corvane::devpbx

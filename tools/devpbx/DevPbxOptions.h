#pragma once

#include <QHostAddress>
#include <QString>

namespace corvane::devpbx {

struct DevPbxPorts {
    quint16 http = 8470;
    quint16 pusher = 8471;
    quint16 sipWs = 8472;
    quint16 sipUdp = 8473;
    quint16 sipWss = 8474;  // only with a TLS certificate
};

struct DevPbxOptions {
    QString dataDir;          // persistent store and files; empty with dbPath ":memory:"
    QString dbPath;           // ":memory:" or empty (then dataDir/devpbx.sqlite)
    QHostAddress bind = QHostAddress::LocalHost;
    DevPbxPorts ports;        // 0 picks a free port
    bool seedDemo = false;
    qint64 tokenTtlSeconds = 3600;
    bool devControls = false;
    bool sip = true;          // start the SIP proxy
    QString kamailioScript;   // empty: $CORVANE_KAMAILIO_SCRIPT or the source tree's script
    bool bot = true;          // run the bot extension when the SIP proxy runs
    bool botEcho = true;      // the bot sends the caller's audio back; false: a tone
    QString sipcliPath;       // empty: $CORVANE_SIPCLI or corvane-sipcli beside the executable
    // PEM files; when both are set the REST API is served over HTTPS, the
    // real-time channel over WSS, and the SIP proxy also listens for secure
    // WebSocket (the telephony configuration then names the wss:// address).
    QString tlsCert;
    QString tlsKey;
};

} // namespace corvane::devpbx

#pragma once

#include "DevPbxOptions.h"

#include <QJsonObject>
#include <QObject>

#include <memory>

namespace corvane::devpbx {

// The whole local backend: REST API, real-time events, SIP proxy supervision
// and call tracking over one SQLite store.
class DevPbxServer : public QObject
{
    Q_OBJECT
public:
    explicit DevPbxServer(DevPbxOptions options, QObject *parent = nullptr);
    ~DevPbxServer() override; // stops the SIP proxy

    bool start(QString *error);
    // Ports actually in use (after free-port picks); 0 for a part that is not running.
    DevPbxPorts ports() const;
    // {"http_port", "pusher_port", "sip_ws_port", "sip_udp_port", "sip_trace_port",
    //  "base_url", "pusher_key", "pusher", "sip", "dev_controls"}
    QJsonObject readyInfo() const;
    // Human-readable start-up text: accounts, ports, the client's .env line.
    QString banner() const;

private:
    void launchSipProxy();
    void startBot();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace corvane::devpbx

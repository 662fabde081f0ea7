#pragma once

#include <QByteArray>
#include <QHttpServer>
#include <QList>
#include <QString>
#include <QUrl>

namespace corvane::devpbx {
class PusherServer;
}

// A loopback channel authoriser in front of a PusherServer: answers
// POST /broadcasting/auth (JSON or form body) with the server's signature
// when the bearer token is right.
class TestAuthoriser
{
public:
    enum class Mode {
        Sign,      // {"auth": the right signature}
        Forge,     // {"auth": a well-formed but wrong signature}
        Forbidden, // 403
        NoAuth,    // 200 without "auth"
    };

    struct Request
    {
        QString socketId;
        QString channel;
        QByteArray contentType;
        QByteArray accept;
        QByteArray authorization;
    };

    static inline const QByteArray kToken = "good-token";

    explicit TestAuthoriser(corvane::devpbx::PusherServer *pusher);
    QUrl url() const;

    Mode mode = Mode::Sign;
    QList<Request> requests;

private:
    corvane::devpbx::PusherServer *m_pusher;
    QHttpServer m_http;
    quint16 m_port = 0;
};

/*
 * Runs a local HTTP endpoint that answers channel authorisation requests with signatures from the
 * Pusher server object it is given. Each POST is parsed into a Request and recorded, then answered
 * according to the bearer token and the current mode. A test can thus choose the outcome through
 * the mode and afterwards check what the client sent.
 */
#include "TestAuthoriser.h"

#include "PusherServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

TestAuthoriser::TestAuthoriser(corvane::devpbx::PusherServer *pusher)
    : m_pusher(pusher)
{
    m_http.route(QStringLiteral("/broadcasting/auth"), QHttpServerRequest::Method::Post,
                 [this](const QHttpServerRequest &http) {
                     Request request;
                     request.contentType = http.value("Content-Type");
                     request.accept = http.value("Accept");
                     request.authorization = http.value("Authorization");
                     // A prefix match also accepts a header with parameters, such as
                     // "application/json; charset=utf-8". Any other type is read as a URL-encoded
                     // form.
                     if (request.contentType.startsWith("application/json")) {
                         const QJsonObject body = QJsonDocument::fromJson(http.body()).object();
                         request.socketId = body.value(QStringLiteral("socket_id")).toString();
                         request.channel = body.value(QStringLiteral("channel_name")).toString();
                     } else {
                         const QUrlQuery body(QString::fromUtf8(http.body()));
                         // Full decoding turns escapes such as %3A back into the characters that
                         // are signed.
                         request.socketId = body.queryItemValue(QStringLiteral("socket_id"), QUrl::FullyDecoded);
                         request.channel = body.queryItemValue(QStringLiteral("channel_name"), QUrl::FullyDecoded);
                     }
                     // Recorded before the decision, so refused requests are in the list too.
                     requests.append(request);

                     // The token is checked in every mode, so a wrong one gets 403 even under
                     // NoAuth or Forge.
                     if (request.authorization != "Bearer " + kToken || mode == Mode::Forbidden)
                         return QHttpServerResponse(QJsonObject{{QStringLiteral("message"), QStringLiteral("Forbidden")}},
                                                    QHttpServerResponse::StatusCode::Forbidden);
                     // A success status whose body lacks the auth field.
                     if (mode == Mode::NoAuth)
                         return QHttpServerResponse(QJsonObject{{QStringLiteral("message"), QStringLiteral("ok")}});
                     QString auth = m_pusher->authSignature(request.socketId, request.channel);
                     // Signs another channel name, "roomx" for "room", so the signature is genuine
                     // but does not match the requested channel.
                     if (mode == Mode::Forge)
                         auth = m_pusher->authSignature(request.socketId, request.channel + QLatin1Char('x'));
                     return QHttpServerResponse(QJsonObject{{QStringLiteral("auth"), auth}});
                 });
    // Port 0 lets the system pick a free port, which url() then reports.
    m_port = m_http.listen(QHostAddress::LocalHost, 0);
}

QUrl TestAuthoriser::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/broadcasting/auth").arg(m_port));
}

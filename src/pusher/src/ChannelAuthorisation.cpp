/*
 * Asks an authoriser over HTTP for the signature that a private channel needs, and boils its reply
 * down to success or a loggable reason. requestChannelAuthorisation() builds the POST and returns
 * at once; when the reply finishes, readAnswer() takes out status and JSON, and
 * readChannelAuthorisation() judges them. That last step uses no network types, so a caller with
 * its own HTTP client can apply the same rules.
 */
#include "ChannelAuthorisation.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace corvane::pusher {

namespace {

// Larger answers are not authoriser answers.
constexpr qint64 kMaxAnswerBytes = 64 * 1024;

// Escapes the characters that would break up a form body: "presence-a&b" becomes "presence-a%26b".
QByteArray formValue(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

ChannelAuthorisationResult readAnswer(QNetworkReply *reply)
{
    ChannelAuthorisationResult result;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An HTTP failure such as 403 also sets error(), but it has a status and is reported below as
    // "HTTP 403". The network's own text is used when no status arrived.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        result.error = reply->errorString();
        return result;
    }
    // A longer answer is cut off here, so its JSON fails to parse and counts as holding no "auth".
    const QJsonDocument document = QJsonDocument::fromJson(reply->read(kMaxAnswerBytes));
    return readChannelAuthorisation(status, document.isObject() ? QJsonValue(document.object()) : QJsonValue());
}

} // namespace

ChannelAuthorisationResult readChannelAuthorisation(int httpStatus, const QJsonValue &answer)
{
    ChannelAuthorisationResult result;
    if (httpStatus != 200) {
        result.error = QStringLiteral("authoriser answered HTTP %1").arg(httpStatus);
        return result;
    }
    const QJsonValue auth = answer.toObject().value(QLatin1String("auth"));
    if (!answer.isObject() || !auth.isString() || auth.toString().isEmpty()) {
        result.error = QStringLiteral("authoriser answer holds no \"auth\"");
        return result;
    }
    result.ok = true;
    result.auth = auth.toString();
    result.channelData = answer.toObject().value(QLatin1String("channel_data")).toString();
    return result;
}

void requestChannelAuthorisation(QNetworkAccessManager *network, const PusherOptions &options,
                                 const QString &channel, const QString &socketId, const AuthHeaders &headers,
                                 const QObject *context, std::function<void(const ChannelAuthorisationResult &)> done)
{
    QNetworkRequest request(options.authEndpoint);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(options.authTimeout.count()));
    if (options.sslConfiguration)
        request.setSslConfiguration(*options.sslConfiguration);

    QByteArray body;
    if (options.authBodyFormat == AuthBodyFormat::Form) {
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
        body = "socket_id=" + formValue(socketId) + "&channel_name=" + formValue(channel);
    } else {
        request.setRawHeader("Content-Type", "application/json");
        body = QJsonDocument(QJsonObject{{QStringLiteral("socket_id"), socketId},
                                         {QStringLiteral("channel_name"), channel}})
                   .toJson(QJsonDocument::Compact);
    }
    request.setRawHeader("Accept", "application/json");
    // These come last because setRawHeader() replaces a header of the same name, so the caller's
    // headers override the ones above.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkReply *reply = network->post(request, body);
    // The deletion waits for the event loop, so the handler below can still read the reply. It
    // hangs on the reply itself, so the reply goes away even if `context` has died.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [reply, done = std::move(done)] { done(readAnswer(reply)); });
}

} // namespace corvane::pusher

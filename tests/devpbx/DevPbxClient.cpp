/*
 * Sends HTTP requests to the devpbx REST API and hands each answer back as a filled ApiReply, so a
 * test can be written as straight-line code. JSON calls pass through sendJson into send, while
 * uploads build their own request in postMultipart; both end in finish, which runs an event loop
 * until the reply is complete. The token stored by login or setToken goes out as a bearer header
 * on later requests, so signing in comes before calls that need a session. The fixture functions
 * read the server's address from a JSON ready file.
 */
#include "DevPbxClient.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QSignalSpy>

std::optional<QJsonObject> DevPbxClient::fixtureInfo()
{
    QString path = qEnvironmentVariable("CORVANE_DEVPBX_READY_FILE");
    // An unset variable and an empty one are treated alike: both fall back to the ready file under
    // the build directory.
    if (path.isEmpty())
        path = qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/fixtures/devpbx/ready.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString DevPbxClient::fixtureBaseUrl()
{
    const auto info = fixtureInfo();
    return info ? info->value(QStringLiteral("base_url")).toString() : QString();
}

QUrl DevPbxClient::url(const QString &path) const
{
    // The path is appended as text, not resolved against the base, so it needs its leading slash
    // and may carry a query such as "?email=...".
    return QUrl(m_base.toString() + path);
}

static ApiReply finish(QNetworkReply *reply)
{
    ApiReply out;
    // A reply that has already finished won't emit the signal again, and waiting for it would cost
    // the full 15 seconds. If no response headers arrive in that time, the missing attribute
    // converts to status 0.
    if (!reply->isFinished()) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(15000);
    }
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    out.json = QJsonDocument::fromJson(out.body);
    // Qt also reports HTTP statuses such as 401 as reply errors. Those leave networkError empty;
    // it is filled only when no HTTP status came back at all.
    if (reply->error() != QNetworkReply::NoError && out.status == 0)
        out.networkError = reply->errorString();
    reply->deleteLater();
    return out;
}

ApiReply DevPbxClient::sendJson(const QByteArray &method, const QString &path, const QJsonObject &body)
{
    return send(method, path, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json");
}

ApiReply DevPbxClient::send(const QByteArray &method, const QString &path, const QByteArray &body,
                            const QByteArray &contentType, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request(url(path));
    request.setSslConfiguration(m_ssl);
    request.setRawHeader("Accept", "application/json");
    if (!m_token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // These are set last because setRawHeader replaces a header of the same name, so a caller can
    // override Accept or Authorization.
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    return finish(m_nam.sendCustomRequest(request, method, body));
}

ApiReply DevPbxClient::postMultipart(const QString &path, const QList<QPair<QString, QString>> &fields,
                                     const QList<FilePart> &files)
{
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &f : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(f.first));
        part.setBody(f.second.toUtf8());
        multi->append(part);
    }
    for (const FilePart &f : files) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(f.field, f.fileName));
        part.setHeader(QNetworkRequest::ContentTypeHeader, f.contentType);
        part.setBody(f.data);
        multi->append(part);
    }
    QNetworkRequest request(url(path));
    request.setSslConfiguration(m_ssl);
    request.setRawHeader("Accept", "application/json");
    if (!m_token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    QNetworkReply *reply = m_nam.post(request, multi);
    // The multipart body must live until the upload ends. Parented to the reply, it is freed with
    // it by the deleteLater in finish.
    multi->setParent(reply);
    return finish(reply);
}

QString DevPbxClient::login(const QString &email, const QString &password)
{
    // Dropping the old token first keeps it off the sign-in request and makes a failed login
    // return an empty string, not the previous session's token.
    m_token.clear();
    const ApiReply reply = post(QStringLiteral("/api/v1/mobile/auth/login"),
                                {{QStringLiteral("email"), email},
                                 {QStringLiteral("password"), password},
                                 {QStringLiteral("device_name"), QStringLiteral("Corvane v1.0.0 - Windows (TEST-PC)")}});
    if (reply.status == 200)
        m_token = reply[QStringLiteral("token")].toString();
    return m_token;
}

QStringList keysOf(const QJsonObject &object)
{
    return object.keys();
}

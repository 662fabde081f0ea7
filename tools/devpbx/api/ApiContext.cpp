/*
 * Gives the routes their common services: the signed-in user behind a bearer token, prepared test
 * answers, link building, stored reports and files. A request goes from token check to user row to
 * optional JSON body, and the first step that fails decides the answer. Server addresses are read
 * through a reference, so links follow the current host, port and TLS setting.
 */
#include "ApiContext.h"

#include "ApiSupport.h"
#include "Messaging.h"
#include "http/HttpTypes.h"
#include "store/Database.h"
#include "store/FileStore.h"

#include <QDateTime>
#include <QJsonDocument>

namespace corvane::devpbx {

// The referenced objects must outlive the context. Messaging is built before m_timerContext, so
// its constructor must not use timerContext(); on destruction the timer context goes first, while
// Messaging still exists.
ApiContext::ApiContext(Database &db, TokenStore &tokens, EventBus &events, CallTracker &calls, QString filesDir,
                       ServerInfo &info)
    : db(db), tokens(tokens), events(events), calls(calls), filesDir(std::move(filesDir)), info(info),
      m_messaging(std::make_unique<Messaging>(*this))
{
}

ApiContext::~ApiContext() = default;

// An entry with remaining 2 stays in the list at 1 after its first match and is removed at 0 by
// the second.
std::optional<HttpResponse> ApiContext::takeInjectedAnswer(const HttpRequest &request)
{
    for (qsizetype i = 0; i < injectedAnswers.size(); ++i) {
        InjectedAnswer &answer = injectedAnswers[i];
        const bool methodMatches = answer.method == HttpMethod::Unknown || answer.method == request.method;
        if (!methodMatches || answer.path != request.path)
            continue;
        // Copied first, because removeAt would leave the reference dangling.
        HttpResponse response = answer.response;
        if (--answer.remaining <= 0)
            injectedAnswers.removeAt(i);
        return response;
    }
    return std::nullopt;
}

std::optional<AuthedUser> ApiContext::authenticate(const HttpRequest &request) const
{
    const auto owner = tokens.verify(request.bearerToken(), TokenKind::Access);
    if (!owner)
        return std::nullopt;
    // A valid token is not enough: the user row must still exist, and the session is touched after
    // that check.
    auto user = userById(owner->userId);
    if (!user)
        return std::nullopt;
    user->sessionId = owner->sessionId;
    user->token = *owner;
    tokens.touchSession(owner->sessionId);
    return user;
}

SignedIn ApiContext::signedIn(const HttpRequest &request, RequestBody body) const
{
    SignedIn out;
    out.user = authenticate(request);
    if (!out.user) {
        out.failure = unauthenticated();
        return out;
    }
    if (body == RequestBody::Json) {
        auto json = readJsonObject(request, &out.failure);
        if (!json) {
            // Clearing the user makes the result test false, so the caller returns failure, which
            // readJsonObject has filled.
            out.user.reset();
            return out;
        }
        out.body = std::move(*json);
    }
    return out;
}

std::optional<AuthedUser> ApiContext::userById(qint64 userId) const
{
    // LEFT JOIN keeps a user without an extension, whose null number becomes an empty text.
    // sessionId and token stay at their defaults until authenticate sets them.
    const auto row = db.row(QStringLiteral("SELECT u.id, u.tenant_id, u.email, e.extension_number FROM users u"
                                           " LEFT JOIN extensions e ON e.user_id = u.id WHERE u.id = ?"),
                            {userId});
    if (!row)
        return std::nullopt;
    AuthedUser user;
    user.userId = row->value("id").toLongLong();
    user.tenantId = row->value("tenant_id").toLongLong();
    user.email = row->value("email").toString();
    user.extension = row->value("extension_number").toString();
    return user;
}

QString ApiContext::baseUrl() const
{
    return QStringLiteral("%1://%2:%3").arg(info.tls ? QStringLiteral("https") : QStringLiteral("http"), info.host).arg(info.httpPort);
}

QString ApiContext::absoluteUrl(const QString &path) const
{
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")))
        return path;
    // Joined without a separator, so path has to begin with a slash.
    return baseUrl() + path;
}

void ApiContext::record(const QString &kind, qint64 userId, const QString &callUuid, const QJsonObject &body)
{
    // An empty callUuid is stored as NULL, not as an empty text.
    db.exec(QStringLiteral("INSERT INTO reports (kind, user_id, call_uuid, body, created_at) VALUES (?,?,?,?,?)"),
            {kind, userId, callUuid.isEmpty() ? QVariant() : QVariant(callUuid),
             QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)),
             QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)});
}

QString ApiContext::storeFile(const QString &subdir, const QString &originalName, const QByteArray &data) const
{
    return FileStore(filesDir).store(subdir, originalName, data);
}

QString ApiContext::diskPathOf(const QString &storagePath) const
{
    return FileStore(filesDir).diskPathOf(storagePath);
}

} // namespace corvane::devpbx

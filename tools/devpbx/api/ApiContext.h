#pragma once

#include "auth/TokenStore.h"
#include "http/HttpTypes.h"

#include <QHash>
#include <QList>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace corvane::devpbx {

class CallTracker;
class Database;
class EchoBot;
class EventBus;
class Messaging;

// Addresses the server hands out to clients.
struct ServerInfo {
    QString host = QStringLiteral("127.0.0.1");
    quint16 httpPort = 0;
    quint16 sipWsPort = 0;
    quint16 sipUdpPort = 0;
    quint16 sipWssPort = 0;  // 0: no secure WebSocket listener
    bool tls = false;        // HTTPS and WSS
    QString sipDomain = QStringLiteral("127.0.0.1");
    bool sipRunning = false;
    bool devControls = false;
};

// The signed-in caller of a request.
struct AuthedUser {
    qint64 userId = 0;
    qint64 tenantId = 0;
    qint64 sessionId = 0;
    QString email;
    QString extension; // empty when the user has none
    TokenOwner token;
};

// Whether a signed-in route reads a JSON body.
enum class RequestBody { None, Json };

// A request from a signed-in user, with its JSON body when one was asked for;
// when the request is refused, no user and the answer to give instead.
struct SignedIn {
    std::optional<AuthedUser> user;
    QJsonObject body;                       // empty with RequestBody::None
    HttpResponse failure;                   // the answer when refused

    explicit operator bool() const { return user.has_value(); }
    const AuthedUser &operator*() const { return *user; }
    const AuthedUser *operator->() const { return &*user; }
};

// An answer the dev controls put in place of the next requests to one path:
// for testing how clients take refusals, server errors and garbage.
struct InjectedAnswer {
    HttpMethod method = HttpMethod::Unknown;  // Unknown: any method
    QString path;
    HttpResponse response;
    int remaining = 1;                        // requests still to answer
};

// What every group of routes shares: storage, tokens, events, calls, files.
class ApiContext
{
public:
    ApiContext(Database &db, TokenStore &tokens, EventBus &events, CallTracker &calls, QString filesDir,
               ServerInfo &info);
    ~ApiContext();
    ApiContext(const ApiContext &) = delete;
    ApiContext &operator=(const ApiContext &) = delete;

    Database &db;
    TokenStore &tokens;
    EventBus &events;
    CallTracker &calls;
    const QString filesDir;
    ServerInfo &info;
    // The bot extension, when it runs.
    EchoBot *bot = nullptr;
    // Reset links "sent" by forgot-password, by e-mail: only the dev controls read them.
    QHash<QString, QString> resetOutbox;

    // Set by POST /dev/fail; taken before routing, oldest first.
    QList<InjectedAnswer> injectedAnswers;
    // The injected answer for this request, counting it, or none.
    std::optional<HttpResponse> takeInjectedAnswer(const HttpRequest &request);

    // The owner of a valid access token in the request, or none.
    std::optional<AuthedUser> authenticate(const HttpRequest &request) const;
    std::optional<AuthedUser> userById(qint64 userId) const;
    // The signed-in caller of a route and, with RequestBody::Json, the body
    // read as a JSON object. Refused with 401 for a missing or invalid token
    // (before the body is looked at), then with 400 for a malformed body.
    SignedIn signedIn(const HttpRequest &request, RequestBody body = RequestBody::None) const;

    QString baseUrl() const;
    QString absoluteUrl(const QString &path) const;

    // Keeps a copy of something the client reported, for the dev controls.
    void record(const QString &kind, qint64 userId, const QString &callUuid, const QJsonObject &body);

    // Stores an upload under filesDir/subdir with a random prefix and a safe
    // base name; returns the public path ("/storage/subdir/name").
    QString storeFile(const QString &subdir, const QString &originalName, const QByteArray &data) const;
    // Absolute path on disk of a public storage path, or empty when it does not
    // name a file inside filesDir.
    QString diskPathOf(const QString &storagePath) const;

    Messaging &messaging() { return *m_messaging; }
    // Parent for delayed work (simulated delivery); it dies with the context.
    QObject *timerContext() { return &m_timerContext; }

private:
    std::unique_ptr<Messaging> m_messaging;
    QObject m_timerContext;
};

} // namespace corvane::devpbx

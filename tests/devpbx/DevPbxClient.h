#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <optional>

// One answer of the devpbx REST API.
struct ApiReply {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QJsonDocument json;
    QString networkError;

    QJsonObject object() const { return json.object(); }
    QJsonValue operator[](const QString &key) const { return json.object().value(key); }
};

// A blocking (event-loop driven) REST client for the contract tests.
class DevPbxClient
{
public:
    explicit DevPbxClient(QUrl baseUrl) : m_base(std::move(baseUrl)) {}

    // The ready file of the "devpbx" test fixture, or none when it is missing.
    static std::optional<QJsonObject> fixtureInfo();
    static QString fixtureBaseUrl();

    void setToken(const QString &token) { m_token = token; }
    // Whom https:// trusts (a devpbx with a test certificate).
    void setSslConfiguration(const QSslConfiguration &configuration) { m_ssl = configuration; }
    const QString &token() const { return m_token; }
    QUrl url(const QString &path) const;

    ApiReply get(const QString &path) { return send("GET", path); }
    ApiReply del(const QString &path) { return send("DELETE", path); }
    ApiReply post(const QString &path, const QJsonObject &body = {}) { return sendJson("POST", path, body); }
    ApiReply put(const QString &path, const QJsonObject &body = {}) { return sendJson("PUT", path, body); }
    ApiReply patch(const QString &path, const QJsonObject &body) { return sendJson("PATCH", path, body); }
    ApiReply sendJson(const QByteArray &method, const QString &path, const QJsonObject &body);
    ApiReply send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                  const QByteArray &contentType = {}, const QList<QPair<QByteArray, QByteArray>> &headers = {});

    struct FilePart {
        QString field;
        QString fileName;
        QByteArray data;
        QByteArray contentType = "application/octet-stream";
    };
    ApiReply postMultipart(const QString &path, const QList<QPair<QString, QString>> &fields, const QList<FilePart> &files);

    // Signs in and keeps the token; returns it (empty on failure).
    QString login(const QString &email, const QString &password = QStringLiteral("corvane-demo"));

private:
    QNetworkAccessManager m_nam;
    QUrl m_base;
    QString m_token;
    QSslConfiguration m_ssl = QSslConfiguration::defaultConfiguration();
};

// The keys of an object, for shape checks in failure messages.
QStringList keysOf(const QJsonObject &object);

#pragma once
// A loopback HTTP server standing in for the REST API in messaging tests:
// answers are set per method and path, every request is recorded.

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <functional>

struct RecordedRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QByteArray contentType;
    QByteArray authorization;
    QByteArray body;
};

struct ReceivedPart {
    QByteArray name;
    QByteArray fileName;  ///< empty for plain fields
    QByteArray contentType;
    QByteArray data;
};

/// Splits a multipart/form-data body into its parts.
QList<ReceivedPart> parseMultipart(const QByteArray &contentType, const QByteArray &body);

class FakeBackend {
public:
    struct Answer {
        int status = 200;
        QByteArray body;  ///< raw body, usually JSON
    };
    using Handler = std::function<Answer(const RecordedRequest &)>;

    FakeBackend();

    QString baseUrl() const;
    quint16 port() const { return m_port; }

    /// Answers `method path` with a JSON body (or the handler's answer).
    void on(const QByteArray &method, const QString &path, const QJsonValue &body, int status = 200);
    void onRaw(const QByteArray &method, const QString &path, const QByteArray &body, int status = 200);
    void on(const QByteArray &method, const QString &path, Handler handler);

    int count(const QByteArray &method, const QString &path) const;
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &path) const;
    /// The paths requested, in order, as "METHOD path".
    QStringList log() const;

    QList<RecordedRequest> requests;

private:
    QHttpServer m_server;
    quint16 m_port = 0;
    QHash<QString, Handler> m_handlers;
};

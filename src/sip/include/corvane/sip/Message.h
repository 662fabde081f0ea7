#pragma once
// SIP messages: parsing, building and serialising requests and responses.
//
// Parsing is tolerant of what real peers send (compact header names, folded
// lines, odd casing, bare LF line ends, missing Content-Length on a message
// transport) and strict about what would corrupt a dialog: a message without
// Call-ID, CSeq, From, To or Via, a CSeq method that differs from the request
// method, or a body shorter than its Content-Length is refused.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane::sip {

using Param = QPair<QString, QString>;
using ParamList = QList<Param>;

/// A sip:/sips: URI with its parameters and headers.
struct Uri {
    QString scheme = QStringLiteral("sip");
    QString user;
    QString password;
    QString host;
    int port = 0;  ///< 0 when absent
    ParamList params;
    ParamList headers;

    static std::optional<Uri> parse(QStringView text);
    QString toString() const;

    bool hasParam(const QString &name) const;
    QString param(const QString &name) const;
    void setParam(const QString &name, const QString &value = QString());
    void removeParam(const QString &name);
    bool isValid() const { return !host.isEmpty(); }
};

/// name-addr or addr-spec with header parameters (From, To, Contact, Route...).
struct NameAddr {
    QString displayName;
    Uri uri;
    ParamList params;
    bool wildcard = false;  ///< "Contact: *"

    static std::optional<NameAddr> parse(QStringView text);
    QString toString() const;

    bool hasParam(const QString &name) const;
    QString param(const QString &name) const;
    void setParam(const QString &name, const QString &value = QString());
    QString tag() const { return param(QStringLiteral("tag")); }
};

/// One Via entry.
struct Via {
    QString protocol = QStringLiteral("SIP/2.0");
    QString transport;
    QString host;
    int port = 0;
    ParamList params;

    static std::optional<Via> parse(QStringView text);
    QString toString() const;
    QString param(const QString &name) const;
    bool hasParam(const QString &name) const;
    QString branch() const { return param(QStringLiteral("branch")); }
};

struct CSeq {
    quint32 number = 0;
    QString method;
};

struct Header {
    QString name;   ///< canonical long form
    QString value;
};

struct ParseResult;

class Message {
public:
    static ParseResult parse(const QByteArray &data);
    static Message request(const QString &method, const Uri &requestUri);
    static Message response(int statusCode, const QString &reasonPhrase = QString());

    QByteArray serialize() const;

    bool isRequest() const { return m_isRequest; }
    bool isResponse() const { return !m_isRequest; }

    QString method() const { return m_method; }
    const Uri &requestUri() const { return m_requestUri; }
    void setRequestUri(const Uri &uri) { m_requestUri = uri; }
    int statusCode() const { return m_statusCode; }
    QString reasonPhrase() const { return m_reasonPhrase; }

    const QList<Header> &headers() const { return m_headers; }
    bool hasHeader(const QString &name) const;
    /// First value of the header, empty when absent.
    QString header(const QString &name) const;
    /// Every value of the header, comma-separated lists split into entries.
    QStringList headerValues(const QString &name) const;
    void addHeader(const QString &name, const QString &value);
    void prependHeader(const QString &name, const QString &value);
    void setHeader(const QString &name, const QString &value);
    void removeHeader(const QString &name);

    const QByteArray &body() const { return m_body; }
    void setBody(const QByteArray &body, const QString &contentType = QString());

    // Typed reads of the core headers. They are valid on every parsed message.
    QString callId() const { return header(QStringLiteral("Call-ID")); }
    CSeq cseq() const;
    NameAddr from() const;
    NameAddr to() const;
    QList<Via> vias() const;
    QList<NameAddr> nameAddrs(const QString &headerName) const;
    /// Method of the transaction: the request method, or the CSeq method of a response.
    QString transactionMethod() const { return m_isRequest ? m_method : cseq().method; }

    /// A short description for logs: start line and Call-ID, never credentials.
    QString summary() const;

    /// Canonical long header name for a compact or oddly cased name.
    static QString canonicalName(QStringView name);

private:
    bool m_isRequest = true;
    QString m_method;
    Uri m_requestUri;
    int m_statusCode = 0;
    QString m_reasonPhrase;
    QList<Header> m_headers;
    QByteArray m_body;
};

struct ParseResult {
    std::optional<Message> message;  ///< empty when the input was refused
    QString error;                   ///< why it was refused
};

/// Standard reason phrase for a status code (RFC 3261 and extensions);
/// empty when the code is not in the table.
QString reasonPhrase(int statusCode);

/// Failure cause text for a final error status ("Busy", "Rejected", "Not Found",
/// "Unavailable", "Canceled", "Incompatible SDP", "Authentication Error",
/// "Redirected", "Address Incomplete", otherwise "SIP Failure Code").
QString causeForStatusCode(int statusCode);

/// Splits a header value at top-level commas (not inside quotes or <>).
QStringList splitHeaderList(QStringView value);

/// Random token of the given length from [a-z0-9].
QString randomToken(int length);

} // namespace corvane::sip

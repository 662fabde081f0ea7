/*
 * Sends the application's HTTP requests and returns decoded responses or throws a TransportError.
 * The verb methods build an HttpRequest and hand it to fetch, which lets AuthInterceptor add the
 * token, runs perform for one network exchange, and gives any failure of it to the interceptor,
 * which may call fetch again. perform joins address, headers and body, watches the time-outs, and
 * sorts the outcome into response, bad status or transport failure. openStream stands apart: it
 * returns the raw reply without the interceptor, log or timers.
 */
#include "core/network/DioClient.h"

#include "core/network/AuthInterceptor.h"
#include "core/network/HttpTrafficLog.h"
#include "core/network/TlsTrust.h"
#include "core/storage/SecureStorageService.h"
#include "core/utils/Logging.h"

#include <QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

namespace corvane {

namespace {

// Undefined means there is no usable JSON, whether the body was blank or malformed. That is not an
// exception, because rawBody still holds the bytes.
QJsonValue decodeJson(const QByteArray &raw) {
    if (raw.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error{};
    // Wrapping in an array also accepts a bare scalar as the whole body.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + raw + "]", &error);
    // The size check rejects text that becomes valid only through the added brackets: "1,2" parses
    // as two elements and is refused, while "true" gives one.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

// Maps Qt's error codes to the kinds that ErrorHandler words for the screen. It is used only when
// no HTTP status came.
TransportError::Kind kindOf(QNetworkReply::NetworkError error) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
    // abort() also ends a reply with this code, so perform() checks its own time-out flag before
    // it asks here.
    case E::OperationCanceledError: return TransportError::Kind::cancelled;
    case E::SslHandshakeFailedError: return TransportError::Kind::badCertificate;
    case E::TimeoutError: return TransportError::Kind::connectionTimeout;
    case E::ConnectionRefusedError:
    case E::HostNotFoundError:
    case E::NetworkSessionFailedError:
    case E::TemporaryNetworkFailureError:
    case E::UnknownNetworkError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyNotFoundError:
    case E::ProxyConnectionClosedError:
    case E::BackgroundRequestNotAllowedError:
        return TransportError::Kind::connectionError;
    // RemoteHostClosedError lands here too; perform() marks it separately as a socket failure.
    default:
        return TransportError::Kind::unknown;
    }
}

// QJsonDocument holds only an array or an object at its root. Any other value, null included,
// becomes an empty object and is sent as "{}".
QJsonDocument toDocument(const QJsonValue &value) {
    if (value.isArray())
        return QJsonDocument(value.toArray());
    return QJsonDocument(value.toObject());
}

} // namespace

// The interceptor receives *this before construction has finished, so its constructor must not
// call back into the client.
DioClient::DioClient(DioClientOptions options, std::shared_ptr<SecureStorageService> storage, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_auth(std::make_unique<AuthInterceptor>(std::move(storage), *this)),
      m_log(std::make_unique<HttpTrafficLog>()) {
    // Certificate errors are never ignored; redirects are not followed silently
    // to another origin.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

DioClient::~DioClient() = default;

// An address that already has a scheme is used whole; other paths are joined to the base with
// exactly one slash, whether or not either side brings its own.
QUrl DioClient::resolve(const QString &path, const QueryParams &query) const {
    QUrl url;
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")))
        url = QUrl(path);
    else {
        QString base = m_options.baseUrl;
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        url = QUrl(base + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path));
    }
    if (!query.isEmpty()) {
        // Each key and value is percent-encoded here, once, "+", "&" and
        // "%" included (a search for "+1555" must not arrive as " 1555").
        QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        items += query.items();
        QStringList encoded;
        for (const auto &[key, value] : std::as_const(items))
            encoded << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
        // The text is fully encoded by now; StrictMode keeps QUrl from trying to repair it.
        url.setQuery(encoded.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return url;
}

// The caller supplies all headers, Authorization included, and must delete the reply when done
// with it.
QNetworkReply *DioClient::openStream(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers) {
    QNetworkRequest request(url);
    request.setSslConfiguration(m_options.sslConfiguration);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return m_network.get(request);
}

// Arguments are taken by value here and in the other verbs, because a coroutine keeps its own copy
// while suspended, whereas a reference could outlive the caller's object.
QCoro::Task<HttpResponse> DioClient::get(QString path, QueryParams query) {
    HttpRequest request{"GET", std::move(path), std::move(query), {}, {}, {}};
    co_return co_await fetch(std::move(request));
}

QCoro::Task<HttpResponse> DioClient::post(QString path, RequestBody body, RequestOptions options) {
    HttpRequest request{"POST", std::move(path), {}, std::move(body), std::move(options), {}};
    co_return co_await fetch(std::move(request));
}

QCoro::Task<HttpResponse> DioClient::put(QString path, RequestBody body) {
    HttpRequest request{"PUT", std::move(path), {}, std::move(body), {}, {}};
    co_return co_await fetch(std::move(request));
}

QCoro::Task<HttpResponse> DioClient::patch(QString path, RequestBody body) {
    HttpRequest request{"PATCH", std::move(path), {}, std::move(body), {}, {}};
    co_return co_await fetch(std::move(request));
}

QCoro::Task<HttpResponse> DioClient::del(QString path) {
    HttpRequest request{"DELETE", std::move(path), {}, {}, {}, {}};
    co_return co_await fetch(std::move(request));
}

// onRequest runs outside the try block, so a failure to read the token goes straight to the caller
// and never triggers a refresh.
QCoro::Task<HttpResponse> DioClient::fetch(HttpRequest request) {
    co_await m_auth->onRequest(request);
    std::exception_ptr failure;
    try {
        // Passes a copy, since the request with its token is still needed for onError if this
        // attempt fails.
        co_return co_await perform(request);
    } catch (...) {
        // Stored for use after the handler, where co_await is permitted again.
        failure = std::current_exception();
    }
    co_return co_await m_auth->onError(failure, std::move(request));
}

// Makes one attempt without any retry; fetch() and the interceptor decide what follows a failure.
QCoro::Task<HttpResponse> DioClient::perform(HttpRequest request) {
    const QUrl url = resolve(request.path, request.query);
    QNetworkRequest netRequest(url);
    netRequest.setSslConfiguration(m_options.sslConfiguration);

    // Headers: defaults, then per-request options, then interceptor headers.
    QList<QPair<QByteArray, QByteArray>> headers = {{"Content-Type", "application/json"},
                                                    {"Accept", "application/json"}};
    // Replaces a header whatever the case of its name, so "content-type" from the options
    // overrides the default "Content-Type" instead of being added beside it. The last call wins,
    // which lets the interceptor's Authorization override one from the options.
    auto setHeader = [&headers](const QByteArray &name, const QByteArray &value) {
        for (auto &[key, current] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                current = value;
                return;
            }
        }
        headers.append({name, value});
    };
    const bool multipart = std::holds_alternative<MultipartForm>(request.body);
    if (!request.options.contentType.isEmpty())
        setHeader("Content-Type", request.options.contentType.toUtf8());
    for (const auto &[name, value] : request.options.headers)
        setHeader(name, value);
    for (const auto &[name, value] : request.headers)
        setHeader(name, value);
    if (multipart) {
        // The multipart body sets its own Content-Type with the boundary.
        headers.removeIf([](const auto &h) { return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
    }
    for (const auto &[name, value] : headers)
        netRequest.setRawHeader(name, value);

    m_log->request(request, url, headers);

    QNetworkReply *rawReply = nullptr;
    if (const auto *json = std::get_if<QJsonValue>(&request.body)) {
        rawReply = m_network.sendCustomRequest(netRequest, request.method, toDocument(*json).toJson(QJsonDocument::Compact));
    } else if (multipart) {
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto &part : std::get<MultipartForm>(request.body).parts) {
            QHttpPart httpPart;
            QString disposition = QStringLiteral("form-data; name=\"%1\"").arg(part.name);
            if (!part.fileName.isEmpty())
                disposition += QStringLiteral("; filename=\"%1\"").arg(part.fileName);
            httpPart.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
            if (!part.contentType.isEmpty())
                httpPart.setHeader(QNetworkRequest::ContentTypeHeader, part.contentType);
            httpPart.setBody(part.data);
            form->append(httpPart);
        }
        rawReply = m_network.sendCustomRequest(netRequest, request.method, form);
        // The form is read while the upload runs, so it must live as long as the reply; as its
        // child it is deleted together with it.
        form->setParent(rawReply);
    } else {
        // Reached when the request has neither a JSON body nor a form, as with GET and DELETE.
        rawReply = m_network.sendCustomRequest(netRequest, request.method, QByteArray());
    }
    // Released through deleteLater() on every way out, exceptions included, because this coroutine
    // may resume while the reply is still delivering its finished signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(rawReply, [](QNetworkReply *r) { r->deleteLater(); });

    // Connect time-out until the response starts, receive time-out between
    // chunks of it afterwards. Uploads keep the timer alive (no send time-out).
    bool timedOut = false;
    bool responseStarted = false;
    // Serves as context object for the handlers below that capture locals by reference. Being a
    // local itself, it disconnects them when the coroutine ends, though the reply lives a little
    // longer.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(m_options.connectTimeout);
    QObject::connect(&timer, &QTimer::timeout, rawReply, [&timedOut, rawReply] {
        // Set before abort(), which finishes the reply as cancelled; the flag is what tells a
        // time-out from a real cancellation.
        timedOut = true;
        rawReply->abort();
    });
    QObject::connect(rawReply, &QNetworkReply::metaDataChanged, &timer, [&] {
        responseStarted = true;
        // Starting a running timer restarts it with the new interval, so the connect limit ends
        // here.
        timer.start(m_options.receiveTimeout);
    });
    // Certificate errors are collected for the log, never ignored.
    QList<QSslError> sslErrors;
    QObject::connect(rawReply, &QNetworkReply::sslErrors, &timer,
                     [&sslErrors](const QList<QSslError> &errors) { sslErrors += errors; });
    // Each piece of progress starts the wait afresh, so the limit applies to silence and not to
    // total time: with 30 seconds allowed, a five-minute download passes if no gap reaches 30
    // seconds.
    QObject::connect(rawReply, &QNetworkReply::downloadProgress, &timer, [&] { timer.start(m_options.receiveTimeout); });
    QObject::connect(rawReply, &QNetworkReply::uploadProgress, &timer, [&] { timer.start(responseStarted ? m_options.receiveTimeout : m_options.connectTimeout); });
    timer.start();

    co_await qCoro(rawReply).waitForFinished();
    timer.stop();

    // Comes before the status check, because a reply aborted halfway through its body already has
    // a valid status.
    if (timedOut) {
        TransportError error(responseStarted ? TransportError::Kind::receiveTimeout : TransportError::Kind::connectionTimeout,
                             responseStarted ? QStringLiteral("Receive timeout") : QStringLiteral("Connection timeout"));
        m_log->error(request, url, error);
        throw error;
    }

    // A valid status means that a server answered, so the outcome is judged by its number; without
    // one only Qt's error code is left to go by.
    const QVariant status = rawReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const auto kind = kindOf(rawReply->error());
        const bool socketFailure = rawReply->error() == QNetworkReply::RemoteHostClosedError;
        TransportError error(kind, rawReply->errorString(), std::nullopt, socketFailure);
        if (kind == TransportError::Kind::badCertificate) {
            // ErrorHandler uses the host to name the server in its certificate message.
            error.setHost(url.host());
            qCWarning(lcHttp).noquote() << TlsTrust::failureText(url.host(), sslErrors, rawReply->errorString());
        }
        m_log->error(request, url, error);
        throw error;
    }

    HttpResponse response;
    response.statusCode = status.toInt();
    response.headers = rawReply->rawHeaderPairs();
    response.rawBody = rawReply->readAll();
    response.body = decodeJson(response.rawBody);
    // Redirects that were not followed count as failures too: a 304 or 302 left as the final
    // status is thrown. The error carries the whole response, from which the interceptor reads the
    // 401 and ErrorHandler the server's text.
    if (response.statusCode < 200 || response.statusCode > 299) {
        TransportError error(TransportError::Kind::badResponse,
                             QStringLiteral("Http status error [%1]").arg(response.statusCode), response);
        m_log->error(request, url, error);
        throw error;
    }
    m_log->response(request, url, response);
    co_return response;
}

} // namespace corvane

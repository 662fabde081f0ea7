#include "core/error/ErrorHandler.h"
#include "core/network/HttpTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace corvane;

// Lets an exception_ptr be stored in a test table column, which needs a type known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// Builds the error for an answer that did arrive but with a failing status. The parsed body sits
// beside the raw bytes, as an array or an object depending on the JSON.
std::exception_ptr responseError(int status, const QByteArray &json) {
    HttpResponse response;
    response.statusCode = status;
    response.rawBody = json;
    if (!json.isEmpty()) {
        const auto doc = QJsonDocument::fromJson(json);
        response.body = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    } else {
        // Marks an absent body as Undefined, which differs from an empty object and from JSON
        // null.
        response.body = QJsonValue(QJsonValue::Undefined);
    }
    return std::make_exception_ptr(TransportError(TransportError::Kind::badResponse, QStringLiteral("Http status error"), response));
}

// No response is attached, as these failures happen without a usable answer. The last flag marks a
// failure of the socket itself.
std::exception_ptr kindError(TransportError::Kind kind, const QString &message = {}, bool socket = false) {
    return std::make_exception_ptr(TransportError(kind, message, std::nullopt, socket));
}

std::exception_ptr certificateError(const QString &host) {
    TransportError error(TransportError::Kind::badCertificate, QStringLiteral("SSL handshake failed"));
    // Set before the exception_ptr is made, because that call stores a copy of the error.
    error.setHost(host);
    return std::make_exception_ptr(error);
}

// Stands for a missing code in the table, so that it can't be confused with a code that is present
// but empty.
const QString none = QStringLiteral("<none>");

} // namespace

class TestErrorHandler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void handle_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("status");  // -1: none
        QTest::addColumn<bool>("hasCause");

        using K = TransportError::Kind;
        // An error already in the final form passes through with its own text, code and status,
        // and isn't wrapped as its own cause.
        QTest::newRow("network exception unchanged")
            << std::make_exception_ptr(NetworkException(QStringLiteral("Kept"), QStringLiteral("X"), 418))
            << "Kept" << "X" << 418 << false;
        QTest::newRow("connection timeout") << kindError(K::connectionTimeout) << "Request timed out" << "TIMEOUT" << -1 << false;
        QTest::newRow("send timeout") << kindError(K::sendTimeout) << "Request timed out" << "TIMEOUT" << -1 << false;
        QTest::newRow("receive timeout") << kindError(K::receiveTimeout) << "Request timed out" << "TIMEOUT" << -1 << false;
        QTest::newRow("bad certificate") << kindError(K::badCertificate) << "Invalid SSL certificate" << "BAD_CERTIFICATE" << -1 << false;
        QTest::newRow("bad certificate of a known host") << certificateError(QStringLiteral("pbx.example.com"))
            << "Secure connection to pbx.example.com failed: invalid SSL certificate" << "BAD_CERTIFICATE" << -1 << false;
        QTest::newRow("cancelled") << kindError(K::cancelled) << "Request cancelled" << "CANCELLED" << -1 << false;
        QTest::newRow("connection error") << kindError(K::connectionError) << "No internet connection" << "NO_CONNECTION" << -1 << false;
        // The socket flag outranks the message: "closed" is dropped, whereas the next row keeps
        // "Boom" because the flag isn't set.
        QTest::newRow("unknown socket") << kindError(K::unknown, QStringLiteral("closed"), true) << "No internet connection" << "NO_CONNECTION" << -1 << false;
        QTest::newRow("unknown with message") << kindError(K::unknown, QStringLiteral("Boom")) << "Boom" << "UNKNOWN" << -1 << true;
        QTest::newRow("unknown without message") << kindError(K::unknown) << "Unknown network error" << "UNKNOWN" << -1 << true;
        // For 401 and 403 the wording is fixed, and the server's text isn't shown.
        QTest::newRow("401 ignores server text") << responseError(401, R"({"message":"Token expired"})") << "Unauthorized access" << "UNAUTHORIZED" << 401 << false;
        QTest::newRow("403") << responseError(403, R"({"message":"nope"})") << "Access forbidden" << "FORBIDDEN" << 403 << false;
        // The server's message is used as the subject of the sentence: "Contact" becomes "Contact
        // not found".
        QTest::newRow("404 with message") << responseError(404, R"({"message":"Contact"})") << "Contact not found" << "NOT_FOUND" << 404 << false;
        QTest::newRow("404 without body") << responseError(404, "") << "Resource not found" << "NOT_FOUND" << 404 << false;
        // The reported status is 500 although the server sent 503, so callers can't tell these two
        // apart by status.
        QTest::newRow("503 with message") << responseError(503, R"({"message":"Maintenance"})") << "Maintenance" << "SERVER_ERROR" << 500 << false;
        QTest::newRow("503 non-object body") << responseError(503, R"(["down"])") << "Server error occurred" << "SERVER_ERROR" << 500 << false;
        // The message inside the list isn't looked for: text is taken from a body that is an
        // object.
        QTest::newRow("500 list body") << responseError(500, R"([{"message":"x"}])") << "Server error occurred" << "SERVER_ERROR" << 500 << false;
        QTest::newRow("422 only error") << responseError(422, R"({"error":"Invalid number"})") << "Invalid number" << none << 422 << true;
        // The text is taken from "message", then from "error", then from a fixed phrase. These
        // statuses get no code, but the original error is kept as the cause.
        QTest::newRow("422 message wins over error") << responseError(422, R"({"message":"M","error":"E"})") << "M" << none << 422 << true;
        QTest::newRow("400 no text") << responseError(400, R"({"errors":{}})") << "Request failed" << none << 400 << true;
        // Failures raised without a TransportError end in the same message and code as their
        // transport counterparts.
        QTest::newRow("socket failure outside client")
            << std::make_exception_ptr(SocketFailure(QStringLiteral("reset"))) << "No internet connection" << "NO_CONNECTION" << -1 << false;
        QTest::newRow("timeout outside client") << std::make_exception_ptr(TimeoutFailure()) << "Request timed out" << "TIMEOUT" << -1 << false;
        // The text of a standard exception becomes the message, and the exception itself stays
        // reachable as the cause.
        QTest::newRow("anything else") << std::make_exception_ptr(std::runtime_error("odd")) << "odd" << "UNKNOWN" << -1 << true;
    }

    void handle() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(int, status);
        QFETCH(bool, hasCause);

        const NetworkException result = ErrorHandler::handle(error);
        QCOMPARE(result.message(), message);
        QCOMPARE(result.code().value_or(none), code);
        QCOMPARE(result.statusCode().value_or(-1), status);
        // Compares just the presence of a cause, since the table doesn't hold the cause itself.
        QCOMPARE(result.cause() != nullptr, hasCause);
    }

    void textForm() {
        QCOMPARE(AppException(QStringLiteral("Bad"), QStringLiteral("CODE")).toString(), QStringLiteral("AppException(CODE): Bad"));
        // The text form names AppException even for a NetworkException, and a missing code is
        // written as "null".
        QCOMPARE(NetworkException(QStringLiteral("Bad")).toString(), QStringLiteral("AppException(null): Bad"));
    }
};

QTEST_GUILESS_MAIN(TestErrorHandler)
#include "tst_error_handler.moc"

#include "features/sip/data/CallControlApi.h"

#include "core/error/ErrorHandler.h"
#include "core/network/ApiEndpoints.h"
#include "core/network/DioClient.h"
#include "core/network/HttpTypes.h"
#include "core/utils/Logging.h"

#include <QJsonObject>
#include <QUrl>

namespace corvane {

namespace {

/// The id goes into the path as one segment, whatever it contains.
QString pathSegment(const QString &id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }


} // namespace

CallControlApi::CallControlApi(std::shared_ptr<DioClient> client) : m_client(std::move(client)) {}

QCoro::Task<std::optional<QString>> CallControlApi::getActiveCallUuid() {
    std::shared_ptr<DioClient> client = m_client;
    std::optional<QString> uuid;
    try {
        const HttpResponse response = co_await client->get(ApiEndpoints::activeCall, QueryParams{});
        const QJsonValue value = response.body.toObject().value(QStringLiteral("uuid"));
        if (value.isString() && !value.toString().isEmpty())
            uuid = value.toString();
    } catch (...) {
        qCDebug(lcSip).noquote() << QStringLiteral("Active call lookup failed: ") + ErrorHandler::describe(std::current_exception());
    }
    co_return uuid;
}

QCoro::Task<> CallControlApi::reportCallAnswered(QString callUuid, QString deviceId) {
    std::shared_ptr<DioClient> client = m_client;
    try {
        const QJsonObject body{{QStringLiteral("device_id"), deviceId}};
        const QString path = ApiEndpoints::callAnswered(pathSegment(callUuid));
        co_await client->post(path, body, RequestOptions{});
    } catch (...) {
        qCDebug(lcSip).noquote() << QStringLiteral("Answered report failed: ") + ErrorHandler::describe(std::current_exception());
    }
}

QJsonObject CallControlApi::qualityReportBody(const QualityMetrics &m) {
    QJsonObject body{
        {QStringLiteral("mos_score"), m.mosScore},
        {QStringLiteral("jitter_ms"), m.jitterMs},
        {QStringLiteral("packet_loss_percent"), m.packetLossPercent},
        {QStringLiteral("latency_ms"), m.latencyMs},
        {QStringLiteral("packets_sent"), m.packetsSent},
        {QStringLiteral("packets_received"), m.packetsReceived},
        {QStringLiteral("packets_lost"), m.packetsLost},
        {QStringLiteral("bytes_received"), m.bytesReceived},
    };
    if (m.codec)
        body.insert(QStringLiteral("codec"), *m.codec);
    return body;
}

QCoro::Task<> CallControlApi::reportCallQuality(QString callUuid, QualityMetrics metrics) {
    std::shared_ptr<DioClient> client = m_client;
    try {
        const QJsonObject body = qualityReportBody(metrics);
        const QString path = ApiEndpoints::callQuality(pathSegment(callUuid));
        co_await client->post(path, body, RequestOptions{});
    } catch (...) {
        qCDebug(lcSip).noquote() << QStringLiteral("Quality report failed: ") + ErrorHandler::describe(std::current_exception());
    }
}

} // namespace corvane

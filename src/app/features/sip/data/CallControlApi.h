#pragma once
// The server calls about a live call: its server id, the answered report and
// the quality report. None of them ever fails towards its caller: a failure
// gives no uuid, and the reports are fire-and-forget.

#include "features/sip/domain/QualityMetrics.h"

#include <QCoroTask>
#include <QJsonObject>

#include <memory>
#include <optional>

namespace corvane {

class DioClient;

class CallControlApi {
public:
    explicit CallControlApi(std::shared_ptr<DioClient> client);
    virtual ~CallControlApi() = default;

    /// The server's uuid of the user's call in progress; none when there is
    /// none or the request fails.
    virtual QCoro::Task<std::optional<QString>> getActiveCallUuid();
    virtual QCoro::Task<> reportCallAnswered(QString callUuid, QString deviceId);
    virtual QCoro::Task<> reportCallQuality(QString callUuid, QualityMetrics metrics);

    /// The JSON body of a quality report.
    static QJsonObject qualityReportBody(const QualityMetrics &metrics);

private:
    std::shared_ptr<DioClient> m_client;
};

} // namespace corvane

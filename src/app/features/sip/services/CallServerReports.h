#pragma once
// The server's side of a connected call, following the published telephony
// state: when the current call connects, the server's id of the call is
// looked up and published, an answered inbound call is reported, and its
// audio quality is sampled and reported; when it ends, the sampling stops with
// a last report. What was reported under the SIP call id before the server's
// id was known is reported again under that id.

#include "features/sip/domain/CallSession.h"

#include <QCoroTask>
#include <QObject>
#include <QHash>
#include <QSet>

#include <chrono>
#include <memory>
#include <optional>

namespace corvane {

class CallControlApi;
class CallQualityMonitor;
class CallQualityNotifier;
class SecureStorageService;
class SipController;
class SipService;

/// The controller and the engine are required; without the server calls,
/// device id storage or monitor their steps are skipped.
struct CallServerReportsDeps {
    std::shared_ptr<SipController> controller;
    std::shared_ptr<SipService> sipService;
    std::shared_ptr<CallControlApi> callControlApi;
    std::shared_ptr<SecureStorageService> secureStorage;
    std::shared_ptr<CallQualityMonitor> qualityMonitor;
    /// Where quality samples are published.
    std::shared_ptr<CallQualityNotifier> qualityMetrics;
};

struct CallServerReportsOptions {
    /// Server call uuid lookup: wait before the first attempt, and between attempts.
    std::chrono::milliseconds uuidFirstWait{500};
    std::chrono::milliseconds uuidRetryWait{1000};
    int uuidAttempts = 5;
};

class CallServerReports : public QObject {
    Q_OBJECT
public:
    explicit CallServerReports(CallServerReportsDeps deps, CallServerReportsOptions options = {},
                               QObject *parent = nullptr);
    ~CallServerReports() override;

    bool fetchingServerCallUuid() const { return m_lookupFor.has_value(); }

private:
    void follow();
    void connected(const CallSession &session);
    QCoro::Task<> fetchServerCallUuid(QString callId);
    QCoro::Task<> reportCallAnswered(CallSession session);
    void startQualityMonitoring(const CallSession &session);
    void stopQualityMonitoring();
    bool isCurrent(const QString &callId) const;

    CallServerReportsDeps m_deps;
    CallServerReportsOptions m_options;
    /// The connected current call being followed, as last published.
    std::optional<CallSession> m_connected;
    std::optional<QString> m_consultId;
    /// The call whose server id is being looked up; a newer lookup ends an older one.
    std::optional<QString> m_lookupFor;
    quint64 m_uuidLookup = 0;  // number of the newest lookup
    /// The server id each call got: with two calls the server's "active
    /// call" may still be the other one, whose id is never taken twice.
    QHash<QString, QString> m_uuidOf;
    /// Ids already reported answered: a call taken back from hold is not
    /// reported again.
    QSet<QString> m_answeredReported;
};

} // namespace corvane

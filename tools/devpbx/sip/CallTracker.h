#pragma once

#include <QJsonArray>
#include <QString>

#include <optional>

namespace corvane::devpbx {

class Database;

enum class CallState { Ringing, Active, Ended };
QString toString(CallState state);

// How long a call counts as current without news: a ringing call nobody
// answered (an INVITE abandoned after a challenge, a lost CANCEL) or an
// answered call whose BYE never came (an agent that crashed).
struct CallTrackerOptions {
    int ringingTimeoutSecs = 120;
    int activeTimeoutSecs = 6 * 3600;
};

// Calls seen on the SIP proxy (or created by the dev controls), keyed by
// their SIP Call-ID, each with the uuid the REST API hands out.
class CallTracker
{
public:
    explicit CallTracker(Database &db, CallTrackerOptions options = {});

    // A new dialog; returns its uuid (the existing one for a known Call-ID).
    QString started(const QString &sipCallId, const QString &fromExtension, const QString &toExtension);
    void answered(const QString &sipCallId);
    // Ends the call; when both ends are users, adds it to their call history.
    void ended(const QString &sipCallId, const QString &reason);

    std::optional<QString> activeCallFor(const QString &extension) const;
    bool exists(const QString &uuid) const;
    std::optional<QString> sipCallIdOf(const QString &uuid) const;
    QJsonArray all() const;

private:
    void recordHistory(const QString &uuid);

    Database &m_db;
    CallTrackerOptions m_options;
};

} // namespace corvane::devpbx

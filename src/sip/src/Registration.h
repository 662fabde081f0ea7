#pragma once
// REGISTER client: registers one contact, refreshes before expiry, handles
// 423 Interval Too Brief, and un-REGISTERs on stop.

#include "Auth.h"

#include <QTimer>

#include <functional>

namespace corvane::sip {

struct RegistrationOptions {
    Uri registrar;          ///< sip:domain
    NameAddr aor;           ///< our address of record (From/To)
    QString contact;        ///< Contact header value without expires
    QString contactUser;    ///< user part of our contact, to find it in 200 responses
    Credentials credentials;
    QString userAgent;
    int expires = 600;
};

class Registration : public QObject {
    Q_OBJECT
public:
    Registration(TransactionLayer *layer, const RegistrationOptions &options, QObject *parent = nullptr);

    void registerNow();
    /// Un-REGISTER; `done` runs when the registrar answered or gave up.
    void unregister(std::function<void()> done);
    /// The transport went away: the registration is gone with it.
    void transportLost();

    bool isRegistered() const { return m_registered; }

Q_SIGNALS:
    void registered();
    void unregistered();
    void failed(const QString &cause, int statusCode);

private:
    void send(int expires, std::function<void(const RequestOutcome &)> done);
    void onRegisterOutcome(const RequestOutcome &outcome);
    int grantedExpires(const Message &response) const;
    void setRegistered(bool registered);

    TransactionLayer *m_layer;
    RegistrationOptions m_options;
    QString m_callId;
    QString m_fromTag;
    quint32 m_cseq = 0;
    int m_expires;
    bool m_registered = false;
    bool m_pending = false;
    int m_generation = 0;  ///< bumped when the transport is lost; stale outcomes are ignored
    QTimer m_refreshTimer;
};

} // namespace corvane::sip

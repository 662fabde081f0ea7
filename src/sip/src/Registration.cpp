/*
 * Keeps one contact registered with a SIP registrar: each successful REGISTER arms a single-shot
 * timer for the next one. Requests go out through send, and outcomes return to onRegisterOutcome,
 * which schedules the refresh, retries with a longer interval or reports failure. m_pending stops
 * overlapping registerNow calls, while m_generation discards outcomes of requests sent before the
 * transport was lost.
 */
#include "Registration.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSipRegistration, "corvane.sip.registration", QtInfoMsg)

namespace corvane::sip {

Registration::Registration(TransactionLayer *layer, const RegistrationOptions &options, QObject *parent)
    : QObject(parent)
    , m_layer(layer)
    , m_options(options)
    , m_callId(randomToken(22))
    , m_fromTag(randomToken(10))
    , m_expires(options.expires)
{
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &Registration::registerNow);
}

void Registration::setRegistered(bool registered)
{
    // A successful refresh sets true again and emits nothing, so listeners hear only changes.
    if (m_registered == registered)
        return;
    m_registered = registered;
    if (registered)
        Q_EMIT this->registered();
    else
        Q_EMIT unregistered();
}

void Registration::send(int expires, std::function<void(const RequestOutcome &)> done)
{
    Message r = Message::request(QStringLiteral("REGISTER"), m_options.registrar);
    r.addHeader(QStringLiteral("Max-Forwards"), QStringLiteral("70"));
    // The tag goes on a copy, so the To header built from m_options.aor does not get it.
    NameAddr from = m_options.aor;
    from.setParam(QStringLiteral("tag"), m_fromTag);
    r.addHeader(QStringLiteral("From"), from.toString());
    r.addHeader(QStringLiteral("To"), m_options.aor.toString());
    r.addHeader(QStringLiteral("Call-ID"), m_callId);
    // Auth re-sends take CSeq + 1; leave room for them.
    m_cseq += 10;
    // The first REGISTER carries 10. If an auth re-send used 11, onRegisterOutcome stores 11 and
    // the next request carries 21.
    r.addHeader(QStringLiteral("CSeq"), QString::number(m_cseq) + QStringLiteral(" REGISTER"));
    r.addHeader(QStringLiteral("Contact"), m_options.contact + QStringLiteral(";expires=") + QString::number(expires));
    r.addHeader(QStringLiteral("Expires"), QString::number(expires));
    r.addHeader(QStringLiteral("Allow"), QStringLiteral("INVITE,ACK,CANCEL,BYE,UPDATE,OPTIONS,REFER,NOTIFY,INFO"));
    r.addHeader(QStringLiteral("Supported"), QStringLiteral("path,replaces"));
    if (!m_options.userAgent.isEmpty())
        r.addHeader(QStringLiteral("User-Agent"), m_options.userAgent);
    // The generation is copied at send time, so an outcome arriving after transportLost no longer
    // matches and done is not run.
    auto guarded = [this, generation = m_generation, done = std::move(done)](const RequestOutcome &outcome) {
        if (generation == m_generation)
            done(outcome);
    };
    RequestHandlers handlers;
    handlers.onFinal = std::move(guarded);
    sendAuthenticated(m_layer, r, m_options.credentials, std::move(handlers), this);
}

void Registration::registerNow()
{
    if (m_pending)
        return;
    m_pending = true;
    m_refreshTimer.stop();
    send(m_expires, [this](const RequestOutcome &outcome) { onRegisterOutcome(outcome); });
}

int Registration::grantedExpires(const Message &response) const
{
    // A response may list other bindings of the same address, so ours is found by its user part.
    // Without a usable value there, the Expires header counts, then the interval we asked for.
    for (const NameAddr &c : response.nameAddrs(QStringLiteral("Contact"))) {
        if (c.uri.user == m_options.contactUser && c.hasParam(QStringLiteral("expires"))) {
            bool ok = false;
            const int e = c.param(QStringLiteral("expires")).toInt(&ok);
            if (ok)
                return e;
        }
    }
    bool ok = false;
    const int e = response.header(QStringLiteral("Expires")).toInt(&ok);
    return ok ? e : m_expires;
}

void Registration::onRegisterOutcome(const RequestOutcome &outcome)
{
    // Must be cleared before the 423 branch, whose registerNow call would otherwise return without
    // sending.
    m_pending = false;
    if (outcome.request.cseq().number > m_cseq)
        m_cseq = outcome.request.cseq().number;
    if (!outcome.response) {
        qCWarning(lcSipRegistration) << "REGISTER failed:" << outcome.error;
        m_registered = false;
        Q_EMIT failed(outcome.error, 0);
        return;
    }
    const Message &response = *outcome.response;
    const int code = response.statusCode();
    if (code >= 200 && code < 300) {
        const int granted = grantedExpires(response);
        if (granted <= 0) {
            setRegistered(false);
            return;
        }
        // Refresh ahead of expiry: half way for short intervals, else 30 s early.
        const int refreshIn = granted > 60 ? granted - 30 : qMax(1, granted / 2);
        // A grant of 600 refreshes after 570 s, 60 after 30 s, and 1 after 1 s instead of 0.
        m_refreshTimer.start(refreshIn * 1000);
        setRegistered(true);
        return;
    }
    if (code == 423) {
        bool ok = false;
        const int min = response.header(QStringLiteral("Min-Expires")).toInt(&ok);
        // Only a larger minimum is retried, so a registrar repeating the same 423 cannot cause a
        // loop. The raised interval is kept for later refreshes.
        if (ok && min > m_expires) {
            m_expires = min;
            registerNow();
            return;
        }
    }
    const QString cause = outcome.error.isEmpty() ? causeForStatusCode(code) : outcome.error;
    qCWarning(lcSipRegistration) << "REGISTER refused:" << code << response.reasonPhrase();
    // Set directly, not through setRegistered, so listeners get failed without unregistered as
    // well.
    m_registered = false;
    Q_EMIT failed(cause, code);
}

void Registration::unregister(std::function<void()> done)
{
    m_refreshTimer.stop();
    if (!m_registered) {
        done();
        return;
    }
    // An expiry of 0 asks the registrar to drop the binding. The outcome is not examined: an error
    // also ends as unregistered.
    send(0, [this, done = std::move(done)](const RequestOutcome &) {
        setRegistered(false);
        done();
    });
}

void Registration::transportLost()
{
    m_refreshTimer.stop();
    // The outstanding outcome will be discarded, so the flag has to be reset here or registerNow
    // would stay blocked.
    m_pending = false;
    ++m_generation;
    setRegistered(false);
}

} // namespace corvane::sip

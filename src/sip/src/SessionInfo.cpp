// INFO and other plain in-dialog requests, and DTMF (in-band or as INFO).

#include "Session.h"

#include <QRegularExpression>

namespace corvane::sip {

// Handles requests inside an established dialog that leave the session itself unchanged, in both
// directions. An incoming INFO gets its 200 first and is then announced by the call and the agent,
// so the reply does not wait for a handler. DTMF goes to the media session or, in INFO mode,
// becomes one request per tone through sendRequest(), which checks state, method and headers
// before sending.
void CallPrivate::onInfo(ServerTransaction *tx)
{
    const Message &req = tx->request();
    tx->respond(dialogResponse(tx, 200));
    InfoMessage info;
    info.contentType = req.header(QStringLiteral("Content-Type"));
    info.body = req.body();
    info.headers = req.headers();
    QPointer<Call> guard(q);
    Q_EMIT q->infoReceived(q, info);
    // A handler of the call's own signal may have deleted the call.
    if (guard)
        Q_EMIT agent->infoReceived(q, info);
}

OpResult Call::sendDtmf(const QString &tones)
{
    static const QRegularExpression valid(QStringLiteral("^[0-9A-Da-d#*,]+$"));
    if (!valid.match(tones).hasMatch())
        return OpResult::failure(QStringLiteral("TypeError: invalid DTMF tones"));
    if (d->ended || d->state != SessionState::confirmed)
        return OpResult::failure(QStringLiteral("InvalidStateError: the call is not established"));
    if (d->ua->settings.dtmfMode == DtmfMode::info) {
        for (QChar tone : tones) {
            // A comma is accepted but sends nothing: "1,a" gives two INFOs, Signal=1 and Signal=A.
            if (tone == u',')
                continue;
            RequestOptions info;
            // sendRequest() reads this header back as the body type; without it the body would go
            // out as text/plain.
            info.extraHeaders = {QStringLiteral("Content-Type: application/dtmf-relay")};
            info.body = QStringLiteral("Signal=%1\r\nDuration=100\r\n").arg(tone.toUpper()).toUtf8();
            sendRequest(QStringLiteral("INFO"), info);
        }
        return {};
    }
    if (!d->media || !d->media->sendDtmf(tones.toUpper()))
        return OpResult::failure(QStringLiteral("InvalidStateError: the DTMF sender is not ready"));
    return {};
}

OpResult Call::sendRequest(const QString &method, const RequestOptions &options)
{
    const QString m = method.toUpper();
    // BYE passes this check in any state that has a dialog; other methods need confirmed or
    // waitingForAck. An outgoing call must also be confirmed, as checked below.
    if (d->ended || !d->dialog || (d->state != SessionState::confirmed && d->state != SessionState::waitingForAck
                                   && m != u"BYE"))
        return OpResult::failure(QStringLiteral("InvalidStateError: no established dialog"));
    // These methods belong to the INVITE exchange, which keeps its own state and transactions.
    if (m == u"INVITE" || m == u"ACK" || m == u"CANCEL" || m.isEmpty())
        return OpResult::failure(QStringLiteral("TypeError: method not allowed here: ") + method);
    if (d->direction == CallDirection::outbound && d->state != SessionState::confirmed)
        return OpResult::failure(QStringLiteral("InvalidStateError: no established dialog"));
    Message req = d->dialog->createRequest(m);
    if (!UserAgentPrivate::addExtraHeaders(req, options.extraHeaders))
        return OpResult::failure(QStringLiteral("TypeError: invalid extra header"));
    if (!options.body.isEmpty()) {
        QString type = req.header(QStringLiteral("Content-Type"));
        req.setBody(options.body, type.isEmpty() ? QStringLiteral("text/plain") : type);
    }
    d->sendInDialog(req);
    return {};
}

} // namespace corvane::sip

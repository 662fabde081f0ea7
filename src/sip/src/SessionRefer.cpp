// Transfer: REFER sent and received, and the NOTIFYs of its implicit subscription.

#include "Session.h"

#include <QRegularExpression>

namespace corvane::sip {

// Filters what refer()'s handlers and onNotify() report. The first accepted or failed closes the
// subscription and later reports are dropped, so listeners get at most one final result: 180 is
// emitted, then 486 is emitted and sets m_finished, and anything after that is swallowed.
void ReferSubscription::report(ReferEventType type, int statusCode, const QString &cause)
{
    if (m_finished)
        return;
    // The flag is set ahead of the emit, so a slot that causes another report finds the
    // subscription already closed.
    if (type == ReferEventType::accepted || type == ReferEventType::failed)
        m_finished = true;
    Q_EMIT event(type, cause, statusCode);
}

// Tells the listeners first, then answers the REFER, then places the new call and relays that
// call's events to the peer through sendNotify().
void CallPrivate::onRefer(ServerTransaction *tx)
{
    const Message &req = tx->request();
    const auto referTo = NameAddr::parse(req.header(QStringLiteral("Refer-To")));
    // 400 means Refer-To could not be parsed. 488 covers a parsed but unusable URI, and also a
    // good one that arrives while this call is not confirmed.
    if (!referTo || referTo->uri.scheme.isEmpty() || !referTo->uri.isValid() || state != SessionState::confirmed) {
        tx->respond(dialogResponse(tx, referTo ? 488 : 400));
        return;
    }
    Uri target = referTo->uri;
    target.headers.clear();  // Replaces and other embedded headers are not followed
    {
        CallEvent e;
        // A slot may delete the Call, so the guard is tested after each emit, before q or a member
        // is touched again.
        QPointer<Call> guard(q);
        e.type = CallEventType::refer;
        e.originator = Originator::remote;
        e.referTo = target.toString();
        Q_EMIT q->event(q, e);
        if (!guard)
            return;
        Q_EMIT agent->callEvent(q, e);
        if (!guard || ended)
            return;
    }
    // The listeners have been told by now, so they learn of the request even when this setting
    // turns the answer into 603.
    if (!ua->settings.followIncomingRefer) {
        tx->respond(dialogResponse(tx, 603));
        return;
    }
    tx->respond(dialogResponse(tx, 202));
    // This number becomes the id in the NOTIFYs' Event header. req is still readable after
    // respond() ended the transaction, because the deletion waits for the event loop.
    const quint32 referCSeq = req.cseq().number;
    sendNotify(referCSeq, 100, reasonPhrase(100), false);

    QString error;
    Call *next = agent->call(target.toString(), {}, &error);
    if (!next) {
        sendNotify(referCSeq, 503, reasonPhrase(503), true);
        return;
    }
    QPointer<Call> self(q);
    // With q as context object the connection goes away together with this call, while the new
    // call lives on.
    QObject::connect(next, &Call::event, q, [this, self, referCSeq](Call *, const CallEvent &e) {
        if (!self || ended)
            return;
        switch (e.type) {
        case CallEventType::progress:
            sendNotify(referCSeq, e.statusCode ? e.statusCode : 180, e.reasonPhrase, false);
            break;
        case CallEventType::accepted:
            sendNotify(referCSeq, e.statusCode ? e.statusCode : 200, e.reasonPhrase, true);
            break;
        case CallEventType::failed:
        case CallEventType::ended:
            // A failure must carry a code of 300 or more, or the peer would read it as progress or
            // success: 486 is passed on with its own phrase, 0 becomes 503.
            sendNotify(referCSeq, e.statusCode >= 300 ? e.statusCode : 503,
                       e.statusCode >= 300 ? e.reasonPhrase : reasonPhrase(503), true);
            break;
        default:
            break;
        }
    });
}

void CallPrivate::sendNotify(quint32 referCSeq, int code, const QString &reason, bool final)
{
    if (!dialog || ended)
        return;
    Message notify = dialog->createRequest(QStringLiteral("NOTIFY"));
    notify.addHeader(QStringLiteral("Event"), QStringLiteral("refer;id=") + QString::number(referCSeq));
    notify.addHeader(QStringLiteral("Subscription-State"),
                     final ? QStringLiteral("terminated;reason=noresource") : QStringLiteral("active;expires=60"));
    const QString phrase = reason.isEmpty() ? reasonPhrase(code) : sanitizedPhrase(reason);
    // The phrase is inserted last, so a percent sign inside it is not taken for a placeholder.
    notify.setBody(QStringLiteral("SIP/2.0 %1 %2\r\n").arg(code).arg(phrase).toUtf8(),
                   QStringLiteral("message/sipfrag;version=2.0"));
    sendInDialog(notify);
}

void CallPrivate::onNotify(ServerTransaction *tx)
{
    const Message &req = tx->request();
    const QString event = req.header(QStringLiteral("Event"));
    const auto eventParts = QStringView(event).split(u';');
    if (eventParts.isEmpty() || eventParts.first().trimmed().compare(QStringLiteral("refer"), Qt::CaseInsensitive) != 0) {
        tx->respond(dialogResponse(tx, 489));
        return;
    }
    // hasId becomes true only for a readable number: "refer;id=7" selects the REFER with CSeq 7,
    // while "refer" or "refer;id=x" matches without an id.
    quint32 id = 0;
    bool hasId = false;
    for (qsizetype i = 1; i < eventParts.size(); ++i) {
        const QStringView p = eventParts[i].trimmed();
        if (p.startsWith(u"id=", Qt::CaseInsensitive))
            id = p.mid(3).toUInt(&hasId);
    }
    QPointer<ReferSubscription> sub;
    // The loop does not stop at the first match. refer() appends, so without an id the newest
    // unfinished subscription wins.
    for (const auto &s : std::as_const(referSubscriptions)) {
        if (s && !s->isFinished() && (!hasId || s->m_cseq == id))
            sub = s;
    }
    if (!sub) {
        tx->respond(dialogResponse(tx, 481));
        return;
    }
    tx->respond(dialogResponse(tx, 200));

    // message/sipfrag: the status line of the referred request's latest response.
    const QString body = QString::fromUtf8(req.body());
    static const QRegularExpression statusLine(QStringLiteral("^\\s*SIP/2\\.0\\s+(\\d{3})\\s*([^\\r\\n]*)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const auto match = statusLine.match(body);
    const bool terminated = req.header(QStringLiteral("Subscription-State")).trimmed().startsWith(
        QStringLiteral("terminated"), Qt::CaseInsensitive);
    if (match.hasMatch()) {
        const int code = match.captured(1).toInt();
        if (code == 100)
            sub->report(ReferEventType::trying, code);
        else if (code < 200)
            sub->report(ReferEventType::progress, code);
        else if (code < 300)
            sub->report(ReferEventType::accepted, code);
        else
            sub->report(ReferEventType::failed, code, causeForStatusCode(code));
    }
    // Covers a subscription that ends without a final status, such as a last body of 180. After a
    // 200 body it is finished already and nothing more is reported. sub is tested again because a
    // slot of the report above may have deleted it.
    if (terminated && sub && !sub->isFinished())
        sub->report(ReferEventType::failed, 0, QStringLiteral("Terminated"));
}

// Returns the subscription whose events tell how the transfer goes, or null with the reason in
// error when nothing was sent.
ReferSubscription *Call::refer(const QString &target, QString *error)
{
    auto fail = [this, error](const QString &text) -> ReferSubscription * {
        qCWarning(lcSipSession) << d->id << "REFER not sent:" << text;
        if (error)
            *error = text;
        return nullptr;
    };
    if (d->ended || d->state != SessionState::confirmed || !d->dialog)
        return fail(QStringLiteral("InvalidStateError: the call is not established"));
    const auto uri = d->ua->targetUri(target);
    if (!uri)
        return fail(QStringLiteral("TypeError: invalid target: ") + target);
    // A transfer that went out only after an unknown time would surprise
    // both sides: refuse it now.
    if (!d->ua->isConnected())
        return fail(QStringLiteral("InvalidStateError: not connected to the server"));
    Message req = d->dialog->createRequest(QStringLiteral("REFER"));
    NameAddr referTo;
    referTo.uri = *uri;
    req.addHeader(QStringLiteral("Refer-To"), referTo.toString());
    NameAddr referredBy;
    referredBy.uri = d->ua->aor.uri;
    req.addHeader(QStringLiteral("Referred-By"), referredBy.toString());
    req.addHeader(QStringLiteral("Allow"), kAllow);

    auto *sub = new ReferSubscription(this);
    sub->m_target = uri->toString();
    // onNotify() compares the id of incoming NOTIFYs with this number, so it has to be that of the
    // request on the wire.
    sub->m_cseq = req.cseq().number;
    d->referSubscriptions.append(sub);
    QPointer<ReferSubscription> subGuard(sub);
    RequestHandlers handlers;
    // A 2xx reports nothing here: it only means the peer took the REFER, and the result follows in
    // NOTIFYs. Without a response the failure carries code 0.
    handlers.onFinal = [subGuard](const RequestOutcome &outcome) {
        if (!subGuard)
            return;
        if (!outcome.response) {
            subGuard->report(ReferEventType::failed, 0, outcome.error);
            return;
        }
        const int code = outcome.response->statusCode();
        if (code >= 300)
            subGuard->report(ReferEventType::failed, code,
                             outcome.error.isEmpty() ? causeForStatusCode(code) : outcome.error);
    };
    // A challenged REFER is re-sent with a new CSeq: the subscription's id follows it.
    handlers.onTransaction = [subGuard](ClientTransaction *tx) {
        if (subGuard)
            subGuard->m_cseq = tx->request().cseq().number;
    };
    // Has to run before the handlers are moved into the call below.
    d->followDialogCSeq(handlers);
    sendAuthenticated(d->ua->transactions, req, d->ua->credentials(), std::move(handlers), this);
    return sub;
}

} // namespace corvane::sip

/*
 * Answers SIP digest challenges and resends the refused request. sendAuthenticated starts an
 * AuthenticatedRequest, which sends through the transaction layer and, on a 401 or 407, has its
 * DigestClient put credentials on a copy and sends that with a higher CSeq. The DigestClient reads
 * each challenge with DigestChallenge::parse and hashes with digestResponse. It is kept across the
 * attempts, because its record of answered realms is what tells a refused answer from a first
 * challenge.
 */
#include "Auth.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <memory>

Q_LOGGING_CATEGORY(lcSipAuth, "corvane.sip.auth", QtInfoMsg)

namespace corvane::sip {

namespace {

QString md5Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString quoted(const QString &value)
{
    QString v = value;
    // Backslashes go first; otherwise the ones added for the quotes would be doubled too.
    v.replace(u'\\', QStringLiteral("\\\\"));
    v.replace(u'"', QStringLiteral("\\\""));
    return u'"' + v + u'"';
}

// auth-param list: name=token or name="quoted string", comma separated.
QList<QPair<QString, QString>> parseAuthParams(QStringView text)
{
    QList<QPair<QString, QString>> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        // Skips any run of separators, so empty list entries such as "a=1,,b=2" do no harm.
        while (i < n && (text[i].isSpace() || text[i] == u','))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && text[i] != u'=' && text[i] != u',' && !text[i].isSpace())
            ++i;
        const QString name = text.mid(nameStart, i - nameStart).toString().toLower();
        while (i < n && text[i].isSpace())
            ++i;
        QString value;
        if (i < n && text[i] == u'=') {
            ++i;
            while (i < n && text[i].isSpace())
                ++i;
            if (i < n && text[i] == u'"') {
                ++i;
                while (i < n && text[i] != u'"') {
                    // A backslash makes the next character literal, so an escaped quote does not
                    // end the value.
                    if (text[i] == u'\\' && i + 1 < n)
                        ++i;
                    value += text[i];
                    ++i;
                }
                // Without a closing quote this leaves i at n + 1; the i < n tests still end the
                // loop.
                ++i;  // closing quote
            } else {
                const qsizetype vs = i;
                while (i < n && text[i] != u',' && !text[i].isSpace())
                    ++i;
                value = text.mid(vs, i - vs).toString();
            }
        }
        if (!name.isEmpty())
            out.append({name, value});
    }
    return out;
}

} // namespace

std::optional<DigestChallenge> DigestChallenge::parse(const QString &headerValue)
{
    const QStringView text = QStringView(headerValue).trimmed();
    const qsizetype sp = text.indexOf(u' ');
    // Other schemes, such as Basic, give no challenge, and so does a bare "Digest" without
    // parameters.
    if (sp < 0 || text.left(sp).compare(QStringLiteral("Digest"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    DigestChallenge c;
    for (const auto &[name, value] : parseAuthParams(text.mid(sp + 1))) {
        if (name == u"realm")
            c.realm = value;
        else if (name == u"nonce")
            c.nonce = value;
        else if (name == u"opaque")
            c.opaque = value;
        else if (name == u"algorithm")
            c.algorithm = value;
        else if (name == u"stale")
            c.stale = value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
        else if (name == u"qop") {
            // The list arrives as one quoted value: "auth, auth-int" becomes the entries auth and
            // auth-int.
            for (const QString &q : value.split(u',', Qt::SkipEmptyParts))
                c.qop.append(q.trimmed().toLower());
        }
    }
    if (c.nonce.isEmpty())
        return std::nullopt;
    return c;
}

// The inputs must be the same values that go into the header, since the server repeats this
// computation from them. The method and URI are hashed in, so an answer fits only the request it
// was made for.
QString digestResponse(const DigestInput &in)
{
    QString ha1 = md5Hex((in.username + u':' + in.realm + u':' + in.password).toUtf8());
    if (in.algorithm.compare(QStringLiteral("MD5-sess"), Qt::CaseInsensitive) == 0)
        ha1 = md5Hex((ha1 + u':' + in.nonce + u':' + in.cnonce).toUtf8());
    QString a2 = in.method + u':' + in.uri;
    if (in.qop == u"auth-int")
        a2 += u':' + md5Hex(in.body);
    const QString ha2 = md5Hex(a2.toUtf8());
    // Without qop the older form applies, which leaves out nc and cnonce.
    if (in.qop.isEmpty())
        return md5Hex((ha1 + u':' + in.nonce + u':' + ha2).toUtf8());
    return md5Hex((ha1 + u':' + in.nonce + u':' + in.nc + u':' + in.cnonce + u':' + in.qop + u':' + ha2).toUtf8());
}

// Builds the answers first and changes the request only when at least one challenge could be
// answered; on false it is left as it was. Challenges with an unsupported algorithm or qop are
// passed over.
bool DigestClient::authorize(Message &request, const Message &challenge)
{
    const bool proxy = challenge.statusCode() == 407;
    const QString challengeHeader = proxy ? QStringLiteral("Proxy-Authenticate") : QStringLiteral("WWW-Authenticate");
    const QString answerHeader = proxy ? QStringLiteral("Proxy-Authorization") : QStringLiteral("Authorization");

    bool answeredAny = false;
    QList<QString> answers;
    for (const QString &value : challenge.headerValues(challengeHeader)) {
        const auto c = DigestChallenge::parse(value);
        if (!c)
            continue;
        const QString algorithm = c->algorithm.isEmpty() ? QStringLiteral("MD5") : c->algorithm;
        if (algorithm.compare(QStringLiteral("MD5"), Qt::CaseInsensitive) != 0
            && algorithm.compare(QStringLiteral("MD5-sess"), Qt::CaseInsensitive) != 0) {
            qCWarning(lcSipAuth) << "unsupported digest algorithm" << algorithm;
            continue;
        }
        // With stale=true only the nonce was out of date, so the realm may be answered again with
        // the new one.
        if (m_answeredRealms.contains(c->realm) && !c->stale) {
            // Our answer was refused with a fresh challenge: wrong credentials.
            return false;
        }
        DigestInput in;
        in.username = m_credentials.username;
        in.password = m_credentials.password;
        in.realm = c->realm;
        in.nonce = c->nonce;
        in.method = request.method();
        in.uri = request.requestUri().toString();
        in.algorithm = algorithm;
        in.body = request.body();
        // Plain auth is preferred when both are offered; auth-int also covers the body.
        if (c->qop.contains(QStringLiteral("auth")))
            in.qop = QStringLiteral("auth");
        else if (c->qop.contains(QStringLiteral("auth-int")))
            in.qop = QStringLiteral("auth-int");
        else if (!c->qop.isEmpty())
            continue;
        if (!in.qop.isEmpty()) {
            // The count is kept per nonce and must rise with each use of it. It is written as
            // eight hex digits: 1 gives 00000001, 10 gives 0000000a.
            const quint32 count = ++m_nonceCounts[c->nonce];
            in.nc = QStringLiteral("%1").arg(count, 8, 16, QLatin1Char('0'));
            in.cnonce = QString::number(QRandomGenerator::system()->generate64(), 16);
        }
        // This arg() overload substitutes in one pass, so a % inside a user name or nonce is not
        // taken for a placeholder.
        QString answer = QStringLiteral("Digest username=%1, realm=%2, nonce=%3, uri=%4, response=\"%5\", algorithm=%6")
                             .arg(quoted(in.username), quoted(in.realm), quoted(in.nonce), quoted(in.uri),
                                  digestResponse(in), algorithm);
        if (!c->opaque.isEmpty())
            answer += QStringLiteral(", opaque=") + quoted(c->opaque);
        if (!in.qop.isEmpty())
            answer += QStringLiteral(", qop=%1, cnonce=\"%2\", nc=%3").arg(in.qop, in.cnonce, in.nc);
        answers.append(answer);
        m_answeredRealms.insert(c->realm, c->nonce);
        answeredAny = true;
    }
    if (!answeredAny)
        return false;
    // Drops the answer to an earlier nonce, so a retry does not carry both. Only this header is
    // replaced: after a 407 and then a 401, the request keeps its Proxy-Authorization.
    request.removeHeader(answerHeader);
    for (const QString &a : answers)
        request.addHeader(answerHeader, a);
    return true;
}

namespace {

// One logical request across its retries. The signal connections made in send() hold the shared
// pointers that keep it alive; they go away with the transaction or with the context object.
struct AuthenticatedRequest : std::enable_shared_from_this<AuthenticatedRequest> {
    TransactionLayer *layer;
    Message request;
    DigestClient digest;
    RequestHandlers handlers;
    QPointer<QObject> context;
    int attempts = 0;
    bool done = false;
    std::function<void(const Message &)> laterSuccess;

    AuthenticatedRequest(TransactionLayer *l, Message r, const Credentials &c, RequestHandlers h, QObject *ctx)
        : layer(l), request(std::move(r)), digest(c), handlers(std::move(h)), context(ctx) {}

    void send()
    {
        ClientTransaction *tx = layer->sendRequest(request);
        auto self = shared_from_this();
        QObject::connect(tx, &ClientTransaction::responseReceived, context, [self](const Message &response) {
            self->onResponse(response);
        });
        QObject::connect(tx, &ClientTransaction::failed, context, [self](const QString &reason) {
            self->finish(RequestOutcome{std::nullopt, reason, self->request});
        });
        // Called for every attempt, since each retry is a new transaction and the caller may need
        // the current one.
        if (handlers.onTransaction)
            handlers.onTransaction(tx);
    }

    void onResponse(const Message &response)
    {
        const int code = response.statusCode();
        // After the outcome only further 2xx responses matter, for instance when an INVITE was
        // forked and a second phone answers.
        if (done) {
            if (code >= 200 && code < 300 && laterSuccess)
                laterSuccess(response);
            return;
        }
        if (code < 200) {
            if (handlers.onProvisional)
                handlers.onProvisional(response);
            return;
        }
        // At most five retries follow the first send. When shouldRetry declines, the 401 or 407
        // itself becomes the final outcome, with no error text.
        if ((code == 401 || code == 407) && attempts < 5 && (!handlers.shouldRetry || handlers.shouldRetry())) {
            Message next = request;
            if (digest.authorize(next, response)) {
                ++attempts;
                quint32 cseq = handlers.nextCSeq ? handlers.nextCSeq() : 0;
                // The retry needs a CSeq above the last one. If the request had 7 and nextCSeq
                // gives 7 or is not set, 8 is used.
                if (cseq <= request.cseq().number)
                    cseq = request.cseq().number + 1;
                next.setHeader(QStringLiteral("CSeq"), QString::number(cseq) + u' ' + request.method());
                request = next;
                send();
                return;
            }
            finish(RequestOutcome{response, QStringLiteral("Authentication Error"), request});
            return;
        }
        finish(RequestOutcome{response, QString(), request});
    }

    // Reports the outcome once. The handlers are moved out and cleared before the final one runs,
    // so whatever they captured is released, and a later call returns at the done check.
    void finish(const RequestOutcome &outcome)
    {
        if (done)
            return;
        done = true;
        laterSuccess = std::move(handlers.onLaterSuccess);
        auto final = std::move(handlers.onFinal);
        handlers = {};
        if (final)
            final(outcome);
    }
};

} // namespace

void sendAuthenticated(TransactionLayer *layer, const Message &request, const Credentials &credentials,
                       RequestHandlers handlers, QObject *context)
{
    // The local pointer ends with this function; from then on the connections made by send() own
    // the object.
    auto r = std::make_shared<AuthenticatedRequest>(layer, request, credentials, std::move(handlers), context);
    r->send();
}

} // namespace corvane::sip

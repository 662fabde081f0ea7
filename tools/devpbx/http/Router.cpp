/*
 * Keeps a table of method-and-pattern routes and picks the handler for each request. Patterns and
 * request paths are split on slashes the same way with empty parts dropped, so "/contacts/" and
 * "/contacts" are the same path. add() keeps the table sorted, and dispatch() depends on that
 * order because it stops at the first route whose path and method both fit.
 */
#include "Router.h"

#include <algorithm>

namespace corvane::devpbx {

namespace {
bool isPlaceholder(const QString &segment)
{
    return segment.startsWith(QLatin1Char('{')) && segment.endsWith(QLatin1Char('}'));
}
} // namespace

void Router::add(HttpMethod method, const QString &pattern, Handler handler)
{
    Route route{method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), 0, std::move(handler)};
    route.literalCount = int(std::count_if(route.segments.cbegin(), route.segments.cend(),
                                           [](const QString &s) { return !isPlaceholder(s); }));
    // The sort is stable, so equal literal counts keep registration order: of "/a/{x}" and
    // "/{y}/b", the one added first gets "/a/b".
    m_routes.push_back(std::move(route));
    // Most specific first, so "/contacts/quick-access" is tried before "/contacts/{id}".
    std::stable_sort(m_routes.begin(), m_routes.end(),
                     [](const Route &a, const Route &b) { return a.literalCount > b.literalCount; });
}

bool Router::match(const Route &route, const QStringList &segments, QHash<QString, QString> *params)
{
    if (route.segments.size() != segments.size())
        return false;
    // Filled locally so that a mismatch in a later segment leaves *params untouched.
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &want = route.segments[i];
        if (isPlaceholder(want))
            found.insert(want.mid(1, want.size() - 2), segments[i]);
        else if (want != segments[i])
            return false;
    }
    *params = found;
    return true;
}

HttpResponse Router::dispatch(HttpRequest &request) const
{
    const QStringList segments = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList allowed;
    for (const Route &route : m_routes) {
        QHash<QString, QString> params;
        if (!match(route, segments, &params))
            continue;
        // HEAD falls back to a GET route; the handler still sees Head in request.method.
        const bool methodMatches = route.method == request.method
                                   || (route.method == HttpMethod::Get && request.method == HttpMethod::Head);
        if (!methodMatches) {
            // Keep looking: a less specific pattern further down may accept this method.
            allowed << toString(route.method);
            continue;
        }
        request.params = params;
        return route.handler(request);
    }
    if (!allowed.isEmpty()) {
        HttpResponse r = HttpResponse::error(405, QStringLiteral("Method not allowed"));
        allowed.removeDuplicates();
        r.headers.append({"Allow", allowed.join(QStringLiteral(", ")).toLatin1()});
        return r;
    }
    return HttpResponse::error(404, QStringLiteral("Endpoint"));
}

} // namespace corvane::devpbx

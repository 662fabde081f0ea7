#pragma once

#include "HttpTypes.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace corvane::devpbx {

// Maps method + path pattern ("/api/v1/mobile/contacts/{id}") to a handler.
// Literal segments win over placeholders; a known path with another method
// gets 405, an unknown path 404.
class Router
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    void add(HttpMethod method, const QString &pattern, Handler handler);
    HttpResponse dispatch(HttpRequest &request) const;

private:
    struct Route {
        HttpMethod method;
        QStringList segments;
        int literalCount;
        Handler handler;
    };
    static bool match(const Route &route, const QStringList &segments, QHash<QString, QString> *params);

    std::vector<Route> m_routes;
};

} // namespace corvane::devpbx

#pragma once
// The application's router: location strings matched against the route
// table, a page stack per navigator, and the redirect rules that keep
// signed-out users on the public screens and signed-in users off them.

#include "core/platform/Router.h"
#include "features/auth/domain/AuthState.h"

#include <QObject>
#include <QPointer>
#include <QUrlQuery>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace corvane {

/// One matched location.
struct RouteMatch {
    QString location;   ///< path and query as opened
    QString path;
    QString route;      ///< the route's name: "login", "timeline", "notFound", ...
    QString page;       ///< the page it builds; id-bearing variants build their section's page
    bool inShell = false;
    QVariantMap params; ///< path and query parameters, typed as the route defines them
    QVariant extra;

    bool operator==(const RouteMatch &other) const {
        return location == other.location && route == other.route && params == other.params && extra == other.extra;
    }
};

class AppRouter : public Router {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the container")
    /// The location on top of the stack.
    Q_PROPERTY(QString location READ location NOTIFY changed)
    /// The route name on top ("splash", "login", "phone", "notFound", ...).
    Q_PROPERTY(QString route READ route NOTIFY changed)
    /// The page shown on top (sections' id variants share their section's page).
    Q_PROPERTY(QString page READ page NOTIFY changed)
    /// Whether the top page sits inside the signed-in frame.
    Q_PROPERTY(bool inShell READ inShell NOTIFY changed)
    Q_PROPERTY(QVariantMap params READ params NOTIFY changed)
    /// The value handed along with the location on top (none when not given).
    Q_PROPERTY(QVariant extra READ extra NOTIFY changed)
    Q_PROPERTY(int depth READ depth NOTIFY changed)
    /// "Page not found: <location>" on the error page, else "".
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    using AuthStateReader = std::function<AuthState()>;
    static constexpr int redirectLimit = 5;

    explicit AppRouter(AuthStateReader authState, QObject *parent = nullptr);

    /// Matches a location against the route table (no redirects).
    static RouteMatch match(const QString &location, const QVariant &extra = {});
    /// Where the redirect rules send `path` in `state`; none to stay.
    static std::optional<QString> redirect(const AuthState &state, const QString &path);
    /// The page stack a location opens with "go".
    static QList<RouteMatch> stackFor(const RouteMatch &match);

    QString location() const override { return top().location; }
    QString route() const { return top().route; }
    QString page() const { return top().page; }
    bool inShell() const { return top().inShell; }
    QVariantMap params() const { return top().params; }
    QVariant extra() const { return top().extra; }
    int depth() const { return int(m_stack.size()); }
    QString errorText() const;
    const RouteMatch &top() const { return m_stack.last(); }
    const QList<RouteMatch> &stack() const { return m_stack; }

    /// Replaces the stack with the location's own stack.
    Q_INVOKABLE void go(const QString &location, const QVariant &extra = {}) override;
    /// Adds the location on top.
    Q_INVOKABLE void push(const QString &location, const QVariant &extra = {}) override;
    /// Back; does nothing on the last page.
    Q_INVOKABLE void pop();
    Q_INVOKABLE bool canPop() const { return m_stack.size() > 1; }
    /// Whether the location on top belongs to the section at `sectionPath`
    /// ("/contacts" holds "/contacts/12").
    Q_INVOKABLE bool inSection(const QString &sectionPath) const {
        const QString path = top().path;
        return path == sectionPath || path.startsWith(sectionPath + QLatin1Char('/'));
    }

Q_SIGNALS:
    void changed();

private:
    /// The location after redirects; an error page after too many.
    RouteMatch resolve(const QString &location, const QVariant &extra) const;
    void setStack(QList<RouteMatch> stack);

    AuthStateReader m_authState;
    QList<RouteMatch> m_stack;
};

/// The process-wide handle to the top-level navigator, labelled "root": code
/// outside the screens reaches the current router through it.
class RootNavigator {
public:
    const QString label = QStringLiteral("root");
    AppRouter *router() const { return m_router; }
    void setRouter(AppRouter *router) { m_router = router; }

private:
    QPointer<AppRouter> m_router;
};

} // namespace corvane

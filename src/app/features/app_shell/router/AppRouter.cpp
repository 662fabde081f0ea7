/*
 * Turns a location string into a stack of matched routes and announces the stack when it changes.
 * A location is matched against a fixed table, passed through the redirect rules for the current
 * authentication state, and matched again if the rules send it elsewhere. Going to a location
 * replaces the stack, with a parent page below where the table names one, while pushing adds a
 * single entry. Both take the same path through the redirect rules, so neither can open a page
 * that the state does not allow.
 */
#include "features/app_shell/router/AppRouter.h"

#include "core/utils/Logging.h"

#include <QUrl>

namespace corvane {

namespace {

struct RouteDef {
    QString pattern;  ///< full path pattern, ":name" segments are parameters
    QString route;
    // Routes may share a page: "/contacts" and "/contacts/:contactId" both use "contacts" and
    // differ in route and parameters.
    QString page;
    bool inShell;
    QString parent;   ///< the location "go" stacks below it, if any
};

const QList<RouteDef> &routeTable() {
    // The first matching row wins. A new literal path such as "/contacts/new" would have to stand
    // before "/contacts/:contactId", which would otherwise take "new" as the identifier.
    static const QList<RouteDef> table = {
        {QStringLiteral("/"), QStringLiteral("splash"), QStringLiteral("splash"), false, {}},
        {QStringLiteral("/login"), QStringLiteral("login"), QStringLiteral("login"), false, {}},
        {QStringLiteral("/forgot-password"), QStringLiteral("forgotPassword"), QStringLiteral("forgotPassword"), false, QStringLiteral("/login")},
        {QStringLiteral("/reset-password"), QStringLiteral("resetPassword"), QStringLiteral("resetPassword"), false, {}},
        {QStringLiteral("/call"), QStringLiteral("call"), QStringLiteral("call"), false, {}},
        {QStringLiteral("/incoming-call"), QStringLiteral("incomingCall"), QStringLiteral("incomingCall"), false, {}},
        {QStringLiteral("/phone"), QStringLiteral("phone"), QStringLiteral("phone"), true, {}},
        {QStringLiteral("/recents"), QStringLiteral("recents"), QStringLiteral("recents"), true, {}},
        {QStringLiteral("/recents/call/:callId"), QStringLiteral("recentCall"), QStringLiteral("recents"), true, {}},
        {QStringLiteral("/messages"), QStringLiteral("messages"), QStringLiteral("messages"), true, {}},
        {QStringLiteral("/messages/new"), QStringLiteral("newConversation"), QStringLiteral("newConversation"), true, QStringLiteral("/messages")},
        {QStringLiteral("/messages/timeline/:conversationId"), QStringLiteral("timeline"), QStringLiteral("timeline"), true, QStringLiteral("/messages")},
        {QStringLiteral("/contacts"), QStringLiteral("contacts"), QStringLiteral("contacts"), true, {}},
        {QStringLiteral("/contacts/:contactId"), QStringLiteral("contact"), QStringLiteral("contacts"), true, {}},
        {QStringLiteral("/voicemail"), QStringLiteral("voicemail"), QStringLiteral("voicemail"), true, {}},
        {QStringLiteral("/voicemail/:voicemailId"), QStringLiteral("voicemailItem"), QStringLiteral("voicemail"), true, {}},
        {QStringLiteral("/settings"), QStringLiteral("settings"), QStringLiteral("settings"), true, {}},
        {QStringLiteral("/settings/audio"), QStringLiteral("audioSettings"), QStringLiteral("audioSettings"), true, QStringLiteral("/settings")},
        {QStringLiteral("/settings/profile"), QStringLiteral("profile"), QStringLiteral("profile"), true, QStringLiteral("/settings")},
        {QStringLiteral("/settings/sessions"), QStringLiteral("sessions"), QStringLiteral("sessions"), true, QStringLiteral("/settings")},
    };
    return table;
}

// Skipping empty parts makes "/" an empty list, which only the splash pattern matches.
QStringList segments(const QString &path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

bool matches(const RouteDef &def, const QStringList &parts, QVariantMap &params) {
    const QStringList pattern = segments(def.pattern);
    if (pattern.size() != parts.size())
        return false;
    // Collected separately so that a pattern failing at a later segment leaves the caller's map
    // untouched. For "/contacts/42" it ends up with "contactId" set to "42".
    QVariantMap found;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i].startsWith(QLatin1Char(':')))
            found.insert(pattern[i].mid(1), parts[i]);
        else if (pattern[i] != parts[i])
            return false;
    }
    params.insert(found);
    return true;
}

const QStringList kPublic = {QStringLiteral("/login"), QStringLiteral("/forgot-password"), QStringLiteral("/reset-password")};

} // namespace

AppRouter::AppRouter(AuthStateReader authState, QObject *parent) : Router(parent), m_authState(std::move(authState)) {
    // Assigned directly, so no change signal is sent during construction; from here on the stack
    // has at least one entry.
    m_stack = stackFor(resolve(QStringLiteral("/"), {}));
}

RouteMatch AppRouter::match(const QString &location, const QVariant &extra) {
    const QUrl url(location.startsWith(QLatin1Char('/')) ? location : QLatin1Char('/') + location);
    QString path = url.path();
    // The redirect rules compare whole paths, so "/login/" must become "/login" to count as
    // public. The lone "/" is kept.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QUrlQuery query(url);
    // Starts as the not-found result, which is returned unchanged when no row matches.
    RouteMatch result{location, path, QStringLiteral("notFound"), QStringLiteral("notFound"), false, {}, extra};

    const QStringList parts = segments(path);
    for (const RouteDef &def : routeTable()) {
        QVariantMap params;
        if (!matches(def, parts, params))
            continue;
        result.route = def.route;
        result.page = def.page;
        result.inShell = def.inShell;
        if (def.route == QLatin1String("resetPassword")) {
            params.insert(QStringLiteral("token"), query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded));
            params.insert(QStringLiteral("email"), query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded));
        } else if (def.route == QLatin1String("timeline")) {
            bool ok = false;
            const qint64 id = params.value(QStringLiteral("conversationId")).toString().toLongLong(&ok);
            // Replaces the text from the path with a number: "12" becomes 12, while text that is
            // not a number or does not fit in 64 bits becomes 0.
            params.insert(QStringLiteral("conversationId"), ok ? id : 0);
        } else if (def.route == QLatin1String("newConversation")) {
            // This value comes from the extra argument, not from the path, and is 0 when none was
            // given.
            params.insert(QStringLiteral("phoneNumberId"), extra.isValid() && !extra.isNull() ? extra.toLongLong() : 0);
        }
        result.params = params;
        return result;
    }
    return result;
}

// Returns where a path must lead instead, or nothing if it may stay. While the state is still
// initial, "/phone" goes back to "/"; signed out it goes to "/login"; signed in it stays, and
// "/login" leads to "/phone".
std::optional<QString> AppRouter::redirect(const AuthState &state, const QString &path) {
    const bool authenticated = std::holds_alternative<AuthStateAuthenticated>(state);
    const bool isPublic = kPublic.contains(path);
    const bool splash = path == QLatin1String("/");
    if (std::holds_alternative<AuthStateInitial>(state)) {
        if (!splash && !isPublic)
            return QStringLiteral("/");
        return std::nullopt;
    }
    if (!authenticated && !isPublic)
        return QStringLiteral("/login");
    if (authenticated && (isPublic || splash))
        return QStringLiteral("/phone");
    return std::nullopt;
}

// Going to "/settings/audio" gives "/settings" with the audio page on top, so a pop returns to the
// settings. Only one level of parent is added.
QList<RouteMatch> AppRouter::stackFor(const RouteMatch &match) {
    for (const RouteDef &def : routeTable()) {
        // The class name is needed because the parameter hides the member function of the same
        // name.
        if (def.route == match.route && !def.parent.isEmpty())
            return {AppRouter::match(def.parent), match};
    }
    return {match};
}

RouteMatch AppRouter::resolve(const QString &location, const QVariant &extra) const {
    QString current = location;
    QVariant currentExtra = extra;
    // Read once, so every round of the loop judges by the same state. Each redirect target is
    // accepted under the state that produced it, so the present rules settle after one redirect;
    // the limit matters if they change.
    const AuthState state = m_authState ? m_authState() : AuthState{AuthStateInitial{}};
    for (int redirects = 0;; ++redirects) {
        const RouteMatch matched = match(current, currentExtra);
        const auto target = redirect(state, matched.path);
        if (!target || *target == matched.path)
            return matched;
        if (redirects >= redirectLimit) {
            qCWarning(lcShell) << "Too many redirects opening" << location;
            // Keeps the location first asked for, which the error text shows, and borrows the
            // not-found page.
            RouteMatch error{location, matched.path, QStringLiteral("routerError"), QStringLiteral("notFound"), false, {}, {}};
            return error;
        }
        current = *target;
        // The extra value belonged to the location that was asked for, so it must not reach the
        // redirect target.
        currentExtra = QVariant();
    }
}

void AppRouter::setStack(QList<RouteMatch> stack) {
    // Going to where the user already is with equal data sends no signal.
    if (stack == m_stack)
        return;
    m_stack = std::move(stack);
    Q_EMIT changed();
}

void AppRouter::go(const QString &location, const QVariant &extra) { setStack(stackFor(resolve(location, extra))); }

void AppRouter::push(const QString &location, const QVariant &extra) {
    // Work on a copy: changing the member in place would make the comparison in setStack see no
    // difference and suppress the signal. The same holds for pop.
    auto stack = m_stack;
    stack.append(resolve(location, extra));
    setStack(std::move(stack));
}

void AppRouter::pop() {
    // The bottom entry stays, since the top of the stack is read without a check for an empty one.
    if (m_stack.size() <= 1)
        return;
    auto stack = m_stack;
    stack.removeLast();
    setStack(std::move(stack));
}

QString AppRouter::errorText() const {
    if (top().route == QLatin1String("notFound"))
        return QStringLiteral("Page not found: ") + top().location;
    if (top().route == QLatin1String("routerError"))
        return QStringLiteral("Too many redirects: ") + top().location;
    return {};
}

} // namespace corvane

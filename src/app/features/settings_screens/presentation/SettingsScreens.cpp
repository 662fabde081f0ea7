#include "features/settings_screens/presentation/SettingsScreens.h"

#include "core/CoreProviders.h"
#include "core/platform/Router.h"
#include "features/auth/presentation/AuthController.h"
#include "features/sip/SipProviders.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QQmlEngine>

namespace corvane {

namespace {
template <class T>
T *owned(T *object) {
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

QCoro::Task<> restartTelephony(std::weak_ptr<SipController> weak) {
    if (const auto sip = weak.lock())
        co_await sip->disconnect();
    if (const auto sip = weak.lock())
        co_await sip->initialize();
}
} // namespace

SettingsScreens::SettingsScreens(Container &container, std::function<Router *()> router,
                                 std::function<AuthController *()> auth, QObject *parent)
    : QObject(parent), m_container(container), m_router(std::move(router)), m_auth(std::move(auth)) {}

SettingsScreenController *SettingsScreens::settings(QObject *owner, MessageBarController *messages) {
    SettingsScreenServices services;
    services.settings = m_container.read(settingsProvider);
    services.dnd = m_container.read(dndStateProvider);
    const std::shared_ptr<SipController> sip = m_container.read(sipControllerProvider);
    services.sip = sip.get();
    const std::weak_ptr<SipController> weakSip = sip;
    services.sipStatus = [weakSip] {
        const auto alive = weakSip.lock();
        return alive ? alive->state().status : SipConnectionStatus::disconnected;
    };
    services.reconnect = [weakSip] { return restartTelephony(weakSip); };
    AuthController *auth = m_auth();
    services.auth = auth;
    services.user = [auth = QPointer<AuthController>(auth)]() -> std::optional<User> {
        if (!auth || !auth->user())
            return std::nullopt;
        return *auth->user();
    };
    services.signOut = [auth = QPointer<AuthController>(auth)] {
        if (auth)
            auth->signOut();
    };
    services.navigate = [router = m_router](const QString &path) {
        if (Router *r = router())
            r->push(path);
    };
    services.apiBaseUrl = m_container.read(envConfigProvider)->apiBaseUrl();
    const QString version = QCoreApplication::applicationVersion();
    services.version = version.isEmpty() ? QStringLiteral("1.0.0") : version.section(QLatin1Char('+'), 0, 0);
    return owned(new SettingsScreenController(std::move(services), messages, owner));
}

ProfileController *SettingsScreens::profile(QObject *owner, MessageBarController *messages) {
    ProfileServices services;
    services.settings = m_container.read(settingsProvider);
    services.uploadAvatar = [api = m_container.read(settingsApiProvider)](QString path) {
        return api->uploadProfileAvatar(std::move(path));
    };
    AuthController *auth = m_auth();
    services.auth = auth;
    services.user = [auth = QPointer<AuthController>(auth)]() -> std::optional<User> {
        if (!auth || !auth->user())
            return std::nullopt;
        return *auth->user();
    };
    services.updateUser = [auth = QPointer<AuthController>(auth)](const User &user) {
        if (auth)
            auth->updateUser(user);
    };
    services.apiBaseUrl = m_container.read(envConfigProvider)->apiBaseUrl();
    return owned(new ProfileController(std::move(services), messages, owner));
}

SessionsController *SettingsScreens::sessions(QObject *owner, MessageBarController *messages) {
    return owned(new SessionsController(m_container.read(settingsProvider), m_container.read(clockProvider), messages, owner));
}

LegalController *SettingsScreens::legal(QObject *owner, const QString &document) {
    const auto dio = m_container.read(dioClientProvider);
    return owned(new LegalController(LegalDocument::named(document), m_container.read(envConfigProvider)->apiBaseUrl(),
                                     dio->sslConfiguration(), [](const QUrl &url) { return QDesktopServices::openUrl(url); },
                                     owner));
}

} // namespace corvane

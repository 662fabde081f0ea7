#pragma once
// Builds the state objects of the settings, profile, sessions and legal
// pages. Each belongs to the view item that asked for it and goes away with it.

#include "core/platform/Container.h"
#include "features/settings_screens/presentation/LegalController.h"  // moc needs the invokables' types whole
#include "features/settings_screens/presentation/ProfileController.h"
#include "features/settings_screens/presentation/SessionsController.h"
#include "features/settings_screens/presentation/SettingsScreenController.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace corvane {

class AuthController;
class Router;

class SettingsScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from the application object")

public:
    SettingsScreens(Container &container, std::function<Router *()> router, std::function<AuthController *()> auth,
                    QObject *parent = nullptr);

    Q_INVOKABLE corvane::SettingsScreenController *settings(QObject *owner, corvane::MessageBarController *messages);
    Q_INVOKABLE corvane::ProfileController *profile(QObject *owner, corvane::MessageBarController *messages);
    Q_INVOKABLE corvane::SessionsController *sessions(QObject *owner, corvane::MessageBarController *messages);
    /// "terms" or "privacy".
    Q_INVOKABLE corvane::LegalController *legal(QObject *owner, const QString &document);

private:
    Container &m_container;
    std::function<Router *()> m_router;
    std::function<AuthController *()> m_auth;
};

} // namespace corvane

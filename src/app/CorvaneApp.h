#pragma once
// The application's root object: the theme mode saved from the previous run,
// the title, and the state holders the root view binds to.

#include "core/platform/Container.h"
#include "features/app_shell/presentation/CompactViewNotifier.h"
#include "core/storage/Preferences.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace corvane {



class CorvaneApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application entry")
    /// "Corvane Softphone"
    Q_PROPERTY(QString title READ title CONSTANT)
    /// "light", "dark" or "system".
    Q_PROPERTY(QString themeMode READ themeModeText NOTIFY themeChanged)
    /// Whether the dark theme is in effect (the mode, or the system's choice).
    Q_PROPERTY(bool dark READ isDark NOTIFY themeChanged)
    /// The compact-view flag holder.
    Q_PROPERTY(corvane::CompactViewNotifier *compactView READ compactView NOTIFY compactViewChanged)

public:
    CorvaneApp(Container &container, std::optional<ThemeMode> savedThemeMode, QObject *parent = nullptr);
    ~CorvaneApp() override;

    static inline const QString appTitle = QStringLiteral("Corvane Softphone");

    QString title() const { return appTitle; }
    ThemeMode themeMode() const { return m_themeMode; }
    QString themeModeText() const { return toString(m_themeMode); }
    bool isDark() const;

    /// Sets and stores the theme mode ("light", "dark", "system").
    Q_INVOKABLE void setThemeMode(const QString &mode);

    CompactViewNotifier *compactView();

Q_SIGNALS:
    void themeChanged();
    void compactViewChanged();

private:
    Container &m_container;
    ThemeMode m_themeMode;
    std::shared_ptr<CompactViewNotifier> m_compactView;
    Subscription m_compactViewSubscription;
};

} // namespace corvane

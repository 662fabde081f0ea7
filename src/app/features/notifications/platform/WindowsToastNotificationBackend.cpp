// Windows: notifications as toasts. Windows 10 and later turn the tray
// icon's messages into toast notifications in the action centre; a click on
// one comes back as the tray icon's messageClicked. Buttons on a toast need
// the WinRT toast API, so a ringing call offers only the click (which brings
// the window to the front, where Accept and Decline are).

#include "features/notifications/platform/NotificationBackend.h"

#include <QGuiApplication>
#include <QIcon>
#include <QSystemTrayIcon>

namespace corvane {

namespace {

class WindowsToastNotificationBackend : public NotificationBackend {
public:
    QCoro::Task<bool> start(QString *why) override {
        if (!QSystemTrayIcon::supportsMessages()) {
            *why = QStringLiteral("this Windows has no toast notifications");
            co_return false;
        }
        m_icon.setIcon(QGuiApplication::windowIcon());
        connect(&m_icon, &QSystemTrayIcon::messageClicked, this, [this] {
            if (m_lastId != 0)
                Q_EMIT actionInvoked(m_lastId, defaultAction);
        });
        co_return true;
    }
    QCoro::Task<> show(DesktopNotification n) override {
        m_lastId = n.id;
        m_icon.show();
        m_icon.showMessage(n.title, n.body, QSystemTrayIcon::Information, n.urgent ? 30000 : 10000);
        co_return;
    }
    QCoro::Task<> close(int id) override {
        if (id == m_lastId)
            m_lastId = 0;
        co_return;
    }

private:
    QSystemTrayIcon m_icon;
    int m_lastId = 0;
};

} // namespace

std::shared_ptr<NotificationBackend> makePlatformNotificationBackend() {
    return std::make_shared<WindowsToastNotificationBackend>();
}

} // namespace corvane

#pragma once
// Desktop notifications of calls: a call ringing while the window is
// minimised, hidden or not focused shows one with Accept and Decline that
// act on that call; a call that rang out unanswered here leaves a missed-call
// notification whose click opens the recent calls.

#include "features/desktop_alerts/domain/CallAlertTracker.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <memory>

namespace corvane {

class LocalNotificationService;
class SipController;
class SettingsController;

class CallAlerts : public QObject {
    Q_OBJECT
public:
    CallAlerts(std::shared_ptr<SipController> controller, std::shared_ptr<LocalNotificationService> notifications,
               std::shared_ptr<SettingsController> settings, QWindow *window, QObject *parent = nullptr);

    void setWindow(QWindow *window) { m_window = window; }
    /// Shown, not minimised and focused.
    static bool isInForeground(const QWindow *window);
    /// Shows, restores, raises and focuses the window.
    static void bringToFront(QWindow *window);

private:
    void onState();
    void onAction(const QString &callId, const QString &action);

    std::shared_ptr<SipController> m_controller;
    std::shared_ptr<LocalNotificationService> m_notifications;
    std::shared_ptr<SettingsController> m_settings;
    QPointer<QWindow> m_window;
    CallAlertTracker m_tracker;
};

} // namespace corvane

#pragma once
// The system tray icon while signed in: the registration state and the
// unread count on the icon and in its tooltip, and a menu with Show, Do not
// disturb and Quit. Closing the window keeps the client running here (calls
// still ring); the first such close says so.

#include "features/desktop_alerts/domain/TrayStatus.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWindow>

#include <memory>

namespace corvane {

class SipController;
class ConversationsNotifier;
class DndNotifier;
class PreferencesStore;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    static inline const QString closeHintShownKey = QStringLiteral("tray_close_hint_shown");

    TrayIcon(std::shared_ptr<SipController> sip, std::shared_ptr<ConversationsNotifier> conversations,
             std::shared_ptr<DndNotifier> dnd, std::shared_ptr<PreferencesStore> preferences, QWindow *window,
             QObject *parent = nullptr);
    ~TrayIcon() override;

    void setWindow(QWindow *window);
    TrayStatus status() const { return m_status; }
    QMenu *menu() { return &m_menu; }
    QSystemTrayIcon *icon() { return &m_icon; }
    /// The icon as drawn for the status: the app's mark, the status dot and
    /// the unread badge.
    static QPixmap draw(const TrayStatus &status, int size = 64);

Q_SIGNALS:
    void statusChanged();

protected:
    /// Closing the window while the tray is there hides it instead.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void showWindow();

    std::shared_ptr<SipController> m_sip;
    std::shared_ptr<ConversationsNotifier> m_conversations;
    std::shared_ptr<DndNotifier> m_dnd;
    std::shared_ptr<PreferencesStore> m_preferences;
    QPointer<QWindow> m_window;
    QSystemTrayIcon m_icon;
    QMenu m_menu;
    QAction *m_showAction = nullptr;
    QAction *m_dndAction = nullptr;
    QAction *m_quitAction = nullptr;
    TrayStatus m_status;
    bool m_drawn = false;
};

} // namespace corvane

/*
 * Mirrors SIP registration, conversations and do-not-disturb in one tray icon. Each source that is
 * present sends its state changes to refresh(), which builds a fresh TrayStatus, updates the menu
 * and redraws the icon only when the status differs from the one last drawn. The same object
 * filters the window's events, so a close request becomes a hide while the tray icon can bring the
 * window back through showWindow(). The sources, the preferences and the window may each be null.
 */
#include "features/desktop_alerts/presentation/TrayIcon.h"

#include "core/error/ErrorHandler.h"
#include "core/storage/Preferences.h"
#include "core/utils/Logging.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/settings/data/SettingsController.h"
#include "features/sip/presentation/SipController.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace corvane {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("TrayIcon", text); }

// The notifier is taken by value, so the coroutine keeps it alive until setDnd() ends, even if the
// tray icon is gone by then. The menu handler drops the returned task, so a failure has to be
// caught and logged here or nobody would learn of it.
QCoro::Task<> switchDnd(std::shared_ptr<DndNotifier> dnd, bool enabled) {
    try {
        co_await dnd->setDnd(enabled);
    } catch (...) {
        qCWarning(lcNotifications).noquote() << "Could not switch do-not-disturb:" << ErrorHandler::describe(std::current_exception());
    }
}

} // namespace

TrayIcon::TrayIcon(std::shared_ptr<SipController> sip, std::shared_ptr<ConversationsNotifier> conversations,
                   std::shared_ptr<DndNotifier> dnd, std::shared_ptr<PreferencesStore> preferences, QWindow *window,
                   QObject *parent)
    : QObject(parent), m_sip(std::move(sip)), m_conversations(std::move(conversations)), m_dnd(std::move(dnd)),
      m_preferences(std::move(preferences)) {
    m_showAction = m_menu.addAction(tr("Show Corvane"), this, &TrayIcon::showWindow);
    m_dndAction = m_menu.addAction(tr("Do not disturb"));
    m_dndAction->setCheckable(true);
    // triggered() comes from the user choosing the entry, not from setChecked(). With toggled()
    // the update in refresh() would itself start another switch.
    connect(m_dndAction, &QAction::triggered, this, [this](bool checked) {
        if (m_dnd)
            switchDnd(m_dnd, checked);
    });
    m_menu.addSeparator();
    m_quitAction = m_menu.addAction(tr("Quit"), qApp, &QCoreApplication::quit);
    m_menu.setAccessibleName(tr("Corvane Softphone"));

    m_icon.setContextMenu(&m_menu);
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            showWindow();
    });
    if (m_sip)
        connect(m_sip.get(), &StateNotifierBase::stateChanged, this, &TrayIcon::refresh);
    if (m_conversations)
        connect(m_conversations.get(), &StateNotifierBase::stateChanged, this, &TrayIcon::refresh);
    if (m_dnd)
        connect(m_dnd.get(), &StateNotifierBase::stateChanged, this, &TrayIcon::refresh);
    // The menu must exist by now, because refresh() uses m_dndAction. Running it before show()
    // gives the icon a picture and tooltip by the time it appears.
    refresh();
    setWindow(window);
    m_icon.show();
}

// Takes the filter off while the icon and menu still exist, so no window event reaches a partly
// destroyed object.
TrayIcon::~TrayIcon() { setWindow(nullptr); }

// At most one window is filtered at a time. m_window becomes null by itself when the window is
// destroyed, so a later call does not touch a dead window.
void TrayIcon::setWindow(QWindow *window) {
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

void TrayIcon::refresh() {
    TrayStatus next;
    if (m_sip)
        next.registration = m_sip->state().status;
    if (m_conversations) {
        // A negative count adds nothing: counts of 5 and -2 give 5, not 3.
        for (const Conversation &c : m_conversations->state().conversations)
            next.unreadMessages += std::max<qint64>(0, c.unreadCount);
    }
    if (m_dnd)
        next.doNotDisturb = m_dnd->state().valueOr(false);
    // The menu entry is updated ahead of the early return below, because a click flips the check
    // mark at once and it must follow the notifier even when the icon needs no redraw.
    m_dndAction->setChecked(next.doNotDisturb);
    m_dndAction->setEnabled(m_dnd && !m_dnd->state().isLoading());
    // m_drawn forces the first drawing, which would be skipped if the first status equalled the
    // default one.
    if (m_drawn && next == m_status)
        return;
    m_status = next;
    m_drawn = true;
    m_icon.setIcon(QIcon(draw(m_status)));
    m_icon.setToolTip(m_status.toolTip());
    Q_EMIT statusChanged();
}

void TrayIcon::showWindow() {
    if (!m_window)
        return;
    // Clears only the minimised flag, so a window that was also maximised keeps that state.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event) {
    // Without a visible tray icon the close goes through as usual, since the user would have no
    // icon to reopen the window with.
    if (watched == m_window && event->type() == QEvent::Close && QSystemTrayIcon::isSystemTrayAvailable()
        && m_icon.isVisible()) {
        event->ignore();
        m_window->hide();
        // An absent preference counts as not yet shown. Without a preferences store there is no
        // hint, as nothing could remember that it was given.
        if (m_preferences && !m_preferences->getBool(closeHintShownKey).value_or(false)) {
            m_icon.showMessage(tr("Corvane is still running"),
                               tr("Calls still ring while the window is closed. Use Quit in this icon's menu to end Corvane."),
                               QSystemTrayIcon::Information, 8000);
            m_preferences->setBool(closeHintShownKey, true);
            m_preferences->sync();
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QPixmap TrayIcon::draw(const TrayStatus &status, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The mark: a blue disc with a handset.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x88, 0xE5));
    p.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.84, s * 0.84));
    QPainterPath handset;
    handset.moveTo(s * 0.27, s * 0.24);
    handset.cubicTo(s * 0.20, s * 0.40, s * 0.40, s * 0.66, s * 0.62, s * 0.70);
    handset.lineTo(s * 0.69, s * 0.60);
    handset.lineTo(s * 0.57, s * 0.52);
    handset.lineTo(s * 0.51, s * 0.58);
    handset.cubicTo(s * 0.44, s * 0.55, s * 0.37, s * 0.48, s * 0.34, s * 0.41);
    handset.lineTo(s * 0.40, s * 0.35);
    handset.lineTo(s * 0.33, s * 0.22);
    handset.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(handset);
    // The registration state: a dot at the bottom right.
    p.setBrush(status.statusColor());
    p.setPen(QPen(Qt::white, s * 0.05));
    p.drawEllipse(QRectF(s * 0.62, s * 0.62, s * 0.34, s * 0.34));
    // The unread count: a badge at the top right.
    const QString badge = status.badgeText();
    if (!badge.isEmpty()) {
        // Both badge widths end at the right edge: at 64 pixels one character gives 34.56 + 29.44,
        // and longer text gives 25.6 + 38.4.
        const QRectF box(s * (badge.size() > 1 ? 0.40 : 0.54), 0, s * (badge.size() > 1 ? 0.60 : 0.46), s * 0.42);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE5, 0x39, 0x35));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        QFont font = p.font();
        font.setBold(true);
        // Three or more characters get a smaller font to fit the same box: 15 pixels instead of 19
        // at size 64.
        font.setPixelSize(int(s * (badge.size() > 2 ? 0.24 : 0.30)));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, badge);
    }
    return pixmap;
}

} // namespace corvane

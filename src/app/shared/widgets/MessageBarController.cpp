/*
 * Keeps the state of one message and hides it through a single-shot timer that show restarts and
 * dismiss stops.
 */
#include "MessageBarController.h"

namespace corvane {

MessageBarController::MessageBarController(QObject *parent) : StateNotifier(MessageBarState{}, parent) {
    m_expiry.setSingleShot(true);
    m_expiry.setTimerType(Qt::PreciseTimer);
    connect(&m_expiry, &QTimer::timeout, this, &MessageBarController::dismiss);
}

int MessageBarController::remainingTime() const {
    return state().visible ? m_expiry.remainingTime() : -1;
}

void MessageBarController::show(const QString &text, bool isError, int durationMs) {
    if (text.isEmpty()) {
        dismiss();
        return;
    }
    // Restarted before the state changes, so a listener that reads remainingTime on the change
    // gets the new message's time.
    m_expiry.start(durationMs > 0 ? durationMs : defaultDuration);
    update([&](MessageBarState &s) {
        s.visible = true;
        s.text = text;
        s.isError = isError;
        ++s.serial;
    });
}

void MessageBarController::dismiss() {
    m_expiry.stop();
    // Without a visible message there is no change to report.
    if (!state().visible)
        return;
    update([](MessageBarState &s) { s.visible = false; });
}

} // namespace corvane

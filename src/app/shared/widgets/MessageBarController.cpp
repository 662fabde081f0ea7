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
    MessageBarState next = state();
    next.visible = true;
    next.text = text;
    next.isError = isError;
    ++next.serial;
    m_expiry.start(durationMs > 0 ? durationMs : defaultDuration);
    setState(std::move(next));
}

void MessageBarController::dismiss() {
    m_expiry.stop();
    if (!state().visible)
        return;
    MessageBarState next = state();
    next.visible = false;
    setState(std::move(next));
}

} // namespace corvane

/*
 * Holds the compact-view flag as an asynchronous value that is loading until the first event-loop
 * turn or an earlier change. Changes reach listeners first and the preferences second, so the
 * window does not wait for the write.
 */
#include "features/app_shell/presentation/CompactViewNotifier.h"

#include "core/utils/Logging.h"

#include <QTimer>

namespace corvane {

CompactViewNotifier::CompactViewNotifier(std::shared_ptr<PreferencesStore> preferences, QObject *parent)
    : StateNotifier(AsyncValue<bool>::loading(), parent), m_preferences(std::move(preferences)) {
    // Readers see "loading" first; the stored value follows on the next turn.
    QTimer::singleShot(0, this, &CompactViewNotifier::load);
}

void CompactViewNotifier::load() {
    if (!state().isLoading())
        return;  // a toggle already decided the value
    setState(AsyncValue<bool>::data(m_preferences->getBool(PreferencesStore::compactViewKey).value_or(false)));
}

void CompactViewNotifier::toggle() {
    // Loading counts as false, so a toggle before the stored value arrives turns the compact view
    // on.
    const bool next = !state().valueOr(false);
    setState(AsyncValue<bool>::data(next));
    store(next);
}

void CompactViewNotifier::setCompact(bool compact) {
    if (compact) {
        if (!state().valueOr(false)) {
            setState(AsyncValue<bool>::data(true));
            store(true);
        }
        return;
    }
    if (!state().valueOr(false))
        return;
    setState(AsyncValue<bool>::data(false));
    store(false);
}

void CompactViewNotifier::store(bool compact) {
    m_preferences->setBool(PreferencesStore::compactViewKey, compact);
    // A failed write is only logged: the published value stays in force for this run.
    if (!m_preferences->sync())
        qCWarning(lcShell) << "Could not store the compact-view preference";
}

} // namespace corvane

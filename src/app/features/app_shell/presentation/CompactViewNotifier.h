#pragma once
// The compact-view flag: loading at first, then the stored
// "desktop_compact_view" (false when absent). Changes are published at once
// and then stored.

#include "core/CoreProviders.h"
#include "core/platform/StateNotifier.h"

#include <QtQml/qqmlregistration.h>

namespace corvane {

class CompactViewNotifier : public StateNotifier<AsyncValue<bool>> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from the application object")
    /// True until the stored flag has been read.
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    /// Whether the window shows the compact view (false while loading).
    Q_PROPERTY(bool compact READ isCompact NOTIFY stateChanged)

public:
    explicit CompactViewNotifier(std::shared_ptr<PreferencesStore> preferences, QObject *parent = nullptr);

    bool isLoading() const { return state().isLoading(); }
    bool isCompact() const { return state().valueOr(false); }

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void setCompact(bool compact);

private:
    void load();
    void store(bool compact);

    std::shared_ptr<PreferencesStore> m_preferences;
};

inline const Provider<CompactViewNotifier> compactViewProvider{
    QStringLiteral("compactViewProvider"),
    [](Ref &ref) { return makeQObject<CompactViewNotifier>(ref.read(preferencesProvider)); }};

} // namespace corvane

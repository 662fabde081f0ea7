#pragma once
// The id of the tenant phone number chosen as caller ID (none until one is).

#include "core/platform/QObjectPtr.h"
#include "core/platform/StateNotifier.h"

#include <QtGlobal>

#include <optional>

namespace corvane {

class SelectedCallerIdNotifier : public StateNotifier<std::optional<qint64>> {
    Q_OBJECT
public:
    explicit SelectedCallerIdNotifier(QObject *parent = nullptr)
        : StateNotifier<std::optional<qint64>>(std::nullopt, parent) {}

    void select(std::optional<qint64> phoneNumberId) { setState(phoneNumberId); }
};

} // namespace corvane

#pragma once
// Container entries of the call screens and the dial pads.

#include "core/platform/Container.h"
#include "features/call_screens/domain/CallOperations.h"
#include "features/call_screens/domain/DialpadCallNotifier.h"
#include "features/call_screens/domain/SelectedCallerIdNotifier.h"

namespace corvane {

/// Built over sipControllerProvider.
std::shared_ptr<CallOperations> makeSipCallOperations(Ref &ref);

/// The telephony controller as the call screens use it (tests put a stand-in here).
inline const Provider<CallOperations> callOperationsProvider{QStringLiteral("callOperationsProvider"),
                                                             [](Ref &ref) { return makeSipCallOperations(ref); }};

/// Starts calls from dialled texts.
std::shared_ptr<DialpadCallNotifier> makeDialpadCallNotifier(Ref &ref);
inline const Provider<DialpadCallNotifier> dialpadCallProvider{QStringLiteral("dialpadCallProvider"),
                                                               [](Ref &ref) { return makeDialpadCallNotifier(ref); }};

/// The tenant number chosen as caller ID on the phone screen.
inline const Provider<SelectedCallerIdNotifier> selectedCallerIdProvider{
    QStringLiteral("selectedCallerIdProvider"), [](Ref &) { return makeQObject<SelectedCallerIdNotifier>(); }};

} // namespace corvane

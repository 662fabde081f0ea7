#pragma once
// One way for a view to start a call: every screen with a call button (the
// dial pad, history rows, contacts, a conversation's header) goes through
// placeCall so the registration check, the failure text and its log line are
// the same everywhere. Where the user goes afterwards stays with the caller.

#include "features/call_screens/domain/CallOperations.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QString>

#include <memory>

namespace corvane {

struct PlaceCallResult {
    enum class Outcome { placed, sipNotConnected, failed };
    Outcome outcome = Outcome::placed;
    /// The controller's failure text when the call failed.
    QString reason;

    bool placed() const { return outcome == Outcome::placed; }
    /// What the message bar shows for a refusal or a failure; empty when placed.
    QString message() const;
};

/// Refuses when the phone is not registered, otherwise asks the controller to
/// call `number`. A failure is logged under `category` as
/// `logPrefix + reason` and comes back with its reason.
QCoro::Task<PlaceCallResult> placeCall(std::shared_ptr<CallOperations> calls, QString number,
                                       const QLoggingCategory &category, QString logPrefix);

} // namespace corvane

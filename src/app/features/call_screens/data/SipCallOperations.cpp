/*
 * Forwards the call screens' operations to a SipController and relays its state signal. Commands
 * and state() go straight to m_controller, while the awaiting operations first copy the shared
 * pointer into the coroutine. With the container constructor, a subscription swaps in a rebuilt
 * controller; setController moves the signal connection along with the pointer, so the two must be
 * changed together. state() and the commands use the pointer unchecked, so a controller has to be
 * set before the first call.
 */
#include "features/call_screens/data/SipCallOperations.h"

#include "features/sip/SipProviders.h"
#include "features/sip/presentation/SipController.h"

namespace corvane {

// The controller lives as long as the container; each coroutine keeps its own
// reference so that nothing it uses goes away while it waits.

SipCallOperations::SipCallOperations(std::shared_ptr<SipController> controller, QObject *parent)
    : CallOperations(parent) {
    setController(std::move(controller));
}

SipCallOperations::SipCallOperations(Container &container, QObject *parent) : CallOperations(parent) {
    // Called on every published state and when the entry is built anew
    // (its collaborators were replaced): only a new controller needs wiring.
    m_subscription = container.listen(sipControllerProvider, [this](const std::shared_ptr<SipController> &controller) {
        // Most notifications concern the controller already held, whose own signal is relayed by
        // the connection; emitting here as well would report such a change twice.
        if (controller != m_controller) {
            setController(controller);
            // setController emits nothing itself, so listeners are told by hand that state() now
            // reads from another object. The swap comes first, so a slot that calls state() sees
            // the new controller.
            Q_EMIT stateChanged();
        }
    });
    setController(container.read(sipControllerProvider));
}

void SipCallOperations::setController(std::shared_ptr<SipController> controller) {
    // The old connection is dropped before the pointer changes; otherwise a replaced controller
    // that is still alive, for example held by a waiting coroutine, would keep triggering
    // stateChanged here.
    if (m_stateConnection)
        disconnect(m_stateConnection);
    m_controller = std::move(controller);
    m_stateConnection =
        connect(m_controller.get(), &StateNotifierBase::stateChanged, this, &CallOperations::stateChanged);
}

const SipState &SipCallOperations::state() const { return m_controller->state(); }

void SipCallOperations::answer() { m_controller->answer(); }

void SipCallOperations::hangup(const QString &source, int incomingRejectStatusCode) {
    m_controller->hangup(source, incomingRejectStatusCode);
}

QCoro::Task<> SipCallOperations::makeCall(QString number) {
    // The listener may replace m_controller during the wait, so the local copy also ties this call
    // to the controller it started on. The number is taken by value because a reference parameter
    // could dangle once the caller has moved on.
    const std::shared_ptr<SipController> controller = m_controller;
    co_await controller->makeCall(number);
}

void SipCallOperations::toggleHold() { m_controller->toggleHold(); }

void SipCallOperations::toggleMute() { m_controller->toggleMute(); }

QCoro::Task<bool> SipCallOperations::toggleSpeaker() {
    const std::shared_ptr<SipController> controller = m_controller;
    const bool done = co_await controller->toggleSpeaker();
    co_return done;
}

void SipCallOperations::sendDtmf(const QString &key) { m_controller->sendDtmf(key); }

void SipCallOperations::answerWaiting() { m_controller->answerWaiting(); }

void SipCallOperations::declineWaiting() { m_controller->declineWaiting(); }

void SipCallOperations::swapCalls() { m_controller->swapCalls(); }

void SipCallOperations::hangupSecondCall() { m_controller->hangupSecondCall(); }

QCoro::Task<bool> SipCallOperations::blindTransfer(QString destination) {
    const std::shared_ptr<SipController> controller = m_controller;
    const bool done = co_await controller->blindTransfer(destination);
    co_return done;
}

QCoro::Task<bool> SipCallOperations::initiateAttendedTransfer(QString destination) {
    const std::shared_ptr<SipController> controller = m_controller;
    const bool done = co_await controller->initiateAttendedTransfer(destination);
    co_return done;
}

void SipCallOperations::setConferenceExtension(const QString &extension) {
    m_controller->setConferenceExtension(extension);
}

QCoro::Task<bool> SipCallOperations::transferToConference(QString extension) {
    const std::shared_ptr<SipController> controller = m_controller;
    const bool done = co_await controller->transferToConference(extension);
    co_return done;
}

QCoro::Task<bool> SipCallOperations::mergeCallsToConference() {
    const std::shared_ptr<SipController> controller = m_controller;
    const bool done = co_await controller->mergeCallsToConference();
    co_return done;
}

QCoro::Task<bool> SipCallOperations::addToConference(QString number) {
    const std::shared_ptr<SipController> controller = m_controller;
    const bool done = co_await controller->addToConference(number);
    co_return done;
}

QCoro::Task<> SipCallOperations::dialConference(QString extension) {
    const std::shared_ptr<SipController> controller = m_controller;
    co_await controller->dialConference(extension);
}

} // namespace corvane

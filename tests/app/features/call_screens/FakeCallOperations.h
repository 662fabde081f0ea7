/*
 * Stands in for the telephony layer so a view can be driven without a real call. Operations only
 * append to the log and never touch the current state, so a test that expects a call to appear
 * must publish it itself. Operations that can be held write their log entry first, then wait, then
 * read the scripted outcome. The free functions at the end build states to publish.
 */
#pragma once
// A scripted telephony controller for the call screens' tests: publishes the
// states a test gives it, records every operation, and answers them with the
// results the test set (or holds an answer until the test releases it).

#include "core/error/AppException.h"
#include "features/call_screens/domain/CallOperations.h"

#include <QCoroSignal>
#include <QStringList>

#include <optional>

namespace corvane::test {

class FakeCallOperations : public CallOperations {
    Q_OBJECT
public:
    SipState current;
    QStringList log;
    /// makeCall fails with this text when set.
    std::optional<QString> makeCallError;
    /// The boolean answer of every transfer and conference operation.
    bool result = true;
    /// When set, asynchronous operations wait for release() before answering.
    bool hold = false;

    const SipState &state() const override { return current; }
    void publish(SipState next) {
        // Stored before the signal, so a slot that reads state() sees the new value.
        current = std::move(next);
        Q_EMIT stateChanged();
    }
    // Resumes every operation waiting at this moment. The signal is not remembered, so a release
    // before the operation starts has no effect on it.
    void release() { Q_EMIT released(); }

    void answer() override { log << QStringLiteral("answer"); }
    void hangup(const QString &source, int code) override {
        log << QStringLiteral("hangup %1 %2").arg(source).arg(code);
    }
    QCoro::Task<> makeCall(QString number) override {
        log << QStringLiteral("makeCall ") + number;
        co_await waitIfHeld();
        // Checked after the wait, so a test can still choose the outcome while the call is held.
        // The exception reaches whoever awaits the task, with the attempt already logged.
        if (makeCallError)
            throw AppException(*makeCallError);
    }
    void toggleHold() override { log << QStringLiteral("toggleHold"); }
    void toggleMute() override { log << QStringLiteral("toggleMute"); }
    QCoro::Task<bool> toggleSpeaker() override {
        log << QStringLiteral("toggleSpeaker");
        // Ignores both hold and result.
        co_return true;
    }
    void sendDtmf(const QString &key) override { log << QStringLiteral("dtmf ") + key; }
    void answerWaiting() override { log << QStringLiteral("answerWaiting"); }
    void declineWaiting() override { log << QStringLiteral("declineWaiting"); }
    void swapCalls() override { log << QStringLiteral("swapCalls"); }
    void hangupSecondCall() override { log << QStringLiteral("hangupSecondCall"); }
    QCoro::Task<bool> blindTransfer(QString destination) override {
        co_return co_await answerWith(QStringLiteral("blindTransfer ") + destination);
    }
    QCoro::Task<bool> initiateAttendedTransfer(QString destination) override {
        co_return co_await answerWith(QStringLiteral("attendedTransfer ") + destination);
    }
    void setConferenceExtension(const QString &extension) override {
        log << QStringLiteral("setConferenceExtension ") + extension;
    }
    QCoro::Task<bool> transferToConference(QString extension) override {
        co_return co_await answerWith(QStringLiteral("transferToConference ") + extension);
    }
    QCoro::Task<bool> mergeCallsToConference() override {
        co_return co_await answerWith(QStringLiteral("mergeCallsToConference"));
    }
    QCoro::Task<bool> addToConference(QString number) override {
        co_return co_await answerWith(QStringLiteral("addToConference ") + number);
    }
    QCoro::Task<> dialConference(QString extension) override {
        log << QStringLiteral("dialConference ") + extension;
        co_await waitIfHeld();
    }

Q_SIGNALS:
    void released();

private:
    QCoro::Task<> waitIfHeld() {
        if (hold)
            co_await qCoro(this, &FakeCallOperations::released);
    }
    // The entry is taken by value because the coroutine may outlive the caller's string while
    // suspended.
    QCoro::Task<bool> answerWith(QString entry) {
        log << entry;
        co_await waitIfHeld();
        co_return result;
    }
};

/// A call session for the tests.
inline CallSession session(const QString &id, CallDirection direction, CallStatus status) {
    CallSession s;
    s.id = id;
    s.direction = direction;
    s.status = status;
    s.remoteNumber = QStringLiteral("1002");
    // A fixed local time keeps the session the same on every run.
    s.startTime = QDateTime(QDate(2025, 1, 5), QTime(15, 0));
    return s;
}

inline SipState registered() {
    SipState s;
    s.status = SipConnectionStatus::registered;
    return s;
}

// Replaces only the current session; pass a base to keep its other fields or to test a call while
// not registered.
inline SipState withCall(CallSession call, SipState base = registered()) {
    base.currentSession = std::move(call);
    return base;
}

} // namespace corvane::test

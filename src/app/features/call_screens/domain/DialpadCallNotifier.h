#pragma once
// Starting a call from a dialled text: the one path every dial pad (the phone
// screen, the dialer card, the quick-dial pop-up, the compact view) and the
// contact detail take to place a call.

#include "features/call_screens/domain/CallOperations.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace corvane {

class CallsRepository;
class MessageBarController;

enum class MakeCallResult { success, emptyNumber, filledLastCalled, sipNotConnected, callFailed };
QString toString(MakeCallResult value);

class DialpadCallNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int messageDuration = 4000;
    /// Puts a text into the caller's number field (cursor at the end).
    using FieldSetter = std::function<void(const QString &)>;

    DialpadCallNotifier(std::shared_ptr<CallOperations> calls, std::shared_ptr<CallsRepository> calls_repository,
                        QObject *parent = nullptr);

    /// Calls the dialled text. Without a number, fills in the last called one
    /// when a field is given, else asks for a number. Messages go to `messages`
    /// (when given) for 4 seconds.
    QCoro::Task<MakeCallResult> makeCall(QString text, QPointer<MessageBarController> messages, FieldSetter field);

private:
    std::shared_ptr<CallOperations> m_calls;
    std::shared_ptr<CallsRepository> m_repository;
};

} // namespace corvane

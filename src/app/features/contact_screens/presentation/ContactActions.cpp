/*
 * Carries out the two actions offered for a contact: placing a call and opening a message
 * conversation. Each coroutine collects its services and the router before its first wait and
 * touches no member afterwards, so it can finish even if this object goes away. Failures are shown
 * in the message bar and returned as false; success moves the router to the matching screen.
 */
#include "features/contact_screens/presentation/ContactActions.h"

#include "core/error/ErrorHandler.h"
#include "features/call_screens/CallScreensProviders.h"
#include "features/call_screens/domain/PlaceCall.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "shared/widgets/MessageBarController.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcContactActions, "corvane.contacts")

namespace corvane {

namespace {
QString tr(const char *text) { return QCoreApplication::translate("ContactActions", text); }

// The bar may be destroyed during a wait; the text is then dropped.
void show(const QPointer<MessageBarController> &messages, const QString &text, bool isError) {
    if (messages)
        messages->show(text, isError);
}
} // namespace

ContactActions::ContactActions(Container &container, std::function<Router *()> router)
    : m_container(container), m_router(std::move(router)) {}

// The parameters are taken by value because the coroutine outlives the caller's statement, and
// references could dangle after the wait.
QCoro::Task<bool> ContactActions::call(QString number, QPointer<MessageBarController> messages, QPointer<QObject> view) {
    const std::shared_ptr<CallOperations> calls = m_container.read(callOperationsProvider);
    QPointer<Router> router = m_router ? m_router() : nullptr;
    const PlaceCallResult result =
        co_await placeCall(calls, number, lcContactActions(), QStringLiteral("Contact call failed: "));
    if (!result.placed()) {
        show(messages, result.message(), true);
        co_return false;
    }
    // If the view was closed during the wait, no screen is pushed, yet the result is still true
    // because the call was placed.
    if (view && router)
        router->push(QStringLiteral("/call"));
    co_return true;
}

QCoro::Task<bool> ContactActions::message(QString number, QPointer<MessageBarController> messages) {
    const std::shared_ptr<ConversationsNotifier> conversations = m_container.read(conversationsProvider);
    QPointer<Router> router = m_router ? m_router() : nullptr;
    // Loads the numbers only when none is selected. The state is read again below, since loading
    // may have selected one; if not, the action stops before creating a conversation.
    if (!conversations->state().selectedPhoneNumberId)
        co_await conversations->loadPhoneNumbers();
    const std::optional<qint64> line = conversations->state().selectedPhoneNumberId;
    if (!line) {
        show(messages, tr("No phone number configured for messaging"), true);
        co_return false;
    }
    const std::optional<Conversation> conversation = co_await conversations->createConversation(number, *line);
    if (!conversation) {
        // The conversations' holder keeps the reason; say something here too.
        show(messages, tr("Could not open the conversation"), true);
        co_return false;
    }
    if (router)
        router->go(QStringLiteral("/messages/timeline/%1").arg(conversation->id));
    co_return true;
}

} // namespace corvane

/*
 * Gathers what the messaging holders are built with and settles the direction of a message. The
 * user id travels as a function that asks the container on each call, so its answer follows the
 * authentication state at that moment.
 */
#include "features/messaging/domain/MessagingServices.h"

#include "features/auth/AuthProviders.h"

namespace corvane {

SignedInUserId signedInUserIdFrom(Container &container) {
    // The returned function may outlive the container: the QPointer then reads null and the answer
    // is none.
    QPointer<Container> handle(&container);
    return [handle]() -> std::optional<qint64> {
        // Only an authentication state that exists can know the user; reading
        // it must not start a session restore.
        if (!handle || !handle->exists(authControllerProvider))
            return std::nullopt;
        const User *user = handle->read(authControllerProvider)->user();
        return user ? std::optional<qint64>(user->id) : std::nullopt;
    };
}

TimelineMessage applyDirectionRule(TimelineMessage message, std::optional<qint64> signedInUserId) {
    // For user 7, a message sent by user 9 becomes inbound, while one sent by user 7 is left
    // alone.
    if (signedInUserId && message.sender && message.sender->id != *signedInUserId)
        message.direction = MessageDirection::inbound;
    return message;
}

MessagingServices messagingServices(Ref &ref) {
    MessagingServices services;
    services.repository = ref.watch(messagingRepositoryProvider);
    services.webSocket = ref.watch(messagingWebSocketProvider);
    services.container = &ref.container();
    services.signedInUserId = signedInUserIdFrom(ref.container());
    return services;
}

} // namespace corvane

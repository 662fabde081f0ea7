#pragma once
// What the messaging state holders are built with.

#include "core/platform/Container.h"
#include "features/messaging/data/MessagingRepository.h"
#include "features/messaging/data/MessagingWebSocketService.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

/// The signed-in user's id, none while nobody is signed in.
using SignedInUserId = std::function<std::optional<qint64>()>;

struct MessagingServices {
    std::shared_ptr<MessagingRepository> repository;
    std::shared_ptr<MessagingWebSocketService> webSocket;
    /// Reached for the notification service and, from a timeline, the
    /// conversations holder.
    QPointer<Container> container;
    SignedInUserId signedInUserId;
};

/// The signed-in user's id as the authentication state knows it; none while
/// that state has not been built or nobody is signed in.
SignedInUserId signedInUserIdFrom(Container &container);

/// Messages from another user of the tenant are inbound for this user,
/// whatever direction the server wrote; without a sender, or while nobody is
/// signed in, the message keeps its direction.
TimelineMessage applyDirectionRule(TimelineMessage message, std::optional<qint64> signedInUserId);

/// Reads the services from the container (watching the repository and the
/// real-time channel, as the holders are rebuilt if either is).
MessagingServices messagingServices(Ref &ref);

} // namespace corvane

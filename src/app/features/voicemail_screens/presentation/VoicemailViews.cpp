/*
 * Supplies the voicemail views with controllers whose shared notifier and network client come from
 * the container. The list controller gets a factory that leads back to makePlayer, so its players
 * and the detail pane's are built alike. Only the detail path also starts its player and marks an
 * unread message read.
 */
#include "features/voicemail_screens/presentation/VoicemailViews.h"

#include "core/CoreProviders.h"
#include "features/sip/SipProviders.h"

#include <QQmlEngine>

namespace corvane {

VoicemailViews::VoicemailViews(Container &container, QObject *parent) : QObject(parent), m_container(container) {}

VoicemailPlayerController *VoicemailViews::makePlayer(const Voicemail &voicemail, QObject *owner) {
    // The callback captures the container, not `this`, and reads the device when it is called, so
    // a later change in the settings is seen.
    Container *container = &m_container;
    VoicemailPlayerController::Services services;
    services.voicemails = m_container.read(voicemailsProvider);
    services.dio = m_container.read(dioClientProvider);
    // The speakers the audio settings chose for calls play voicemail too.
    services.outputDevice = [container] { return container->read(mediaEngineProvider)->options().outputDeviceId; };
    auto *player = new VoicemailPlayerController(voicemail, std::move(services), owner);
    QQmlEngine::setObjectOwnership(player, QQmlEngine::CppOwnership);
    return player;
}

VoicemailListController *VoicemailViews::list(QObject *owner) {
    auto *controller = new VoicemailListController(
        m_container, [this](const Voicemail &voicemail, QObject *playerOwner) { return makePlayer(voicemail, playerOwner); },
        owner);
    // Keeps QML's garbage collector from deleting an object that its C++ parent deletes.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

VoicemailPlayerController *VoicemailViews::detailPlayer(QObject *owner, qint64 voicemailId) {
    const auto voicemails = m_container.read(voicemailsProvider);
    for (const Voicemail &voicemail : voicemails->state().voicemails) {
        if (voicemail.id != voicemailId)
            continue;
        auto *player = makePlayer(voicemail, owner);
        player->start();
        if (!voicemail.isRead) {
            // Not awaited: a QCoro task starts at the call and runs on without its handle, so the
            // player is returned at once.
            auto task = voicemails->markAsRead(voicemail.id);
            Q_UNUSED(task);
        }
        return player;
    }
    return nullptr;
}

} // namespace corvane

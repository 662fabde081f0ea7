#pragma once
// Builds the state objects of the voicemail views. Each belongs to the view
// item that asked for it and goes away with it.

#include "core/platform/Container.h"
#include "features/voicemail_screens/presentation/VoicemailListController.h"    // moc needs the invokables' types whole
#include "features/voicemail_screens/presentation/VoicemailPlayerController.h"  // the same

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class VoicemailViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from the application object")

public:
    explicit VoicemailViews(Container &container, QObject *parent = nullptr);

    /// The voicemail list (the route's page and the history tabs).
    Q_INVOKABLE corvane::VoicemailListController *list(QObject *owner);
    /// The player of a voicemail in the list state, for a detail pane: it
    /// starts loading at once, and opening an unread voicemail marks it
    /// read. Null when the list does not hold the id.
    Q_INVOKABLE corvane::VoicemailPlayerController *detailPlayer(QObject *owner, qint64 voicemailId);

    /// A player for `voicemail` owned by `owner`, not yet started.
    VoicemailPlayerController *makePlayer(const Voicemail &voicemail, QObject *owner);

private:
    Container &m_container;
};

} // namespace corvane

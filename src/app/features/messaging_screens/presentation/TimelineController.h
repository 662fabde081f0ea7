#pragma once
// The state of one timeline screen: the conversation's header, which list
// view shows, the rows, older pages on reaching the top, the composer's send
// and its pending files (picked or dropped), and the call and contact actions.
// Built for its view item and destroyed with it; while it lives its
// conversation is the active one for notifications.

#include "core/platform/Container.h"
#include "core/platform/Router.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/messaging/domain/TimelineNotifier.h"
#include "features/messaging_screens/domain/MediaPickerService.h"
#include "features/messaging_screens/presentation/TimelineRowsModel.h"
#include "shared/widgets/MessageBarController.h"  // a property type: moc needs it whole

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class CallOperations;

class TimelineController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the messaging views")
    Q_PROPERTY(qint64 conversationId READ conversationId CONSTANT)
    /// The rows (TimelineRowsModel roles).
    Q_PROPERTY(QAbstractItemModel *model READ model CONSTANT)
    /// The other party's name, "Conversation" while none is known.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    /// The other party's number, "" while none is known.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool hasContact READ hasContact NOTIFY changed)
    /// "spinner", "error", "empty" or "rows".
    Q_PROPERTY(QString listView READ listView NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    /// The pending files: maps {path, url, name, extension, kind, sizeText}.
    Q_PROPERTY(QVariantList attachments READ attachments NOTIFY changed)
    /// "Add a caption..." with pending files, else "Type a message...".
    Q_PROPERTY(QString composerHint READ composerHint NOTIFY changed)
    /// Files are dragged over the screen.
    Q_PROPERTY(bool dragging READ dragging WRITE setDragging NOTIFY draggingChanged)
    /// The last send failed; its text went back to the composer.
    Q_PROPERTY(bool sendFailed READ sendFailed NOTIFY changed)
    /// Name filters of the two pickers.
    Q_PROPERTY(QStringList imageNameFilters READ imageNameFilters CONSTANT)
    Q_PROPERTY(QStringList mediaNameFilters READ mediaNameFilters CONSTANT)
    Q_PROPERTY(corvane::MessageBarController *messageBar READ messageBar WRITE setMessageBar NOTIFY messageBarChanged)

public:
    struct Services {
        std::shared_ptr<CallOperations> calls;
        QPointer<Router> router;
        QPointer<MessageBarController> messages;
    };

    TimelineController(Container &container, qint64 conversationId, Services services, QObject *parent = nullptr);
    ~TimelineController() override;

    qint64 conversationId() const { return m_conversationId; }
    QAbstractItemModel *model() const { return m_model; }
    TimelineNotifier *timeline() const { return m_timeline.get(); }
    std::optional<Conversation> conversation() const;
    QString title() const;
    QString subtitle() const;
    bool hasContact() const;
    QString listView() const;
    QString errorText() const;
    bool loadingMore() const { return m_timeline->state().isLoadingMore; }
    bool sending() const { return m_timeline->state().isSending; }
    QVariantList attachments() const;
    QString composerHint() const;
    bool dragging() const { return m_dragging; }
    void setDragging(bool dragging);
    bool sendFailed() const { return m_sendFailed; }
    QStringList imageNameFilters() const { return MediaPickerService::imageNameFilters(); }
    QStringList mediaNameFilters() const { return MediaPickerService::mediaNameFilters(); }
    MessageBarController *messageBar() const { return m_services.messages; }
    void setMessageBar(MessageBarController *messages);

    /// The view is up: makes the conversation active, loads the newest page
    /// and then asks for the list's end.
    Q_INVOKABLE void start();
    QCoro::Task<> open();
    /// "Try Again".
    Q_INVOKABLE void reload();
    /// The list's position, in pixels from its top: within 100 the next
    /// older page is asked for (the holder ignores it while one loads or when
    /// none is left).
    Q_INVOKABLE void scrolledTo(qreal distanceFromTop);
    /// The send button with the composer's text. Returns whether the view
    /// empties the field: false when there is nothing to send (blanks only,
    /// nothing pending) or a send already runs.
    Q_INVOKABLE bool send(const QString &text);
    QCoro::Task<bool> submit(QString text);
    /// Files chosen in a picker: the first ten, each checked; invalid ones and
    /// those beyond ten pending are skipped without a message.
    Q_INVOKABLE void addPicked(const QList<QUrl> &chosen);
    QCoro::Task<> addFiles(QStringList files, bool reportInvalid);
    /// Files dropped on the screen: each checked in order; an invalid one
    /// shows its reason. Ends the dragging state.
    Q_INVOKABLE void dropFiles(const QList<QUrl> &dropped);
    Q_INVOKABLE void removeAttachment(int index);
    /// "Call": the other party's number, while registered.
    Q_INVOKABLE void call();
    QCoro::Task<bool> placeCall();
    /// The contact button: the contact's page, or the contacts section to add
    /// one; "Contact data is not available yet" without a number.
    Q_INVOKABLE void contactAction();

Q_SIGNALS:
    void changed();
    void draggingChanged();
    void messageBarChanged();
    /// The list goes to its end after this frame (animated after a send).
    void scrollToEndRequested(bool animated);
    /// A failed send's text, for the composer when it is empty.
    void draftRestored(const QString &text);

private:
    void show(const QString &text, bool isError);
    void rowsAppended(int first, int last);

    Container &m_container;
    qint64 m_conversationId;
    Services m_services;
    std::shared_ptr<TimelineNotifier> m_timeline;
    std::shared_ptr<ConversationsNotifier> m_conversations;
    std::shared_ptr<MediaPickerService> m_picker;
    TimelineRowsModel *m_model;
    bool m_dragging = false;
    bool m_sendFailed = false;
    bool m_opened = false;
};

} // namespace corvane

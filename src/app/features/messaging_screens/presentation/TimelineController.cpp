/*
 * Runs the timeline of one conversation: loading and paging messages, sending, attaching files,
 * calling and going to the contact. Messages, pending files and errors live in the
 * TimelineNotifier, while name and number are looked up in the conversations notifier; the getters
 * read both afresh, and a state change of either is passed on as changed(). Plain methods start
 * the coroutines, which check after an await that the controller still exists. start() has to come
 * first: until then listView() reports the spinner.
 */
#include "features/messaging_screens/presentation/TimelineController.h"

#include "core/error/ErrorHandler.h"
#include "core/utils/Logging.h"
#include "features/call_screens/CallScreensProviders.h"
#include "features/call_screens/domain/PlaceCall.h"
#include "features/messaging_screens/domain/MessagingRules.h"
#include "features/notifications/data/NotificationService.h"

#include <QFileInfo>
#include <QTimer>

namespace corvane {

namespace {

// The limit is inclusive: at a distance of 100 older messages are still requested, at 101 they are
// not.
constexpr qreal loadMoreDistance = 100;

} // namespace

TimelineController::TimelineController(Container &container, qint64 conversationId, Services services,
                                       QObject *parent)
    : QObject(parent), m_container(container), m_conversationId(conversationId), m_services(std::move(services)),
      m_timeline(container.read(timelineProvider(conversationId))),
      m_conversations(container.read(conversationsProvider)),
      m_picker(container.read(mediaPickerServiceProvider)),
      m_model(new TimelineRowsModel(m_timeline, QTimeZone::systemTimeZone(),
                                    [] { return QDate::currentDate(); }, this)) {
    connect(m_timeline.get(), &StateNotifierBase::stateChanged, this, &TimelineController::changed);
    connect(m_conversations.get(), &StateNotifierBase::stateChanged, this, &TimelineController::changed);
    // New messages at the end bring the list to its end; older pages put in
    // front keep the rows in view where they are.
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { rowsAppended(first, last); });
}

TimelineController::~TimelineController() {
    // Takes back what open() registered with the notification service; a controller that was never
    // opened registered nothing.
    if (m_opened)
        m_container.read(notificationServiceProvider)->clearActiveConversationId(QString::number(m_conversationId));
}

// Searches the conversations now held by the notifier and returns a copy. The result is empty
// while this id is not among them, so each caller needs its own fallback, such as the generic
// title or an empty number.
std::optional<Conversation> TimelineController::conversation() const {
    for (const Conversation &c : m_conversations->state().conversations) {
        if (c.id == m_conversationId)
            return c;
    }
    return std::nullopt;
}

QString TimelineController::title() const {
    const auto c = conversation();
    return c ? c->displayName() : tr("Conversation");
}

QString TimelineController::subtitle() const {
    const auto c = conversation();
    return c ? c->externalNumber : QString();
}

bool TimelineController::hasContact() const {
    const auto c = conversation();
    return c && c->contact.has_value();
}

// The order matters: messages already held stay in view during a reload or after an error.
// Counting "not opened yet" as loading keeps "empty" from showing before the first load has begun.
QString TimelineController::listView() const {
    const TimelineState &s = m_timeline->state();
    if (!s.messages.isEmpty())
        return QStringLiteral("rows");
    if (s.isLoading || !m_opened)
        return QStringLiteral("spinner");
    if (s.error)
        return QStringLiteral("error");
    return QStringLiteral("empty");
}

QString TimelineController::errorText() const { return m_timeline->state().error.value_or(QString()); }

// Built anew from the pending paths at each call. A file that no longer exists on disk keeps its
// entry, with an empty size text.
QVariantList TimelineController::attachments() const {
    QVariantList out;
    for (const QString &path : m_timeline->state().pendingAttachments) {
        const QFileInfo info(path);
        out.append(QVariantMap{{QStringLiteral("path"), path},
                               {QStringLiteral("url"), QUrl::fromLocalFile(path)},
                               {QStringLiteral("name"), info.fileName()},
                               {QStringLiteral("extension"), MessagingRules::fileExtension(path).toUpper()},
                               {QStringLiteral("kind"), MessagingRules::thumbnailKind(path)},
                               {QStringLiteral("sizeText"),
                                info.exists() ? MessagingRules::fileSizeText(info.size()) : QString()}});
    }
    return out;
}

QString TimelineController::composerHint() const {
    return m_timeline->state().pendingAttachments.isEmpty() ? tr("Type a message...") : tr("Add a caption...");
}

void TimelineController::setDragging(bool dragging) {
    if (m_dragging == dragging)
        return;
    m_dragging = dragging;
    Q_EMIT draggingChanged();
}

void TimelineController::setMessageBar(MessageBarController *messages) {
    if (m_services.messages == messages)
        return;
    m_services.messages = messages;
    Q_EMIT messageBarChanged();
}

void TimelineController::start() { open(); }

// Serves both the first load and reload(), so a reload registers the conversation again and ends
// by scrolling to the end.
QCoro::Task<> TimelineController::open() {
    QPointer<TimelineController> self(this);
    // Set before the await, since the destructor relies on it even when the screen closes during
    // the load.
    m_opened = true;
    m_container.read(notificationServiceProvider)->setActiveConversationId(QString::number(m_conversationId));
    Q_EMIT changed();
    const std::shared_ptr<TimelineNotifier> timeline = m_timeline;
    co_await timeline->load();
    if (!self)
        co_return;
    Q_EMIT scrollToEndRequested(false);
}

void TimelineController::reload() { open(); }

// Does nothing while a first load or a further page is under way, when no older page is left, or
// when there are no messages to page back from.
void TimelineController::scrolledTo(qreal distanceFromTop) {
    const TimelineState &s = m_timeline->state();
    if (distanceFromTop > loadMoreDistance || s.isLoading || s.isLoadingMore || !s.hasMore || s.messages.isEmpty())
        return;
    m_timeline->loadMore();
}

// With 20 rows shown, one new message arrives as first = last = 20 in a model of 21 rows and
// scrolls. An older page put in front has first = 0 and does not, nor does the first page filling
// an empty model.
void TimelineController::rowsAppended(int first, int last) {
    // Rows added after the ones already shown; the first page is brought
    // into view by open(), older pages put in front leave the view alone.
    if (first > 0 && last == m_model->rowCount() - 1)
        Q_EMIT scrollToEndRequested(false);
}

// True means that sending has begun, not that it succeeded; a later failure comes back through
// draftRestored(). Blank text is refused unless files are pending, in which case they go out with
// an empty text.
bool TimelineController::send(const QString &text) {
    const QString trimmed = text.trimmed();
    const TimelineState &s = m_timeline->state();
    if (s.isSending || (trimmed.isEmpty() && s.pendingAttachments.isEmpty()))
        return false;
    submit(trimmed);
    return true;
}

QCoro::Task<bool> TimelineController::submit(QString text) {
    QPointer<TimelineController> self(this);
    const std::shared_ptr<TimelineNotifier> timeline = m_timeline;
    // A new attempt clears the mark of the last failure before its own result is known.
    if (m_sendFailed) {
        m_sendFailed = false;
        Q_EMIT changed();
    }
    // The text is moved into the notifier's call, so this copy is what a failed send can give
    // back.
    const QString kept = text;
    const bool sent = co_await timeline->sendMessage(std::move(text));
    if (!self)
        co_return sent;
    if (sent) {
        Q_EMIT scrollToEndRequested(true);
    } else {
        // The pending files stay with the holder; the text goes back to the
        // composer so that nothing typed is lost and the send can be repeated.
        qCWarning(lcMessaging).noquote() << "Sending to conversation" << m_conversationId << "failed:"
                                         << m_timeline->state().error.value_or(QString());
        m_sendFailed = true;
        Q_EMIT changed();
        Q_EMIT draftRestored(kept);
    }
    co_return sent;
}

// Picked files that fail validation are left out without a message, unlike dropped ones.
void TimelineController::addPicked(const QList<QUrl> &chosen) { addFiles(MediaPickerService::pickedFiles(chosen), false); }

// A URL that is not a local file is passed on as text, so validation decides on it as on the
// others.
void TimelineController::dropFiles(const QList<QUrl> &dropped) {
    QStringList files;
    for (const QUrl &url : dropped)
        files << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    addFiles(files, true);
}

// Takes the list by value because the loop reads it again after each suspension, when the caller's
// list may be gone. Files are checked one at a time, which keeps their order, and an invalid one
// does not stop those after it.
QCoro::Task<> TimelineController::addFiles(QStringList files, bool reportInvalid) {
    QPointer<TimelineController> self(this);
    const std::shared_ptr<MediaPickerService> picker = m_picker;
    const std::shared_ptr<TimelineNotifier> timeline = m_timeline;
    for (const QString &file : files) {
        const MediaValidationResult result = co_await picker->validateFile(file);
        if (!self)
            co_return;
        if (result.isValid) {
            timeline->addAttachments({file});
        } else if (reportInvalid) {
            show(result.errorMessage.value_or(tr("Invalid file")), true);
        }
    }
    // For a drop, the dragging state ends only after the last file has been checked.
    if (reportInvalid)
        setDragging(false);
}

void TimelineController::removeAttachment(int index) { m_timeline->removeAttachment(index); }

void TimelineController::call() { placeCall(); }

QCoro::Task<bool> TimelineController::placeCall() {
    // The subtitle is the conversation's number, and is empty when the conversation is not found,
    // so that case ends here too.
    const QString number = subtitle().trimmed();
    if (number.isEmpty()) {
        show(tr("Phone number is not available"), true);
        co_return false;
    }
    QPointer<TimelineController> self(this);
    // The qualified name is needed: inside the class, plain placeCall would find this member
    // instead of the free function.
    const PlaceCallResult result = co_await corvane::placeCall(m_services.calls, number, lcMessaging(),
                                                               QStringLiteral("Call from a conversation failed: "));
    if (!self)
        co_return result.placed();
    if (!result.placed()) {
        show(result.message(), true);
        co_return false;
    }
    if (m_services.router)
        m_services.router->push(QStringLiteral("/call"));
    co_return true;
}

// A missing conversation or a blank number gives a notice that is not marked as an error.
// Otherwise a contact with id 7 leads to "/contacts/7", and a number without a contact to the
// contacts list.
void TimelineController::contactAction() {
    const auto c = conversation();
    if (!c || c->externalNumber.trimmed().isEmpty()) {
        show(tr("Contact data is not available yet"), false);
        return;
    }
    if (!m_services.router)
        return;
    if (c->contact)
        m_services.router->go(QStringLiteral("/contacts/%1").arg(c->contact->id));
    else
        m_services.router->go(QStringLiteral("/contacts"));
}

void TimelineController::show(const QString &text, bool isError) {
    if (m_services.messages)
        m_services.messages->show(text, isError);
}

} // namespace corvane

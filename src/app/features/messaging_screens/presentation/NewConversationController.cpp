/*
 * Searches the contacts and starts a conversation with a typed number or a contact row. The first
 * load, the debounce timer, the favourites chip, clearing and retrying all end in loadContacts(),
 * which fills the row model behind listView(). Both ways of starting end in create(), which moves
 * on to the timeline or shows a message. These two are coroutines that may outlive the controller,
 * so they hold what they await in locals and check a QPointer before touching members again.
 */
#include "features/messaging_screens/presentation/NewConversationController.h"

#include "core/error/ErrorHandler.h"
#include "core/utils/Logging.h"
#include "features/messaging/data/MessagingRepository.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/messaging_screens/domain/MessagingRules.h"

namespace corvane {

void RecipientRowsModel::setContacts(QList<SmsContactDto> contacts) {
    beginResetModel();
    m_rows = std::move(contacts);
    endResetModel();
}

int RecipientRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant RecipientRowsModel::data(const QModelIndex &index, int role) const {
    // An index of another model, or one past the last row, gives an empty value here, so the at()
    // below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SmsContactDto &c = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return c.name();
    case SubtitleRole: return MessagingRules::contactSubtitle(c);
    case InitialsRole: return MessagingRules::contactInitials(c.name());
    case AvatarUrlRole: return c.avatarUrl.value_or(QString());
    case IsFavoriteRole: return c.isFavorite;
    default: return {};
    }
}

QHash<int, QByteArray> RecipientRowsModel::roleNames() const {
    return {{NameRole, "name"}, {SubtitleRole, "subtitle"}, {InitialsRole, "initials"},
            {AvatarUrlRole, "avatarUrl"}, {IsFavoriteRole, "isFavorite"}};
}

NewConversationController::NewConversationController(Container &container, qint64 phoneNumberId, Services services,
                                                     QObject *parent)
    : QObject(parent), m_container(container), m_phoneNumberId(phoneNumberId), m_services(std::move(services)),
      m_repository(container.read(messagingRepositoryProvider)),
      m_conversations(container.read(conversationsProvider)), m_contacts(new RecipientRowsModel(this)) {
    m_searchDelay.setSingleShot(true);
    m_searchDelay.setInterval(searchDelayMs);
    // The text is read when the timer fires, not when it was started, so the request carries the
    // latest search.
    connect(&m_searchDelay, &QTimer::timeout, this, [this] { loadContacts(currentSearch()); });
}

void NewConversationController::setSearchText(const QString &text) {
    if (m_searchText == text)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    // Restarted on every change: one request once typing pauses.
    m_searchDelay.start();
}

void NewConversationController::setPhoneText(const QString &text) {
    if (m_phoneText == text)
        return;
    m_phoneText = text;
    Q_EMIT phoneTextChanged();
    // canStart depends on the phone text but notifies through changed(), so its bindings need this
    // second signal.
    Q_EMIT changed();
}

bool NewConversationController::canStart() const { return MessagingRules::canStart(m_phoneText, m_creating); }

// Rows win over the other states: with 20 contacts shown, a reload or its failure leaves them in
// view, and only an empty model gives way to the spinner or the error.
QString NewConversationController::listView() const {
    const bool none = m_contacts->rowCount() == 0;
    if (m_loading && none)
        return QStringLiteral("spinner");
    if (m_error && none)
        return QStringLiteral("error");
    if (none)
        return QStringLiteral("empty");
    return QStringLiteral("rows");
}

void NewConversationController::setMessageBar(MessageBarController *messages) {
    if (m_services.messages == messages)
        return;
    m_services.messages = messages;
    Q_EMIT messageBarChanged();
}

// An empty field means no search at all, not a search for "".
std::optional<QString> NewConversationController::currentSearch() const {
    if (m_searchText.isEmpty())
        return std::nullopt;
    return m_searchText;
}

void NewConversationController::start() { loadContacts(std::nullopt); }

void NewConversationController::close() {
    if (m_services.router)
        m_services.router->go(QStringLiteral("/messages"));
}

void NewConversationController::clearSearch() {
    // A timeout still pending would send a second request after the one below.
    m_searchDelay.stop();
    if (!m_searchText.isEmpty()) {
        m_searchText.clear();
        Q_EMIT searchTextChanged();
    }
    loadContacts(std::nullopt);
}

void NewConversationController::retry() { loadContacts(std::nullopt); }

void NewConversationController::toggleFavorites() {
    m_favoritesOnly = !m_favoritesOnly;
    Q_EMIT changed();
    loadContacts(currentSearch());
}

// The task runs up to its first suspension at the call itself, so loading is already announced
// when the caller goes on. A failure sets the error and keeps the previous rows.
QCoro::Task<> NewConversationController::loadContacts(std::optional<QString> search) {
    QPointer<NewConversationController> self(this);
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    // Left unset, not false, while the chip is off: the repository gets either true or no value.
    std::optional<bool> favorites;
    if (m_favoritesOnly)
        favorites = true;
    // The coroutine's own reference keeps the repository alive if the controller is destroyed
    // while the request is out.
    const std::shared_ptr<MessagingRepository> repository = m_repository;
    std::exception_ptr failure;
    SmsContactsResponse answer;
    try {
        answer = co_await repository->fetchContacts(favorites, search);
    } catch (...) {
        // Only stored here, so that the check for a destroyed controller comes before either
        // outcome touches a member.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Earlier answers are not cancelled: whichever arrives last is shown.
    if (failure) {
        m_error = ErrorHandler::message(failure);
        qCWarning(lcMessaging).noquote() << "Loading contacts for a new conversation failed:" << *m_error;
    } else {
        m_contacts->setContacts(std::move(answer.data));
    }
    m_loading = false;
    Q_EMIT changed();
}

void NewConversationController::startTyped() {
    if (!canStart())
        return;
    create(MessagingRules::typedRecipient(m_phoneText));
}

// With 3 contacts, rows 0 to 2 pass and -1 or 3 does nothing. The typed number plays no part, so
// m_creating is tested directly instead of through canStart().
void NewConversationController::startWithContact(int row) {
    if (m_creating || row < 0 || row >= m_contacts->rowCount())
        return;
    create(MessagingRules::recipientNumber(m_contacts->contacts().at(row)));
}

// Does not test m_creating itself: the callers must do so before they start it.
QCoro::Task<bool> NewConversationController::create(QString number) {
    QPointer<NewConversationController> self(this);
    m_creating = true;
    Q_EMIT changed();
    const std::shared_ptr<ConversationsNotifier> conversations = m_conversations;
    const qint64 line = m_phoneNumberId;
    const std::optional<Conversation> created = co_await conversations->createConversation(std::move(number), line);
    // With the screen gone there is no message and no navigation, but an awaiting caller still
    // learns the outcome.
    if (!self)
        co_return created.has_value();
    m_creating = false;
    Q_EMIT changed();
    if (!created) {
        // The holder keeps the failure; the screen says it was not started.
        const QString reason = conversations->state().error.value_or(QString());
        if (m_services.messages)
            m_services.messages->show(reason.isEmpty() ? tr("Could not start the conversation")
                                                       : tr("Could not start the conversation: %1").arg(reason),
                                      true);
        co_return false;
    }
    // A new conversation with id 42 opens "/messages/timeline/42".
    if (m_services.router)
        m_services.router->go(QStringLiteral("/messages/timeline/%1").arg(created->id));
    co_return true;
}

} // namespace corvane

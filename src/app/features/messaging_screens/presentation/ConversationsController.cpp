/*
 * Feeds the conversation list view from the shared conversations notifier. Each state change runs
 * sync, which filters the conversations by the search text, hands the result to the row model and
 * emits changed for the values computed on demand, such as number counts. The model compares new
 * rows with old ones and reports a single moved row as a move, so the view can keep its other
 * rows. User actions go to the notifier, the router or the message bar; what the notifier changes
 * comes back through sync.
 */
#include "features/messaging_screens/presentation/ConversationsController.h"

#include "features/messaging_screens/domain/MessagingRules.h"

#include <QTimeZone>

#include <algorithm>

namespace corvane {

namespace {

QList<qint64> idsOf(const QList<Conversation> &conversations) {
    QList<qint64> ids;
    ids.reserve(conversations.size());
    for (const Conversation &c : conversations)
        ids.append(c.id);
    return ids;
}

/// The row that moved when `next` is `previous` with one id taken out and
/// put elsewhere (a conversation with news goes to the top); -1 otherwise.
std::pair<int, int> singleMove(const QList<qint64> &previous, const QList<qint64> &next) {
    // Equal lists leave here, so at least one position differs below and the first loop stops
    // before the end.
    if (previous.size() != next.size() || previous == next)
        return {-1, -1};
    const int n = int(next.size());
    int first = 0;
    // The equal head and tail are trimmed, leaving the span the move touched. From 1,2,3,4 to
    // 3,1,2,4 the span is rows 0 to 2; the new first id, 3, was the old last one, and 1,2 follows
    // unchanged but shifted, so the result is {2, 0}. A swap of two neighbours fits both patterns
    // and is reported as a move up.
    while (first < n && previous[first] == next[first])
        ++first;
    int last = n - 1;
    while (last > first && previous[last] == next[last])
        --last;
    // Moved up: next[first] came from previous[last].
    if (next[first] == previous[last] && previous.mid(first, last - first) == next.mid(first + 1, last - first))
        return {last, first};
    // Moved down: previous[first] went to next[last].
    if (previous[first] == next[last] && previous.mid(first + 1, last - first) == next.mid(first, last - first))
        return {first, last};
    return {-1, -1};
}

QString avatarUrlOf(const Conversation &c) {
    // The contact's picture goes before the conversation's own, but an empty text counts as none.
    if (c.contact && c.contact->avatar && !c.contact->avatar->isEmpty())
        return *c.contact->avatar;
    return c.avatar.value_or(QString());
}

// The pictograph a picture's preview starts with; drawn as an icon instead,
// since not every desktop font has it.
const QString photoMark = QStringLiteral("📷 ");

// Initials of a bare number ("(5") say nothing: the views show a person instead.
QString shownInitials(const Conversation &c) {
    const QString initials = c.displayInitials();
    return std::any_of(initials.begin(), initials.end(), [](QChar ch) { return ch.isLetter(); }) ? initials : QString();
}

QString quoted(const QString &name) { return QStringLiteral("\"%1\"").arg(name); }

} // namespace

// The clock is asked anew for each time text, while the zone is read once here and kept for the
// model's life.
ConversationRowsModel::ConversationRowsModel(std::function<QDateTime()> now, QObject *parent)
    : RecordListModel(parent), m_now(std::move(now)), m_zone(QTimeZone::systemTimeZone()) {}

void ConversationRowsModel::setConversations(QList<Conversation> conversations) {
    // An unchanged list emits no model signal, so sync may run after any state change without
    // disturbing the view.
    if (conversations == m_rows)
        return;
    // Both id lists are taken before `conversations` is moved from, since they are still needed
    // afterwards.
    const QList<qint64> previous = idsOf(m_rows);
    const QList<qint64> next = idsOf(conversations);
    const auto [from, to] = singleMove(previous, next);
    if (from >= 0) {
        // Qt wants the destination as the row to insert before, counted while the moved row is
        // still in place. Moving row 0 down to row 2 therefore passes 3, while moving row 2 up to
        // row 0 passes 0.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        // The rows may change only between the begin and end calls, or the view's idea of the
        // order and the data part ways.
        m_rows = std::move(conversations);
        endMoveRows();
        // A move reports position only, and the records may differ in content too (a new preview
        // or count), so all rows are announced as changed. There is at least one row here, as a
        // move needs two.
        Q_EMIT dataChanged(index(0), index(int(m_rows.size() - 1)));
        return;
    }
    moveRows(previous, next, [&] { m_rows = std::move(conversations); });
}

// A flat list: a valid parent is a row, and rows have no children.
int ConversationRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ConversationRowsModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Conversation &c = m_rows.at(index.row());
    switch (role) {
    case ConversationIdRole: return c.id;
    case Qt::DisplayRole:
    case NameRole: return c.displayName();
    case UnreadRole: return c.unreadCount > 0;
    case TimeTextRole:
        return c.lastMessageAt ? MessagingRules::conversationTime(*c.lastMessageAt, m_now(), m_zone)
                               : QString();
    case PreviewRole: {
        // The mark is cut off here and PreviewIconRole reports it as an icon, both working from
        // the same preview: "📷 Photo" gives the text "Photo" and the icon "image". The prefix must
        // match photoMark exactly, its blank included, or the text keeps the pictograph and no
        // icon is shown.
        const QString preview = MessagingRules::previewText(c);
        return preview.startsWith(photoMark) ? preview.mid(photoMark.size()) : preview;
    }
    case PreviewIconRole:
        return MessagingRules::previewText(c).startsWith(photoMark) ? QStringLiteral("image") : QString();
    case BadgeRole: return c.unreadCount > 0 ? MessagingRules::unreadBadge(c.unreadCount) : QString();
    case InitialsRole: return shownInitials(c);
    case AvatarUrlRole: return avatarUrlOf(c);
    case AvatarColorRole: return MessagingRules::avatarColor(c.displayName());
    case ExternalNumberRole: return c.externalNumber;
    case HasContactRole: return c.contact.has_value();
    case PinnedRole: return c.isPinned;
    case MutedRole: return c.isMuted;
    }
    return {};
}

// Views find the roles by these names, so renaming one here breaks its bindings without a compile
// error.
QHash<int, QByteArray> ConversationRowsModel::roleNames() const {
    return {{ConversationIdRole, "conversationId"}, {NameRole, "name"},
            {UnreadRole, "unread"},                 {TimeTextRole, "timeText"},
            {PreviewRole, "preview"},               {PreviewIconRole, "previewIcon"},
            {BadgeRole, "badge"},
            {InitialsRole, "initials"},             {AvatarUrlRole, "avatarUrl"},
            {AvatarColorRole, "avatarColor"},       {ExternalNumberRole, "externalNumber"},
            {HasContactRole, "hasContact"},         {PinnedRole, "pinned"},
            {MutedRole, "muted"}};
}

ConversationsController::ConversationsController(Container &container, Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_conversations(container.read(conversationsProvider)),
      m_rows(new ConversationRowsModel([] { return QDateTime::currentDateTime(); }, this)) {
    // Connected before the first sync, which takes in whatever the notifier already holds; later
    // changes arrive through the signal.
    connect(m_conversations.get(), &StateNotifierBase::stateChanged, this, &ConversationsController::sync);
    sync();
}

void ConversationsController::sync() {
    QList<Conversation> shown;
    // Trimmed only for matching, so a query of blanks shows every conversation while m_query keeps
    // the text as typed.
    const QString query = m_query.trimmed();
    for (const Conversation &c : state().conversations)
        if (query.isEmpty() || MessagingRules::conversationMatches(c, query))
            shown.append(c);
    m_rows->setConversations(std::move(shown));
    // Emitted even when the rows stayed the same, because numbers, counts and body are read from
    // the state and may have changed on their own.
    Q_EMIT changed();
}

QVariantList ConversationsController::numbers() const {
    QVariantList out;
    for (const PhoneNumber &number : state().phoneNumbers)
        out.append(QVariantMap{{QStringLiteral("id"), number.id},
                               {QStringLiteral("formattedNumber"), number.formattedNumber},
                               {QStringLiteral("unread"), number.unreadMessagesCount},
                               {QStringLiteral("missed"), number.missedCallsCount},
                               {QStringLiteral("selected"), number.id == state().selectedPhoneNumberId}});
    // With no number selected, the comparison with the empty optional is false for each entry, so
    // none is marked.
    return out;
}

int ConversationsController::otherNumbersUnread() const {
    qint64 total = 0;
    // With no number selected, all of them count. Negative counts are taken as 0, so they cannot
    // lower the others' sum, and the total is capped at 1073741824 to fit an int.
    for (const PhoneNumber &number : state().phoneNumbers)
        if (number.id != state().selectedPhoneNumberId)
            total += qMax<qint64>(0, number.unreadMessagesCount);
    return int(qMin<qint64>(total, 1 << 30));
}

QString ConversationsController::numberText() const {
    const auto number = state().selectedPhoneNumber();
    return number ? number->formattedNumber : QString();
}

int ConversationsController::unreadCount() const {
    const auto number = state().selectedPhoneNumber();
    return number ? int(qMax<qint64>(0, number->unreadMessagesCount)) : 0;
}

int ConversationsController::missedCount() const {
    const auto number = state().selectedPhoneNumber();
    return number ? int(qMax<qint64>(0, number->missedCallsCount)) : 0;
}

QString ConversationsController::body() const { return MessagingRules::conversationsBody(state()); }

void ConversationsController::setQuery(const QString &query) {
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    sync();
}

void ConversationsController::setMessageBar(MessageBarController *messages) {
    if (m_services.messages == messages)
        return;
    m_services.messages = messages;
    Q_EMIT messageBarChanged();
}

// Fetches only what is lacking, so it can be called again: numbers first, then the conversations
// of one number. A number without conversations is asked for again at each call, unless a load is
// running.
void ConversationsController::start() {
    const ConversationsState &s = state();
    if (s.phoneNumbers.isEmpty()) {
        if (!s.isLoading)
            m_conversations->loadPhoneNumbers();
        return;
    }
    // The first number stands in when none is selected. first() is evaluated even if one is, which
    // the return above for an empty list makes possible.
    if (s.conversations.isEmpty() && !s.isLoadingConversations)
        m_conversations->selectPhoneNumber(s.selectedPhoneNumberId.value_or(s.phoneNumbers.first().id));
}

void ConversationsController::retry() { m_conversations->loadPhoneNumbers(); }

// The returned task is dropped; the coroutine runs on to its end by itself.
void ConversationsController::refresh() { reload(); }

QCoro::Task<> ConversationsController::reload() {
    // The controller may be destroyed during the wait, so `self` is checked before any member is
    // touched again. The local shared pointer keeps the notifier alive until its refresh has
    // finished, even if the controller has let go of it.
    QPointer<ConversationsController> self(this);
    const std::shared_ptr<ConversationsNotifier> conversations = m_conversations;
    m_refreshing = true;
    Q_EMIT changed();
    co_await conversations->refresh();
    if (!self)
        co_return;
    m_refreshing = false;
    Q_EMIT changed();
}

void ConversationsController::selectNumber(qint64 phoneNumberId) { m_conversations->selectPhoneNumber(phoneNumberId); }

// Needs a selected number, which goes along as the route's argument for the new conversation to be
// sent from.
void ConversationsController::newConversation() {
    const auto selected = state().selectedPhoneNumberId;
    if (!selected || !m_services.router)
        return;
    m_services.router->go(QStringLiteral("/messages/new"), QVariant::fromValue<qint64>(*selected));
}

void ConversationsController::open(qint64 conversationId) {
    const auto conversation = find(conversationId);
    if (!conversation)
        return;
    m_conversations->markConversationAsRead(conversationId);
    // The workspace shows the timeline beside the list: it replaces the
    // conversation shown before instead of piling up on it.
    if (m_services.router)
        m_services.router->go(QStringLiteral("/messages/timeline/%1").arg(conversationId));
}

// Gathers what the row's menu shows in one map, empty for an unknown id. A contactId of -1 means
// there is no contact, in step with the "Create Contact" label.
QVariantMap ConversationsController::options(qint64 conversationId) const {
    const auto c = find(conversationId);
    if (!c)
        return {};
    const QString name = c->displayName();
    return {{QStringLiteral("conversationId"), c->id},
            {QStringLiteral("name"), name},
            {QStringLiteral("contactName"), c->name},
            {QStringLiteral("number"), c->externalNumber},
            {QStringLiteral("initials"), shownInitials(*c)},
            {QStringLiteral("avatarUrl"), avatarUrlOf(*c)},
            {QStringLiteral("contactId"), c->contact ? c->contact->id : qint64(-1)},
            {QStringLiteral("contactAction"), c->contact ? tr("View Contact") : tr("Create Contact")},
            {QStringLiteral("pinAction"), c->isPinned ? tr("Unpin") : tr("Pin")},
            {QStringLiteral("muteAction"), c->isMuted ? tr("Unmute") : tr("Mute")},
            {QStringLiteral("deleteQuestion"),
             tr("Are you sure you want to delete the conversation with %1?").arg(quoted(name))}};
}

void ConversationsController::archive(qint64 conversationId) {
    if (const auto c = find(conversationId))
        show(tr("Archived %1").arg(quoted(c->displayName())));
}

void ConversationsController::confirmDelete(qint64 conversationId) {
    if (find(conversationId))
        show(tr("Conversation deleted"));
}

void ConversationsController::togglePin(qint64 conversationId) {
    if (const auto c = find(conversationId))
        show((c->isPinned ? tr("Unpinned %1") : tr("Pinned %1")).arg(quoted(c->displayName())));
}

void ConversationsController::toggleMute(qint64 conversationId) {
    if (const auto c = find(conversationId))
        show((c->isMuted ? tr("Unmuted %1") : tr("Muted %1")).arg(quoted(c->displayName())));
}

// Conversations carry a copy of their contact's details, so the list is fetched anew to show the
// saved ones.
void ConversationsController::contactSaved() { refresh(); }

// Searches the whole state, not the filtered rows, so a conversation hidden by the query is still
// found. The result is a copy and stays usable when the state is replaced afterwards.
std::optional<Conversation> ConversationsController::find(qint64 conversationId) const {
    for (const Conversation &c : state().conversations)
        if (c.id == conversationId)
            return c;
    return std::nullopt;
}

// Without a message bar the text is dropped.
void ConversationsController::show(const QString &text, bool isError) {
    if (m_services.messages)
        m_services.messages->show(text, isError);
}

} // namespace corvane

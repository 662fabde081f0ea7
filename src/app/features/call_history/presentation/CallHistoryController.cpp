/*
 * Connects one history view to the list model, the call operations, the router and the messaging
 * holders. Reads come from the model, whose changed() is passed on as this object's own. Writes
 * take the other way round: a filter or a load goes to a holder in the container, and its new
 * state comes back through the model. Calling and messaging are coroutines that may outlast the
 * view, so they test a QPointer to this object after each wait before using members again.
 */
#include "features/call_history/presentation/CallHistoryController.h"

#include "core/error/ErrorHandler.h"
#include "features/call_history/presentation/AddContactFormController.h"
#include "features/call_screens/CallScreensProviders.h"
#include "features/call_screens/domain/PlaceCall.h"
#include "features/contacts/domain/ContactFormNotifier.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "shared/widgets/MessageBarController.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QTimer>
#include <QTimeZone>

Q_LOGGING_CATEGORY(lcHistory, "corvane.history")

namespace corvane {

namespace {

// Compares with toString() instead of keeping a second table, so the texts accepted here are the
// ones the filter property gives out.
std::optional<MobileCallFilter> filterFromString(const QString &value) {
    for (MobileCallFilter f : {MobileCallFilter::all, MobileCallFilter::missed, MobileCallFilter::incoming,
                               MobileCallFilter::outgoing}) {
        if (toString(f) == value)
            return f;
    }
    return std::nullopt;
}

} // namespace

CallHistoryController::CallHistoryController(Container &container, CallHistoryListModel::Mode mode, Services services,
                                             QObject *parent)
    : QObject(parent), m_container(container), m_mode(mode), m_services(std::move(services)),
      m_model(new CallHistoryListModel(container, mode, this)) {
    connect(m_model, &CallHistoryListModel::changed, this, &CallHistoryController::changed);
}

// Takes the unfiltered load state together with the filtered count, since calls may be loaded
// while the filter keeps none of them.
QString CallHistoryController::listView() const {
    return HistoryRules::toString(HistoryRules::chooseListView(m_model->callsState(), m_model->filteredCount()));
}

// Depends on the mode alone, which is set once in the constructor; the property is CONSTANT, so
// QML would not notice a later change.
QVariantList CallHistoryController::filters() const {
    QVariantList out;
    auto add = [&out](MobileCallFilter value, const QString &label) {
        out.append(QVariantMap{{QStringLiteral("value"), toString(value)}, {QStringLiteral("label"), label}});
    };
    add(MobileCallFilter::all, tr("All"));
    add(MobileCallFilter::missed, tr("Missed"));
    if (m_mode == CallHistoryListModel::Mode::screen) {
        add(MobileCallFilter::incoming, tr("Incoming"));
        add(MobileCallFilter::outgoing, tr("Outgoing"));
    }
    return out;
}

QString CallHistoryController::emptyTitle() const {
    if (m_mode == CallHistoryListModel::Mode::panel)
        return HistoryRules::panelEmptyText(m_model->filter() == MobileCallFilter::missed ? CallFilter::missed
                                                                                           : CallFilter::all);
    return HistoryRules::screenEmptyTexts(m_model->filter()).title;
}

// The panel's empty view has a title only. The icon below is looked up the same way in both modes.
QString CallHistoryController::emptyLine() const {
    return m_mode == CallHistoryListModel::Mode::panel ? QString() : HistoryRules::screenEmptyTexts(m_model->filter()).line;
}

QString CallHistoryController::emptyIcon() const { return HistoryRules::screenEmptyTexts(m_model->filter()).icon; }

QString CallHistoryController::errorText() const { return m_model->callsState().error.value_or(QString()); }

// Does nothing while there is no recent-calls holder, as do refresh() and the load-more timer.
void CallHistoryController::start() {
    if (const auto calls = m_model->calls())
        calls->load();
}

void CallHistoryController::refresh() {
    if (const auto calls = m_model->calls())
        calls->refresh();
}

// Writes to the filter holder of this mode and emits nothing itself; the rows change once the
// model's follower reports the new filter. The panel accepts two values: "missed" sets
// CallFilter::missed there, while "incoming" is a valid filter but is dropped.
void CallHistoryController::setFilter(const QString &value) {
    const std::optional<MobileCallFilter> filter = filterFromString(value);
    if (!filter)
        return;
    if (m_mode == CallHistoryListModel::Mode::screen) {
        m_container.read(mobileCallFilterProvider)->setFilter(*filter);
    } else if (*filter == MobileCallFilter::all || *filter == MobileCallFilter::missed) {
        m_container.read(callFilterProvider)->setFilter(*filter == MobileCallFilter::missed ? CallFilter::missed
                                                                                            : CallFilter::all);
    }
}

// Called while the view is building its delegates, when changing the model would disturb it, so
// the load waits for the event loop. The flag merges repeated calls before then into one load, and
// is cleared first so that the next page can be scheduled. With this object as the timer's
// context, the callback does not run after its destruction.
void CallHistoryController::loadMoreRowBuilt() {
    if (m_loadMoreScheduled)
        return;
    m_loadMoreScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_loadMoreScheduled = false;
        if (const auto calls = m_model->calls())
            calls->loadMore();
    });
}

void CallHistoryController::edit() { show(tr("Edit mode coming soon"), false); }

// The load-more row has no record either, so it gives an empty map just like a row out of range.
QVariantMap CallHistoryController::details(int row) const {
    const std::optional<CallRecord> record = m_model->recordAt(row);
    if (!record)
        return {};
    const HistoryRules::RowTitle title = m_model->titleAt(row);
    return {{QStringLiteral("title"), title.title},
            {QStringLiteral("number"), HistoryRules::detailNumber(*record)},
            {QStringLiteral("letter"), HistoryRules::avatarLetter(title.title)},
            {QStringLiteral("isContact"), title.isContact},
            {QStringLiteral("contactId"), title.contactId.value_or(-1)},
            {QStringLiteral("phoneNumber"), CallRecordX::effectivePhoneNumber(*record)},
            {QStringLiteral("contactName"), record->contactName.value_or(QString())},
            {QStringLiteral("directionKind"), HistoryRules::directionKind(*record)},
            {QStringLiteral("directionLine"), HistoryRules::directionLine(*record)},
            {QStringLiteral("dateTime"), HistoryRules::dateTimeLine(*record, QTimeZone::systemTimeZone())},
            {QStringLiteral("duration"), CallRecordX::formattedDuration(*record)}};
}

void CallHistoryController::makeCall(const QString &number) { placeCall(number); }

// The number is taken by value: makeCall() does not wait for the task, so a reference could dangle
// once the coroutine is suspended.
QCoro::Task<bool> CallHistoryController::placeCall(QString number) {
    QPointer<CallHistoryController> self(this);
    const PlaceCallResult result =
        co_await corvane::placeCall(m_services.calls, number, lcHistory(), QStringLiteral("History call failed: "));
    // The view closed while the call was being set up. The outcome is still returned, but nothing
    // is shown or opened.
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

void CallHistoryController::openConversation(const QString &number) { showConversation(number); }

// Looks for a conversation with this number, creates one if none matches, then opens its page. The
// holder is kept in a local shared pointer and its state is read anew after the wait, since
// loading may have replaced it.
QCoro::Task<bool> CallHistoryController::showConversation(QString number) {
    const std::shared_ptr<ConversationsNotifier> conversations = m_container.read(conversationsProvider);
    QPointer<CallHistoryController> self(this);
    // The messaging numbers load with the messages section; this may come first.
    if (!conversations->state().selectedPhoneNumberId) {
        co_await conversations->loadPhoneNumbers();
        if (!self)
            co_return false;
    }
    const QString key = HistoryRules::numberKey(number);
    std::optional<qint64> id;
    for (const Conversation &c : conversations->state().conversations) {
        // Numbers are compared by key, not as written. An empty key matches nothing; otherwise a
        // number without a key would open the first conversation that also lacks one.
        if (!key.isEmpty() && HistoryRules::numberKey(c.externalNumber) == key) {
            id = c.id;
            break;
        }
    }
    if (!id) {
        // Needed for creating only: an existing conversation opens even when no number is
        // selected.
        const std::optional<qint64> line = conversations->state().selectedPhoneNumberId;
        if (!line) {
            show(tr("No messaging number is available"), true);
            co_return false;
        }
        const std::optional<Conversation> created = co_await conversations->createConversation(number, *line);
        if (!self)
            co_return false;
        if (!created) {
            show(tr("Could not open the conversation"), true);
            co_return false;
        }
        id = created->id;
    }
    if (m_services.router)
        m_services.router->go(QStringLiteral("/messages/timeline/%1").arg(*id));
    co_return true;
}

// details() gives -1 for a row without a contact, and that value ends here without navigation.
void CallHistoryController::openContact(qint64 contactId) {
    if (contactId < 0 || !m_services.router)
        return;
    m_services.router->go(QStringLiteral("/contacts/%1").arg(contactId));
}

// Without a record, as for the load-more row, the form opens blank. Without an owner, this
// controller becomes the parent and the form lives as long as the view's state.
AddContactFormController *CallHistoryController::addContactForm(QObject *owner, int row) {
    const std::optional<CallRecord> record = m_model->recordAt(row);
    AddContactFormController::Fields prefill;
    if (record) {
        prefill.firstName = record->contactName.value_or(QString());
        prefill.phoneNumber = CallRecordX::effectivePhoneNumber(*record);
    }
    // One form per sheet: the one of an earlier opening goes.
    QObject *parent = owner ? owner : this;
    for (AddContactFormController *earlier : parent->findChildren<AddContactFormController *>(Qt::FindDirectChildrenOnly))
        earlier->deleteLater();
    auto *form = new AddContactFormController(m_container.read(contactFormProvider), m_model->calls(),
                                              m_services.messages, std::move(prefill), parent);
    // The parent frees the form; stating C++ ownership keeps the QML engine from collecting an
    // object it got from an invokable.
    QQmlEngine::setObjectOwnership(form, QQmlEngine::CppOwnership);
    return form;
}

void CallHistoryController::setMessageBar(MessageBarController *messages) {
    if (m_services.messages == messages)
        return;
    m_services.messages = messages;
    Q_EMIT messageBarChanged();
}

// The bar is held by a QPointer, so before one is set, or after it is destroyed, messages are
// dropped.
void CallHistoryController::show(const QString &text, bool isError) {
    if (m_services.messages)
        m_services.messages->show(text, isError);
}

} // namespace corvane

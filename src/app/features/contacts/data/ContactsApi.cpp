/*
 * Turns each contact operation into one HTTP request through the shared client and reads the reply
 * into a typed value. Lists, the quick-access groups and team presence are read from the whole
 * body, which objectBody requires to be an object, while single records go through unwrapData.
 * Nothing is caught here, so a failure of the client or of the parsing reaches whoever awaits the
 * task.
 */
#include "features/contacts/data/ContactsApi.h"

#include "core/network/ApiEndpoints.h"
#include "core/utils/JsonReader.h"

namespace corvane {

namespace {
// List bodies are read as they come: they must be objects.
QJsonObject objectBody(const HttpResponse &response, const QString &what) {
    // Without this check toObject() would give an empty object for a body of another type, and a
    // malformed reply could pass for an empty result.
    if (!response.body.isObject())
        throw JsonReadError(QStringLiteral("%1: expected an object").arg(what));
    return response.body.toObject();
}
} // namespace

// Each operation copies the client before its wait and touches nothing of
// `this` afterwards.

ContactsApi::ContactsApi(std::shared_ptr<DioClient> dio) : m_dio(std::move(dio)) {}

QCoro::Task<PaginatedContacts> ContactsApi::getContacts(int perPage, std::optional<QString> search, int page) {
    QueryParams query;
    // A present but empty search text is still sent; only an absent one leaves the parameter out.
    if (search)
        query.add(QStringLiteral("search"), *search);
    query.add(QStringLiteral("per_page"), QString::number(perPage));
    // With perPage 50, page 1 sends just per_page=50 and page 2 adds page=2; zero and negative
    // pages are left out like page 1.
    if (page > 1)
        query.add(QStringLiteral("page"), QString::number(page));
    const auto dio = m_dio;
    const HttpResponse response = co_await dio->get(ApiEndpoints::contacts, query);
    co_return PaginatedContacts::fromJson(objectBody(response, QStringLiteral("contacts")));
}

QCoro::Task<QuickAccessContacts> ContactsApi::getQuickAccessContacts() {
    const auto dio = m_dio;
    const HttpResponse response = co_await dio->get(ApiEndpoints::contactsQuickAccess);
    co_return QuickAccessContacts::fromJson(objectBody(response, QStringLiteral("quick access")));
}

QCoro::Task<Contact> ContactsApi::getContact(qint64 id) {
    const auto dio = m_dio;
    const HttpResponse response = co_await dio->get(ApiEndpoints::contactById(id));
    co_return Contact::fromJson(unwrapData(response.body));
}

QCoro::Task<Contact> ContactsApi::createContact(CreateContactInput input) {
    const auto dio = m_dio;
    const HttpResponse response = co_await dio->post(ApiEndpoints::contacts, QJsonValue(input.toJson()));
    co_return Contact::fromJson(unwrapData(response.body));
}

QCoro::Task<Contact> ContactsApi::updateContact(qint64 id, UpdateContactInput input) {
    const auto dio = m_dio;
    // Absent fields go out as null and clear the stored value, so the input must carry the fields
    // that are to stay, not just the changed ones.
    const HttpResponse response = co_await dio->put(ApiEndpoints::contactById(id), QJsonValue(input.toJson()));
    co_return Contact::fromJson(unwrapData(response.body));
}

QCoro::Task<> ContactsApi::deleteContact(qint64 id) {
    const auto dio = m_dio;
    // The reply's body is not read: finishing without an exception is the only sign of success.
    co_await dio->del(ApiEndpoints::contactById(id));
}

QCoro::Task<FavoriteToggle> ContactsApi::toggleFavorite(qint64 id) {
    const auto dio = m_dio;
    const HttpResponse response = co_await dio->post(ApiEndpoints::contactToggleFavorite(id));
    co_return FavoriteToggle::fromJson(unwrapData(response.body));
}

QCoro::Task<TeamPresenceResponse> ContactsApi::getTeamPresence() {
    const auto dio = m_dio;
    const HttpResponse response = co_await dio->get(ApiEndpoints::teamPresence);
    co_return TeamPresenceResponse::fromJson(objectBody(response, QStringLiteral("team presence")));
}

} // namespace corvane

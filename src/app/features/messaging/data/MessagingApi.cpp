/*
 * Performs the messaging REST calls and turns their JSON answers into domain objects. Each call is
 * a coroutine that awaits the HTTP client and, where it returns data, checks the body's shape
 * before handing it to the fromJson() readers. Failures are thrown to whoever awaits the call. The
 * class keeps no results between calls; the client is its only state.
 */
#include "features/messaging/data/MessagingApi.h"

#include "core/network/ApiEndpoints.h"
#include "core/network/DioClient.h"
#include "core/utils/JsonReader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>

#include <cmath>

namespace corvane {

namespace {

// A body that is an array, a text or empty ends the call here, so the code behind it can rely on
// having an object.
QJsonObject bodyObject(const HttpResponse &response) {
    if (!response.body.isObject())
        throw JsonReadError(QStringLiteral("response: expected a JSON object"));
    return response.body.toObject();
}

// The object under "data", or the body itself when "data" is missing or null.
QJsonObject dataOrBody(const HttpResponse &response) {
    const QJsonObject body = bodyObject(response);
    const QJsonValue data = body.value(QStringLiteral("data"));
    if (data.isUndefined() || data.isNull())
        return body;
    // A list or text under "data" is an error instead of a reason to use the body, which would
    // otherwise be read as if it were the record.
    if (!data.isObject())
        throw JsonReadError(QStringLiteral("response: \"data\" must be an object"));
    return data.toObject();
}

// Unlike dataOrBody(), this never falls back to the body: whatever is under "data", even nothing,
// goes to readRecords().
template <class T>
QList<T> dataList(const HttpResponse &response, T (*read)(const QJsonObject &), const QString &what) {
    const QJsonObject body = bodyObject(response);
    return readRecords<T>(body.value(QStringLiteral("data")), read, what);
}

} // namespace

MessagingApi::MessagingApi(std::shared_ptr<DioClient> dio) : m_dio(std::move(dio)) {}

QCoro::Task<QList<PhoneNumber>> MessagingApi::getPhoneNumbers() {
    // The local copy lives in the coroutine frame and keeps the client alive while the request is
    // pending, even if this MessagingApi is destroyed meanwhile. The other calls do the same.
    auto dio = m_dio;
    const HttpResponse response = co_await dio->get(ApiEndpoints::smsPhoneNumbers);
    co_return dataList<PhoneNumber>(response, &PhoneNumber::fromJson, QStringLiteral("phone numbers"));
}

QCoro::Task<QList<Conversation>> MessagingApi::getConversations(qint64 phoneNumberId) {
    auto dio = m_dio;
    const HttpResponse response = co_await dio->get(ApiEndpoints::smsPhoneNumberConversations(phoneNumberId));
    co_return dataList<Conversation>(response, &Conversation::fromJson, QStringLiteral("conversations"));
}

QCoro::Task<MessagesResponse> MessagingApi::getMessages(qint64 conversationId, std::optional<qint64> beforeId) {
    auto dio = m_dio;
    QueryParams query;
    if (beforeId)
        query.add(QStringLiteral("before_id"), QString::number(*beforeId));
    const HttpResponse response = co_await dio->get(ApiEndpoints::smsConversationMessages(conversationId), query);
    const QJsonObject body = bodyObject(response);
    MessagesResponse page;
    page.data = readRecords<TimelineMessage>(body.value(QStringLiteral("data")), &TimelineMessage::fromJson,
                                             QStringLiteral("messages"));
    const QJsonValue pagination = body.value(QStringLiteral("pagination"));
    // Pagination is optional: when it is missing or not an object, the messages are still returned
    // and the page keeps its default paging values.
    if (pagination.isObject()) {
        const QJsonObject p = pagination.toObject();
        page.hasMore = readHasMore(p.value(QStringLiteral("has_more")));
        page.nextCursor = readNextCursor(p.value(QStringLiteral("next_cursor")));
    }
    co_return page;
}

QCoro::Task<> MessagingApi::markAsRead(qint64 conversationId) {
    auto dio = m_dio;
    // The response is not looked at, so the call succeeds whenever post() does not throw.
    co_await dio->post(ApiEndpoints::smsMarkAsRead(conversationId));
}

// The text is taken by value because a coroutine may resume after the caller's own string has
// gone; a reference could then dangle.
QCoro::Task<Conversation> MessagingApi::createConversation(QString externalNumber, qint64 phoneNumberId) {
    auto dio = m_dio;
    const QJsonObject body{{QStringLiteral("external_number"), externalNumber},
                           {QStringLiteral("phone_number_id"), phoneNumberId}};
    const HttpResponse response = co_await dio->post(ApiEndpoints::smsConversations, QJsonValue(body));
    co_return Conversation::fromJson(dataOrBody(response));
}

// An absent list and an empty list of attachments both mean a plain JSON message, and only then
// does the caller's type reach the server. Both ways of sending expect the created message back,
// either under "data" or as the body itself.
QCoro::Task<TimelineMessage> MessagingApi::sendMessage(qint64 conversationId, QString content,
                                                       std::optional<QStringList> attachments, QString type) {
    auto dio = m_dio;
    const QString path = ApiEndpoints::smsConversationMessages(conversationId);
    HttpResponse response;
    if (!attachments || attachments->isEmpty()) {
        const QJsonObject body{{QStringLiteral("content"), content}, {QStringLiteral("type"), type}};
        response = co_await dio->post(path, QJsonValue(body));
    } else {
        // Files always travel as an MMS, whatever type the caller asked for.
        MultipartForm form;
        form.field(QStringLiteral("content"), content);
        form.field(QStringLiteral("type"), QStringLiteral("mms"));
        // Every file is read into memory before the request is made, so one unreadable file throws
        // and nothing is sent. The parts are numbered from zero in list order: "attachments[0]",
        // "attachments[1]".
        for (qsizetype i = 0; i < attachments->size(); ++i) {
            const QString &filePath = attachments->at(i);
            QFile file(filePath);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(
                    QStringLiteral("Cannot read attachment %1: %2").arg(filePath, file.errorString()).toStdString());
            const QString fileName = fileNameOf(filePath);
            form.file(QStringLiteral("attachments[%1]").arg(i), file.readAll(), fileName, mediaTypeOf(fileName));
        }
        RequestOptions options;
        options.contentType = QStringLiteral("multipart/form-data");
        response = co_await dio->post(path, std::move(form), options);
    }
    co_return TimelineMessage::fromJson(dataOrBody(response));
}

QCoro::Task<SmsContactsResponse> MessagingApi::getContacts(std::optional<bool> favorites,
                                                           std::optional<QString> search) {
    auto dio = m_dio;
    QueryParams query;
    // An empty search text is left out like an absent one. For favourites, false is the same as
    // absent: it asks for all contacts, not for those that are no favourites.
    if (search && !search->isEmpty())
        query.add(QStringLiteral("search"), *search);
    if (favorites.value_or(false))
        query.add(QStringLiteral("favorites"), QStringLiteral("true"));
    const HttpResponse response = co_await dio->get(ApiEndpoints::smsContacts, query);
    co_return SmsContactsResponse::fromJson(bodyObject(response));
}

// Anything not understood counts as no further page. For example " TRUE ", "1" and 1 give true,
// while "yes", 0, null and an absent value give false.
bool MessagingApi::readHasMore(const QJsonValue &value) {
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        return text == QStringLiteral("true") || text == QStringLiteral("1");
    }
    return false;
}

// Only an absent or null value means no cursor; an empty text is returned as an empty text.
std::optional<QString> MessagingApi::readNextCursor(const QJsonValue &value) {
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Keeps long numeric cursors intact: 1234567 stays "1234567", where the general number
        // form would shorten it to "1.23457e+06".
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Only arrays and objects get this far; their compact JSON serves as the cursor text.
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

QString MessagingApi::fileNameOf(const QString &path) {
    // The later of the two separators wins, so "C:\pics/a.png" gives "a.png". Both searches return
    // -1 when nothing is found, and the path is then already the name. A path ending in a
    // separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

QString MessagingApi::mediaTypeOf(const QString &fileName) {
    // Only the extension counts, not other patterns of the file name.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A name without a dot, or with the dot as its last character, has no extension to look up.
    if (dot < 0 || dot == fileName.size() - 1)
        return QStringLiteral("application/octet-stream");
    static const QMimeDatabase database;
    // The fixed stem keeps patterns for whole names or double extensions from matching:
    // "photos.tar.gz" is looked up as "file.gz". MatchExtension goes by the name alone, so no such
    // file has to exist.
    const QMimeType type =
        database.mimeTypeForFile(QStringLiteral("file") + fileName.mid(dot), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QStringLiteral("application/octet-stream");
    return type.name();
}

} // namespace corvane

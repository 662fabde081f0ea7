// libFuzzer target: every record reader of the data layers. Whatever JSON
// arrives, a reader returns a record or throws JsonReadError, never anything
// else; and a record it returned, written back with toJson(), reads again.
//
// The input is a JSON document; every object in it (at any depth) is offered
// to every reader, so the corpus can hold real responses whole.

#include "core/utils/JsonReader.h"
#include "features/auth/data/AuthModels.h"
#include "features/calls/data/CallRecord.h"
#include "features/contacts/data/Contact.h"
#include "features/messaging/data/BroadcastConfig.h"
#include "features/messaging/domain/Conversation.h"
#include "features/messaging/domain/PhoneNumber.h"
#include "features/messaging/domain/SmsContact.h"
#include "features/messaging/domain/TimelineMessage.h"
#include "features/settings/data/SettingsModels.h"
#include "features/voicemail/data/Voicemail.h"
#include "features/webrtc_config/data/TelephonyConfig.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

using namespace corvane;

namespace {

template <typename T>
void readRecord(const QJsonObject &object)
{
    try {
        const T record = T::fromJson(object);
        if constexpr (requires { record.toJson(); }) {
            try {
                (void)T::fromJson(record.toJson());
            } catch (const JsonReadError &) {
                std::abort();  // the writer wrote what the reader refuses
            }
        }
    } catch (const JsonReadError &) {
    }
}

void readEveryRecord(const QJsonObject &o)
{
    readRecord<Tenant>(o);
    readRecord<ExtensionInfo>(o);
    readRecord<User>(o);
    readRecord<LoginUserData>(o);
    readRecord<LoginTenantData>(o);
    readRecord<LoginExtensionData>(o);
    readRecord<LoginResponse>(o);
    readRecord<CallRecord>(o);
    readRecord<Contact>(o);
    readRecord<PaginatedContacts>(o);
    readRecord<QuickAccessContacts>(o);
    readRecord<TeamMember>(o);
    readRecord<TeamPresenceResponse>(o);
    readRecord<FavoriteToggle>(o);
    readRecord<UserPreferences>(o);
    readRecord<Session>(o);
    readRecord<BroadcastConfig>(o);
    readRecord<ConversationContact>(o);
    readRecord<LastMessagePreview>(o);
    readRecord<Conversation>(o);
    readRecord<PhoneNumber>(o);
    readRecord<SmsContactDto>(o);
    readRecord<SmsContactsMeta>(o);
    readRecord<SmsContactsResponse>(o);
    readRecord<MessageSender>(o);
    readRecord<TimelineMessage>(o);
    readRecord<SipSettings>(o);
    readRecord<WebsocketSettings>(o);
    readRecord<IceServerEntry>(o);
    readRecord<IceSettings>(o);
    readRecord<MediaSettings>(o);
    readRecord<SipConfigData>(o);
    readRecord<TelephonyConfigResponse>(o);
    readRecord<Voicemail>(o);
    readRecord<VoicemailsMeta>(o);
}

/// Readers that take any JSON value (a page body, an attachments list).
void readEveryValue(const QJsonValue &v)
{
    try {
        (void)PaginatedCallsResponse::fromJson(v, 1, 20);
    } catch (const JsonReadError &) {
    }
    try {
        (void)VoicemailsResponse::fromJson(v);
    } catch (const JsonReadError &) {
    }
    try {
        (void)AttachmentsConverter::fromJson(v);
    } catch (const JsonReadError &) {
    }
}

void visit(const QJsonValue &v, int depth)
{
    if (depth > 8)
        return;
    readEveryValue(v);
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        readEveryRecord(o);
        for (auto it = o.begin(); it != o.end(); ++it)
            visit(it.value(), depth + 1);
    } else if (v.isArray()) {
        for (const QJsonValue &item : v.toArray())
            visit(item, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (doc.isObject())
        visit(doc.object(), 0);
    else if (doc.isArray())
        visit(doc.array(), 0);
    return 0;
}

/*
 * Fills an empty store with a demo company and its accounts, contacts, calls, conversations,
 * voicemails and media files, and can add an echo bot to a store that has a tenant. seedDemo hands
 * over to Seeder, which runs its steps in one transaction and draws from one generator with a
 * fixed seed, so the order of the steps and of the draws shapes the data. contacts() has to run
 * before the calls, messages and voicemails, which look up its phone numbers. ensureEchoBot uses
 * its own random source, and demoAccounts reads the constant table without touching the database.
 */
#include "DemoSeed.h"

#include "Database.h"
#include "FileStore.h"
#include "Png.h"
#include "Wav.h"
#include "auth/Passwords.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>

namespace corvane::devpbx {

namespace {
// With a fixed seed each seeding draws the same sequence, so numbers, directions and durations
// repeat; only the times move with the clock. Adding, removing or reordering one rng call changes
// everything drawn after it.
constexpr quint32 kSeed = 20261215;
// users() stores its hash and demoAccounts() hands out the plain text, so the two agree. A store
// seeded before a change here keeps the old hash.
const QString kDemoPassword = QStringLiteral("corvane-demo");

// One row of kUsers. The position counts: row n becomes user id n + 1, and the first five rows are
// the ones that get calls, voicemails and sent messages. New people therefore belong at the end.
struct SeedUser {
    const char *first;
    const char *last;
    const char *email;
    const char *role;
    const char *extension;
    const char *presence;
    bool voicemail;
    bool dnd;
    // When false, the password hash is stored as NULL and demoAccounts() leaves the person out.
    bool canSignIn;
};

// Five accounts that sign in, and colleagues who only appear in the team list.
const SeedUser kUsers[] = {
    {"Alice", "Morgan", "alice@northwind.test", "admin", "1001", "available", true, false, true},
    {"Ben", "Okafor", "ben@northwind.test", "user", "1002", "busy", true, false, true},
    {"Chloe", "Nguyen", "chloe@northwind.test", "user", "1003", "away", false, false, true},
    {"Diego", "Ramirez", "diego@northwind.test", "user", "1004", "dnd", true, true, true},
    {"Emma", "Fischer", "emma@northwind.test", "supervisor", "1005", "on_call", true, false, true},
    {"Frank", "Li", "frank@northwind.test", "user", "1006", "offline", true, false, false},
    {"Grace", "Kim", "grace@northwind.test", "user", "1007", "available", true, false, false},
    {"Hannah", "Scott", "hannah@northwind.test", "user", "1008", "away", false, false, false},
    {"Ivan", "Petrov", "ivan@northwind.test", "user", "1009", "busy", true, false, false},
    {"Julia", "Adams", "julia@northwind.test", "user", "1010", "on_call", true, false, false},
};

// The code that picks from these tables uses their lengths as plain numbers: 40 first names, 26
// last names, 10 companies, 8 titles, 20 message lines and 5 transcriptions. Shortening a table
// without changing its number would read past the end. Some entries are not ASCII, so they must be
// read with fromUtf8.
const char *const kFirstNames[] = {"Olivia", "Liam", "Sophia", "Noah", "Ava", "Mason", "Isabella", "Lucas", "Mia", "Ethan",
                                   "Amelia", "Logan", "Harper", "James", "Evelyn", "Aiden", "Abigail", "Elijah", "Ella", "Owen",
                                   "Scarlett", "Caleb", "Aria", "Ryan", "Chloé", "Nathan", "Zoë", "Samuel", "Layla", "Julian",
                                   "Nora", "Levi", "Lily", "Isaac", "Hazel", "Gabriel", "Aurora", "Anthony", "Violet", "Dylan"};
const char *const kLastNames[] = {"Anderson", "Brooks", "Carter", "Dawson", "Ellis", "Foster", "Garcia", "Hughes", "Iverson",
                                  "Jensen", "Kowalski", "Lopez", "Mitchell", "Nakamura", "O'Brien", "Patel", "Quinn", "Rossi",
                                  "Sullivan", "Thompson", "Underwood", "Vasquez", "Walsh", "Xu", "Young", "Zimmerman"};
const char *const kCompanies[] = {"Acme Freight", "Bluewater Marine", "Cedar Health", "Delta Couriers", "Evergreen Foods",
                                  "Falcon Air Cargo", "Granite Builders", "Harbor Insurance", "Ironclad Storage", "Juniper Labs"};
const char *const kTitles[] = {"Sales Manager", "Dispatcher", "Account Executive", "Operations Lead", "Buyer",
                               "Warehouse Supervisor", "CFO", "Office Manager"};
const char *const kSmsLines[] = {
    "Hi, is my shipment still on track for Friday?", "Yes, it left the depot this morning.",
    "Can you send me the updated quote?", "Sure, sending it over now.", "Thanks! Received.",
    "The driver is about 20 minutes out.", "Please call me when you get a chance.", "Running late, be there at 3.",
    "Invoice #4821 is paid.", "Could we move the pickup to 9am?", "Works for us. See you then.",
    "Photo of the damaged pallet attached.", "We'll open a claim today.", "Is the dock free on Monday?",
    "Great, thanks for the quick reply!", "Can you confirm the delivery address?", "Gate code is 4411.",
    "Order confirmed 👍", "Please resend, the link expired.", "All good, talk tomorrow."};
const char *const kTranscriptions[] = {
    "Hi, this is about the delivery scheduled for tomorrow. Please call me back when you can.",
    "Hello, returning your call about the invoice. I'm at my desk until five.",
    "Quick reminder that the warehouse closes early on Friday.",
    "Hey, it's me. Can you check whether the Cedar Health order went out? Thanks.",
    "This is the front desk, a package arrived for you."};

// The upper bound is exclusive and the lower one has seven digits, so the result has a fixed
// length of 12 characters, such as +15551234567. messaging() cuts such numbers by position and
// depends on that.
QString phoneOf(QRandomGenerator &rng)
{
    return QStringLiteral("+1555%1").arg(rng.bounded(1000000, 9999999));
}

// Times are kept as UTC text of equal width, so that sorting the strings also sorts by time.
QString iso(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODate);
}

// Minutes are not carried into hours: 125 gives 2:05 and 3725 gives 62:05.
QString durationText(int seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Writes the demo data once. Tenant, users, contacts and conversations get fixed ids starting at
// 1, which lets the steps refer to each other's rows by arithmetic instead of by query, but also
// rules out a second run on the same store.
class Seeder
{
public:
    Seeder(Database &db, const FileStore &files) : db(db), files(files), rng(kSeed), now(QDateTime::currentDateTimeUtc()) {}

    bool run(QString *error, const std::function<void()> &afterAccounts)
    {
        // One transaction spares SQLite a separate commit for each of the many inserts, and other
        // connections see either none of the demo data or all of it.
        db.transaction();
        tenant();
        users();
        // Runs inside the open transaction, when users and extensions exist but nothing else does.
        // It may be empty, and calling an empty std::function would throw. Rows it writes through
        // the same Database are committed with the rest, and it must not begin a transaction of
        // its own.
        if (afterAccounts)
            afterAccounts();
        contacts();
        calls();
        messaging();
        voicemails();
        sessionsAndPreferences();
        if (!db.commit()) {
            *error = QStringLiteral("could not commit the demo data");
            return false;
        }
        return true;
    }

private:
    void tenant()
    {
        // The users, contacts and phone numbers below refer to this id 1 literally.
        db.exec(QStringLiteral("INSERT INTO tenants (id, name, slug, domain, status, created_at, updated_at) VALUES (1,?,?,?,?,?,?)"),
                {QStringLiteral("Northwind Logistics"), QStringLiteral("northwind"), QStringLiteral("northwind.corvane.test"),
                 QStringLiteral("active"), iso(now.addDays(-400)), iso(now.addDays(-3))});
    }

    void users()
    {
        // Hashed once; the accounts that can sign in share the result.
        const QString hash = hashPassword(kDemoPassword);
        qint64 id = 0;
        for (const SeedUser &u : kUsers) {
            ++id;
            // The extension completes the phone number: 1001 gives +15550201001. The presence
            // change is placed between one minute and two hours ago.
            db.exec(QStringLiteral("INSERT INTO users (id, tenant_id, email, first_name, last_name, phone, role, password_hash,"
                                   " presence_status, presence_updated_at, created_at, updated_at) VALUES (?,1,?,?,?,?,?,?,?,?,?,?)"),
                    {id, QString::fromUtf8(u.email), QString::fromUtf8(u.first), QString::fromUtf8(u.last),
                     QStringLiteral("+1555020%1").arg(u.extension), QString::fromUtf8(u.role),
                     u.canSignIn ? QVariant(hash) : QVariant(), QString::fromUtf8(u.presence),
                     iso(now.addSecs(-qint64(rng.bounded(60, 7200)))), iso(now.addDays(-300)), iso(now.addDays(-10))});
            // Must follow the user's own insert, because user_id refers to it. Extension and user
            // share the same id.
            db.exec(QStringLiteral("INSERT INTO extensions (id, user_id, extension_number, sip_password, status, description,"
                                   " voicemail_enabled, dnd_enabled) VALUES (?,?,?,?,?,?,?,?)"),
                    {id, id, QString::fromUtf8(u.extension), sipSecret(), QStringLiteral("active"),
                     QStringLiteral("%1 %2").arg(QString::fromUtf8(u.first), QString::fromUtf8(u.last)), u.voicemail ? 1 : 0,
                     u.dnd ? 1 : 0});
        }
    }

    QString sipSecret()
    {
        QString out;
        // The alphabet has 31 characters and leaves out i, l, o, 0 and 1, which are easily
        // confused. bounded(31) yields 0 to 30, so the terminating zero is not picked.
        for (int i = 0; i < 16; ++i)
            out += QLatin1Char("abcdefghjkmnpqrstuvwxyz23456789"[rng.bounded(31)]);
        return out;
    }

    void contacts()
    {
        // A few contacts have photos: small generated pictures.
        QStringList photos;
        const quint32 tints[][2] = {{0x8e24aa, 0xf06292}, {0x00897b, 0x80cbc4}, {0xf4511e, 0xffb74d}};
        for (const auto &t : tints)
            photos << files.store(QStringLiteral("avatars"), QStringLiteral("contact.png"),
                                  makeGradientPng({.width = 128, .height = 128, .topColor = t[0], .bottomColor = t[1]}));
        // 72 contacts: the first 46 shared by the tenant, the rest personal (mostly Alice's).
        for (int i = 0; i < 72; ++i) {
            const QString first = QString::fromUtf8(kFirstNames[i % 40]);
            // 7 and 26 have no common factor, so the last names run through the whole table before
            // repeating. Together with the 40 first names a pair would recur only after 520
            // contacts, so all 72 names differ.
            const QString last = QString::fromUtf8(kLastNames[(i * 7) % 26]);
            const bool shared = i < 46;
            // Indexes 0 to 45 are shared and 46 to 61 are Alice's own. The last ten go to users 2
            // to 5: 62 % 4 is 2, so index 62 belongs to user 4, index 63 to user 5 and index 64 to
            // user 2.
            const qint64 owner = shared ? 1 : (i < 62 ? 1 : 2 + (i % 4));
            const bool hasCompany = rng.bounded(100) < 70;
            const QString company = hasCompany ? QString::fromUtf8(kCompanies[rng.bounded(10)]) : QString();
            const QString phone = phoneOf(rng);
            // Entry i holds the number of contact id i + 1. calls(), messaging() and voicemails()
            // rely on this match.
            contactPhones << phone;
            const bool favourite = i % 7 == 0;
            // Last contacted i * 5 hours ago: index 1 gives 5 hours, index 6 gives 30.
            const bool recent = i % 5 == 1;
            // The remainders spread filled and NULL columns over the list, so that both cases turn
            // up. Index 10, for example, has no last name but has a photo, photos[1]. Favourites
            // have remainder 0 by 7 and photos remainder 3, so no favourite has one. The values in
            // braces are evaluated from left to right, which keeps the random draws in a fixed
            // order.
            db.exec(QStringLiteral("INSERT INTO contacts (id, tenant_id, user_id, created_by, type, first_name, last_name, company,"
                                   " title, phone_number, mobile_number, email, address, notes, is_favorite, custom_fields,"
                                   " call_count, last_contacted_at, created_at, updated_at, photo_url) VALUES (?,1,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                    {i + 1, owner, owner, shared ? QStringLiteral("shared") : QStringLiteral("personal"), first,
                     i % 11 == 10 ? QVariant() : QVariant(last), hasCompany ? QVariant(company) : QVariant(),
                     hasCompany && rng.bounded(2) ? QVariant(QString::fromUtf8(kTitles[rng.bounded(8)])) : QVariant(), phone,
                     rng.bounded(100) < 40 ? QVariant(phoneOf(rng)) : QVariant(),
                     rng.bounded(100) < 60 ? QVariant(QStringLiteral("%1.%2@example.com").arg(first.toLower(), QString(last).remove(QLatin1Char('\'')).toLower())) : QVariant(),
                     i % 6 == 0 ? QVariant(QStringLiteral("%1 Harbor Way\nSuite %2\nPortland, OR 97201").arg(100 + i).arg(i % 9 + 1)) : QVariant(),
                     i % 9 == 0 ? QVariant(QStringLiteral("Prefers calls in the morning.")) : QVariant(), favourite ? 1 : 0,
                     i % 13 == 0 ? QVariant(QStringLiteral("{\"account\":\"NW-%1\"}").arg(1000 + i)) : QVariant(),
                     i % 3 == 0 ? int(rng.bounded(1, 40)) : 0, recent ? QVariant(iso(now.addSecs(-qint64(i) * 3600 * 5))) : QVariant(),
                     iso(now.addDays(-200 + i)), iso(now.addDays(-i % 30)),
                     i % 7 == 3 ? QVariant(photos[i % photos.size()]) : QVariant()});
        }
    }

    void calls()
    {
        // Alice has a long history for paging; the others a screenful each.
        const int perUser[] = {168, 30, 30, 30, 30};
        // Counts on across users, so that recording ids stay unique.
        qint64 recordingId = 0;
        for (int u = 0; u < 5; ++u) {
            const qint64 userId = u + 1;
            const QString ownExt = QString::fromUtf8(kUsers[u].extension);
            QDateTime t = now.addSecs(-600);
            for (int i = 0; i < perUser[u]; ++i) {
                // Walks back in time: each call starts between 15 minutes and about 8 hours before
                // the previous one, so a user's lowest call id is the newest call.
                t = t.addSecs(-qint64(rng.bounded(900, 30000)));
                const bool inbound = rng.bounded(100) < 55;
                // One draw is compared with rising limits. Inbound gives 60% answered, 22% missed,
                // 10% no_answer and 8% cancelled; outbound gives 70% answered, 15% no_answer, 10%
                // cancelled and 5% busy. A pick of 85 is thus no_answer inbound but cancelled
                // outbound.
                const int pick = int(rng.bounded(100));
                QString disposition;
                if (inbound)
                    disposition = pick < 60 ? QStringLiteral("answered") : pick < 82 ? QStringLiteral("missed")
                                : pick < 92 ? QStringLiteral("no_answer") : QStringLiteral("cancelled");
                else
                    disposition = pick < 70 ? QStringLiteral("answered") : pick < 85 ? QStringLiteral("no_answer")
                                : pick < 95 ? QStringLiteral("cancelled") : QStringLiteral("busy");
                const bool answered = disposition == QLatin1String("answered");
                // Remote party: a contact, a colleague's extension, or an unknown number.
                const int kind = int(rng.bounded(100));
                // Stays invalid, and so is stored as NULL, for colleagues and unknown numbers.
                QVariant contactId;
                QString remoteNumber;
                QString remoteName;
                if (kind < 45) {
                    // Only the first 46 contacts are used, because those are shared and do not
                    // belong to one person's private list. The name is rebuilt with the formulas
                    // from contacts(), so change both together.
                    const int c = int(rng.bounded(46));
                    contactId = c + 1;
                    remoteNumber = contactPhones[c];
                    remoteName = QStringLiteral("%1 %2").arg(QString::fromUtf8(kFirstNames[c % 40]), QString::fromUtf8(kLastNames[(c * 7) % 26]));
                } else if (kind < 60) {
                    // Adds 1 to 9 to the user's own index and wraps at 10, so nobody calls
                    // themselves: index 4 can reach 5 to 9 and 0 to 3.
                    const int colleague = (u + 1 + int(rng.bounded(9))) % 10;
                    remoteNumber = QString::fromUtf8(kUsers[colleague].extension);
                    remoteName = QStringLiteral("%1 %2").arg(QString::fromUtf8(kUsers[colleague].first), QString::fromUtf8(kUsers[colleague].last));
                } else {
                    remoteNumber = phoneOf(rng);
                }
                // billsec counts talk time only, while the stored duration adds the ringing: 10
                // seconds of ringing and 125 of talk give a duration of 135. A call that was not
                // answered has billsec 0 but still a ring time.
                const int billsec = answered ? int(rng.bounded(8, 1500)) : 0;
                const int ring = int(rng.bounded(3, 30));
                const bool recorded = answered && rng.bounded(100) < 25;
                const QString cause = answered ? QStringLiteral("NORMAL_CLEARING")
                                    : disposition == QLatin1String("busy") ? QStringLiteral("USER_BUSY")
                                    : disposition == QLatin1String("cancelled") ? QStringLiteral("ORIGINATOR_CANCEL")
                                    : QStringLiteral("NO_ANSWER");
                // Builds the layout of a version 4 UUID: the fixed 4 is the version and the a is
                // the variant. Zero padding keeps the groups at 8, 4, 4, 4 and 12 digits, and the
                // mask keeps 48 bits for the last one.
                const QString uuid = QStringLiteral("%1-%2-4%3-a%4-%5")
                                         .arg(rng.generate(), 8, 16, QLatin1Char('0')).arg(rng.bounded(0x10000), 4, 16, QLatin1Char('0'))
                                         .arg(rng.bounded(0x1000), 3, 16, QLatin1Char('0')).arg(rng.bounded(0x1000), 3, 16, QLatin1Char('0'))
                                         .arg(rng.generate64() & 0xffffffffffffULL, 12, 16, QLatin1Char('0'));
                // Caller and destination swap sides with the direction, while remote_number and
                // remote_name hold the other party either way. The formatted duration is filled
                // only for answered calls with an even index, so readers must cope with NULL and
                // format billsec themselves.
                db.exec(QStringLiteral("INSERT INTO calls (user_id, call_uuid, fusionpbx_uuid, direction, caller_id, caller_name,"
                                       " destination, destination_name, remote_number, remote_name, status, disposition,"
                                       " hangup_cause, start_time, answer_time, end_time, duration, billsec, duration_formatted,"
                                       " has_recording, recording_id, contact_id, extension_number, notes, created_at)"
                                       " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                        {userId, uuid, uuid, inbound ? QStringLiteral("inbound") : QStringLiteral("outbound"),
                         inbound ? remoteNumber : ownExt, inbound ? (remoteName.isEmpty() ? QVariant() : QVariant(remoteName)) : QVariant(QString::fromUtf8(kUsers[u].first) + QLatin1Char(' ') + QString::fromUtf8(kUsers[u].last)),
                         inbound ? ownExt : remoteNumber, inbound ? QVariant() : (remoteName.isEmpty() ? QVariant() : QVariant(remoteName)),
                         remoteNumber, remoteName.isEmpty() ? QVariant() : QVariant(remoteName),
                         answered ? QStringLiteral("completed") : disposition, disposition, cause, iso(t),
                         answered ? QVariant(iso(t.addSecs(ring))) : QVariant(), iso(t.addSecs(ring + billsec)), ring + billsec,
                         billsec, answered && i % 2 == 0 ? QVariant(durationText(billsec)) : QVariant(), recorded ? 1 : 0,
                         recorded ? QVariant(++recordingId) : QVariant(), contactId, ownExt,
                         i % 17 == 0 ? QVariant(QStringLiteral("Follow up next week")) : QVariant(), iso(t)});
            }
        }
    }

    void messaging()
    {
        db.exec(QStringLiteral("INSERT INTO phone_numbers (id, tenant_id, number, formatted_number, missed_calls_count, last_activity_at)"
                               " VALUES (1,1,'+15550100100','(555) 010-0100',3,?)"), {iso(now.addSecs(-300))});
        db.exec(QStringLiteral("INSERT INTO phone_numbers (id, tenant_id, number, formatted_number, missed_calls_count, last_activity_at)"
                               " VALUES (2,1,'+15550100200','(555) 010-0200',1,?)"), {iso(now.addDays(-1))});

        // A few pictures shared by the MMS messages.
        QStringList pictures;
        // Runs parallel to pictures: the same index gives a file and its size for the attachment
        // rows.
        QList<qint64> pictureSizes;
        const quint32 colours[][2] = {{0x0066ff, 0x00b8d4}, {0xff6f00, 0xffca28}, {0x2e7d32, 0xa5d6a7}};
        for (const auto &c : colours) {
            const QByteArray png = makeGradientPng({.topColor = c[0], .bottomColor = c[1]});
            pictures << files.store(QStringLiteral("mms"), QStringLiteral("photo.png"), png);
            pictureSizes << png.size();
        }

        const QStringList statuses{QStringLiteral("sent"), QStringLiteral("delivered"), QStringLiteral("read")};
        // Assigned here instead of by SQLite, so the attachments know their message id.
        qint64 messageId = 0;
        for (int conv = 1; conv <= 18; ++conv) {
            const qint64 numberId = conv <= 12 ? 1 : 2;
            const bool withContact = conv % 3 != 0;
            // For conversations 1 to 18 these indexes all differ, so the UNIQUE pair of phone
            // number and external number is not hit by two contact conversations. They stay below
            // 46, among the shared contacts.
            const int contactIndex = (conv * 5) % 46;
            const QString external = withContact ? contactPhones[contactIndex] : phoneOf(rng);
            // Without a contact the number itself becomes the name: +15551234567 gives (555)
            // 123-4567.
            const QString name = withContact ? QStringLiteral("%1 %2").arg(QString::fromUtf8(kFirstNames[contactIndex % 40]),
                                                                           QString::fromUtf8(kLastNames[(contactIndex * 7) % 26]))
                                             : QStringLiteral("(555) %1-%2").arg(external.mid(5, 3), external.mid(8));
            // The first conversation is long enough to need paging; the others have 3 to 25
            // messages. Unread counts reach at most 3, so they fit in the shortest one.
            const int count = conv == 1 ? 520 : int(rng.bounded(3, 26));
            const int unread = conv % 4 == 1 ? int(rng.bounded(1, 4)) : 0;
            // Starts far enough back for the messages to walk forward. Their gaps average a little
            // over 600 seconds, so conversation conv ends roughly conv * 4 hours ago. With 10
            // messages, conversation 2 starts 8 hours and 100 minutes back.
            QDateTime t = now.addSecs(-qint64(conv) * 4 * 3600 - qint64(count) * 600);
            db.exec(QStringLiteral("INSERT INTO conversations (id, phone_number_id, external_number, name, contact_id, is_pinned,"
                                   " is_muted, created_at) VALUES (?,?,?,?,?,?,?,?)"),
                    {conv, numberId, external, name, withContact ? QVariant(contactIndex + 1) : QVariant(), conv == 2 ? 1 : 0,
                     conv == 7 ? 1 : 0, iso(t)});
            for (int m = 0; m < count; ++m) {
                t = t.addSecs(qint64(rng.bounded(30, 1200)));
                const bool lastFew = m >= count - unread;
                // Every fifth conversation ends with a message that failed to send.
                const bool failedLast = conv % 5 == 0 && m == count - 1;
                // A failed message has to be outbound, so failedLast wins over lastFew; both hold
                // for the last message of conversation 5. The unread tail must be inbound, and
                // only the remaining messages draw a direction.
                const bool inbound = !failedLast && (lastFew || rng.bounded(100) < 50);
                const bool mms = m % 9 == 4;
                QString status = QStringLiteral("delivered");
                if (!inbound)
                    status = failedLast ? QStringLiteral("failed") : statuses[int(rng.bounded(3))];
                // Applies only if the last message of conversation 3 was drawn as outbound.
                if (!inbound && conv == 3 && m == count - 1)
                    status = QStringLiteral("queued");
                ++messageId;
                // MMS are messages 4, 13, 22 and so on. The even ones have no text, so a
                // picture-only message occurs too. Only inbound messages in the unread tail get
                // is_read 0.
                db.exec(QStringLiteral("INSERT INTO messages (id, conversation_id, direction, message_type, content, status,"
                                       " sender_user_id, is_read, created_at) VALUES (?,?,?,?,?,?,?,?,?)"),
                        {messageId, conv, inbound ? QStringLiteral("inbound") : QStringLiteral("outbound"),
                         mms ? QStringLiteral("mms") : QStringLiteral("sms"),
                         mms && m % 2 == 0 ? QVariant() : QVariant(QString::fromUtf8(kSmsLines[rng.bounded(20)])), status,
                         inbound ? QVariant() : QVariant(qint64(1 + rng.bounded(5))), inbound && lastFew ? 0 : 1, iso(t)});
                if (mms) {
                    // Two pictures go to the messages without text: message 4 gets pictures[1] and
                    // pictures[2], message 13 only pictures[1].
                    const int n = m % 18 == 4 ? 2 : 1;
                    for (int a = 0; a < n; ++a)
                        db.exec(QStringLiteral("INSERT INTO attachments (message_id, file_name, stored_path, mime_type, size)"
                                               " VALUES (?,?,?,?,?)"),
                                {messageId, QStringLiteral("photo-%1.png").arg(a + 1), pictures[(m + a) % pictures.size()],
                                 QStringLiteral("image/png"), pictureSizes[(m + a) % pictures.size()]});
                }
            }
            // The conversation row had to exist before its messages, which refer to it, so the
            // time of the newest one is filled in afterwards.
            db.exec(QStringLiteral("UPDATE conversations SET last_message_at = ? WHERE id = ?"), {iso(t), conv});
        }
    }

    void voicemails()
    {
        // The zero belongs to the third user, whose voicemail is switched off in kUsers.
        const int perUser[] = {12, 4, 0, 5, 4};
        for (int u = 0; u < 5; ++u) {
            QDateTime t = now.addSecs(-1800);
            for (int i = 0; i < perUser[u]; ++i) {
                t = t.addSecs(-qint64(rng.bounded(3600, 3 * 86400)));
                const int duration = int(rng.bounded(4, 95));
                const bool fromContact = i % 3 != 2;
                const int c = int(rng.bounded(46));
                // The tone lasts at most 4 seconds to keep files small, while the row keeps the
                // drawn duration, up to 94. The pitch goes from 300 to 500 Hz in steps of 40 and
                // then starts again.
                const QString path = files.store(QStringLiteral("voicemail"), QStringLiteral("voicemail.wav"),
                                                 makeToneWav({.seconds = std::min(duration, 4), .frequencyHz = 300.0 + 40.0 * (i % 6)}));
                // Every third voicemail comes from a number that is not a contact. Indexes 0, 1, 5
                // and 6 are among the unread ones, and indexes 3, 7 and 11 have no transcription.
                db.exec(QStringLiteral("INSERT INTO voicemails (user_id, caller_number, caller_name, duration, is_read,"
                                       " transcription, audio_path, created_at) VALUES (?,?,?,?,?,?,?,?)"),
                        {u + 1, fromContact ? contactPhones[c] : phoneOf(rng),
                         fromContact ? QVariant(QStringLiteral("%1 %2").arg(QString::fromUtf8(kFirstNames[c % 40]), QString::fromUtf8(kLastNames[(c * 7) % 26])))
                                     : (i % 2 ? QVariant(QString()) : QVariant()),
                         duration, i % 5 < 2 ? 0 : 1, i % 4 == 3 ? QVariant() : QVariant(QString::fromUtf8(kTranscriptions[i % 5])),
                         path, iso(t)});
            }
        }
    }

    void sessionsAndPreferences()
    {
        const char *const names[] = {"Corvane v1.0.0 - Windows (OFFICE-PC)", "Corvane v1.0.0 - Windows (LAB-3)", "Chrome on macOS"};
        // Spreads Alice's sessions out: the first was created 9 days ago and last used 26 hours
        // ago, the third 27 days and 78 hours ago. No tokens row is written for them.
        for (int i = 0; i < 3; ++i)
            db.exec(QStringLiteral("INSERT INTO sessions (user_id, name, ip_address, created_at, last_used_at) VALUES (1,?,?,?,?)"),
                    {QString::fromUtf8(names[i]), QStringLiteral("127.0.0.%1").arg(i + 2), iso(now.addDays(-(i + 1) * 9)),
                     iso(now.addSecs(-qint64(i + 1) * 26 * 3600))});
        db.exec(QStringLiteral("INSERT INTO sessions (user_id, name, ip_address, created_at, last_used_at) VALUES (2,?,?,?,?)"),
                {QStringLiteral("Corvane v1.0.0 - Windows (FRONT-DESK)"), QStringLiteral("127.0.0.9"), iso(now.addDays(-4)),
                 iso(now.addSecs(-5400))});
        // Holds only two settings, so a reader has to supply defaults for the others. Users 2, 3
        // and 5 get no preferences row at all.
        const QJsonObject alicePrefs{{QStringLiteral("notifications"), QJsonObject{{QStringLiteral("vibration"), false}}},
                                     {QStringLiteral("ringtone"), QStringLiteral("classic")}};
        db.exec(QStringLiteral("INSERT INTO preferences (user_id, json) VALUES (1, ?)"),
                {QString::fromUtf8(QJsonDocument(alicePrefs).toJson(QJsonDocument::Compact))});
        // User 5 is the one account that the seed gives a picture; the others keep a NULL
        // avatar_path.
        db.exec(QStringLiteral("UPDATE users SET avatar_path = ? WHERE id = 5"),
                {files.store(QStringLiteral("avatars"), QStringLiteral("emma.png"),
                             makeGradientPng({.width = 128, .height = 128, .topColor = 0x3949ab, .bottomColor = 0x4fc3f7}))});
        db.exec(QStringLiteral("INSERT INTO preferences (user_id, json) VALUES (4, ?)"),
                {QStringLiteral("{\"auto_answer\":true,\"theme\":\"dark\"}")});
    }

    Database &db;
    // Both references are borrowed and must stay valid while run() works.
    const FileStore &files;
    QRandomGenerator rng;
    // Read once at the start, so that all times are relative to the same moment.
    QDateTime now;
    // Filled by contacts() and indexed by the later steps; it is empty before that.
    QStringList contactPhones;
};
} // namespace

// Refuses a store that has a tenant, since the fixed ids would collide with its rows. Nothing has
// been changed at that point. error must point to a string, as it is written without a test.
bool seedDemo(Database &db, const FileStore &files, QString *error, const std::function<void()> &afterAccounts)
{
    if (!db.isEmpty()) {
        *error = QStringLiteral("the store already holds data; seed only an empty one");
        return false;
    }
    return Seeder(db, files).run(error, afterAccounts);
}

// Can be called repeatedly: if extension 1999 exists, its stored password is returned and nothing
// is written. Otherwise a user and an extension are created. An empty result means that there is
// no tenant yet or that an insert failed.
std::optional<BotAccount> ensureEchoBot(Database &db)
{
    BotAccount bot{QStringLiteral("1999"), QStringLiteral("Echo Bot"), QStringLiteral("echo-bot@northwind.test"), {}};
    const QVariant existing = db.scalar(QStringLiteral("SELECT sip_password FROM extensions WHERE extension_number = ?"),
                                        {bot.extension});
    if (existing.isValid()) {
        bot.sipPassword = existing.toString();
        return bot;
    }
    const QVariant tenant = db.scalar(QStringLiteral("SELECT MIN(id) FROM tenants"));
    // MIN over an empty table still returns one row, holding NULL, so isNull() catches a store
    // without tenants and isValid() a failed query.
    if (!tenant.isValid() || tenant.isNull())
        return std::nullopt;
    // Not from the seed's generator: the demo data stays as it always was.
    QRandomGenerator *rng = QRandomGenerator::system();
    for (int i = 0; i < 20; ++i)
        bot.sipPassword += QLatin1Char("abcdefghjkmnpqrstuvwxyz23456789"[rng->bounded(31)]);
    const QString now = iso(QDateTime::currentDateTimeUtc());
    // The NULL password hash is the same mark that users() gives to people who cannot sign in.
    const qint64 userId = db.exec(
        QStringLiteral("INSERT INTO users (tenant_id, email, first_name, last_name, role, password_hash, presence_status,"
                       " presence_updated_at, created_at, updated_at) VALUES (?,?,?,?,?,NULL,?,?,?,?)"),
        {tenant, bot.email, QStringLiteral("Echo"), QStringLiteral("Bot"), QStringLiteral("user"),
         QStringLiteral("available"), now, now, now});
    if (userId <= 0)
        return std::nullopt; // e.g. the address is taken by someone else
    const qint64 extensionId = db.exec(
        QStringLiteral("INSERT INTO extensions (user_id, extension_number, sip_password, status, description,"
                       " voicemail_enabled, dnd_enabled) VALUES (?,?,?,?,?,0,0)"),
        {userId, bot.extension, bot.sipPassword, QStringLiteral("active"), bot.name});
    // The two inserts are not in a transaction, so the user is removed by hand. Left behind, it
    // would hold the unique email address and make the user insert fail on each later call.
    if (extensionId <= 0) {
        db.exec(QStringLiteral("DELETE FROM users WHERE id = ?"), {userId});
        return std::nullopt;
    }
    return bot;
}

// Built from kUsers and not from the store, so it works without a database and does not show later
// changes to the accounts. The echo bot is not in the list.
QList<DemoAccount> demoAccounts()
{
    QList<DemoAccount> out;
    for (const SeedUser &u : kUsers) {
        if (u.canSignIn)
            out << DemoAccount{QString::fromUtf8(u.email), kDemoPassword,
                               QStringLiteral("%1 %2").arg(QString::fromUtf8(u.first), QString::fromUtf8(u.last)),
                               QString::fromUtf8(u.extension)};
    }
    return out;
}

} // namespace corvane::devpbx

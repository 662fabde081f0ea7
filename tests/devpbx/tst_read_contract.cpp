// Shapes of the list and detail answers the client reads, paging and
// cursors, and the 404 answers for unknown ids. Read-only on the demo data.
#include "DevPbxClient.h"

#include <QSet>
#include <QTest>

// Logs in once, then checks the JSON answers to requests sent through the shared client m_api.
// Functions ending in _data supply the rows over which Qt Test repeats the function of the same
// name. The paging tests follow the server's own has_more flag and collect ids to detect gaps or
// repeats, while the coverage tests gather the distinct values seen and compare them with a
// required list. No test uses another's result, but many rely on fixed ids and minimum counts in
// the demo data, so a change to that data can break them.
class TestReadContract : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString base = DevPbxClient::fixtureBaseUrl();
        QVERIFY2(!base.isEmpty(), "devpbx fixture ready file missing");
        m_api = std::make_unique<DevPbxClient>(QUrl(base));
        QVERIFY(!m_api->login(QStringLiteral("alice@northwind.test")).isEmpty());
    }

    // Every list answer: where the items are, how many the demo holds at
    // least, and the keys each item must carry.
    void listShapes_data()
    {
        // listKey is a dotted path to the array within the answer, minItems a lower bound rather
        // than an exact count, and topKeys the keys expected beside the list at the top level of
        // the answer.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("listKey");
        QTest::addColumn<int>("minItems");
        QTest::addColumn<QStringList>("itemKeys");
        QTest::addColumn<QStringList>("topKeys");
        // The minimum equals per_page, so the first page has to be completely full.
        QTest::newRow("recent calls") << QStringLiteral("/api/v1/calls-management/recent?page=1&per_page=50")
            << QStringLiteral("data") << 50
            << QStringList{"id", "direction", "status", "disposition", "start_time", "duration", "has_recording", "remote_number", "contact"}
            << QStringList{"meta"};
        QTest::newRow("contacts") << QStringLiteral("/api/v1/mobile/contacts?per_page=100") << QStringLiteral("data") << 60
            << QStringList{"id", "type", "first_name", "phone_number", "is_favorite", "full_name", "initials"}
            << QStringList{"current_page", "last_page", "per_page", "total"};
        QTest::newRow("quick access favourites") << QStringLiteral("/api/v1/mobile/contacts/quick-access") << QStringLiteral("favorites") << 3
            << QStringList{"id", "first_name", "phone_number", "is_favorite"} << QStringList{"recent", "frequent"};
        QTest::newRow("team presence") << QStringLiteral("/api/v1/mobile/presence/team") << QStringLiteral("users") << 6
            << QStringList{"id", "name", "email", "extension", "presence"} << QStringList{"total_users", "online_count"};
        // An empty last column means that only the list and its items are checked for this row.
        QTest::newRow("phone numbers") << QStringLiteral("/api/v1/mobile/sms/phone-numbers") << QStringLiteral("data") << 2
            << QStringList{"id", "number", "formatted_number", "unread_messages_count", "missed_calls_count", "has_activity"}
            << QStringList{};
        QTest::newRow("conversations") << QStringLiteral("/api/v1/mobile/sms/phone-numbers/1/conversations") << QStringLiteral("data") << 10
            << QStringList{"id", "name", "external_number", "unread_count", "last_message_at", "last_message"} << QStringList{};
        QTest::newRow("messages") << QStringLiteral("/api/v1/mobile/sms/conversations/1/messages") << QStringLiteral("data") << 50
            << QStringList{"id", "conversation_id", "message_type", "direction", "status", "attachments", "created_at"}
            << QStringList{"pagination"};
        QTest::newRow("sms contacts") << QStringLiteral("/api/v1/mobile/sms/contacts?favorites=true") << QStringLiteral("data") << 3
            << QStringList{"id", "full_name", "phone_number", "formatted_phone", "is_favorite"} << QStringList{"meta"};
        QTest::newRow("voicemails") << QStringLiteral("/api/v1/mobile/voicemails?page=1&per_page=20&status=all") << QStringLiteral("data") << 8
            << QStringList{"id", "caller_number", "duration", "is_read", "created_at"} << QStringList{"meta"};
        // The list sits one level deeper here, so the path has two parts.
        QTest::newRow("sessions") << QStringLiteral("/api/v1/mobile/me/profile/sessions") << QStringLiteral("data.sessions") << 3
            << QStringList{"id", "name", "last_used_at", "created_at", "is_current"} << QStringList{};
    }
    void listShapes()
    {
        QFETCH(QString, path);
        QFETCH(QString, listKey);
        QFETCH(int, minItems);
        QFETCH(QStringList, itemKeys);
        QFETCH(QStringList, topKeys);
        const ApiReply r = m_api->get(path);
        QCOMPARE(r.status, 200);
        QVERIFY(r.contentType.startsWith("application/json"));
        // Descends one key per part: for "data.sessions" it takes the root, then its "data"
        // object, then the "sessions" array. A missing key gives an undefined value, which
        // toObject() turns into an empty object, so a wrong path ends at the isArray() check
        // instead of crashing.
        QJsonValue list = r.object();
        for (const QString &part : listKey.split(QLatin1Char('.')))
            list = list.toObject().value(part);
        QVERIFY2(list.isArray(), qPrintable(listKey));
        // This also guards the loop below, which would pass without checking anything if the list
        // were empty.
        QVERIFY2(list.toArray().size() >= minItems, qPrintable(QString::number(list.toArray().size())));
        for (const QJsonValue &item : list.toArray()) {
            // contains() asks only for the key, so a null value passes. A call without a contact
            // may therefore carry "contact": null, but may not leave the key out.
            for (const QString &key : itemKeys)
                QVERIFY2(item.toObject().contains(key), qPrintable(key + QStringLiteral(" missing in ") + listKey));
        }
        for (const QString &key : topKeys)
            QVERIFY2(r.object().contains(key), qPrintable(key));
    }

    // Reads pages until has_more is false and gathers the call ids in a set, which is then
    // compared with the total the server reports. With 160 calls that would be three pages of 50
    // and one of 10.
    void recentCallsPageByPage()
    {
        int total = 0;
        QSet<int> ids;
        for (int page = 1;; ++page) {
            const ApiReply r = m_api->get(QStringLiteral("/api/v1/calls-management/recent?page=%1&per_page=50").arg(page));
            QCOMPARE(r.status, 200);
            const QJsonObject meta = r[QStringLiteral("meta")].toObject();
            QCOMPARE(meta.value(QStringLiteral("current_page")).toInt(), page);
            total = meta.value(QStringLiteral("total")).toInt();
            for (const QJsonValue &c : r[QStringLiteral("data")].toArray())
                ids.insert(c.toObject().value(QStringLiteral("id")).toInt());
            // Leaves before the size check below, because the last page may be short; every page
            // before it must hold exactly 50 calls.
            if (!meta.value(QStringLiteral("has_more")).toBool())
                break;
            QCOMPARE(r[QStringLiteral("data")].toArray().size(), 50);
            // Stops a has_more flag that never turns false: page 9 may still announce another
            // page, page 10 may not.
            QVERIFY(page < 10);
        }
        QVERIFY(total >= 150);
        // A call repeated on two pages counts once in the set and a skipped one is absent, so
        // either error makes the set smaller than the total.
        QCOMPARE(ids.size(), total);
    }

    // The demo history covers what the history screens distinguish.
    void recentCallsCoverEveryKind()
    {
        QSet<QString> seen;
        bool withContact = false, withoutContact = false, recording = false, durationText = false;
        // Looks at no more than 200 calls, so every required kind has to occur within these first
        // four pages.
        for (int page = 1; page <= 4; ++page) {
            const ApiReply r = m_api->get(QStringLiteral("/api/v1/calls-management/recent?page=%1&per_page=50").arg(page));
            for (const QJsonValue &v : r[QStringLiteral("data")].toArray()) {
                const QJsonObject c = v.toObject();
                // Direction and disposition are joined into one string such as "inbound/missed",
                // so that the pair is checked and not each value on its own.
                seen.insert(c.value(QStringLiteral("direction")).toString() + QLatin1Char('/') + c.value(QStringLiteral("disposition")).toString());
                (c.value(QStringLiteral("contact")).isObject() ? withContact : withoutContact) = true;
                // Both conditions must hold for the same call: the flag alone, or a URL without
                // the flag, doesn't count as a recording.
                recording |= c.value(QStringLiteral("has_recording")).toBool() && c.value(QStringLiteral("recording_url")).isString();
                durationText |= c.value(QStringLiteral("duration_formatted")).isString();
            }
        }
        for (const char *kind : {"inbound/answered", "inbound/missed", "inbound/no_answer", "inbound/cancelled",
                                 "outbound/answered", "outbound/no_answer", "outbound/cancelled"})
            QVERIFY2(seen.contains(QLatin1String(kind)), kind);
        QVERIFY(withContact && withoutContact && recording && durationText);
    }

    // Walks the 500+ message conversation back to its start with before_id.
    void messagesCursorWalk()
    {
        QList<int> all;
        QString path = QStringLiteral("/api/v1/mobile/sms/conversations/1/messages");
        // The bound ends the walk even if has_more never becomes false.
        for (int round = 0; round < 30; ++round) {
            const ApiReply r = m_api->get(path);
            QCOMPARE(r.status, 200);
            QList<int> page;
            for (const QJsonValue &m : r[QStringLiteral("data")].toArray())
                page << m.toObject().value(QStringLiteral("id")).toInt();
            QVERIFY(std::is_sorted(page.cbegin(), page.cend())); // oldest first within a page
            // Each further page is older than those before it, so it goes in front. If the first
            // page were ids 451 to 500 and the next 401 to 450, the list would then run from 401
            // to 500 in order.
            all = page + all;
            const QJsonObject pagination = r[QStringLiteral("pagination")].toObject();
            if (!pagination.value(QStringLiteral("has_more")).toBool()) {
                // The key must be present with an explicit null. A missing key gives an undefined
                // value, for which isNull() is false.
                QVERIFY(pagination.value(QStringLiteral("next_cursor")).isNull());
                break;
            }
            // The cursor is the oldest id on the page just read, and before_id must exclude it. If
            // that message came back on the next page, the uniqueness check at the end would fail.
            QCOMPARE(pagination.value(QStringLiteral("next_cursor")).toInt(), page.first());
            path = QStringLiteral("/api/v1/mobile/sms/conversations/1/messages?before_id=%1")
                       .arg(pagination.value(QStringLiteral("next_cursor")).toInt());
        }
        QVERIFY(all.size() >= 500);
        QVERIFY(std::is_sorted(all.cbegin(), all.cend()));
        // Sorting alone doesn't rule out repeats, since is_sorted() accepts equal neighbours;
        // comparing with the size of a set does.
        QCOMPARE(QSet<int>(all.cbegin(), all.cend()).size(), all.size());
    }

    // Goes through the conversations of both phone numbers and reads the first answer of each
    // without following the cursor, so the required examples must be among those messages.
    void messagingDemoCoversStatusesAndMedia()
    {
        QSet<QString> statuses;
        bool mms = false, unread = false;
        for (int number = 1; number <= 2; ++number) {
            const ApiReply list = m_api->get(QStringLiteral("/api/v1/mobile/sms/phone-numbers/%1/conversations").arg(number));
            for (const QJsonValue &c : list[QStringLiteral("data")].toArray()) {
                unread |= c.toObject().value(QStringLiteral("unread_count")).toInt() > 0;
                const ApiReply page = m_api->get(QStringLiteral("/api/v1/mobile/sms/conversations/%1/messages")
                                                     .arg(c.toObject().value(QStringLiteral("id")).toInt()));
                for (const QJsonValue &m : page[QStringLiteral("data")].toArray()) {
                    const QJsonObject msg = m.toObject();
                    // Only outbound messages count towards the list of statuses; an inbound
                    // message marked "read" would not satisfy it.
                    if (msg.value(QStringLiteral("direction")).toString() == QLatin1String("outbound"))
                        statuses.insert(msg.value(QStringLiteral("status")).toString());
                    if (msg.value(QStringLiteral("message_type")).toString() == QLatin1String("mms")) {
                        const QJsonArray attachments = msg.value(QStringLiteral("attachments")).toArray();
                        // Checked for every MMS met, and it has to come before first(), which
                        // needs a list that isn't empty.
                        QVERIFY(!attachments.isEmpty());
                        mms = true;
                        const QString url = attachments.first().toObject().value(QStringLiteral("url")).toString();
                        QVERIFY(url.startsWith(QLatin1String("http://127.0.0.1:")));
                    }
                }
            }
        }
        for (const char *s : {"sent", "delivered", "read", "failed"})
            QVERIFY2(statuses.contains(QLatin1String(s)), s);
        QVERIFY(mms);
        QVERIFY(unread);
    }

    void teamPresenceShowsEveryStatus()
    {
        const ApiReply r = m_api->get(QStringLiteral("/api/v1/mobile/presence/team"));
        QSet<QString> statuses;
        for (const QJsonValue &u : r[QStringLiteral("users")].toArray()) {
            // The type is checked first because toInt() turns a string id into 0, which would slip
            // through the next comparison.
            QVERIFY(u.toObject().value(QStringLiteral("id")).isDouble());
            QVERIFY(u.toObject().value(QStringLiteral("id")).toInt() != 1); // not the signed-in user
            statuses.insert(u.toObject().value(QStringLiteral("presence")).toObject().value(QStringLiteral("status")).toString());
        }
        // Each of the six statuses must be held by at least one colleague; additional values are
        // not rejected.
        for (const char *s : {"available", "busy", "away", "dnd", "on_call", "offline"})
            QVERIFY2(statuses.contains(QLatin1String(s)), s);
    }

    void telephonyConfigIsLoopbackOnly()
    {
        const ApiReply r = m_api->get(QStringLiteral("/api/v1/mobile/telephony/config"));
        QCOMPARE(r.status, 200);
        QVERIFY(r[QStringLiteral("message")].isString());
        const QJsonObject config = r[QStringLiteral("sip_config")].toObject();
        const QJsonObject sip = config.value(QStringLiteral("sip")).toObject();
        QCOMPARE(sip.value(QStringLiteral("username")).toString(), QStringLiteral("1001"));
        QVERIFY(sip.value(QStringLiteral("password")).toString().size() >= 12);
        QCOMPARE(sip.value(QStringLiteral("domain")).toString(), QStringLiteral("127.0.0.1"));
        QVERIFY(config.value(QStringLiteral("websocket")).toObject().value(QStringLiteral("url")).toString()
                    .startsWith(QLatin1String("ws://127.0.0.1:")));
        // The list may be empty, in which case the loop below has nothing to check, but it must be
        // an array. In each entry "urls" has to be a single string, since toString() gives an
        // empty string for an array.
        QVERIFY(config.value(QStringLiteral("ice")).toObject().value(QStringLiteral("servers")).isArray());
        for (const QJsonValue &s : config.value(QStringLiteral("ice")).toObject().value(QStringLiteral("servers")).toArray())
            QVERIFY(s.toObject().value(QStringLiteral("urls")).toString().contains(QLatin1String("127.0.0.1")));
    }

    void singleObjects()
    {
        ApiReply r = m_api->get(QStringLiteral("/api/v1/mobile/contacts/1"));
        QCOMPARE(r.status, 200);
        QCOMPARE(r[QStringLiteral("data")].toObject().value(QStringLiteral("id")).toInt(), 1);
        r = m_api->get(QStringLiteral("/api/v1/mobile/me/preferences"));
        QCOMPARE(r.status, 200);
        const QJsonObject prefs = r[QStringLiteral("data")].toObject();
        QVERIFY(prefs.value(QStringLiteral("notifications")).toObject().value(QStringLiteral("push")).isBool());
        QVERIFY(prefs.value(QStringLiteral("ringtone")).isString());
        QVERIFY(prefs.value(QStringLiteral("auto_answer")).isBool());
        r = m_api->get(QStringLiteral("/api/v1/mobile/me/presence"));
        QCOMPARE(r.status, 200);
        QVERIFY(r[QStringLiteral("status")].isString());
        r = m_api->get(QStringLiteral("/api/v1/mobile/calls/active-call"));
        QCOMPARE(r.status, 200);
        // Only the presence of the key is required, so the answer passes with a null uuid as well.
        QVERIFY(r.object().contains(QStringLiteral("uuid")));
        r = m_api->get(QStringLiteral("/api/v1/mobile/broadcasting/config"));
        QCOMPARE(r.status, 200);
        const QJsonObject b = r[QStringLiteral("data")].toObject();
        for (const char *key : {"key", "host", "port", "scheme", "auth_endpoint"})
            QVERIFY2(b.contains(QLatin1String(key)), key);
        // The advertised port must agree with the one in the fixture's own information, so a fixed
        // port number in the answer would fail as soon as the two differ.
        QCOMPARE(b.value(QStringLiteral("port")).toInt(), DevPbxClient::fixtureInfo()->value(QStringLiteral("pusher_port")).toInt());
    }

    void sessionsMarkTheCurrentOne()
    {
        const ApiReply r = m_api->get(QStringLiteral("/api/v1/mobile/me/profile/sessions"));
        int current = 0;
        for (const QJsonValue &s : r[QStringLiteral("data")].toObject().value(QStringLiteral("sessions")).toArray()) {
            if (s.toObject().value(QStringLiteral("is_current")).toBool()) {
                ++current;
                QCOMPARE(s.toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Corvane v1.0.0 - Windows (TEST-PC)"));
            }
        }
        // Exactly one session may be marked: none would leave the count at 0, and two would make
        // it 2.
        QCOMPARE(current, 1);
    }

    void legalPagesArePublic_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("terms") << QStringLiteral("/api/public/legal/terms");
        QTest::newRow("privacy") << QStringLiteral("/api/public/legal/privacy");
    }
    void legalPagesArePublic()
    {
        QFETCH(QString, path);
        // A separate client that never logs in is used, because m_api has been logged in and would
        // not show that the pages are open to everyone.
        DevPbxClient anonymous(DevPbxClient::fixtureBaseUrl());
        const ApiReply r = anonymous.get(path);
        QCOMPARE(r.status, 200);
        QVERIFY(r[QStringLiteral("updated_at")].isString());
        const QJsonArray sections = r[QStringLiteral("sections")].toArray();
        QVERIFY(sections.size() >= 3);
        for (const QJsonValue &s : sections) {
            QVERIFY(!s.toObject().value(QStringLiteral("title")).toString().isEmpty());
            QVERIFY(!s.toObject().value(QStringLiteral("content")).toString().isEmpty());
        }
    }

    void unknownIdsAre404_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        // The exact text expected in the answer's "message", which names the kind of object that
        // was not found.
        QTest::addColumn<QString>("what");
        QTest::newRow("contact") << QByteArray("GET") << QStringLiteral("/api/v1/mobile/contacts/99999") << QStringLiteral("Contact");
        // An id that is not a number gets the same answer as an unknown one, not a validation
        // error.
        QTest::newRow("contact id not a number") << QByteArray("GET") << QStringLiteral("/api/v1/mobile/contacts/abc") << QStringLiteral("Contact");
        // By the row names, this contact and the voicemail below belong to someone else. They are
        // answered just like unknown ids, so the caller can't tell from the status or message that
        // they exist.
        QTest::newRow("other user's personal contact") << QByteArray("GET") << QStringLiteral("/api/v1/mobile/contacts/72") << QStringLiteral("Contact");
        QTest::newRow("favourite") << QByteArray("POST") << QStringLiteral("/api/v1/mobile/contacts/99999/favorite") << QStringLiteral("Contact");
        QTest::newRow("conversations of number") << QByteArray("GET") << QStringLiteral("/api/v1/mobile/sms/phone-numbers/9/conversations") << QStringLiteral("Phone number");
        QTest::newRow("messages") << QByteArray("GET") << QStringLiteral("/api/v1/mobile/sms/conversations/9999/messages") << QStringLiteral("Conversation");
        QTest::newRow("mark read") << QByteArray("POST") << QStringLiteral("/api/v1/mobile/sms/conversations/9999/read") << QStringLiteral("Conversation");
        QTest::newRow("voicemail") << QByteArray("PUT") << QStringLiteral("/api/v1/mobile/voicemails/9999/read") << QStringLiteral("Voicemail");
        QTest::newRow("voicemail of another user") << QByteArray("GET") << QStringLiteral("/api/v1/mobile/voicemails/13/audio") << QStringLiteral("Voicemail");
        QTest::newRow("session") << QByteArray("DELETE") << QStringLiteral("/api/v1/mobile/me/profile/sessions/9999") << QStringLiteral("Session");
        QTest::newRow("call answered") << QByteArray("POST") << QStringLiteral("/api/v1/mobile/calls/no-such-call/answered") << QStringLiteral("Call");
    }
    void unknownIdsAre404()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, what);
        // Every row sends the same empty JSON object, including GET and DELETE, so one call serves
        // all methods. The POST, PUT and DELETE rows name ids that are expected not to exist and
        // so should leave the demo data unchanged.
        const ApiReply r = m_api->send(method, path, "{}", "application/json");
        QCOMPARE(r.status, 404);
        QCOMPARE(r[QStringLiteral("message")].toString(), what);
    }

private:
    // Created in initTestCase(), because the base URL is known only once the fixture is running.
    std::unique_ptr<DevPbxClient> m_api;
};

QTEST_GUILESS_MAIN(TestReadContract)
#include "tst_read_contract.moc"

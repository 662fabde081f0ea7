// The push data handlers: every type, every key fallback, the native
// incoming-call interface's answers and failures, and their log lines.

#include "AwaitSync.h"
#include "FakeNotificationBackend.h"
#include "LogCapture.h"

#include "features/notifications/data/NotificationPayload.h"
#include "features/notifications/push/PushMessageHandler.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace corvane;
using corvane::test::awaitSync;
using corvane::test::FakeNotificationBackend;
using corvane::test::LogCapture;

namespace {

// Feeds push data maps to PushMessageHandler and checks what comes out on three sides: the native
// call interface, the notification backend and the log. The two fakes record calls instead of
// touching the desktop; each test keeps a shared pointer to the ones it inspects and hands the
// same object to the handler. Answers and failure switches must be set before handle() runs,
// because the handler asks for them while awaitSync drives its task. The two table-driven tests
// build fresh fakes for every row, so recorded calls never leak from one row to the next.
class FakeNativeCalls : public NativeCallInterface {
public:
    QList<NativeCall> active;
    bool failActiveCalls = false;
    bool failShow = false;
    QList<NativeIncomingCallParams> shown;
    QStringList ended;

    // The body is a coroutine, so the throw is stored in the task and comes out where the handler
    // awaits it, as a failure of a real asynchronous call would.
    QCoro::Task<QList<NativeCall>> activeCalls() override {
        if (failActiveCalls)
            throw std::runtime_error("no call service");
        co_return active;
    }
    // Throws before the append, so a call that failed to show is never listed in shown.
    QCoro::Task<> showIncomingCall(NativeIncomingCallParams params) override {
        if (failShow)
            throw std::runtime_error("plugin missing");
        shown.append(params);
        co_return;
    }
    // Records the id without checking it against active, so a test sees precisely which ids the
    // handler asked to end.
    QCoro::Task<> endCall(QString id) override {
        ended.append(id);
        co_return;
    }
};

// Malformed text gives a null document and from it an empty object. A typo in a row would
// therefore act like a push without a type instead of stopping the test.
QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Accepts only a version 4 UUID in lower case and without braces: the third group starts with 4
// and the fourth with 8, 9, a or b. The anchors refuse any text around it.
const QRegularExpression uuidForm(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

} // namespace

// Lets a list of native calls be a test column. The macro specialises a Qt template, so it has to
// stay outside any namespace and above the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(QList<corvane::NativeCall>)

class TestPushHandlers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Incoming call: the id, name and number fallbacks, the call already
    // shown, and the failures of the native interface.
    void incomingCall_data() {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QList<NativeCall>>("active");
        QTest::addColumn<bool>("failCheck");
        QTest::addColumn<QString>("expectedId");  // "uuid": a new random one; empty: nothing shown
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedNumber");
        QTest::addColumn<QString>("log");

        // Both ids are present and u-1 is expected, so call_uuid wins over call_id.
        QTest::newRow("call_uuid")
            << json(R"({"type":"incoming_call","call_uuid":"u-1","call_id":"c-1","caller_name":"Ann","caller_number":"1002"})")
            << QList<NativeCall>{} << false << "u-1" << "Ann" << "1002" << "Background: CallKit shown with ID: u-1";
        QTest::newRow("call_id only") << json(R"({"type":"incoming_call","call_id":"c-1"})") << QList<NativeCall>{} << false
                                      << "c-1" << "Unknown" << "" << "Background: CallKit shown with ID: c-1";
        // The new id cannot be known in advance, so the expected log text stops before it and the
        // id itself is checked by its form.
        QTest::newRow("no ids, no name") << json(R"({"type":"incoming_call"})") << QList<NativeCall>{} << false << "uuid"
                                         << "Unknown" << "" << "Background: CallKit shown with ID: ";
        // From here four rows cover the ways a call counts as already shown: by its native id, by
        // either uuid in its extras, or by a native id equal to the call_id of the push.
        QTest::newRow("shown under its id")
            << json(R"({"type":"incoming_call","call_uuid":"u-1"})") << QList<NativeCall>{{QStringLiteral("u-1"), {}}}
            << false << "" << "" << "" << "Background: CallKit already showing for u-1, skipping";
        QTest::newRow("extra call_uuid matches")
            << json(R"({"type":"incoming_call","call_uuid":"u-1"})")
            << QList<NativeCall>{{QStringLiteral("other"), {{QStringLiteral("call_uuid"), QStringLiteral("u-1")}}}} << false
            << "" << "" << "" << "Background: CallKit already showing for u-1, skipping";
        QTest::newRow("extra server_call_uuid matches")
            << json(R"({"type":"incoming_call","call_uuid":"u-1"})")
            << QList<NativeCall>{{QStringLiteral("other"), {{QStringLiteral("server_call_uuid"), QStringLiteral("u-1")}}}}
            << false << "" << "" << "" << "Background: CallKit already showing for u-1, skipping";
        // The native id is c-9 while the push has u-1 as its call_uuid, so comparing call_uuid
        // alone would ring twice. The log still names u-1, the preferred id.
        QTest::newRow("native id is the call_id")
            << json(R"({"type":"incoming_call","call_uuid":"u-1","call_id":"c-9"})")
            << QList<NativeCall>{{QStringLiteral("c-9"), {}}} << false << "" << "" << ""
            << "Background: CallKit already showing for u-1, skipping";
        // Guards against skipping merely because some call is active: u-2 matches neither the id
        // nor the extras of u-1, so the new call is shown.
        QTest::newRow("another call is shown")
            << json(R"({"type":"incoming_call","call_uuid":"u-1"})")
            << QList<NativeCall>{{QStringLiteral("u-2"), {{QStringLiteral("call_uuid"), QStringLiteral("u-2")}}}} << false
            << "u-1" << "Unknown" << "" << "Background: CallKit shown with ID: u-1";
        // A failed check must not cost the user a call: the handler logs the failure and goes on
        // as if no call were active. The reason follows the colon, so the expected text ends
        // there.
        QTest::newRow("check fails, still shown")
            << json(R"({"type":"incoming_call","call_uuid":"u-1"})") << QList<NativeCall>{} << true << "u-1" << "Unknown"
            << "" << "Background: Could not check active calls: ";
    }
    void incomingCall() {
        QFETCH(QJsonObject, data);
        QFETCH(QList<NativeCall>, active);
        QFETCH(bool, failCheck);
        QFETCH(QString, expectedId);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedNumber);
        QFETCH(QString, log);
        auto calls = std::make_shared<FakeNativeCalls>();
        calls->active = active;
        calls->failActiveCalls = failCheck;
        PushMessageHandler handler(calls, std::make_shared<LocalNotificationService>(std::make_shared<FakeNotificationBackend>()));
        LogCapture capture;
        awaitSync(handler.handle(data));
        // Exactly one match is required, so a message logged twice fails as well. On failure all
        // captured lines are printed.
        QVERIFY2(capture.count(log) == 1, qPrintable(capture.lines().join(QLatin1Char('\n'))));
        if (expectedId.isEmpty()) {
            QVERIFY(calls->shown.isEmpty());
            // Rows that expect no call end here, because first() below must not be used on an
            // empty list.
            return;
        }
        QCOMPARE(calls->shown.size(), 1);
        const NativeIncomingCallParams &p = calls->shown.first();
        if (expectedId == QLatin1String("uuid"))
            QVERIFY2(uuidForm.match(p.id).hasMatch(), qPrintable(p.id));
        else
            QCOMPARE(p.id, expectedId);
        QCOMPARE(p.nameCaller, expectedName);
        QCOMPARE(p.handle, expectedNumber);
        QCOMPARE(p.appName, QStringLiteral("Corvane Softphone"));
        QCOMPARE(p.duration, 30000);
        // Both extras must repeat the id that was chosen, also when it came from call_id or was
        // generated. With call_id c-1 alone, the id and both extras are c-1. The duplicate rows
        // above look for a repeated push in these same two keys.
        QCOMPARE(p.extra.value(QStringLiteral("call_uuid")).toString(), p.id);
        QCOMPARE(p.extra.value(QStringLiteral("server_call_uuid")).toString(), p.id);
    }

    // The active check succeeds and only showing fails. The handler has to catch that itself and
    // log the exception's text; awaitSync is called without expecting a throw.
    void incomingCallShowFails() {
        auto calls = std::make_shared<FakeNativeCalls>();
        calls->failShow = true;
        PushMessageHandler handler(calls, std::make_shared<LocalNotificationService>(std::make_shared<FakeNotificationBackend>()));
        LogCapture capture;
        awaitSync(handler.handle(json(R"({"type":"incoming_call","call_uuid":"u-1"})")));
        QCOMPARE(capture.count(QStringLiteral("Background handler error (may be plugin issue): plugin missing")), 1);
    }

    // Call ended, missed call, new message and the types that are ignored.
    void otherTypes_data() {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("notificationBody");
        QTest::addColumn<QStringList>("ended");
        QTest::addColumn<QString>("title");  // of the one notification shown; empty: none
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("idKey");  // the text its identifier is made from
        QTest::addColumn<QString>("log");

        // Ending uses the same preference as ringing: u-1 is ended and c-1 is not, although both
        // are sent.
        QTest::newRow("ended by call_uuid") << json(R"({"type":"call_ended","call_uuid":"u-1","call_id":"c-1"})") << ""
                                            << QStringList{"u-1"} << "" << "" << "" << "";
        QTest::newRow("ended by call_id") << json(R"({"type":"call_ended","call_id":"c-1"})") << "" << QStringList{"c-1"}
                                          << "" << "" << "" << "";
        // Without an id there is nothing to end, and endCall must not be called with an empty one.
        QTest::newRow("ended without id") << json(R"({"type":"call_ended"})") << "" << QStringList{} << "" << "" << "" << "";
        QTest::newRow("missed with name")
            << json(R"({"type":"missed_call","caller_name":"Ann Lee","caller_number":"+15550177001","call_uuid":"u-1"})")
            << "" << QStringList{} << "Ann Lee" << "Missed call from +15550177001" << "u-1"
            << "Background: Missed call notification shown for Ann Lee (+15550177001)";
        // With no caller name the title falls back to a fixed text and the number appears only in
        // the body. The log keeps the empty name, hence the two spaces before (1002).
        QTest::newRow("missed by call_id, number only")
            << json(R"({"type":"missed_call","caller_number":"1002","call_id":"c-1"})") << "" << QStringList{}
            << "Missed call" << "Missed call from 1002" << "c-1" << "Background: Missed call notification shown for  (1002)";
        // The text of the push notification beats the body in the data. The next two rows step
        // down from there: data body first, then the fixed text, while the title falls back from
        // sender name to sender number.
        QTest::newRow("message, push body first")
            << json(R"({"type":"new_message","conversation_id":"42","sender_name":"Ann","sender_number":"+1555","body":"data body"})")
            << "push body" << QStringList{} << "Ann" << "push body" << "42"
            << "Background: SMS notification shown for conversation 42";
        QTest::newRow("message, data body")
            << json(R"({"type":"new_message","conversation_id":"42","sender_number":"+1555","body":"data body"})") << ""
            << QStringList{} << "+1555" << "data body" << "42" << "Background: SMS notification shown for conversation 42";
        QTest::newRow("message, no body")
            << json(R"({"type":"new_message","conversation_id":"42","sender_name":"Ann"})") << "" << QStringList{} << "Ann"
            << "New message" << "42" << "Background: SMS notification shown for conversation 42";
        // A name and a body are not enough: the conversation id is what the identifier is made
        // from, so the message is dropped and logged.
        QTest::newRow("message without conversation")
            << json(R"({"type":"new_message","sender_name":"Ann","body":"hi"})") << "" << QStringList{} << "" << "" << ""
            << "Background: new_message missing conversation_id, skipping";
        // The data holds a usable conversation id, which shows that the type alone decides. The
        // row without a type does the same with a call_uuid.
        QTest::newRow("unknown type") << json(R"({"type":"voicemail","conversation_id":"42"})") << "" << QStringList{}
                                      << "" << "" << "" << "";
        QTest::newRow("no type") << json(R"({"conversation_id":"42","call_uuid":"u-1"})") << "" << QStringList{} << ""
                                 << "" << "" << "";
    }
    void otherTypes() {
        QFETCH(QJsonObject, data);
        QFETCH(QString, notificationBody);
        QFETCH(QStringList, ended);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, idKey);
        QFETCH(QString, log);
        auto calls = std::make_shared<FakeNativeCalls>();
        auto backend = std::make_shared<FakeNotificationBackend>();
        PushMessageHandler handler(calls, std::make_shared<LocalNotificationService>(backend));
        LogCapture capture;
        // An empty column stands for a push that came without notification text and is passed as
        // nullopt, so the body has to come from the data.
        awaitSync(handler.handle(data, notificationBody.isEmpty() ? std::nullopt : std::optional<QString>(notificationBody)));
        // Compared in every row, so missed calls and messages also prove that they end nothing,
        // even when a missed call carries a call_uuid.
        QCOMPARE(calls->ended, ended);
        QVERIFY(calls->shown.isEmpty());
        // An empty log column means that the row makes no statement about log lines, not that
        // there must be none.
        if (!log.isEmpty())
            QVERIFY2(capture.count(log) == 1, qPrintable(capture.lines().join(QLatin1Char('\n'))));
        if (title.isEmpty()) {
            QVERIFY(backend->history.isEmpty());
            return;
        }
        QCOMPARE(backend->history.size(), 1);
        const DesktopNotification &n = backend->history.first();
        QCOMPARE(n.title, title);
        QCOMPARE(n.body, body);
        // The identifier follows from the key alone, so the three shown messages of conversation
        // 42 all expect the same one, whatever their sender or text.
        QCOMPARE(n.id, NotificationIds::forKey(idKey));
    }
};

QTEST_MAIN(TestPushHandlers)
#include "tst_notifications_push.moc"

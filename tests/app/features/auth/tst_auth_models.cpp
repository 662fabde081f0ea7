// Reading the sign-in and current-user answers.

#include "core/utils/JsonReader.h"
#include "features/auth/data/AuthModels.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace corvane;

namespace {
// The parse error is not collected: malformed text, or JSON that is not an object, comes back as
// an empty object. A row's JSON must therefore be well formed, or the row tests an empty answer
// instead of the key it is about.
QJsonObject obj(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }
}

// Qt Test pairs a slot with the `_data` slot of the same name and runs it once per row; QFETCH
// finds a column by its name and type, so both must agree between the two slots. The `_data` slots
// feed raw JSON text, and the readers under test turn it into typed values or throw.
class TestAuthModels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loginResponse_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("requires2fa");
        QTest::addColumn<qint64>("userId");  // -1: none

        // The id 3 inside `user` does not count as the answer's userId, which comes from the
        // top-level `user_id` key. That key is absent here, hence -1.
        QTest::newRow("full") << QByteArray(R"({"message":"ok","token":"t","user":{"id":3,"email":"a@b.co"},
            "tenant":{"id":1,"name":"Acme"},"extension":{"extension_number":"1001"}})") << true << true << false << qint64(-1);
        QTest::newRow("second factor without token") << QByteArray(R"({"message":"2fa","requires_2fa":true,"user_id":42})")
                                                     << true << false << true << qint64(42);
        // An empty token is still readable, so nothing is thrown, but isSuccess() wants a token
        // with text in it.
        QTest::newRow("empty token is no success") << QByteArray(R"({"message":"ok","token":""})") << true << false << false << qint64(-1);
        // JSON has one number type, so a whole number written as a real must read as the integer
        // 42.
        QTest::newRow("user id as real") << QByteArray(R"({"message":"2fa","requires_2fa":true,"user_id":42.0})")
                                         << true << false << true << qint64(42);
        // `message` is required: the answer is refused even though the token is there.
        QTest::newRow("message missing") << QByteArray(R"({"token":"t"})") << false << false << false << qint64(-1);
        // One unreadable nested object makes the whole answer unreadable; the user is not just
        // dropped.
        QTest::newRow("user without email") << QByteArray(R"({"message":"ok","token":"t","user":{"id":1}})")
                                            << false << false << false << qint64(-1);
        // A key of the wrong type throws; it is not treated as if it were absent.
        QTest::newRow("abilities not a list") << QByteArray(R"({"message":"ok","abilities":"all"})")
                                              << false << false << false << qint64(-1);
    }
    void loginResponse() {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(bool, success);
        QFETCH(bool, requires2fa);
        QFETCH(qint64, userId);
        // For unreadable rows the remaining columns are mere fillers. The return is needed because
        // parsing again below would throw outside the expected-exception check.
        if (!readable) {
            QVERIFY_THROWS_EXCEPTION(JsonReadError, LoginResponse::fromJson(obj(json)));
            return;
        }
        const LoginResponse response = LoginResponse::fromJson(obj(json));
        QCOMPARE(response.isSuccess(), success);
        QCOMPARE(response.requires2fa, requires2fa);
        // An absent id is folded into -1 to fit the plain qint64 column, so no row may use -1 as a
        // real id.
        QCOMPARE(response.userId.value_or(-1), userId);
    }

    void signInUserAndStoredRecord() {
        const LoginResponse response = LoginResponse::fromJson(obj(R"({"message":"ok","token":"t",
            "user":{"id":3,"email":"a@b.co","first_name":"Ann","presence_status":"online"},
            "tenant":{"id":1,"name":"Acme","domain":"acme.example"},
            "extension":{"id":9,"extension_number":"1001","dnd_enabled":true}})"));
        // Dereferenced without a check, so the answer above has to contain a user.
        const User user = *response.toUser();
        QCOMPARE(user.name(), QStringLiteral("Ann"));
        QCOMPARE(user.tenant->domain, QStringLiteral("acme.example"));
        // `voicemail_enabled` is not in the JSON and reads as false, while the do-not-disturb flag
        // below stays unset.
        QCOMPARE(user.extension->voicemailEnabled, false);
        QCOMPARE(user.extension->dndEnabled, std::nullopt);  // not taken from the sign-in answer
        // The stored record keeps what toUser() leaves out: `dnd_enabled` is unset in the user
        // above but true here.
        const QJsonObject stored = response.storedUserRecord();
        QCOMPARE(stored.value("presence_status").toString(), QStringLiteral("online"));
        QCOMPARE(stored.value("extension").toObject().value("dnd_enabled").toBool(), true);
        // value() gives undefined for a missing key, and isNull() is false for undefined. So this
        // demands that the key is written with an explicit null.
        QVERIFY(stored.value("last_name").isNull());
        // An absent tenant is treated differently from an absent last name: its key is left out
        // altogether.
        QVERIFY(!LoginResponse::fromJson(obj(R"({"message":"ok","token":"t","user":{"id":3,"email":"x@y.co"}})"))
                     .storedUserRecord().contains("tenant"));
    }

    void currentUser_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("tenant");
        // Both tenants are present, so the outer one must replace the inner: the result is id 12
        // with tenant "Outer".
        QTest::newRow("inner user, top-level tenant wins")
            << QByteArray(R"({"user":{"id":12.0,"email":"a@b.co","tenant":{"id":1,"name":"Inner"}},"tenant":{"id":2,"name":"Outer"}})")
            << qint64(12) << "Outer";
        QTest::newRow("no user key: the object itself") << QByteArray(R"({"id":5,"email":"a@b.co","tenant":{"id":1,"name":"Own"}})")
                                                        << qint64(5) << "Own";
        // The empty string stands for no tenant; the comparison below turns a missing tenant into
        // an empty string, and QString treats null and empty as equal.
        QTest::newRow("inner user only") << QByteArray(R"({"user":{"id":6,"email":"a@b.co"}})") << qint64(6) << "";
    }
    void currentUser() {
        QFETCH(QByteArray, json);
        QFETCH(qint64, id);
        QFETCH(QString, tenant);
        const User user = readCurrentUser(obj(json));
        QCOMPARE(user.id, id);
        QCOMPARE(user.tenant ? user.tenant->name : QString(), tenant);
    }

    void userNameAndRoundTrip() {
        User user;
        user.id = 1;
        user.email = QStringLiteral("a@b.co");
        // With neither name set, the email serves as the name.
        QCOMPARE(user.name(), QStringLiteral("a@b.co"));
        user.lastName = QStringLiteral("Lee");
        // A first name that is set but empty must add nothing, not even a space before "Lee".
        user.firstName = QString();
        QCOMPARE(user.name(), QStringLiteral("Lee"));
        // A UTC time on a whole second keeps the round trip independent of the machine's time zone
        // and of fractions of a second.
        user.createdAt = QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone::utc());
        // The values are matched by position, so this line depends on the order of the fields in
        // ExtensionInfo.
        user.extension = ExtensionInfo{std::nullopt, QStringLiteral("1001"), {}, {}, true, false};
        QCOMPARE(User::fromJson(user.toJson()), user);
        QVERIFY(user.toJson().value("phone").isNull());
    }
};

QTEST_GUILESS_MAIN(TestAuthModels)
#include "tst_auth_models.moc"

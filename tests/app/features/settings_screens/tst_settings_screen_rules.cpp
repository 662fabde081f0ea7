// The rules behind the settings pages: the connection row, avatar addresses
// and initials, how sessions' devices are named and dated, the photo and
// profile checks, and how a legal document's answer is read.

#include "features/settings_screens/domain/SettingsScreenRules.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using namespace corvane;

namespace {
// Builds a real encoded image in memory, so the photo check is given bytes that an actual PNG file
// would hold. The buffer writes straight into the array it was given, which is why that array can
// be returned at the end.
QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// Qt Test pairs a slot ending in _data with the slot of the same name without that ending, and
// runs the second once per row of the first. Renaming one half alone breaks the pair. The class
// has no fields, so the rows do not depend on their order.
class TestSettingsScreenRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectionRows_data() {
        QTest::addColumn<SipConnectionStatus>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<bool>("canReconnect");
        QTest::newRow("registered") << SipConnectionStatus::registered << "Connected" << "green" << false;
        // Reconnecting is offered even while an attempt is running, so a user can restart one that
        // hangs. Only the registered row withholds it.
        QTest::newRow("connecting restarts too") << SipConnectionStatus::connecting << "Connecting..." << "amber" << true;
        // A transport that is up is not enough to make calls, so this state reads the same as
        // being disconnected.
        QTest::newRow("transport up, not registered") << SipConnectionStatus::connected << "Disconnected" << "grey" << true;
        QTest::newRow("disconnected") << SipConnectionStatus::disconnected << "Disconnected" << "grey" << true;
        QTest::newRow("error") << SipConnectionStatus::error << "Error" << "red" << true;
    }
    void connectionRows() {
        QFETCH(SipConnectionStatus, status);
        QFETCH(QString, text);
        QFETCH(QString, tone);
        QFETCH(bool, canReconnect);
        // The extra parentheses keep the commas of the braced value from being taken as separate
        // macro arguments.
        QCOMPARE(connectionRow(status), (ConnectionRow{text, tone, canReconnect}));
    }

    void avatarAddresses_data() {
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("address");
        QTest::newRow("relative, base with slash") << "avatars/7.png" << true << "https://pbx.test/" << "https://pbx.test/avatars/7.png";
        // Both sides bring a slash here and the result must hold just one. The next row has the
        // slash on one side only and must give the same address.
        QTest::newRow("rooted, base with slash") << "/storage/a.png" << true << "https://pbx.test/" << "https://pbx.test/storage/a.png";
        QTest::newRow("rooted, base without slash") << "/storage/a.png" << true << "https://pbx.test" << "https://pbx.test/storage/a.png";
        QTest::newRow("absolute https kept") << "https://cdn.test/a.png" << true << "https://pbx.test" << "https://cdn.test/a.png";
        QTest::newRow("absolute http kept") << "http://cdn.test/a.png" << true << "https://pbx.test" << "http://cdn.test/a.png";
        // With present false the body passes no value at all, and the avatar column is not used.
        QTest::newRow("no photo") << QString() << false << "https://pbx.test" << QString();
    }
    void avatarAddresses() {
        QFETCH(QString, avatar);
        QFETCH(bool, present);
        QFETCH(QString, base);
        QFETCH(QString, address);
        // QCOMPARE treats a null and an empty QString as equal, so the "no photo" row accepts
        // either as the answer.
        QCOMPARE(avatarAddress(present ? std::optional<QString>(avatar) : std::nullopt, base), address);
    }

    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        // A single piece gives its first two letters, upper-cased: "Ann" becomes "AN". With two or
        // more pieces the first letters of the first two are used.
        QTest::newRow("one piece") << "Ann" << "AN";
        QTest::newRow("two pieces") << "Ann Lee" << "AL";
        // The second piece counts, not the last one: "ann marie lee" gives "AM" and not "AL".
        QTest::newRow("three pieces") << "ann marie lee" << "AM";
        QTest::newRow("one letter") << "A" << "A";
        // Splitting at single spaces would leave an empty piece between the two names. It has to
        // be skipped, or there would be no letter to take from the second piece.
        QTest::newRow("two spaces in a row") << "Ann  Lee" << "AL";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only spaces") << "   " << "";
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(avatarInitials(name), initials);
    }

    void sessionDevices_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("shown");
        QTest::newRow("our Windows client") << "Corvane v1.0.0 - Windows (LAB-3)" << "Windows" << "desktop" << "LAB-3";
        // Without parentheses there is no host to pick out, so the whole name is shown, and an
        // unrecognised platform falls back to the general "devices" icon.
        QTest::newRow("our client, unknown device") << "Corvane - Unknown Device" << "Unknown" << "devices" << "Corvane - Unknown Device";
        QTest::newRow("browser on a Mac") << "Chrome on macOS" << "macOS" << "laptop" << "Chrome on macOS";
        QTest::newRow("web client") << "Web Client" << "Web Browser" << "globe" << "Web Client";
        // The text in parentheses is shown whoever made the name, so here the platform version
        // replaces the phone's model.
        QTest::newRow("parenthesised name") << "Pixel 8 (Android 14)" << "Android" << "smartphone" << "Android 14";
        QTest::newRow("case-sensitive platform") << "my windows box" << "Unknown" << "devices" << "my windows box";
        QTest::newRow("our Linux client") << "Corvane v2.3.1 - Linux (dev-box)" << "Linux" << "computer" << "dev-box";
        // The host comes from the parentheses and not from cutting at dashes, so neither the extra
        // " - x" nor the dash inside "h-1" disturbs it.
        QTest::newRow("our client, dashes in the host") << "Corvane v1 - Linux - x (h-1)" << "Linux" << "computer" << "h-1";
    }
    void sessionDevices() {
        QFETCH(QString, name);
        QFETCH(QString, platform);
        QFETCH(QString, icon);
        QFETCH(QString, shown);
        QCOMPARE(sessionDevice(name), (SessionDevice{platform, icon, shown}));
    }

    void sessionTimes_data() {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("30 s") << qint64(30) << "Just now";
        // A time ahead of now gives a negative age, which can happen when two clocks disagree. It
        // must read as recent and not as a negative count.
        QTest::newRow("in the future") << qint64(-120) << "Just now";
        QTest::newRow("90 s") << qint64(90) << "1m ago";
        QTest::newRow("59 min") << qint64(59 * 60) << "59m ago";
        // Whole units are counted and the rest dropped: 26 hours is one full day and two hours, so
        // "1d ago".
        QTest::newRow("26 h") << qint64(26 * 3600) << "1d ago";
        QTest::newRow("6 days") << qint64(6 * 86400 + 3600) << "6d ago";
        // Past a week the text changes from an age to a date: eight days before June 15 is June 7.
        QTest::newRow("8 days") << qint64(8 * 86400) << "Jun 7";
    }
    void sessionTimes() {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        // Now is passed in and fixed, so the expected texts hold on whatever day the test runs.
        // Noon leaves hours on both sides, so a clock change of an hour would not move the
        // expected date.
        const QDateTime now(QDate(2026, 6, 15), QTime(12, 0), QTimeZone::systemTimeZone());
        QCOMPARE(sessionTimeText(now.addSecs(-secondsAgo), now), text);
    }

    void avatarFiles_data() {
        QTest::addColumn<QByteArray>("head");
        // The size is given apart from the bytes, so the 50 MB row can claim a large file while
        // passing only a tiny valid image.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("problem");
        const QByteArray good = png(4, 4);
        QByteArray broken = good;
        // The signature takes 8 bytes and the first chunk's length and type 4 each, so the
        // dimensions start at 8 + 4 + 4 = 16. The signature is left whole: the data is still
        // recognised as PNG and fails as damaged, not as a wrong type.
        broken.replace(16, 8, QByteArray(8, '\0'));  // the header's width and height
        QTest::newRow("a PNG") << good << qint64(good.size()) << QString();
        QTest::newRow("text posing as a photo") << QByteArray("hello, not an image") << qint64(19)
                                                << "The photo must be a PNG, JPEG, GIF or WebP image.";
        QTest::newRow("50 MB") << good << qint64(50) * 1024 * 1024 << "The photo must be at most 2 MB.";
        QTest::newRow("PNG with a broken header") << broken << qint64(broken.size())
                                                  << "The photo file is damaged and cannot be read.";
        // Eight bytes are exactly the signature. The type is known but no dimensions follow, so
        // the answer is "damaged" and not "must be a PNG".
        QTest::newRow("PNG cut after the signature") << good.left(8) << qint64(8)
                                                     << "The photo file is damaged and cannot be read.";
    }
    void avatarFiles() {
        QFETCH(QByteArray, head);
        QFETCH(qint64, size);
        QFETCH(QString, problem);
        QCOMPARE(avatarFileProblem(head, size).value_or(QString()), problem);
    }

    void profileFields_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("phoneError");
        // Spaces around the address are tolerated, and the phone may hold a plus, spaces,
        // parentheses and dashes between its digits.
        QTest::newRow("valid") << " ann@corp.test " << "+1 (555) 010-2000" << "" << "";
        QTest::newRow("phone cleared") << "ann@corp.test" << "" << "" << "";
        // Spaces alone count as nothing typed, so the message asks for an address instead of
        // calling it invalid. The phone is optional and may stay empty.
        QTest::newRow("email empty") << "  " << "" << "Email is required" << "";
        QTest::newRow("email without domain") << "ann@" << "" << "Please enter a valid email address" << "";
        QTest::newRow("phone with letters") << "ann@corp.test" << "call me" << "" << "Please enter a valid phone number";
        // Dashes are allowed between digits, but a number with no digit in it is refused.
        QTest::newRow("phone of separators only") << "ann@corp.test" << "--" << "" << "Please enter a valid phone number";
    }
    void profileFields() {
        QFETCH(QString, email);
        QFETCH(QString, phone);
        QFETCH(QString, emailError);
        QFETCH(QString, phoneError);
        const auto errors = profileFieldErrors(email, phone);
        // A field without an error has no entry, and value() then gives an empty text, which the
        // rows write as "".
        QCOMPARE(errors.value(QStringLiteral("email")), emailError);
        QCOMPARE(errors.value(QStringLiteral("phone")), phoneError);
    }

    void legalAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("sections");
        QTest::addColumn<QString>("updatedAt");
        const QString unreachable = QStringLiteral("Unable to load content. Please check your connection.");
        // The second section has no content and is still counted, so a missing text does not drop
        // a section.
        QTest::newRow("document") << 200
                                  << QByteArray(R"({"updated_at":"2026-01-01","sections":[{"title":"A","content":"x"},{"title":"B"}]})")
                                  << QString() << 2 << "2026-01-01";
        // Null sections make an empty document without an error, whereas the text "x" in their
        // place, further down, is an error.
        QTest::newRow("no sections") << 200 << QByteArray(R"({"sections":null})") << QString() << 0 << QString();
        // A successful answer with nothing in it has its own message. The "unreachable" text is
        // for error statuses, unreadable bodies and no answer at all.
        QTest::newRow("204") << 204 << QByteArray() << "Failed to load content" << 0 << QString();
        QTest::newRow("200, empty") << 200 << QByteArray() << "Failed to load content" << 0 << QString();
        // The server's own message, "boom", is not passed on to the user.
        QTest::newRow("500") << 500 << QByteArray(R"({"message":"boom"})") << unreachable << 0 << QString();
        QTest::newRow("HTML garbage") << 200 << QByteArray("<html><body>Oops</body></html>") << unreachable << 0 << QString();
        QTest::newRow("a JSON array") << 200 << QByteArray("[1,2]") << unreachable << 0 << QString();
        QTest::newRow("sections of the wrong type") << 200 << QByteArray(R"({"sections":"x"})") << unreachable << 0 << QString();
        // Status 0 means that no HTTP answer came back.
        QTest::newRow("transport failure") << 0 << QByteArray() << unreachable << 0 << QString();
    }
    void legalAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(int, sections);
        QFETCH(QString, updatedAt);
        const LegalContent content = readLegalContent(status, body);
        QCOMPARE(content.error.value_or(QString()), error);
        QCOMPARE(content.sections.size(), sections);
        QCOMPARE(content.updatedAt, updatedAt);
    }
};

// This main creates a core application without a window system. QImage needs no more than that to
// encode the test photos.
QTEST_GUILESS_MAIN(TestSettingsScreenRules)
#include "tst_settings_screen_rules.moc"

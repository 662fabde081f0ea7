// Form validation and the device name sent at sign-in.

#include "core/utils/Validators.h"
#include "features/auth/presentation/AuthController.h"
#include "features/auth/presentation/PasswordResetController.h"

#include <QTest>

using namespace corvane;

// The checks are static functions that return the error text to show, and an empty text means the
// value is accepted. They are called directly, without a form or a controller object.
class TestAuthValidators : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void email_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        // Empty input has a message of its own, so it must be told apart before the format is
        // checked.
        QTest::newRow("empty") << "" << "Email is required";
        QTest::newRow("plain") << "ann@acme.com" << "";
        QTest::newRow("dotted local part, three labels") << "ann.lee@mail.acme.io" << "";
        QTest::newRow("hyphens") << "a-b@my-host.co" << "";
        QTest::newRow("no dot after at") << "ann@acme" << "Please enter a valid email";
        // The rows accept last labels of two and three letters (`io`, `com`) and refuse five.
        QTest::newRow("last label of five letters") << "ann@acme.comms" << "Please enter a valid email";
        // The raw text is judged. A caller that wants to accept stray spaces has to trim them
        // before validating.
        QTest::newRow("trailing space not trimmed") << "ann@acme.com " << "Please enter a valid email";
        QTest::newRow("leading space") << " ann@acme.com" << "Please enter a valid email";
        // In many regular expression dialects `$` also matches just before a final newline, so
        // this row holds the pattern to the very end of the text.
        QTest::newRow("trailing newline") << "ann@acme.com\n" << "Please enter a valid email";
        QTest::newRow("no at") << "ann.acme.com" << "Please enter a valid email";
        QTest::newRow("plus not allowed") << "ann+x@acme.com" << "Please enter a valid email";
    }
    void email() {
        QFETCH(QString, value);
        QFETCH(QString, error);
        QCOMPARE(Validators::email(value), error);
    }

    void password_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("signIn");
        QTest::addColumn<QString>("reset");
        // The same value goes through two rules: sign-in wants 6 characters and a new password
        // wants 8. Lengths 5 to 8 cover both sides of both limits, so "123456" passes the first
        // and fails the second.
        QTest::newRow("empty") << "" << "Password is required" << "Password is required";
        QTest::newRow("five") << "12345" << "Password must be at least 6 characters" << "Password must be at least 8 characters";
        QTest::newRow("six") << "123456" << "" << "Password must be at least 8 characters";
        QTest::newRow("seven") << "1234567" << "" << "Password must be at least 8 characters";
        QTest::newRow("eight") << "12345678" << "" << "";
    }
    void password() {
        QFETCH(QString, value);
        QFETCH(QString, signIn);
        QFETCH(QString, reset);
        QCOMPARE(Validators::password(value), signIn);
        QCOMPARE(PasswordResetController::validateNewPassword(value), reset);
    }

    void confirmation() {
        // The confirmation is the first argument and the password the second. An empty
        // confirmation also differs from the password, so the empty check has to come before the
        // comparison.
        QCOMPARE(PasswordResetController::validateConfirmation("", "abcdefgh"), QStringLiteral("Please confirm your password"));
        QCOMPARE(PasswordResetController::validateConfirmation("abcdefgX", "abcdefgh"), QStringLiteral("Passwords do not match"));
        QCOMPARE(PasswordResetController::validateConfirmation("abcdefgh", "abcdefgh"), QString());
    }

    void deviceName_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("computer");
        QTest::addColumn<QString>("name");
        QTest::newRow("known") << "2.3.1" << "OFFICE-PC" << "Corvane v2.3.1 - Windows (OFFICE-PC)";
        // One missing part drops the whole detailed form: the known computer name is not shown
        // either.
        QTest::newRow("no version") << "" << "OFFICE-PC" << "Corvane - Unknown Device";
        QTest::newRow("no computer name") << "2.3.1" << "" << "Corvane - Unknown Device";
    }
    void deviceName() {
        QFETCH(QString, version);
        QFETCH(QString, computer);
        QFETCH(QString, name);
        // The platform name is passed in, so the expected text does not depend on the machine that
        // runs the test.
        QCOMPARE(AuthController::deviceName(version, QStringLiteral("Windows"), computer), name);
    }
};

QTEST_GUILESS_MAIN(TestAuthValidators)
#include "tst_auth_validators.moc"

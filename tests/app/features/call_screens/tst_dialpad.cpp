// The dialler's number rules and calling: formatting, the editing actions of
// the keys, keyboard, paste and backspace, and makeCall's five results.

#include "FakeCallOperations.h"

#include "AwaitSync.h"
#include "features/app_shell/router/AppRouter.h"
#include "features/call_screens/domain/DialpadCallNotifier.h"
#include "features/call_screens/domain/DialpadUtils.h"
#include "features/call_screens/presentation/PhoneController.h"
#include "features/calls/data/CallsRepository.h"
#include "shared/widgets/MessageBarController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using corvane::test::FakeCallOperations;

namespace {

/// A phone screen's state with its collaborators: fake controller, real
/// dialler over a preferences file, message bar and router.
struct PhoneFixture {
    // Declaration order matters from here on, because members are initialised from top to bottom:
    // the preferences file needs the directory, the repository needs the preferences, and the
    // dialler needs the calls and the repository.
    QTemporaryDir dir;
    std::shared_ptr<FakeCallOperations> calls = std::make_shared<FakeCallOperations>();
    std::shared_ptr<PreferencesStore> prefs = std::make_shared<PreferencesStore>(dir.filePath(QStringLiteral("p.ini")));
    std::shared_ptr<CallsRepository> repository = std::make_shared<CallsRepository>(nullptr, prefs);
    std::shared_ptr<DialpadCallNotifier> dialer = std::make_shared<DialpadCallNotifier>(calls, repository);
    std::shared_ptr<SelectedCallerIdNotifier> callerId = std::make_shared<SelectedCallerIdNotifier>();
    MessageBarController messages;
    // The router asks this callback for the login state and gets the initial one each time.
    AppRouter router{[] { return AuthState{AuthStateInitial{}}; }};
    // Declared last so that it is destroyed first: it holds plain pointers to the router and the
    // message bar above. It is a pointer because it can be built only after the constructor has
    // set the state.
    std::unique_ptr<PhoneController> phone;

    explicit PhoneFixture(SipState state = test::registered()) {
        // The state goes into the fake before the controller is created, so the controller finds
        // it there from the start.
        calls->current = std::move(state);
        phone = std::make_unique<PhoneController>(calls, dialer, callerId, &router, &messages);
    }
};

} // namespace

// The tests climb through the layers: formatting calls DialpadUtils directly, makeCall drives the
// dialler with a field setter of its own, and the others go through PhoneController, as the screen
// would. Except for formatting, each row gets a fresh PhoneFixture, so the stored last number and
// the call log start out empty.
class TestDialpad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The separators appear only when a digit follows them: the closing parenthesis comes with the
    // fourth digit and the hyphen with the seventh.
    void formatting_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("three digits open a parenthesis") << "555" << "555" << "(555";
        QTest::newRow("four digits close it") << "5551" << "5551" << "(555) 1";
        QTest::newRow("six digits") << "555123" << "555123" << "(555) 123";
        QTest::newRow("seven digits add the hyphen") << "5551234" << "5551234" << "(555) 123-4";
        QTest::newRow("ten digits") << "5551234567" << "5551234567" << "(555) 123-4567";
        // There is no grouping after the hyphen, so the 11 digits split into 555, 123 and 45678.
        QTest::newRow("eleventh digit without separator") << "55512345678" << "55512345678" << "(555) 123-45678";
        // Formatting its own output gives the same text again, which lets the field be reformatted
        // after each edit.
        QTest::newRow("formatted text is re-read by its digits") << "(555) 123-4" << "5551234" << "(555) 123-4";
        QTest::newRow("letters and spaces dropped") << " 5a5 5 " << "555" << "(555";
        // A star, hash or plus switches formatting off for the whole text: "12#" stays as it is,
        // where "12" alone would become "(12".
        QTest::newRow("star code unchanged") << "*72" << "*72" << "*72";
        QTest::newRow("hash unchanged") << "12#" << "12#" << "12#";
        // With a plus, even the raw form keeps the space, so getRawDigits() doesn't always return
        // digits only.
        QTest::newRow("plus keeps the text as typed") << "+1 555" << "+1 555" << "+1 555";
    }
    void formatting() {
        QFETCH(QString, text);
        QFETCH(QString, raw);
        QFETCH(QString, formatted);
        QCOMPARE(DialpadUtils::getRawDigits(text), raw);
        QCOMPARE(DialpadUtils::formatUSPhone(text), formatted);
    }

    // Each action: a key ("5", "*"), "<bs>" (backspace click), "<hold>"
    // (backspace long press), "paste:<text>", "key:<text>" (a typed
    // character through the keyboard) or "pick:<number>".
    void editing_data() {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("text");
        // Splits a string into one key press per character, so "*72" becomes the three actions
        // "*", "7" and "2".
        auto keys = [](const QString &digits) {
            QStringList list;
            for (const QChar c : digits)
                list << QString(c);
            return list;
        };
        QTest::newRow("5 5 5") << keys("555") << "(555";
        QTest::newRow("a fourth digit adds ) 1") << keys("5551") << "(555) 1";
        QTest::newRow("ten digits") << keys("5551234567") << "(555) 123-4567";
        // A leading 1 gets no special treatment as a country code: 15551234567 is cut into 155,
        // 512 and 34567.
        QTest::newRow("eleven digits") << keys("15551234567") << "(155) 512-34567";
        QTest::newRow("*72 unformatted") << keys("*72") << "*72";
        QTest::newRow("backspace after *72 removes the 2") << (keys("*72") << "<bs>") << "*7";
        // Backspace removes a digit and formats the rest anew: "(555) 1" loses the 1, and the
        // parenthesis and space that depended on it go too.
        QTest::newRow("backspace reformats") << (keys("5551") << "<bs>") << "(555";
        QTest::newRow("backspace on empty") << QStringList{"<bs>"} << "";
        QTest::newRow("long press clears") << (keys("5551234") << "<hold>") << "";
        // Pasting drops the separators but keeps the plus, and the plus then prevents new ones
        // from being added.
        QTest::newRow("paste keeps plus and digits")
            << QStringList{"paste:+1 (555) 123-4567"} << "+15551234567";
        QTest::newRow("paste of digits is formatted") << QStringList{"paste:555.123.4567"} << "(555) 123-4567";
        // With nothing dialable in the pasted text, the field keeps its content instead of being
        // cleared.
        QTest::newRow("paste without dialable characters changes nothing")
            << (keys("555") << "paste:call me") << "(555";
        QTest::newRow("paste of an empty clipboard changes nothing") << (keys("12") << "paste:") << "(12";
        // The plus typed first keeps the digits after it unformatted.
        QTest::newRow("keyboard digits and plus") << QStringList{"key:+", "key:1", "key:5"} << "+15";
        QTest::newRow("keyboard ignores letters") << QStringList{"key:5", "key:a", "key:-", "key:5"} << "(55";
        // A picked number replaces the field's content; the 9 typed before is gone.
        QTest::newRow("picked number is formatted") << (keys("9") << "pick:5551234567") << "(555) 123-4567";
    }
    void editing() {
        QFETCH(QStringList, actions);
        QFETCH(QString, text);
        PhoneFixture f;
        for (const QString &a : actions) {
            // mid() cuts off the prefix: 6 characters for "paste:", 4 for "key:" and 5 for
            // "pick:". Whatever matches no branch is pressed as a key, so a new kind of action
            // must be added before the last one. Key code 0 makes the typed text alone decide.
            if (a == QLatin1String("<bs>"))
                f.phone->backspace();
            else if (a == QLatin1String("<hold>"))
                f.phone->clear();
            else if (a.startsWith(QLatin1String("paste:")))
                f.phone->pasteText(a.mid(6));
            else if (a.startsWith(QLatin1String("key:")))
                f.phone->handleKey(0, a.mid(4));
            else if (a.startsWith(QLatin1String("pick:")))
                f.phone->pickNumber(a.mid(5));
            else
                f.phone->pressKey(a);
        }
        QCOMPARE(f.phone->text(), text);
        // The cursor must stay at the end although formatting inserts characters: after the keys
        // 5551 the text is "(555) 1" and the position is 7, not 4.
        QCOMPARE(f.phone->cursorPosition(), int(text.size()));
    }

    // Each row starts from "(555". The used column is what handleKey() returns: true if it acted
    // on the key, false if the key is left to others.
    void keyboardKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("used");
        QTest::addColumn<QString>("text");
        QTest::newRow("digit") << int(Qt::Key_7) << "7" << true << "(555) 7";
        // Adding a hash turns formatting off, so the parenthesis already shown disappears as well.
        QTest::newRow("hash") << int(Qt::Key_NumberSign) << "#" << true << "555#";
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << "\b" << true << "(55";
        QTest::newRow("letter ignored") << int(Qt::Key_A) << "a" << false << "(555";
        QTest::newRow("arrow ignored") << int(Qt::Key_Left) << "" << false << "(555";
    }
    void keyboardKeys() {
        QFETCH(int, key);
        QFETCH(QString, typed);
        QFETCH(bool, used);
        QFETCH(QString, text);
        PhoneFixture f;
        f.phone->pickNumber(QStringLiteral("555"));
        QCOMPARE(f.phone->handleKey(key, typed), used);
        QCOMPARE(f.phone->text(), text);
    }

    void pasteReadsTheClipboard() {
        PhoneFixture f;
        // Overwrites the clipboard of the application's platform. The words and spaces around the
        // number must be dropped, while the leading plus is kept.
        QGuiApplication::clipboard()->setText(QStringLiteral("Call +44 20 7946 0958 today"));
        f.phone->paste();
        QCOMPARE(f.phone->text(), QStringLiteral("+442079460958"));
    }

    // The field column is what the setter received, and storedAfter is the last number in the
    // preferences once the attempt is over.
    void makeCall_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("lastCalled");     // "" = none stored
        QTest::addColumn<bool>("withField");
        QTest::addColumn<QString>("failure");        // "" = the call is placed
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("storedAfter");

        // The digits without formatting are both dialled and stored.
        QTest::newRow("success with the raw digits")
            << "(555) 123-4567" << true << "" << true << "" << "success" << "" << ""
            << QStringList{"makeCall 5551234567"} << "5551234567";
        QTest::newRow("star code trimmed and kept")
            << "  *72 " << true << "" << false << "" << "success" << "" << "" << QStringList{"makeCall *72"} << "*72";
        // Registration is checked before anything is sent or stored, so the log and the last
        // number stay empty.
        QTest::newRow("not registered")
            << "(555" << false << "" << true << "" << "sipNotConnected" << "SIP not connected" << ""
            << QStringList{} << "";
        // The stored number is only put into the field, formatted; no call is made until the user
        // asks again.
        QTest::newRow("empty fills the last number into the field")
            << "" << true << "5551234567" << true << "" << "filledLastCalled" << "" << "(555) 123-4567"
            << QStringList{} << "5551234567";
        // The check for an empty number comes before the one for registration, so no connection
        // message appears. The stored 1002 is shown as "(100) 2".
        QTest::newRow("empty fills even while not registered")
            << "" << false << "1002" << true << "" << "filledLastCalled" << "" << "(100) 2"
            << QStringList{} << "1002";
        // A last number is stored, but without a field there is nowhere to put it, so the user is
        // asked for one.
        QTest::newRow("empty without a field asks for a number")
            << "" << true << "5551234567" << false << "" << "emptyNumber" << "Please enter a number" << ""
            << QStringList{} << "5551234567";
        QTest::newRow("spaces only and nothing stored")
            << "   " << true << "" << true << "" << "emptyNumber" << "Please enter a number" << ""
            << QStringList{} << "";
        // The number is stored even though the call fails, so it can be filled in for another try.
        QTest::newRow("controller failure")
            << "1003" << true << "" << true << "SIP not registered" << "callFailed"
            << "Call failed: SIP not registered" << "" << QStringList{"makeCall 1003"} << "1003";
    }
    void makeCall() {
        QFETCH(QString, text);
        QFETCH(bool, registered);
        QFETCH(QString, lastCalled);
        QFETCH(bool, withField);
        QFETCH(QString, failure);
        QFETCH(QString, result);
        QFETCH(QString, message);
        QFETCH(QString, field);
        QFETCH(QStringList, calls);
        QFETCH(QString, storedAfter);

        PhoneFixture f(registered ? test::registered() : SipState{});
        // Saved only if the row names a number; otherwise the preferences truly hold none.
        if (!lastCalled.isEmpty())
            f.repository->saveLastCalledNumber(lastCalled);
        if (!failure.isEmpty())
            f.calls->makeCallError = failure;
        QString filled;
        // Left empty, the setter tells the dialler that there is no field to fill.
        DialpadCallNotifier::FieldSetter setter;
        if (withField)
            setter = [&filled](const QString &t) { filled = t; };
        const MakeCallResult outcome = test::awaitSync(f.dialer->makeCall(text, &f.messages, setter));

        QCOMPARE(toString(outcome), result);
        QCOMPARE(f.messages.isVisible() ? f.messages.text() : QString(), message);
        // Some of the time has already passed when this runs, so the check uses a lower limit and
        // not the exact duration.
        if (!message.isEmpty())
            QCOMPARE(f.messages.remainingTime() > 3000, true);  // shown for 4 seconds
        QCOMPARE(filled, field);
        QCOMPARE(f.calls->log, calls);
        // A missing number is treated as "", which matches how the table writes it.
        QCOMPARE(f.repository->getLastCalledNumber().value_or(QString()), storedAfter);
    }

    // The dial pads beside the dialer screen (dialer card, quick dial,
    // compact view) ask for a number instead of filling in the last one, and
    // announce a call that started so that the quick dial can close.
    void dialPadsAnnounceStartedCalls_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("fillsLastCalled");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<int>("announced");
        QTest::addColumn<QString>("message");
        // This row and the next differ only in fillsLastCalled, so the switch alone decides
        // between asking and filling.
        QTest::newRow("empty asks for a number") << "" << false << "" << "" << 0 << "Please enter a number";
        // Filling in a number isn't a started call, so nothing is announced.
        QTest::newRow("empty on the dialer screen fills the last") << "" << true << "" << "(555) 123-4567" << 0 << "";
        // The number stays in the field after the call has started.
        QTest::newRow("a started call is announced") << "1002" << false << "" << "(100) 2" << 1 << "";
        QTest::newRow("a refused call is not") << "1002" << false << "SIP not registered" << "(100) 2" << 0
                                               << "Call failed: SIP not registered";
    }
    void dialPadsAnnounceStartedCalls() {
        QFETCH(QString, number);
        QFETCH(bool, fillsLastCalled);
        QFETCH(QString, failure);
        PhoneFixture f;
        // Stored for each row, so the first one can't ask for a number merely because none is
        // available.
        f.repository->saveLastCalledNumber(QStringLiteral("5551234567"));
        if (!failure.isEmpty())
            f.calls->makeCallError = failure;
        f.phone->setFillsLastCalled(fillsLastCalled);
        f.phone->pickNumber(number);
        // Created after the number is picked and before the call is placed, so it catches just
        // what placeCall() emits.
        QSignalSpy announced(f.phone.get(), &PhoneController::callSucceeded);
        const MakeCallResult result = test::awaitSync(f.phone->placeCall());
        Q_UNUSED(result);
        // QTEST compares with the named column of the current row, which is why these columns
        // aren't fetched above.
        QTEST(f.phone->text(), "textAfter");
        QTEST(int(announced.count()), "announced");
        QTEST(f.messages.isVisible() ? f.messages.text() : QString(), "message");
    }

    // Enter with an empty field fills the last number; a second Enter calls it.
    void enterTwiceCallsTheLastNumber() {
        PhoneFixture f;
        f.repository->saveLastCalledNumber(QStringLiteral("5551234567"));
        QVERIFY(f.phone->handleKey(Qt::Key_Return, QStringLiteral("\r")));
        // The key is reported as used right away, but the filling runs on its own, so the text has
        // to be polled for.
        QTRY_COMPARE(f.phone->text(), QStringLiteral("(555) 123-4567"));
        // Proves that the first Enter only filled the field and did not dial as well.
        QVERIFY(f.calls->log.isEmpty());
        // Qt has separate codes for the main Return key and the keypad's Enter; using one of each
        // shows that both trigger the call.
        QVERIFY(f.phone->handleKey(Qt::Key_Enter, QStringLiteral("\r")));
        QTRY_COMPARE(f.calls->log, QStringList{QStringLiteral("makeCall 5551234567")});
    }

    // Not registered: Enter reports it and calls nobody; the button does nothing.
    void notRegistered() {
        PhoneFixture f(SipState{});
        f.phone->pickNumber(QStringLiteral("1002"));
        QVERIFY(!f.phone->canCall());
        // The button path gives up silently when canCall() is false, whereas Enter below goes on
        // to the message.
        f.phone->call();
        // Something that must not happen can't be polled for, so the event loop gets a short time
        // in which a wrong message could appear.
        QTest::qWait(10);
        QVERIFY(!f.messages.isVisible());
        f.phone->handleKey(Qt::Key_Return, QStringLiteral("\r"));
        QTRY_COMPARE(f.messages.text(), QStringLiteral("SIP not connected"));
        QVERIFY(f.calls->log.isEmpty());

        // Publishing the registered state is enough to enable the button: the same controller,
        // with 1002 still in its field, can now place the call.
        f.calls->publish(test::registered());
        QVERIFY(f.phone->canCall());
        f.phone->call();
        QTRY_COMPARE(f.calls->log, QStringList{QStringLiteral("makeCall 1002")});
    }
};

QTEST_MAIN(TestDialpad)
#include "tst_dialpad.moc"

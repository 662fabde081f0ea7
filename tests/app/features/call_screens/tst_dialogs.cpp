// The transfer and conference sheets: required fields, the busy state while
// a request runs, and the texts of success and failure.

#include "FakeCallOperations.h"

#include "AwaitSync.h"
#include "features/call_screens/data/SipCallOperations.h"
#include "features/call_screens/presentation/ConferenceDialogController.h"
#include "features/call_screens/presentation/TransferDialogController.h"
#include "features/sip/data/SipService.h"
#include "features/sip/presentation/SipController.h"
#include "shared/widgets/MessageBarController.h"

#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using corvane::test::FakeCallOperations;

namespace {

// A state with one active outbound call. The conference test relies on it to turn hasActiveCall()
// on.
SipState inCall() { return test::withCall(test::session("a", CallDirection::outbound, CallStatus::active)); }

// Reads the text only while the bar is visible, so an expected "" means that no message is on
// screen.
QString shown(const MessageBarController &bar) { return bar.isVisible() ? bar.text() : QString(); }

} // namespace

// Each test builds its own fake, message bar and dialog, so no row depends on another. The fake is
// shared with the dialog: the test sets its state and answer beforehand, the dialog sends its
// requests through it, and the log then shows which requests got through and in what order. The
// last test replaces the fake with the real service and controller.
class TestCallDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In each row either the error or the message is filled, never both: a failure stays in the
    // sheet as an error, while a success goes to the message bar and closes the sheet.
    void transfer_data() {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("attended");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closed");
        // The fake would accept the transfer here (result is true), so the empty call list shows
        // that a blank destination is stopped before any request is sent.
        QTest::newRow("blind, empty") << "" << false << true << QStringList{} << "Please enter a destination" << ""
                                      << false;
        QTest::newRow("blind, spaces only") << "   " << false << true << QStringList{}
                                            << "Please enter a destination" << "" << false;
        QTest::newRow("attended, spaces only") << "  " << true << true << QStringList{}
                                               << "Please enter a destination" << "" << false;
        // The spaces around the number are gone in both the request and the message: " 1003 " is
        // sent and reported as 1003.
        QTest::newRow("blind, done") << " 1003 " << false << true << QStringList{"blindTransfer 1003"} << ""
                                     << "Call transferred to 1003" << true;
        QTest::newRow("blind, refused") << "1003" << false << false << QStringList{"blindTransfer 1003"}
                                        << "Transfer failed. Please try again." << "" << false;
        // The sheet closes as soon as the consultation call is accepted; the message speaks of
        // calling 1004, not of a finished transfer.
        QTest::newRow("attended, done") << "1004" << true << true << QStringList{"attendedTransfer 1004"} << ""
                                        << "Calling 1004 for consultation..." << true;
        // An attended transfer has its own failure text, so the two kinds can't share one error
        // string.
        QTest::newRow("attended, refused") << "1004" << true << false << QStringList{"attendedTransfer 1004"}
                                           << "Failed to initiate transfer. Please try again." << "" << false;
    }
    void transfer() {
        QFETCH(QString, destination);
        QFETCH(bool, attended);
        QFETCH(bool, result);
        QFETCH(QStringList, calls);
        QFETCH(QString, error);
        QFETCH(QString, message);
        QFETCH(bool, closed);
        auto ops = std::make_shared<FakeCallOperations>();
        ops->current = inCall();
        ops->result = result;
        MessageBarController bar;
        TransferDialogController dialog(ops, &bar);
        // The spy has to exist before the transfer runs, because the close request is emitted
        // during the run.
        QSignalSpy close(&dialog, &TransferDialogController::closeRequested);
        dialog.setDestination(destination);
        // Waits for the run to finish, so the checks below read the final state without polling.
        test::awaitSync(attended ? dialog.runAttendedTransfer() : dialog.runBlindTransfer());
        QCOMPARE(ops->log, calls);
        QCOMPARE(dialog.error(), error);
        QCOMPARE(shown(bar), message);
        QCOMPARE(close.count(), closed ? 1 : 0);
        // Busy must be off after every outcome, including the rows that stop at the blank
        // destination.
        QVERIFY(!dialog.busy());
    }

    // While the request runs nothing in the sheet changes and it stays open;
    // a key or an edit clears the error.
    void transferBusy() {
        auto ops = std::make_shared<FakeCallOperations>();
        ops->current = inCall();
        // With hold set, the request stays pending until release(), which gives the test a window
        // in which the sheet is busy. The false result then leaves the sheet open with an error,
        // which the second half needs.
        ops->hold = true;
        ops->result = false;
        MessageBarController bar;
        TransferDialogController dialog(ops, &bar);
        QSignalSpy close(&dialog, &TransferDialogController::closeRequested);
        dialog.pressKey(QStringLiteral("1"));
        dialog.pressKey(QStringLiteral("0"));
        // Started without waiting: the call returns while the request is still held, so the busy
        // state can be examined.
        dialog.blindTransfer();
        QVERIFY(dialog.busy());
        dialog.pressKey(QStringLiteral("9"));
        dialog.setDestination(QStringLiteral("2000"));
        dialog.requestClose();
        dialog.blindTransfer();  // a second click while busy sends nothing
        // Still the two keys pressed before the request: neither the 9 nor the 2000 was taken
        // over.
        QCOMPARE(dialog.destination(), QStringLiteral("10"));
        QCOMPARE(close.count(), 0);
        ops->release();
        // Polls, since the released request may need the event loop before it completes.
        QTRY_VERIFY(!dialog.busy());
        // A single entry proves that the second blindTransfer() was dropped and not queued for
        // later.
        QCOMPARE(ops->log, QStringList{"blindTransfer 10"});
        QCOMPARE(dialog.error(), QStringLiteral("Transfer failed. Please try again."));
        // One key press does two things: it clears the error and appends to the kept number, so
        // "10" becomes "101".
        dialog.pressKey(QStringLiteral("1"));
        QCOMPARE(dialog.error(), QString());
        QCOMPARE(dialog.destination(), QStringLiteral("101"));
        dialog.requestClose();
        // Exactly one close request: the one made while busy was discarded, the failure caused
        // none, and only the one made when idle counts.
        QCOMPARE(close.count(), 1);
    }

    // Each conference action: the calls it makes, then error, message and
    // whether the sheet closes.
    void conference_data() {
        QTest::addColumn<QString>("action");
        // Extension and number are set for each row, even if the action reads only one of them;
        // the unused one shows that it has no influence.
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closed");
        const QString noExt = QStringLiteral("Please enter a conference extension");
        QTest::newRow("send without extension") << "send" << " " << "" << true << QStringList{} << noExt << ""
                                                << false;
        // The order of the two calls matters: the extension is stored first, then the call is
        // transferred to it.
        QTest::newRow("send done") << "send" << "3000" << "" << true
                                   << QStringList{"setConferenceExtension 3000", "transferToConference 3000"} << ""
                                   << "Sending call to conference 3000..." << true;
        // The extension has already been stored when the transfer is refused, so both calls are
        // logged here as well.
        QTest::newRow("send refused") << "send" << "3000" << "" << false
                                      << QStringList{"setConferenceExtension 3000", "transferToConference 3000"}
                                      << "Failed to transfer to conference" << "" << false;
        QTest::newRow("join without extension") << "join" << "" << "" << true << QStringList{} << noExt << ""
                                                << false;
        // The result is false, yet the sheet closes with the joining message and no error. The
        // spaces around 3000 are trimmed before both calls.
        QTest::newRow("join closes whatever the outcome")
            << "join" << " 3000 " << "" << false << QStringList{"setConferenceExtension 3000", "dialConference 3000"}
            << "" << "Joining conference 3000..." << true;
        // Merging needs neither field, and unlike the other actions it leaves the sheet open on
        // success.
        QTest::newRow("merge done, sheet stays") << "merge" << "" << "" << true
                                                 << QStringList{"mergeCallsToConference"} << ""
                                                 << "Calls merged into conference" << false;
        QTest::newRow("merge refused") << "merge" << "" << "" << false << QStringList{"mergeCallsToConference"}
                                       << "Failed to merge calls. Please try again." << "" << false;
        // A filled extension doesn't stand in for the phone number, and a number of spaces only
        // counts as missing.
        QTest::newRow("add without number") << "add" << "3000" << "  " << true << QStringList{}
                                            << "Please enter a phone number" << "" << false;
        // The sheet itself doesn't insist on an extension for this action; that refusal comes from
        // the layer below, as the last test shows.
        QTest::newRow("add done") << "add" << "" << "5551234" << true << QStringList{"addToConference 5551234"}
                                  << "" << "Calling 5551234..." << true;
        QTest::newRow("add refused") << "add" << "" << "5551234" << false << QStringList{"addToConference 5551234"}
                                     << "Failed to call participant. Please try again." << "" << false;
    }
    void conference() {
        QFETCH(QString, action);
        QFETCH(QString, extension);
        QFETCH(QString, number);
        QFETCH(bool, result);
        QFETCH(QStringList, calls);
        QFETCH(QString, error);
        QFETCH(QString, message);
        QFETCH(bool, closed);
        auto ops = std::make_shared<FakeCallOperations>();
        ops->current = inCall();
        ops->result = result;
        MessageBarController bar;
        ConferenceDialogController dialog(ops, &bar);
        QSignalSpy close(&dialog, &ConferenceDialogController::closeRequested);
        dialog.setExtension(extension);
        dialog.setNumber(number);
        // Any action not named here runs the add branch, so a new action in the table needs a
        // branch of its own.
        if (action == QLatin1String("send"))
            test::awaitSync(dialog.runSendToConference());
        else if (action == QLatin1String("join"))
            test::awaitSync(dialog.runJoinConference());
        else if (action == QLatin1String("merge"))
            test::awaitSync(dialog.runMergeConsultation());
        else
            test::awaitSync(dialog.runAddParticipant());
        QCOMPARE(ops->log, calls);
        QCOMPARE(dialog.error(), error);
        QCOMPARE(shown(bar), message);
        QCOMPARE(close.count(), closed ? 1 : 0);
        QVERIFY(!dialog.busy());
        // A successful add also empties the number field; the refused rows make no claim about it.
        if (action == QLatin1String("add") && closed)
            QCOMPARE(dialog.number(), QString());
    }

    // What the sheet shows follows the published state; the extension is
    // read once, when it opens.
    void conferenceFollowsState() {
        auto ops = std::make_shared<FakeCallOperations>();
        SipState state = test::registered();
        state.conferenceExtension = QStringLiteral("3000");
        // Has to be set before the dialog is built, because that is when the extension is read.
        ops->current = state;
        MessageBarController bar;
        ConferenceDialogController dialog(ops, &bar);
        QCOMPARE(dialog.extension(), QStringLiteral("3000"));
        QCOMPARE(dialog.conferenceRoom(), QString());
        QVERIFY(!dialog.hasActiveCall());
        QVERIFY(!dialog.hasConsultSession());

        // Created after the first checks, so it counts only changes caused by the publish below.
        QSignalSpy changed(&dialog, &ConferenceDialogController::changed);
        state = inCall();
        state.conferenceRoom = QStringLiteral("3000");
        // Differs from the 3000 read at opening, so the last check can tell that a later state
        // doesn't overwrite the field.
        state.conferenceExtension = QStringLiteral("4000");
        state.consultSession = test::session("c", CallDirection::outbound, CallStatus::ringing);
        ops->publish(state);
        // Only that a change is signalled matters; how many signals one publish causes is left
        // open.
        QVERIFY(changed.count() > 0);
        QCOMPARE(dialog.conferenceRoom(), QStringLiteral("3000"));
        QVERIFY(dialog.hasActiveCall());
        QVERIFY(dialog.hasConsultSession());
        QCOMPARE(dialog.extension(), QStringLiteral("3000"));
    }

    // "Call & Add to Conference" is enabled only with a number, typed or keyed.
    void addParticipantEnabled() {
        auto ops = std::make_shared<FakeCallOperations>();
        ops->current = inCall();
        ops->hold = true;
        // No message bar is passed, since this test looks only at the button and the fields.
        ConferenceDialogController dialog(ops, nullptr);
        QVERIFY(!dialog.canAddParticipant());
        dialog.pressKey(QStringLiteral("5"));
        QVERIFY(dialog.canAddParticipant());
        dialog.clearNumber();
        QVERIFY(!dialog.canAddParticipant());
        dialog.setNumber(QStringLiteral("1"));
        QVERIFY(dialog.canAddParticipant());
        dialog.addParticipant();
        QVERIFY(dialog.busy());
        // The number "1" is still in the field, so it is the busy state that disables the button.
        QVERIFY(!dialog.canAddParticipant());
        dialog.setExtension(QStringLiteral("9"));
        dialog.pressKey(QStringLiteral("2"));
        QSignalSpy close(&dialog, &ConferenceDialogController::closeRequested);
        dialog.requestClose();
        QCOMPARE(close.count(), 0);
        // Neither the key 2 nor the extension 9 arrived: both fields keep the values they had when
        // the request started.
        QCOMPARE(dialog.number(), QStringLiteral("1"));
        QCOMPARE(dialog.extension(), QString());
        // Lets the held request finish before the dialog goes out of scope.
        ops->release();
        QTRY_VERIFY(!dialog.busy());
    }

    // Against the real controller: adding a participant before any
    // conference extension was entered or joined fails in the sheet.
    void addParticipantBeforeAnyExtension() {
        // The real chain from service to controller to operations, with default options and no
        // extension set anywhere.
        auto service = std::make_shared<SipService>(SipServiceOptions{});
        auto controller = std::make_shared<SipController>(service, nullptr);
        auto ops = std::make_shared<SipCallOperations>(controller);
        MessageBarController bar;
        ConferenceDialogController dialog(ops, &bar);
        QSignalSpy close(&dialog, &ConferenceDialogController::closeRequested);
        dialog.setNumber(QStringLiteral("1002"));
        test::awaitSync(dialog.runAddParticipant());
        // The real refusal ends in the same text as the fake's "add refused" row, with the sheet
        // open and the bar hidden.
        QCOMPARE(dialog.error(), QStringLiteral("Failed to call participant. Please try again."));
        QCOMPARE(close.count(), 0);
        QVERIFY(!bar.isVisible());
    }
};

QTEST_MAIN(TestCallDialogs)
#include "tst_dialogs.moc"

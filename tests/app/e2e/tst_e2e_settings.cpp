// The settings section used as a person would against devpbx: do-not-disturb
// reaching the server (and springing back when the server refuses), the
// theme, the password change (refused, then accepted and used to sign in),
// the profile with the server's field error and a new photo that the top bar
// shows, two sessions with the other one revoked, and both legal pages
// (with a server error and a retry). CORVANE_SCREENSHOT_DIR=dir keeps
// pictures of each step in both themes and at a small window size.

#include "SignedInRun.h"

#include "features/settings_screens/presentation/ProfileController.h"
#include "features/settings_screens/presentation/SessionsController.h"
#include "shared/widgets/MessageBarController.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

using namespace corvane;
using ::test::ClientRun;

namespace {
// Upper limit for one wait, not a fixed delay: the polling waits end as soon as their condition
// holds.
constexpr int kWaitMs = 20000;
// Used only to arm the failure in doNotDisturb(), so it has to be the very path the client posts
// to when the switch is clicked.
const QString kDnd = QStringLiteral("/api/v1/mobile/me/presence/dnd");
} // namespace

// Drives one signed-in client by object name and checks each result twice where it can: on screen,
// and by asking devpbx directly. Qt Test runs the slots in declaration order, and they share one
// window, one account and m_password, so order matters: changePassword() changes the password that
// sessions() later signs in with, and signOut() has to stay last because it ends the session the
// others need. Each test begins with openSettings(), so it does not depend on the page the
// previous one left open.
class TestE2eSettings : public QObject {
    Q_OBJECT
    ::test::SignedInRun m_e2e;
    // References into m_e2e, not copies: a client put there later is seen here too. m_e2e is
    // declared first so that it exists when they bind.
    std::unique_ptr<DevPbxClient> &m_dev = m_e2e.dev;
    std::unique_ptr<ClientRun> &m_run = m_e2e.run;
    // The password the account has right now. changePassword() updates it once the change has gone
    // through.
    QString m_password = QStringLiteral("corvane-demo");

    // Looks once, without waiting, and gives null when nothing visible has that name.
    // overlayItem() does the same search from the same root.
    QQuickItem *item(const QString &name) { return ::test::findVisible(m_run->window()->contentItem(), name); }
    QQuickItem *overlayItem(const QString &name) {
        return ::test::findVisible(m_run->window()->contentItem(), name);
    }
    // Repeats the lookup until the item shows up. On timeout it logs the name and returns null, so
    // callers have to check the result.
    QQuickItem *waitFor(const QString &name) {
        QQuickItem *found = nullptr;
        if (!QTest::qWaitFor([&] { return (found = overlayItem(name)) != nullptr; }, kWaitMs))
            qWarning() << "not shown:" << name;
        return found;
    }
    // A failed QVERIFY2 returns from this helper only: the test is marked as failed, but the
    // calling slot goes on with its next line.
    void click(const QString &name) {
        QQuickItem *target = waitFor(name);
        QVERIFY2(target, qPrintable(name));
        m_run->clickItem(target);
    }
    void typeIn(const QString &name, const QString &text) {
        QQuickItem *field = waitFor(name);
        QVERIFY2(field, qPrintable(name));
        m_run->typeInto(field, text);
    }
    // Sends a new request on each call, so inside QTRY_COMPARE it polls the server's own state and
    // not what the client believes.
    QString presence() {
        return m_dev->get(QStringLiteral("/api/v1/mobile/me/presence"))[QStringLiteral("status")].toString();
    }
    // A switch that is not shown counts as off, so "not on" proves something only once the item is
    // known to be there.
    bool switchOn(const QString &name) {
        QQuickItem *toggle = overlayItem(name);
        return toggle && toggle->property("checked").toBool();
    }
    MessageBarController *messages() {
        return m_run->window()->property("messageBar").value<MessageBarController *>();
    }
    // Does nothing without the variable. Otherwise "sessions" gives sessions_light.png,
    // sessions_dark.png and sessions_small.png, the last one in dark, since the loop ends there.
    // The directory must already exist, as nothing in this method creates it.
    void shot(const QString &name) {
        const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        const QSize size = m_run->window()->size();
        for (const char *mode : {"light", "dark"}) {
            m_run->app->setThemeMode(QLatin1String(mode));
            QTest::qWait(450);  // the animated switch
            m_run->window()->grabWindow().save(QDir(dir).filePath(name + QLatin1Char('_') + QLatin1String(mode) + ".png"));
        }
        // The small window: the panes at their narrow widths.
        m_run->window()->resize(900, 640);
        QTest::qWait(300);
        m_run->window()->grabWindow().save(QDir(dir).filePath(name + QStringLiteral("_small.png")));
        // Puts the old size back for the next steps. The theme always ends as light, whatever it
        // was before the call.
        m_run->window()->resize(size);
        m_run->app->setThemeMode(QStringLiteral("light"));
        QTest::qWait(450);
    }
    // If the client is already at /settings the location check passes at once; the wait for the
    // screen item still makes sure the page is there.
    void openSettings() {
        click(QStringLiteral("rail_settings"));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/settings"), kWaitMs);
        QVERIFY(waitFor(QStringLiteral("settingsScreen")));
    }
    // Scrolls the settings list so that `name` is in view, then clicks it.
    void clickRow(const QString &name) {
        QQuickItem *row = waitFor(name);
        QVERIFY2(row, qPrintable(name));
        QQuickItem *list = item(QStringLiteral("settingsList"));
        if (list) {
            auto *flick = list->property("contentItem").value<QQuickItem *>();
            if (flick) {
                const QPointF inList = row->mapToItem(flick, QPointF(0, 0));
                // inList.y() is relative to the visible area, so adding contentY gives the place
                // in the whole list; taking off 100 leaves the row 100 below the top edge. A row
                // at 650 with contentY 200 gives 850 - 100 = 750. A row at 40 in an unscrolled
                // list gives -60, which qMax turns into 0.
                flick->setProperty("contentY", qMax(0.0, inList.y() + flick->property("contentY").toReal() - 100));
                QTest::qWait(100);
            }
        }
        m_run->clickItem(row);
    }

private Q_SLOTS:
    void initTestCase() {
        QString why;
        // If a check in this slot fails, Qt Test runs none of the test slots. `why` carries the
        // reason into the failure message.
        QVERIFY2(m_e2e.start(&why), qPrintable(why));
        QVERIFY2(m_e2e.signInRest(&why), qPrintable(why));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->window()->size(), QSize(1100, 780), kWaitMs);
        openSettings();
        shot(QStringLiteral("settings_list"));
    }
    // Ends the client through the alias, while the rest of m_e2e lives on until the test object
    // itself goes.
    void cleanupTestCase() { m_run.reset(); }

    // The switch reaches the server both ways; a refusal from the server
    // puts it back.
    void doNotDisturb() {
        openSettings();
        // Waits for the switch first, because the check below would also pass with no switch on
        // screen.
        QTRY_VERIFY_WITH_TIMEOUT(overlayItem(QStringLiteral("dndSwitch")), kWaitMs);
        QVERIFY(!switchOn(QStringLiteral("dndSwitch")));
        clickRow(QStringLiteral("dndSwitch"));
        QTRY_COMPARE_WITH_TIMEOUT(presence(), QStringLiteral("dnd"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(switchOn(QStringLiteral("dndSwitch")), kWaitMs);

        clickRow(QStringLiteral("dndSwitch"));
        QTRY_COMPARE_WITH_TIMEOUT(presence(), QStringLiteral("available"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!switchOn(QStringLiteral("dndSwitch")), kWaitMs);

        // Arms devpbx to answer the client's POST with 500. The 200 compared here is the answer to
        // the arming request itself.
        QCOMPARE(m_dev->post(QStringLiteral("/dev/fail"), {{"path", kDnd}, {"method", "POST"}, {"status", 500}}).status, 200);
        clickRow(QStringLiteral("dndSwitch"));
        // Checked without waiting on purpose: the switch has to turn on before the server's answer
        // is in, and only the refusal turns it off again.
        QVERIFY(switchOn(QStringLiteral("dndSwitch")));  // at once
        QTRY_VERIFY_WITH_TIMEOUT(!switchOn(QStringLiteral("dndSwitch")), kWaitMs);
        QCOMPARE(presence(), QStringLiteral("available"));
    }

    void theme() {
        openSettings();
        clickRow(QStringLiteral("appearanceRow"));
        QVERIFY(waitFor(QStringLiteral("theme_dark")));
        shot(QStringLiteral("settings_theme_sheet"));
        click(QStringLiteral("theme_dark"));
        QTRY_VERIFY(m_run->app->isDark());
        QCOMPARE(m_run->app->themeModeText(), QStringLiteral("dark"));
        // The sheet has to be gone before it is opened again, or the next lookup could find a
        // button of the one still closing.
        QTRY_VERIFY(!overlayItem(QStringLiteral("theme_dark")));
        clickRow(QStringLiteral("appearanceRow"));
        click(QStringLiteral("theme_light"));
        QTRY_VERIFY(!m_run->app->isDark());
    }

    // A wrong current password keeps the dialog and what was typed; the
    // right one changes it, and the new password signs in.
    void changePassword() {
        openSettings();
        clickRow(QStringLiteral("changePasswordRow"));
        QVERIFY(waitFor(QStringLiteral("currentPasswordField")));
        typeIn(QStringLiteral("currentPasswordField"), QStringLiteral("not-my-password"));
        typeIn(QStringLiteral("newPasswordField"), QStringLiteral("brand-new-pass1"));
        typeIn(QStringLiteral("confirmPasswordField"), QStringLiteral("brand-new-pass1"));
        shot(QStringLiteral("settings_password_dialog"));
        click(QStringLiteral("passwordUpdateButton"));
        QTRY_VERIFY_WITH_TIMEOUT(overlayItem(QStringLiteral("passwordFailure")), kWaitMs);
        QCOMPARE(overlayItem(QStringLiteral("newPasswordField"))->property("text").toString(), QStringLiteral("brand-new-pass1"));
        shot(QStringLiteral("settings_password_refused"));

        // Only this field is typed again: the refused attempt left the two new-password fields
        // filled.
        typeIn(QStringLiteral("currentPasswordField"), m_password);
        click(QStringLiteral("passwordUpdateButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!overlayItem(QStringLiteral("currentPasswordField")), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(messages()->text(), QStringLiteral("Password updated successfully"), kWaitMs);
        m_password = QStringLiteral("brand-new-pass1");
        // A separate client, so these sign-ins leave the session of m_dev alone. login() gives an
        // empty result when refused: the old password must do that and the new one must not.
        DevPbxClient other{QUrl(m_e2e.baseUrl())};
        QVERIFY(other.login(QStringLiteral("alice@northwind.test"), QStringLiteral("corvane-demo")).isEmpty());
        QVERIFY(!other.login(QStringLiteral("alice@northwind.test"), m_password).isEmpty());
    }

    // The server's field error shows under the field with the typed value
    // kept; a good save is shown; a new photo shows in the top bar.
    void profile() {
        openSettings();
        clickRow(QStringLiteral("accountCard"));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/settings/profile"), kWaitMs);
        QVERIFY(waitFor(QStringLiteral("profileScreen")));
        shot(QStringLiteral("profile_view"));
        click(QStringLiteral("editButton"));
        QVERIFY(waitFor(QStringLiteral("saveButton")));
        // An address that belongs to another account, which makes the server refuse the save with
        // a field error.
        typeIn(QStringLiteral("emailField"), QStringLiteral("ben@northwind.test"));
        shot(QStringLiteral("profile_edit"));
        click(QStringLiteral("saveButton"));
        QTRY_VERIFY_WITH_TIMEOUT(overlayItem(QStringLiteral("emailError")), kWaitMs);
        QCOMPARE(overlayItem(QStringLiteral("emailError"))->property("text").toString(),
                 QStringLiteral("The email has already been taken."));
        QCOMPARE(overlayItem(QStringLiteral("emailField"))->property("text").toString(), QStringLiteral("ben@northwind.test"));
        shot(QStringLiteral("profile_field_errors"));

        // Back to the account's own address, which sessions() later signs in with.
        typeIn(QStringLiteral("emailField"), QStringLiteral("alice@northwind.test"));
        typeIn(QStringLiteral("first_nameField"), QStringLiteral("Alicia"));
        click(QStringLiteral("saveButton"));
        // The edit button coming back shows that the form has left edit mode; the next check asks
        // the server whether the name was really stored.
        QTRY_VERIFY_WITH_TIMEOUT(overlayItem(QStringLiteral("editButton")), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_dev->get(QStringLiteral("/api/v1/mobile/auth/me"))[QStringLiteral("first_name")].toString(),
                                  QStringLiteral("Alicia"), kWaitMs);

        // The file dialog hands its choice to the page's state.
        QImage image(64, 64, QImage::Format_ARGB32);
        // A new QImage has undefined pixels until it is filled.
        image.fill(QColor(0x22, 0x88, 0xee));
        const QString photo = m_e2e.dir.filePath(QStringLiteral("me.png"));
        QVERIFY(image.save(photo));
        auto *page = item(QStringLiteral("profileScreen"));
        // Gives null if the property holds another type, which the next check catches.
        auto *profile = page->property("controller").value<ProfileController *>();
        QVERIFY(profile);
        profile->replacePhoto(QUrl::fromLocalFile(photo));
        QTRY_COMPARE_WITH_TIMEOUT(messages()->text(), QStringLiteral("Profile photo updated"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("topBarAvatarPhoto")), kWaitMs);
        shot(QStringLiteral("profile_new_photo"));
    }

    // Signing in elsewhere adds a session; revoking it ends that session.
    void sessions() {
        DevPbxClient laptop{QUrl(m_e2e.baseUrl())};
        QVERIFY(!laptop.login(QStringLiteral("alice@northwind.test"), m_password).isEmpty());
        // Shows that the laptop's session works beforehand, so the 401 further down can only come
        // from the revocation.
        QCOMPARE(laptop.get(QStringLiteral("/api/v1/mobile/auth/me")).status, 200);
        openSettings();
        clickRow(QStringLiteral("sessionsRow"));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/settings/sessions"), kWaitMs);
        auto *page = waitFor(QStringLiteral("sessionsScreen"));
        QVERIFY(page);
        auto *sessions = page->property("controller").value<SessionsController *>();
        QVERIFY(sessions);
        // At least two, not exactly two: the successful sign-in in changePassword() may have left
        // a session of its own.
        QTRY_VERIFY_WITH_TIMEOUT(sessions->rows()->rowCount() >= 2, kWaitMs);
        QVERIFY(sessions->hasCurrent());
        shot(QStringLiteral("sessions"));
        // The newest other session is the laptop's.
        qint64 other = 0;
        // Keeps the first row that is not the current session and relies on the list having the
        // newest first. With ids 7 (current), 12 and 9 it picks 12, and the button clicked is
        // revoke_12. 0 means none was found.
        for (const auto &row : sessions->rows()->rows())
            if (!row.isCurrent && !other)
                other = row.id;
        QVERIFY(other);
        click(QStringLiteral("revoke_%1").arg(other));
        QVERIFY(waitFor(QStringLiteral("revokeDialogConfirm")));
        shot(QStringLiteral("sessions_revoke_dialog"));
        click(QStringLiteral("revokeDialogConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(messages()->text(), QStringLiteral("Session revoked successfully"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(laptop.get(QStringLiteral("/api/v1/mobile/auth/me")).status, 401, kWaitMs);
        // The session of m_dev must still work, which shows that the revocation hit only the
        // chosen one.
        QCOMPARE(m_dev->get(QStringLiteral("/api/v1/mobile/auth/me")).status, 200);
    }

    void legalPages() {
        openSettings();
        for (const char *row : {"termsRow", "privacyRow"}) {
            clickRow(QLatin1String(row));
            QVERIFY(waitFor(QStringLiteral("legalScreen")));
            QTRY_VERIFY_WITH_TIMEOUT(overlayItem(QStringLiteral("legalContent")), kWaitMs);
            shot(QStringLiteral("legal_") + QLatin1String(row));
            click(QStringLiteral("backButton"));
            // Without this wait the next turn could take the page that is still closing for the
            // new one.
            QTRY_VERIFY(!overlayItem(QStringLiteral("legalScreen")));
        }
        // A server error shows the error view; "Retry" reads it again.
        QCOMPARE(m_dev->post(QStringLiteral("/dev/fail"), {{"path", "/api/public/legal/terms"}, {"status", 500}}).status, 200);
        clickRow(QStringLiteral("termsRow"));
        QTRY_VERIFY_WITH_TIMEOUT(overlayItem(QStringLiteral("legalErrorText")), kWaitMs);
        QCOMPARE(overlayItem(QStringLiteral("legalErrorText"))->property("text").toString(),
                 QStringLiteral("Unable to load content. Please check your connection."));
        shot(QStringLiteral("legal_error"));
        // Nothing disarms the failure in between: the test counts on it being used up by the first
        // read, so that this one succeeds.
        click(QStringLiteral("legalRetryButton"));
        QTRY_VERIFY_WITH_TIMEOUT(overlayItem(QStringLiteral("legalContent")), kWaitMs);
        click(QStringLiteral("backButton"));
    }

    // Last: signing out asks first.
    void signOut() {
        openSettings();
        clickRow(QStringLiteral("signOutRow"));
        QVERIFY(waitFor(QStringLiteral("signOutDialogCancel")));
        shot(QStringLiteral("settings_sign_out_dialog"));
        // Cancel has to change nothing: the dialog goes, the location stays, and the same row can
        // open it again for the real sign-out.
        click(QStringLiteral("signOutDialogCancel"));
        QTRY_VERIFY(!overlayItem(QStringLiteral("signOutDialogCancel")));
        QCOMPARE(m_run->location(), QStringLiteral("/settings"));
        clickRow(QStringLiteral("signOutRow"));
        click(QStringLiteral("signOutDialogConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/login"), kWaitMs);
    }
};

QTEST_MAIN(TestE2eSettings)
#include "tst_e2e_settings.moc"

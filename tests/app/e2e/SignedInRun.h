#pragma once
// What every end-to-end run of the signed-in window starts from: a devpbx of
// the test's own with its SIP proxy and bot extension (1999), a REST client
// for its dev controls, and the real client signed in as Alice (1001)
// through the sign-in form with an empty keyring.

#include "ClientRun.h"
#include "DevPbxClient.h"
#include "DevPbxProcess.h"

#include "core/storage/SecureStorageService.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

namespace test {

struct SignedInRun {
    static constexpr int kWaitMs = 20000;

    QTemporaryDir dir;
    corvane::test::DevPbxProcess devpbx;
    std::unique_ptr<DevPbxClient> dev;
    std::unique_ptr<ClientRun> run;
    /// Runs once devpbx is up and before the client starts (data the client
    /// must find at its first load, or a service of devpbx taken down for
    /// the sign-in); false with the reason stops the start.
    std::function<bool(QString *why)> beforeSignIn;

    QString baseUrl() const { return devpbx.ready.value(QStringLiteral("base_url")).toString(); }
    QJsonObject botStatus() { return dev->get(QStringLiteral("/dev/state"))[QStringLiteral("bot")].toObject(); }

    /// Starts devpbx, waits for its bot to register, runs `beforeSignIn`,
    /// then signs the client in and waits for the phone section. False with
    /// the reason when a step does not happen.
    [[nodiscard]] bool start(QString *why) {
        auto fail = [why](const QString &reason) {
            *why = reason;
            return false;
        };
        if (QStandardPaths::findExecutable(QStringLiteral("kamailio")).isEmpty())
            return fail(QStringLiteral("kamailio is needed (scripts/packages.txt)"));
        QString error;
        if (!devpbx.start(&error))
            return fail(error);
        if (!devpbx.ready.value(QStringLiteral("sip")).toBool())
            return fail(QStringLiteral("devpbx runs without its SIP proxy"));
        dev = std::make_unique<DevPbxClient>(QUrl(baseUrl()));
        if (!QTest::qWaitFor([this] { return botStatus().value(QStringLiteral("registered")).toBool(); }, kWaitMs))
            return fail(QStringLiteral("the bot did not register"));

        {
            corvane::SecureStorageService store(std::make_shared<corvane::KeychainSecretBackend>());
            auto task = store.clearAll();
            if (!QTest::qWaitFor([&task] { return task.isReady(); }, 10000))
                return fail(QStringLiteral("the keyring did not clear"));
        }
        if (beforeSignIn && !beforeSignIn(why))
            return false;
        run = std::make_unique<ClientRun>(baseUrl(), dir.filePath(QStringLiteral("prefs.ini")));
        if (!QTest::qWaitFor([this] { return run->location() == QLatin1String("/login") && run->item("signInButton"); },
                             10000))
            return fail(QStringLiteral("no sign-in form; at ") + run->location());
        run->type("emailField", QStringLiteral("alice@northwind.test"));
        run->type("passwordField", QStringLiteral("corvane-demo"));
        run->click("signInButton");
        if (!QTest::qWaitFor([this] { return run->location() == QLatin1String("/phone"); }, 10000))
            return fail(QStringLiteral("not signed in; at ") + run->location());
        return true;
    }

    /// Signs the REST client in as Alice too (for reading her data as the
    /// server has it).
    [[nodiscard]] bool signInRest(QString *why) {
        if (dev->login(QStringLiteral("alice@northwind.test")).isEmpty()) {
            *why = QStringLiteral("the REST client could not sign in");
            return false;
        }
        return true;
    }
};

} // namespace test

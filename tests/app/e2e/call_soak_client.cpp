// The real client for bench/call_soak.py's client mode: the application's
// container, root object, QML views and window (offscreen), signed in through
// the auth controller, with calls placed and hung up through the call
// controller as the call screens do. It reads commands on stdin and prints
// events as JSON lines, like corvane-sipcli, so the soak drives both alike:
//   call NUMBER | hangup | stats | quit
//   {"event":"registered"} {"event":"call","type":"confirmed"|"ended"|"failed"}
//   {"event":"stats","reports":[{"type":"inbound-rtp","packetsReceived":N}]}
// Usage: call_soak_client BASE_URL EMAIL PASSWORD (a keyring is not needed:
// the secrets stay in memory).

#include "CorvaneApp.h"
#include "core/CoreProviders.h"
#include "features/auth/AuthProviders.h"
#include "features/sip/SipProviders.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <QCoroTask>

#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace corvane;

namespace {

void emitEvent(const QJsonObject &event) {
    std::fputs(QJsonDocument(event).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: call_soak_client BASE_URL EMAIL PASSWORD\n");
        return 2;
    }
    QTemporaryDir dir;
    Container container;
    container.overrideValue(envConfigProvider,
                            std::make_shared<EnvConfig>(QMap<QString, QString>{{QStringLiteral("API_BASE_URL"), args[1]}}));
    container.overrideValue(preferencesProvider, std::make_shared<PreferencesStore>(dir.filePath(QStringLiteral("prefs.ini"))));
    container.overrideValue(secureStorageServiceProvider,
                            std::make_shared<SecureStorageService>(std::make_shared<MemorySecretBackend>()));
    auto root = std::make_unique<CorvaneApp>(container, std::nullopt);
    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    root->attachTo(*engine);
    engine->setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(root.get())}});
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/App/Main.qml")));
    auto *window = engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    if (!window) {
        std::fprintf(stderr, "the main view did not load\n");
        return 1;
    }
    window->resize(950, 700);
    window->show();
    root->setWindow(window);

    // Sign in as the form does; the shell starts telephony once signed in.
    container.read(authControllerProvider)->signIn(args[2], args[3]);

    std::shared_ptr<SipController> calls = container.read(sipControllerProvider);
    bool registered = false;
    std::optional<QString> shownCall;
    QString shownStatus;
    QObject::connect(calls.get(), &StateNotifierBase::stateChanged, &app, [&] {
        const SipState &s = calls->state();
        if (s.status == SipConnectionStatus::registered && !registered) {
            registered = true;
            emitEvent({{"event", "registered"}});
        }
        const QString status = s.currentSession ? toString(s.currentSession->status) : QString();
        const std::optional<QString> id = s.currentSession ? std::optional(s.currentSession->id) : std::nullopt;
        if (id == shownCall && status == shownStatus)
            return;
        const bool endedNow = id == shownCall ? status == u"ended" : shownStatus != u"ended";
        if (shownCall && endedNow)
            emitEvent({{"event", "call"}, {"type", "ended"}, {"id", *shownCall}});
        if (id && status == u"active" && (id != shownCall || shownStatus != u"active"))
            emitEvent({{"event", "call"}, {"type", "confirmed"}, {"id", *id}});
        shownCall = id;
        shownStatus = status;
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    std::function<void(const QStringList &)> command;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(chunk, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QStringList words = QString::fromUtf8(pending.left(end)).trimmed().split(u' ', Qt::SkipEmptyParts);
            pending.remove(0, end + 1);
            if (!words.isEmpty())
                command(words);
        }
    });
    command = [&](const QStringList &words) {
        if (words[0] == u"call" && words.size() == 2) {
            auto place = [](std::shared_ptr<SipController> c, QString number) -> QCoro::Task<> {
                try {
                    co_await c->makeCall(number);
                } catch (const std::exception &e) {
                    emitEvent({{"event", "call"}, {"type", "failed"}, {"cause", QString::fromUtf8(e.what())}});
                }
            };
            auto task = place(calls, words[1]);
            Q_UNUSED(task);
        } else if (words[0] == u"hangup") {
            calls->hangup(QStringLiteral("active_call_button"));
        } else if (words[0] == u"stats") {
            sip::MediaSession *media = container.read(sipServiceProvider)->currentPeerConnection();
            if (!media) {
                emitEvent({{"event", "stats"}, {"reports", QJsonArray{}}});
                return;
            }
            media->getStats([](const QList<sip::StatsReport> &reports) {
                QJsonArray out;
                for (const sip::StatsReport &r : reports) {
                    QJsonObject report = QJsonObject::fromVariantMap(r.values);
                    report.insert(QStringLiteral("type"), r.type);
                    out.append(report);
                }
                emitEvent({{"event", "stats"}, {"reports", out}});
            });
        } else if (words[0] == u"quit") {
            QCoreApplication::quit();
        }
    };

    const int status = QGuiApplication::exec();
    // As the real client ends: the view first, then the root object, then the container.
    root->setWindow(nullptr);
    engine.reset();
    root.reset();
    return status;
}

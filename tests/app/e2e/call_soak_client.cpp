// The real client for the benches that drive it (bench/call_soak.py --client,
// bench/client_memory.py, bench/press_to_ring.py): the application's
// container, root object, QML views and window (offscreen or on a display),
// signed in through the auth controller. Calls are placed and hung up through
// the call controller as the call screens do, or through the views with
// clicks. It reads commands on stdin and prints events as JSON lines, like
// corvane-sipcli, so the benches drive both alike:
//   call NUMBER | hangup | stats | quit
//   open SECTION   click the rail item; {"event":"opened","section":S,"ok":B}
//   dial NUMBER    the dialer's keys, then its Call button;
//                  {"event":"pressed","t_us":WALL_CLOCK_US_BEFORE_THE_CALL_CLICK}
//   shot PATH      saves what the window shows; {"event":"shot","ok":B}
//   {"event":"registered"} {"event":"call","type":"confirmed"|"ended"|"failed"}
//   {"event":"stats","reports":[{"type":"inbound-rtp","packetsReceived":N}]}
// Usage: call_soak_client BASE_URL EMAIL PASSWORD (a keyring is not needed:
// the secrets stay in memory).

#include "ClientRun.h"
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

#include <chrono>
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

    auto find = [window](const QString &name) { return ::test::findVisible(window->contentItem(), name); };
    auto click = [window](QQuickItem *item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    };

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
        } else if (words[0] == u"open" && words.size() == 2) {
            // As a person does: the rail item, then the section's list.
            const QString section = words[1];
            QQuickItem *rail = find(QStringLiteral("rail_") + section);
            bool ok = false;
            if (rail) {
                click(rail);
                ok = QTest::qWaitFor(
                    [&] {
                        return root->router() && root->router()->location() == u'/' + section
                               && find(QStringLiteral("listPane_") + section);
                    },
                    10000);
                // A list section has loaded once its list shows rows.
                if (ok && section != u"phone" && section != u"settings") {
                    QTest::qWaitFor(
                        [&] {
                            QQuickItem *list = find(QStringLiteral("workspaceList"));
                            return list && list->property("count").toInt() > 0;
                        },
                        10000);
                }
            }
            emitEvent({{"event", "opened"}, {"section", section}, {"ok", ok}});
        } else if (words[0] == u"dial" && words.size() == 2) {
            bool ok = true;
            for (const QChar digit : words[1]) {
                QQuickItem *key = find(QStringLiteral("dialKey_") + digit);
                ok = ok && key;
                if (key)
                    click(key);
            }
            QQuickItem *button = find(QStringLiteral("callButton"));
            if (!ok || !button || !button->isEnabled()) {
                emitEvent({{"event", "call"}, {"type", "failed"}, {"cause", QStringLiteral("no dialer in view")}});
                return;
            }
            const auto pressed = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            click(button);
            emitEvent({{"event", "pressed"}, {"t_us", double(pressed.count())}});
        } else if (words[0] == u"shot" && words.size() == 2) {
            emitEvent({{"event", "shot"}, {"ok", window->grabWindow().save(words[1])}});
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

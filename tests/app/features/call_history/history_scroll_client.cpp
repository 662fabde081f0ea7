// Not a test: the full history screen over 1,000 calls, offscreen. Prints the
// time to the first frame that shows rows, then scrolls the list from top to
// bottom in steps and prints the worst and the median frame (the list's
// delegate work plus one synchronous render per step). Driven by
// bench/history_scroll.py.
//
//   history_scroll_client [STEP_PX]

#include "CorvaneApp.h"
#include "core/CoreProviders.h"
#include "core/network/ApiEndpoints.h"
#include "features/app_shell/AppShellProviders.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace corvane;

namespace {

QJsonArray thousandCalls() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray out;
    for (int id = 1; id <= 1000; ++id) {
        const bool inbound = id % 2 == 1;
        const bool missed = id % 5 == 0;
        QJsonObject call{{"id", id},
                         {"direction", inbound || missed ? "inbound" : "outbound"},
                         {"disposition", missed ? "missed" : "answered"},
                         {"remote_number", QStringLiteral("555%1").arg(id, 7, 10, QLatin1Char('0'))},
                         {"remote_name", id % 3 ? QJsonValue(QStringLiteral("Caller %1").arg(id)) : QJsonValue()},
                         {"duration", missed ? 0 : id * 7 % 900},
                         {"start_time", now.addSecs(-id * 2400).toString(Qt::ISODate)}};
        if (id % 4 == 0)
            call.insert("contact", QJsonObject{{"id", id}, {"name", QStringLiteral("Contact %1").arg(id)}});
        out.append(call);
    }
    return out;
}

QQuickItem *findByName(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findByName(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int step = argc > 1 ? std::max(1, atoi(argv[1])) : 24;

    // One page holding the whole history: no request while scrolling.
    QHttpServer server;
    const QJsonObject page{{"data", thousandCalls()},
                           {"meta", QJsonObject{{"has_more", false}, {"current_page", 1}, {"total", 1000}}}};
    server.route(ApiEndpoints::recentCalls, [&page] { return QHttpServerResponse(page); });
    server.route(ApiEndpoints::contacts, [] {
        return QHttpServerResponse(QJsonObject{
            {"data", QJsonArray{}}, {"current_page", 1}, {"last_page", 1}, {"per_page", 200}, {"total", 0}});
    });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    if (!port)
        return 1;

    QTemporaryDir dir;
    Container container;
    container.overrideValue(envConfigProvider, std::make_shared<EnvConfig>(QMap<QString, QString>{
                                                   {QStringLiteral("API_BASE_URL"), QStringLiteral("http://127.0.0.1:%1").arg(port)}}));
    container.overrideValue(preferencesProvider,
                            std::make_shared<PreferencesStore>(dir.filePath(QStringLiteral("prefs.ini"))));
    auto secrets = std::make_shared<MemorySecretBackend>();
    secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("token"));
    container.overrideValue(secureStorageServiceProvider, std::make_shared<SecureStorageService>(secrets));

    CorvaneApp root(container, ThemeMode::light);
    root.theme()->setSwitchDuration(0);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    root.attachTo(engine);

    QQuickWindow window;
    window.resize(1100, 800);
    window.show();

    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Corvane.CallHistory\nCallHistoryScreen { anchors.fill: parent }", QUrl());
    // Load the calls first, so the first frame measures building the rows.
    QElapsedTimer clock;
    auto *screen = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&root)}}));
    if (!screen) {
        fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto *list = findByName(screen, QStringLiteral("screenCallList"));
    QObject *controller = screen->property("controller").value<QObject *>();
    if (!list || !controller)
        return 1;
    if (!QTest::qWaitFor([&] { return controller->property("listView").toString() == QLatin1String("rows"); }, 10000))
        return 2;
    delete screen;

    // First frame: create the screen over the loaded calls and render once.
    clock.start();
    screen = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&root)}}));
    screen->setParentItem(window.contentItem());
    window.grabWindow();
    const double firstFrame = clock.nsecsElapsed() / 1e6;
    list = findByName(screen, QStringLiteral("screenCallList"));

    // Scroll to the end one step per frame.
    QList<double> frames;
    qreal end = list->property("contentHeight").toReal() - list->height();
    for (qreal y = 0; y < end; y += step) {
        clock.restart();
        list->setProperty("contentY", y);
        window.grabWindow();
        frames.append(clock.nsecsElapsed() / 1e6);
        // The list's estimate of its height grows as it meets new rows.
        const qreal grown = list->property("contentHeight").toReal() - list->height();
        if (grown > end)
            end = grown;
    }
    std::sort(frames.begin(), frames.end());
    const double worst = frames.isEmpty() ? 0 : frames.last();
    const double median = frames.isEmpty() ? 0 : frames.at(frames.size() / 2);
    const double p99 = frames.isEmpty() ? 0 : frames.at(std::min<qsizetype>(frames.size() - 1, frames.size() * 99 / 100));
    printf("rows %d frames %lld first_frame_ms %.2f worst_frame_ms %.2f p99_frame_ms %.2f median_frame_ms %.2f\n",
           list->property("count").toInt(), qlonglong(frames.size()), firstFrame, worst, p99, median);
    delete screen;
    return 0;
}

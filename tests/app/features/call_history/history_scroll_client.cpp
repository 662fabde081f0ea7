// Not a test: the full history screen over 1,000 calls, offscreen. Prints the
// time to the first frame that shows rows, then scrolls the list from top to
// bottom in steps and prints the worst and the median frame (the list's
// delegate work plus one synchronous render per step). Driven by
// bench/history_scroll.py.
//
//   history_scroll_client [STEP_PX]

#include "ViewHost.h"
#include "core/network/ApiEndpoints.h"
#include "features/app_shell/AppShellProviders.h"

#include <QGuiApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

using namespace corvane;
using viewhost::findItem;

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

    viewhost::Host host(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("token"));
    if (!host.load("import QtQuick\nimport Corvane.CallHistory\nCallHistoryScreen { anchors.fill: parent }",
                   {1100, 800}, false))
        return 1;

    // Load the calls first, so the first frame measures building the rows.
    QElapsedTimer clock;
    QQuickItem *screen = host.create({}, false);
    if (!screen)
        return 1;
    auto *list = findItem(screen, QStringLiteral("screenCallList"));
    QObject *controller = screen->property("controller").value<QObject *>();
    if (!list || !controller)
        return 1;
    if (!QTest::qWaitFor([&] { return controller->property("listView").toString() == QLatin1String("rows"); }, 10000))
        return 2;
    delete screen;

    // First frame: create the screen over the loaded calls and render once.
    clock.start();
    screen = host.create({}, false);
    screen->setParentItem(host.window().contentItem());
    host.window().grabWindow();
    const double firstFrame = clock.nsecsElapsed() / 1e6;
    list = findItem(screen, QStringLiteral("screenCallList"));

    // Scroll to the end one step per frame.
    const QList<double> frames = viewhost::scrollFrames(host.window(), list, step);
    const viewhost::FrameFigures figures = viewhost::frameFigures(frames);
    printf("rows %d frames %lld first_frame_ms %.2f worst_frame_ms %.2f p99_frame_ms %.2f median_frame_ms %.2f\n",
           list->property("count").toInt(), qlonglong(frames.size()), firstFrame, figures.worst, figures.p99,
           figures.median);
    delete screen;
    return 0;
}

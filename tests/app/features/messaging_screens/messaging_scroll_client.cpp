// Not a test: the timeline over a conversation of 10,000 messages (one in
// nine a picture message) and the messages list over 1,000 conversations,
// offscreen. For each, prints the time to the first frame that shows rows,
// then scrolls the list through in steps and prints the worst, 99th-percentile
// and median frame (the list's delegate work plus one synchronous render per
// step). Driven by bench/messaging_scroll.py.
//
//   messaging_scroll_client timeline|conversations [STEP_PX]

#include "CorvaneApp.h"
#include "core/CoreProviders.h"
#include "core/network/ApiEndpoints.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImage>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace corvane;

namespace {

// Builds the messages oldest first, 15 minutes apart. The start lies count * 900 seconds in the
// past and message id sits id * 900 seconds after it, so the last one falls on the present: 10,000
// messages reach back about 104 days and cross many day separators.
QJsonArray manyMessages(const QString &base, int count) {
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-qint64(count) * 900);
    const QString line = QStringLiteral("Message number %1 with a few words so that it wraps now and then in the bubble");
    QJsonArray out;
    for (int id = 1; id <= count; ++id) {
        // Picks ids 4, 13, 22 and so on, 1,111 of 10,000, spread evenly so that scrolling keeps
        // meeting pictures. The step of nine is odd, so the picture messages alternate between
        // outbound (4) and inbound (13).
        const bool mms = id % 9 == 4;
        QJsonObject m{{"id", id}, {"conversation_id", 1}, {"direction", id % 2 ? "inbound" : "outbound"},
                      {"message_type", mms ? "mms" : "sms"}, {"content", line.arg(id)},
                      {"status", id % 3 ? "delivered" : "read"},
                      {"created_at", start.addSecs(qint64(id) * 900).toString(Qt::ISODate)}};
        // The address is absolute and starts with the loopback base, so the pictures are answered
        // by the /media route in main.
        if (mms)
            m.insert("attachments", QJsonArray{base + QStringLiteral("/media/%1.png").arg(id % 3)});
        out.append(m);
    }
    return out;
}

// Builds the conversations newest first, 50 minutes apart, the opposite order to manyMessages. The
// preview carries the same time as the conversation itself.
QJsonArray manyConversations(int count) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray out;
    for (int id = 1; id <= count; ++id) {
        // The number is padded to seven digits, so id 42 gives +15550000042. Every seventh
        // conversation takes id % 120 as its unread count: 105 stays 105, which is past the 99 a
        // badge can show, while 126 gives 6.
        out.append(QJsonObject{{"id", id}, {"name", QStringLiteral("Person %1").arg(id)},
                               {"external_number", QStringLiteral("+1555%1").arg(id, 7, 10, QLatin1Char('0'))},
                               {"unread_count", id % 7 == 0 ? id % 120 : 0},
                               {"last_message_at", now.addSecs(-qint64(id) * 3000).toString(Qt::ISODate)},
                               {"last_message", QJsonObject{{"id", id}, {"content", QStringLiteral("Last words %1").arg(id)},
                                                            {"type", "sms"}, {"direction", "inbound"},
                                                            {"created_at", now.addSecs(-qint64(id) * 3000).toString(Qt::ISODate)}}}});
    }
    return out;
}

// Encodes the picture once in memory. The buffer writes straight into bytes, so the array is
// complete when save returns.
QByteArray picturePng() {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(0x00, 0x88, 0xcc));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Searches depth first and returns the first match, or null. It follows childItems, the visual
// tree, because items inside a view need not be QObject children of the screen. The root must not
// be null.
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
    // Has to come before QGuiApplication, which loads the platform plugin in its constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool timeline = argc < 2 || QByteArray(argv[1]) != "conversations";
    // atoi gives 0 for text that is not a number; the lower bound of 1 keeps the scroll loop
    // moving forward.
    const int step = argc > 2 ? std::max(1, atoi(argv[2])) : 24;

    QHttpServer server;
    // Port 0 lets the system choose a free port, so parallel runs do not collide. A result of 0
    // means that listening failed.
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    if (!port)
        return 1;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // One page holds the whole conversation, and has_more is false so that no older page is asked
    // for while frames are timed. The routes below capture this object, the conversations and the
    // picture by reference, so all three must live as long as requests can arrive.
    const QJsonObject messages{{"data", manyMessages(base, 10000)},
                               {"pagination", QJsonObject{{"has_more", false}, {"next_cursor", QJsonValue::Null}}}};
    const QJsonObject conversations{{"data", manyConversations(1000)}};
    const QByteArray png = picturePng();
    server.route(ApiEndpoints::smsPhoneNumbers, [] {
        return QHttpServerResponse(QJsonObject{{"data", QJsonArray{QJsonObject{
                                                    {"id", 1}, {"number", "+15550001"}, {"formatted_number", "(555) 000-0001"}}}}});
    });
    server.route(ApiEndpoints::smsPhoneNumberConversations(1), [&conversations] { return QHttpServerResponse(conversations); });
    server.route(ApiEndpoints::smsConversationMessages(1), [&messages] { return QHttpServerResponse(messages); });
    server.route(ApiEndpoints::smsMarkAsRead(1), [] { return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent); });
    server.route(QStringLiteral("/media/<arg>"), [&png](const QString &) { return QHttpServerResponse("image/png", png); });

    // Keeps the preferences of this run in a directory that is deleted at exit. It is declared
    // before the container, so it outlives the store that uses it.
    QTemporaryDir dir;
    Container container;
    container.overrideValue(envConfigProvider,
                            std::make_shared<EnvConfig>(QMap<QString, QString>{{QStringLiteral("API_BASE_URL"), base}}));
    container.overrideValue(preferencesProvider,
                            std::make_shared<PreferencesStore>(dir.filePath(QStringLiteral("prefs.ini"))));
    auto secrets = std::make_shared<MemorySecretBackend>();
    secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("token"));
    container.overrideValue(secureStorageServiceProvider, std::make_shared<SecureStorageService>(secrets));

    CorvaneApp root(container, ThemeMode::light);
    root.theme()->setSwitchDuration(0);
    // Declared after root and therefore destroyed before it, so no QML object outlives the app
    // object it was given.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    root.attachTo(engine);

    QQuickWindow window;
    window.resize(1100, 800);
    window.show();

    QQmlComponent component(&engine);
    QObject *workspace = nullptr;
    QString listName;
    if (timeline) {
        component.setData("import QtQuick\nimport Corvane.MessagingScreens\n"
                          "TimelineScreen { anchors.fill: parent; conversationId: 1 }",
                          QUrl());
        listName = QStringLiteral("timelineList");
    } else {
        workspace = root.workspace(&root);
        component.setData("import QtQuick\nimport Corvane.Workspace\n"
                          "RowsListPane { anchors.fill: parent; rows: workspace.conversations }",
                          QUrl());
        listName = QStringLiteral("workspaceList");
    }
    // Passed at creation rather than set afterwards, because bindings such as
    // workspace.conversations are evaluated while the component is being completed.
    const QVariantMap initial = timeline ? QVariantMap{{QStringLiteral("app"), QVariant::fromValue(&root)}}
                                         : QVariantMap{{QStringLiteral("workspace"), QVariant::fromValue(workspace)}};
    const auto rowsShown = [&](QQuickItem *list) { return list && list->property("count").toInt() >= 1000; };

    // Load the data first, so the first frame measures building the rows.
    auto *screen = qobject_cast<QQuickItem *>(component.createWithInitialProperties(initial));
    if (!screen) {
        fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    screen->setParentItem(window.contentItem());
    if (workspace)
        QMetaObject::invokeMethod(workspace, "messagesPaneShown");
    QQuickItem *list = findByName(screen, listName);
    // Waiting runs the event loop, which the server and the client both need, since they share
    // this thread. The list pointer was looked up once and stays good until the screen is deleted.
    if (!QTest::qWaitFor([&] { return rowsShown(list); }, 20000)) {
        fprintf(stderr, "no rows\n");
        return 2;
    }
    delete screen;

    QElapsedTimer clock;
    clock.start();
    screen = qobject_cast<QQuickItem *>(component.createWithInitialProperties(initial));
    screen->setParentItem(window.contentItem());
    // Renders synchronously. The event loop does not run between creation and this call, so the
    // time covers building the screen and drawing it from data already loaded.
    window.grabWindow();
    const double firstFrame = clock.nsecsElapsed() / 1e6;
    list = findByName(screen, listName);
    // The timeline shows its end first; scroll from the top down either way.
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    // Drawn outside the timed loop, so the jump to the top does not count as a scroll frame.
    window.grabWindow();

    QList<double> frames;
    // A ListView may place its first row at an origin other than 0, so both ends of the scroll are
    // worked out from it.
    const qreal origin = list->property("originY").toReal();
    qreal end = origin + list->property("contentHeight").toReal() - list->height();
    for (qreal y = origin; y < end; y += step) {
        clock.restart();
        list->setProperty("contentY", y);
        window.grabWindow();
        frames.append(clock.nsecsElapsed() / 1e6);
        // A ListView estimates contentHeight from the rows built so far, so the end is worked out
        // again after each step and may move down but not up. With origin 0, height 5000 and a
        // list 800 high the end is 4200, which takes 175 steps of 24.
        const qreal grown = list->property("originY").toReal() + list->property("contentHeight").toReal() - list->height();
        if (grown > end)
            end = grown;
    }
    std::sort(frames.begin(), frames.end());
    const double worst = frames.isEmpty() ? 0 : frames.last();
    const double median = frames.isEmpty() ? 0 : frames.at(frames.size() / 2);
    // Indexes into the ascending times: of 200 frames it takes index 198, the second slowest. A
    // list that fits its window gives no frames, and all three figures are then 0.
    const double p99 = frames.isEmpty() ? 0 : frames.at(std::min<qsizetype>(frames.size() - 1, frames.size() * 99 / 100));
    printf("rows %d frames %lld first_frame_ms %.2f worst_frame_ms %.2f p99_frame_ms %.2f median_frame_ms %.2f\n",
           list->property("count").toInt(), qlonglong(frames.size()), firstFrame, worst, p99, median);
    // The caller owns what the component created, and it has to go before the window and the
    // engine do.
    delete screen;
    return 0;
}

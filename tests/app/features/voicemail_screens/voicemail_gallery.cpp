// Draws the voicemail views in their states, in both looks and both sizes,
// into PNG files to look at:
//
//   voicemail_gallery OUT_DIR [scene...]
//
// A small local server stands in for the PBX (the box's pages, the marks and
// a generated WAV for the audio); the rest is the real client: the list as
// the recent-calls column shows it, beside a player as the voicemail detail
// pane shows it. Run it under Xvfb (with a sound server to hear it).

#include "ViewHost.h"
#include "core/utils/Clock.h"
#include "features/voicemail_screens/presentation/VoicemailListController.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>
#include <QtEndian>

#include <cmath>

using namespace corvane;
using viewhost::findItem;

namespace {

// One fixed instant in UTC, used both for the rows' created_at and for the client's clock, so that
// the ages and dates in the pictures come out the same on every run.
const QDateTime kNow = QDateTime(QDate(2026, 6, 15), QTime(14, 20), QTimeZone::utc());

// Builds a mono WAV with 16-bit samples at 8000 per second. The 8 seconds asked for below give
// 64000 samples, so 128000 bytes of audio after the header.
QByteArray toneWav(double seconds) {
    const int rate = 8000;
    const int samples = int(seconds * rate);
    // The bytes may start uninitialized because the loop writes both bytes of each sample.
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(6000 * std::sin(2 * M_PI * 392 * i / rate)), data.data() + 2 * i);
    QByteArray wav("RIFF");
    // WAV fields are little-endian whatever the host is. The explicit length matters when
    // appending, since the bytes may be zeros.
    auto u32 = [&wav](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    auto u16 = [&wav](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    // The RIFF size counts what follows this field: 36 more header bytes and the samples, which is
    // 128036 for 8 seconds.
    u32(quint32(36 + data.size()));
    wav.append("WAVEfmt ");
    // The format chunk is 16 bytes long: PCM, one channel, 8000 samples and 16000 bytes per
    // second, 2 bytes per sample frame, 16 bits per sample.
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    wav.append("data");
    u32(quint32(data.size()));
    return wav + data;
}

// Gives the rows ids from 101 up in their order here. The scenes name messages by these ids (101,
// 102 and 105), so a row put in front of those shifts what the scenes show.
QJsonArray demoBox() {
    struct Row {
        const char *name;
        const char *number;
        int seconds;
        bool read;
        int minutesAgo;
        const char *transcription;
    };
    // The rows cover the cases that are drawn differently: with and without a name, number or
    // text, lengths on both sides of a minute (59 and 60) and over an hour (3725 is 1:02:05), and
    // ages from 14 minutes to 400 days, which falls in the year before. Only `number` may be null;
    // the other two strings are dereferenced below.
    const Row rows[] = {
        {"Dana Whitfield", "5550100111", 48, false, 14,
         "Hi, it's Dana from Northwind. The pallets for Thursday are ready; call me back when you can confirm the "
         "pickup window. Thanks!"},
        {"", "5550142233", 75, false, 60 * 3, ""},
        {"Ben Carter", "1002", 12, true, 60 * 26, "Quick one: I moved our sync to 3 pm."},
        {"", nullptr, 31, true, 60 * 24 * 3, ""},
        {"Grace Lin", "5550198877", 3725, true, 60 * 24 * 9, "Long recording of the quarterly briefing."},
        {"Northwind Support", "5550120000", 59, true, 60 * 24 * 40, ""},
        {"Ivan Petrov", "5550133344", 60, true, 60 * 24 * 400, "Please send the signed delivery note."},
    };
    QJsonArray out;
    int id = 101;
    for (const Row &r : rows) {
        QJsonObject v{{"id", id++},
                      {"duration", r.seconds},
                      {"is_read", r.read},
                      {"created_at", kNow.addSecs(-60 * r.minutesAgo).toString(Qt::ISODate)}};
        // A blank field is left out of the object instead of being sent as an empty string.
        // Message 104 therefore has neither a caller name nor a number.
        if (*r.name)
            v.insert("caller_name", r.name);
        if (r.number)
            v.insert("caller_number", r.number);
        if (*r.transcription)
            v.insert("transcription", r.transcription);
        out.append(v);
    }
    return out;
}

// The stand-in PBX.
struct Pbx {
    QTcpServer server;
    // Read anew for each list request. Requests that mark or delete get a plain success and leave
    // it as it is.
    QJsonArray box;
    // Turns list requests into a 500. The audio is still served, because its path is tested first.
    bool failing = false;
    // Made once and sent for every message, so the audio lasts 8 seconds even where the row claims
    // 3725.
    QByteArray wav = toneWav(8);

    // Answers one request from its first line alone. The order of the cases counts: audio goes
    // first, then a failing GET, then the list, and any other method falls through to 200 with an
    // empty object.
    void reply(QTcpSocket *socket, const QByteArray &request) {
        // A line such as "GET /path?status=unread HTTP/1.1" splits into method, target and
        // version; value() yields an empty array where a part is absent.
        const QList<QByteArray> first = request.left(request.indexOf('\r')).split(' ');
        const QByteArray method = first.value(0);
        const QUrl url(QString::fromLatin1(first.value(1)));
        QByteArray type = "application/json";
        QByteArray body = "{}";
        int status = 200;
        if (url.path().endsWith("/audio")) {
            type = "audio/wav";
            body = wav;
        } else if (method == "GET" && failing) {
            status = 500;
        } else if (method == "GET") {
            const bool unread = QUrlQuery(url).queryItemValue("status") == "unread";
            QJsonArray data;
            int unreadCount = 0;
            // The unread count runs over the whole box even when only unread messages are
            // returned, so both filters report the same number, 2 for the demo box.
            for (const QJsonValue &v : box) {
                const bool read = v.toObject().value("is_read").toBool();
                unreadCount += read ? 0 : 1;
                if (!unread || !read)
                    data.append(v);
            }
            body = QJsonDocument(QJsonObject{{"data", data},
                                             {"meta", QJsonObject{{"current_page", 1}, {"last_page", 1},
                                                                  {"unread_count", unreadCount}}}})
                       .toJson(QJsonDocument::Compact);
        }
        // Hangs up once the last byte has left the write buffer, as the Connection: close header
        // announces. Each request thus comes on a connection of its own.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
            if (socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        });
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    bool listen() {
        // No port is given to listen() below, so the system picks a free one and main() asks for
        // it afterwards.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // Each connection has its own buffer, kept alive by the lambda, because a request
                // may arrive in several pieces.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    // The blank line ends the headers, and reply() needs no more than that, so a
                    // request body is not waited for.
                    if (buffer->contains("\r\n\r\n")) {
                        reply(socket, *buffer);
                        buffer->clear();
                    }
                });
            }
        });
        return server.listen(QHostAddress::LocalHost);
    }
};

// Waits (running the event loop) until `done` or the time is up.
bool waitUntil(const std::function<bool()> &done, int ms) {
    // Counts the 20 ms steps, not the clock: 5000 allows 250 rounds, and slow event handling can
    // stretch the real time.
    for (int waited = 0; waited < ms; waited += 20) {
        if (done())
            return true;
        QTest::qWait(20);
    }
    // One last look, so that a condition met during the final step still counts.
    return done();
}

} // namespace

// Starts the server, points the client at it, loads one page, and then draws the scenes on that
// setup, swapping the server's data between them.
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QDir out(args.value(1, QStringLiteral(".")));
    const QStringList only = args.mid(2);

    Pbx pbx;
    // Must come before the host is made, since the port in its address is known only once the
    // server listens.
    if (!pbx.listen())
        return 1;
    viewhost::Host host(QStringLiteral("http://127.0.0.1:%1").arg(pbx.server.serverPort()));
    Container &container = host.container;
    // Set before the page loads, so that what the page creates reads the fixed time from the
    // start.
    container.overrideValue(clockProvider, Clock::fixed(kNow));

    // When `wide` is false the divider and the detail player are hidden, which takes them out of
    // the layout, and the list fills the width instead of asking for 380.
    if (!host.load(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.VoicemailScreens
Rectangle {
    id: page
    required property QtObject app
    property bool wide: true
    property var detailId: null
    color: AppTheme.background
    RowLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingXl
        spacing: AppTheme.spacingLg
        VoicemailListScreen {
            objectName: "list"
            app: page.app
            canCallBack: true
            Layout.preferredWidth: page.wide ? 380 : -1
            Layout.fillWidth: !page.wide
            Layout.fillHeight: true
        }
        Rectangle {
            visible: page.wide
            Layout.fillHeight: true
            implicitWidth: AppTheme.dividerThickness
            color: AppTheme.divider
        }
        Item {
            visible: page.wide
            Layout.fillWidth: true
            Layout.fillHeight: true
            VoicemailAudioPlayer {
                objectName: "detailPlayer"
                anchors.top: parent.top
                anchors.topMargin: AppTheme.spacingXxl
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 2 * AppTheme.spacingXl, AppTheme.dialerCardMaxWidth)
            }
        }
    }
}
)"))
        return 1;
    CorvaneApp &root = host.app();

    // Filled by position, so a scene that sets a later field must spell out those before it:
    // "error" repeats `true` and demoBox() just to reach `failing`.
    struct Scene {
        QString name;
        std::function<void(QQuickItem *, VoicemailListController *)> setUp;
        bool wide = true;
        QJsonArray box = demoBox();
        bool failing = false;
    };
    auto openMenu = [](QQuickItem *page, qint64 id) {
        if (QQuickItem *tile = findItem(page, QStringLiteral("voicemailTile_%1").arg(id)))
            QMetaObject::invokeMethod(tile, "openMenu");
    };
    // Opens a message in the list, waits for its audio, and plays for 1.5 seconds so that the
    // progress is visible; at speed 1.5 that is at most about 2.25 of the 8 seconds.
    auto playOpened = [](VoicemailListController *list, qint64 id, double speed) {
        list->open(id);
        // The player may not exist yet right after open(), so the wait tests for it first. The
        // wait can also run out, hence the second test below.
        waitUntil([list] { return list->player() && !list->player()->loading(); }, 5000);
        if (!list->player())
            return;
        list->player()->setSpeed(speed);
        list->player()->play();
        QTest::qWait(1500);
    };
    const QList<Scene> scenes = {
        {QStringLiteral("all"), [](QQuickItem *, VoicemailListController *) {}},
        {QStringLiteral("unread"), [](QQuickItem *, VoicemailListController *list) { list->setFilter("unread"); }},
        {QStringLiteral("empty"), [](QQuickItem *, VoicemailListController *) {}, true, QJsonArray{}},
        {QStringLiteral("empty-unread"), [](QQuickItem *, VoicemailListController *list) { list->setFilter("unread"); },
         true, QJsonArray{QJsonObject{{"id", 1}, {"duration", 5}, {"is_read", true}}}},
        {QStringLiteral("error"), [](QQuickItem *, VoicemailListController *) {}, true, demoBox(), true},
        {QStringLiteral("menu"), [&](QQuickItem *page, VoicemailListController *) { openMenu(page, 101); }},
        {QStringLiteral("player-1.5x"), [&](QQuickItem *, VoicemailListController *list) { playOpened(list, 101, 1.5); }},
        {QStringLiteral("detail-player"), [&](QQuickItem *page, VoicemailListController *) {
             QQuickItem *player = findItem(page, QStringLiteral("detailPlayer"));
             auto *controller = root.voicemail()->detailPlayer(player, 105);
             // Assigned before the null test, so the item drops any earlier controller even when
             // none is returned.
             player->setProperty("controller", QVariant::fromValue(controller));
             if (!controller)
                 return;
             waitUntil([controller] { return !controller->loading(); }, 5000);
             controller->seekTo(0.4);
             // Lets the new position reach the view before the picture is taken.
             QTest::qWait(300);
         }},
        {QStringLiteral("delete-dialog"), [&](QQuickItem *page, VoicemailListController *) {
             QQuickItem *list = findItem(page, QStringLiteral("list"));
             QQuickItem *tile = findItem(page, QStringLiteral("voicemailTile_102"));
             // Called by name because it is a QML function, whose untyped parameters arrive as
             // QVariant. This asks for the confirmation only, so message 102 stays in the box.
             QMetaObject::invokeMethod(list, "confirmDelete", Q_ARG(QVariant, 102), Q_ARG(QVariant, QVariant::fromValue(tile)));
         }},
        {QStringLiteral("compact-all"), [](QQuickItem *, VoicemailListController *) {}, false},
        {QStringLiteral("compact-player"), [&](QQuickItem *, VoicemailListController *list) { playOpened(list, 101, 1.5); },
         false},
        {QStringLiteral("compact-menu"), [&](QQuickItem *page, VoicemailListController *) { openMenu(page, 102); }, false},
    };

    return host.drawScenes(
        scenes, out, only, viewhost::Shots{QStringLiteral("voicemail"), {1180, 780}, 400, 600},
        [&](const Scene &scene) {
            // Both are set for each scene, so nothing carries over from the one before, and ahead
            // of the invalidation, so that the next fetch meets the new data.
            pbx.box = scene.box;
            pbx.failing = scene.failing;
            // The container is shared by all scenes; without this a scene could show the
            // voicemails loaded for an earlier one.
            container.invalidate(voicemailsProvider);
            return QVariantMap{{QStringLiteral("wide"), scene.wide}};
        },
        [](const Scene &scene, QQuickItem *page) {
            // The scene acts on the controller that the drawn list itself uses, so its changes
            // show in the picture.
            QQuickItem *listView = findItem(page, QStringLiteral("list"));
            scene.setUp(page, listView->property("controller").value<VoicemailListController *>());
        });
}

// Draws the call history views in their states, in both looks and both
// sizes, into PNG files to look at:
//
//   history_gallery OUT_DIR [scene...]
//
// The recent-calls holder is a scripted stand-in that publishes the states
// each scene needs (loaded, loading, failed, empty); the rest is the real
// client: the column beside the full screen as the "/recents" page shows
// them, and their sheets. Run it under Xvfb to see it as a user does.

#include "ViewHost.h"
#include "core/utils/Clock.h"
#include "features/calls/domain/CallFilter.h"
#include "features/calls/domain/RecentCallsNotifier.h"

#include <QGuiApplication>
#include <QTest>
#include <QJsonObject>
#include <QTimeZone>

using namespace corvane;
using viewhost::findItem;

namespace {

// publish() passes a complete state to the inherited setState(), so a scene can show a state
// without a request having to produce it. The inherited constructor takes the repository, as
// main() does below.
class ScriptedRecentCalls : public RecentCallsNotifier {
public:
    using RecentCallsNotifier::RecentCallsNotifier;
    void publish(RecentCallsState state) { setState(std::move(state)); }
};

// No zone is given, so this is 14:20 local time on whichever machine draws the pictures. loaded()
// converts its start times to UTC text, as the JSON carries them.
const QDateTime kNow = QDateTime(QDate(2026, 6, 15), QTime(14, 20));

// Builds the records through CallRecord::fromJson rather than field by field, so the views get
// calls that went through the ordinary JSON reading.
RecentCallsState loaded() {
    // An empty name and a contactId of 0 mean "absent". minutesAgo counts back from kNow: 12 gives
    // a call at 14:08 that day.
    struct Row {
        const char *direction;
        const char *disposition;
        const char *number;
        const char *name;
        qint64 contactId;
        int minutesAgo;
        int seconds;
    };
    // Newest first, from 12 minutes to 20 days old. The scenes below open rows by index (0, 2 and
    // 5), so inserting or moving a row changes which call their sheets show.
    const Row rows[] = {
        {"inbound", "missed", "5550100111", "Dana Whitfield", 3, 12, 0},
        {"outbound", "answered", "1002", "Ben Carter", 0, 95, 754},
        {"inbound", "answered", "5550142233", "", 0, 60 * 5, 75},
        {"inbound", "no_answer", "5550198877", "Grace Lin", 8, 60 * 20, 0},
        {"outbound", "answered", "5550100111", "Dana Whitfield", 3, 60 * 30, 42},
        {"outbound", "no_answer", "18005550199", "", 0, 60 * 50, 0},
        {"inbound", "answered", "1004", "Hannah Moss", 0, 60 * 75, 1820},
        {"inbound", "missed", "5550177766", "", 0, 60 * 24 * 4, 0},
        {"outbound", "answered", "5550120000", "Northwind Support", 21, 60 * 24 * 9, 305},
        {"inbound", "answered", "5550133344", "Ivan Petrov", 0, 60 * 24 * 12, 64},
        {"outbound", "busy", "5550155555", "", 0, 60 * 24 * 20, 0},
    };
    RecentCallsState state;
    int id = 1;
    for (const Row &r : rows) {
        QJsonObject json{{"id", id++},
                         {"direction", r.direction},
                         {"disposition", r.disposition},
                         {"remote_number", r.number},
                         {"duration", r.seconds},
                         {"start_time", kNow.addSecs(-60 * r.minutesAgo).toUTC().toString(Qt::ISODate)}};
        // Tests the first character, so an empty name leaves the key out instead of sending an
        // empty text.
        if (*r.name)
            json.insert("remote_name", r.name);
        // A name alone makes no contact: Ben Carter has a caller name but no contact map, while
        // Dana Whitfield has both.
        if (r.contactId)
            json.insert("contact", QJsonObject{{"id", r.contactId}, {"name", r.name}});
        state.calls.append(CallRecord::fromJson(json));
    }
    // Only 11 calls are loaded, yet more pages are announced, so the list is drawn as a partly
    // loaded history.
    state.hasMore = true;
    state.total = 168;
    return state;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    // Qt has already taken its own options, such as `-platform`, out of this list, so index 1 is
    // the output directory.
    const QStringList args = app.arguments();
    const QDir out(args.value(1, QStringLiteral(".")));
    // Empty when no scene is named; mid() past the end of the list is allowed.
    const QStringList only = args.mid(2);

    // Nothing listens on port 9: the views' own first load fails at once.
    viewhost::Host host(QStringLiteral("http://127.0.0.1:9"));
    Container &container = host.container;
    // Without the fixed clock the rows' ages would be counted from the real time, and the pictures
    // would change from day to day.
    container.overrideValue(clockProvider, Clock::fixed(kNow));
    // `calls` keeps the derived type so that the scenes can call publish(), while the container
    // hands out the same object under its base type. Both overrides are in place before the page
    // is loaded.
    auto calls = makeQObject<ScriptedRecentCalls>(container.read(callsRepositoryProvider));
    container.overrideValue(recentCallsProvider, std::shared_ptr<RecentCallsNotifier>(calls));

    // `wide` switches between the two layouts: a 300 pixel panel, a divider and the screen, or the
    // panel alone filling the width. The object names "panel" and "screen" are what openSheet
    // looks up, so they must stay in step with the scenes.
    if (!host.load(R"(
import QtQuick
import QtQuick.Layouts
import Corvane.CallHistory
import Corvane.Shared
Rectangle {
    id: page
    required property QtObject app
    property bool wide: true
    color: AppTheme.background
    RowLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingXl
        spacing: AppTheme.spacingLg
        CallHistoryPanel {
            objectName: "panel"
            app: page.app
            Layout.preferredWidth: page.wide ? 300 : -1
            Layout.fillWidth: !page.wide
            Layout.fillHeight: true
        }
        Rectangle {
            visible: page.wide
            Layout.fillHeight: true
            implicitWidth: AppTheme.dividerThickness
            color: AppTheme.divider
        }
        CallHistoryScreen {
            objectName: "screen"
            visible: page.wide
            app: page.app
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
)"))
        return 1;

    // setUp receives the created page and puts it into the scene's state; scenes that leave out
    // `wide` get the two-column layout.
    struct Scene {
        QString name;
        std::function<void(QQuickItem *)> setUp;
        bool wide = true;
    };
    // Opens a view's sheet ("openDetails", "openOptions", "openAddContact")
    // and returns it (the view's property `sheet`).
    auto openSheet = [](QQuickItem *page, const char *view, const char *open, const char *sheet, int row) {
        QQuickItem *v = findItem(page, QLatin1String(view));
        // The cast gives both returns the type QObject *, which the lambda needs to deduce a
        // single return type.
        if (!v)
            return static_cast<QObject *>(nullptr);
        // An untyped parameter of a QML function is a QVariant, so the row number has to be passed
        // as one for the call to find the function.
        QMetaObject::invokeMethod(v, open, Q_ARG(QVariant, row));
        return v->property(sheet).value<QObject *>();
    };
    const QList<Scene> scenes = {
        {QStringLiteral("loaded"), [&](QQuickItem *) { calls->publish(loaded()); }},
        {QStringLiteral("skeleton"), [&](QQuickItem *) {
             // Loading with no calls is what brings up the skeleton; with calls present the rows
             // would stay.
             RecentCallsState s;
             s.isLoading = true;
             calls->publish(s);
         }},
        {QStringLiteral("error"), [&](QQuickItem *) {
             // The error fills the view because the state holds no calls.
             RecentCallsState s;
             s.error = QStringLiteral("AppException(network_error): Could not reach the server");
             calls->publish(s);
         }},
        {QStringLiteral("empty"), [&](QQuickItem *) {
             RecentCallsState s;
             s.hasMore = false;
             calls->publish(s);
         }},
        {QStringLiteral("missed-filter"), [&](QQuickItem *) {
             calls->publish(loaded());
             // The two filters live in separate providers, so both have to be set for the column
             // and the screen to agree.
             container.read(callFilterProvider)->setFilter(CallFilter::missed);
             container.read(mobileCallFilterProvider)->setFilter(MobileCallFilter::missed);
         }},
        {QStringLiteral("detail-sheet"), [&](QQuickItem *page) {
             // The calls come first: the sheet is opened for a row index, which has to exist by
             // then.
             calls->publish(loaded());
             openSheet(page, "screen", "openDetails", "details", 0);
         }},
        {QStringLiteral("detail-sheet-unknown"), [&](QQuickItem *page) {
             calls->publish(loaded());
             // Row 2 is 5550142233, which has neither a caller name nor a contact.
             openSheet(page, "screen", "openDetails", "details", 2);
         }},
        {QStringLiteral("options-sheet"), [&](QQuickItem *page) {
             calls->publish(loaded());
             openSheet(page, "panel", "openOptions", "options", 2);
         }},
        {QStringLiteral("add-contact-sheet"), [&](QQuickItem *page) {
             calls->publish(loaded());
             QObject *sheet = openSheet(page, "panel", "openAddContact", "addContact", 2);
             // Runs the event loop for a moment, so that work the sheet has queued can finish
             // before its form is read.
             QTest::qWait(100);
             // Saves the form just as it opened, with nothing typed in. A sheet or form that is
             // missing skips the step.
             if (auto *form = sheet ? sheet->property("form").value<QObject *>() : nullptr)
                 QMetaObject::invokeMethod(form, "save");
         }},
        {QStringLiteral("compact-loaded"), [&](QQuickItem *) { calls->publish(loaded()); }, false},
        {QStringLiteral("compact-add-contact"), [&](QQuickItem *page) {
             calls->publish(loaded());
             // Row 5 is the nameless outbound call to 18005550199, here in the panel-only layout.
             openSheet(page, "panel", "openAddContact", "addContact", 5);
         }, false},
    };

    return host.drawScenes(
        scenes, out, only, viewhost::Shots{QStringLiteral("history"), {1180, 780}, 200, 700},
        [&](const Scene &scene) {
            // The filters belong to the container, which the scenes share. Without this reset the
            // missed filter would carry over into the scenes drawn after it. The calls need no
            // reset, since the scenes publish their own.
            container.read(callFilterProvider)->setFilter(CallFilter::all);
            container.read(mobileCallFilterProvider)->setFilter(MobileCallFilter::all);
            return QVariantMap{{QStringLiteral("wide"), scene.wide}};
        },
        [](const Scene &scene, QQuickItem *page) { scene.setUp(page); });
}

// Draws the call history views in their states, in both looks and both
// sizes, into PNG files to look at:
//
//   history_gallery OUT_DIR [scene...]
//
// The recent-calls holder is a scripted stand-in that publishes the states
// each scene needs (loaded, loading, failed, empty); the rest is the real
// client: the column beside the full screen as the "/recents" page shows
// them, and their sheets. Run it under Xvfb to see it as a user does.

#include "CorvaneApp.h"
#include "core/CoreProviders.h"
#include "core/utils/Clock.h"
#include "features/calls/domain/CallFilter.h"
#include "features/calls/domain/RecentCallsNotifier.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace corvane;

namespace {

class ScriptedRecentCalls : public RecentCallsNotifier {
public:
    using RecentCallsNotifier::RecentCallsNotifier;
    void publish(RecentCallsState state) { setState(std::move(state)); }
};

const QDateTime kNow = QDateTime(QDate(2026, 6, 15), QTime(14, 20));

RecentCallsState loaded() {
    struct Row {
        const char *direction;
        const char *disposition;
        const char *number;
        const char *name;
        qint64 contactId;
        int minutesAgo;
        int seconds;
    };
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
        if (*r.name)
            json.insert("remote_name", r.name);
        if (r.contactId)
            json.insert("contact", QJsonObject{{"id", r.contactId}, {"name", r.name}});
        state.calls.append(CallRecord::fromJson(json));
    }
    state.hasMore = true;
    state.total = 168;
    return state;
}

QQuickItem *findByName(QQuickItem *root, const QString &name) {
    if (!root)
        return nullptr;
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
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QDir out(args.value(1, QStringLiteral(".")));
    const QStringList only = args.mid(2);

    QTemporaryDir dir;
    Container container;
    container.overrideValue(envConfigProvider, std::make_shared<EnvConfig>(QMap<QString, QString>{
                                                   {QStringLiteral("API_BASE_URL"), QStringLiteral("http://127.0.0.1:9")}}));
    container.overrideValue(preferencesProvider,
                            std::make_shared<PreferencesStore>(dir.filePath(QStringLiteral("prefs.ini"))));
    container.overrideValue(secureStorageServiceProvider,
                            std::make_shared<SecureStorageService>(std::make_shared<MemorySecretBackend>()));
    container.overrideValue(clockProvider, Clock::fixed(kNow));
    auto calls = makeQObject<ScriptedRecentCalls>(container.read(callsRepositoryProvider));
    container.overrideValue(recentCallsProvider, std::shared_ptr<RecentCallsNotifier>(calls));

    CorvaneApp root(container, ThemeMode::light);
    root.theme()->setSwitchDuration(0);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    root.attachTo(engine);

    QQuickWindow window;
    window.setColor(Qt::transparent);
    window.show();
    QQmlComponent component(&engine);
    component.setData(R"(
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
)",
                      QUrl());

    struct Scene {
        QString name;
        std::function<void(QQuickItem *)> setUp;
        bool wide = true;
    };
    // Opens a view's sheet ("openDetails", "openOptions", "openAddContact")
    // and returns it (the view's property `sheet`).
    auto openSheet = [](QQuickItem *page, const char *view, const char *open, const char *sheet, int row) {
        QQuickItem *v = findByName(page, QLatin1String(view));
        if (!v)
            return static_cast<QObject *>(nullptr);
        QMetaObject::invokeMethod(v, open, Q_ARG(QVariant, row));
        return v->property(sheet).value<QObject *>();
    };
    const QList<Scene> scenes = {
        {QStringLiteral("loaded"), [&](QQuickItem *) { calls->publish(loaded()); }},
        {QStringLiteral("skeleton"), [&](QQuickItem *) {
             RecentCallsState s;
             s.isLoading = true;
             calls->publish(s);
         }},
        {QStringLiteral("error"), [&](QQuickItem *) {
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
             container.read(callFilterProvider)->setFilter(CallFilter::missed);
             container.read(mobileCallFilterProvider)->setFilter(MobileCallFilter::missed);
         }},
        {QStringLiteral("detail-sheet"), [&](QQuickItem *page) {
             calls->publish(loaded());
             openSheet(page, "screen", "openDetails", "details", 0);
         }},
        {QStringLiteral("detail-sheet-unknown"), [&](QQuickItem *page) {
             calls->publish(loaded());
             openSheet(page, "screen", "openDetails", "details", 2);
         }},
        {QStringLiteral("options-sheet"), [&](QQuickItem *page) {
             calls->publish(loaded());
             openSheet(page, "panel", "openOptions", "options", 2);
         }},
        {QStringLiteral("add-contact-sheet"), [&](QQuickItem *page) {
             calls->publish(loaded());
             QObject *sheet = openSheet(page, "panel", "openAddContact", "addContact", 2);
             QTest::qWait(100);
             if (auto *form = sheet ? sheet->property("form").value<QObject *>() : nullptr)
                 QMetaObject::invokeMethod(form, "save");
         }},
        {QStringLiteral("compact-loaded"), [&](QQuickItem *) { calls->publish(loaded()); }, false},
        {QStringLiteral("compact-add-contact"), [&](QQuickItem *page) {
             calls->publish(loaded());
             openSheet(page, "panel", "openAddContact", "addContact", 5);
         }, false},
    };

    for (const bool dark : {false, true}) {
        root.setThemeMode(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        for (const Scene &scene : scenes) {
            if (!only.isEmpty() && !only.contains(scene.name))
                continue;
            const bool compact = !scene.wide;
            root.compactView()->setCompact(compact);
            window.resize(compact ? QSize(380, 700) : QSize(1180, 780));
            container.read(callFilterProvider)->setFilter(CallFilter::all);
            container.read(mobileCallFilterProvider)->setFilter(MobileCallFilter::all);
            auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
                {{QStringLiteral("app"), QVariant::fromValue(&root)}, {QStringLiteral("wide"), scene.wide}}));
            if (!page) {
                fprintf(stderr, "%s\n", qPrintable(component.errorString()));
                return 1;
            }
            page->setParentItem(window.contentItem());
            page->setSize(window.size());
            QTest::qWait(200);  // the views' first load has failed by now (nothing listens on port 9)
            scene.setUp(page);
            QTest::qWait(700);
            const QString file = out.filePath(QStringLiteral("history-%1-%2.png").arg(scene.name, dark ? "dark" : "light"));
            window.grabWindow().save(file);
            printf("%s\n", qPrintable(file));
            delete page;
            QTest::qWait(50);
        }
    }
    return 0;
}

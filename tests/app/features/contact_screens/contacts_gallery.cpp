// Draws the contacts views in their states, in both looks and both sizes,
// into PNG files to look at:
//
//   contacts_gallery OUT_DIR [scene...]
//
// A loopback server answers as the backend does, with contacts that are hard
// to draw among ordinary ones (no name, a very long one, emoji, right-to-left
// text); the rest is the real client: the "/contacts" page, its sheets and
// forms. Run it under Xvfb to see it as a user does.

#include "ViewHost.h"
#include "core/network/ApiEndpoints.h"

#include <QGuiApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace corvane;
using viewhost::findItem;

namespace {

// Builds the list in the backend's JSON form. Ids run from 1 to 12 in row order, so the contact
// with id n sits at index n - 1, which the single-contact route relies on. The recent list also
// picks its contacts by index, so moving a row changes what several scenes show.
QJsonArray demoContacts() {
    struct Row {
        const char *first;
        const char *last;
        const char *company;
        const char *title;
        const char *phone;
        bool favorite;
    };
    const Row rows[] = {
        {"Chloe", "Bennett", "Northwind Logistics", "Dispatcher", "5550100103", true},
        {"Aaron", "Diaz", "", "", "5550100111", false},
        {"Bea", "Hughes", "Contoso Freight", "Account Manager", "5550100122", true},
        {"", "", "", "", "5550100133", false},
        {"Maximilian-Alexander", "Wolfeschlegelsteinhausenbergerdorff-Featherstonehaugh-Cholmondeley",
         "Very Long Company Name International Holdings", "Chief Everything Officer", "5550100144", false},
        {"😀 Sunny", "Day", "", "", "5550100155", false},
        {"שרה", "כהן", "חברה בע״מ", "", "5550100166", true},
        {"Dana", "Whitfield", "Fabrikam", "", "5550100177", false},
        {"Erik", "Olsen", "", "", "5550100188", false},
        {"Fatima", "Khan", "Tailspin Toys", "Buyer", "5550100199", false},
        {"George", "Young", "", "", "5550100200", false},
        {"Hana", "Sato", "Woodgrove Bank", "", "5550100211", false},
    };
    QJsonArray out;
    int id = 1;
    for (const Row &r : rows) {
        // The braces are evaluated left to right, so id has already gone up when the type is
        // chosen. The first row gets id 1 and, from 2, "personal"; the second gets id 2 and, from
        // 3, "shared". Odd ids are therefore personal and even ids shared.
        QJsonObject c{{"id", id++},           {"type", id % 2 ? "shared" : "personal"},
                      {"first_name", r.first}, {"phone_number", r.phone},
                      {"is_favorite", r.favorite}};
        // An empty last name, company or title is left out instead of being sent as "", so the
        // client has to cope with absent keys. The first name is sent even when it is empty.
        if (*r.last)
            c.insert("last_name", r.last);
        if (*r.company)
            c.insert("company", r.company);
        if (*r.title)
            c.insert("title", r.title);
        // The counter is one ahead by now, so 2 means the first row, Chloe with id 1. She alone
        // gets the optional details, which lets the two details scenes show a full contact and a
        // plain one.
        if (id == 2) {
            c.insert("email", "chloe@northwind.test");
            c.insert("mobile_number", "5550199103");
            c.insert("address", "12 Harbour Road\nPortsmouth PO1 2AB");
            c.insert("notes", "Prefers calls after 10 am.");
        }
        out.append(c);
    }
    return out;
}

// Ids start at 2 and follow row order up to 9. Hannah Moss has an empty extension, so her object
// carries no "extension" key at all, while the others carry theirs as text.
QJsonArray demoTeam() {
    const char *rows[][3] = {{"Ben Carter", "1002", "busy"},   {"Chloe Bennett", "1003", "away"},
                             {"Diego Ramos", "1004", "dnd"},    {"Emma Stone", "1005", "on_call"},
                             {"Frank Moss", "1006", "offline"}, {"Grace Lin", "1007", "available"},
                             {"Hannah Moss", "", "available"},  {"Echo Bot", "1999", "available"}};
    QJsonArray out;
    int id = 2;
    for (const auto &r : rows) {
        QJsonObject m{{"id", id++}, {"name", r[0]}, {"presence", QJsonObject{{"status", r[2]}}}};
        if (*r[1])
            m.insert("extension", r[1]);
        out.append(m);
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QDir out(args.value(1, QStringLiteral(".")));
    const QStringList only = args.mid(2);

    // The handlers below hold these two flags by reference and read them at each request, so
    // changing a flag changes the next answer. They are declared before the server, and so outlive
    // it.
    bool failing = false;
    bool emptyLists = false;
    const QJsonArray contacts = demoContacts();
    QHttpServer server;
    server.route(ApiEndpoints::contacts, [&](const QHttpServerRequest &request) {
        // Tested before the method, so a failing server refuses a save as well as a listing. The
        // quick access and presence routes do not look at this flag: in the "error" scene only
        // this route answers 503.
        if (failing)
            return QHttpServerResponse(QJsonObject{{"message", "The server is not answering right now."}},
                                       QHttpServerResponder::StatusCode::ServiceUnavailable);
        // The route names no method, so posts arrive here too. A new contact is refused with 422
        // whatever its body holds; nothing is stored, and later scenes still get the same twelve
        // contacts.
        if (request.method() == QHttpServerRequest::Method::Post)
            return QHttpServerResponse(QJsonObject{{"message", "The phone number has already been taken."}},
                                       QHttpServerResponder::StatusCode(422));
        // A request without a "search" item gives an empty string here, which lists everyone.
        // Otherwise the text must occur in the first name with the same case: "Ch" finds Chloe,
        // "ch" does not.
        const QString search = QUrlQuery(request.url()).queryItemValue("search");
        QJsonArray data;
        for (const QJsonValue &c : contacts) {
            if (!emptyLists && (search.isEmpty() || c.toObject().value("first_name").toString().contains(search)))
                data.append(c);
        }
        // Page 1 is also the last page, so the answer announces no further page to fetch; total is
        // the count after filtering, for example 0 for a search that matches nobody.
        return QHttpServerResponse(QJsonObject{{"data", data}, {"current_page", 1}, {"last_page", 1},
                                               {"per_page", 50}, {"total", data.size()}});
    });
    server.route(ApiEndpoints::contactsQuickAccess, [&](const QHttpServerRequest &) {
        QJsonArray favorites;
        for (const QJsonValue &c : contacts) {
            if (!emptyLists && c.toObject().value("is_favorite").toBool())
                favorites.append(c);
        }
        QJsonArray recent;
        // These are indexes, not ids: Dana, Chloe, Fatima and Bea, with ids 8, 1, 10 and 3. The
        // order differs from the full list's, so the two are easy to tell apart in the pictures.
        for (int i : {7, 0, 9, 2})
            if (!emptyLists)
                recent.append(contacts.at(i));
        return QHttpServerResponse(QJsonObject{{"favorites", favorites}, {"recent", recent}});
    });
    server.route(ApiEndpoints::teamPresence, [&](const QHttpServerRequest &) {
        return QHttpServerResponse(QJsonObject{{"users", emptyLists ? QJsonArray{} : demoTeam()}});
    });
    // The qint64 parameter lets <arg> match whole numbers only. An id outside the list is pulled
    // to its nearest end, 0 to 1 and 99 to 12, so the index stays within 0 to 11 and the answer
    // always holds a contact.
    server.route(QStringLiteral("/api/v1/mobile/contacts/<arg>"), [&](qint64 id, const QHttpServerRequest &) {
        return QHttpServerResponse(QJsonObject{{"data", contacts.at(int(std::clamp<qint64>(id, 1, contacts.size())) - 1)}});
    });
    // Port 0 lets the system pick a free port, so several runs can go on side by side. The number
    // returned goes into the base address, so the server has to listen before the host is built.
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);

    viewhost::Host host(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("token"));
    Container &container = host.container;

    // The object names "screen" and "actions" are what the scenes search for, so they must match
    // the strings used below. The screen, the action sheet and the message bar share one
    // controller, so a message raised by either of the first two appears in the bar.
    if (!host.load(R"(
import QtQuick
import QtQuick.Controls
import Corvane.ContactScreens
import Corvane.Shared
Rectangle {
    id: page
    required property QtObject app
    property MessageBarController messageBar: MessageBarController {}
    color: AppTheme.background
    ContactsScreen {
        objectName: "screen"
        anchors.fill: parent
        anchors.margins: AppTheme.compact ? AppTheme.spacingMd : AppTheme.spacingXl
        app: page.app
        messageBar: page.messageBar
    }
    ContactActionSheet {
        objectName: "actions"
        app: page.app
        messageBar: page.messageBar
    }
    MessageBar {
        controller: page.messageBar
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
)"))
        return 1;

    struct Scene {
        QString name;
        std::function<void(QQuickItem *)> setUp;
        // Stays true when a scene leaves it out; the three compact scenes at the end of the list
        // pass false.
        bool wide = true;
    };
    auto screen = [](QQuickItem *page) { return findItem(page, QStringLiteral("screen")); };
    auto tab = [&](QQuickItem *page, const char *name) {
        screen(page)->property("controller").value<QObject *>()->setProperty("tab", QString::fromLatin1(name));
    };
    // Picks the call by which arguments are valid, because invokeMethod finds a QML function by
    // its name and argument count. openSearch gets none, openForm one and openContact two. 0 and
    // -1 are valid variants and are passed on; only a left-out argument is dropped.
    auto call = [&](QQuickItem *page, const char *method, QVariant a = {}, QVariant b = {}) {
        QQuickItem *s = screen(page);
        if (!b.isValid() && a.isValid())
            QMetaObject::invokeMethod(s, method, Q_ARG(QVariant, a));
        else if (b.isValid())
            QMetaObject::invokeMethod(s, method, Q_ARG(QVariant, a), Q_ARG(QVariant, b));
        else
            QMetaObject::invokeMethod(s, method);
    };
    // Gives null when the screen has no form sheet or the sheet has no form yet, so the scenes
    // test the result before using it.
    auto formOf = [&](QQuickItem *page) {
        QObject *sheet = screen(page)->property("formSheet").value<QObject *>();
        return sheet ? sheet->property("form").value<QObject *>() : nullptr;
    };
    const QList<Scene> scenes = {
        {QStringLiteral("all"), [&](QQuickItem *) {}},
        {QStringLiteral("extensions"), [&](QQuickItem *p) { tab(p, "extensions"); }},
        {QStringLiteral("favorites"), [&](QQuickItem *p) { tab(p, "favorites"); }},
        {QStringLiteral("recent"), [&](QQuickItem *p) { tab(p, "recent"); }},
        {QStringLiteral("search-sheet"), [&](QQuickItem *p) { call(p, "openSearch"); }},
        {QStringLiteral("search-no-match"), [&](QQuickItem *p) {
             // No first name contains "zzz", so the server sends an empty page and the view has to
             // show its text for a search without matches.
             screen(p)->property("controller").value<QObject *>()->metaObject()->invokeMethod(
                 screen(p)->property("controller").value<QObject *>(), "submitSearch", Q_ARG(QString, "zzz"),
                 Q_ARG(QString, "button"));
         }},
        {QStringLiteral("empty-favorites"), [&](QQuickItem *p) { tab(p, "favorites"); }},
        {QStringLiteral("error"), [&](QQuickItem *) {}},
        {QStringLiteral("details-sheet"), [&](QQuickItem *p) { call(p, "openContact", "all", 0); }},
        {QStringLiteral("details-sheet-plain"), [&](QQuickItem *p) { call(p, "openContact", "all", 1); }},
        {QStringLiteral("delete-dialog"), [&](QQuickItem *p) {
             call(p, "openContact", "all", 0);
             // The wait runs the event loop, which the sheet needs to open and the loopback server
             // needs to answer, since it works on this same thread. A plain sleep would hold up
             // both.
             QTest::qWait(400);
             QObject *sheet = screen(p)->property("detailsSheet").value<QObject *>();
             // The search starts at the sheet's content item, as the sheet itself is only known as
             // a QObject. If the sheet or the button is not there, nothing is pressed and the
             // scene goes on.
             if (QQuickItem *button = sheet ? findItem(sheet->property("contentItem").value<QQuickItem *>(),
                                                         QStringLiteral("deleteContactButton")) : nullptr)
                 QMetaObject::invokeMethod(button, "clicked");
         }},
        {QStringLiteral("new-contact-errors"), [&](QQuickItem *p) {
             call(p, "openForm", -1);
             QTest::qWait(300);
             if (QObject *form = formOf(p))
                 QMetaObject::invokeMethod(form, "save");
         }},
        {QStringLiteral("edit-contact"), [&](QQuickItem *p) { call(p, "openForm", 1); }},
        {QStringLiteral("save-failed"), [&](QQuickItem *p) {
             call(p, "openForm", -1);
             QTest::qWait(300);
             if (QObject *form = formOf(p)) {
                 // Both fields are filled so that the save gets past the form's own checks and
                 // reaches the server, whose 422 is what this scene shows. The number is that of
                 // Dana in the list, which suits the message that it is already taken.
                 QMetaObject::invokeMethod(form, "setField", Q_ARG(QString, "firstName"), Q_ARG(QVariant, "Dana"));
                 QMetaObject::invokeMethod(form, "setField", Q_ARG(QString, "phoneNumber"), Q_ARG(QVariant, "5550100177"));
                 QMetaObject::invokeMethod(form, "save");
             }
         }},
        {QStringLiteral("extension-sheet"), [&](QQuickItem *p) {
             tab(p, "extensions");
             // Gives the team list time to arrive after the tab change; openMember takes a row
             // number, and row 0 must exist by then.
             QTest::qWait(300);
             call(p, "openMember", 0);
         }},
        {QStringLiteral("quick-form"), [&](QQuickItem *p) {
             QQuickItem *actions = findItem(p, QStringLiteral("actions"));
             QMetaObject::invokeMethod(actions, "showCreateForm", Q_ARG(QVariant, "Mary Ann Smith"),
                                       Q_ARG(QVariant, "5550100999"), Q_ARG(QVariant, QVariant()));
         }},
        {QStringLiteral("read-only-sheet"), [&](QQuickItem *p) {
             QQuickItem *actions = findItem(p, QStringLiteral("actions"));
             QMetaObject::invokeMethod(actions, "showContactDetail", Q_ARG(QVariant, 1));
         }},
        {QStringLiteral("compact-all"), [&](QQuickItem *) {}, false},
        {QStringLiteral("compact-extensions"), [&](QQuickItem *p) { tab(p, "extensions"); }, false},
        {QStringLiteral("compact-form"), [&](QQuickItem *p) { call(p, "openForm", 1); }, false},
    };

    return host.drawScenes(
        scenes, out, only, viewhost::Shots{QStringLiteral("contacts"), {900, 760}, 400, 800},
        [&](const Scene &scene) {
            // Both flags are set anew for each scene, so a special state ends with its scene. They
            // must change before the providers are invalidated: a reload triggered first could
            // still get the previous scene's answer.
            failing = scene.name == QLatin1String("error");
            emptyLists = scene.name == QLatin1String("empty-favorites");
            // The container is shared by the scenes, so lists loaded for one would still be there
            // for the next. Dropping the three of them makes "error" and "empty-favorites" really
            // ask the server again.
            container.invalidateNamed(QStringLiteral("contactsListProvider"));
            container.invalidateNamed(QStringLiteral("quickAccessContactsProvider"));
            container.invalidateNamed(QStringLiteral("teamPresenceProvider"));
            return QVariantMap{};
        },
        [](const Scene &scene, QQuickItem *page) { scene.setUp(page); });
}

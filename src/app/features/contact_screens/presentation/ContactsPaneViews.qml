import QtQuick
import QtQuick.Controls
import Corvane.ContactScreens
import Corvane.Shared

// The contacts pane's own views beside its directory list: the colleagues
// with live presence, or the favourites. A favourite is chosen for the
// detail pane; a colleague opens the extension sheet. Also holds the form
// that "Add" opens.
Item {
    id: views

    required property QtObject app
    property MessageBarController messageBar: null
    /// "extensions" or "favorites"; anything else shows neither.
    property string view: "extensions"
    property real selectedId: -1
    readonly property ContactsController controller: app.contactScreens.contacts(views)

    property ExtensionSheet extensionSheet: null
    property ContactFormSheet formSheet: null

    signal contactChosen(real contactId)

    function openNewContact() {
        if (!formSheet)
            formSheet = formComponent.createObject(views)
        formSheet.openWith(controller.form(formSheet, -1))
    }

    Binding { target: views.controller; property: "messageBar"; value: views.messageBar }
    Binding { target: views.controller; property: "tab"; value: views.view }
    // Presence is fetched again and again only while the team is on screen.
    Binding { target: views.controller; property: "visible"; value: views.visible && views.view === "extensions" }

    ContactsTabView {
        anchors.fill: parent
        visible: views.view === "extensions"
        controller: views.controller
        tab: "extensions"
        onMemberOpened: (row) => {
            if (!views.extensionSheet)
                views.extensionSheet = extensionComponent.createObject(views)
            views.extensionSheet.openFor(row)
        }
    }
    ContactsTabView {
        anchors.fill: parent
        visible: views.view === "favorites"
        controller: views.controller
        tab: "favorites"
        selectedId: views.selectedId
        onContactOpened: (row) => views.contactChosen(views.controller.contactAt("favorites", row).id)
    }

    Component {
        id: extensionComponent
        ExtensionSheet { parent: Overlay.overlay; controller: views.controller }
    }
    Component {
        id: formComponent
        ContactFormSheet {
            parent: Overlay.overlay
            onSaved: (contactId) => { if (contactId > 0) views.contactChosen(contactId) }
        }
    }
}

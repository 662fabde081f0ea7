import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.ContactScreens
import Corvane.Shared

// The "/contacts" page: the title with search and "Add", the tabs "All",
// "Extensions", "Favorites" and "Recent", and the selected tab's list. A
// contact opens its detail sheet, a colleague their extension sheet.
Item {
    id: screen

    required property QtObject app
    /// Where short messages show; the window's message bar unless given.
    property MessageBarController messageBar: Window.window && Window.window.messageBar ? Window.window.messageBar : null
    readonly property ContactsController controller: app.contactScreens.contacts(screen)
    readonly property var tabs: ["all", "extensions", "favorites", "recent"]

    property ContactSearchSheet searchSheet: null
    property ContactDetailsSheet detailsSheet: null
    property ContactFormSheet formSheet: null
    property ExtensionSheet extensionSheet: null

    // The sheets are built when first opened.
    function openSearch() {
        if (!searchSheet)
            searchSheet = searchComponent.createObject(screen)
        searchSheet.openSheet()
    }
    function openContact(tab, row) {
        if (!detailsSheet)
            detailsSheet = detailsComponent.createObject(screen)
        detailsSheet.openFor(tab, row)
    }
    /// The full form: a new contact for an id below 0.
    function openForm(contactId) {
        if (!formSheet)
            formSheet = formComponent.createObject(screen)
        formSheet.openWith(controller.form(formSheet, contactId))
    }
    function openMember(row) {
        if (!extensionSheet)
            extensionSheet = extensionComponent.createObject(screen)
        extensionSheet.openFor(row)
    }

    objectName: "contactsScreen"

    Binding { target: screen.controller; property: "messageBar"; value: screen.messageBar }
    Binding { target: screen.controller; property: "visible"; value: screen.visible && screen.Window.window !== null }
    Binding { target: screen.controller; property: "tab"; value: screen.tabs[tabBar.currentIndex] }
    Connections {
        target: screen.controller
        // A search selects "All".
        function onTabChanged() { tabBar.currentIndex = Math.max(0, screen.tabs.indexOf(screen.controller.tab)) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingMd

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSm
            Label {
                Layout.fillWidth: true
                text: qsTr("Contacts")
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.topBarTitleSize
                font.weight: AppTheme.topBarTitleWeight
                Accessible.role: Accessible.Heading
            }
            ContactIconButton {
                objectName: "contactsSearchButton"
                iconName: "search"
                tip: qsTr("Search contacts")
                tone: AppTheme.brandBlue
                onClicked: screen.openSearch()
            }
            SheetButton {
                objectName: "contactsAddButton"
                kind: "tonal"
                iconName: "add"
                text: qsTr("Add")
                implicitHeight: AppTheme.buttonHeight * 0.8
                onClicked: screen.openForm(-1)
            }
        }

        // The active search, with a way back to everyone.
        RowLayout {
            Layout.fillWidth: true
            visible: screen.controller.searchText.length > 0 && tabBar.currentIndex === 0
            spacing: AppTheme.spacingSm
            VectorIcon {
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                name: "search"
                color: AppTheme.textSecondary
            }
            Label {
                objectName: "contactsSearchLine"
                Layout.fillWidth: true
                text: qsTr("Results for \u201c%1\u201d").arg(screen.controller.searchText)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.textSecondary
                font.pixelSize: AppTheme.listTileSubtitleSize
            }
            SheetButton {
                kind: "outlined"
                text: qsTr("Clear")
                implicitHeight: AppTheme.buttonHeight * 0.7
                onClicked: screen.controller.submitSearch("", "clear")
            }
        }

        ContactsTabs {
            id: tabBar
            Layout.fillWidth: true
            labels: [qsTr("All"), qsTr("Extensions"), qsTr("Favorites"), qsTr("Recent")]
            names: screen.tabs
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabBar.currentIndex

            Repeater {
                model: screen.tabs
                delegate: ContactsTabView {
                    required property string modelData
                    controller: screen.controller
                    tab: modelData
                    onContactOpened: (row) => screen.openContact(modelData, row)
                    onMemberOpened: (row) => screen.openMember(row)
                }
            }
        }
    }

    Component {
        id: searchComponent
        ContactSearchSheet { parent: Overlay.overlay; controller: screen.controller }
    }
    Component {
        id: detailsComponent
        ContactDetailsSheet {
            parent: Overlay.overlay
            controller: screen.controller
            onEditRequested: (contactId) => screen.openForm(contactId)
        }
    }
    Component {
        id: formComponent
        ContactFormSheet { parent: Overlay.overlay }
    }
    Component {
        id: extensionComponent
        ExtensionSheet { parent: Overlay.overlay; controller: screen.controller }
    }
}

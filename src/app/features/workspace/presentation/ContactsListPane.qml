import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.Workspace
import Corvane.ContactScreens

// The contacts section's list pane: "Contacts" with "Add", then the
// directory (searchable, loading further pages as it scrolls), the
// colleagues' extensions with live presence, or the favourites.
FocusScope {
    id: pane

    required property QtObject app
    required property WorkspaceController workspace
    required property MessageBarController messageBar
    readonly property var views: ["all", "extensions", "favorites"]
    property int current: 0

    objectName: "contactsListPane"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingLg
        spacing: AppTheme.spacingMd

        PaneHeader {
            id: header
            Layout.fillWidth: true
            title: qsTr("Contacts")
            subtitle: qsTr("Directory")
            actionIcon: "person_add"
            actionText: qsTr("Add contact")
            searchHint: pane.current === 0 ? qsTr("Search people...") : ""
            searchText: pane.workspace.contactsQuery
            onActionTriggered: paneViews.openNewContact()
            Connections {
                target: header.searchField
                function onTextEdited() { pane.workspace.contactsQuery = header.searchField.text }
            }
        }

        // The view switch.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: AppTheme.buttonHeight * 0.8
            radius: AppTheme.buttonRadius
            color: AppTheme.fieldFill
            RowLayout {
                anchors.fill: parent
                anchors.margins: 3
                spacing: 3
                Repeater {
                    model: [qsTr("All"), qsTr("Extensions"), qsTr("Favorites")]
                    delegate: AbstractButton {
                        id: segment
                        required property string modelData
                        required property int index
                        readonly property bool selected: pane.current === index
                        objectName: "contactsView_" + pane.views[index]
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        text: modelData
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.PageTab
                        Accessible.name: text
                        Accessible.selected: selected
                        Accessible.onPressAction: clicked()
                        Keys.onReturnPressed: clicked()
                        Keys.onSpacePressed: clicked()
                        onClicked: pane.current = index
                        background: Rectangle {
                            radius: AppTheme.buttonRadius - 2
                            color: segment.selected ? AppTheme.dialog : (segment.hovered ? AppTheme.chip : "transparent")
                            border.width: segment.visualFocus ? 2 : 0
                            border.color: AppTheme.primary
                        }
                        contentItem: Label {
                            text: segment.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            color: segment.selected ? AppTheme.textPrimary : AppTheme.textSecondary
                            font.pixelSize: AppTheme.listTileSubtitleSize
                            font.weight: segment.selected ? Font.DemiBold : Font.Normal
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            RowsListPane {
                id: directory
                anchors.fill: parent
                anchors.margins: -AppTheme.spacingLg  // the list pane's own margins
                anchors.topMargin: -AppTheme.spacingLg
                visible: pane.current === 0
                focus: visible
                workspace: pane.workspace
                rows: pane.workspace.contacts
                selectedId: pane.workspace.contactId
                loading: pane.workspace.contactsLoading
                errorText: pane.workspace.contactsError
                hasMore: pane.workspace.contactsHaveMore
                emptyIcon: "person_outline"
                emptyTitle: qsTr("No results")
                emptyText: qsTr("Try searching for someone else.")
                header.visible: false
                header.title: qsTr("Contacts")
                onRowShown: (index) => pane.workspace.contactsRowShown(index)
            }
            ContactsPaneViews {
                id: paneViews
                anchors.fill: parent
                visible: pane.current !== 0
                app: pane.app
                messageBar: pane.messageBar
                view: pane.views[pane.current]
                selectedId: pane.workspace.contactId
                onContactChosen: (contactId) => pane.workspace.open("/contacts/" + contactId)
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallHistory
import Corvane.Shared
import Corvane.VoicemailScreens

// The recent-calls column beside the dialer: tabs, the "All" / "Missed"
// chips and the compact list. A row's click asks the host to call its number
// (`callRequested`); a long press opens the row's options.
Item {
    id: panel

    required property QtObject app
    /// Where short messages show; the window's message bar unless given.
    property MessageBarController messageBar: Window.window && Window.window.messageBar ? Window.window.messageBar : null
    readonly property CallHistoryController controller: app.callHistory.panel(panel)

    property CallOptionsSheet options: null
    property AddContactSheet addContact: null

    signal callRequested(string number)

    /// The sheets are built when first opened.
    function openOptions(row) {
        if (!options)
            options = optionsComponent.createObject(panel)
        options.openFor(row)
    }
    function openAddContact(row) {
        if (!addContact)
            addContact = addContactComponent.createObject(panel)
        addContact.openFor(row)
    }

    objectName: "callHistoryPanel"
    implicitWidth: 300
    implicitHeight: 480

    Binding {
        target: panel.controller
        property: "messageBar"
        value: panel.messageBar
    }
    Component.onCompleted: Qt.callLater(panel.controller.start)

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingSm

        HistoryTabs {
            id: tabs
            Layout.fillWidth: true
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            ColumnLayout {
                spacing: AppTheme.spacingSm

                FilterChips {
                    Layout.fillWidth: true
                    Layout.leftMargin: AppTheme.spacingSm
                    Layout.rightMargin: AppTheme.spacingSm
                    controller: panel.controller
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: AppTheme.dividerThickness
                    color: AppTheme.divider
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    SkeletonRows {
                        objectName: "panelSkeleton"
                        anchors.fill: parent
                        visible: panel.controller.listView === "skeleton"
                        count: 8
                        rowHeight: AppTheme.historyCompactRowHeight
                        markSize: AppTheme.historyCompactMarkSize
                    }

                    ColumnLayout {
                        objectName: "panelError"
                        anchors.centerIn: parent
                        width: parent.width - 2 * AppTheme.spacingLg
                        visible: panel.controller.listView === "error"
                        spacing: AppTheme.spacingSm
                        VectorIcon {
                            Layout.alignment: Qt.AlignHCenter
                            Layout.preferredWidth: 36
                            Layout.preferredHeight: 36
                            name: "error"
                            color: AppTheme.error
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: qsTr("Failed to load calls")
                            color: AppTheme.textPrimary
                            font.pixelSize: AppTheme.bodySize
                            font.weight: Font.DemiBold
                            wrapMode: Text.WordWrap
                        }
                        TextAction {
                            objectName: "panelRetryButton"
                            Layout.alignment: Qt.AlignHCenter
                            text: qsTr("Retry")
                            onClicked: panel.controller.refresh()
                        }
                    }

                    ColumnLayout {
                        objectName: "panelEmpty"
                        anchors.centerIn: parent
                        width: parent.width - 2 * AppTheme.spacingLg
                        visible: panel.controller.listView === "empty"
                        spacing: AppTheme.spacingSm
                        VectorIcon {
                            Layout.alignment: Qt.AlignHCenter
                            Layout.preferredWidth: 36
                            Layout.preferredHeight: 36
                            name: panel.controller.emptyIcon
                            color: AppTheme.textSecondary
                        }
                        Label {
                            objectName: "panelEmptyText"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: panel.controller.emptyTitle
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.bodySize
                            wrapMode: Text.WordWrap
                        }
                    }

                    PullToRefreshList {
                        id: list
                        objectName: "panelCallList"
                        anchors.fill: parent
                        visible: panel.controller.listView === "rows"
                        controller: panel.controller
                        model: panel.controller.model
                        spacing: 2
                        delegate: CompactCallRow {
                            width: list.width
                            onCallRequested: (number) => panel.callRequested(number)
                            onOptionsRequested: (row) => panel.openOptions(row)
                        }
                    }
                }
            }

            // The voicemail list, built while its tab is shown; its call-back
            // goes to the host like a call row's click.
            Loader {
                objectName: "panelVoicemailSlot"
                active: tabs.currentIndex === 1
                sourceComponent: VoicemailListScreen {
                    app: panel.app
                    messageBar: panel.messageBar
                    canCallBack: true
                    onCallBackRequested: (number) => panel.callRequested(number)
                }
            }
        }
    }

    Component {
        id: optionsComponent
        CallOptionsSheet {
            parent: Overlay.overlay
            controller: panel.controller
            onCallRequested: (number) => panel.callRequested(number)
            onAddContactRequested: (row) => panel.openAddContact(row)
        }
    }
    Component {
        id: addContactComponent
        AddContactSheet {
            parent: Overlay.overlay
            controller: panel.controller
        }
    }
}

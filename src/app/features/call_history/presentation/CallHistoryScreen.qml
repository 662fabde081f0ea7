import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallHistory
import Corvane.CallScreens
import Corvane.Shared
import Corvane.VoicemailScreens

// The "Recents" screen: the title with "Edit", the tabs, the four filter
// chips and the paged call list; a row opens the call's details, its green
// button calls.
Item {
    id: screen

    required property QtObject app
    /// Where short messages show; the window's message bar unless given.
    property MessageBarController messageBar: Window.window && Window.window.messageBar ? Window.window.messageBar : null
    readonly property CallHistoryController controller: app.callHistory.screen(screen)

    property CallDetailSheet details: null
    property AddContactSheet addContact: null

    /// Places a call the way the screen's rows do.
    function makeCall(number) { controller.makeCall(number) }
    /// The sheets are built when first opened.
    function openDetails(row) {
        if (!details)
            details = detailsComponent.createObject(screen)
        details.openFor(row)
    }
    function openAddContact(row) {
        if (!addContact)
            addContact = addContactComponent.createObject(screen)
        addContact.openFor(row)
    }

    objectName: "callHistoryScreen"

    Binding {
        target: screen.controller
        property: "messageBar"
        value: screen.messageBar
    }
    Component.onCompleted: Qt.callLater(screen.controller.start)

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingMd

        RowLayout {
            Layout.fillWidth: true
            Label {
                Layout.fillWidth: true
                text: qsTr("Recents")
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.topBarTitleSize
                font.weight: AppTheme.topBarTitleWeight
            }
            TextAction {
                objectName: "editButton"
                text: qsTr("Edit")
                enabled: screen.controller.canEdit
                onClicked: screen.controller.edit()
            }
        }

        HistoryTabs {
            id: tabs
            Layout.fillWidth: true
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            ColumnLayout {
                spacing: AppTheme.spacingMd

                FilterChips {
                    Layout.fillWidth: true
                    controller: screen.controller
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    SkeletonRows {
                        objectName: "screenSkeleton"
                        anchors.fill: parent
                        visible: screen.controller.listView === "skeleton"
                        count: 10
                    }

                    ColumnLayout {
                        objectName: "screenError"
                        anchors.centerIn: parent
                        width: Math.min(parent.width - 2 * AppTheme.spacingXl, 420)
                        visible: screen.controller.listView === "error"
                        spacing: AppTheme.spacingMd
                        VectorIcon {
                            Layout.alignment: Qt.AlignHCenter
                            Layout.preferredWidth: 56
                            Layout.preferredHeight: 56
                            name: "error"
                            color: AppTheme.error
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: qsTr("Failed to load calls")
                            color: AppTheme.textPrimary
                            font.pixelSize: AppTheme.titleSize
                            font.weight: AppTheme.titleWeight
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: screen.controller.errorText
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.bodySize
                            wrapMode: Text.WordWrap
                        }
                        SheetButton {
                            objectName: "screenRetryButton"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.topMargin: AppTheme.spacingSm
                            text: qsTr("Retry")
                            iconName: "refresh"
                            onClicked: screen.controller.refresh()
                        }
                    }

                    ColumnLayout {
                        objectName: "screenEmpty"
                        anchors.centerIn: parent
                        width: Math.min(parent.width - 2 * AppTheme.spacingXl, 420)
                        visible: screen.controller.listView === "empty"
                        spacing: AppTheme.spacingSm
                        VectorIcon {
                            Layout.alignment: Qt.AlignHCenter
                            Layout.preferredWidth: 64
                            Layout.preferredHeight: 64
                            name: screen.controller.emptyIcon
                            color: AppTheme.textSecondary
                        }
                        Label {
                            objectName: "screenEmptyTitle"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: screen.controller.emptyTitle
                            color: AppTheme.textPrimary
                            font.pixelSize: AppTheme.titleSize
                            font.weight: AppTheme.titleWeight
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: screen.controller.emptyLine
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.bodySize
                            wrapMode: Text.WordWrap
                        }
                    }

                    PullToRefreshList {
                        id: list
                        objectName: "screenCallList"
                        anchors.fill: parent
                        visible: screen.controller.listView === "rows"
                        controller: screen.controller
                        model: screen.controller.model
                        delegate: Item {
                            id: cell
                            required property int index
                            required property bool isLoadMore
                            required property string title
                            required property string phoneNumber
                            required property string directionKind
                            required property bool isMissed
                            required property string summary
                            required property string timeLabel

                            width: list.width
                            height: isLoadMore ? AppTheme.historyRowHeight : callRow.implicitHeight
                            Component.onCompleted: if (isLoadMore) screen.controller.loadMoreRowBuilt()
                            ListView.onReused: if (isLoadMore) screen.controller.loadMoreRowBuilt()

                            HistoryCallRow {
                                id: callRow
                                anchors.fill: parent
                                visible: !cell.isLoadMore
                                index: cell.index
                                title: cell.title
                                phoneNumber: cell.phoneNumber
                                directionKind: cell.directionKind
                                isMissed: cell.isMissed
                                summary: cell.summary
                                timeLabel: cell.timeLabel
                                onCallRequested: (number) => screen.controller.makeCall(number)
                                onDetailsRequested: (row) => screen.openDetails(row)
                            }
                            BusyIndicator {
                                objectName: "loadMoreIndicator"
                                anchors.centerIn: parent
                                visible: cell.isLoadMore
                                running: visible
                                Accessible.name: qsTr("Loading more calls")
                            }
                        }
                    }
                }
            }

            // The voicemail list, built while its tab is shown; its call-back
            // places the call like a row of this screen.
            Loader {
                objectName: "screenVoicemailSlot"
                active: tabs.currentIndex === 1
                sourceComponent: VoicemailListScreen {
                    app: screen.app
                    canCallBack: true
                    onCallBackRequested: (number) => screen.makeCall(number)
                }
            }
        }
    }

    Component {
        id: detailsComponent
        CallDetailSheet {
            parent: Overlay.overlay
            controller: screen.controller
            onCreateContactRequested: (row) => screen.openAddContact(row)
        }
    }
    Component {
        id: addContactComponent
        AddContactSheet {
            parent: Overlay.overlay
            controller: screen.controller
        }
    }
}

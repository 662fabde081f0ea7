import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.VoicemailScreens

// The voicemail box: the "All" / "Unread" chips (with the unread count), the
// messages in the server's order with more pages as the list scrolls, and
// the player under the opened message. A host that can place calls sets
// `canCallBack` and handles `callBackRequested`.
FocusScope {
    id: screen

    required property QtObject app
    property bool canCallBack: false
    /// Where short messages show; the window's message bar unless given.
    property MessageBarController messageBar: Window.window && Window.window.messageBar ? Window.window.messageBar : null
    readonly property VoicemailListController controller: app.voicemail.list(screen)
    property var pendingDeleteId: null

    signal callBackRequested(string number)

    objectName: "voicemailListScreen"
    implicitWidth: 360
    implicitHeight: 520

    Binding {
        target: screen.controller
        property: "messageBar"
        value: screen.messageBar
    }
    Binding {
        target: screen.controller
        property: "callBackEnabled"
        value: screen.canCallBack
    }
    Connections {
        target: screen.controller
        function onCallBackRequested(number) { screen.callBackRequested(number) }
    }
    Component.onCompleted: Qt.callLater(screen.controller.start)

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingSm

        Row {
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingSm
            Layout.rightMargin: AppTheme.spacingSm
            spacing: AppTheme.spacingSm

            Repeater {
                model: [{ value: "all", label: qsTr("All") }, { value: "unread", label: qsTr("Unread") }]
                delegate: AbstractButton {
                    id: chip
                    required property var modelData
                    readonly property bool selected: screen.controller.filter === modelData.value
                    readonly property int badge: modelData.value === "unread" ? screen.controller.unreadCount : 0
                    objectName: "voicemailChip_" + modelData.value
                    text: modelData.label
                    focusPolicy: Qt.StrongFocus
                    implicitHeight: chipRow.implicitHeight + 2 * AppTheme.spacingSm
                    implicitWidth: chipRow.implicitWidth + 2 * AppTheme.spacingLg
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: badge > 0 ? qsTr("%1, %2 unread").arg(text).arg(badge) : text
                    Accessible.checked: selected
                    Accessible.onPressAction: clicked()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onClicked: screen.controller.setFilter(modelData.value)

                    background: Rectangle {
                        radius: AppTheme.chipRadius
                        color: chip.selected ? AppTheme.brandBlue : (chip.hovered ? AppTheme.chipSelected : AppTheme.chip)
                        border.width: chip.visualFocus ? 2 : 0
                        border.color: AppTheme.textPrimary
                    }
                    contentItem: Item {
                        implicitWidth: chipRow.implicitWidth
                        implicitHeight: chipRow.implicitHeight
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: AppTheme.spacingXs
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.text
                                color: chip.selected ? AppTheme.onPrimary : AppTheme.textPrimary
                                font.pixelSize: AppTheme.chipLabelSize
                                font.weight: chip.selected ? AppTheme.chipSelectedLabelWeight : AppTheme.chipLabelWeight
                            }
                            Rectangle {
                                objectName: "unreadBadge"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: chip.badge > 0
                                width: Math.max(height, badgeText.implicitWidth + 8)
                                height: badgeText.implicitHeight + 2
                                radius: height / 2
                                color: chip.selected ? AppTheme.onPrimary : AppTheme.brandBlue
                                Label {
                                    id: badgeText
                                    anchors.centerIn: parent
                                    text: chip.badge > 99 ? "99+" : String(chip.badge)
                                    color: chip.selected ? AppTheme.brandBlue : AppTheme.onPrimary
                                    font.pixelSize: 10
                                    font.weight: Font.Bold
                                }
                            }
                        }
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: AppTheme.dividerThickness
            color: AppTheme.divider
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "voicemailSpinner"
                anchors.centerIn: parent
                visible: screen.controller.listView === "spinner"
                running: visible
            }

            ColumnLayout {
                objectName: "voicemailError"
                anchors.centerIn: parent
                width: parent.width - 2 * AppTheme.spacingLg
                visible: screen.controller.listView === "error"
                spacing: AppTheme.spacingSm
                VectorIcon {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    name: "error"
                    color: AppTheme.error
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Failed to load voicemails")
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.listTileTitleSize + 2
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Failed to load voicemails")
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.bodySize
                    wrapMode: Text.WordWrap
                }
                Button {
                    objectName: "voicemailRetryButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Retry")
                    Accessible.onPressAction: clicked()
                    onClicked: screen.controller.refresh()
                }
            }

            ColumnLayout {
                objectName: "voicemailEmpty"
                anchors.centerIn: parent
                width: parent.width - 2 * AppTheme.spacingLg
                visible: screen.controller.listView === "empty"
                spacing: AppTheme.spacingSm
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 64
                    Layout.preferredHeight: 64
                    radius: 32
                    color: AppTheme.chip
                    VectorIcon {
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        name: "voicemail"
                        color: AppTheme.textSecondary
                    }
                }
                Label {
                    objectName: "voicemailEmptyTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: screen.controller.emptyTitle
                    color: AppTheme.textPrimary
                    font.pixelSize: AppTheme.listTileTitleSize + 2
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: screen.controller.emptyText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.bodySize
                    wrapMode: Text.WordWrap
                }
            }

            ListView {
                id: list
                objectName: "voicemailList"
                readonly property real pullDistance: 64
                readonly property real pulled: Math.max(0, -verticalOvershoot)

                anchors.fill: parent
                visible: screen.controller.listView === "rows"
                clip: true
                focus: true
                model: screen.controller.model
                boundsBehavior: Flickable.DragOverBounds
                activeFocusOnTab: true
                keyNavigationEnabled: true
                ScrollBar.vertical: ScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Voicemails")
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_F5) {
                        screen.controller.refresh()
                        event.accepted = true
                    }
                }
                onDragEnded: if (pulled >= pullDistance) screen.controller.refresh()
                onContentYChanged: screen.controller.scrolled(contentY - originY, height, contentHeight)
                onContentHeightChanged: screen.controller.scrolled(contentY - originY, height, contentHeight)

                delegate: Column {
                    id: entry
                    required property int index
                    required property var voicemailId
                    required property string displayName
                    required property string durationText
                    required property string timeAgo
                    required property bool isRead
                    required property bool hasTranscription
                    required property bool hasNumber
                    required property bool opened
                    required property var menu

                    width: ListView.view.width

                    VoicemailTile {
                        id: tileItem
                        width: parent.width
                        focus: true
                        voicemailId: entry.voicemailId
                        displayName: entry.displayName
                        durationText: entry.durationText
                        timeAgo: entry.timeAgo
                        isRead: entry.isRead
                        hasTranscription: entry.hasTranscription
                        hasNumber: entry.hasNumber
                        menu: entry.menu
                        onOpenRequested: screen.controller.open(entry.voicemailId)
                        onActionTriggered: (action) => screen.controller.trigger(entry.voicemailId, action)
                        onDeleteRequested: screen.confirmDelete(entry.voicemailId, tileItem)
                    }
                    Loader {
                        width: parent.width
                        active: entry.opened && screen.controller.player !== null
                        visible: active
                        sourceComponent: VoicemailAudioPlayer {
                            controller: screen.controller.player
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: AppTheme.dividerThickness
                        color: AppTheme.divider
                    }
                }

                footer: Item {
                    width: ListView.view ? ListView.view.width : 0
                    height: screen.controller.loadingMore ? 56 : 0
                    BusyIndicator {
                        objectName: "voicemailLoadingMore"
                        anchors.centerIn: parent
                        visible: screen.controller.loadingMore
                        running: visible
                    }
                }

                Rectangle {
                    parent: list
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: screen.controller.loading ? AppTheme.spacingSm : Math.min(list.pulled, list.pullDistance) - height - AppTheme.spacingXs
                    width: 32
                    height: 32
                    radius: 16
                    visible: list.pulled > 0 || (screen.controller.loading && list.count > 0)
                    color: AppTheme.dialog
                    border.width: 1
                    border.color: AppTheme.cardBorder
                    VectorIcon {
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        name: "refresh"
                        color: AppTheme.brandBlue
                        rotation: screen.controller.loading ? 0 : list.pulled / list.pullDistance * 270
                        RotationAnimation on rotation {
                            running: screen.controller.loading
                            from: 0
                            to: 360
                            duration: 900
                            loops: Animation.Infinite
                        }
                    }
                }
            }
        }
    }

    property Item pendingDeleteTile: null
    function confirmDelete(id, tile) {
        screen.pendingDeleteId = id
        screen.pendingDeleteTile = tile
        deleteDialog.open()
    }

    Dialog {
        id: deleteDialog
        objectName: "voicemailDeleteDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Delete Voicemail")
        width: Math.min(360, (parent ? parent.width : 360) - 2 * AppTheme.spacingLg)
        property bool confirmed: false
        onOpened: confirmed = false
        onClosed: {
            if (screen.pendingDeleteTile && !confirmed)
                screen.pendingDeleteTile.swipe.close()
            if (confirmed && screen.pendingDeleteId !== null)
                screen.controller.trigger(screen.pendingDeleteId, "delete")
            screen.pendingDeleteId = null
            screen.pendingDeleteTile = null
        }
        Label {
            width: parent.width
            text: qsTr("Are you sure you want to delete this voicemail?")
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.bodySize
            wrapMode: Text.WordWrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "deleteCancelButton"
                text: qsTr("Cancel")
                flat: true
                Accessible.onPressAction: clicked()
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                id: confirmButton
                objectName: "deleteConfirmButton"
                text: qsTr("Delete")
                flat: true
                Accessible.onPressAction: clicked()
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                contentItem: Label {
                    text: confirmButton.text
                    color: AppTheme.error
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
        onAccepted: confirmed = true
    }
}

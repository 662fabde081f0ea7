import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.VoicemailScreens

// One voicemail row: the round voicemail mark (highlighted, with a dot, when
// unread), the caller, the duration and a transcript mark, the time and the
// menu. A click opens the voicemail; swiping towards the end calls back,
// towards the start asks to delete (`deleteRequested`).
SwipeDelegate {
    id: tile

    required property var voicemailId
    required property string displayName
    required property string durationText
    required property string timeAgo
    required property bool isRead
    required property bool hasTranscription
    required property bool hasNumber
    required property var menu

    /// A menu entry was chosen, or the row was swiped towards the end:
    /// "callBack", "markAsRead", "markAsUnread", "delete".
    signal actionTriggered(string action)
    /// A swipe towards the start (or the Delete key): confirm, then delete.
    signal deleteRequested()
    signal openRequested()

    function openMenu() {
        tileMenu.popup(menuButton, 0, menuButton.height)
    }

    objectName: "voicemailTile_" + voicemailId
    implicitHeight: AppTheme.historyRowHeight
    leftPadding: AppTheme.spacingMd
    rightPadding: AppTheme.spacingXs
    focusPolicy: Qt.StrongFocus
    Accessible.name: isRead ? qsTr("Voicemail from %1, %2").arg(displayName).arg(durationText)
                            : qsTr("Unread voicemail from %1, %2").arg(displayName).arg(durationText)
    Accessible.description: timeAgo
    Accessible.onPressAction: tile.openRequested()
    onClicked: tile.openRequested()
    Keys.onMenuPressed: tile.openMenu()
    Keys.onDeletePressed: tile.deleteRequested()

    swipe.left: Rectangle {
        // Revealed by a swipe towards the end: call back.
        width: tile.width
        height: tile.height
        color: tile.hasNumber ? AppTheme.call : AppTheme.chip
        VectorIcon {
            anchors.left: parent.left
            anchors.leftMargin: AppTheme.spacingXl
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            visible: tile.hasNumber
            name: "call"
            color: AppTheme.onPrimary
        }
    }
    swipe.right: Rectangle {
        // Revealed by a swipe towards the start: delete.
        width: tile.width
        height: tile.height
        color: AppTheme.error
        VectorIcon {
            anchors.right: parent.right
            anchors.rightMargin: AppTheme.spacingXl
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            name: "delete"
            color: AppTheme.onError
        }
    }
    swipe.onCompleted: {
        if (swipe.position > 0) {
            if (tile.hasNumber)
                tile.actionTriggered("callBack")
            swipe.close()
        } else {
            tile.deleteRequested()
        }
    }

    background: Rectangle {
        color: tile.down ? AppTheme.chipSelected : (tile.hovered ? AppTheme.chip : AppTheme.card)
        border.width: tile.visualFocus ? 2 : 0
        border.color: AppTheme.brandBlue
    }

    contentItem: RowLayout {
        spacing: AppTheme.spacingMd

        Rectangle {
            id: mark
            Layout.preferredWidth: AppTheme.historyMarkSize
            Layout.preferredHeight: AppTheme.historyMarkSize
            radius: width / 2
            color: tile.isRead ? AppTheme.chip
                               : Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b, 0.16)
            VectorIcon {
                anchors.centerIn: parent
                width: parent.width * 0.55
                height: width
                name: "voicemail"
                color: tile.isRead ? AppTheme.textSecondary : AppTheme.brandBlue
            }
            Rectangle {
                objectName: "unreadDot"
                visible: !tile.isRead
                width: 10
                height: 10
                radius: 5
                x: parent.width - width + 1
                y: -1
                color: AppTheme.brandBlue
                border.width: 2
                border.color: AppTheme.card
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "voicemailTileName"
                Layout.fillWidth: true
                text: tile.displayName
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppTheme.textPrimary
                font.pixelSize: AppTheme.listTileTitleSize
                font.weight: tile.isRead ? AppTheme.listTileTitleWeight : Font.Bold
            }
            RowLayout {
                spacing: AppTheme.spacingXs
                VectorIcon {
                    Layout.preferredWidth: 13
                    Layout.preferredHeight: 13
                    name: "voicemail"
                    color: AppTheme.textSecondary
                }
                Label {
                    text: tile.durationText
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.listTileSubtitleSize
                }
                VectorIcon {
                    objectName: "transcriptMark"
                    Layout.preferredWidth: 13
                    Layout.preferredHeight: 13
                    Layout.leftMargin: AppTheme.spacingXs
                    visible: tile.hasTranscription
                    name: "notes"
                    color: AppTheme.textSecondary
                }
            }
        }

        Label {
            text: tile.timeAgo
            color: tile.isRead ? AppTheme.textSecondary : AppTheme.brandBlue
            font.pixelSize: AppTheme.listTileSubtitleSize
            font.weight: tile.isRead ? Font.Normal : Font.DemiBold
        }

        ToolButton {
            id: menuButton
            objectName: "voicemailMenuButton"
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            focusPolicy: Qt.StrongFocus
            Accessible.name: qsTr("More actions for the voicemail from %1").arg(tile.displayName)
            Accessible.onPressAction: clicked()
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("More")
            onClicked: tile.openMenu()
            background: Rectangle {
                radius: width / 2
                color: menuButton.down ? AppTheme.chipSelected : (menuButton.hovered ? AppTheme.chip : "transparent")
                border.width: menuButton.visualFocus ? 2 : 0
                border.color: AppTheme.brandBlue
            }
            contentItem: Item {
                VectorIcon {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    name: "more_vert"
                    color: AppTheme.textSecondary
                }
            }
        }
    }

    Menu {
        id: tileMenu
        objectName: "voicemailMenu"
        background: Rectangle {
            implicitWidth: 200
            radius: AppTheme.menuRadius
            color: AppTheme.menu
            border.width: 1
            border.color: AppTheme.cardBorder
        }
        Repeater {
            model: tile.menu
            delegate: MenuItem {
                id: entry
                required property var modelData
                objectName: "menu_" + modelData.action
                text: modelData.label
                onTriggered: tile.actionTriggered(modelData.action)
                contentItem: RowLayout {
                    spacing: AppTheme.spacingSm
                    VectorIcon {
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                        name: entry.modelData.action === "callBack" ? "call"
                              : entry.modelData.action === "delete" ? "delete" : "mark_read"
                        color: entry.modelData.destructive ? AppTheme.error : AppTheme.textSecondary
                    }
                    Label {
                        Layout.fillWidth: true
                        text: entry.text
                        color: entry.modelData.destructive ? AppTheme.error : AppTheme.textPrimary
                        font.pixelSize: AppTheme.bodySize
                    }
                }
            }
        }
    }
}

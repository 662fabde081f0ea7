import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared
import Corvane.SettingsScreens

// The devices signed in to the account; any but this one can be signed out.
Item {
    id: screen

    required property QtObject app
    required property MessageBarController messageBar
    readonly property SessionsController controller: app.settingsScreens.sessions(screen, messageBar)
    property var revoking: 0
    signal back()

    objectName: "sessionsScreen"
    Component.onCompleted: controller.load()

    BusyIndicator {
        anchors.centerIn: parent
        visible: screen.controller.loading
        running: visible
    }

    ColumnLayout {
        anchors.centerIn: parent
        visible: !screen.controller.loading && screen.controller.empty
        spacing: AppTheme.spacingMd
        VectorIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: AppTheme.emptyStateIconSize
            Layout.preferredHeight: AppTheme.emptyStateIconSize
            name: "devices"
            color: AppTheme.textSecondary
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("No active sessions")
            color: AppTheme.textPrimary
            font.pixelSize: AppTheme.titleSize
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingXl
        visible: !screen.controller.loading && !screen.controller.empty
        spacing: AppTheme.spacingLg

        PageHeader {
            title: qsTr("Active Sessions")
            onBack: screen.back()
            IconButton {
                objectName: "refreshSessionsButton"
                iconName: "refresh"
                tip: qsTr("Refresh")
                onClicked: screen.controller.load()
            }
        }

        ListView {
            id: list
            objectName: "sessionsList"
            Layout.fillWidth: true
            Layout.maximumWidth: 720
            Layout.fillHeight: true
            clip: true
            spacing: 0
            model: screen.controller.rows
            boundsBehavior: Flickable.DragOverBounds
            // Pulling the list down reads it again.
            onDragEnded: if (contentY < -80) screen.controller.load()
            ScrollIndicator.vertical: ScrollIndicator {}
            keyNavigationEnabled: true

            header: ColumnLayout {
                width: list.width
                spacing: AppTheme.spacingMd
                Label {
                    Layout.fillWidth: true
                    Layout.bottomMargin: AppTheme.spacingSm
                    text: qsTr("These are the devices currently logged into your account. You can revoke access to any device except this one.")
                    wrapMode: Text.Wrap
                    color: AppTheme.textSecondary
                    font.pixelSize: AppTheme.bodySize
                }
                // "Current session" shows even when the server marks none.
                Label {
                    visible: !screen.controller.hasCurrent
                    Layout.bottomMargin: AppTheme.spacingSm
                    text: qsTr("Current session")
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    font.capitalization: Font.AllUppercase
                    color: AppTheme.textSecondary
                }
            }
            section.property: "group"
            section.delegate: Label {
                required property string section
                width: list.width
                topPadding: section === "other" ? AppTheme.spacingLg : 0
                bottomPadding: AppTheme.spacingSm
                text: section === "current" ? qsTr("Current session") : qsTr("Other sessions")
                font.pixelSize: 13
                font.weight: Font.DemiBold
                font.capitalization: Font.AllUppercase
                color: AppTheme.textSecondary
                Accessible.role: Accessible.Heading
            }

            delegate: ItemDelegate {
                id: sessionRow
                required property var sessionId
                required property string displayName
                required property string platform
                required property string deviceIcon
                required property string activity
                required property bool isCurrent
                required property int index
                width: list.width
                implicitHeight: 76
                Accessible.name: displayName + ", " + platform + ", " + activity
                background: Rectangle {
                    radius: AppTheme.listTileRadius
                    color: sessionRow.hovered ? AppTheme.chip : AppTheme.card
                    border.width: sessionRow.visualFocus ? 2 : AppTheme.cardBorderWidth
                    border.color: sessionRow.visualFocus ? AppTheme.primary
                                  : Qt.rgba(AppTheme.cardBorder.r, AppTheme.cardBorder.g, AppTheme.cardBorder.b, 0.5)
                    anchors.bottomMargin: AppTheme.spacingSm
                    anchors.fill: parent
                }
                contentItem: RowLayout {
                    spacing: AppTheme.spacingMd
                    Rectangle {
                        readonly property color tint: sessionRow.isCurrent ? "#10B981" : AppTheme.primary
                        Layout.preferredWidth: 44
                        Layout.preferredHeight: 44
                        Layout.bottomMargin: AppTheme.spacingSm
                        radius: 12
                        color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
                        VectorIcon {
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            name: sessionRow.deviceIcon
                            color: parent.tint
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.bottomMargin: AppTheme.spacingSm
                        spacing: 2
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: AppTheme.spacingSm
                            Label {
                                Layout.fillWidth: implicitWidth > width
                                Layout.maximumWidth: implicitWidth
                                text: sessionRow.displayName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: AppTheme.textPrimary
                                font.pixelSize: AppTheme.listTileTitleSize
                                font.weight: Font.DemiBold
                            }
                            Rectangle {
                                visible: sessionRow.isCurrent
                                implicitWidth: currentBadge.implicitWidth + 12
                                implicitHeight: currentBadge.implicitHeight + 4
                                radius: height / 2
                                color: Qt.rgba(0.063, 0.725, 0.506, 0.16)
                                Label {
                                    id: currentBadge
                                    anchors.centerIn: parent
                                    text: qsTr("Current")
                                    color: "#10B981"
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                }
                            }
                            Item { Layout.fillWidth: true }
                        }
                        Label {
                            text: qsTr(sessionRow.platform)
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.listTileSubtitleSize
                        }
                        Label {
                            text: sessionRow.activity
                            color: AppTheme.textSecondary
                            font.pixelSize: AppTheme.listTileSubtitleSize - 1
                        }
                    }
                    IconButton {
                        objectName: "revoke_" + sessionRow.sessionId
                        Layout.bottomMargin: AppTheme.spacingSm
                        visible: !sessionRow.isCurrent
                        iconName: "logout"
                        iconColor: AppTheme.error
                        tip: qsTr("Revoke access")
                        onClicked: {
                            screen.revoking = sessionRow.sessionId
                            revokeDialog.open()
                        }
                    }
                }
            }
        }
    }

    ConfirmDialog {
        id: revokeDialog
        objectName: "revokeDialog"
        parent: Overlay.overlay
        title: qsTr("Revoke Access")
        text: qsTr("Are you sure you want to revoke access for this device? The user will be signed out.")
        confirmText: qsTr("Revoke")
        onConfirmed: screen.controller.revoke(screen.revoking)
    }
}

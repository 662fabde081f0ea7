import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// The ringing inbound call: who calls, Decline and Answer; a second caller
// ringing in meanwhile waits in a bar above.
Rectangle {
    id: screen
    objectName: "incomingCallScreen"

    required property QtObject app
    readonly property IncomingCallController controller: app.callScreens.incomingCall(screen)
    readonly property bool ringing: controller.content === "incoming"

    // The ringing colour: deep blue, lighter towards the top.
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.lighter("#1e3a8a", 1.25) }
        GradientStop { position: 1; color: "#0f1d4a" }
    }

    focus: true

    BusyIndicator {
        objectName: "incomingCallProgress"
        anchors.centerIn: parent
        visible: !screen.ringing
        running: visible
        palette.dark: "white"
    }

    Flickable {
        id: body
        anchors.fill: parent
        visible: screen.ringing
        contentHeight: Math.max(height, column.implicitHeight + 2 * margin)
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        ScrollBar.vertical: ScrollBar {}
        readonly property real margin: AppTheme.incomingMargin

        ColumnLayout {
            id: column
            width: body.width
            height: Math.max(implicitHeight, body.height - 2 * body.margin)
            y: body.margin
            spacing: AppTheme.incomingSpacing

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Incoming Call")
                color: Qt.rgba(1, 1, 1, 0.8)
                font.pixelSize: AppTheme.incomingTitleSize
                font.weight: Font.Medium
                font.letterSpacing: 0.5
            }

            // Another caller ringing in meanwhile: it waits beside this call.
            SecondCallBars {
                Layout.fillWidth: true
                Layout.maximumWidth: 560
                Layout.alignment: Qt.AlignHCenter
                Layout.leftMargin: AppTheme.incomingMargin / 2
                Layout.rightMargin: AppTheme.incomingMargin / 2
                controller: screen.controller.secondCalls
            }
            Item { Layout.fillHeight: true; Layout.minimumHeight: AppTheme.incomingTopGap }

            // A soft halo behind the avatar while it rings.
            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: avatar.size * 1.5
                implicitHeight: avatar.size * 1.5
                Rectangle {
                    anchors.centerIn: parent
                    width: avatar.size * halo.grow
                    height: width
                    radius: width / 2
                    color: "white"
                    opacity: 0.10 * (1.5 - halo.grow) * 2
                    QtObject { id: halo; property real grow: 1.0 }
                    SequentialAnimation {
                        running: screen.ringing
                        loops: Animation.Infinite
                        NumberAnimation { target: halo; property: "grow"; from: 1.0; to: 1.45; duration: 1400; easing.type: Easing.OutCubic }
                        PauseAnimation { duration: 200 }
                    }
                }
                InitialsAvatar {
                    id: avatar
                    anchors.centerIn: parent
                    size: AppTheme.incomingAvatarSize
                    initials: screen.controller.initials
                }
            }
            Label {
                objectName: "incomingCallName"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: screen.width - 48
                text: screen.controller.shownName
                color: "white"
                elide: Text.ElideRight
                font.pixelSize: AppTheme.incomingNameSize
                font.weight: Font.DemiBold
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                visible: text.length > 0
                text: screen.controller.shownNumber
                color: Qt.rgba(1, 1, 1, 0.75)
                font.pixelSize: AppTheme.incomingNumberSize
            }
            // Auto-answer counting down; Decline still stops it.
            Rectangle {
                objectName: "autoAnswerCountdown"
                visible: screen.controller.autoAnswerSeconds > 0
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: AppTheme.spacingLg
                implicitWidth: countdownLabel.implicitWidth + 2 * AppTheme.spacingLg
                implicitHeight: countdownLabel.implicitHeight + AppTheme.spacingMd
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.16)
                Accessible.role: Accessible.StaticText
                Accessible.name: countdownLabel.text
                Label {
                    id: countdownLabel
                    anchors.centerIn: parent
                    text: qsTr("Answering automatically in %1 s").arg(screen.controller.autoAnswerSeconds)
                    color: "white"
                    font.pixelSize: AppTheme.incomingNumberSize - 2
                    font.weight: Font.DemiBold
                }
            }
            Item { Layout.fillHeight: true; Layout.minimumHeight: AppTheme.incomingBottomGap }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: AppTheme.incomingActionsMargin
                spacing: AppTheme.incomingActionsSpacing

                RoundActionButton {
                    objectName: "declineButton"
                    iconName: "call_end"
                    label: qsTr("Decline")
                    diameter: AppTheme.callActionSize
                    circleColor: AppTheme.error
                    onClicked: screen.controller.decline()
                }
                RoundActionButton {
                    objectName: "answerButton"
                    iconName: "call"
                    label: qsTr("Answer")
                    diameter: AppTheme.callActionSize
                    circleColor: AppTheme.call
                    focus: true
                    onClicked: screen.controller.answer()
                }
            }
        }
    }
}

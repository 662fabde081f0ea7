import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// Above the current call: a call waiting beside it (caller, "Decline",
// "Answer"), and the second call on hold ("Swap", hang up). Each bar shows
// only while there is such a call.
ColumnLayout {
    id: bars

    required property ActiveCallController controller
    required property AppTheme theme
    required property bool compact
    readonly property real buttonSize: compact ? 36 : 44

    spacing: compact ? 6 : 10
    visible: controller.waitingVisible || controller.secondCallVisible

    Rectangle {
        objectName: "waitingCallBar"
        Accessible.role: Accessible.Grouping
        Accessible.name: "Call waiting: " + bars.controller.waitingName
        Layout.fillWidth: true
        visible: bars.controller.waitingVisible
        implicitHeight: waitingRow.implicitHeight + (bars.compact ? 12 : 20)
        radius: 14
        color: Qt.rgba(1, 1, 1, 0.16)
        border.color: Qt.rgba(1, 1, 1, 0.35)

        RowLayout {
            id: waitingRow
            anchors.fill: parent
            anchors.leftMargin: bars.compact ? 10 : 16
            anchors.rightMargin: bars.compact ? 10 : 16
            spacing: bars.compact ? 8 : 12
            InitialsAvatar {
                size: bars.compact ? 32 : 40
                initials: bars.controller.waitingInitials
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    text: "Call waiting"
                    color: Qt.rgba(1, 1, 1, 0.75)
                    font.pixelSize: bars.compact ? 11 : 12
                }
                Label {
                    objectName: "waitingCallName"
                    Layout.fillWidth: true
                    text: bars.controller.waitingName
                    color: "white"
                    elide: Text.ElideRight
                    font.pixelSize: bars.compact ? 14 : 16
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: bars.controller.waitingNumber
                    color: Qt.rgba(1, 1, 1, 0.75)
                    elide: Text.ElideRight
                    font.pixelSize: bars.compact ? 11 : 12
                }
            }
            RoundActionButton {
                objectName: "declineWaitingButton"
                iconName: "call_end"
                label: "Decline"
                Accessible.name: "Decline waiting call from " + bars.controller.waitingName
                diameter: bars.buttonSize
                labelSize: 11
                circleColor: bars.theme.error
                onClicked: bars.controller.declineWaiting()
            }
            RoundActionButton {
                objectName: "answerWaitingButton"
                iconName: "call"
                label: "Answer"
                Accessible.name: "Answer waiting call from " + bars.controller.waitingName
                diameter: bars.buttonSize
                labelSize: 11
                circleColor: bars.theme.call
                onClicked: bars.controller.answerWaiting()
            }
        }
    }

    Rectangle {
        objectName: "secondCallBar"
        Accessible.role: Accessible.Grouping
        Accessible.name: bars.controller.secondCallName + ", " + bars.controller.secondCallStatus
        Layout.fillWidth: true
        visible: bars.controller.secondCallVisible
        implicitHeight: secondRow.implicitHeight + (bars.compact ? 10 : 16)
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.22)

        RowLayout {
            id: secondRow
            anchors.fill: parent
            anchors.leftMargin: bars.compact ? 10 : 16
            anchors.rightMargin: bars.compact ? 10 : 16
            spacing: bars.compact ? 8 : 12
            VectorIcon {
                name: "pause"
                color: "white"
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    objectName: "secondCallName"
                    Layout.fillWidth: true
                    text: bars.controller.secondCallName
                    color: "white"
                    elide: Text.ElideRight
                    font.pixelSize: bars.compact ? 13 : 15
                    font.weight: Font.Medium
                }
                Label {
                    objectName: "secondCallStatus"
                    text: bars.controller.secondCallStatus
                    color: Qt.rgba(1, 1, 1, 0.75)
                    font.pixelSize: bars.compact ? 11 : 12
                }
            }
            RoundActionButton {
                objectName: "swapCallsButton"
                iconName: "swap_calls"
                label: "Swap"
                Accessible.name: "Swap to " + bars.controller.secondCallName
                diameter: bars.buttonSize
                labelSize: 11
                onClicked: bars.controller.swapCalls()
            }
            RoundActionButton {
                objectName: "hangupSecondCallButton"
                iconName: "call_end"
                label: "End"
                Accessible.name: "End call with " + bars.controller.secondCallName
                diameter: bars.buttonSize
                labelSize: 11
                circleColor: bars.theme.error
                onClicked: bars.controller.hangupSecondCall()
            }
        }
    }
}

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

    required property SecondCallsController controller

    spacing: AppTheme.callBarsSpacing
    visible: controller.waitingVisible || controller.secondCallVisible

    Rectangle {
        objectName: "waitingCallBar"
        Accessible.role: Accessible.Grouping
        Accessible.name: qsTr("Call waiting: %1").arg(bars.controller.waitingName)
        Layout.fillWidth: true
        visible: bars.controller.waitingVisible
        implicitHeight: waitingRow.implicitHeight + AppTheme.waitingBarPadding
        radius: 14
        color: Qt.rgba(1, 1, 1, 0.16)
        border.color: Qt.rgba(1, 1, 1, 0.35)

        RowLayout {
            id: waitingRow
            anchors.fill: parent
            anchors.leftMargin: AppTheme.callBarMargin
            anchors.rightMargin: AppTheme.callBarMargin
            spacing: AppTheme.callBarSpacing
            InitialsAvatar {
                size: AppTheme.callBarAvatarSize
                initials: bars.controller.waitingInitials
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    text: qsTr("Call waiting")
                    color: Qt.rgba(1, 1, 1, 0.75)
                    font.pixelSize: AppTheme.callBarCaptionSize
                }
                Label {
                    objectName: "waitingCallName"
                    Layout.fillWidth: true
                    text: bars.controller.waitingName
                    color: "white"
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.waitingNameSize
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: bars.controller.waitingNumber
                    color: Qt.rgba(1, 1, 1, 0.75)
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.callBarCaptionSize
                }
            }
            RoundActionButton {
                objectName: "declineWaitingButton"
                iconName: "call_end"
                label: qsTr("Decline")
                Accessible.name: qsTr("Decline waiting call from %1").arg(bars.controller.waitingName)
                diameter: AppTheme.callBarButtonSize
                labelSize: 11
                circleColor: AppTheme.error
                onClicked: bars.controller.declineWaiting()
            }
            RoundActionButton {
                objectName: "answerWaitingButton"
                iconName: "call"
                label: qsTr("Answer")
                Accessible.name: qsTr("Answer waiting call from %1").arg(bars.controller.waitingName)
                diameter: AppTheme.callBarButtonSize
                labelSize: 11
                circleColor: AppTheme.call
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
        implicitHeight: secondRow.implicitHeight + AppTheme.heldBarPadding
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.22)

        RowLayout {
            id: secondRow
            anchors.fill: parent
            anchors.leftMargin: AppTheme.callBarMargin
            anchors.rightMargin: AppTheme.callBarMargin
            spacing: AppTheme.callBarSpacing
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
                    font.pixelSize: AppTheme.heldNameSize
                    font.weight: Font.Medium
                }
                Label {
                    objectName: "secondCallStatus"
                    text: bars.controller.secondCallStatus
                    color: Qt.rgba(1, 1, 1, 0.75)
                    font.pixelSize: AppTheme.callBarCaptionSize
                }
            }
            RoundActionButton {
                objectName: "swapCallsButton"
                iconName: "swap_calls"
                label: qsTr("Swap")
                Accessible.name: qsTr("Swap to %1").arg(bars.controller.secondCallName)
                diameter: AppTheme.callBarButtonSize
                labelSize: 11
                onClicked: bars.controller.swapCalls()
            }
            RoundActionButton {
                objectName: "hangupSecondCallButton"
                iconName: "call_end"
                label: qsTr("End")
                Accessible.name: qsTr("End call with %1").arg(bars.controller.secondCallName)
                diameter: AppTheme.callBarButtonSize
                labelSize: 11
                circleColor: AppTheme.error
                onClicked: bars.controller.hangupSecondCall()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// The call in progress: caller, status or elapsed time, the control rows or
// the in-call keypad, and hang-up; the transfer and conference sheets open
// over it.
Rectangle {
    id: screen
    objectName: "activeCallScreen"

    required property QtObject app
    required property MessageBarController messageBar
    readonly property ActiveCallController controller: app.callScreens.activeCall(screen)
    // With the keypad open the header gives it room.
    readonly property bool keypadOpen: controller.keypadVisible

    color: controller.background
    Behavior on color { ColorAnimation { duration: 300 } }

    // Depth: darker towards the bottom.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.06) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.35) }
        }
    }

    focus: true

    Connections {
        target: screen.controller
        function onTransferDialogRequested() { transferSheet.active = true }
        function onConferenceDialogRequested() { conferenceSheet.active = true }
    }

    ColumnLayout {
        anchors.centerIn: parent
        visible: screen.controller.content !== "call"
        spacing: 16
        BusyIndicator {
            objectName: "activeCallProgress"
            Layout.alignment: Qt.AlignHCenter
            running: parent.visible
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            visible: screen.controller.content === "connecting"
            text: qsTr("Connecting...")
            color: "white"
            font.pixelSize: 18
        }
    }

    Flickable {
        id: body
        anchors.fill: parent
        visible: screen.controller.content === "call"
        readonly property real margin: screen.keypadOpen ? AppTheme.callMarginWithKeypad : AppTheme.callMargin
        contentHeight: Math.max(height, column.implicitHeight + 2 * margin)
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(body.width - 2 * body.margin, 520)
            height: Math.max(implicitHeight, body.height - 2 * body.margin)
            x: (body.width - width) / 2
            y: body.margin
            spacing: screen.keypadOpen ? AppTheme.spacingSm : AppTheme.callSpacing

            // Conference bar.
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                visible: screen.controller.conferenceBarVisible
                implicitWidth: conferenceRow.implicitWidth + 24
                implicitHeight: conferenceRow.implicitHeight + 8
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.14)
                RowLayout {
                    id: conferenceRow
                    anchors.centerIn: parent
                    spacing: 8
                    VectorIcon { name: "group"; color: "white"; Layout.preferredWidth: 20; Layout.preferredHeight: 20 }
                    Label {
                        objectName: "conferenceTitle"
                        text: screen.controller.conferenceTitle
                        color: "white"
                        font.pixelSize: 14
                        font.weight: Font.Medium
                    }
                    RoundActionButton {
                        objectName: "addParticipantButton"
                        iconName: "person_add"
                        diameter: 32
                        circleColor: Qt.rgba(1, 1, 1, 0.18)
                        ToolTip.text: qsTr("Add Participant")
                        ToolTip.visible: hovered
                        onClicked: screen.controller.addParticipant()
                    }
                }
            }

            // A waiting call, and the second (held) call.
            SecondCallBars {
                Layout.fillWidth: true
                controller: screen.controller.secondCalls
            }

            // Call header.
            InitialsAvatar {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: screen.keypadOpen ? 0 : AppTheme.callAvatarTopMargin
                size: screen.keypadOpen ? AppTheme.callAvatarSizeWithKeypad : AppTheme.callAvatarSize
                initials: screen.controller.initials
            }
            Label {
                objectName: "callName"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: column.width
                text: screen.controller.shownName
                color: "white"
                elide: Text.ElideRight
                font.pixelSize: screen.keypadOpen ? AppTheme.callNameSizeWithKeypad : AppTheme.callNameSize
                font.weight: Font.DemiBold
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                visible: text.length > 0
                text: screen.controller.shownNumber
                color: Qt.rgba(1, 1, 1, 0.75)
                font.pixelSize: AppTheme.callNumberSize
            }
            Label {
                objectName: "callStatusLine"
                Layout.alignment: Qt.AlignHCenter
                text: screen.controller.statusLine
                color: Qt.rgba(1, 1, 1, 0.9)
                font.pixelSize: AppTheme.callStatusSize
                font.weight: Font.Medium
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Label {
                objectName: "transferStatusLine"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: column.width
                visible: text.length > 0
                text: screen.controller.transferStatus
                color: screen.controller.transferFailed ? "#fecaca" : Qt.rgba(1, 1, 1, 0.85)
                elide: Text.ElideRight
                font.pixelSize: AppTheme.callTransferStatusSize
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Label {
                objectName: "holdFailureLine"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: column.width
                visible: text.length > 0
                text: screen.controller.holdFailure
                color: "#fecaca"
                elide: Text.ElideRight
                font.pixelSize: AppTheme.callTransferStatusSize
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { Layout.fillHeight: true; Layout.minimumHeight: AppTheme.callGap }

            // Control rows: six fixed buttons, each reading its place in the
            // controller's rows, so a change of state only rebinds them.
            GridLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: false
                visible: !screen.controller.keypadVisible
                columns: 3
                rowSpacing: AppTheme.callControlRowSpacing
                columnSpacing: AppTheme.callControlColumnSpacing
                Repeater {
                    model: 6
                    delegate: RoundActionButton {
                        required property int index
                        readonly property var spec: {
                            const rows = screen.controller.controlRows
                            const row = rows[Math.floor(index / 3)]
                            return row ? row[index % 3] : undefined
                        }
                        objectName: spec ? "control_" + spec.key : ""
                        Layout.preferredWidth: AppTheme.callControlSize + 12
                        iconName: spec ? spec.icon : ""
                        label: spec ? spec.label : ""
                        highlighted: spec ? spec.highlighted : false
                        diameter: AppTheme.callControlSize
                        labelSize: AppTheme.callControlLabelSize
                        onClicked: if (spec) screen.controller.activate(spec.key)
                    }
                }
            }

            // In-call keypad.
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: false
                Layout.preferredWidth: keypad.implicitWidth + 24
                visible: screen.controller.keypadVisible
                spacing: AppTheme.inCallKeypadSpacing

                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Keypad")
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font.pixelSize: AppTheme.inCallKeypadTitleSize
                        font.weight: Font.DemiBold
                    }
                    RoundActionButton {
                        objectName: "closeKeypadButton"
                        iconName: "close"
                        diameter: 30
                        ToolTip.text: qsTr("Close keypad")
                        ToolTip.visible: hovered
                        onClicked: screen.controller.closeKeypad()
                    }
                }
                // The typed keys; the line keeps its place while empty.
                Item {
                    Layout.fillWidth: true
                    implicitHeight: typed.implicitHeight
                    Label {
                        id: typed
                        objectName: "typedKeys"
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: text.length > 0
                        text: screen.controller.typedKeys
                        color: "white"
                        font.pixelSize: AppTheme.inCallKeypadTypedSize
                        font.letterSpacing: 3
                    }
                }
                CallKeyPad {
                    id: keypad
                    objectName: "inCallKeypad"
                    Layout.alignment: Qt.AlignHCenter
                    keySize: AppTheme.inCallKeySize
                    onKeyPressed: (key) => screen.controller.pressKey(key)
                }
            }

            Item { Layout.fillHeight: true; Layout.minimumHeight: AppTheme.callGap }

            RoundActionButton {
                objectName: "hangupButton"
                Layout.alignment: Qt.AlignHCenter
                iconName: "call_end"
                diameter: AppTheme.callActionSize
                circleColor: AppTheme.error
                ToolTip.text: qsTr("Hang up")
                ToolTip.visible: hovered
                onClicked: screen.controller.hangup()
            }
        }
    }

    // The sheets are built when opened and discarded when closed, so their
    // fields start empty each time.
    Loader {
        id: transferSheet
        anchors.fill: parent
        active: false
        sourceComponent: Item {
            TransferDialog {
                app: screen.app
                messageBar: screen.messageBar
                Component.onCompleted: open()
                onClosed: Qt.callLater(() => { transferSheet.active = false })
            }
        }
    }
    Loader {
        id: conferenceSheet
        anchors.fill: parent
        active: false
        sourceComponent: Item {
            ConferenceDialog {
                app: screen.app
                messageBar: screen.messageBar
                Component.onCompleted: open()
                onClosed: Qt.callLater(() => { conferenceSheet.active = false })
            }
        }
    }
}

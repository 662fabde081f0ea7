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
    required property AppTheme theme
    required property MessageBarController messageBar
    readonly property ActiveCallController controller: app.callScreens.activeCall(screen)
    readonly property bool compact: app.compactView.compact
    readonly property real controlSize: compact ? 54 : 72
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
            text: "Connecting..."
            color: "white"
            font.pixelSize: 18
        }
    }

    Flickable {
        id: body
        anchors.fill: parent
        visible: screen.controller.content === "call"
        readonly property real margin: screen.compact ? 16 : (screen.keypadOpen ? 24 : 40)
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
            spacing: screen.compact || screen.keypadOpen ? 8 : 16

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
                        ToolTip.text: "Add Participant"
                        ToolTip.visible: hovered
                        onClicked: screen.controller.addParticipant()
                    }
                }
            }

            // A waiting call, and the second (held) call.
            SecondCallBars {
                Layout.fillWidth: true
                controller: screen.controller
                theme: screen.theme
                compact: screen.compact
            }

            // Call header.
            InitialsAvatar {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: screen.compact || screen.keypadOpen ? 0 : 12
                size: screen.compact ? 64 : (screen.keypadOpen ? 72 : 112)
                initials: screen.controller.initials
            }
            Label {
                objectName: "callName"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: column.width
                text: screen.controller.shownName
                color: "white"
                elide: Text.ElideRight
                font.pixelSize: screen.compact || screen.keypadOpen ? 22 : 30
                font.weight: Font.DemiBold
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                visible: text.length > 0
                text: screen.controller.shownNumber
                color: Qt.rgba(1, 1, 1, 0.75)
                font.pixelSize: screen.compact ? 14 : 16
            }
            Label {
                objectName: "callStatusLine"
                Layout.alignment: Qt.AlignHCenter
                text: screen.controller.statusLine
                color: Qt.rgba(1, 1, 1, 0.9)
                font.pixelSize: screen.compact ? 15 : 18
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
                font.pixelSize: screen.compact ? 13 : 15
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { Layout.fillHeight: true; Layout.minimumHeight: screen.compact ? 6 : 20 }

            // Control rows: six fixed buttons, each reading its place in the
            // controller's rows, so a change of state only rebinds them.
            GridLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: false
                visible: !screen.controller.keypadVisible
                columns: 3
                rowSpacing: screen.compact ? 10 : 22
                columnSpacing: screen.compact ? 28 : 44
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
                        Layout.preferredWidth: screen.controlSize + 12
                        iconName: spec ? spec.icon : ""
                        label: spec ? spec.label : ""
                        highlighted: spec ? spec.highlighted : false
                        diameter: screen.controlSize
                        labelSize: screen.compact ? 12 : 13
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
                spacing: screen.compact ? 4 : 8

                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: "Keypad"
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font.pixelSize: screen.compact ? 14 : 15
                        font.weight: Font.DemiBold
                    }
                    RoundActionButton {
                        objectName: "closeKeypadButton"
                        iconName: "close"
                        diameter: 30
                        ToolTip.text: "Close keypad"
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
                        font.pixelSize: screen.compact ? 20 : 26
                        font.letterSpacing: 3
                    }
                }
                CallKeyPad {
                    id: keypad
                    objectName: "inCallKeypad"
                    Layout.alignment: Qt.AlignHCenter
                    keySize: screen.compact ? 44 : 56
                    onKeyPressed: (key) => screen.controller.pressKey(key)
                }
            }

            Item { Layout.fillHeight: true; Layout.minimumHeight: screen.compact ? 6 : 20 }

            RoundActionButton {
                objectName: "hangupButton"
                Layout.alignment: Qt.AlignHCenter
                iconName: "call_end"
                diameter: screen.compact ? 60 : 76
                circleColor: screen.theme.error
                ToolTip.text: "Hang up"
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
                theme: screen.theme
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
                theme: screen.theme
                messageBar: screen.messageBar
                Component.onCompleted: open()
                onClosed: Qt.callLater(() => { conferenceSheet.active = false })
            }
        }
    }
}

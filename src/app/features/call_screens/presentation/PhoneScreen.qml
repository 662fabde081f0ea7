import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared
import Corvane.Telephony

// The dialer: caller ID on top, the recent calls on the left, and on the
// right the dialled number, the dial pad, and paste / call / backspace.
FocusScope {
    id: screen

    required property QtObject app
    required property AppTheme theme
    required property MessageBarController messageBar
    readonly property PhoneController controller: app.callScreens.phone(screen, messageBar)
    // The recent-calls panel goes here.
    property alias recentCallsPanel: recentsSlot.data

    objectName: "phoneScreen"
    focus: true
    Component.onCompleted: forceActiveFocus()

    Keys.onPressed: (event) => { event.accepted = screen.controller.handleKey(event.key, event.text) }
    Shortcut {
        sequences: [StandardKey.Paste]
        onActivated: screen.controller.paste()
    }
    Connections {
        target: screen.controller
        function onUnfocusRequested() {
            if (screen.Window.activeFocusItem)
                screen.Window.activeFocusItem.focus = false
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: screen.theme.spacingLg

        CallerIdBar {
            id: callerIdBar
            Layout.fillWidth: true
            theme: screen.theme
            controller: screen.controller
            trailing: SignalQualityIndicator {
                objectName: "connectionQuality"
                status: screen.controller.sipStatus
                size: 18
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: screen.theme.dividerThickness
            color: screen.theme.divider
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: screen.theme.spacingXl

            Item {
                id: recentsSlot
                objectName: "recentCallsPanelSlot"
                Layout.preferredWidth: 300
                Layout.fillHeight: true
                visible: screen.width >= 760
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    id: dialColumn
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(400, parent.width)
                    spacing: screen.theme.spacingLg

                    SipStatusBanner {
                        objectName: "connectionBanner"
                        Layout.fillWidth: true
                        status: screen.controller.sipStatus
                        errorText: screen.controller.sipError
                    }

                    TextField {
                        id: number
                        objectName: "dialledNumber"
                        Layout.fillWidth: true
                        readOnly: true
                        activeFocusOnPress: false
                        activeFocusOnTab: false
                        cursorVisible: true
                        text: screen.controller.text
                        cursorPosition: screen.controller.cursorPosition
                        horizontalAlignment: TextInput.AlignHCenter
                        placeholderText: "Enter a number"
                        placeholderTextColor: screen.theme.fieldHint
                        color: screen.theme.textPrimary
                        font.pixelSize: text.length > 16 ? 26 : 32
                        font.weight: Font.Medium
                        font.letterSpacing: 0.5
                        Accessible.name: "Dialled number"
                        background: Item { implicitHeight: 60 }
                    }

                    DialpadWidget {
                        Layout.alignment: Qt.AlignHCenter
                        theme: screen.theme
                        keys: screen.controller.padKeys
                        onKeyPressed: (key) => screen.controller.pressKey(key)
                    }

                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: screen.theme.spacingSm
                        spacing: 40

                        RoundActionButton {
                            objectName: "pasteButton"
                            iconName: "paste"
                            diameter: 52
                            circleColor: Qt.rgba(screen.theme.surface.r, screen.theme.surface.g, screen.theme.surface.b,
                                                 screen.theme.dark ? 0.55 : 0.8)
                            iconColor: screen.theme.textSecondary
                            ToolTip.text: "Paste"
                            ToolTip.visible: hovered
                            focusPolicy: Qt.TabFocus
                            onClicked: screen.controller.paste()
                        }
                        RoundActionButton {
                            objectName: "callButton"
                            iconName: "call"
                            diameter: 72
                            circleColor: screen.controller.canCall ? screen.theme.call : screen.theme.outline
                            ToolTip.text: "Call"
                            ToolTip.visible: hovered
                            focusPolicy: Qt.TabFocus
                            Accessible.description: screen.controller.canCall ? "" : "Not connected"
                            onClicked: screen.controller.call()
                        }
                        RoundActionButton {
                            objectName: "backspaceButton"
                            iconName: "backspace"
                            diameter: 52
                            circleColor: Qt.rgba(screen.theme.surface.r, screen.theme.surface.g, screen.theme.surface.b,
                                                 screen.theme.dark ? 0.55 : 0.8)
                            iconColor: screen.theme.textSecondary
                            ToolTip.text: "Backspace"
                            ToolTip.visible: hovered
                            focusPolicy: Qt.TabFocus
                            onClicked: screen.controller.backspace()
                            onPressAndHold: screen.controller.clear()
                        }
                    }
                }
            }
        }
    }
}

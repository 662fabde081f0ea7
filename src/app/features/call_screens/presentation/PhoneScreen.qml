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
        spacing: AppTheme.spacingLg

        CallerIdBar {
            id: callerIdBar
            Layout.fillWidth: true
            controller: screen.controller
            trailing: SignalQualityIndicator {
                objectName: "connectionQuality"
                status: screen.controller.sipStatus
                size: 18
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: AppTheme.dividerThickness
            color: AppTheme.divider
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: AppTheme.spacingXl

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
                    spacing: AppTheme.spacingLg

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
                        placeholderText: qsTr("Enter a number")
                        placeholderTextColor: AppTheme.fieldHint
                        color: AppTheme.textPrimary
                        font.pixelSize: text.length > 16 ? 26 : 32
                        font.weight: Font.Medium
                        font.letterSpacing: 0.5
                        Accessible.name: qsTr("Dialled number")
                        background: Item { implicitHeight: 60 }
                    }

                    DialpadWidget {
                        Layout.alignment: Qt.AlignHCenter
                        keys: screen.controller.padKeys
                        onKeyPressed: (key) => screen.controller.pressKey(key)
                    }

                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: AppTheme.spacingSm
                        spacing: 40

                        RoundActionButton {
                            objectName: "pasteButton"
                            iconName: "paste"
                            diameter: 52
                            circleColor: Qt.rgba(AppTheme.surface.r, AppTheme.surface.g, AppTheme.surface.b,
                                                 AppTheme.dark ? 0.55 : 0.8)
                            iconColor: AppTheme.textSecondary
                            ToolTip.text: qsTr("Paste")
                            ToolTip.visible: hovered
                            focusPolicy: Qt.TabFocus
                            onClicked: screen.controller.paste()
                        }
                        RoundActionButton {
                            objectName: "callButton"
                            iconName: "call"
                            diameter: 72
                            circleColor: screen.controller.canCall ? AppTheme.call : AppTheme.outline
                            ToolTip.text: qsTr("Call")
                            ToolTip.visible: hovered
                            focusPolicy: Qt.TabFocus
                            Accessible.description: screen.controller.canCall ? "" : qsTr("Not connected")
                            onClicked: screen.controller.call()
                        }
                        RoundActionButton {
                            objectName: "backspaceButton"
                            iconName: "backspace"
                            diameter: 52
                            circleColor: Qt.rgba(AppTheme.surface.r, AppTheme.surface.g, AppTheme.surface.b,
                                                 AppTheme.dark ? 0.55 : 0.8)
                            iconColor: AppTheme.textSecondary
                            ToolTip.text: qsTr("Backspace")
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

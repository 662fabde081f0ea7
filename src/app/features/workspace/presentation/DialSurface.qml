import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.CallScreens
import Corvane.Shared

// A dialled number with its pad and the Paste / Call / Backspace row, over one
// dialer state object. Pad sizes: "full", "small", "compact".
FocusScope {
    id: surface

    required property PhoneController controller
    property string padSize: "full"
    property string hint: qsTr("Dial number")
    property real numberSize: 30
    // A call button that fills the row with a label, or a round one.
    property bool wideCallButton: false

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Keys.onPressed: (event) => { event.accepted = surface.controller.handleKey(event.key, event.text) }

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: AppTheme.spacingMd

        TextField {
            objectName: "dialledNumber"
            Layout.fillWidth: true
            readOnly: true
            activeFocusOnPress: false
            activeFocusOnTab: false
            text: surface.controller.text
            horizontalAlignment: TextInput.AlignHCenter
            placeholderText: surface.hint
            placeholderTextColor: AppTheme.fieldHint
            color: AppTheme.textPrimary
            font.pixelSize: text.length > 16 ? surface.numberSize * 0.8 : surface.numberSize
            font.weight: Font.Medium
            Accessible.name: qsTr("Dialled number")
            background: Item { implicitHeight: surface.numberSize * 1.8 }
        }

        DialpadWidget {
            Layout.alignment: Qt.AlignHCenter
            size: surface.padSize
            keys: surface.controller.padKeys
            onKeyPressed: (key) => surface.controller.pressKey(key)
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingSm
            spacing: AppTheme.spacingMd

            Item { Layout.fillWidth: !surface.wideCallButton }
            RoundActionButton {
                objectName: "pasteButton"
                iconName: "paste"
                diameter: 48
                circleColor: AppTheme.chip
                iconColor: AppTheme.textSecondary
                ToolTip.text: qsTr("Paste")
                ToolTip.visible: hovered || visualFocus
                focusPolicy: Qt.TabFocus
                onClicked: surface.controller.paste()
            }
            Item { Layout.fillWidth: !surface.wideCallButton; Layout.preferredWidth: AppTheme.spacingLg }
            RoundActionButton {
                objectName: "callButton"
                visible: !surface.wideCallButton
                iconName: "call"
                diameter: AppTheme.dialCallButtonSize
                circleColor: AppTheme.call
                enabled: surface.controller.canCall
                ToolTip.text: qsTr("Call")
                ToolTip.visible: hovered || visualFocus
                focusPolicy: Qt.TabFocus
                onClicked: surface.controller.call()
            }
            Button {
                id: wideCall
                objectName: "callButton"
                visible: surface.wideCallButton
                Layout.fillWidth: true
                enabled: surface.controller.canCall
                text: qsTr("Call")
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: surface.controller.call()
                contentItem: RowLayout {
                    spacing: AppTheme.spacingSm
                    Item { Layout.fillWidth: true }
                    VectorIcon { Layout.preferredWidth: 20; Layout.preferredHeight: 20; name: "call"; color: "white" }
                    Label { text: wideCall.text; color: "white"; font.pixelSize: AppTheme.buttonTextSize; font.weight: AppTheme.buttonTextWeight }
                    Item { Layout.fillWidth: true }
                }
                background: Rectangle {
                    implicitHeight: 48
                    radius: height / 2
                    color: wideCall.down ? Qt.darker(AppTheme.call, 1.1) : AppTheme.call
                    opacity: wideCall.enabled ? 1 : 0.45
                    border.width: wideCall.visualFocus ? 2 : 0
                    border.color: AppTheme.textPrimary
                }
            }
            Item { Layout.fillWidth: !surface.wideCallButton; Layout.preferredWidth: AppTheme.spacingLg }
            RoundActionButton {
                objectName: "backspaceButton"
                iconName: "backspace"
                diameter: 48
                circleColor: AppTheme.chip
                iconColor: AppTheme.textSecondary
                ToolTip.text: qsTr("Backspace")
                ToolTip.visible: hovered || visualFocus
                focusPolicy: Qt.TabFocus
                onClicked: surface.controller.backspace()
                onPressAndHold: surface.controller.clear()
            }
            Item { Layout.fillWidth: !surface.wideCallButton }
        }
    }
}

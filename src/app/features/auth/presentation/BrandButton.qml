import QtQuick
import QtQuick.Controls
import Corvane.Auth
import Corvane.Shared

// The forms' main button: brand blue, white text, a small white spinner while busy.
Button {
    id: button

    property bool busy: false

    implicitHeight: 56
    enabled: !busy
    Accessible.name: text
    Accessible.onPressAction: clicked()

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        Label {
            id: label
            anchors.centerIn: parent
            visible: !button.busy
            text: button.text
            color: "white"
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: button.busy
            width: 24
            height: 24
            palette.dark: "white"
        }
    }
    background: Rectangle {
        radius: 16
        color: AppTheme.brandBlue
        opacity: button.enabled || button.busy ? (button.down ? 0.85 : 1) : 0.5
        border.width: button.visualFocus ? 2 : 0
        border.color: AppTheme.onPrimary
    }
}

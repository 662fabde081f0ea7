import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Shared

// A dialog's button: "outlined", "filled" (brand colour) or "danger" (red).
AbstractButton {
    id: button

    property string kind: "filled"
    property bool busy: false
    readonly property color fill: kind === "danger" ? AppTheme.error : kind === "filled" ? AppTheme.primary : "transparent"

    implicitHeight: AppTheme.buttonHeight
    implicitWidth: Math.max(96, label.implicitWidth + 40)
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: AppTheme.buttonRadius
        color: button.fill
        opacity: button.enabled ? (button.down ? 0.85 : 1) : 0.5
        border.width: button.kind === "outlined" ? (button.visualFocus ? 2 : 1) : (button.visualFocus ? 2 : 0)
        border.color: button.kind === "outlined" ? (button.visualFocus ? AppTheme.primary : AppTheme.outlineVariant) : AppTheme.textPrimary
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: AppTheme.textPrimary
            opacity: button.hovered && button.enabled ? 0.06 : 0
        }
    }
    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        Label {
            id: label
            anchors.centerIn: parent
            visible: !button.busy
            text: button.text
            color: button.kind === "outlined" ? AppTheme.textPrimary : AppTheme.onPrimary
            font.pixelSize: AppTheme.buttonTextSize
            font.weight: AppTheme.buttonTextWeight
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: visible
            implicitWidth: 24
            implicitHeight: 24
        }
    }
}

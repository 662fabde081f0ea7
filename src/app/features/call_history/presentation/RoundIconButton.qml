import QtQuick
import QtQuick.Controls
import Corvane.Shared

// A round icon button with a tooltip: "filled" in its tone, or a light tint
// of it.
AbstractButton {
    id: button

    property string iconName
    property string tip
    property real diameter: AppTheme.historyCallButtonSize
    property color tone: AppTheme.brandBlue
    property bool filled: false

    implicitWidth: diameter
    implicitHeight: diameter
    focusPolicy: Qt.StrongFocus
    ToolTip.text: tip
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.delay: 400
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onSpacePressed: clicked()

    background: Rectangle {
        radius: width / 2
        color: button.filled ? button.tone
                             : Qt.rgba(button.tone.r, button.tone.g, button.tone.b, button.hovered ? 0.24 : 0.14)
        opacity: button.enabled ? (button.down ? 0.8 : 1) : 0.45
        border.width: button.visualFocus ? 2 : 0
        border.color: AppTheme.textPrimary
    }
    contentItem: Item {
        VectorIcon {
            anchors.centerIn: parent
            width: button.diameter * 0.46
            height: width
            name: button.iconName
            color: button.filled ? "white" : button.tone
        }
    }
}

import QtQuick
import QtQuick.Controls
import Corvane.Shared

// A round icon button of a row: filled in its tone, with a tooltip that is
// also its accessible name.
AbstractButton {
    id: button

    property string iconName
    property string tip
    property real diameter: AppTheme.historyCallButtonSize * 0.8
    property color tone: AppTheme.brandBlue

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
        color: button.tone
        opacity: button.enabled ? (button.down ? 0.8 : (button.hovered ? 0.92 : 1)) : 0.45
        border.width: button.visualFocus ? 2 : 0
        border.color: AppTheme.textPrimary
    }
    contentItem: Item {
        VectorIcon {
            anchors.centerIn: parent
            width: button.diameter * 0.46
            height: width
            name: button.iconName
            color: "white"
        }
    }
}

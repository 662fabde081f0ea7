import QtQuick
import QtQuick.Controls
import Corvane.Shared

// A round icon button with its tooltip as accessible name.
ToolButton {
    id: button

    property string iconName
    property string tip
    property color iconColor: AppTheme.topBarIcon

    implicitWidth: 40
    implicitHeight: 40
    focusPolicy: Qt.StrongFocus
    ToolTip.text: tip
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.delay: 500
    Accessible.name: tip
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    background: Rectangle {
        radius: width / 2
        color: button.hovered || button.visualFocus ? AppTheme.chip : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: AppTheme.primary
    }
    contentItem: VectorIcon {
        implicitWidth: 22
        implicitHeight: 22
        name: button.iconName
        color: button.iconColor
    }
}

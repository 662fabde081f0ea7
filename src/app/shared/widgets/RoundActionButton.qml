import QtQuick
import QtQuick.Controls
import Corvane.Shared

// A round action: an icon in a coloured circle with a label under it.
// Highlighted, the circle turns light and the icon dark.
AbstractButton {
    id: button

    property string iconName
    property bool highlighted: false
    property string label
    property color circleColor: Qt.rgba(1, 1, 1, 0.16)
    property color iconColor: "white"
    property color labelColor: "white"
    property color highlightColor: "white"
    property color highlightIconColor: "#0f172a"
    property real diameter: 72
    property real iconSize: diameter * 0.42
    property real labelSize: 13

    focusPolicy: Qt.StrongFocus
    implicitWidth: Math.max(diameter, caption.implicitWidth)
    implicitHeight: diameter + (label.length > 0 ? caption.implicitHeight + 8 : 0)
    Accessible.role: Accessible.Button
    Accessible.name: label.length > 0 ? label : (ToolTip.text || iconName)
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Item {
        Rectangle {
            id: circle
            width: button.diameter
            height: button.diameter
            radius: width / 2
            anchors.horizontalCenter: parent.horizontalCenter
            color: button.highlighted ? button.highlightColor : button.circleColor
            opacity: button.enabled ? 1 : 0.45
            scale: button.pressed ? 0.94 : 1
            Behavior on scale { NumberAnimation { duration: 120 } }
            Behavior on color { ColorAnimation { duration: 150 } }
            border.width: button.visualFocus ? 3 : 0
            border.color: Qt.rgba(1, 1, 1, 0.85)

            // A light veil under the mouse.
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: "white"
                opacity: button.hovered && !button.pressed ? 0.12 : 0
                Behavior on opacity { NumberAnimation { duration: 120 } }
            }
            VectorIcon {
                anchors.centerIn: parent
                width: button.iconSize
                height: button.iconSize
                name: button.iconName
                color: button.highlighted ? button.highlightIconColor : button.iconColor
            }
        }
        Label {
            id: caption
            anchors.top: circle.bottom
            anchors.topMargin: 8
            anchors.horizontalCenter: parent.horizontalCenter
            visible: button.label.length > 0
            text: button.label
            color: button.labelColor
            font.pixelSize: button.labelSize
            font.weight: Font.Medium
        }
    }
}

import QtQuick
import QtQuick.Controls

// The initials of a name in a circle.
Rectangle {
    id: avatar

    property string initials
    property real size: 96
    property color textColor: "white"

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    radius: Math.min(width, height) / 2
    color: Qt.rgba(1, 1, 1, 0.16)
    border.width: 2
    border.color: Qt.rgba(1, 1, 1, 0.28)
    Accessible.role: Accessible.Graphic
    Accessible.name: initials

    Label {
        anchors.centerIn: parent
        text: avatar.initials
        color: avatar.textColor
        font.pixelSize: avatar.size * 0.36
        font.weight: Font.DemiBold
    }
}

import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Corvane.Shared

// A round photo, or the initials on the brand gradient when there is no
// photo or it fails to load.
Item {
    id: avatar

    property string source
    property string initials
    property real size: 56

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: initials

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        visible: photo.status !== Image.Ready
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: AppTheme.brandGradientStart }
            GradientStop { position: 1; color: AppTheme.brandGradientEnd }
        }
        Label {
            anchors.centerIn: parent
            text: avatar.initials
            color: "white"
            font.pixelSize: avatar.size * 0.36
            font.weight: Font.DemiBold
        }
    }
    Image {
        id: photo
        objectName: "avatarPhoto"
        anchors.fill: parent
        visible: status === Image.Ready
        source: avatar.source
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
        sourceSize.width: avatar.size * 2
        sourceSize.height: avatar.size * 2
        // Clipped round.
        layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: OpacityMask {
            maskSource: Rectangle { width: photo.width; height: photo.height; radius: width / 2 }
        }
    }
}

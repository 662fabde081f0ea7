import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Corvane.Shared

// A round avatar with initials (a person mark without them), in the brand
// tint or its gradient, and an optional presence dot at its lower right.
Item {
    id: avatar

    property string initials
    property real size: AppTheme.listAvatarSize
    property bool gradient: false
    property bool showPresence: false
    property color presenceColor: "transparent"
    property string photoUrl
    readonly property color tint: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        id: circle
        anchors.fill: parent
        radius: width / 2
        color: avatar.tint
        gradient: avatar.gradient ? brand : null

        Label {
            anchors.centerIn: parent
            width: parent.width * 0.8
            horizontalAlignment: Text.AlignHCenter
            visible: avatar.initials.length > 0 && photo.status !== Image.Ready
            // Longer initials from the server shrink to fit the circle.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            textFormat: Text.PlainText
            text: avatar.initials
            color: avatar.gradient ? "white" : AppTheme.primary
            font.pixelSize: avatar.size * 0.36
            font.weight: Font.DemiBold
        }
        VectorIcon {
            anchors.centerIn: parent
            visible: avatar.initials.length === 0 && photo.status !== Image.Ready
            width: avatar.size * 0.5
            height: width
            name: "person"
            color: avatar.gradient ? "white" : AppTheme.primary
        }
        Image {
            id: photo
            anchors.fill: parent
            visible: status === Image.Ready
            source: avatar.photoUrl
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize.width: avatar.size * 2
            sourceSize.height: avatar.size * 2
            // Clipped round.
            layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
            layer.effect: OpacityMask {
                maskSource: Rectangle { width: photo.width; height: photo.height; radius: width / 2 }
            }
        }
    }
    Rectangle {
        visible: avatar.showPresence
        width: Math.max(10, avatar.size * 0.3)
        height: width
        radius: width / 2
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: avatar.presenceColor
        border.width: 2
        border.color: AppTheme.dialog
    }

    Gradient {
        id: brand
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: AppTheme.brandGradientStart }
        GradientStop { position: 1; color: AppTheme.brandGradientEnd }
    }
}

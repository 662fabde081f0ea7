import QtQuick
import QtQuick.Controls
import Corvane.Shared

// The transient message bar: shows the controller's message at the bottom of
// its parent, in the theme's error colour for errors.
Rectangle {
    id: bar

    required property MessageBarController controller
    required property AppTheme theme

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: theme.spacingXl
    width: Math.min(message.implicitWidth + 2 * theme.spacingXl, parent.width - 2 * theme.spacingLg)
    height: message.implicitHeight + 2 * theme.spacingMd + theme.spacingXs
    radius: theme.snackBarRadius
    color: controller.isError ? theme.error : theme.snackBar

    opacity: controller.visible ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: bar.theme.fadeDuration } }

    Accessible.role: Accessible.AlertMessage
    Accessible.name: controller.text

    Label {
        id: message
        anchors.fill: parent
        anchors.leftMargin: bar.theme.spacingXl
        anchors.rightMargin: bar.theme.spacingXl
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: bar.controller.text
        color: bar.controller.isError ? bar.theme.onError : bar.theme.onSnackBar
        font.pixelSize: bar.theme.bodySize
        font.weight: bar.theme.listTileTitleWeight
    }
}

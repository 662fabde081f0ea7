import QtQuick
import QtQuick.Controls
import Corvane.Shared

// The transient message bar: shows the controller's message at the bottom of
// its parent, in the theme's error colour for errors.
Rectangle {
    id: bar

    required property MessageBarController controller

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: AppTheme.spacingXl
    width: Math.min(message.implicitWidth + 2 * AppTheme.spacingXl, parent.width - 2 * AppTheme.spacingLg)
    height: message.implicitHeight + 2 * AppTheme.spacingMd + AppTheme.spacingXs
    radius: AppTheme.snackBarRadius
    color: controller.isError ? AppTheme.error : AppTheme.snackBar

    opacity: controller.visible ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: AppTheme.fadeDuration } }

    Accessible.role: Accessible.AlertMessage
    Accessible.name: controller.text

    Label {
        id: message
        anchors.fill: parent
        anchors.leftMargin: AppTheme.spacingXl
        anchors.rightMargin: AppTheme.spacingXl
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: bar.controller.text
        color: bar.controller.isError ? AppTheme.onError : AppTheme.onSnackBar
        font.pixelSize: AppTheme.bodySize
        font.weight: AppTheme.listTileTitleWeight
    }
}

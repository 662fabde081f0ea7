import QtQuick
import QtQuick.Controls
import Corvane.Shared

// A text button in the brand colour, dimmed while disabled.
AbstractButton {
    id: button

    focusPolicy: Qt.StrongFocus
    implicitWidth: label.implicitWidth + 2 * AppTheme.spacingMd
    implicitHeight: label.implicitHeight + 2 * AppTheme.spacingSm
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onSpacePressed: clicked()

    background: Rectangle {
        radius: AppTheme.textButtonRadius
        color: Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b,
                       button.down ? 0.18 : (button.hovered && button.enabled ? 0.1 : 0))
        border.width: button.visualFocus ? 2 : 0
        border.color: AppTheme.brandBlue
    }
    contentItem: Label {
        id: label
        text: button.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: AppTheme.brandBlue
        opacity: button.enabled ? 1 : 0.4
        font.pixelSize: AppTheme.textButtonTextSize
        font.weight: AppTheme.textButtonTextWeight
    }
}
